/*
 * Runs whole update passes and installs against an in-memory network, host and launcher, with real
 * signatures and real files in a temporary folder. A test arranges answers by URL, runs
 * check_and_download_update, and then looks at the pending version, the recorded requests and the
 * host's event log. Installing takes two steps: install_update prepares the installer and asks the
 * host to quit, and finish_quit then runs the stored step that starts it. Host and launcher write
 * to one log, so the order of quit and start can be checked.
 */
#include "updater.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <memory>

#include "signing_fixture.h"

namespace fern {
namespace {

using testing::SigningKey;
using testing::TempDir;

constexpr const char* kEndpoint = "https://updates.test/api/fernstroll/update";

// Answers from a map keyed by the exact URL. Requests are recorded before the lookup, so failed
// ones count too, and a URL without an entry behaves like a failed connection.
class FakeFetcher final : public HttpFetcher {
 public:
  HttpResult get(const HttpRequest& request) override {
    requests.push_back(request);
    auto it = answers.find(request.url);
    if (it == answers.end()) return std::string("could not connect");
    return it->second;
  }
  std::map<std::string, HttpResult> answers;
  std::vector<HttpRequest> requests;
};

class FakeHost final : public UpdateHost {
 public:
  void emit_to_all(std::string_view event, const Json& payload) override {
    log.push_back(std::string(event) + " " + payload.dump());
  }
  std::optional<Json> read_settings() override { return std::nullopt; }
  // Stores the step without running it, which lets a test look at the state between the request to
  // quit and the hand-over.
  void quit_then(std::function<void()> step) override {
    log.push_back("quit");
    hand_over = std::move(step);
  }
  // The program's way out: the pages have saved, the windows are hidden, then the hand-over runs.
  void finish_quit() {
    // The exchange empties hand_over before the step runs, so a second call does nothing and the
    // step cannot run twice.
    if (hand_over) std::exchange(hand_over, nullptr)();
  }
  std::vector<std::string> log;
  std::function<void()> hand_over;
};

class FakeLauncher final : public InstallerLauncher {
 public:
  // Contents and permissions are read during the call, while the staged installer is still held by
  // the parameter. Tests compare these copies later and need not rely on the file still existing.
  void start(StagedInstaller staged, const std::vector<std::string>& args) override {
    const auto installer = staged.path;
    started = installer;
    started_args = args;
    started_bytes = testing::read_file(installer);
    struct stat st {};
    stat(installer.c_str(), &st);
    // The mask drops the file type bits and keeps the permissions along with the setuid, setgid
    // and sticky bits, so a comparison with 0700 also proves that none of those three is set.
    file_mode = st.st_mode & 07777;
    stat(installer.parent_path().c_str(), &st);
    folder_mode = st.st_mode & 07777;
    if (host) host->log.push_back("start");
  }
  FakeHost* host = nullptr;
  std::optional<std::filesystem::path> started;
  std::vector<std::string> started_args;
  std::string started_bytes;
  unsigned file_mode = 0, folder_mode = 0;
};

// Builds the archive entirely in memory: libarchive hands its compressed output to the write
// callback, which appends it to out.
std::string tar_gz(const std::vector<std::pair<std::string, std::string>>& files) {
  std::string out;
  struct archive* a = archive_write_new();
  archive_write_add_filter_gzip(a);
  archive_write_set_format_pax_restricted(a);
  archive_write_open(
      a, &out, nullptr,
      [](struct archive*, void* user, const void* buf, size_t n) -> la_ssize_t {
        static_cast<std::string*>(user)->append(static_cast<const char*>(buf), n);
        // Returning the full count tells libarchive that the whole block was taken.
        return static_cast<la_ssize_t>(n);
      },
      nullptr);
  for (const auto& [name, bytes] : files) {
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, name.c_str());
    archive_entry_set_filetype(e, AE_IFREG);
    archive_entry_set_perm(e, 0755);
    // The size goes into the tar header, so it has to be set before the header is written and must
    // match the data that follows.
    archive_entry_set_size(e, static_cast<la_int64_t>(bytes.size()));
    archive_write_header(a, e);
    archive_write_data(a, bytes.data(), bytes.size());
    archive_entry_free(e);
  }
  // Closing flushes the remaining tar and gzip data through the callback, so out is complete only
  // after this call.
  archive_write_close(a);
  archive_write_free(a);
  return out;
}

// Gives each test a fresh folder, set of fakes and Updater, while one signing key serves the whole
// suite. The helpers build on each other: offer fills the endpoint's answer, serve fills a
// download's, and offer_signed does both with a matching signature.
class UpdaterTest : public ::testing::Test {
 public:  // the failure table's lambdas arrange through the fixture
  // The key has to exist before a fixture object is built, because the initializer of updater_
  // reads its public half. Sharing it also avoids running the key generator for every test.
  static void SetUpTestSuite() { key_ = std::make_unique<SigningKey>(); }
  static void TearDownTestSuite() { key_.reset(); }

