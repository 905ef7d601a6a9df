// The real program under a virtual X server against the development server, banned by
// the operator while it waits at the character list: the ban's own words fill the box
// that the cut connection leaves, also when the account's deletion followed the ban at
// once (its own cut carries no words); the system's TERM, with the box still up, ends
// the program.
#include <sstream>

#include "tests/tools/devserver_walk.h"
#include "tools/devserver/admin.h"

namespace ks2::test {
namespace {

TEST(DevServerRun, ABanAtTheCharacterListThenADeletionSaysTheBan) {
  const fs::path binary = fs::path(KS2_TEST_BINARY_DIR).parent_path() / "ks2";
  if (const auto why = xvfb_missing(binary)) {
    WALK_CANNOT_RUN() << *why;
  }
  DevWalk walk;
  LogCapture log;
  // Held as the program holds it: the operator's commands go to the running server.
  const auto hold = devserver::StateLock::take(walk.state.path());
  ASSERT_TRUE(hold);
  if (std::string why; !walk.start(why)) {
    WALK_CANNOT_RUN() << why;
  }
  const fs::path banned = walk.scratch.path() / "banned";
  std::string said;
  std::jthread operator_([&](std::stop_token stop) {
    while (!stop.stop_requested() && !log.contains("-> 0x03/0x07 character list", "ks2.devserver"))
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (stop.stop_requested()) return;
    std::this_thread::sleep_for(std::chrono::seconds(1));
    std::ostringstream out, err;
    const fs::path& state = walk.state.path();
    devserver::run_admin({"ban", "--state", state.string(), "dev", "--reason", "cheating"}, out, err);
    devserver::run_admin({"delete", "--state", state.string(), "dev"}, out, err);
    said = out.str() + err.str();
    core::write_atomic(banned, "");
  });
  // The pointer rests over Enter; no click (a click or a key takes the box down).
  walk.run(binary, until_file(banned, 60) + R"SH(xdotool mousemove --window "$wid" 686 526
for i in $(seq 300); do said 'the connection is lost' && break; sleep 0.1; done
sleep 0.5
ffmpeg -loglevel error -f x11grab -i "$DISPLAY" -frames:v 1 "$shots/CAP9999999999.png" || echo "no grab"
)SH",
           "devserver-ban-charlist.1", TERM_OUT);
  operator_.request_stop();
  operator_.join();
  EXPECT_NE(said.find("deleted"), std::string::npos) << said;
  EXPECT_NE(walk.out.find("the box says: This account is banned permanently"), std::string::npos) << walk.out;
  EXPECT_EQ(walk.out.find("the box says: Server is disconnected"), std::string::npos) << walk.out;
  // The box takes no key nor click here: the TERM finds it up and ends the program cleanly.
  EXPECT_NE(walk.out.find("quitting: the system asked the client to end"), std::string::npos) << walk.out;
  EXPECT_NE(walk.out.find("ks2 exit 0"), std::string::npos) << walk.out;
  // The screen as it stands with the box (F8 would take the box down: a grab of the display).
  ASSERT_EQ(walk.pics.size(), 1u) << walk.out;
}

}  // namespace
}  // namespace ks2::test
