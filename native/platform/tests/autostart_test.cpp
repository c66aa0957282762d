/*
 * Runs the autostart functions on real files in a temporary folder and checks what they leave on
 * disk. The fixture prepares an entry description (target path, executable, write function) and a
 * marker path, and the tests change these before calling in. Two result conventions meet here:
 * enabling, disabling and writing a file give a value that tests true on failure, while
 * autostart_state and set_autostart_state answer whether autostart is on. The tests without the
 * fixture check path rules from environment values and the search for an installed desktop entry.
 */
#include "autostart.h"
#include "glib_ptr.h"

#include "store/json_store.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace fern {
namespace {

namespace fs = std::filesystem;

// A missing file and an empty one both come back as an empty string.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Reads the Exec line back the way a session manager does: key-file unescape,
// shell-style word splitting, then %% as a literal percent sign.
std::vector<std::string> exec_argv(const fs::path& entry) {
  GPtr<GKeyFile> kf(g_key_file_new());
  // Each failure returns an empty list, which equals no expected command line, so a broken entry
  // shows up as a failed comparison in the test.
  if (!g_key_file_load_from_file(kf.get(), entry.c_str(), G_KEY_FILE_NONE, nullptr)) return {};
  GPtr<char> exec(g_key_file_get_string(kf.get(), "Desktop Entry", "Exec", nullptr));
  if (!exec) return {};
  gchar** argv = nullptr;
  if (!g_shell_parse_argv(exec.get(), nullptr, &argv, nullptr)) return {};
  std::vector<std::string> out;
  for (gchar** a = argv; *a; ++a) {
    std::string s = *a;
    // The search resumes after the percent sign that was kept, so each pair collapses once: "%%%%"
    // becomes "%%", not "%".
    for (size_t at = s.find("%%"); at != std::string::npos; at = s.find("%%", at + 1)) s.erase(at, 1);
    out.push_back(s);
  }
  // Frees the array and its strings together; the result holds copies made in the loop.
  g_strfreev(argv);
  return out;
}

// Gives each test its own folder, entry description and marker path, so no test sees files written
// by another. Nothing is enabled at the start: neither the entry nor the marker exists until a
// test creates it.
class AutostartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("fern-autostart-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an interrupted run with the same seed and test name may have left, since a stale
    // marker or entry would change the results.
    fs::remove_all(root_);
    fs::create_directories(root_);
    // Only the root folder exists at this point, so the first write has to create the folders in
    // between.
    entry_.path = root_ / "config" / "autostart" / std::string(kAutostartFileName);
    // The space in the folder name makes the tests that keep this default depend on correct
    // quoting.
    entry_.exe = "/opt/Fern Stroll/fernstroll";
    entry_.write = &write_file_atomic;
    marker_ = root_ / "data" / "autostart.json";
  }
  void TearDown() override { fs::remove_all(root_); }

  // Needs entry_.path to be set. A failed assertion here leaves only this helper; the calling test
  // is marked failed but keeps running.
  void write_entry(const std::string& text) { ASSERT_FALSE(write_file_atomic(*entry_.path, text)); }

  fs::path root_;
  AutostartEntry entry_;
  // Its existence records that the first-start default was already applied. It is optional because
  // the functions also accept having no place for a marker.
  std::optional<fs::path> marker_;
};

