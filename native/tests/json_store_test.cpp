#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <future>
#include <thread>
#include <vector>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "store/json_store.h"

namespace fern {
namespace {
namespace fs = std::filesystem;

std::string nested(int levels) { return std::string(levels, '[') + std::string(levels, ']'); }

TEST(JsonParse, FollowsTheFileConventions) {
  struct Case {
    std::string text;
    bool valid;
  } cases[] = {
      {"{\"a\":1}", true},
      {" \t\r\n[1,2] \n", true},
      {"\xEF\xBB\xBF{}", false},           // byte-order mark
      {"{\"a\":1,}", false},                // trailing comma
      {"{\"a\":1} x", false},               // text after the value
      {"{} {}", false},                     // two values
      {"// c\n{}", false},                  // comment
      {"[NaN]", false},
      {"[Infinity]", false},
      {"\"\xC3\x28\"", false},              // invalid UTF-8 inside a string
      {"", false},
      {nested(127), true},
      {nested(128), false},
      {"[\"[[[[\"]", true},                 // brackets inside strings do not nest
      {"\"\\ud800\"", false},               // a lone surrogate, high
      {"\"\\udc00\"", false},               // and low
      {"[-0,18446744073709551616,1e308]", true},  // beyond a 64-bit integer: a floating-point value
      {"[1e400]", false},                          // beyond that too
  };
  for (const Case& c : cases) {
    EXPECT_EQ(json_parse(c.text).has_value(), c.valid) << c.text.substr(0, 40);
    EXPECT_EQ(json_valid(c.text), c.valid) << c.text.substr(0, 40);
    EXPECT_EQ(json_check(c.text).has_value(), c.valid) << c.text.substr(0, 40);
  }
}

TEST(JsonParse, RepeatedKeyKeepsTheLast) {
  EXPECT_EQ(json_parse("{\"a\":1,\"b\":2,\"a\":3}"), (Json{{"a", 3}, {"b", 2}}));
}

TEST(JsonWrite, SortsKeysByBytesAndLaysOutBothForms) {
  Json v = json_parse("{\"b\":[],\"a\":{},\"_\":1,\"Z\":\"\\u00e9\\\"\",\"2026-1-2\":1,\"2026-1-10\":2}").value();
  EXPECT_EQ(json_write_compact(v), "{\"2026-1-10\":2,\"2026-1-2\":1,\"Z\":\"\xC3\xA9\\\"\",\"_\":1,\"a\":{},\"b\":[]}");
  EXPECT_EQ(json_write_pretty(Json{{"b", Json::array()}, {"a", Json{{"x", Json::array({1, 2})}}}}),
            "{\n  \"a\": {\n    \"x\": [\n      1,\n      2\n    ]\n  },\n  \"b\": []\n}");
  EXPECT_EQ(json_write_compact(nullptr), "null");
  EXPECT_EQ(json_write_compact(Json::parse("\"\\u0001\"")), "\"\\u0001\"");
}

class FileStore : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/fern-store-XXXXXX";
    root_ = mkdtemp(tmpl);
    setenv("XDG_DATA_HOME", root_.c_str(), 1);
  }
  void TearDown() override {
    fs::permissions(root_, fs::perms::owner_all);
    fs::remove_all(root_);
  }
  fs::path dir() const { return root_ / "com.fernstroll.app"; }
  static std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  static void put(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
  }
  // What is left in a folder whose name ends in ".tmp" (a save's temporary, of any version).
  static std::vector<std::string> temporaries(const fs::path& folder) {
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(folder))
      if (e.path().filename().string().ends_with(".tmp")) names.push_back(e.path().filename().string());
    return names;
  }
  size_t kept_copies(std::string_view name) const {
    size_t n = 0;
    for (auto& e : fs::directory_iterator(dir()))
      if (e.path().filename().string().starts_with(std::string(name) + ".corrupt-")) ++n;
    return n;
  }
  fs::path root_;
};

TEST_F(FileStore, AtomicWriteCreatesFoldersAndLeavesNoSibling) {
  const fs::path target = dir() / "deep" / "config.json";
  EXPECT_EQ(write_file_atomic(target, "{}"), std::nullopt);
  EXPECT_EQ(slurp(target), "{}");
  EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(temporaries(dir() / "deep"), std::vector<std::string>{});
  EXPECT_EQ(write_file_atomic(dir() / "noext", "x"), std::nullopt);
  EXPECT_EQ(slurp(dir() / "noext"), "x");
  EXPECT_EQ(temporaries(dir()), std::vector<std::string>{});
}

