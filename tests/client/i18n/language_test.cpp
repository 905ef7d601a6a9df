/*
 * Follows the client's language from its choice to a restart in another one. The flag comes first,
 * then the saved setting, then English, and a player build starts the launcher when neither of the
 * first two gives a code it accepts. The fixture puts the settings, the install folder and a shell
 * script standing in for the launcher into one temporary folder, where the script leaves a file as
 * proof that it ran. The chosen language is kept in state shared by the whole process, so a test
 * must save its settings before it first asks, and set the flag or reset to have it worked out
 * again.
 */
#include "client/i18n/language.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <thread>
#include <vector>

#include "client/platform/folders.h"
#include "client/platform/paths.h"
#include "client/platform/settings.h"
#include "core/files.h"
#include "core/json.h"
#include "tests/support/temp_dir.h"

namespace ks2::client::i18n {
namespace {

using core::Json;
using namespace std::chrono_literals;

// A stand-in launcher: a script that notes its folder and arguments in "ran" and then
// runs `then` (shell text).
std::string launcher_script(const std::string& then) {
  // The name "ran" is relative, so finding the file in the test's folder also proves that the
  // launcher was started there. printf repeats its format for each argument, giving one line for
  // the folder and one for each word.
  return "#!/bin/sh\nprintf '%s\\n' \"$PWD\" \"$@\" > ran\n" + then + "\n";
}

// Right for ASCII only, where each character is its own byte followed by a zero: "ab" becomes 61
// 00 62 00.
std::string utf16le(std::string_view ascii) {
  std::string out;
  for (char c : ascii) {
    out.push_back(c);
    out.push_back('\0');
  }
  return out;
}

class LanguageTest : public ::testing::Test {
 protected:
  // Must stay above appdata, whose initialiser uses it; members are destroyed in reverse, so the
  // folder also outlives the variable that points into it.
  test::TempDir dir;
  test::ScopedEnv appdata{"LOCALAPPDATA", (dir / "appdata").string()};

