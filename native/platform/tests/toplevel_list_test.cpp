#include "toplevel_list.h"

#include <gtest/gtest.h>

namespace fern {
namespace {

constexpr ToplevelList::Id kFoot = 1, kEditor = 2, kXterm = 3;

// A window's changes as the compositor sends them: properties, then `done`.
void show(ToplevelList& list, ToplevelList::Id id, const char* app_id, bool activated) {
  list.app_id(id, app_id);
  list.state(id, activated);
  list.done(id);
}
void focus(ToplevelList& list, ToplevelList::Id id, bool activated) {
  list.state(id, activated);
  list.done(id);
}

TEST(ToplevelList, TheWindowInFrontIsTheOneWhoseLastDoneLeftItActivated) {
  ToplevelList list;
  EXPECT_EQ(list.active(), std::nullopt);
  list.app_id(kFoot, "foot");
  list.state(kFoot, true);
  EXPECT_EQ(list.active(), std::nullopt) << "nothing counts before its done";
  list.done(kFoot);
  EXPECT_EQ(list.active(), "foot");
  // An app id changed but not yet done keeps the old one.
  list.app_id(kFoot, "footclient");
  EXPECT_EQ(list.active(), "foot");
  list.done(kFoot);
  EXPECT_EQ(list.active(), "footclient");
  focus(list, kFoot, false);
  EXPECT_EQ(list.active(), std::nullopt);
}

TEST(ToplevelList, AFocusChangeFollowsTheNewestActivatedWindowInEitherOrder) {
  ToplevelList list;
  show(list, kFoot, "foot", true);
  show(list, kEditor, "org.gnome.TextEditor", false);
  // The new window says it is activated before the old one lets go ...
  focus(list, kEditor, true);
  EXPECT_EQ(list.active(), "org.gnome.TextEditor");
  focus(list, kFoot, false);
  EXPECT_EQ(list.active(), "org.gnome.TextEditor");
  // ... or after.
  focus(list, kEditor, false);
  EXPECT_EQ(list.active(), std::nullopt);
  focus(list, kFoot, true);
  EXPECT_EQ(list.active(), "foot");
  // A state sent again (maximized, say) while still activated does not bring a window forward.
  show(list, kEditor, "org.gnome.TextEditor", true);
  focus(list, kFoot, true);
  EXPECT_EQ(list.active(), "org.gnome.TextEditor");
}

TEST(ToplevelList, AClosedWindowLeavesTheList) {
  ToplevelList list;
  show(list, kFoot, "foot", true);
  show(list, kXterm, "", true);  // an Xwayland window without a class
  EXPECT_EQ(list.active(), "");
  list.closed(kXterm);
  EXPECT_EQ(list.active(), "foot") << "the one still activated";
  list.closed(kFoot);
  EXPECT_EQ(list.active(), std::nullopt);
  // A window made anew under a reused id starts without the old one's state.
  list.app_id(kFoot, "foot");
  list.done(kFoot);
  EXPECT_EQ(list.active(), std::nullopt);
}

TEST(FrontIsX11, AnXwaylandWindowIsToldByItsClassOrAMissingAppId) {
  const X11Front python{"python3.11", "Front.py", "front.py"};
  struct Case {
    const char* name;
    std::optional<std::string> activated;
    std::optional<X11Front> x11;
    bool x11_answers;
  };
  for (const Case& c : {
           Case{"no toplevel activated", std::nullopt, python, true},
           Case{"nothing anywhere", std::nullopt, std::nullopt, true},
           Case{"Xwayland window without a class", "", python, true},
           Case{"app id is the X window's class", "Front.py", python, true},
           Case{"app id is the X window's instance", "front.py", python, true},
           Case{"Wayland-native window, no X window active", "foot", std::nullopt, false},
           Case{"Wayland-native window, X window left active", "foot", python, false},
           Case{"class differs but for letter case", "front.PY", python, false},
       }) {
    EXPECT_EQ(front_is_x11(c.activated, c.x11), c.x11_answers) << c.name;
  }
}

}  // namespace
}  // namespace fern