  UpdaterTest() { launcher_.host = &host_; }

  // The endpoint offers version; its installer (bytes) is at url, signed with sig.
  void offer(const std::string& version, const std::string& url, const std::string& signature) {
    // The signature travels as base64 of the whole signature file, so its line breaks need no
    // escaping in the JSON.
    Json manifest = {{"version", version},
                     {"platforms", {{"linux-x86_64", {{"url", url}, {"signature", testing::base64(signature)}}}}}};
    fetcher_.answers[kEndpoint] = HttpResponse{200, manifest.dump()};
  }
  void serve(const std::string& url, const std::string& bytes, long status = 200) {
    fetcher_.answers[url] = HttpResponse{status, bytes};
  }
  // Signed as the release steps sign: the trusted comment names the version.
  static std::string signed_for(const std::string& version, const std::string& bytes) {
    return key_->sign(bytes, false, "timestamp:1762075800\tversion:" + version);
  }
  void offer_signed(const std::string& version, const std::string& bytes) {
    std::string url = "https://downloads.test/" + version;
    offer(version, url, signed_for(version, bytes));
    serve(url, bytes);
  }
  std::size_t downloads() const {
    std::size_t n = 0;
    // The comparison adds 1 for each request that did not go to the endpoint, so manifest requests
    // are left out.
    for (const auto& r : fetcher_.requests) n += r.url != kEndpoint;
    return n;
  }

  StagingPlaces places() const { return {temp_.path(), temp_.path() / "private"}; }

