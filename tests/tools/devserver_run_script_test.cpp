// `scripts/run` with no arguments, as a fresh clone runs it: it says each stage, builds
// what it runs, starts the development server (on the port a server list of the walk's own
// names, with a state folder of the walk's own), logs in to the development account by
// itself and reaches the world online, with no warning in either log; Quit ends the
// program, and the script stops its server and takes its pid files back.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

#include "tests/tools/devserver_walk.h"

namespace ks2::test {
namespace {

// A port no one listens on at the moment.
std::optional<std::uint16_t> free_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return std::nullopt;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  std::optional<std::uint16_t> port;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  ::close(fd);
  return port;
}

TEST(DevServerRunScript, WithNoArgumentsTheScriptReachesTheWorldOnline) {
  const fs::path build = fs::path(KS2_TEST_BINARY_DIR).parent_path();
  const fs::path script = fs::path(KS2_SOURCE_ROOT) / "scripts" / "run";
  if (const auto why = xvfb_missing(build / "ks2")) {
    WALK_CANNOT_RUN() << *why;
  }
  if (fs::exists(fs::path(KS2_SOURCE_ROOT) / "KS2 Installation")) {
    GTEST_SKIP() << "this tree holds the game's files: scripts/run plays them, not the development world";
  }
  const auto port = free_port();
  ASSERT_TRUE(port.has_value());
  const DevPictures shots;
  TempDir scratch, state;
  const core::Json list{
      {"servers", core::Json::array({core::Json{
                      {"key", "dev"}, {"name", "Development"}, {"host", "127.0.0.1"}, {"port", *port}}})},
      {"default", "local"}};
  core::write_atomic(scratch.path() / "servers.json", list.dump());
  const WalkEnv env{{"KS2_BUILD_DIR", build.string()},
                    {"KS2_DEVSERVER_STATE", state.path().string()},
                    {"KS2_SERVERS_PATH", (scratch.path() / "servers.json").string()},
                    {"KS2_SERVER", ""},
                    {"KS2_PACK_DIR", ""},
                    {"KS2_JOBS", "4"},
                    {"KS2_UNPACK_DIR", "off"},
                    {"KS2_NPC_SYNC", "off"},
                    {"KS2_TOKEN_STORE", (scratch.path() / "tokens.json").string()},
                    {"KS2_DEVICE_ID", "run-script-walk.1"}};

  // What a first run builds and writes comes first, outside the X server, whose walk waits
  // only so long for the window: the same script, told a server by name, builds the client
  // and the world and prints the client's version (its --help builds nothing).
  const fs::path first = scratch.path() / "first.txt";
  const std::string prepare = "KS2_BUILD_DIR='" + build.string() +
                              "' KS2_SERVER=local KS2_PACK_DIR= KS2_JOBS=4 '" + script.string() +
                              "' --version >'" + first.string() + "' 2>&1";
  ASSERT_EQ(std::system(prepare.c_str()), 0) << core::try_read_file(first).value_or("");
  const std::string said_first = core::try_read_file(first).value_or("");
  EXPECT_NE(said_first.find("run: building ks2 devworld in"), std::string::npos) << said_first;
  EXPECT_NE(said_first.find("servers admit"), std::string::npos) << said_first;

  std::string out;
  const int status = run_walk(
      scratch.path(), script, shots,
      "for i in $(seq 900); do said 'entered ' && break; sleep 0.1; done\nshot 2.0\n" + std::string(QUIT),
      out, env);

  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("ks2 exit 0"), std::string::npos) << out;
  // Each stage said, the server started on the walk's own state.
  EXPECT_NE(out.find("run: building ks2 devworld devserver"), std::string::npos) << out;
  EXPECT_NE(out.find("run: starting the development server"), std::string::npos) << out;
  EXPECT_NE(out.find("listening on 127.0.0.1:" + std::to_string(*port)), std::string::npos) << out;
  // Online in the world, by the automatic log-in: no offline screen.
  EXPECT_NE(out.find("entered Amberfield (Map001)"), std::string::npos) << out;
  EXPECT_EQ(out.find("Server is offline"), std::string::npos) << out;
  // Nothing went wrong that a player did not cause: no warning from the program (a music
  // track of a zone missing from the world, say) nor from the server.
  EXPECT_EQ(out.find("[warning]"), std::string::npos) << out;
  const std::string server_log = core::try_read_file(state.path() / "devserver.log").value_or("");
  EXPECT_FALSE(server_log.empty());
  EXPECT_EQ(server_log.find("[warning]"), std::string::npos) << server_log;
  EXPECT_EQ(server_log.find("[error]"), std::string::npos) << server_log;
  // The script's server ended with the program, and no pid file names either any more.
  EXPECT_FALSE(fs::exists(state.path() / "devserver.pid")) << out;
  EXPECT_FALSE(fs::exists(state.path() / "client.pid")) << out;
  const auto pics = shots.made();
  ASSERT_EQ(pics.size(), 1u) << out;
  const auto pic = load_picture(pics.front());
  ASSERT_TRUE(pic);
  EXPECT_GT(lattice_colours(pic.get()), 20u);
}

}  // namespace
}  // namespace ks2::test
