// The real program under a virtual X server walks to the login screen against the
// scripted QK server: the menu, the information pages, the server screen and its connect
// window, whose connection the server answers; on the login screen an account and a
// password typed through the X server log in, the program moves on to the character
// selection, and Return there enters the world with the first character once the server
// has said where it stands. A server that ends the connection after its refusal gets the
// next log-in on a new one. F8 takes a picture of each screen on the way.
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "client/gfx/surface.h"
#include "core/bytes.h"
#include "core/files.h"
#include "tests/support/build_paths.h"
#include "tests/support/qk_server.h"
#include "tests/support/session_harness.h"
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

fs::path ks2_binary() {
  return fs::path(KS2_TEST_BINARY_DIR).parent_path() / "ks2";
}

// The walk's own folder and what the program reads from it: a server list whose one entry
// is `qk`, that server's certificate pinned, a token store and a device name.
struct WalkPlace {
  explicit WalkPlace(const QkServer& qk)
      : list(scratch.write("servers.json", R"({"servers": [{"key": "local", "name": "Local",
    "host": "127.0.0.1", "port": )" + std::to_string(qk.port()) +
                                               R"(}], "default": "local"})")),
        servers("KS2_SERVERS_PATH", list.string()),
        cert("KS2_TLS_CERT", qk.cert().write_pem(scratch.path()).string()),
        store("KS2_TOKEN_STORE", (scratch / "tokens.json").string()) {}
  TempDir scratch;
  fs::path list;
  ScopedEnv servers, cert, store;
  ScopedEnv device{"KS2_DEVICE_ID", "walk-box.1"};
  ScopedEnv tls{"KS2_TLS", std::nullopt};
};

// Why this walk cannot run here (the program or the X tools missing, or the scripted
// server not starting); nothing when it can, with `qk` the server on a free port.
std::optional<std::string> cannot_walk(std::unique_ptr<QkServer>& qk) {
  if (auto why = xvfb_missing(ks2_binary())) return why;
  try {
    qk = std::make_unique<QkServer>(QkServer::Options{});
  } catch (const std::runtime_error& e) {
    return std::string("the scripted server did not start: ") + e.what();
  }
  return std::nullopt;
}

TEST(LoginWalk, TheProgramLogsInPicksACharacterAndEntersTheWorldAgainstTheScriptedServer) {
  // The scripted server on a free port, the one entry of a server list of this walk's own,
  // with this server's certificate pinned.
  std::mutex texts_mu;  // outlives the server, whose threads fill the texts
  std::vector<std::string> login_texts;
  std::unique_ptr<QkServer> qk;
  if (const auto why = cannot_walk(qk)) {
    WALK_CANNOT_RUN() << *why;
  }
  const fs::path binary = ks2_binary();
  const DevPictures shots;
  std::vector<client::net::session::Character> roster(2);
  roster[0].id = 41;
  roster[0].name = "Walker";
  roster[0].cls = 2;
  roster[1].id = 42;
  roster[1].name = "Runner";
  const auto script = hello_script()
                          .expect([&](const proto::QKFrame& f) {
                            EXPECT_EQ(f.key(), std::make_pair(std::uint16_t{0x10}, std::uint16_t{0x03}));
                            std::lock_guard lock(texts_mu);
                            core::ByteReader r(f.body);
                            for (int i = 0; i < 2 && !r.at_end(); ++i) login_texts.push_back(r.str(r.u8()));
                          })
                          .send_frame(0x10, 0x04, auth_ack(0))
                          .expect_frame(0x02, 0x00)
                          .expect_frame(0x10, 0x0e)
                          .send_frame(0x10, 0x0f, auth_ack(0, 0, "tok-walker"))
                          .send_frame(0x02, 0x01)
                          .expect_frame(0x03, 0x07)
                          .send_frame(0x03, 0x07, char_list(roster))
                          .skip_to_frame(0x03, 0x08, std::chrono::seconds(30))
                          .expect_frame(0x03, 0x42)
                          .send_frame(0x03, 0x41, u32s({0, 320, 240}));
  qk->add(script);

  const WalkPlace place(*qk);
  const TempDir& scratch = place.scratch;

  std::string out;
  const int status =
      run_walk(scratch.path(), binary, shots, R"SH(xdotool mousemove --window "$wid" 700 314 click 1
sleep 1.0
xdotool key Return
sleep 1.0
xdotool key Return
shot 1.5
xdotool type --delay 40 walker
xdotool key Tab
xdotool type --delay 40 "pass word"
shot 0.3
xdotool key Return
shot 1.5
xdotool key Return
shot 1.5)SH",
               out);

  std::vector<client::gfx::Surface> pics;
  for (const fs::path& p : shots.made()) pics.emplace_back(IMG_Load(p.c_str()));

  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("ks2 exit 0"), std::string::npos) << out;
  ASSERT_EQ(pics.size(), 4u) << out;
  for (const auto& p : pics) ASSERT_TRUE(p);
  // The login screen without art: its plain fill and the tick box's white outline; then the
  // typed account's letters in the account field; then the character selection without
  // art (its plain fill); then the world's stand-in.
  const Rgba fill{8, 16, 40, 255}, white{238, 236, 228, 255};
  EXPECT_EQ(at(pics[0].get(), 100, 100), fill);
  EXPECT_EQ(at(pics[0].get(), 331, 296), white);
  bool typed = false;
  for (int x = 345; x < 400 && !typed; ++x) {
    for (int y = 212; y < 230; ++y) typed = typed || at(pics[1].get(), x, y) != fill;
  }
  EXPECT_TRUE(typed) << "no text in the account field";
  EXPECT_EQ(at(pics[2].get(), 300, 20), (Rgba{10, 14, 40, 255}));
  EXPECT_EQ(at(pics[3].get(), 300, 20), (Rgba{0, 0, 0, 255}));
  EXPECT_TRUE(qk->wait_scripts(1, std::chrono::seconds(2)));
  EXPECT_EQ(login_texts, (std::vector<std::string>{"walker", "pass word"}));
  std::lock_guard lock(texts_mu);
  EXPECT_TRUE(qk->failures().empty()) << qk->failures().front();
  const std::string tokens = core::try_read_file(scratch / "tokens.json").value_or("");
  EXPECT_NE(tokens.find("walker"), std::string::npos) << tokens;
}

