// The trade desk of the real program under a virtual X server against the development
// server, which is made to send what a broken or hostile server would: a trade state that
// names another partner than the open Trade window's, a burst of trades nobody asked for,
// and asks to trade that come closer together than the chat's pace.
#include <chrono>
#include <future>
#include <thread>

#include "client/net/session/consts.h"
#include "rules/trade_wire.h"
#include "tests/tools/devserver_walk.h"
#include "tools/devserver/core.h"

namespace ks2::test {
namespace {

namespace ns = client::net::session;

// A trade state push that says a trade with `partner` runs, its side offering `gold`.
server::world::Push state_with(std::uint32_t partner, const std::string& name, std::uint32_t gold) {
  rules::trade::State s;
  s.open = true;
  s.partner_id = partner;
  s.partner_name = name;
  s.their_gold = gold;
  return {ns::OP_WORLD, ns::SUB_TRADE_STATE, rules::trade::state_body(s)};
}

// A trade notice push from `other`.
server::world::Push notice_from(std::uint32_t code, std::uint32_t other, const std::string& name) {
  return {ns::OP_WORLD, ns::SUB_TRADE_NOTICE, rules::trade::notice_body({code, other, 0, name})};
}

// Sable's honest ask opens the Trade window with her; a state naming Ghost closes it and
// the trade is cancelled, never showing Ghost's 777,777 gold; three trades nobody asked for,
// 0.2 s apart, are each cancelled, the later ones at the chat's pace; six asks of three
// players, 0.4 s apart twice, while trade mode holds them waiting, are each refused once
// they are replaced, and the last one's box, posed when the mode ends, is refused by
// Escape.
TEST(DevServerRunTrade, TradesAndAsksNobodyMadeAreEndedAndEveryAskerIsAnswered) {
  const fs::path binary = fs::path(KS2_TEST_BINARY_DIR).parent_path() / "ks2";
  if (const auto why = xvfb_missing(binary)) {
    WALK_CANNOT_RUN() << *why;
  }
  LogCapture log;
  DevWalk walk;
  const auto tune = [](devserver::Options& o) {
    o.visitor_after.reset();
    o.trade_after = std::chrono::milliseconds(1500);
  };
  if (std::string why; !walk.start(why, tune)) {
    WALK_CANNOT_RUN() << why;
  }
  TempDir marks;
  const fs::path open = marks.path() / "open", forged = marks.path() / "forged",
                 closed = marks.path() / "closed", burst = marks.path() / "burst",
                 mode = marks.path() / "mode", asked = marks.path() / "asked";
  const auto touch = [](const fs::path& f) { return "touch '" + f.string() + "'\n"; };
  auto& server = *walk.server;
  const auto push = [&](server::world::Push p) {
    server.core().call([&] { server.core().players().push(ZAREDIR, std::move(p)); });
  };
  const auto wait_for = [](const fs::path& f) {
    for (int i = 0; i < 3000 && !fs::exists(f); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return fs::exists(f);
  };
  // The server's side: each forged push once the program is at its step.
  auto forger = std::async(std::launch::async, [&] {
    if (!wait_for(open)) return false;
    push(state_with(4242, "Ghost", 777777));
    core::write_atomic(forged, "");
    if (!wait_for(closed)) return false;
    for (const std::uint32_t partner : {4243u, 4244u, 4245u}) {
      push(state_with(partner, "Wraith", 5000));
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    core::write_atomic(burst, "");
    if (!wait_for(mode)) return false;
    for (int round = 0; round < 2; ++round) {
      for (const std::uint32_t asker : {21u, 22u, 23u}) {
        push(notice_from(ns::TRADE_ASKED, asker, "Sefa"));
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    }
    core::write_atomic(asked, "");
    return true;
  });
  // Sable's ask; Trade (its first choice); the window with her; Ghost's state; the three
  // states; trade mode (Ctrl+T over the field) while the asks come; Escape leaves the mode
  // and the last ask's box shows; Escape refuses it.
  walk.run(binary,
           ENTER + "shot 4.0\nxdotool mousemove --window \"$wid\" 190 418 click 1\nshot 1.5\n" + touch(open) +
               until_file(forged, 120) + "shot 1.5\n" + touch(closed) + until_file(burst, 120) +
               "sleep 5.0\nshot 0.5\nxdotool mousemove --window \"$wid\" 400 200\nxdotool key ctrl+t\n"
               "sleep 0.8\n" +
               touch(mode) + until_file(asked, 120) +
               "sleep 6.0\nxdotool key Escape\nshot 1.0\nxdotool key Escape\nsleep 1.5\n",
           "devserver-trade-forged.1");
  EXPECT_TRUE(forger.get()) << walk.out;
  EXPECT_EQ(walk.status, 0) << walk.out;
  ASSERT_EQ(walk.pics.size(), 5u) << walk.out;
  for (const auto& p : walk.pics) {
    ASSERT_TRUE(p);
    EXPECT_GT(lattice_colours(p.get()), 20u);
  }
  // The window with Sable, then gone at Ghost's state.
  const SDL_Rect window{256, 92, 287, 400};
  EXPECT_GT(lattice_differences(walk.pics[1].get(), walk.pics[0].get(), window, 2), 100);
  EXPECT_GT(lattice_differences(walk.pics[2].get(), walk.pics[1].get(), window, 2), 100);
  EXPECT_NE(walk.out.find("names character 4242 while the Trade window trades with"), std::string::npos)
      << walk.out;
  // What the program sent after Sable's trade opened: the cancel of the window's close and
  // one for each of the three states; a refusal for each ask a later one replaced (five)
  // and one for the box Escape closed.
  const std::vector<std::string> lines = exchange(log);
  const auto from = std::find_if(lines.begin(), lines.end(),
                                 [](const std::string& l) { return l.rfind("-> 0x03/0x86", 0) == 0; });
  ASSERT_NE(from, lines.end()) << "no trade state was sent";
  const auto sent = [&](const char* mark) {
    return std::count_if(from, lines.end(), [&](const std::string& l) { return l.rfind(mark, 0) == 0; });
  };
  EXPECT_EQ(sent("<- 0x03/0x85"), 4) << "cancels";
  EXPECT_EQ(sent("<- 0x03/0x83"), 6) << "answers to asks";
}

}  // namespace
}  // namespace ks2::test