  void SetUp() override {
    testing::reset();
    run_as(false);
  }
  void TearDown() override {
    testing::reset();
    paths::testing::reset();
  }
  // A development run (user folder: repo/data) or a player build installed in dir, with
  // the program in dir/Bin.
  void run_as(bool player) {
    fs::create_directories(dir / "repo" / "data");
    // Replaces the paths for the whole process, which is why TearDown resets them. A test may call
    // this again to change from one kind of run to the other.
    paths::testing::set({.player_build = player, .repo = dir / "repo", .executable = dir / "Bin" / "ks2"});
  }
  // Writes the whole file, so keys not in the values are gone. The path depends on the kind of
  // run: call run_as first.
  void save_settings(const Json& values) { core::write_atomic(settings::path(), values.dump()); }
  fs::path launcher() const { return dir / std::string(LAUNCHER); }
  void put_launcher(const std::string& body) {
    dir.write(std::string(LAUNCHER), body);
    // A script can only be started with the execute permission, which a newly written file lacks.
    fs::permissions(launcher(), fs::perms::owner_all);
  }
  // Empty when the launcher has not run since the file was last removed; tests that start it
  // repeatedly remove the file in between.
  std::optional<std::string> launcher_ran() const { return core::try_read_file(dir / "ran"); }
};

TEST_F(LanguageTest, FlagThenSettingThenEnglish) {
  struct Case {
    std::optional<std::string> flag;
    Json setting;  // null: no key
    std::string expected;
  };
  // An unknown flag still beats the setting: "fr" over "es" gives English, not Spanish. An empty
  // flag counts as no flag. Spaces and capitals are forgiven in both places, and a setting that is
  // not text is ignored.
  const std::vector<Case> cases = {
      {std::nullopt, "es", "es"},    {"zh", "es", "zh"},           {"fr", "es", "en"},
      {std::nullopt, nullptr, "en"}, {std::nullopt, " ES ", "es"}, {"", "es", "es"},
      {std::nullopt, 3, "en"},       {std::nullopt, "fr", "en"},   {" Zh\n", nullptr, "zh"},
  };
  for (const auto& c : cases) {
    Json values = Json::object();
    if (!c.setting.is_null()) values["lang"] = c.setting;
    save_settings(values);
    // Setting the flag, even to none, drops the kept answer, so each case reads the file just
    // saved.
    set_flag(c.flag ? std::optional<std::string_view>(*c.flag) : std::nullopt);
    EXPECT_EQ(language(), c.expected) << (c.flag ? *c.flag : "<no flag>") << " / " << c.setting.dump();
  }
  // A settings file that is not JSON reads as no setting.
  core::write_atomic(settings::path(), "{lang: es");
  set_flag(std::nullopt);
  EXPECT_EQ(language(), "en");
}

TEST_F(LanguageTest, AnswerIsKeptUntilTheFlagIsSetAgain) {
  save_settings({{"lang", "es"}});
  EXPECT_EQ(language(), "es");
  save_settings({{"lang", "zh"}});
  EXPECT_EQ(language(), "es");  // fixed for the run
  set_flag("zh");
  EXPECT_EQ(language(), "zh");
  set_flag(std::nullopt);
  EXPECT_EQ(language(), "zh");  // worked out again: now from the setting
}

TEST_F(LanguageTest, EnsurePickedRunsTheLauncherOnlyWhenNoCodeIsSaved) {
  run_as(true);
  // The script writes the settings file of a player build, as a choice made in the launcher would,
  // so the language asked for afterwards shows whether that file is read after the launcher ends.
  put_launcher(launcher_script(
      "printf '{\"lang\": \"zh\"}' > \"$LOCALAPPDATA/Kestrun II Thessil/client_settings.json\""));
  struct Case {
    Json setting;  // null: no key
    std::optional<std::string> flag;
    bool runs;
  };
  // Stricter than the lookup itself: " ES " would read as Spanish, yet the launcher runs because
  // the saved text is not exactly a known code. A usable flag spares the question; an empty one
  // does not.
  const std::vector<Case> cases = {
      {nullptr, std::nullopt, true}, {"fr", std::nullopt, true},  {" ES ", std::nullopt, true},
      {"es", std::nullopt, false},   {"en", std::nullopt, false}, {nullptr, "es", false},
      {nullptr, "", true},
  };
  for (const auto& c : cases) {
    fs::remove(dir / "ran");
    Json values = Json::object();
    if (!c.setting.is_null()) values["lang"] = c.setting;
    save_settings(values);
    set_flag(c.flag ? std::optional<std::string_view>(*c.flag) : std::nullopt);
    ensure_picked();
    EXPECT_EQ(launcher_ran().has_value(), c.runs) << c.setting.dump();
    if (c.runs) {
      // The shell may report its folder with symbolic links resolved, so the expected path is
      // resolved too.
      EXPECT_EQ(*launcher_ran(), fs::canonical(dir.path()).string() + "\n--ks2-language\n");
      EXPECT_EQ(language(), "zh");  // what the launcher saved
    }
  }
  // A development run never asks.
  run_as(false);
  save_settings(Json::object());
  set_flag(std::nullopt);
  fs::remove(dir / "ran");
  ensure_picked();
  EXPECT_FALSE(launcher_ran());
}

TEST_F(LanguageTest, EnsurePickedGoesOnWithoutALauncher) {
  run_as(true);
  set_flag(std::nullopt);
  ensure_picked();  // no launcher file at all
  EXPECT_EQ(language(), "en");

  dir.write(std::string(LAUNCHER), "MZ not a program");  // there, but cannot be started
  // Forgets the English answer kept from the first half; the player build set above stays in
  // force.
  testing::reset();
  ensure_picked();
  EXPECT_EQ(language(), "en");
}

TEST_F(LanguageTest, EnsurePickedKillsABoxLeftOpen) {
  run_as(true);
  // exec puts sleep in the place of the shell, so ending the started process ends the sleeper
  // itself and leaves no child behind.
  put_launcher(launcher_script("exec /bin/sleep 30"));
  testing::set_pick_wait(30ms);
  const auto started = std::chrono::steady_clock::now();
  ensure_picked();
  // A loose bound for slow machines that is still below the 30 seconds of a box waited out to its
  // end.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);
  EXPECT_TRUE(launcher_ran());
  EXPECT_EQ(language(), "en");
}

TEST_F(LanguageTest, LauncherChanges) {
  const std::string flag = utf16le(CHANGE_FLAG);
  // 21 characters of two bytes each; the cut copy below relies on this length.
  ASSERT_EQ(flag.size(), 42u);
  // Three bytes in front put the flag at an odd offset, so a search in steps of two bytes would
  // miss it. The plain ASCII spelling does not count, nor does a copy of 41 bytes that lacks only
  // the final zero.
  EXPECT_TRUE(launcher_changes(dir.write("odd.exe", "MZ\x90" + flag + "tail")));
  EXPECT_TRUE(launcher_changes(dir.write("even.exe", flag)));
  EXPECT_FALSE(launcher_changes(dir.write("ascii.exe", "MZ --ks2-language-change")));
  EXPECT_FALSE(launcher_changes(dir.write("cut.exe", flag.substr(0, 41))));
  EXPECT_FALSE(launcher_changes(dir / "missing.exe"));
  EXPECT_FALSE(launcher_changes(dir.path()));
}

TEST_F(LanguageTest, ChangeLanguage) {
  // The script ends before its last line, which carries the flag as the launcher would.
  put_launcher(launcher_script("exit 0") + utf16le(CHANGE_FLAG) + "\n");
  EXPECT_EQ(change_language(), nullptr);  // a development run never looks
  EXPECT_FALSE(launcher_ran());

  run_as(true);
  auto box = change_language();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->wait_for(60s), 0);
  EXPECT_EQ(*launcher_ran(), fs::canonical(dir.path()).string() + "\n--ks2-language-change\n");