// Sends each path through enable to disk and back through exec_argv, so the escaping has to
// survive both the key-file layer and the shell layer. A path without a percent sign must come
// back as two words; "/tmp/a=b 100%/fern" must come back as five, with the path in fourth place.
TEST_F(AutostartTest, ExecQuotingSurvivesAReader) {
  const std::vector<std::string> paths = {
      "/usr/bin/fernstroll",
      "/home/a b/My Apps/fernstroll",
      R"(/tmp/q"uote/back\slash/fern)",
      "/tmp/$HOME/`id`/100%/fern",
      "/tmp/it's/tab\there/new\nline/carriage\rreturn/fern",
      R"(/tmp/trailing\)",
      "/tmp/a=b 100%/fern",
      "/tmp/--minimized=1%/fern",
      "/tmp/$(id)/`id`/x%=y/new\nline/fern",
  };
  for (const auto& path : paths) {
    SCOPED_TRACE(path);
    entry_.exe = path;
    ASSERT_FALSE(autostart_enable(entry_));
    // A path with a % is handed to the shell's script, where GLib finds a program to show and start
    // and no word before the path is read as anything but the script.
    const std::vector<std::string> want =
        path.find('%') == std::string::npos
            ? std::vector<std::string>{path, "--minimized"}
            : std::vector<std::string>{"/bin/sh", "-c", R"(exec "$0" "$@")", path, "--minimized"};
    EXPECT_EQ(exec_argv(*entry_.path), want);
    GPtr<GKeyFile> kf(g_key_file_new());
    ASSERT_TRUE(g_key_file_load_from_file(kf.get(), entry_.path->c_str(), G_KEY_FILE_NONE, nullptr));
    // TryExec is read through the key-file layer alone and must equal the path as it is, so shell
    // quotes or doubled percent signs do not belong in it.
    GPtr<char> try_exec(g_key_file_get_string(kf.get(), "Desktop Entry", "TryExec", nullptr));
    ASSERT_TRUE(try_exec);
    EXPECT_EQ(try_exec.get(), path);
  }
}

TEST_F(AutostartTest, EntryHoldsTheAgreedKeys) {
  ASSERT_FALSE(autostart_enable(entry_));
  const std::string text = slurp(*entry_.path);
  EXPECT_NE(text.find("[Desktop Entry]\n"), std::string::npos);
  // The newlines on both sides tie the pattern to a whole line, so a longer value or a prefixed
  // key would not match.
  EXPECT_NE(text.find("\nName=Fernstroll\n"), std::string::npos);
  EXPECT_NE(text.find("\nExec=\"/opt/Fern Stroll/fernstroll\" --minimized\n"), std::string::npos);
  EXPECT_NE(text.find("\nX-GNOME-Autostart-enabled=true\n"), std::string::npos);
}

