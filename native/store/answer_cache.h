// The last answer of each document file, by path: the dashboard reloads an unchanged usage file
// every few seconds, and reading it anew costs a parse and a re-serialisation of the whole history.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

namespace fern {

// The answer remembered for the file, when it is the file seen in `st`.
std::optional<std::string> recall(const std::filesystem::path& path, const struct stat& st);
// Remembers the answer for the file as it was `seen` when read at `read_at_ns` (realtime_ns); a
// file changed just before is not remembered, since a rewrite within the clock's tick looks the same.
void remember(const std::filesystem::path& path, const struct stat& seen, long long read_at_ns, const std::string& text);
long long realtime_ns();

}  // namespace fern
