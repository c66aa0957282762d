// The one entry every fuzzer defines: libFuzzer calls it in the fuzzing build, replay_main.cpp
// feeds it each corpus file in the test build. A fault is an abort (assert, sanitizer, uncaught
// exception), never a return value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace fern::fuzz {

inline std::string_view as_text(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// Stays in release builds, unlike assert.
inline void require(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "fuzz property broken: %s\n", what);
    std::abort();
  }
}

}  // namespace fern::fuzz