  // The same script without the UTF-16 text: the launcher's file is searched for the flag before
  // anything is started, and without it the answer is null, just as when there is no launcher.
  put_launcher(launcher_script("exit 0"));  // too old to know the flag
  EXPECT_EQ(change_language(), nullptr);
  fs::remove(launcher());
  EXPECT_EQ(change_language(), nullptr);
}

TEST(RestartWords, DropsLanguageAndPassword) {
  struct Case {
    std::vector<std::string> words;
    std::vector<std::string> kept;
  };
  // Both options go together with their value, whether joined by "=" or in the next word. That
  // next word is taken whatever it looks like: in "--lang --password --world" the second word is
  // the value of the first, so "--world" stays. Names match exactly, capitals included.
  const std::vector<Case> cases = {
      {{"--server", "main", "--lang", "es", "--world"}, {"--server", "main", "--world"}},
      {{"--lang=zh", "--size", "1024x768"}, {"--size", "1024x768"}},
      {{"--lang"}, {}},
      {{"--LANG", "es", "--language", "x"}, {"--LANG", "es", "--language", "x"}},
      {{"--account", "ann", "--password", "s3cret", "--char", "Ann"}, {"--account", "ann", "--char", "Ann"}},
      {{"--password=s3cret", "--lang", "--password", "--world"}, {"--world"}},
      {{"--password"}, {}},
      {{}, {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> expected{"/opt/ks2/ks2"};
    expected.insert(expected.end(), c.kept.begin(), c.kept.end());
    EXPECT_EQ(restart_words("/opt/ks2/ks2", c.words), expected);
  }
}

TEST_F(LanguageTest, RestartArgvUsesTheRunningExecutable) {
  testing::set_command_line(std::vector<std::string>{"--lang", "es", "--password", "pw", "--world"});
  EXPECT_EQ(restart_argv(), (std::vector<std::string>{platform::executable_path().string(), "--world"}));
  // Hands back the real command line; left in place, the made-up one would go on answering for
  // this process.
  testing::set_command_line(std::nullopt);
  const auto own = restart_argv();  // this test program's own command line
  ASSERT_FALSE(own.empty());
  EXPECT_EQ(own.front(), platform::executable_path().string());
}

TEST_F(LanguageTest, RestartIn) {
  testing::set_command_line(std::vector<std::string>{"--server", "main", "--lang", "es"});
  // The two other keys are there to show that a change of language rewrites only its own key.
  save_settings({{"lang", "es"}, {"volume", 7}, {"flags", {{"x", true}}}});
  ASSERT_EQ(language(), "es");

  EXPECT_FALSE(restart_in("es"));  // the language of the run
  EXPECT_FALSE(restart_in("fr"));  // not a language the game knows
  // Unlike the setting and the flag, the code asked for here is not trimmed.
  EXPECT_FALSE(restart_in(" zh"));
  EXPECT_EQ(settings::load()["lang"], "es");
  EXPECT_FALSE(pending_exit_action());

  EXPECT_TRUE(restart_in("zh"));
  const Json saved = settings::load();
  EXPECT_EQ(saved["lang"], "zh");
  EXPECT_EQ(saved["volume"], 7);
  EXPECT_EQ(saved["flags"], Json({{"x", true}}));
  const auto action = pending_exit_action();
  ASSERT_TRUE(action);
  EXPECT_EQ(action->argv,
            (std::vector<std::string>{platform::executable_path().string(), "--server", "main"}));
  EXPECT_EQ(action->cwd, fs::current_path());
  EXPECT_EQ(language(), "es");  // the running client keeps its language
}

TEST_F(LanguageTest, RestartInReportsAFailedSave) {
  save_settings({{"lang", "es"}});
  ASSERT_EQ(language(), "es");
  // The settings file cannot be read (a folder stands in its place), so nothing is saved.
  fs::remove(settings::path());
  // The language was already worked out above, so only the save meets the folder. No exit action
  // is left behind, so a failed save does not lead to a restart in the old language.
  fs::create_directories(settings::path());
  EXPECT_FALSE(restart_in("zh"));
  EXPECT_FALSE(pending_exit_action());
}

// The second action replaces the first instead of queueing behind it. Its output tells both facts
// at once: the first would have written "first", and the relative file name lands in the folder
// given for the start.
TEST_F(LanguageTest, OneExitActionAtMost) {
  _after_exit({"/bin/sh", "-c", "echo first > started"}, dir.path());
  _after_exit({"/bin/sh", "-c", "pwd > started"}, dir.path());
  ASSERT_TRUE(pending_exit_action());
  EXPECT_EQ(pending_exit_action()->argv.back(), "pwd > started");

  run_exit_action();
  EXPECT_FALSE(pending_exit_action());
  run_exit_action();  // nothing left to start
  std::optional<std::string> started;
  // The shell makes the file before it writes the line: wait for the whole line.
  for (int i = 0; i < 1000; ++i) {
    started = core::try_read_file(dir / "started");
    if (started && started->ends_with('\n')) break;
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(started, fs::canonical(dir.path()).string() + "\n");
}

// The launcher lies in the install folder, one above the program's Bin, and is started from there
// with no arguments.
TEST_F(LanguageTest, RestartLauncher) {
  run_as(true);
  restart_launcher();
  const auto action = pending_exit_action();
  ASSERT_TRUE(action);
  EXPECT_EQ(action->argv, std::vector<std::string>{launcher().string()});
  EXPECT_EQ(action->cwd, dir.path());
}

}  // namespace
}  // namespace ks2::client::i18n
