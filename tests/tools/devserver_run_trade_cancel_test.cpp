// The Trade window of the real program under a virtual X server, the development server
// made to send what a broken server sends a trading player: a player whose figure this
// client has no sheet for, a watch nobody asked for during the trade, no end of the trade
// after the player's own cancel, and a trade state naming another partner.
#include <chrono>
#include <future>
#include <thread>

#include "client/net/session/consts.h"
#include "proto/fight.h"
#include "proto/messages.h"
#include "rules/fight_wire.h"
#include "rules/presence_wire.h"
#include "rules/trade_wire.h"
#include "tests/tools/devserver_pushes.h"

namespace ks2::test {
namespace {

namespace ns = client::net::session;
namespace fight = rules::fight;

server::world::Push state_of(std::uint32_t partner, const std::string& name, bool open) {
  rules::trade::State s;
  s.open = open;
  s.partner_id = partner;
  s.partner_name = name;
  return {ns::OP_WORLD, ns::SUB_TRADE_STATE, rules::trade::state_body(s)};
}

server::world::Push ask_from(std::uint32_t other, const std::string& name) {
  return {ns::OP_WORLD, ns::SUB_TRADE_NOTICE, rules::trade::notice_body({ns::TRADE_ASKED, other, 0, name})};
}

std::size_t count_of(const std::vector<std::string>& lines, const char* mark) {
  return static_cast<std::size_t>(
      std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(mark, 0) == 0; }));
}