TEST_F(FileStore, FailedRenameKeepsOldTargetAndLeavesNoTemporary) {
  const fs::path target = dir() / "config.json";
  fs::create_directories(target);  // a folder in the way that cannot be moved aside: the rename is refused
  put(target / "inside", "old");
  fs::create_directories(dir() / "config.json.not-a-file");
  for (int n = 2; n < 100; ++n) fs::create_directories(dir() / ("config.json.not-a-file-" + std::to_string(n)));
  auto error = write_file_atomic(target, "new");
  ASSERT_TRUE(error.has_value());
  EXPECT_TRUE(error->starts_with("rename: ")) << *error;
  EXPECT_EQ(slurp(target / "inside"), "old");
  EXPECT_EQ(temporaries(dir()), std::vector<std::string>{});  // a failing stretch must not pile them up
  fs::remove_all(target);
  EXPECT_EQ(write_file_atomic(target, "newer"), std::nullopt);
  EXPECT_EQ(slurp(target), "newer");
  EXPECT_EQ(temporaries(dir()), std::vector<std::string>{});
}

// Whatever is at a temporary's name before a save (the fixed "usage.tmp" earlier versions wrote
// through, or a unique one a crash left) is never written to: a file there is removed, a link or
// anything else is moved aside, and nothing it points at changes.
TEST_F(FileStore, ASaveNeverWritesThroughWhatIsAtATemporarysName) {
  const fs::path outside = root_ / "outside" / "precious";
  struct Case {
    const char* what;
    const char* name;
    std::function<void(const fs::path&)> plant;
    bool moved_aside;  // else removed
  } cases[] = {
      {"link at the fixed name", "usage.tmp", [&](const fs::path& p) { fs::create_symlink(outside, p); }, true},
      {"link to nowhere at the fixed name", "usage.tmp",
       [&](const fs::path& p) { fs::create_symlink(root_ / "outside" / "new-file", p); }, true},
      {"hard link at the fixed name", "usage.tmp", [&](const fs::path& p) { fs::create_hard_link(outside, p); }, false},
      {"stale file at the fixed name", "usage.tmp", [&](const fs::path& p) { put(p, "half a sa"); }, false},
      {"link at a unique name", "usage.k3Zq9A.tmp", [&](const fs::path& p) { fs::create_symlink(outside, p); }, true},
      {"a crash's unique temporary", "usage.k3Zq9A.tmp", [&](const fs::path& p) { put(p, "{\"old\""); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(root_);
    fs::create_directories(dir());
    put(outside, "the user's own");
    const fs::path planted = dir() / c.name;
    c.plant(planted);
    for (int save = 0; save < 2; ++save) EXPECT_EQ(save_document(kUsageDoc, Json{{"a", save}}), std::nullopt);
    EXPECT_EQ(slurp(outside), "the user's own");
    EXPECT_FALSE(fs::exists(root_ / "outside" / "new-file"));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir() / "usage.json")));
    EXPECT_EQ(slurp(dir() / "usage.json"), "{\"a\":1}");
    EXPECT_EQ(temporaries(dir()), std::vector<std::string>{});
    const fs::path aside = planted.string() + ".not-a-file";
    EXPECT_EQ(fs::is_symlink(aside), c.moved_aside);
  }
}

