#include "json_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <system_error>
#include <vector>

#include <glib.h>
#include <simdjson.h>

namespace fern {
namespace fs = std::filesystem;

namespace {

std::string errno_text(int err) { return std::generic_category().message(err); }

// Writes every byte, resuming after interruptions and short writes.
bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Regular files only. The open cannot block: a named pipe, a terminal or a device there would
// otherwise hold the caller (the UI thread) until something writes to it, possibly for good.
// `seen`, when given, receives the file's status as it was opened.
std::optional<std::string> read_all(const fs::path& path, struct stat* seen = nullptr) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  if (seen) *seen = st;
  return out;
}

void sync_folder(const fs::path& folder) {
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Deepest nesting of arrays and objects, counted outside strings.
size_t nesting_depth(std::string_view text) {
  size_t depth = 0, deepest = 0;
  bool in_string = false, escaped = false;
  for (char c : text) {
    if (in_string) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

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

long long realtime_ns() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return ns(now);
}

// The last answer for each document file, by path; the dashboard reloads an unchanged usage file
// every few seconds, and reading it anew costs a parse and a re-serialisation of the whole history.
struct Remembered {
  FileIdentity identity;
  std::string text;
};
std::mutex remembered_mutex;
std::map<std::string, Remembered, std::less<>> remembered;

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

}  // namespace

std::optional<fs::path> app_data_dir() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && *xdg == '/') return fs::path(xdg) / kIdentifier;
  const char* home = std::getenv("HOME");
  if (!home) home = g_get_home_dir();  // the password database
  if (!home || *home != '/') return std::nullopt;
  return fs::path(home) / ".local" / "share" / kIdentifier;
}

std::optional<fs::path> data_file_path() {
  auto dir = app_data_dir();
  if (!dir) return std::nullopt;
  return *dir / "config.json";
}

namespace {

// Creates `dir` and every missing folder above it, as `mkdir -p` does, and also through a symbolic
// link that points nowhere (a moved or not yet synced home): the folder the link names is made.
int make_folders(const fs::path& dir, int links_left = 40) {
  if (dir.empty()) return 0;
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
  if (errno != ENOENT) return errno;
  if (::lstat(dir.c_str(), &st) == 0) {
    if (!S_ISLNK(st.st_mode) || links_left == 0) return ELOOP;
    std::error_code ec;
    fs::path to = fs::read_symlink(dir, ec);
    if (ec) return ec.value();
    return make_folders(to.is_absolute() ? to : dir.parent_path() / to, links_left - 1);
  }
  if (int err = make_folders(dir.parent_path(), links_left)) return err;
  if (::mkdir(dir.c_str(), 0700) == 0 || (errno == EEXIST && ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)))
    return 0;
  return errno;
}

// Renames what is at `path` to a sibling name of its own, never deleting it. Answers false when it
// stays in the way.
bool move_aside(const fs::path& path) {
  const std::string base = path.string() + ".not-a-file";
  for (int n = 1; n < 100; ++n) {
    const std::string name = n == 1 ? base : base + "-" + std::to_string(n);
    if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EEXIST) return false;
  }
  return false;
}

// A folder, a pipe or a device where a file of ours belongs would refuse every save (or block it):
// it is moved aside. A link there is left: the rename replaces the link, not what it names.
void move_non_file_aside(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) move_aside(path);
}

// A save's temporary is "<stem>.<six letters or digits>.tmp" beside the target: mkostemps' template
// for "usage.json" is "usage.XXXXXX.tmp".
constexpr size_t kUniqueChars = 6;
constexpr std::string_view kTmpSuffix = ".tmp";
std::string temporary_template(const fs::path& target) {
  fs::path stem = target;
  stem.replace_extension();
  return stem.string() + "." + std::string(kUniqueChars, 'X') + std::string(kTmpSuffix);
}

