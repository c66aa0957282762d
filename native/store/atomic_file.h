// The file store's bytes: the atomic write every save goes through, the read of a whole file, and
// the copy of a broken file kept beside it.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace fern {

// Writes a temporary sibling of its own ("usage.json" writes "usage.<6 letters or digits>.tmp",
// created afresh, never through a link), flushes it, renames it over the target and flushes the
// folder. Missing folders are made, also through a link to nowhere; a temporary that could not be
// completed or renamed is removed; a non-file at the target is moved aside to "<name>.not-a-file[-n]".
// What earlier saves left at a temporary's name ("usage.tmp" of earlier versions, a crash's own) is
// removed when it is a file and moved aside the same way when it is not.
// nullopt on success, else the error text ("tmp write: ...", "rename: ..." or the bare folder error).
// The first failure of a stretch, and the first success after it, are told on the error stream.
std::optional<std::string> write_file_atomic(const std::filesystem::path& target, std::string_view bytes);

// Writes every byte to fd, resuming after interruptions and short writes.
bool write_all(int fd, std::string_view bytes);

// The whole file when it can be read and is valid UTF-8; `seen`, when given, receives its status.
std::optional<std::string> read_file_text(const std::filesystem::path& path, struct stat* seen = nullptr);

// Copies a broken file next to itself as "<name>.corrupt-<hash of its bytes>"; the same bytes are
// kept once however often they are loaded, different bytes never overwrite an earlier copy.
void keep_aside(const std::filesystem::path& path);

}  // namespace fern
