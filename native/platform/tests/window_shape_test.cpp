#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "window_placement.h"
#include "window_shape.h"

namespace fern {
namespace {

// The kept pixels of a w x h area as rows of '#' (kept) and '.' (cut away).
std::vector<std::string> picture(const std::vector<Rect>& rects, int w, int h) {
  std::vector<std::string> rows(h, std::string(w, '.'));
  for (const Rect& r : rects)
    for (int y = r.y; y < r.y + static_cast<int>(r.height); ++y)
      for (int x = r.x; x < r.x + static_cast<int>(r.width); ++x)
        if (x >= 0 && x < w && y >= 0 && y < h) rows[y][x] = '#';
  return rows;
}

TEST(DrawnArea, KeepsEveryPixelWhoseCentreLiesInsideARoundedBox) {
  struct Case {
    const char* name;
    std::vector<DrawnBox> boxes;
    int w, h;
    std::vector<std::string> want;
  };
  const std::vector<Case> cases = {
      {"square corners", {{1, 1, 3, 2, 0}}, 5, 4, {".....", ".###.", ".###.", "....."}},
      {"rounded corners", {{0, 0, 8, 4, 2}}, 8, 4, {".######.", "########", "########", ".######."}},
      // CSS takes a radius of 999 on a 12 x 6 card as half its height: a capsule.
      {"a capsule",
       {{0, 0, 12, 6, 999}},
       12,
       6,
       {".##########.", "############", "############", "############", "############", ".##########."}},
      // A pixel less than half covered stays out, so the cut leaves no sliver of black.
      {"fractional edges", {{0.6, 0.4, 2.8, 1.0, 0}}, 5, 3, {".##..", ".....", "....."}},
      {"a chip above a card, apart",
       {{2, 0, 4, 2, 0}, {0, 3, 8, 2, 0}},
       8,
       5,
       {"..####..", "..####..", "........", "########", "########"}},
      {"overlapping boxes join", {{0, 0, 3, 3, 0}, {2, 2, 3, 3, 0}}, 5, 5,
       {"###..", "###..", "#####", "..###", "..###"}},
      {"empty, negative and not finite boxes add nothing",
       {{0, 0, 0, 4, 0}, {1, 1, -3, 2, 0}, {0, 0, 1.0 / 0.0, 4, 0}, {0.0 / 0.0, 0, 4, 4, 0}},
       4,
       4,
       {"....", "....", "....", "...."}},
      {"a negative or not finite radius is square", {{0, 0, 3, 2, -4}, {0, 2, 3, 2, 0.0 / 0.0}}, 3, 4,
       {"###", "###", "###", "###"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(picture(drawn_area(c.boxes), c.w, c.h), c.want);
  }
}

TEST(DrawnArea, RowsThatShareASpanAreOneRectangle) {
  // A 90 x 36 capsule: 36 rows, of which the straight middle is a single rectangle.
  const std::vector<DrawnBox> capsule = {{0, 0, 90, 36, 999}};
  const std::vector<Rect> rects = drawn_area(capsule);
  EXPECT_LT(rects.size(), 36u);
  size_t kept = 0;
  for (const Rect& r : rects) kept += size_t{r.width} * r.height;
  // The area of a stadium 90 x 36: a 54 x 36 rectangle and a circle of radius 18, within a pixel row.
  EXPECT_NEAR(static_cast<double>(kept), 54 * 36 + 3.14159265 * 18 * 18, 36);
}

TEST(DrawnArea, AWildBoxStaysBounded) {
  const std::vector<DrawnBox> wild = {{-1e300, -1e300, 1e300, 1e300, 1e300}};
  const std::vector<Rect> rects = drawn_area(wild);
  ASSERT_FALSE(rects.empty());
  for (const Rect& r : rects) EXPECT_LE(r.width, 65536u);
}

// A place as text, "none" for no place.
std::string place(std::optional<Point> p) {
  return p ? std::to_string(p->x) + "," + std::to_string(p->y) : "none";
}

// A window that maps where the window manager wants, then where it is sent.
TEST(Placement, AShownWindowGoesBackToItsPlaceAndTheWindowManagersSpotIsNeverAnnounced) {
  using Step = Placement::Step;
  Placement p;
  p.moved_by_program({1688, 783});
  ASSERT_EQ(place(p.showing()), "1688,783");
  EXPECT_EQ(p.configured({1688, 783}), Step::Nothing);  // before the map: not placed yet
  EXPECT_EQ(p.mapped({240, 85}), Step::MoveBack);
  EXPECT_EQ(p.configured({240, 85}), Step::MoveBack);
  EXPECT_EQ(p.configured({1688, 783}), Step::Nothing);
  EXPECT_FALSE(p.placing());
  EXPECT_EQ(p.configured({1688, 783}), Step::Nothing);  // a resize in place
  EXPECT_EQ(p.configured({1500, 700}), Step::Announce);  // a drag
  p.hiding();
  EXPECT_EQ(p.configured({0, 0}), Step::Nothing);  // the window manager lets go of a hidden window
  EXPECT_EQ(place(p.showing()), "1500,700");
  EXPECT_EQ(p.mapped({1500, 700}), Step::Nothing);
  EXPECT_FALSE(p.placing());
}

TEST(Placement, AWindowManagerThatKeepsItsSpotIsAskedAFewTimesThenLeftUnannounced) {
  using Step = Placement::Step;
  Placement p;
  p.moved_by_program({700, 300});
  p.showing();
  std::vector<Step> steps = {p.mapped({120, 30})};
  for (int i = 0; i < 5; ++i) steps.push_back(p.configured({120, 30}));
  EXPECT_EQ(steps, (std::vector<Step>{Step::MoveBack, Step::MoveBack, Step::MoveBack, Step::Nothing, Step::Nothing,
                                      Step::Nothing}));
  p.settle({120, 30});
  EXPECT_EQ(p.configured({120, 30}), Step::Nothing);
  EXPECT_EQ(p.configured({130, 30}), Step::Announce);
}

TEST(Placement, AFirstShowWithoutAPlaceKeepsTheSpotQuietly) {
  using Step = Placement::Step;
  Placement p;
  EXPECT_EQ(place(p.showing()), "none");
  EXPECT_EQ(p.mapped({240, 85}), Step::Nothing);
  EXPECT_EQ(p.configured({240, 85}), Step::Nothing);
  p.settle({240, 85});
  EXPECT_EQ(place(p.home()), "240,85");
  EXPECT_EQ(p.configured({240, 85}), Step::Nothing);

  // A program move right after a show is announced once the window is there.
  Placement r;
  r.moved_by_program({700, 300});
  r.showing();
  r.moved_by_program({321, 234});
  EXPECT_EQ(r.mapped({120, 30}), Step::MoveBack);
  EXPECT_EQ(r.configured({321, 234}), Step::Announce);
  EXPECT_FALSE(r.placing());

  // A drag right after a show is the user's, placing or not.
  Placement q;
  q.moved_by_program({10, 10});
  q.showing();
  q.mapped({50, 50});
  q.taken_by_user();
  EXPECT_EQ(q.configured({60, 40}), Step::Announce);
}

}  // namespace
}  // namespace fern