// Whether `name` is one mkostemps makes of the template's file name.
bool is_temporary_name(std::string_view name, std::string_view template_name) {
  if (name.size() != template_name.size()) return false;
  const size_t unique_from = name.size() - kTmpSuffix.size() - kUniqueChars;
  for (size_t i = 0; i < name.size(); ++i) {
    const bool unique = i >= unique_from && i < unique_from + kUniqueChars;
    if (unique ? !g_ascii_isalnum(name[i]) : name[i] != template_name[i]) return false;
  }
  return true;
}

// A save writes only to a temporary it has just created, so whatever sits at a temporary's name is
// left over: a file is removed, anything else (a link above all, which earlier versions wrote
// through) is moved aside. A temporary another process is writing holds its lock and stays.
void clear_stale_temporary(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return;
  if (!S_ISREG(st.st_mode)) {
    move_aside(path);
    return;
  }
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) ::unlink(path.c_str());
  ::close(fd);
}

// The fixed "usage.tmp" of earlier versions, and the unique temporaries of saves a crash cut short.
void clear_stale_temporaries(const fs::path& target) {
  fs::path fixed = target;
  fixed.replace_extension("tmp");
  if (fixed != target) clear_stale_temporary(fixed);
  const fs::path parent = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  const std::string template_name = fs::path(temporary_template(target)).filename().string();
  GDir* dir = g_dir_open(parent.c_str(), 0, nullptr);
  if (!dir) return;
  while (const char* name = g_dir_read_name(dir))
    if (is_temporary_name(name, template_name)) clear_stale_temporary(parent / name);
  g_dir_close(dir);
}

// The atomic write itself; write_file_atomic adds the report of a failing stretch.
std::optional<std::string> write_atomic(const fs::path& target, std::string_view bytes) {
  const fs::path parent = target.parent_path();
  if (int err = make_folders(parent)) return errno_text(err);
  clear_stale_temporaries(target);

  // Created afresh (O_CREAT | O_EXCL): never an existing path, never through a link planted at it.
  std::string tmp = temporary_template(target);
  int fd = ::mkostemps(tmp.data(), static_cast<int>(kTmpSuffix.size()), O_CLOEXEC);
  if (fd < 0) return "tmp write: " + errno_text(errno);
  // Held until the rename, so another process's clean-up never takes it for a crash's leftover.
  ::flock(fd, LOCK_EX | LOCK_NB);
  const auto fail = [&](std::string_view step, int err) {
    ::unlink(tmp.c_str());  // on a full disk a partial temporary would hold the last free space
    ::close(fd);
    return std::string(step) + errno_text(err);
  };
  // Flushed before the rename: after a power cut the target is the old file or the new one, never
  // an empty or partial one.
  if (!write_all(fd, bytes) || ::fsync(fd) != 0) return fail("tmp write: ", errno);

  move_non_file_aside(target);
  if (::rename(tmp.c_str(), target.c_str()) != 0) return fail("rename: ", errno);
  ::close(fd);
  sync_folder(parent);
  return std::nullopt;
}

std::mutex failing_mutex;
std::map<std::string, bool, std::less<>> failing;  // by target path: its last save failed

// The pages drop a failed save after one retry and say nothing, so the error stream is the one place
// a user can learn that nothing reaches the disk: once when a file's saves start failing, once when
// they work again, never at every try.
void report_outcome(const fs::path& target, const std::optional<std::string>& error) {
  std::lock_guard lock(failing_mutex);
  bool& was_failing = failing[target.native()];
  if (error && !was_failing)
    std::fprintf(stderr, "Fernstroll: saving %s fails (%s); it is tried again at every save\n", target.c_str(),
                 error->c_str());
  else if (!error && was_failing)
    std::fprintf(stderr, "Fernstroll: saving %s works again\n", target.c_str());
  was_failing = error.has_value();
}

}  // namespace

std::optional<std::string> write_file_atomic(const fs::path& target, std::string_view bytes) {
  auto error = write_atomic(target, bytes);
  report_outcome(target, error);
  return error;
}

