// The operator's tool run as its own program on a folder whose server stopped: it reads the
// tables of the world that server served (gms.json, the items), so that it makes the
// developer account and gives a character the world's items as the running server would,
// and carries the stored experience back onto the plain tables before a rollback. The
// server's start on a folder holding a stranger's character with the developer's mark
// clears the mark with a line in its log.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/files.h"
#include "rules/gm.h"
#include "server/accounts/character/lifecycle.h"
#include "server/accounts/store/record.h"
#include "server/accounts/store/store.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/devserver_process.h"
#include "tests/tools/devserver_state.h"
#include "tools/devserver/server.h"

namespace ks2::test {
namespace {

namespace fs = std::filesystem;

// The output (standard output and error) of `devserver admin ...` on `state`.
std::string admin_program(const std::string& words, const fs::path& state, const std::string& env = "") {
  const std::string command =
      env + " " + devserver_binary().string() + " admin " + words + " --state '" + state.string() + "' 2>&1";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  std::string out;
  std::array<char, 512> buf{};
  while (pipe && std::fgets(buf.data(), static_cast<int>(buf.size()), pipe.get())) out += buf.data();
  return out;
}

TEST(DevServerAdminStopped, TheDeveloperAccountAndTheWorldsItemsOnAStoppedFolder) {
  TempDir state;
  {
    ServerProcess server(devserver_binary(), world(), state.path());
    ASSERT_GT(server.port(), 0) << "the server did not start";
  }
  const std::string made =
      admin_program("developer devgm", state.path(), "KS2_DEVSERVER_GM_PASSWORD=gm-secret-1");
  EXPECT_NE(made.find("the developer account 'devgm' is made"), std::string::npos) << made;
  const std::string given = admin_program("item Orrin 21060 1", state.path());
  EXPECT_EQ(given.find("There is no item 21060"), std::string::npos) << given;
  EXPECT_NE(given.find("character 'Orrin':"), std::string::npos) << given;
}

// A character of an account no developer account owns, put into the stopped folder's store;
// `f(record)` sets it up.
template <class F>
void put_stranger(const fs::path& state, std::string_view name, F&& f) {
  const std::string stranger(136, 'e');
  devserver::ServerCore core(test_core(state));
  core.call([&] {
    server::accounts::create_character(core.characters(), stranger, name, 0, 0);
    f(core.characters().accounts()[stranger].back());
    core.characters().save(stranger);
  });
}

// The character `name` as the store file holds it (no load-time change made), and the file.
core::Json stored_file(const fs::path& state) {
  return server::accounts::parse_store_text(core::read_file(state / std::string(devserver::ACCOUNTS_FILE)));
}
core::Json stored_named(const core::Json& file, std::string_view name) {
  for (const auto& [identity, roster] : file.at("accounts").items())
    for (const core::Json& c : roster)
      if (c.value("name", "") == name) return c;
  return nullptr;
}

std::string server_log(const fs::path& state) {
  return core::read_file(state / std::string(devserver::LOG_FILE));
}

TEST(DevServerAdminStopped, TheStoredExpIsCarriedBackOntoThePlainTablesOnAStoppedFolderOnly) {
  TempDir state;
  {
    ServerProcess server(devserver_binary(), world(), state.path());
    ASSERT_GT(server.port(), 0) << "the server did not start";
  }
  // Level 50 needs 1.1605 times the plain table's figure under the raised one.
  put_stranger(state.path(), "Climber", [](core::Json& c) {
    c["level"] = 50;
    c["exp"] = 11605;
  });
  const std::string done = admin_program("plain-exp-tables", state.path());
  EXPECT_NE(done.find("Climber L50 R0: exp 11,605 -> 10,000"), std::string::npos) << done;
  const core::Json file = stored_file(state.path());
  EXPECT_EQ(file.value(server::accounts::EXP_TABLE_RAISE_KEY, core::Json()),
            core::Json::parse("[[39, 1.0]]"));
  EXPECT_FALSE(file.value(server::accounts::PET_REBORN_TABLE_KEY, false));
  EXPECT_EQ(stored_named(file, "Climber").value("exp", 0), 10000);
  EXPECT_NE(admin_program("plain-exp-tables", state.path()).find("nothing moved"), std::string::npos);
  // A start under the raised tables carries them forward again and says how to carry them back;
  // the command is refused while the server holds the folder.
  {
    ServerProcess server(devserver_binary(), world(), state.path());
    ASSERT_GT(server.port(), 0) << "the server did not start";
    const std::string refused = admin_program("plain-exp-tables", state.path());
    EXPECT_NE(refused.find("works on a stopped folder only"), std::string::npos) << refused;
  }
  EXPECT_NE(
      server_log(state.path()).find("devserver admin plain-exp-tables --state " + state.path().string()),
      std::string::npos);
}

TEST(DevServerAdminStopped, AStrangersDeveloperMarkIsClearedAtTheStartWithALine) {
  TempDir state;
  {
    ServerProcess server(devserver_binary(), world(), state.path());
    ASSERT_GT(server.port(), 0) << "the server did not start";
  }
  put_stranger(state.path(), "Leftover", [](core::Json& c) { c["gm"] = true; });
  ASSERT_TRUE(rules::gm::is_gm_char(stored_named(stored_file(state.path()), "Leftover")));
  {
    ServerProcess server(devserver_binary(), world(), state.path());
    ASSERT_GT(server.port(), 0) << "the server did not start";
  }
  const std::string log = server_log(state.path());
  const auto line = log.find("held the developer's mark on no developer account: cleared");
  ASSERT_NE(line, std::string::npos) << log;
  EXPECT_NE(log.rfind("(Leftover)", line), std::string::npos);
  EXPECT_FALSE(rules::gm::is_gm_char(stored_named(stored_file(state.path()), "Leftover")));
}

// Six runs at once on a stopped folder, round after round: each is served, or told that
// another run holds the folder, never that a server runs there.
TEST(DevServerAdminStopped, RunsAtOnceOnAStoppedFolderAreServedOrToldAnotherRunHoldsIt) {
  TempDir state;
  {
    ServerProcess server(devserver_binary(), world(), state.path());
    ASSERT_GT(server.port(), 0) << "the server did not start";
  }
  const std::string command =
      devserver_binary().string() + " admin find dev --state '" + state.path().string() + "' 2>&1";
  int served = 0;
  for (int round = 0; round < 10; ++round) {
    struct Ran {
      int status = -1;
      std::string out;
    };
    std::array<Ran, 6> ran;
    {
      std::vector<std::jthread> runs;
      for (Ran& r : ran)
        runs.emplace_back([&command, &r] {
          FILE* pipe = ::popen(command.c_str(), "r");
          if (!pipe) return;
          std::array<char, 512> buf{};
          while (std::fgets(buf.data(), static_cast<int>(buf.size()), pipe)) r.out += buf.data();
          r.status = ::pclose(pipe);
        });
    }
    for (const Ran& r : ran) {
      if (r.status == 0) {
        ++served;
        continue;
      }
      EXPECT_NE(r.out.find("another devserver admin run holds " + state.path().string()), std::string::npos)
          << "round " << round << ": " << r.out;
    }
  }
  EXPECT_GT(served, 0);
}

}  // namespace
}  // namespace ks2::test