// Corvin, drawn with the fallback figure, asks and is answered yes: his trade opens. A
// watch nobody asked for leaves the Trade window up, and no cancel goes out. The player
// closes the window (the cancel goes out) and the server never ends that trade: Sefa's
// ask is posed all the same, and Escape refuses her. Brann's trade then opens, and a state
// naming Sefa closes its window with a notice that the trade was cancelled.
TEST(DevServerRunTradeCancel, ABrokenServersTradeLeavesThePlayerAnsweredAndTold) {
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
  TempDir marks;
  const auto mark = [&](const char* name) { return marks.path() / name; };
  const auto touch = [](const fs::path& f) { return "touch '" + f.string() + "'\n"; };
  auto& server = *walk.server;
  const auto push = [&](server::world::Push p) { push_to(walk, ZAREDIR, std::move(p)); };
  const auto pause = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
  constexpr std::uint32_t SEFA = 31, CORVIN = 32, BRANN = 33;
  std::vector<std::string> by_the_watch;  // what the program had sent once the watch came
  auto other_side = std::async(std::launch::async, [&] {
    if (!wait_for_file(mark("entered"))) return false;
    server::world::Spot spot;
    server.core().call([&] {
      if (const auto* me = server.core().players().find(ZAREDIR)) spot = me->spot;
    });
    rules::presence::Record corvin;
    corvin.id = CORVIN;
    corvin.map = static_cast<std::uint32_t>(spot.map);
    corvin.x = spot.x + 70;
    corvin.y = spot.y;
    corvin.file = 999;  // a figure no sheet of this client's draws
    corvin.level = 12;
    corvin.name = "Corvin";
    push({ns::OP_WORLD, proto::SUB_PLAYER_HERE, rules::presence::record_body(corvin)});
    push(ask_from(CORVIN, "Corvin"));
    pause(1000);
    core::write_atomic(mark("asked"), "");
    if (!wait_for_file(mark("yes"))) return false;
    push(state_of(CORVIN, "Corvin", true));
    pause(1000);
    // A watch of someone else's fight that nobody asked for.
    core::ByteWriter on;
    on.u32(1);
    push({proto::OP_ACTION, proto::SUB_FIGHT_WATCH, on.take()});
    fight::Fighter a, b;
    a.slot = 0;
    a.id = 40;
    a.name = "Ash";
    a.hp = a.max_hp = 100;
    a.file = 1;
    a.type = proto::FIGHTER_CHARACTER;
    b = a;
    b.slot = 10;
    b.id = 41;
    b.name = "Bo";
    push({proto::OP_ACTION, proto::SUB_FIGHT_START,
          fight::fighters_body(1, {fight::fighter_record(a), fight::fighter_record(b)})});
    pause(1500);
    by_the_watch = exchange(log);
    core::write_atomic(mark("watched"), "");
    if (!wait_for_file(mark("closed"))) return false;
    push(ask_from(SEFA, "Sefa"));  // the trade with Corvin never ends on the server's side
    pause(1000);
    core::write_atomic(mark("sefa"), "");
    if (!wait_for_file(mark("refused"))) return false;
    push(ask_from(BRANN, "Brann"));
    pause(1000);
    core::write_atomic(mark("brann"), "");
    if (!wait_for_file(mark("yes2"))) return false;
    push(state_of(BRANN, "Brann", true));
    pause(1000);
    push(state_of(SEFA, "Sefa", true));
    pause(400);
    core::write_atomic(mark("other"), "");
    return true;
  });
  const std::string yes = "xdotool mousemove --window \"$wid\" 190 418 click 1\nsleep 1.0\n";
  walk.run(binary,
           ENTER + "sleep 2.0\n" + touch(mark("entered")) + until_file(mark("asked"), 120) + "shot 0.5\n" +
               yes + touch(mark("yes")) + until_file(mark("watched"), 120) +
               "shot 0.3\nxdotool key Escape\nsleep 1.0\n" + touch(mark("closed")) +
               until_file(mark("sefa"), 120) + "shot 0.3\nxdotool key Escape\nsleep 1.0\n" +
               touch(mark("refused")) + until_file(mark("brann"), 120) + "sleep 0.5\n" + yes +
               touch(mark("yes2")) + until_file(mark("other"), 120) + "shot 0.2\n",
           "devserver-trade-cancel.1");
  ASSERT_TRUE(other_side.get()) << walk.out;
  EXPECT_EQ(walk.status, 0) << walk.out;
  ASSERT_EQ(walk.pics.size(), 4u) << walk.out;
  for (const auto& p : walk.pics) {
    ASSERT_TRUE(p);
    EXPECT_GT(lattice_colours(p.get()), 20u);
  }
  // Corvin is on the map, drawn with the stated stand-in figure.
  EXPECT_NE(walk.out.find("has a figure this client cannot build (999"), std::string::npos) << walk.out;
  // 0: Corvin's box; 1: his Trade window, up through the watch nobody asked for; 2: Sefa's
  // box after our cancel; 3: the window gone and the notice of it.
  const SDL_Rect window{256, 92, 287, 250};
  EXPECT_GT(lattice_differences(walk.pics[1].get(), walk.pics[0].get(), window, 2), 100) << "no Trade window";
  EXPECT_NE(walk.out.find("a watch mark came that no watch or fight was asked for"), std::string::npos)
      << walk.out;
  EXPECT_EQ(walk.out.find("the fight begins"), std::string::npos) << walk.out;
  EXPECT_EQ(count_of(by_the_watch, "<- 0x03/0x85"), 0u) << "the watch cancelled the trade";
  EXPECT_GT(lattice_differences(walk.pics[2].get(), walk.pics[1].get(), window, 2), 100);
  // Her box's "Not now." (Escape) reached the server: the box showed.
  EXPECT_TRUE(log.contains("trade answer of 1001 to 31", "ks2.world")) << "Sefa's box never showed\n"
                                                                       << walk.out;
  EXPECT_EQ(walk.out.find("the trade ask of character 31 was replaced"), std::string::npos) << walk.out;
  const SDL_Rect notice{285, 277, 230, 38};
  EXPECT_GT(pixels_of(walk.pics[3].get(), notice, {136, 216, 194}), 20) << "the player was not told";
  // What the program sent: yes to Corvin and to Brann, no to Sefa; the cancels of our close
  // and of the window the state naming Sefa closed.
  const std::vector<std::string> lines = exchange(log);
  EXPECT_EQ(count_of(lines, "<- 0x03/0x83"), 3u) << "answers to asks";
  EXPECT_GE(count_of(lines, "<- 0x03/0x85"), 2u) << "the cancels";
}

}  // namespace
}  // namespace ks2::test
