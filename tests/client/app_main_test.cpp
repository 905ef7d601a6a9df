#include <SDL_image.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "client/platform/crashlog.h"
#include "client/platform/paths.h"
#include "client/shell/app.h"
#include "core/error.h"
#include "core/files.h"
#include "tests/support/temp_dir.h"
#include "tests/support/user_env.h"

namespace ks2::client {
namespace {

using Args = std::vector<std::string>;
using Size = std::optional<std::pair<int, int>>;

TEST(FlagValue, ReadsTheFirstDecidingArgument) {
  struct Case {
    Args args;
    const char* name;
    std::optional<std::string> want;
  };
  const std::vector<Case> cases = {
      {{}, "--size", std::nullopt},
      {{"--size", "1024x768"}, "--size", "1024x768"},
      {{"--size=1024x768"}, "--size", "1024x768"},
      {{"--size"}, "--size", std::nullopt},                  // last, nothing after it
      {{"--size="}, "--size", ""},                           // empty value
      {{"--server", "--lang", "de"}, "--server", "--lang"},  // the next argument whatever it is
      {{"--server", "--lang", "de"}, "--lang", "de"},
      {{"--account", "alice", "--account", "bob"}, "--account", "alice"},
      {{"--account=bob", "--account", "alice"}, "--account", "bob"},
      {{"--sizes=3"}, "--size", std::nullopt},  // another option's name
      {{"x", "--size", "--size=5"}, "--size", "--size=5"},
      {{"--world=1"}, "--world", "1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(flag_value(c.args, c.name), c.want) << c.name << " in " << c.args.size() << " args";
  }
}

TEST(ParseSize, AcceptsTwoNumbersJoinedByXOrComma) {
  struct Case {
    std::optional<std::string> value;
    Size want;
  };
  const std::vector<Case> cases = {
      {"1024x768", std::pair{1024, 768}},
      {"1024 X 768", std::pair{1024, 768}},
      {"1024,768", std::pair{1024, 768}},
      {"  1024x768 \t", std::pair{1024, 768}},
      {"1000x1000", std::pair{1000, 1000}},
      {"1024x", std::nullopt},
      {"big", std::nullopt},
      {"", std::nullopt},
      {std::nullopt, std::nullopt},
      {"10x20x30", std::nullopt},
      {"-1024x768", std::nullopt},
      {"1024 768", std::nullopt},
      {"99999999999999999999999x1", std::pair{1000000000, 1}},  // no overflow; refused by the size rule
  };
  for (const Case& c : cases) EXPECT_EQ(parse_size(c.value), c.want) << c.value.value_or("<none>");
}

TEST(WindowSize, KeepsFourToThreeAndAtLeast800) {
  struct Case {
    Size asked;
    gfx::Size want;
  };
  const std::vector<Case> cases = {
      {std::nullopt, {800, 600}},
      {std::pair{1024, 768}, {1024, 768}},
      {std::pair{1600, 900}, {1600, 1200}},
      {std::pair{640, 480}, {800, 600}},
      {std::pair{1000, 1}, {1000, 750}},
      {std::pair{799, 2000}, {800, 600}},
      {std::pair{801, 1}, {801, 600}},
      {std::pair{1920, 1080}, {1920, 1440}},
      {std::pair{1000000000, 1}, {800, 600}},  // beyond any window: refused
  };
  for (const Case& c : cases) {
    test::LogCapture log;
    EXPECT_EQ(window_size(c.asked), c.want);
    // A size that is not the one used is said, with what is used instead.
    const bool changed = c.asked && (c.asked->first != c.want.w || c.asked->second != c.want.h);
    EXPECT_EQ(log.contains(std::to_string(c.want.w) + " x " + std::to_string(c.want.h), "ks2.client.app"),
              changed)
        << (c.asked ? c.asked->first : 0);
  }
}

TEST(CommandLine, MapsOptionsOntoTheApplication) {
  Launch l = read_command_line({"--size", "1024 X 768", "--world", "--account=", "--char", "2", "--password",
                                " ", "--lang", "", "--server=", "--admin"});
  EXPECT_EQ(l.options.size, (std::pair{1024, 768}));
  EXPECT_TRUE(l.options.boot_world);
  EXPECT_EQ(l.options.auto_account, std::nullopt);  // empty counts as absent
  EXPECT_EQ(l.options.auto_char, "2");
  EXPECT_EQ(l.options.auto_password, " ");
  EXPECT_EQ(l.lang, "");  // handed on as the empty text
  EXPECT_EQ(l.server, "");
  EXPECT_TRUE(l.admin);

  Launch plain = read_command_line({"--world=1", "--admin=yes"});
  EXPECT_FALSE(plain.options.boot_world);  // a flag counts only as a bare argument
  EXPECT_FALSE(plain.admin);
  EXPECT_EQ(plain.options.size, std::nullopt);
  EXPECT_EQ(plain.server, std::nullopt);
}

TEST(CommandLine, ADevelopmentRunSavesScreenshotsWhereTheEnvironmentSays) {
  struct Case {
    std::optional<std::string> env;
    bool player;
    std::optional<std::filesystem::path> folder;
  };
  for (const Case& c : std::vector<Case>{{"/tmp/shots here", false, "/tmp/shots here"},
                                         {"", false, std::nullopt},
                                         {std::nullopt, false, std::nullopt},
                                         {"/tmp/shots", true, std::nullopt}}) {
    test::ScopedEnv env(SCREENSHOT_DIR_ENV, c.env);
    paths::testing::set({.player_build = c.player});
    EXPECT_EQ(read_command_line({"--world"}).screenshot_folder, c.folder)
        << c.env.value_or("(unset)") << c.player;
    paths::testing::reset();
  }
  EXPECT_NE(usage().find(SCREENSHOT_DIR_ENV), std::string::npos);
}

TEST(CommandLine, ThePasswordComesFromTheFlagStandardInputOrTheEnvironment) {
  struct Case {
    std::optional<std::string> flag;
    const char* env;
    std::string input;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {"-", nullptr, "s3cret pass\nnext line\n", "s3cret pass"},
      {"-", "from-env", "crlf\r\n", "crlf"},  // "-" reads standard input even with the variable set
      {"-", nullptr, "no line end", "no line end"},
      {"-", nullptr, "", std::nullopt},
      {"-", nullptr, "\n", ""},
      {"plain", "from-env", "ignored\n", "plain"},
      {std::nullopt, "from-env", "ignored\n", "from-env"},
      {std::nullopt, nullptr, "ignored\n", std::nullopt},
  };
  for (const Case& c : cases) {
    std::istringstream in(c.input);
    EXPECT_EQ(read_password(c.flag, c.env, in), c.want) << c.flag.value_or("(none)") << " / " << c.input;
  }
}

// A player build takes no password from anywhere: not the variable, not the options.
TEST(CommandLine, APlayerBuildReadsNoPassword) {
  test::ScopedEnv env(PASSWORD_ENV, "env-secret-1");
  paths::testing::set({.player_build = true});
  std::istringstream in("stdin-secret-2\n");
  EXPECT_EQ(read_command_line({}, &in).options.auto_password, std::nullopt);
  EXPECT_EQ(read_command_line({"--password", "-"}, &in).options.auto_password, std::nullopt);
  EXPECT_EQ(std::getenv(PASSWORD_ENV), nullptr);  // nor does a process it starts find one
  paths::testing::reset();
}

TEST(CommandLine, ThePasswordIsNeverLoggedAndTheVariableIsNotHandedOn) {
  test::LogCapture logs;
  {
    test::ScopedEnv env(PASSWORD_ENV, "env-secret-1");
    std::istringstream in("stdin-secret-2\n");
    Launch l = read_command_line({"--account", "amy", "--password", "-"}, &in);
    EXPECT_EQ(l.options.auto_password, "stdin-secret-2");
    EXPECT_EQ(std::getenv(PASSWORD_ENV), nullptr);  // no process the client starts inherits it
  }
  {
    test::ScopedEnv env(PASSWORD_ENV, "env-secret-1");
    std::istringstream in;
    EXPECT_EQ(read_command_line({"--account", "amy"}, &in).options.auto_password, "env-secret-1");
    EXPECT_EQ(read_command_line({"--account", "amy", "--password=flag-secret-3"}, &in).options.auto_password,
              "flag-secret-3");
  }
  EXPECT_TRUE(logs.contains("visible to other users", "ks2.client.app"));
  for (const auto& line : logs.lines()) {
    for (const char* secret : {"env-secret-1", "stdin-secret-2", "flag-secret-3"}) {
      EXPECT_EQ(line.text.find(secret), std::string::npos) << line.text;
    }
  }
  EXPECT_NE(usage().find("--password -"), std::string::npos);
  EXPECT_NE(usage().find(PASSWORD_ENV), std::string::npos);
}

}  // namespace
}  // namespace ks2::client

namespace ks2::client {
namespace {

TEST(CommandLine, HelpAndUnknownArguments) {
  struct Case {
    Args args;
    bool help;
    Args unknown;
    std::optional<std::string> bad_size;
  };
  const std::vector<Case> cases = {
      {{"--help"}, true, {}, std::nullopt},
      {{"-h", "--world"}, true, {}, std::nullopt},
      {{"--server", "--help"}, true, {}, std::nullopt},  // as flag_value reads it, --help is also there
      {{"--server", "local", "--size=1024x768", "--world"}, false, {}, std::nullopt},
      {{"--version", "--world"}, false, {}, std::nullopt},
      {{"--verbose", "--server=x", "file.txt", "--char", "1"},
       false,
       {"--verbose", "file.txt"},
       std::nullopt},
      {{"--size", "huge"}, false, {}, "huge"},
      {{"--sizes=3"}, false, {"--sizes=3"}, std::nullopt},
      {{"--install-dir", "/opt/game", "--install-dir=/srv/game"}, false, {}, std::nullopt},
  };
  for (const Case& c : cases) {
    const Launch l = read_command_line(c.args);
    EXPECT_EQ(l.help, c.help) << c.args.front();
    EXPECT_EQ(l.unknown, c.unknown) << c.args.front();
    EXPECT_EQ(l.bad_size, c.bad_size) << c.args.front();
  }
  const std::string text = usage();
  for (const char* word : {"--server",        "--size",          "--lang",
                           "--world",         "--account",       "--password -",
                           "--char",          "--admin",         "--help",
                           "KS2_SERVER",      "KS2_PASSWORD",    "KS2_PACK_DIR",
                           "KS2_DATA_DIR",    "KS2_UNPACK_DIR",  "KS2_LOG_LEVEL",
                           "KS2_UI_FONT",     "KS2_SOFT_CURSOR", "KS2_MUTE_WAIT_SCALE",
                           "KS2_TLS",         "KS2_TLS_CERT",    "KS2_NPC_SYNC",
                           "KS2_TOKEN_STORE", "KS2_DEVICE_ID",   "SDL_VIDEODRIVER",
                           "--version",       "--install-dir"}) {
    EXPECT_NE(text.find(word), std::string::npos) << word;
  }
}

TEST(WindowSize, ALargerSizeThanTheDesktopIsTheLargestFourToThreeThatFits) {
  struct Case {
    gfx::Size want;
    gfx::Size usable;
    gfx::Size got;
  };
  const std::vector<Case> cases = {
      {{1024, 768}, {1920, 1040}, {1024, 768}},    // fits
      {{1600, 1200}, {1920, 1040}, {1384, 1038}},  // height-bound
      {{4000, 3000}, {1280, 1024}, {1280, 960}},   // width-bound
      {{1600, 1200}, {640, 480}, {800, 600}},      // never below the interface's size
  };
  for (const Case& c : cases) {
    const gfx::Size got = fit_to_desktop(c.want, c.usable);
    EXPECT_EQ(got, c.got) << c.want.w << " in " << c.usable.w << "x" << c.usable.h;
    EXPECT_EQ(got.w * 3, got.h * 4);
  }
}

// Start-up (the server, the language, the App and its window) stands outside the crash
// handler: only an error that escapes the loop is a crash of the game and writes a block.
// Each run stands on a thread of its own, with nothing above it that would catch.
using StartUpDeathTest = ::testing::Test;

TEST_F(StartUpDeathTest, OnlyTheLoopRunsUnderTheCrashHandler) {
  test::IsolatedUser user;
  std::filesystem::create_directories(user.tree() / "data");
  using Start = std::function<std::function<void()>()>;
  const auto run = [](Start start) { std::thread([start] { app::run_loop_guarded(start); }).join(); };

  EXPECT_DEATH(run([]() -> std::function<void()> { throw core::DecodeError("the window did not open"); }),
               "the window did not open");
  EXPECT_FALSE(std::filesystem::exists(crashlog::path()));

  int loops = 0;
  run([&]() -> std::function<void()> { return [&] { ++loops; }; });
  run([]() -> std::function<void()> { return {}; });  // start-up gave up on its own (no display)
  EXPECT_EQ(loops, 1);
  EXPECT_FALSE(std::filesystem::exists(crashlog::path()));

  EXPECT_EXIT(run([]() -> std::function<void()> { return [] { throw core::DecodeError("in the loop"); }; }),
              ::testing::KilledBySignal(SIGABRT), "DecodeError: in the loop");
  const std::string log = core::read_file(crashlog::path());
  EXPECT_EQ(log.find("--- "), 0u);
  EXPECT_EQ(log.find("--- ", 1), std::string::npos);
  EXPECT_TRUE(log.ends_with("DecodeError: in the loop\n"));
}

TEST(NoDisplay, OnlyAnInvisibleDriverNobodyAskedForIsRefused) {
  EXPECT_TRUE(invisible_driver("offscreen", nullptr));
  EXPECT_TRUE(invisible_driver("dummy", ""));
  EXPECT_TRUE(invisible_driver(nullptr, nullptr));
  EXPECT_FALSE(invisible_driver("dummy", "dummy"));
  EXPECT_FALSE(invisible_driver("x11", nullptr));
  EXPECT_FALSE(invisible_driver("wayland", nullptr));
}

}  // namespace
}  // namespace ks2::client

namespace ks2::client {
namespace {

// The icon is found from the program's own folder, never from where the program was built.
TEST(WindowIcon, IsFoundBesideTheProgramAndIsOurOwnPicture) {
  paths::testing::set({.player_build = true, .executable = "/opt/game/Bin/ks2"});
  EXPECT_EQ(icon_path(), std::filesystem::path("/opt/game/Bin/data/icon.png"));
  paths::testing::reset();
  ASSERT_EQ(icon_path(), paths::repo() / "data" / "icon.png");
  SDL_Surface* icon = IMG_Load(icon_path().c_str());
  ASSERT_NE(icon, nullptr) << IMG_GetError();
  EXPECT_EQ(icon->w, 32);
  EXPECT_EQ(icon->h, 32);
  SDL_FreeSurface(icon);
}

}  // namespace
}  // namespace ks2::client