// A temporary another process is writing (it holds its lock) is not taken for a crash's leftover.
TEST_F(FileStore, ATemporaryBeingWrittenElsewhereStays) {
  fs::create_directories(dir());
  const fs::path theirs = dir() / "notes.Ab12Cd.tmp";
  put(theirs, "[");
  int fd = ::open(theirs.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  EXPECT_EQ(save_document(kNotesDoc, Json::array()), std::nullopt);
  EXPECT_TRUE(fs::exists(theirs));
  ::close(fd);
  EXPECT_EQ(save_document(kNotesDoc, Json::array()), std::nullopt);
  EXPECT_FALSE(fs::exists(theirs));
}

TEST_F(FileStore, ErrorTextsNameTheStepThatFailed) {
  if (geteuid() == 0) {
    // Permissions do not stop root; a file in place of the folder fails for everyone.
    put(root_ / "blocker", "");
    auto error = write_file_atomic(root_ / "blocker" / "x" / "config.json", "{}");
    ASSERT_TRUE(error.has_value());
    EXPECT_FALSE(error->starts_with("tmp write")) << *error;
    return;
  }
  fs::create_directories(dir());
  fs::permissions(dir(), fs::perms::owner_read | fs::perms::owner_exec);
  auto error = write_file_atomic(dir() / "config.json", "{}");
  ASSERT_TRUE(error.has_value());
  EXPECT_TRUE(error->starts_with("tmp write: ")) << *error;
}

TEST_F(FileStore, LoadAnswersEmptyForMissingOrBrokenFilesAndKeepsBrokenOnesAside) {
  EXPECT_EQ(load_document(kConfigDoc), Json::object());
  EXPECT_EQ(load_document(kNotesDoc), Json::array());
  EXPECT_FALSE(fs::exists(dir()));  // loading never creates the folder

  put(dir() / "usage.json", "{\"2026-1-1\":{\"a\":1}");  // truncated
  EXPECT_EQ(load_document(kUsageDoc), Json::object());
  EXPECT_EQ(load_document(kUsageDoc), Json::object());
  EXPECT_EQ(kept_copies("usage.json"), 1u);  // the same bytes are kept once

  put(dir() / "usage.json", "\xEF\xBB\xBF{}");
  EXPECT_EQ(load_document(kUsageDoc), Json::object());
  EXPECT_EQ(kept_copies("usage.json"), 2u);  // other bytes never replace an earlier copy

  put(dir() / "config.json", "{\"a\":1}");
  EXPECT_EQ(load_document(kConfigDoc), (Json{{"a", 1}}));
  EXPECT_EQ(kept_copies("config.json"), 0u);  // a sound document is left alone
}

// Valid JSON of another kind than the document's is answered unchanged, and copied aside, since the
// pages take it as no document and their first save replaces it.
TEST_F(FileStore, AValidDocumentOfTheWrongKindIsAnsweredAndKeptAside) {
  struct Case {
    const Document& doc;
    std::string text;
    Json answer;
  } cases[] = {
      {kUsageDoc, "[1,2,3]", Json::array({1, 2, 3})},
      {kConfigDoc, "[1,2]", Json::array({1, 2})},
      {kConfigDoc, "7", 7},
      {kNotesDoc, "{\"not\":\"an array\"}", Json{{"not", "an array"}}},
      {kNotesDoc, "null", nullptr},
  };
  for (const Case& c : cases) {
    fs::remove_all(dir());
    put(dir() / c.doc.file, c.text);
    EXPECT_EQ(load_document(c.doc), c.answer) << c.text;
    EXPECT_EQ(load_document(c.doc), c.answer) << c.text;
    ASSERT_EQ(kept_copies(c.doc.file), 1u) << c.text;
    for (auto& e : fs::directory_iterator(dir())) {
      if (e.path().filename().string().starts_with(std::string(c.doc.file) + ".corrupt-")) {
        EXPECT_EQ(slurp(e.path()), c.text);
      }
    }
  }
}

// The data folder may be a link to a folder that is not there (a moved or not yet synced home): the
// folder it names is made, as `mkdir -p` through the link would.
TEST_F(FileStore, SavesMakeTheFolderALinkToNowherePointsTo) {
  struct Case {
    const char* what;
    std::function<fs::path()> make;  // sets up the links, answers where the file must land
  } cases[] = {
      {"absolute link", [&] {
         fs::create_symlink(root_ / "moved" / "a" / "b", dir());
         return root_ / "moved" / "a" / "b";
       }},
      {"relative link", [&] {
         fs::create_symlink("elsewhere/app", dir());
         return root_ / "elsewhere" / "app";
       }},
      {"link to a link", [&] {
         fs::create_symlink(root_ / "second", dir());
         fs::create_symlink("third/app", root_ / "second");
         return root_ / "third" / "app";
       }},
  };
  for (const Case& c : cases) {
    for (auto& e : fs::directory_iterator(root_)) fs::remove_all(e.path());
    const fs::path lands = c.make();
    EXPECT_EQ(save_document(kUsageDoc, Json{{"a", 1}}), std::nullopt) << c.what;
    EXPECT_EQ(slurp(lands / "usage.json"), "{\"a\":1}") << c.what;
    EXPECT_EQ(load_document(kUsageDoc), (Json{{"a", 1}})) << c.what;
  }
  // A link above the data folder, to nowhere.
  const fs::path home = root_ / "home";
  fs::create_symlink(root_ / "synced" / "share", home);
  setenv("XDG_DATA_HOME", home.c_str(), 1);
  EXPECT_EQ(save_document(kConfigDoc, Json::object()), std::nullopt);
  EXPECT_TRUE(fs::is_regular_file(root_ / "synced" / "share" / "com.fernstroll.app" / "config.json"));
}

// Saving that cannot work is told on the error stream once per failing stretch, and tried each time.
TEST_F(FileStore, AFailingStretchIsToldOnceAndEverySaveTriesAgain) {
  put(root_ / "plain-file", "");
  fs::create_symlink(root_ / "plain-file" / "app", dir());  // through a file: no folder can be made
  testing::internal::CaptureStderr();
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(save_document(kUsageDoc, Json::object()).has_value());
  std::string told = testing::internal::GetCapturedStderr();
  EXPECT_NE(told.find("usage.json"), std::string::npos) << told;
  EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 1) << told;

  fs::remove(dir());
  testing::internal::CaptureStderr();
  EXPECT_EQ(save_document(kUsageDoc, Json::object()), std::nullopt);  // the next try works
  EXPECT_EQ(save_document(kUsageDoc, Json::object()), std::nullopt);
  told = testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 1) << told;  // "works again", once

  fs::remove_all(dir());
  put(dir(), "");  // a file where the folder belongs: a new stretch, told again
  testing::internal::CaptureStderr();
  EXPECT_TRUE(save_document(kUsageDoc, Json::object()).has_value());
  told = testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 1) << told;
}