std::optional<std::string> read_file_text(const fs::path& path, struct stat* seen) {
  auto text = read_all(path, seen);
  if (!text || !g_utf8_validate_len(text->data(), text->size(), nullptr)) return std::nullopt;
  return text;
}

namespace {

// The library skips a byte-order mark and has no depth limit; both are invalid here.
bool outside_the_library(std::string_view text, size_t max_depth = kMaxDepth) {
  return text.starts_with("\xEF\xBB\xBF") || nesting_depth(text) > max_depth;
}

}  // namespace

bool json_valid(std::string_view text) {
  return !outside_the_library(text) && Json::accept(text.begin(), text.end(), /*ignore_comments=*/false);
}

std::optional<Json> json_parse(std::string_view text, size_t max_depth) {
  if (outside_the_library(text, max_depth)) return std::nullopt;
  Json value = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false,
                           /*ignore_comments=*/false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

std::string json_write_compact(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string json_write_pretty(const Json& value) {
  return value.dump(2, ' ', false, Json::error_handler_t::replace);
}

void keep_aside(const fs::path& path) {
  auto bytes = read_all(path);
  if (!bytes) return;
  gchar* sum = g_compute_checksum_for_data(G_CHECKSUM_SHA256,
                                           reinterpret_cast<const guchar*>(bytes->data()), bytes->size());
  const std::string base = path.string() + ".corrupt-" + std::string(sum, 16);
  g_free(sum);
  for (int n = 1; n < 100; ++n) {
    const std::string name = n == 1 ? base : base + "-" + std::to_string(n);
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno != EEXIST) return;
      if (read_all(name) == bytes) return;  // already kept
      continue;
    }
    bool ok = write_all(fd, *bytes) && ::fsync(fd) == 0;
    ::close(fd);
    if (ok) sync_folder(path.parent_path());
    return;
  }
}

std::string load_document_text(const Document& doc) {
  const std::string empty = doc.empty_is_array ? "[]" : "{}";
  auto dir = app_data_dir();
  if (!dir) return empty;
  const fs::path path = *dir / doc.file;
  struct stat now {};
  if (::stat(path.c_str(), &now) != 0) return empty;
  // Something other than a file (a pipe, a device, a folder) reads as unreadable; reading it again
  // to keep a copy aside could block or never end.
  if (!S_ISREG(now.st_mode)) return empty;
  if (auto known = recall(path, now)) return *known;
  const long long read_at = realtime_ns();
  struct stat seen {};
  if (auto text = read_file_text(path, &seen)) {
    if (auto value = json_parse(*text)) {
      // Valid JSON of another kind is answered as it is, but the pages take it as no document and
      // their first save replaces it: a copy is kept first, as of a broken file.
      if (value->is_array() != doc.empty_is_array || !(value->is_array() || value->is_object())) keep_aside(path);
      std::string answer = json_write_compact(*value);
      remember(path, seen, read_at, answer);
      return answer;
    }
  }
  keep_aside(path);
  return empty;
}

Json load_document(const Document& doc) {
  // The text is this program's own writing of a parsed value: it always parses.
  return json_parse(load_document_text(doc)).value_or(Json());
}

namespace {

std::optional<std::string> write_document(const Document& doc, std::string_view bytes) {
  auto dir = app_data_dir();
  if (!dir) return std::string("no config dir");
  return write_file_atomic(*dir / doc.file, bytes);
}

}  // namespace

std::optional<std::string> save_document(const Document& doc, const Json& value) {
  return write_document(doc, doc.pretty ? json_write_pretty(value) : json_write_compact(value));
}

namespace {

// A key's bytes: the text between its quotes, decoded only when it holds an escape.
struct Key {
  std::string_view raw;
  std::string decoded;
  bool escaped = false;
  std::string_view bytes() const { return escaped ? std::string_view(decoded) : raw; }
};

// One open object or array of the text being checked.
struct Level {
  bool object = false;
  bool key_next = false;
  bool has_key = false;
  Key last;
};

}  // namespace

