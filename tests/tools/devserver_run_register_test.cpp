// A new account made in the real program under a virtual X server against the development
// server: the menu's New Account opens the registration form; a name already taken is
// refused, and the click on the Account field that takes the refusal's notice down also
// focuses the field, so the next name goes there; the code e-mailed to the outbox, typed
// while "Account created." still shows, arrives whole and verifies the account.
#include "tests/tools/devserver_walk.h"
#include "tools/devserver/mailer.h"

namespace ks2::test {
namespace {

// The registration form's Account field and its Create button (the form stands centred).
constexpr const char* ACCOUNT_FIELD = "400 234";
constexpr const char* CREATE_BUTTON = "336 382";
constexpr const char* NAME = "newbie7";

TEST(DevServerRun, ANewAccountIsMadeAndVerifiedThroughTheNoticesOfItsForms) {
  const fs::path binary = fs::path(KS2_TEST_BINARY_DIR).parent_path() / "ks2";
  if (const auto why = xvfb_missing(binary)) {
    WALK_CANNOT_RUN() << *why;
  }
  LogCapture log;
  DevWalk walk;
  walk.visitor = false;
  if (std::string why; !walk.start(why)) {
    WALK_CANNOT_RUN() << why;
  }
  // Once the server has mailed the code, the walk finds it in a file of its own.
  const fs::path code_file = walk.scratch.path() / "code.txt";
  const std::jthread mailed([&](std::stop_token stop) {
    const std::string mark = std::string("the verify code of account ") + NAME + " is in the outbox";
    while (!stop.stop_requested()) {
      if (log.contains(mark)) {
        if (const auto code = devserver::newest_code(walk.state.path(), NAME, "verify")) {
          core::write_atomic(code_file, *code);
          return;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  const std::string steps = std::string(R"SH(xdotool mousemove --window "$wid" 700 367 click 1
sleep 1.0
press_until Return logged '-> 0x00/0x03 hello echo'
sleep 1.5
xdotool type --delay 40 dev
xdotool key Tab
xdotool type --delay 40 newbie7@example.org
xdotool key Tab
xdotool type --delay 40 candles2
xdotool key Tab
xdotool type --delay 40 candles2
xdotool key Return
)SH") + until_said("registration refused") +
                            "sleep 0.5\nshot 0.2\nxdotool mousemove --window \"$wid\" " + ACCOUNT_FIELD +
                            " click 1\nsleep 0.3\nxdotool key BackSpace BackSpace BackSpace\n"
                            "xdotool type --delay 40 " +
                            NAME + "\nxdotool mousemove --window \"$wid\" " + CREATE_BUTTON + " click 1\n" +
                            until_file(code_file, 60) + R"SH(shot 0.2
xdotool type --delay 40 "$(cat )SH" +
                            code_file.string() +
                            R"SH()"
xdotool key Return
until_logged 'SUB_AUTH_VERIFY_ACK'
shot 1.0
)SH";
  walk.status =
      run_walk(walk.scratch.path(), binary, walk.shots, steps, walk.out,
               walk_env(walk.world.path(), *walk.server, walk.scratch.path(), "devserver-register.1"));
  walk.pics = pictures_of(walk.shots);
  walk.server.reset();
  EXPECT_EQ(walk.status, 0) << walk.out;
  EXPECT_NE(walk.out.find("That account name is taken."), std::string::npos) << walk.out;
  EXPECT_TRUE(log.contains(std::string("the verify code of account ") + NAME)) << walk.out;
  const auto verified = [&] {
    for (const auto& line : log.lines())
      if (line.text.starts_with("verified account ") &&
          line.text.find(std::string("name='") + NAME + "'") != std::string::npos)
        return true;
    return false;
  };
  EXPECT_TRUE(verified()) << "the typed code did not verify the account\n" << walk.out;
  ASSERT_EQ(walk.pics.size(), 3u) << walk.out;
  for (const auto& p : walk.pics) ASSERT_TRUE(p);
  // The e-mail code's form is short: the picture's account field stands in sight over its
  // top. The account made (the screen's own account now) is not drawn in it while the form
  // is open, so no field of the log-in screen reads as one of the form's.
  int lettered = 0;
  for (int y = 212; y < 229; ++y)
    for (int x = 331; x < 460; ++x) {
      const Rgba c = client::gfx::pixel(walk.pics[1].get(), x, y);
      if (c.r > 170 && c.g > 170 && c.b > 170) ++lettered;
    }
  EXPECT_EQ(lettered, 0) << "the log-in screen's account shows over the e-mail code's form";
}

}  // namespace
}  // namespace ks2::test