// A folder, a pipe or the like at a document's path (or its temporary's) is moved to a sibling name
// of its own, never deleted, and the save goes through.
TEST_F(FileStore, ANonFileInTheWayIsMovedAsideAndTheSaveGoesThrough) {
  fs::create_directories(dir() / "usage.json" / "inside");
  put(dir() / "usage.json" / "inside" / "kept", "mine");
  EXPECT_EQ(save_document(kUsageDoc, Json{{"a", 1}}), std::nullopt);
  EXPECT_EQ(slurp(dir() / "usage.json"), "{\"a\":1}");
  EXPECT_EQ(slurp(dir() / "usage.json.not-a-file" / "inside" / "kept"), "mine");

  fs::remove(dir() / "usage.json");
  fs::create_directory(dir() / "usage.json");  // again: the first copy stays, the second gets a name of its own
  ASSERT_EQ(mkfifo((dir() / "usage.tmp").c_str(), 0600), 0);  // would block the write until a reader came
  EXPECT_EQ(save_document(kUsageDoc, Json{{"b", 2}}), std::nullopt);
  EXPECT_EQ(slurp(dir() / "usage.json"), "{\"b\":2}");
  EXPECT_TRUE(fs::is_directory(dir() / "usage.json.not-a-file"));
  EXPECT_TRUE(fs::is_directory(dir() / "usage.json.not-a-file-2"));
  EXPECT_TRUE(fs::is_fifo(dir() / "usage.tmp.not-a-file"));
  EXPECT_FALSE(fs::exists(dir() / "usage.tmp"));
}

// A write that fails part way (a full disk) removes its temporary: left behind it would hold the last
// free space and make every other save fail too.
TEST_F(FileStore, ATemporaryThatCouldNotBeCompletedIsRemoved) {
  fs::create_directories(dir());
  // A file size limit fails the write part way, as a full disk would.
  rlimit was{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &was), 0);
  const auto was_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = was;
  small.rlim_cur = 4;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  auto error = save_document(kNotesDoc, Json::array({12345678}));
  ::setrlimit(RLIMIT_FSIZE, &was);
  std::signal(SIGXFSZ, was_handler);
  ASSERT_TRUE(error.has_value());
  EXPECT_TRUE(error->starts_with("tmp write: ")) << *error;
  EXPECT_EQ(temporaries(dir()), std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(dir() / "notes.json"));
  EXPECT_EQ(save_document(kNotesDoc, Json::array({1})), std::nullopt);  // space again: the next save works
  EXPECT_EQ(slurp(dir() / "notes.json"), "[1]");
}