bool json_written_compact(std::string_view text) {
  std::vector<Level> open;
  open.reserve(16);
  const size_t n = text.size();
  for (size_t i = 0; i < n; ++i) {
    const char c = text[i];
    switch (c) {
      case ' ': case '\t': case '\n': case '\r':
        return false;
      case '{': open.push_back(Level{true, true, false, {}}); break;
      case '[': open.push_back(Level{}); break;
      case '}': case ']':
        if (!open.empty()) open.pop_back();
        break;
      case ',':
        if (!open.empty() && open.back().object) open.back().key_next = true;
        break;
      case '"': {
        const size_t start = i + 1;
        bool escaped = false;
        for (++i; i < n && text[i] != '"'; ++i) {
          if (text[i] != '\\') continue;
          escaped = true;
          const char e = i + 1 < n ? text[i + 1] : '\0';
          if (e == 'u') {
            // Only control characters go as \u escapes, in lower-case hex, as the writer does.
            const std::string_view hex = text.substr(i + 2, 4);
            if (hex.size() != 4 || hex[0] != '0' || hex[1] != '0' || (hex[2] != '0' && hex[2] != '1') ||
                !((hex[3] >= '0' && hex[3] <= '9') || (hex[3] >= 'a' && hex[3] <= 'f')))
              return false;
            // These five have short forms.
            if (hex[2] == '0' && (hex[3] == '8' || hex[3] == '9' || hex[3] == 'a' || hex[3] == 'c' || hex[3] == 'd'))
              return false;
            i += 5;
          } else if (e == '"' || e == '\\' || e == 'b' || e == 'f' || e == 'n' || e == 'r' || e == 't') {
            i += 1;
          } else {
            return false;  // \/ or anything the writer never escapes
          }
        }
        if (open.empty() || !open.back().object || !open.back().key_next) break;
        Level& level = open.back();
        Key key{text.substr(start, i - start), {}, escaped};
        if (escaped) {
          auto value = json_parse(text.substr(start - 1, i - start + 2));
          if (!value || !value->is_string()) return false;
          key.decoded = value->get<std::string>();
        }
        // Strictly ascending: a repeated key is left to the tree, where the last one wins.
        if (level.has_key && !(level.last.bytes() < key.bytes())) return false;
        level.last = std::move(key);
        level.has_key = true;
        level.key_next = false;
        break;
      }
      default:
        break;
    }
  }
  return true;
}

namespace {

// Extra bytes json_write_compact spends on a byte of a string: 1 for the short escapes, kLong for
// the control characters it writes as \u00XX (a page may write those hex digits in capitals, which
// a length cannot tell).
constexpr int8_t kLong = -1;
constexpr std::array<int8_t, 256> kEscapeCost = [] {
  std::array<int8_t, 256> cost{};
  for (int c = 0; c < 0x20; ++c) cost[c] = kLong;
  for (unsigned char c : {'"', '\\', '\b', '\f', '\n', '\r', '\t'}) cost[c] = 1;
  return cost;
}();

size_t decimal_digits(uint64_t v) {
  size_t n = 1;
  for (; v >= 10; v /= 10) ++n;
  return n;
}

// Over a value simdjson has checked, the length of json_write_compact's text for it, and whether
// every object's keys are strictly ascending. simdjson refuses leading zeros, so an integer's text
// is never shorter than its decimal digits, nor a string's than the writer's form, which is the only
// one of its length: a text of exactly this length is the writer's own, white space and all.
struct WrittenLength {
  bool has_escapes;  // without a backslash in the text, no string can hold anything escaped
  size_t length = 0;
  bool ascending = true;

  bool string(std::string_view s) {
    length += s.size() + 2;
    if (!has_escapes) return true;
    for (unsigned char c : s) {
      const int8_t cost = kEscapeCost[c];
      if (cost == kLong) return false;
      length += static_cast<size_t>(cost);
    }
    return true;
  }

