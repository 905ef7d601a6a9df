// The real program under a virtual X server walks the front screens: the intro (with no
// movie in a development tree it hands over at once), the menu, a click on its start
// command to the information pages, Return to the server screen, and Return there to
// open the connect window, whose attempt reaches the chosen server. F8 takes a picture of
// each.
#include <SDL_image.h>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "client/gfx/surface.h"
#include "core/files.h"
#include "tests/support/build_paths.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xvfb_run.h"

namespace ks2::test {
namespace {

namespace fs = std::filesystem;
using client::gfx::Rgba;

Rgba at(SDL_Surface* s, int x, int y) {
  client::gfx::Surface argb = client::gfx::copy_surface(s);
  Rgba c = client::gfx::pixel(argb.get(), x, y);
  c.a = 255;
  return c;
}

// Listens on a free port of 127.0.0.1 and counts the connections it is offered (closing
// each at once); nothing listens when no port can be had.
class Listener {
 public:
  Listener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = 0;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 8) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &size) != 0) {
      ::close(fd_);
      fd_ = -1;
      return;
    }
    port_ = ntohs(a.sin_port);
    thread_ = std::jthread([this](std::stop_token stop) {
      while (!stop.stop_requested()) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        const int c = ::accept(fd_, nullptr, nullptr);
        if (c >= 0) {
          ++accepted;
          ::close(c);
        }
      }
    });
  }
  ~Listener() {
    thread_ = {};
    if (fd_ >= 0) ::close(fd_);
  }
  bool listening() const { return fd_ >= 0; }
  std::uint16_t port() const { return port_; }
  std::atomic<int> accepted{0};

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
  std::jthread thread_;
};

TEST(FrontWalk, TheProgramWalksIntroMenuInformationAndServerScreens) {
  const fs::path binary = fs::path(KS2_TEST_BINARY_DIR).parent_path() / "ks2";
  if (const auto why = xvfb_missing(binary)) {
    WALK_CANNOT_RUN() << *why;
  }
  const test::DevPictures shots;

  // The server list the development tree ships, its entries on this walk's own port: the
  // connect window's attempt reaches the chosen one.
  Listener chosen;
  ASSERT_TRUE(chosen.listening()) << "no port to listen on";
  TempDir scratch;
  const std::string port = std::to_string(chosen.port());
  const fs::path list = scratch.write("servers.json", R"({"servers": [
    {"key": "local", "name": "Local", "host": "127.0.0.1", "port": )" +
                                                          port + R"(},
    {"key": "dev", "name": "Development", "host": "127.0.0.1", "port": )" +
                                                          port + R"(}],
  "default": "local"})");
  std::string out;
  const int status = run_walk(scratch.path(), binary, shots, R"SH(shot 0
xdotool mousemove --window "$wid" 700 314 click 1
shot 1.0
xdotool key Return
shot 1.0
xdotool key Return
shot 0.3)SH",
                              out, {{"KS2_SERVERS_PATH", list.string()}});

  std::vector<client::gfx::Surface> pics;
  for (const fs::path& p : shots.made()) pics.emplace_back(IMG_Load(p.c_str()));

  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("ks2 exit 0"), std::string::npos) << out;
  ASSERT_EQ(pics.size(), 4u) << out;
  for (const auto& p : pics) ASSERT_TRUE(p);
  // The menu (its plain fill without art), the information pages and the server screen
  // (the same fill; only the server screen has the yellow selection box), then the
  // connecting notice over the server screen.
  EXPECT_EQ(at(pics[0].get(), 300, 300), (Rgba{20, 30, 50, 255}));
  EXPECT_EQ(at(pics[1].get(), 500, 50), (Rgba{14, 26, 52, 255}));
  EXPECT_NE(at(pics[1].get(), 180, 140), (Rgba{250, 226, 96, 255}));
  EXPECT_EQ(at(pics[2].get(), 180, 140), (Rgba{250, 226, 96, 255}));
  EXPECT_EQ(at(pics[2].get(), 310, 300), (Rgba{14, 26, 52, 255}));
  EXPECT_NE(at(pics[3].get(), 310, 300), (Rgba{14, 26, 52, 255}));
  EXPECT_GE(chosen.accepted.load(), 1) << "no connection reached the chosen server";
}

}  // namespace
}  // namespace ks2::test