// Answers are remembered while the file is unchanged; every kind of change must still be seen, the
// racy one too: a rewrite in place, of the same size, within the clock tick of the last read.
TEST_F(FileStore, LoadTextSeesEveryChangeHoweverSoonAfterTheLastRead) {
  const fs::path file = dir() / "usage.json";
  const auto settle = [] { std::this_thread::sleep_for(std::chrono::milliseconds(150)); };
  const auto renamed_over = [&](const std::string& text) {
    put(dir() / "new.json", text);
    fs::rename(dir() / "new.json", file);
  };
  struct Step {
    const char* what;
    std::function<void()> change;
    std::string answer;
  } steps[] = {
      {"first read, keys in written order", [&] { put(file, "{\"b\":1,\"a\":[2]}"); }, "{\"a\":[2],\"b\":1}"},
      {"same size in place at once", [&] { put(file, "{\"b\":3,\"a\":[4]}"); }, "{\"a\":[4],\"b\":3}"},
      {"unchanged after it settled", [&] { settle(); }, "{\"a\":[4],\"b\":3}"},
      {"unchanged, read again", [] {}, "{\"a\":[4],\"b\":3}"},
      {"same size in place after a remembered read", [&] { put(file, "{\"b\":5,\"a\":[6]}"); }, "{\"a\":[6],\"b\":5}"},
      {"renamed over", [&] { settle(); renamed_over("{\"c\":1}"); }, "{\"c\":1}"},
      {"broken", [&] { settle(); put(file, "{\"c\":"); }, "{}"},
      {"mended", [&] { put(file, "{\"d\":1}"); }, "{\"d\":1}"},
      {"removed", [&] { settle(); load_document_text(kUsageDoc); fs::remove(file); }, "{}"},
  };
  for (const Step& step : steps) {
    step.change();
    EXPECT_EQ(load_document_text(kUsageDoc), step.answer) << step.what;
  }
  EXPECT_EQ(kept_copies("usage.json"), 1u);
  EXPECT_EQ(load_document_text(kNotesDoc), "[]");
}

TEST_F(FileStore, SomethingOtherThanAFileReadsAsUnreadableWithoutBlocking) {
  fs::create_directories(dir());
  ASSERT_EQ(mkfifo((dir() / "config.json").c_str(), 0600), 0);  // nothing ever writes to it
  fs::create_directory(dir() / "usage.json");
  fs::create_symlink("/dev/zero", dir() / "notes.json");  // a device that never ends
  auto loads = std::async(std::launch::async, [] {
    return std::array{load_document(kConfigDoc), load_document(kUsageDoc), load_document(kNotesDoc)};
  });
  if (loads.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    // Let the blocked open return so the test can end.
    ::close(::open((dir() / "config.json").c_str(), O_WRONLY | O_NONBLOCK));
    FAIL() << "a load blocked on something that is not a file";
  }
  EXPECT_EQ(loads.get(), (std::array{Json::object(), Json::object(), Json::array()}));
  EXPECT_EQ(read_file_text(dir() / "config.json"), std::nullopt);
  for (const char* name : {"config.json", "usage.json", "notes.json"}) EXPECT_EQ(kept_copies(name), 0u) << name;
}

TEST_F(FileStore, SaveWritesEachDocumentInItsLayout) {
  EXPECT_EQ(save_document(kConfigDoc, Json{{"b", 1}, {"a", Json::object()}}), std::nullopt);
  EXPECT_EQ(slurp(dir() / "config.json"), "{\n  \"a\": {},\n  \"b\": 1\n}");
  EXPECT_EQ(save_document(kUsageDoc, Json{{"b", 1}, {"a", 2}}), std::nullopt);
  EXPECT_EQ(slurp(dir() / "usage.json"), "{\"a\":2,\"b\":1}");
  EXPECT_EQ(save_document(kConfigDoc, nullptr), std::nullopt);
  EXPECT_EQ(slurp(dir() / "config.json"), "null");
}

