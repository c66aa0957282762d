// The program's lines on the error stream: each whole, flushed at once, so a line is there even
// when the process ends right after it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace fern {

// "Fernstroll: <text>" on a line of its own.
inline void say(std::string_view text) {
  const std::string line = "Fernstroll: " + std::string(text) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

// A line that ends the program at once, written as it stands (it names the program itself), with
// exit code 1: no unwinding and no clean-up, yet no signal either, so a desktop's crash reporter
// does not record a start that could not go on (no display) as a crash.
[[noreturn]] inline void fatal(std::string_view line) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
  std::fflush(stderr);
  std::_Exit(1);
}

}  // namespace fern
