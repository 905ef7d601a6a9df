// The headless player's command line read into its steps, and the program run against the
// development server: every step one line and exit 0; a failure one line on standard
// error and exit 1; a command line it does not take, exit 2.
#include "client/headless/script.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>

#include "core/files.h"
#include "tests/support/build_paths.h"
#include "tests/support/user_env.h"
#include "tests/tools/devserver_players.h"

namespace ks2::test {
namespace {

namespace fs = std::filesystem;
using headless::parse_script;

// Copies the literals into the owned strings parse_script takes, so a command line can be written
// as a braced list.
std::vector<std::string> words(std::initializer_list<const char*> w) {
  return {w.begin(), w.end()};
}

TEST(HeadlessScript, ReadsTheStepsInTheirOrderAndRefusesWhatItDoesNotTake) {
  const auto base = words({"--port", "9009", "--cert", "a.crt", "--account", "dev", "--password", "pw"});
  auto args = base;
  // Seven options but four steps: --register and --character set fields of the script, and --ask
  // becomes part of the fight step. Walk, fight, trade and quit remain, in the order given.
  for (const char* a : {"--register", "--character", "Ash", "--walk", "10,20;30,40", "--ask", "9002:1",
                        "--fight", "2", "--trade", "77", "--quit"}) {
    args.emplace_back(a);
  }
  const headless::Script s = parse_script(args);
  EXPECT_EQ(s.options.port, 9009);
  EXPECT_TRUE(s.register_first);
  EXPECT_EQ(s.character, "Ash");
  // Stops the test here on a wrong count, since the lines below index into the steps.
  ASSERT_EQ(s.steps.size(), 4u);
  EXPECT_EQ(std::get<headless::WalkStep>(s.steps[0]).path, (std::vector<headless::Spot>{{10, 20}, {30, 40}}));
  EXPECT_EQ(std::get<headless::FightStep>(s.steps[1]).count, 2);
  EXPECT_EQ(std::get<headless::FightStep>(s.steps[1]).ask->npc, 9002u);
  EXPECT_EQ(std::get<headless::TradeStep>(s.steps[2]).partner, 77u);

  struct Case {
    std::vector<std::string> tail;
    std::string line;
  };
  // Each line is the whole message. A walk is split at the semicolons first, so "12;40,7" fails on
  // the point "12", which has no comma. An option at the very end is reported as lacking its value
  // before its name is looked at; only with a value after it is --dance called unknown.
  const Case cases[] = {
      {{"--walk", "12;40,7"}, "--walk: 12 is not X,Y"},
      {{"--walk", "12,x"}, "--walk: x is not a number from 0 to 65535"},
      {{"--fight", "0"}, "--fight: 0 is not a number from 1 to 100000"},
      {{"--ask", "9002"}, "--ask: 9002 is not NPC:FIGHT"},
      {{"--pace", "0"}, "--pace: 0 is not a number above 0.000000 and at most 1000.000000"},
      {{"--dance"}, "missing the value of --dance"},
      {{"--dance", "now"}, "unknown option --dance"},
  };
  // The base is complete and valid by itself, so whatever is refused comes from the tail.
  for (const Case& c : cases) {
    auto bad = base;
    bad.insert(bad.end(), c.tail.begin(), c.tail.end());
    try {
      parse_script(bad);
      ADD_FAILURE() << c.line;
    } catch (const core::ValueError& e) {
      EXPECT_EQ(e.what(), c.line);
    }
  }
  // Account and password are both left out; the message names the account, so that is the one
  // checked first.
  try {
    parse_script(words({"--port", "9009", "--cert", "a.crt"}));
    ADD_FAILURE();
  } catch (const core::ValueError& e) {
    EXPECT_STREQ(e.what(), "--account is missing");
  }
}

// Runs the program with `args`; answers its exit status, standard output and error.
struct Outcome {
  // Stays -1 when the command did not end by a normal exit, which no expected status equals.
  int status = -1;
  std::string out, err;
};
// The arguments are shell text, not a list of words: the caller must quote whatever the shell
// would act on. Both output files are overwritten by each run, so a scratch folder can serve
// several runs in turn.
Outcome run(const std::string& args, const fs::path& scratch) {
  const fs::path binary = fs::path(KS2_TEST_BINARY_DIR).parent_path() / "client" / "ks2-headless";
  const fs::path out = scratch / "out.txt", err = scratch / "err.txt";
  const std::string line = binary.string() + " " + args + " >" + out.string() + " 2>" + err.string();
  Outcome r;
  const int raw = std::system(line.c_str());
  // std::system gives a wait status rather than the exit code; on Linux an exit of 2 arrives as
  // 512, so it has to be unpacked.
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = core::read_file(out);
  r.err = core::read_file(err);
  return r;
}

TEST(HeadlessProgram, PlaysItsStepsOneLineEachAndFailsWithOneLineAndAnExitStatus) {
  const fs::path binary = fs::path(KS2_TEST_BINARY_DIR).parent_path() / "client" / "ks2-headless";
  if (!fs::exists(binary)) GTEST_SKIP() << binary << " is not built";
  IsolatedUser user;
  TempDir state, scratch;
  devserver::Options options = players_server(state.path());
  devserver::DevServer server(options);
  // The start shared by all runs. It leaves the password out, so that each run can add a right or
  // a wrong one.
  const std::string at = "--port " + std::to_string(server.port()) + " --cert " +
                         server.cert_path().string() + " --account dev --timeout 5 ";
  // Set in this process because the program started through std::system inherits its environment;
  // it is removed again at the end of the test.
  setenv("KS2_LOG_LEVEL", "warn", 1);

  // The single quotes keep the shell from ending the command at the semicolon between the two
  // points. The fight's pay may lift the character a level, hence level 12 or 13 in the expected
  // line.
  const Outcome played = run(at + "--password " + devserver::dev_password() +
                                 " --walk '950,950;950,990' --ask 9002:1 --fight 1 --trade 1900001 --quit",
                             scratch.path());
  EXPECT_EQ(played.status, 0) << played.err;
  // The guard's fight is the battle engine's: its rounds and pay are the rolls'.
  EXPECT_THAT(played.out, ::testing::MatchesRegex(
                              "connected to 127\\.0\\.0\\.1:" + std::to_string(server.port()) +
                              "\nlogged in as dev: 3 character\\(s\\)\nentered as ZarEdir \\(level 12\\) on "
                              "map 1 at \\(900, 950\\)\nwalked to \\(950, 990\\)\nfight won in [0-9]+ "
                              "round\\(s\\): [0-9]+ experience, [0-9]+ gold, level 1[23]\ntrade with 1900001 "
                              "settled\nquit\n"));
  // A second player, in this process, enters after the program has quit, so the spot it sees can
  // only come from what the server kept.
  headless::Player back(player_options(server));
  back.connect();
  back.log_in();
  back.enter();
  EXPECT_EQ(back.spot(), (headless::Spot{950, 990})) << "the walk's end was not saved";

  struct Case {
    std::string args;
    int status;
    std::string err;
  };
  // The second case gives --cert twice, and its message shows that the later one counts; it fails
  // on that file before the password matters. The third is refused as a command line, so it exits
  // with 2 and prints the usage after the message.
  const Case cases[] = {
      {at + "--password wrong", 1,
       "ks2-headless: the log-in of dev was refused: Wrong account name or password.\n"},
      {at + "--password x --cert " + (scratch.path() / "none.crt").string(), 1,
       "ks2-headless: the server's certificate " + (scratch.path() / "none.crt").string() +
           " does not read: no such file: " + (scratch.path() / "none.crt").string() + "\n"},
      {at + "--password x --fight", 2,
       "ks2-headless: missing the value of --fight\n" + std::string(headless::USAGE)},
  };
  for (const Case& c : cases) {
    const Outcome r = run(c.args, scratch.path());
    EXPECT_EQ(r.status, c.status) << c.args;
    // Standard error is compared whole, so one extra line there fails the case.
    EXPECT_EQ(r.err, c.err) << c.args;
  }
  unsetenv("KS2_LOG_LEVEL");
}

}  // namespace
}  // namespace ks2::test