TEST(JsonWrite, TellsTextTheCompactWriterWouldWriteAsItStands) {
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      {"keys in byte order at every level", R"({"2026-1-10":{"B":1,"a":2},"2026-1-2":[{"a":1,"b":2}],"_x":"\"\\\n\u001f"})"},
      {"a key with escapes, compared as its bytes", R"({"a\"":1,"a#":2})"},
      {"U+E000 before U+10000, as in UTF-8", "{\"\xEE\x80\x80\":1,\"\xF0\x90\x80\x80\":2}"},
      {"scalars and empty containers", R"([1,-2.5,"x",true,null,{},[]])"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(json_valid(c.text)) << c.name;
    EXPECT_TRUE(json_written_compact(c.text)) << c.name;
    EXPECT_EQ(json_write_compact(json_parse(c.text).value()), c.text) << c.name;
  }
  const Case other[] = {
      {"keys out of order", R"({"b":1,"a":2})"},
      {"nested keys out of order", R"({"a":[{"d":1,"c":2}]})"},
      {"a repeated key", R"({"a":1,"a":2})"},
      {"U+10000 before U+E000: code-unit order, not byte order", "{\"\xF0\x90\x80\x80\":1,\"\xEE\x80\x80\":2}"},
      {"white space", R"({"a": 1})"},
      {"an escape the writer does not make", R"(["\u0041"])"},
      {"an escaped solidus", R"(["\/"])"},
      {"a long form of a short escape", R"(["\u000a"])"},
      {"an escaped key out of order", R"({"a#":1,"a\"":2})"},
  };
  for (const Case& c : other) {
    ASSERT_TRUE(json_valid(c.text)) << c.name;
    EXPECT_FALSE(json_written_compact(c.text)) << c.name;
  }
}

// The verdict of the file rules themselves, which json_fast_form must never be more lenient than.
enum class Verdict { Invalid, Written, Other };
Verdict by_the_rules(std::string_view text) {
  if (!json_valid(text)) return Verdict::Invalid;
  return json_written_compact(text) ? Verdict::Written : Verdict::Other;
}

std::string objects(int levels) {
  std::string text;
  for (int i = 0; i < levels; ++i) text += "{\"a\":";
  return text + "1" + std::string(levels, '}');
}

