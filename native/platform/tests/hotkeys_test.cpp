#include "hotkeys.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace fern {
namespace {

// Records calls; combinations listed in `taken` are held by "another program".
class FakeHotkeys : public GlobalHotkeys {
 public:
  std::vector<std::string> calls;
  std::set<char> taken;
  std::set<char> registered;

  std::optional<std::string> hotkey_register(const Hotkey& hk) override {
    calls.push_back("register " + hotkey_text(hk));
    if (taken.count(hk.key) || registered.count(hk.key)) return hotkey_text(hk) + " is taken";
    registered.insert(hk.key);
    return std::nullopt;
  }
  void hotkey_unregister_all() override {
    calls.push_back("unregister all");
    registered.clear();
  }
};

TEST(EnableHotkeys, RegistersInOrderAndReportsTheFirstFailure) {
  struct Case {
    const char* name;
    bool on;
    std::set<char> taken;
    std::optional<std::string> answer;
    std::vector<std::string> calls;
    std::set<char> registered;
  };
  const std::vector<Case> cases = {
      {"off only drops", false, {}, std::nullopt, {"unregister all"}, {}},
      {"on takes both",
       true,
       {},
       std::nullopt,
       {"unregister all", "register Ctrl+Alt+G", "register Ctrl+Alt+H"},
       {'g', 'h'}},
      {"G taken: H is not tried",
       true,
       {'g'},
       "Ctrl+Alt+G is taken",
       {"unregister all", "register Ctrl+Alt+G"},
       {}},
      {"H taken: G stays",
       true,
       {'h'},
       "Ctrl+Alt+H is taken",
       {"unregister all", "register Ctrl+Alt+G", "register Ctrl+Alt+H"},
       {'g'}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHotkeys fake;
    fake.taken = c.taken;
    EXPECT_EQ(enable_hotkeys(fake, c.on), c.answer);
    EXPECT_EQ(fake.calls, c.calls);
    EXPECT_EQ(fake.registered, c.registered);
  }
}

TEST(EnableHotkeys, CallingAgainWithTrueReRegisters) {
  FakeHotkeys fake;
  ASSERT_EQ(enable_hotkeys(fake, true), std::nullopt);
  EXPECT_EQ(enable_hotkeys(fake, true), std::nullopt);
  EXPECT_EQ(fake.registered, (std::set<char>{'g', 'h'}));
}

TEST(HotkeyText, NamesModifiersInFixedOrder) {
  EXPECT_EQ(hotkey_text(kStandUpHotkey), "Ctrl+Alt+G");
  EXPECT_EQ(hotkey_text({kModShift | kModSuper | kModCtrl, 'x'}), "Ctrl+Shift+Super+X");
}

}  // namespace
}  // namespace fern