// A server that ends the connection after it refused a log-in (too many refused passwords
// on it): the player takes the notice down, types the password again and presses Return,
// and the program logs in on a new connection and moves on to the character selection.
TEST(LoginWalk, AfterTheServerEndedTheConnectionTheNextLogInGoesOnANewOne) {
  std::mutex texts_mu;  // outlives the server, whose threads fill the texts
  std::vector<std::string> passwords;
  std::unique_ptr<QkServer> qk;
  if (const auto why = cannot_walk(qk)) {
    WALK_CANNOT_RUN() << *why;
  }
  const fs::path binary = ks2_binary();
  const DevPictures shots;
  const auto password_of = [&](const proto::QKFrame& f) {
    EXPECT_EQ(f.key(), std::make_pair(std::uint16_t{0x10}, std::uint16_t{0x03}));
    std::lock_guard lock(texts_mu);
    core::ByteReader r(f.body);
    r.str(r.u8());
    if (!r.at_end()) passwords.push_back(r.str(r.u8()));
  };
  qk->add(hello_script()
              .expect(password_of)
              .send_frame(0x10, 0x04, auth_ack(9, 0, "Too many failed attempts. Please reconnect."))
              .close());
  std::vector<client::net::session::Character> roster(1);
  roster[0].id = 41;
  roster[0].name = "Walker";
  roster[0].cls = 2;
  qk->add(hello_script()
              .expect(password_of)
              .send_frame(0x10, 0x04, auth_ack(0))
              .expect_frame(0x02, 0x00)
              .expect_frame(0x10, 0x0e)
              .send_frame(0x10, 0x0f, auth_ack(0, 0, "tok-walker"))
              .send_frame(0x02, 0x01)
              .expect_frame(0x03, 0x07)
              .send_frame(0x03, 0x07, char_list(roster)));
  const WalkPlace place(*qk);

  std::string out;
  const int status = run_walk(place.scratch.path(), binary, shots,
                              R"SH(xdotool mousemove --window "$wid" 700 314 click 1
sleep 1.0
xdotool key Return
sleep 1.0
xdotool key Return
sleep 1.5
xdotool type --delay 40 walker
xdotool key Tab
xdotool type --delay 40 wrong
xdotool key Return
shot 1.5
xdotool key Return
sleep 0.3
xdotool type --delay 40 "pass word"
xdotool key Return
shot 2.5)SH",
                              out);

  std::vector<client::gfx::Surface> pics;
  for (const fs::path& p : shots.made()) pics.emplace_back(IMG_Load(p.c_str()));
  EXPECT_EQ(status, 0) << out;
  ASSERT_EQ(pics.size(), 2u) << out;
  for (const auto& p : pics) ASSERT_TRUE(p);
  // The login screen's plain fill behind the refusal, then the character selection's.
  EXPECT_EQ(at(pics[0].get(), 100, 100), (Rgba{8, 16, 40, 255}));
  EXPECT_EQ(at(pics[1].get(), 300, 20), (Rgba{10, 14, 40, 255}));
  EXPECT_TRUE(qk->wait_scripts(2, std::chrono::seconds(2)));
  EXPECT_EQ(qk->accepted(), 2u);
  std::lock_guard lock(texts_mu);
  EXPECT_EQ(passwords, (std::vector<std::string>{"wrong", "pass word"}));
  EXPECT_TRUE(qk->failures().empty()) << qk->failures().front();
}

}  // namespace
}  // namespace ks2::test