TEST(JsonCheck, TheFastPassAgreesWithTheFileRulesOrIsUnsure) {
  using F = FastForm;
  using V = Verdict;
  struct Case {
    std::string text;
    V rules;  // json_valid, then json_written_compact
    F fast;   // what json_fast_form alone tells
  } cases[] = {
      {R"({"2026-1-10":{"B":1,"a":[2,3]},"2026-1-2":{},"_icons":{"x":"data:,"}})", V::Written, F::Written},
      {R"([true,false,null,"",{},[],0,-7,9223372036854775807,18446744073709551615])", V::Written, F::Written},
      {"-9223372036854775808", V::Written, F::Written},
      {R"({"b":1,"a":2})", V::Other, F::Other},
      {R"({"a":[{"d":1,"c":2}]})", V::Other, F::Other},
      {R"({"a":1,"a":2})", V::Other, F::Other},  // a repeated key: the tree keeps the last
      {"{\"\xEE\x80\x80\":1,\"\xF0\x90\x80\x80\":2}", V::Written, F::Written},  // U+E000 before U+10000
      {"{\"\xF0\x90\x80\x80\":1,\"\xEE\x80\x80\":2}", V::Other, F::Other},
      {"\"\xC3\xA9\x7F\xF0\x9F\x98\x80\"", V::Written, F::Written},  // raw UTF-8 and DEL
      // White space anywhere outside strings, but not inside them.
      {R"({"a": 1})", V::Other, F::Other},
      {" []", V::Other, F::Other},
      {"[]\n", V::Other, F::Other},
      {"[1,\t2]", V::Other, F::Other},
      {R"(["a b"])", V::Written, F::Written},
      // Escapes: the writer's short ones only; control characters it writes as \u00XX go to the rules.
      {R"(["\"\\\b\f\n\r\t"])", V::Written, F::Written},
      {R"({"a\"":1,"a#":2})", V::Written, F::Written},  // keys compared as their bytes
      {R"({"a#":1,"a\"":2})", V::Other, F::Other},
      {R"(["\/"])", V::Other, F::Other},
      {R"(["\u0041"])", V::Other, F::Other},
      {R"(["\u000a"])", V::Other, F::Other},
      {R"(["\u00e9"])", V::Other, F::Other},
      {R"(["\ud83d\ude00"])", V::Other, F::Other},  // a pair the writer writes as raw UTF-8
      {R"(["\u0001"])", V::Written, F::Unsure},
      {R"(["\u001F"])", V::Other, F::Unsure},  // capital hex: the same length as the writer's
      {R"({"\u0000":1})", V::Written, F::Unsure},
      // Numbers: integers by their digits; anything with a fraction or an exponent to the rules.
      {"[1.5,1e2,-0.0]", V::Written, F::Unsure},
      {"-0", V::Written, F::Other},  // written anew as 0: the safe side
      {"18446744073709551616", V::Written, F::Unsure},
      {"-9223372036854775809", V::Written, F::Unsure},
      {"1e400", V::Invalid, F::Unsure},
      // Not JSON by the file rules.
      {"\xEF\xBB\xBF{}", V::Invalid, F::Unsure},
      {"\xEF\xBB\xBF[1]", V::Invalid, F::Unsure},  // read past by some simdjson releases
      {"\xEF\xBB\xBF \"a\"", V::Invalid, F::Unsure},
      {"", V::Invalid, F::Unsure},
      {" ", V::Invalid, F::Unsure},
      {"{} x", V::Invalid, F::Unsure},
      {"{}{}", V::Invalid, F::Unsure},
      {R"({"a":1,})", V::Invalid, F::Unsure},
      {"[1,]", V::Invalid, F::Unsure},
      {"[01]", V::Invalid, F::Unsure},
      {"[1.]", V::Invalid, F::Unsure},
      {"[.5]", V::Invalid, F::Unsure},
      {"[+1]", V::Invalid, F::Unsure},
      {"[-]", V::Invalid, F::Unsure},
      {"[NaN]", V::Invalid, F::Unsure},
      {"[truex]", V::Invalid, F::Unsure},
      {"[nul]", V::Invalid, F::Unsure},
      {"// c\n{}", V::Invalid, F::Unsure},
      {R"(["\ud800"])", V::Invalid, F::Unsure},
      {R"(["\udc00"])", V::Invalid, F::Unsure},
      {R"(["\ud800\u0041"])", V::Invalid, F::Unsure},
      {R"(["\x"])", V::Invalid, F::Unsure},
      {R"(["\u12"])", V::Invalid, F::Unsure},
      {"[\"a\x01\"]", V::Invalid, F::Unsure},  // a raw control character
      {"[\"\xC3\x28\"]", V::Invalid, F::Unsure},
      {"[\"\xED\xA0\x80\"]", V::Invalid, F::Unsure},  // a surrogate written raw
      {"[\"\xC0\xAF\"]", V::Invalid, F::Unsure},      // an overlong form
      {"[\"a\"", V::Invalid, F::Unsure},
      // The depth limit, for arrays and for objects.
      {nested(127), V::Written, F::Written},
      {nested(128), V::Invalid, F::Unsure},
      {objects(127), V::Written, F::Written},
      {objects(128), V::Invalid, F::Unsure},
  };
  for (const Case& c : cases) {
    const std::string name = c.text.substr(0, 60);
    EXPECT_EQ(by_the_rules(c.text), c.rules) << name;
    EXPECT_EQ(json_fast_form(c.text), c.fast) << name;
    auto checked = json_check(c.text);
    ASSERT_EQ(checked.has_value(), c.rules != V::Invalid) << name;
    if (!checked) continue;
    // Only a text both call written is written as it stands; any other is parsed.
    EXPECT_EQ(!checked->value, c.rules == V::Written && c.fast != F::Other) << name;
    if (checked->value) {
      EXPECT_EQ(checked->value, json_parse(c.text)) << name;
    }
  }
}

