/*
 * Checks that a shortcut's text lists modifiers in one fixed order, however the flags were
 * combined.
 */
#include "hotkeys.h"

#include <gtest/gtest.h>

#include <string>

namespace fern {
namespace {

TEST(HotkeyText, NamesModifiersInFixedOrder) {
  EXPECT_EQ(hotkey_text(kStandUpHotkey), "Ctrl+Alt+G");
  EXPECT_EQ(hotkey_text({kModShift | kModSuper | kModCtrl, 'x'}), "Ctrl+Shift+Super+X");
}

}  // namespace
}  // namespace fern
