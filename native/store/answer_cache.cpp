#include "store/answer_cache.h"

#include <ctime>
#include <map>
#include <mutex>

namespace fern {
namespace fs = std::filesystem;

namespace {

// A file is taken as unchanged while these are; a file rewritten in place within one tick of the
// kernel's coarse clock can keep them all, so a file changed that recently is never remembered.
struct FileIdentity {
  dev_t dev;
  ino_t ino;
  off_t size;
  long long mtime_ns, ctime_ns;
  bool operator==(const FileIdentity&) const = default;
};

constexpr long long ns(const timespec& t) { return t.tv_sec * 1'000'000'000LL + t.tv_nsec; }
FileIdentity identity_of(const struct stat& st) {
  return {st.st_dev, st.st_ino, st.st_size, ns(st.st_mtim), ns(st.st_ctim)};
}
constexpr long long kSettledNs = 100'000'000;

// The last answer for each document file, by path; the dashboard reloads an unchanged usage file
// every few seconds, and reading it anew costs a parse and a re-serialisation of the whole history.
struct Remembered {
  FileIdentity identity;
  std::string text;
};
std::mutex remembered_mutex;
std::map<std::string, Remembered, std::less<>> remembered;

}  // namespace

long long realtime_ns() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return ns(now);
}

std::optional<std::string> recall(const fs::path& path, const struct stat& st) {
  std::lock_guard lock(remembered_mutex);
  auto it = remembered.find(path.native());
  if (it == remembered.end() || !(it->second.identity == identity_of(st))) return std::nullopt;
  return it->second.text;
}

void remember(const fs::path& path, const struct stat& seen, long long read_at_ns, const std::string& text) {
  std::lock_guard lock(remembered_mutex);
  if (read_at_ns - ns(seen.st_ctim) < kSettledNs || read_at_ns - ns(seen.st_mtim) < kSettledNs) {
    remembered.erase(path.native());
    return;
  }
  remembered.insert_or_assign(path.native(), Remembered{identity_of(seen), text});
}

}  // namespace fern