TEST(JsonCheck, EveryOneByteChangeOfAWrittenTextIsToldAsTheRulesTellIt) {
  // Each seed, with each byte replaced, removed or preceded by each of these: the fast pass may be
  // unsure, or call a written text other (it then is written anew), but never differ otherwise.
  const std::string seeds[] = {
      R"({"2026-1-2":{"Slack":12,"code":3},"_hours":{"2026-1-2":[0,15]},"_stats":{"2026-1-2":{"b":1,"l":2,"off":0}}})",
      R"([{"body":"a\nb \"c\"","id":"n1","m":1700000000000,"pin":false,"t":1700000000000,"title":"\u00e9"}])",
      R"({"A":[-1,true,null],"a\\":{"":[]},"b":"\ud83d\ude00"})",
      nested(127),  // one more bracket is one level too deep
      objects(127),
  };
  const std::string bytes = std::string("{}[]\":,\\ \n0123456789-+.eEu/abftnrl") + "\x01\x7F\x80\xC3\xE9\xED\xF0";
  size_t tried = 0, fast = 0;
  auto compare = [&](const std::string& text) {
    const Verdict rules = by_the_rules(text);
    const FastForm form = json_fast_form(text);
    ++tried;
    if (form == FastForm::Unsure) return;
    ++fast;
    ASSERT_NE(rules, Verdict::Invalid) << text;
    if (form == FastForm::Written) {
      ASSERT_EQ(rules, Verdict::Written) << text;
    }
  };
  for (const std::string& seed : seeds) {
    compare(seed);
    for (size_t i = 0; i <= seed.size(); ++i) {
      if (i < seed.size()) compare(seed.substr(0, i) + seed.substr(i + 1));
      for (char b : bytes) {
        std::string changed = seed;
        if (i < seed.size()) {
          changed[i] = b;
          compare(changed);
        }
        compare(seed.substr(0, i) + b + seed.substr(i));
      }
    }
  }
  // The fast pass does answer for much of this, so the comparison is not empty.
  EXPECT_GT(fast, tried / 10);
}

TEST_F(FileStore, SavedTextIsWrittenInByteOrderAndAsItStandsWhenAlreadySo) {
  auto save = [](const Document& doc, std::string_view text) { return save_document_text(doc, json_check(text).value()); };
  EXPECT_EQ(save(kUsageDoc, R"({"b":1,"a":{"d":2,"c":3}})"), std::nullopt);
  EXPECT_EQ(slurp(dir() / "usage.json"), R"({"a":{"c":3,"d":2},"b":1})");
  EXPECT_EQ(save(kUsageDoc, R"({"a":{"c":3,"d":2},"b":1e2})"), std::nullopt);
  EXPECT_EQ(slurp(dir() / "usage.json"), R"({"a":{"c":3,"d":2},"b":1e2})");
  EXPECT_EQ(save(kUsageDoc, R"({"a":{"c":3,"d":2},"b":[1, 2]})"), std::nullopt);
  EXPECT_EQ(slurp(dir() / "usage.json"), R"({"a":{"c":3,"d":2},"b":[1,2]})");
  EXPECT_EQ(save(kNotesDoc, R"([{"id":1,"body":"x","pin":false}])"), std::nullopt);
  EXPECT_EQ(slurp(dir() / "notes.json"), R"([{"body":"x","id":1,"pin":false}])");
  EXPECT_EQ(save(kNotesDoc, R"([{"id":1,"title":"\u0041","body":"a\nb"}])"), std::nullopt);
  EXPECT_EQ(slurp(dir() / "notes.json"), R"([{"body":"a\nb","id":1,"title":"A"}])");
  EXPECT_EQ(save(kConfigDoc, R"({"b":1,"a":2})"), std::nullopt);
  EXPECT_EQ(slurp(dir() / "config.json"), "{\n  \"a\": 2,\n  \"b\": 1\n}");
  EXPECT_EQ(save(kConfigDoc, R"({"a":2,"b":1})"), std::nullopt);
  EXPECT_EQ(slurp(dir() / "config.json"), "{\n  \"a\": 2,\n  \"b\": 1\n}");
}

TEST_F(FileStore, NoDataFolderRejectsSaves) {
  unsetenv("XDG_DATA_HOME");
  const char* home = getenv("HOME");
  std::string saved = home ? home : "";
  setenv("HOME", "relative/home", 1);
  EXPECT_EQ(app_data_dir(), std::nullopt);
  EXPECT_EQ(save_document(kConfigDoc, Json::object()), std::optional<std::string>("no config dir"));
  EXPECT_EQ(save_document_text(kUsageDoc, json_check("{}").value()), std::optional<std::string>("no config dir"));
  EXPECT_EQ(load_document(kConfigDoc), Json::object());
  if (home) setenv("HOME", saved.c_str(), 1);
}

}  // namespace
}  // namespace fern
