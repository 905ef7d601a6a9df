// The operator's tool run as its own program on a folder whose server stopped: it reads the
// tables of the world that server served (gms.json, the items), so that it makes the
// developer account and gives a character the world's items as the running server would.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "tests/support/temp_dir.h"
#include "tests/tools/devserver_process.h"
#include "tests/tools/devserver_state.h"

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

}  // namespace
}  // namespace ks2::test