  // False when the length cannot be known from the value, or it is nested deeper than json_parse
  // reads; `depth` counts the arrays and objects around it.
  bool value(simdjson::dom::element e, size_t depth = 0) {
    using T = simdjson::dom::element_type;
    const T type = e.type();
    if ((type == T::OBJECT || type == T::ARRAY) && depth == kMaxDepth) return false;
    switch (type) {
      case T::OBJECT: {
        const simdjson::dom::object object = e.get_object().value_unsafe();
        size_t members = 0;
        std::string_view last;
        for (const simdjson::dom::key_value_pair member : object) {
          // Equal keys too: the tree keeps the last of them.
          if (members++ > 0 && !(last < member.key)) ascending = false;
          last = member.key;
          if (!string(member.key) || !value(member.value, depth + 1)) return false;
        }
        length += 2 + members + (members > 0 ? members - 1 : 0);  // braces, colons, commas
        return true;
      }
      case T::ARRAY: {
        const simdjson::dom::array array = e.get_array().value_unsafe();
        size_t elements = 0;
        for (const simdjson::dom::element element : array) {
          ++elements;
          if (!value(element, depth + 1)) return false;
        }
        length += 2 + (elements > 0 ? elements - 1 : 0);
        return true;
      }
      case T::STRING: return string(e.get_string().value_unsafe());
      case T::INT64: {
        const int64_t v = e.get_int64().value_unsafe();
        length += v < 0 ? 1 + decimal_digits(0 - static_cast<uint64_t>(v)) : decimal_digits(static_cast<uint64_t>(v));
        return true;
      }
      case T::UINT64: length += decimal_digits(e.get_uint64().value_unsafe()); return true;
      case T::DOUBLE: return false;  // its text is not kept
      case T::BOOL: length += e.get_bool().value_unsafe() ? 4 : 5; return true;
      case T::NULL_VALUE: length += 4; return true;
    }
    return false;
  }
};

}  // namespace

FastForm json_fast_form(std::string_view text) {
  // A parser of its own for each text: one kept between saves would hold several times the
  // document's size all day, and a fresh one costs no more.
  simdjson::dom::parser parser;
  // simdjson counts a scalar inside the innermost container as a level of its own, so it is let
  // read one level more than json_parse; the walk refuses a container deeper than json_parse reads.
  if (parser.allocate(text.size(), kMaxDepth + 1) != simdjson::SUCCESS) return FastForm::Unsure;
  simdjson::dom::element root;
  if (parser.parse(text.data(), text.size()).get(root) != simdjson::SUCCESS) return FastForm::Unsure;
  WrittenLength written{std::memchr(text.data(), '\\', text.size()) != nullptr};
  if (!written.value(root)) return FastForm::Unsure;
  return written.ascending && written.length == text.size() ? FastForm::Written : FastForm::Other;
}

std::optional<CheckedJson> json_check(std::string_view text) {
  switch (json_fast_form(text)) {
    case FastForm::Written: return CheckedJson{text, std::nullopt};
    case FastForm::Other: {
      // Parsed for its writing anyway; json_parse stays the judge of what is JSON.
      auto value = json_parse(text);
      if (!value) return std::nullopt;
      return CheckedJson{text, std::move(value)};
    }
    case FastForm::Unsure: break;
  }
  if (!json_valid(text)) return std::nullopt;
  if (json_written_compact(text)) return CheckedJson{text, std::nullopt};
  return CheckedJson{text, json_parse(text)};
}

std::optional<std::string> save_document_text(const Document& doc, const CheckedJson& checked) {
  if (checked.value) return save_document(doc, *checked.value);
  if (!doc.pretty) return write_document(doc, checked.text);
  // Laid out anew; checked text parses.
  return save_document(doc, json_parse(checked.text).value_or(Json()));
}

}  // namespace fern
