#include <gtest/gtest.h>

#include "platform/single_instance.h"

namespace fern {
namespace {

TEST(SecondInstanceMessage, RoundTripsAndSplitsAtEveryBar) {
  const std::vector<std::string> args = {"/usr/bin/fernstroll", "--minimized", "a|b"};
  const std::string text = encode_second_instance_message("/home/u", args);
  EXPECT_EQ(text, std::string("/home/u|/usr/bin/fernstroll|--minimized|a|b\0", 44));
  auto launch = decode_second_instance_message(kSecondInstanceTag, text);
  ASSERT_TRUE(launch);
  EXPECT_EQ(launch->cwd, "/home/u");
  EXPECT_EQ(launch->args, (std::vector<std::string>{"/usr/bin/fernstroll", "--minimized", "a", "b"}));
}

TEST(SecondInstanceMessage, DecodesDefensively) {
  EXPECT_FALSE(decode_second_instance_message(1541, "x|y"));
  auto empty = decode_second_instance_message(kSecondInstanceTag, "");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->cwd, "");
  EXPECT_TRUE(empty->args.empty());
  auto cut = decode_second_instance_message(kSecondInstanceTag, std::string("a|b\0|c", 6));
  EXPECT_EQ(cut->args, std::vector<std::string>{"b"});  // nothing after the first NUL
  auto bad = decode_second_instance_message(kSecondInstanceTag, "\xFF|x");
  EXPECT_EQ(bad->cwd, "\xEF\xBF\xBD");  // U+FFFD
}

}  // namespace
}  // namespace fern
