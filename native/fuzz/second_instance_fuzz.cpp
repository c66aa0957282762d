// The message a second launch sends over the instance socket: a tag, then the text.
#include <glib.h>

#include <cstring>

#include "fuzz_entry.h"
#include "single_instance.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fern;
  uint32_t tag = kSecondInstanceTag;
  // A leading 0xFF byte is followed by a tag of the input's choosing.
  if (size >= 5 && data[0] == 0xFF) {
    std::memcpy(&tag, data + 1, sizeof tag);
    data += 5;
    size -= 5;
  }
  auto launch = decode_second_instance_message(tag, fuzz::as_text(data, size));
  if (tag != kSecondInstanceTag) {
    fuzz::require(!launch, "other tags are not launches");
    return 0;
  }
  fuzz::require(launch.has_value(), "the launch tag always decodes");
  fuzz::require(g_utf8_validate(launch->cwd.data(), static_cast<gssize>(launch->cwd.size()), nullptr),
                "the folder is valid UTF-8");
  for (const std::string& arg : launch->args)
    fuzz::require(g_utf8_validate(arg.data(), static_cast<gssize>(arg.size()), nullptr), "arguments are valid UTF-8");
  // What was decoded encodes to a message that decodes the same.
  const std::string again = encode_second_instance_message(launch->cwd, launch->args);
  auto round = decode_second_instance_message(kSecondInstanceTag, again);
  fuzz::require(round && round->cwd == launch->cwd && round->args == launch->args, "decode(encode) is the same");
  return 0;
}