  static inline std::unique_ptr<SigningKey> key_;
  TempDir temp_;
  FakeFetcher fetcher_;
  FakeHost host_;
  FakeLauncher launcher_;
  // Declared after the folder and the fakes it is given, so it is built after them and destroyed
  // before them.
  Updater updater_{{kEndpoint, key_->public_key_base64(), "1.0.18", "linux-x86_64"},
                   host_, fetcher_, launcher_, places()};
  const std::string installer_ = "#!/bin/sh\necho installing \"$@\"\n";
};

TEST_F(UpdaterTest, PassDownloadsVerifiesKeepsAndAnnounces) {
  EXPECT_EQ(updater_.pending_version(), std::nullopt);
  offer_signed("1.0.19", installer_);
  // An empty result means that the pass reached an answer; text would say why it could not.
  EXPECT_EQ(updater_.check_and_download_update(), std::nullopt);
  EXPECT_EQ(updater_.pending_version(), "1.0.19");
  EXPECT_EQ(host_.log, (std::vector<std::string>{R"(update-ready "1.0.19")"}));
  ASSERT_EQ(fetcher_.requests.size(), 2u);
  EXPECT_EQ(fetcher_.requests[0].accept, "application/json");
  EXPECT_EQ(fetcher_.requests[1].accept, "application/octet-stream");
  EXPECT_GT(fetcher_.requests[1].max_body_bytes, 0u);
}

// The second pass asks the endpoint again but must reuse the installer it already holds, so the
// download count stays at 1 while the announcement repeats. The changed bytes for 1.0.20 then show
// that the installer is replaced along with the version number.
TEST_F(UpdaterTest, SameVersionAgainIsAnnouncedWithoutADownloadAndANewerOneReplacesIt) {
  offer_signed("1.0.19", installer_);
  updater_.check_and_download_update();
  EXPECT_EQ(updater_.check_and_download_update(), std::nullopt);
  EXPECT_EQ(downloads(), 1u);
  EXPECT_EQ(host_.log, (std::vector<std::string>{R"(update-ready "1.0.19")", R"(update-ready "1.0.19")"}));

  offer_signed("1.0.20", installer_ + "# 20\n");
  updater_.check_and_download_update();
  EXPECT_EQ(downloads(), 2u);
  EXPECT_EQ(updater_.pending_version(), "1.0.20");
  EXPECT_EQ(host_.log.back(), R"(update-ready "1.0.20")");
  ASSERT_EQ(updater_.install_update(), std::nullopt);
  host_.finish_quit();
  EXPECT_EQ(launcher_.started_bytes, installer_ + "# 20\n");
}

// Each pass either found out (nothing newer) or says why it could not; none changes what waits.
TEST_F(UpdaterTest, FailedPassesChangeNothingAndSayNothing) {
  offer_signed("1.0.19", installer_);
  updater_.check_and_download_update();  // what must survive every failure below
  host_.log.clear();
  const std::string url = "https://downloads.test/x";
  const std::string bytes = installer_ + "# new\n";
  // These give the expected result of a pass: told means no error text came back, even though
  // nothing was downloaded.
  constexpr bool kToldNothingNewer = true, kCouldNotTell = false;
  struct Case {
    const char* why;
    bool told;
    std::function<void(UpdaterTest&)> arrange;
  } cases[] = {
      {"no update (204)", kToldNothingNewer, [](UpdaterTest& t) { t.fetcher_.answers[kEndpoint] = HttpResponse{204, ""}; }},
      {"endpoint unreachable", kCouldNotTell, [](UpdaterTest& t) { t.fetcher_.answers.erase(kEndpoint); }},
      {"server error", kCouldNotTell, [](UpdaterTest& t) { t.fetcher_.answers[kEndpoint] = HttpResponse{500, "{}"}; }},
      {"wrong answer", kCouldNotTell, [](UpdaterTest& t) { t.fetcher_.answers[kEndpoint] = HttpResponse{200, "<html>"}; }},
      {"running version", kToldNothingNewer, [&](UpdaterTest& t) { t.offer_signed("1.0.18", bytes); }},
      {"older version", kToldNothingNewer, [&](UpdaterTest& t) { t.offer_signed("1.0.9", bytes); }},
      {"pre-release of the running version", kToldNothingNewer, [&](UpdaterTest& t) { t.offer_signed("1.0.18-rc.1", bytes); }},
      {"platform missing", kCouldNotTell,
       [&](UpdaterTest& t) {
         // Written out by hand because offer always fills in the Linux entry.
         Json m = {{"version", "1.0.21"}, {"platforms", {{"windows-x86_64", {{"url", url}, {"signature", signed_for("1.0.21", bytes)}}}}}};
         t.fetcher_.answers[kEndpoint] = HttpResponse{200, m.dump()};
         t.serve(url, bytes);
       }},
      {"download 404", kCouldNotTell, [&](UpdaterTest& t) { t.offer("1.0.21", url, signed_for("1.0.21", bytes)); t.serve(url, bytes, 404); }},
      {"download fails", kCouldNotTell, [&](UpdaterTest& t) { t.offer("1.0.21", url, signed_for("1.0.21", bytes)); t.fetcher_.answers.erase(url); }},
      {"bytes do not match the signature", kCouldNotTell,
       [&](UpdaterTest& t) { t.offer("1.0.21", url, signed_for("1.0.21", bytes)); t.serve(url, bytes + "tampered"); }},
      {"signed with another key", kCouldNotTell,
       [&](UpdaterTest& t) { t.offer("1.0.21", url, SigningKey().sign(bytes, false, "version:1.0.21")); t.serve(url, bytes); }},
      {"an older installer, validly signed, offered as newer", kCouldNotTell,
       [&](UpdaterTest& t) { t.offer("1.0.99", url, signed_for("1.0.10", bytes)); t.serve(url, bytes); }},
      {"a signed comment that names no version", kCouldNotTell,
       [&](UpdaterTest& t) { t.offer("1.0.21", url, key_->sign(bytes, false, "timestamp:1762075800")); t.serve(url, bytes); }},
  };
  for (const auto& c : cases) {
    // Each row starts with no answers, so nothing arranged by an earlier row, including the first
    // offer of 1.0.19, can make a later one pass.
    fetcher_.answers.clear();
    c.arrange(*this);
    auto could_not_tell = updater_.check_and_download_update();
    // The pass returns nothing when it could tell, so the negation is true exactly for the rows
    // marked kToldNothingNewer.
    EXPECT_EQ(!could_not_tell, c.told) << c.why << ": " << could_not_tell.value_or("");
    if (could_not_tell) {
      EXPECT_FALSE(could_not_tell->empty()) << c.why;
    }
    EXPECT_EQ(updater_.pending_version(), "1.0.19") << c.why;
    EXPECT_TRUE(host_.log.empty()) << c.why;
  }
  // The version number alone would not show that the kept bytes survived. The rows served a
  // different text, so installing now proves that the original installer is still the one held.
  ASSERT_EQ(updater_.install_update(), std::nullopt);
  host_.finish_quit();
  EXPECT_EQ(launcher_.started_bytes, installer_);
}

TEST_F(UpdaterTest, UnusableBuildSettingsEndThePassBeforeTheNetwork) {
  // The rows have, in order, an empty endpoint, one without https, a key that does not parse, and
  // a running version with only two parts.
  for (UpdaterSettings settings : {
           UpdaterSettings{"", key_->public_key_base64(), "1.0.18", "linux-x86_64"},
           UpdaterSettings{"http://updates.test/api/fernstroll/update", key_->public_key_base64(), "1.0.18", "linux-x86_64"},
           UpdaterSettings{kEndpoint, "bm90IGEga2V5", "1.0.18", "linux-x86_64"},
           UpdaterSettings{kEndpoint, key_->public_key_base64(), "1.0", "linux-x86_64"},
       }) {
    // A separate Updater is built on the same fakes, so the request list checked after the loop
    // covers all the rows.
    Updater updater(settings, host_, fetcher_, launcher_, places());
    EXPECT_NE(updater.check_and_download_update(), std::nullopt);
  }
  EXPECT_TRUE(fetcher_.requests.empty());
}

TEST_F(UpdaterTest, InstallWritesAPrivateExecutableQuitsAndStartsPassiveOnTheWayOut) {
  offer_signed("1.0.19", installer_);
  updater_.check_and_download_update();
  host_.log.clear();
  EXPECT_EQ(updater_.install_update(), std::nullopt);
  // The installer waits for the quit: the pages save what they counted before it takes over.
  EXPECT_EQ(host_.log, (std::vector<std::string>{"quit"}));
  EXPECT_FALSE(launcher_.started);
  host_.finish_quit();
  EXPECT_EQ(host_.log, (std::vector<std::string>{"quit", "start"}));
  ASSERT_TRUE(launcher_.started);
  // The installer sits in a folder of its own, one level below the first staging place; that inner
  // folder is the one whose mode is checked below.
  EXPECT_EQ(launcher_.started->parent_path().parent_path(), temp_.path());
  EXPECT_EQ(launcher_.started_args, (std::vector<std::string>{"--passive"}));
  EXPECT_EQ(launcher_.started_bytes, installer_);
  EXPECT_EQ(launcher_.folder_mode, 0700u);
  EXPECT_EQ(launcher_.file_mode, 0700u);
  // A started update no longer counts as waiting.
  EXPECT_EQ(updater_.pending_version(), std::nullopt);
}

TEST_F(UpdaterTest, InstallTakesTheOneInstallerOutOfATarGz) {
  // The literal is split because a hex escape takes as many hex digits as follow, and the E of ELF
  // is one. The length 7 covers the four magic bytes and the three after them, and the zeros are
  // padding.
  const std::string elf = std::string("\x7f" "ELF\x02\x01\x01", 7) + std::string(100, '\0');
  offer_signed("1.0.19", tar_gz({{"README", "read me"}, {"fernstroll-1.0.19/setup", elf}}));
  updater_.check_and_download_update();
  EXPECT_EQ(updater_.install_update(), std::nullopt);
  host_.finish_quit();
  EXPECT_EQ(launcher_.started_bytes, elf);
  EXPECT_EQ(launcher_.started_args, (std::vector<std::string>{"--passive"}));
}

TEST_F(UpdaterTest, InstallRejectsWhatIsNotAnInstallerAndForgetsTheUpdate) {
  // The bytes are validly signed, so the pass accepts them and the version is pending. Their form
  // is judged only at install time, which is where the error has to appear.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"plain data", "PK\x03\x04 a zip file"},
      {"empty", ""},
      {"tar.gz with no installer", tar_gz({{"README", "read me"}})},
      {"tar.gz with two installers", tar_gz({{"a", "#!/bin/sh\n"}, {"b", "#!/bin/sh\n"}})},
      {"damaged gzip", std::string("\x1f\x8b garbage", 10)},
  };
  for (const auto& [why, bytes] : cases) {
    // Every row can offer 1.0.19 again because the failed install forgot the previous one. If it
    // were still held, the next pass would announce it without downloading the new bytes.
    offer_signed("1.0.19", bytes);
    updater_.check_and_download_update();
    ASSERT_EQ(updater_.pending_version(), "1.0.19") << why;
    host_.log.clear();
    auto error = updater_.install_update();
    ASSERT_TRUE(error) << why;
    EXPECT_FALSE(error->empty()) << why;
    EXPECT_TRUE(host_.log.empty()) << why << ": windows stay as they were";
    // The second call reports that nothing is waiting, which shows that the rejected installer was
    // dropped and not kept for another try.
    EXPECT_EQ(updater_.install_update(), "No update downloaded") << why;
  }
  EXPECT_FALSE(launcher_.started);
}

