/*
 * Feeds hand-built icon properties to the picker and checks which icon it returns and how its
 * pixels are converted. A property is a flat run of entries, each a width, a height and then width
 * times height ARGB values, so one bad size makes the rest unreadable.
 */
#include "net_wm_icon.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fern {
namespace {

// Appends one entry whose pixels all hold `argb`.
void add_icon(std::vector<unsigned long>& prop, unsigned long w, unsigned long h, uint32_t argb) {
  prop.push_back(w);
  prop.push_back(h);
  prop.insert(prop.end(), w * h, argb);
}

std::vector<unsigned long> icons(std::initializer_list<int> sides) {
  std::vector<unsigned long> prop;
  for (int s : sides) add_icon(prop, s, s, 0xff000000u | static_cast<uint32_t>(s));
  return prop;
}

TEST(NetWmIcon, PicksClosestAtOrAboveWantedElseLargest) {
  struct Case {
    const char* name;
    std::vector<unsigned long> prop;
    int side;  // 0: nothing
  };
  std::vector<Case> cases = {
      {"exact match among others", icons({16, 48, 32, 128}), 32},
      {"closest above", icons({128, 64, 16, 48}), 48},
      {"all smaller: largest", icons({16, 24, 22}), 24},
      {"512 is accepted", icons({16, 512}), 512},
      {"only too large", icons({513}), 0},
      {"empty", {}, 0},
  };
  {
    // A truncated second entry: the first still counts.
    auto prop = icons({24});
    // The entry claims 32 by 32, which needs 1024 pixels, but only two follow.
    prop.insert(prop.end(), {32, 32, 0xffffffffu, 0xffffffffu});
    cases.push_back({"truncated entry", prop, 24});
  }
  {
    // Sizes that claim far more pixels than exist must not be read.
    auto prop = icons({16});
    // In 32-bit arithmetic this product wraps round to 1, which the three values behind it would
    // seem to cover.
    prop.insert(prop.end(), {0xffffffffUL, 0xffffffffUL, 1, 2, 3});
    cases.push_back({"lying size", prop, 16});
  }
  {
    auto prop = icons({16});
    prop.insert(prop.end(), {0, 32});
    // A complete icon of the wanted size follows the zero width, and must not be reached.
    add_icon(prop, 32, 32, 0);
    cases.push_back({"zero width stops parsing", prop, 16});
  }
  cases.push_back({"a lone size pair", {32}, 0});

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto img = pick_net_wm_icon(c.prop);
    if (c.side == 0) {
      EXPECT_FALSE(img);
      continue;
    }
    ASSERT_TRUE(img);
    EXPECT_EQ(img->width, c.side);
    EXPECT_EQ(img->height, c.side);
    EXPECT_EQ(img->rgba.size(), size_t(c.side) * c.side * 4);
  }
}

TEST(NetWmIcon, NonSquarePrefersTheSmallestCoveringBothSides) {
  std::vector<unsigned long> prop;
  add_icon(prop, 64, 20, 0);   // wide but too short
  add_icon(prop, 40, 40, 0);
  // Its area is 3300 against 1600 for the 40 by 40 icon, which therefore wins.
  add_icon(prop, 33, 100, 0);  // covers both sides but bigger area
  const auto img = pick_net_wm_icon(prop);
  ASSERT_TRUE(img);
  EXPECT_EQ(img->width, 40);
}

TEST(NetWmIcon, ArgbBecomesRgbaAndHighBitsOfLongAreIgnored) {
  // For the first pixel, 0x80 is alpha and moves behind 0x11, 0x22 and 0x33.
  std::vector<unsigned long> prop = {2, 1, 0x80112233UL, 0x00aabbccUL};
  if (sizeof(unsigned long) > 4) prop[2] |= ~0xffffffffUL;  // Xlib may sign-extend
  const auto img = pick_net_wm_icon(prop);
  ASSERT_TRUE(img);
  EXPECT_EQ(img->rgba, (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x80, 0xaa, 0xbb, 0xcc, 0x00}));
}

}  // namespace
}  // namespace fern