// Autostart counts as on when the Desktop Entry group has an Exec that is not blank and neither
// flag switches it off. Hidden=true or X-GNOME-Autostart-enabled=false does that, while a value
// that is no boolean, such as "maybe", is passed over.
TEST_F(AutostartTest, EnabledStateTable) {
  const std::string head = "[Desktop Entry]\nType=Application\nName=Fernstroll\n";
  struct Case {
    const char* name;
    std::optional<std::string> text;  // none: no entry file
    bool enabled;
  };
  const std::vector<Case> cases = {
      {"no entry", std::nullopt, false},
      {"as written by enable", autostart_entry_text("/usr/bin/fernstroll"), true},
      {"someone else's Exec still counts", head + "Exec=/elsewhere/x\n", true},
      {"no Exec line", head, false},
      {"empty Exec", head + "Exec=  \n", false},
      {"hidden", head + "Exec=x\nHidden=true\n", false},
      {"switched off in the session's list", head + "Exec=x\nX-GNOME-Autostart-enabled=false\n",
       false},
      {"explicitly on", head + "Exec=x\nHidden=false\nX-GNOME-Autostart-enabled=true\n", true},
      {"non-boolean flag is ignored", head + "Exec=x\nHidden=maybe\n", true},
      {"Exec in another group", "[Other]\nExec=x\n", false},
      {"hand-edited nonsense", "this is not\x01 a key file\n=\n[[[\n", false},
      {"empty file", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Removing a file that is not there is no error, so this also works in the first round, before
    // the folder exists.
    fs::remove(*entry_.path);
    if (c.text) write_entry(*c.text);
    const auto state = autostart_is_enabled(entry_);
    // The result is a variant, and even unparsable text must give a plain answer of off instead of
    // the other alternative.
    ASSERT_TRUE(std::holds_alternative<bool>(state));
    EXPECT_EQ(std::get<bool>(state), c.enabled);
    EXPECT_EQ(autostart_state(entry_), c.enabled);
  }
}

TEST_F(AutostartTest, FolderInPlaceOfTheEntryReadsAsOffAndIsMovedAsideOnEnable) {
  // Makes the entry's own path a folder with something in it, which a file cannot simply replace.
  fs::create_directories(*entry_.path / "kept");
  EXPECT_FALSE(autostart_state(entry_));
  EXPECT_TRUE(set_autostart_state(entry_, marker_, true));
  EXPECT_TRUE(autostart_state(entry_));
  auto aside = *entry_.path;
  // Appends to the file name without a separator, so the folder moved aside is expected next to
  // the entry, with its content intact.
  aside += ".not-a-file";
  EXPECT_TRUE(fs::is_directory(aside / "kept"));
}

TEST_F(AutostartTest, APathNoEntryCanHoldWritesNoEntryAndDoesNotReadAsOn) {
  // Tabs, line breaks and complete UTF-8 sequences can be escaped or stored, so they are not
  // refused. The second loop holds the refused kinds: incomplete UTF-8 and other control
  // characters.
  for (const char* written : {"/tmp/tab\there/fern", "/tmp/new\nline/fern", "/tmp/cr\rhere/fern", "/tmp/caf\xc3\xa9/fern"}) {
    EXPECT_FALSE(desktop_entry_refusal(written)) << written;
  }
  // By the state table above this text counts as on. When set_autostart_state still answers false
  // with it in place, the answer comes from the refused path and not from reading the file.
  const std::string other_copy = autostart_entry_text("/elsewhere/fernstroll");
  for (const char* path : {"/tmp/caf\xe9/fern", "/tmp/cut\xc3/fern", "/tmp/bell\x07/fern", "/tmp/del\x7f/fern"}) {
    SCOPED_TRACE(path);
    entry_.exe = path;
    EXPECT_TRUE(desktop_entry_refusal(path));
    // Removes the marker and the entry left by the previous path, so each one goes through a real
    // first start.
    fs::remove_all(root_ / "data");
    fs::remove(*entry_.path);
    EXPECT_TRUE(autostart_enable(entry_));
    EXPECT_FALSE(fs::exists(*entry_.path));

    // First start: nothing written but the marker, so later starts leave it off.
    apply_autostart_first_run(entry_, marker_);
    EXPECT_FALSE(fs::exists(*entry_.path));
    EXPECT_TRUE(fs::exists(*marker_));
    EXPECT_FALSE(set_autostart_state(entry_, marker_, true));

    // Another copy's entry is left as it is, and the switch still does not read as on.
    write_entry(other_copy);
    EXPECT_FALSE(set_autostart_state(entry_, marker_, true));
    EXPECT_EQ(slurp(*entry_.path), other_copy);
  }
}

TEST_F(AutostartTest, DisableDeletesAndFailsWhenMissing) {
  ASSERT_FALSE(autostart_enable(entry_));
  EXPECT_FALSE(autostart_disable(entry_));
  EXPECT_FALSE(fs::exists(*entry_.path));
  // Disabling twice reports a failure the second time, because there is no longer a file to
  // delete.
  EXPECT_TRUE(autostart_disable(entry_));
}

TEST_F(AutostartTest, TheIconComesWithTheEntryAndGoesWithIt) {
  entry_.icon = root_ / "data" / "icons" / "hicolor" / "128x128" / "apps" / "com.fernstroll.app.png";
  entry_.icon_png = [] { return std::string("\x89PNG seedling"); };
  ASSERT_FALSE(autostart_enable(entry_));
  EXPECT_EQ(slurp(*entry_.icon), "\x89PNG seedling");
  EXPECT_FALSE(autostart_disable(entry_));
  EXPECT_FALSE(fs::exists(*entry_.icon));
  EXPECT_FALSE(fs::exists(*entry_.path));

  // An icon that cannot be written costs the icon, not the entry.
  fs::remove_all(entry_.icon->parent_path());
  // A plain file where the icon's folder belongs makes the icon write fail whatever rights the
  // test runs with.
  ASSERT_FALSE(write_file_atomic(entry_.icon->parent_path(), "a file where the folder goes"));
  EXPECT_FALSE(autostart_enable(entry_));
  EXPECT_TRUE(autostart_state(entry_));
  // The icon is not there to be deleted this time, and disabling still succeeds.
  EXPECT_FALSE(autostart_disable(entry_));
}

// Without a path, enabling and disabling both report failure and the state reads as off.
TEST_F(AutostartTest, NoConfigFolder) {
  entry_.path.reset();
  EXPECT_TRUE(autostart_enable(entry_));
  EXPECT_TRUE(autostart_disable(entry_));
  EXPECT_FALSE(autostart_state(entry_));
}

// The steps build on each other's files, so their order matters. Without a marker a start switches
// autostart on; with one, a start only rewrites an entry that is still on, and leaves a missing or
// disabled entry alone.
TEST_F(AutostartTest, FirstRunRule) {
  // First start: switched on and the marker written.
  apply_autostart_first_run(entry_, marker_);
  EXPECT_TRUE(autostart_state(entry_));
  EXPECT_EQ(slurp(*marker_), R"({"applied":true})");

  // The executable moved while enabled: the next start points at the new place.
  entry_.exe = "/new/place/fernstroll";
  apply_autostart_first_run(entry_, marker_);
  EXPECT_EQ(exec_argv(*entry_.path), (std::vector<std::string>{"/new/place/fernstroll", "--minimized"}));

  // Switched off: later starts keep it off.
  EXPECT_FALSE(set_autostart_state(entry_, marker_, false));
  apply_autostart_first_run(entry_, marker_);
  EXPECT_FALSE(fs::exists(*entry_.path));

  // Disabled in the session's own list: left alone, not refreshed.
  write_entry("[Desktop Entry]\nExec=old\nHidden=true\n");
  apply_autostart_first_run(entry_, marker_);
  EXPECT_EQ(slurp(*entry_.path), "[Desktop Entry]\nExec=old\nHidden=true\n");

  // Switching it on again overrides the session's flag.
  EXPECT_TRUE(set_autostart_state(entry_, marker_, true));

  // The marker deleted: switched on again, even after the user turned it off.
  EXPECT_FALSE(set_autostart_state(entry_, marker_, false));
  fs::remove(*marker_);
  apply_autostart_first_run(entry_, marker_);
  EXPECT_TRUE(autostart_state(entry_));
}

// Only the marker's existence matters, not its content: an empty file or even a folder keeps a
// start from enabling autostart.
TEST_F(AutostartTest, MarkerOfAnyKindCounts) {
  for (bool as_folder : {false, true}) {
    SCOPED_TRACE(as_folder ? "folder" : "empty file");
    // Removes the whole data folder because the marker may be a file in one round and a folder in
    // the next.
    fs::remove_all(marker_->parent_path());
    fs::remove(*entry_.path);
    if (as_folder) {
      fs::create_directories(*marker_);
    } else {
      ASSERT_FALSE(write_file_atomic(*marker_, ""));
    }
    apply_autostart_first_run(entry_, marker_);
    EXPECT_FALSE(fs::exists(*entry_.path));
  }
}

// With nowhere to remember the first start, each start acts as the first one, even after autostart
// was disabled in between.
TEST_F(AutostartTest, WithoutMarkerPathEveryStartEnables) {
  for (int start = 0; start < 2; ++start) {
    apply_autostart_first_run(entry_, std::nullopt);
    EXPECT_TRUE(autostart_state(entry_));
    ASSERT_FALSE(autostart_disable(entry_));
  }
}

// No entry was ever written, yet the choice has to be recorded, or the next start would switch
// autostart on.
TEST_F(AutostartTest, SetWithFalseWhenAlreadyGoneStillWritesMarker) {
  EXPECT_FALSE(set_autostart_state(entry_, marker_, false));
  EXPECT_TRUE(fs::exists(*marker_));
}

// An XDG value that is null, empty or relative is passed over in favour of .config under the home
// folder. With no usable home either, there is no folder at all.
TEST(AutostartDir, FromEnvironment) {
  struct Case {
    const char* xdg;
    const char* home;
    std::optional<fs::path> dir;
  };
  const std::vector<Case> cases = {
      {"/x/cfg", "/home/u", fs::path("/x/cfg/autostart")},
      {"relative/cfg", "/home/u", fs::path("/home/u/.config/autostart")},
      {"", "/home/u", fs::path("/home/u/.config/autostart")},
      {nullptr, "/home/u", fs::path("/home/u/.config/autostart")},
      {nullptr, nullptr, std::nullopt},
      {nullptr, "", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(autostart_dir(c.xdg, c.home), c.dir);
}

// Follows the same fallback as the autostart folder, with .local/share as the default under home.
TEST(AutostartIcon, PathFromEnvironment) {
  struct Case {
    const char* xdg;
    const char* home;
    std::optional<fs::path> icon;
  };
  const fs::path tail = "icons/hicolor/128x128/apps/com.fernstroll.app.png";
  const std::vector<Case> cases = {
      {"/x/data", "/home/u", "/x/data" / tail},
      {"relative/data", "/home/u", "/home/u/.local/share" / tail},
      {"", "/home/u", "/home/u/.local/share" / tail},
      {nullptr, "/home/u", "/home/u/.local/share" / tail},
      {nullptr, nullptr, std::nullopt},
      {"", "", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(autostart_icon_path(c.xdg, c.home), c.icon);
}

// The desktop entry is looked for in the share folder beside the executable's bin folder and in
// the data home. For root/usr/bin/fernstroll that means root/usr/share/applications.
TEST(AutostartIcon, AnInstallsIconsAreLeftToIt) {
  const fs::path root = fs::temp_directory_path() / ("fern-installed-" + std::to_string(::getpid()));
  fs::remove_all(root);
  const fs::path entry = fs::path("applications") / std::string(kDesktopEntryName);
  for (const fs::path& p : {root / "usr" / "share" / entry, root / "home" / ".local" / "share" / entry}) {
    fs::create_directories(p.parent_path());
    ASSERT_FALSE(write_file_atomic(p, "[Desktop Entry]\n"));
  }
  fs::create_directories(root / "other" / "share" / entry);  // a folder is no desktop entry
  struct Case {
    const char* name;
    fs::path exe;
    std::optional<fs::path> data_home;
    bool installed;
  };
  // The rows separate the two places: "user install" passes a data home that does not exist, so
  // only the executable's location can give true, while the installed build folder can only be
  // found through the data home.
  const std::vector<Case> cases = {
      {"system prefix", root / "usr" / "bin" / "fernstroll", std::nullopt, true},
      {"user install", root / "home" / ".local" / "bin" / "fernstroll", root / "nowhere", true},
      {"a build folder, installed for the user too", root / "clone" / "build" / "fernstroll",
       root / "home" / ".local" / "share", true},
      {"a build folder alone", root / "clone" / "build" / "fernstroll", root / "nowhere", false},
      {"a folder where the entry goes", root / "other" / "bin" / "fernstroll", root / "other" / "share",
       false},
      {"executable unknown", "", std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(icons_installed(c.exe, c.data_home), c.installed);
  }
  fs::remove_all(root);
}

}  // namespace
}  // namespace fern