TEST_F(UpdaterTest, APackageManagersCopyNeverReachesTheNetworkNorStartsAnInstaller) {
  // Offered a newer version it would otherwise download and install.
  offer_signed("1.0.19", installer_);
  // The last setting, true only here, marks the copy as managed by a package manager. The rest
  // matches updater_, so a difference in behaviour comes from this flag alone.
  Updater packaged({kEndpoint, key_->public_key_base64(), "1.0.18", "linux-x86_64", true}, host_, fetcher_,
                   launcher_, places());
  packaged.check_and_download_update();
  EXPECT_TRUE(fetcher_.requests.empty());
  EXPECT_EQ(packaged.pending_version(), std::nullopt);
  EXPECT_EQ(packaged.install_update(), std::string(kUpdatedByPackageManager));
  EXPECT_TRUE(host_.log.empty());
  EXPECT_FALSE(launcher_.started);
  // The same offer reaches a copy that updates itself.
  updater_.check_and_download_update();
  EXPECT_EQ(updater_.pending_version(), "1.0.19");
}

TEST_F(UpdaterTest, InstallWithNothingWaitingRejects) {
  EXPECT_EQ(updater_.install_update(), "No update downloaded");
  EXPECT_TRUE(host_.log.empty());
}

}  // namespace
}  // namespace fern
