// The trade ask of the real program under a virtual X server against the development
// server, which is made to send what another player's ask brings: an ask while a trade
// runs, and a trade state from a player whose ask was never answered.
#include <chrono>
#include <future>
#include <thread>

#include "client/gfx/surface.h"
#include "client/net/session/consts.h"
#include "rules/trade_wire.h"
#include "tests/tools/devserver_walk.h"
#include "tools/devserver/core.h"
#include "tools/devserver/visitor.h"

namespace ks2::test {
namespace {

namespace ns = client::net::session;

server::world::Push state_of(std::uint32_t partner, const std::string& name, bool open) {
  rules::trade::State s;
  s.open = open;
  s.partner_id = partner;
  s.partner_name = name;
  return {ns::OP_WORLD, ns::SUB_TRADE_STATE, rules::trade::state_body(s)};
}

server::world::Push notice_from(std::uint32_t code, std::uint32_t other, const std::string& name) {
  return {ns::OP_WORLD, ns::SUB_TRADE_NOTICE, rules::trade::notice_body({code, other, 0, name})};
}

// The share of the Trade window's own points (those of a lattice over `area` where `with`,
// showing the window, differs from `without`, showing none) at which `pic` shows the
// window's colour. The window covers what stands behind it, so a townsfolk walking there
// moves this share little either way.
double window_share(SDL_Surface* pic, SDL_Surface* with, SDL_Surface* without, SDL_Rect area) {
  int own = 0;
  int shown = 0;
  for (int y = area.y; y < area.y + area.h; y += 2) {
    for (int x = area.x; x < area.x + area.w; x += 2) {
      const auto c = client::gfx::pixel(with, x, y);
      if (c == client::gfx::pixel(without, x, y)) continue;
      ++own;
      shown += client::gfx::pixel(pic, x, y) == c;
    }
  }
  return own == 0 ? 0.0 : static_cast<double>(shown) / own;
}

// Sable's ask, answered yes, opens the Trade window; Sefa's ask while it runs shows no box
// over it and sends nothing; once Sable's trade is cancelled and the window has gone,
// Sefa's box shows, and Escape refuses her. Then Corvin asks and, 0.6 s later, a state
// says a trade with him runs: no Trade window opens, his box stays, the trade is
// cancelled, and Escape refuses him.
TEST(DevServerRunTradeAsks, AnAskWaitsForTheTradeAndOnlyOurYesMakesAPartner) {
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
  const fs::path open = marks.path() / "open", asked = marks.path() / "asked", seen = marks.path() / "seen",
                 ended = marks.path() / "ended", refused = marks.path() / "refused",
                 unasked = marks.path() / "unasked";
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
  constexpr std::uint32_t SEFA = 31, CORVIN = 32;
  auto other_side = std::async(std::launch::async, [&] {
    if (!wait_for(open)) return false;
    push(notice_from(ns::TRADE_ASKED, SEFA, "Sefa"));
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    core::write_atomic(asked, "");
    if (!wait_for(seen)) return false;
    // Sable's trade ends: cancelled, and the state says no trade runs.
    push(notice_from(ns::TRADE_CANCELLED, devserver::VISITOR_ID, "Sable"));
    push(state_of(devserver::VISITOR_ID, "Sable", false));
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    core::write_atomic(ended, "");
    if (!wait_for(refused)) return false;
    push(notice_from(ns::TRADE_ASKED, CORVIN, "Corvin"));
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    push(state_of(CORVIN, "Corvin", true));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    core::write_atomic(unasked, "");
    return true;
  });
  walk.run(binary,
           ENTER + "shot 4.0\nxdotool mousemove --window \"$wid\" 190 418 click 1\nshot 1.5\n" + touch(open) +
               until_file(asked, 120) + "shot 0.5\n" + touch(seen) + until_file(ended, 120) +
               "shot 1.0\nxdotool key Escape\nsleep 1.0\n" + touch(refused) + until_file(unasked, 120) +
               "shot 0.5\nxdotool key Escape\nsleep 1.5\n",
           "devserver-trade-asks.1");
  EXPECT_TRUE(other_side.get()) << walk.out;
  EXPECT_EQ(walk.status, 0) << walk.out;
  ASSERT_EQ(walk.pics.size(), 5u) << walk.out;
  for (const auto& p : walk.pics) {
    ASSERT_TRUE(p);
    EXPECT_GT(lattice_colours(p.get()), 20u);
  }
  // 0: Sable's box; 1: the Trade window with her; 2: the same with Sefa's ask waiting: no
  // box beside or over the window; 3: the window gone, Sefa's box up; 4: Corvin's box, and
  // no Trade window for the state that came without our yes.
  const SDL_Rect window{256, 92, 287, 250};
  const SDL_Rect beside_window{100, 400, 150, 90};
  EXPECT_GT(lattice_differences(walk.pics[1].get(), walk.pics[0].get(), window, 2), 100);
  EXPECT_LT(lattice_differences(walk.pics[2].get(), walk.pics[1].get(), beside_window, 2), 20);
  EXPECT_GT(lattice_differences(walk.pics[3].get(), walk.pics[2].get(), window, 2), 100);
  EXPECT_GT(lattice_differences(walk.pics[3].get(), walk.pics[1].get(), beside_window, 2), 100);
  // The window's own points: most show in a picture with the window, few in one without.
  EXPECT_GT(window_share(walk.pics[2].get(), walk.pics[1].get(), walk.pics[0].get(), window), 0.8);
  EXPECT_LT(window_share(walk.pics[3].get(), walk.pics[1].get(), walk.pics[0].get(), window), 0.3);
  EXPECT_LT(window_share(walk.pics[4].get(), walk.pics[1].get(), walk.pics[0].get(), window), 0.3);
  EXPECT_NE(walk.out.find("a trade with character 32 is open that no ask came before"), std::string::npos)
      << walk.out;
  // What the program sent: the yes to Sable, then no yes to anyone: one no to Sefa once
  // her box showed and one to Corvin; the cancel of Corvin's trade.
  const std::vector<std::string> lines = exchange(log);
  const auto sent = [&](const char* mark) {
    return std::count_if(lines.begin(), lines.end(),
                         [&](const std::string& l) { return l.rfind(mark, 0) == 0; });
  };
  EXPECT_EQ(sent("<- 0x03/0x83"), 3) << "answers to asks";
  EXPECT_GE(sent("<- 0x03/0x85"), 1) << "the cancel of the trade nobody answered";
}

}  // namespace
}  // namespace ks2::test
