// The Copperhill Mine played over a real connection: its door NPC's teleport goes in, the
// Pickaxe is handed on the mine's map, a swing away from the crystals asks for a Gem Sack
// and with one starts and stops mining for gems, swings beside a crystal bring its haul
// into the bag until the crystal is mined out, one swing every SWING_SECONDS, and the way
// out stops a gem run and takes the Pickaxe back.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "client/headless/player.h"
#include "rules/items/sacks.h"
#include "rules/mines/mining.h"
#include "rules/mines/sack.h"
#include "rules/mines/table.h"
#include "server/accounts/bag.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/devserver_players.h"
#include "tools/devkit/devworld_talk.h"
#include "tools/devserver/server.h"

namespace ks2::devserver {
namespace {

namespace headless = client::headless;
namespace mn = rules::mines;
namespace world = devkit::world;

constexpr double PATIENCE = 60.0;
// The world screen's own pace, well inside what the movement rules take.
constexpr double PACE = 1.0;
// The smallest Gem Sack: 60 unidentified gems.
constexpr std::int64_t GEM_SACK = 21085;

// A bag by slot: (item type, quantity).
std::optional<std::uint32_t> pickaxe_slot(const std::map<std::uint32_t, client::net::session::Stack>& bag) {
  for (const auto& [slot, stack] : bag) {
    if (stack.first == rules::items::PICKAXE) return slot;
  }
  return std::nullopt;
}

std::size_t items_held(const std::map<std::uint32_t, client::net::session::Stack>& bag) {
  std::size_t n = 0;
  for (const auto& [slot, stack] : bag) n += static_cast<std::size_t>(stack.second);
  return n;
}

// Uses the item in `slot` and waits for the notice it is answered with, or the empty text
// when the bag gained items instead.
std::string swing(headless::Player& p, std::uint32_t slot) {
  auto& s = p.session();
  (void)s.poll_equip_notices();
  const auto before = items_held(p.bag());
  EXPECT_TRUE(s.use_item(slot));
  std::string heard;
  p.wait_for("the swing's answer", [&] {
    for (std::string& n : s.poll_equip_notices()) heard = std::move(n);
    return !heard.empty() || items_held(s.inventory) > before;
  });
  return heard;
}

TEST(DevMine, TheCopperhillMineIsEnteredMinedAndLeft) {
  test::ScopedEnv gem_minute("KS2_GEM_MINE_SECONDS", "1");
  mn::reset_gem_seconds();
  // The length read is forgotten again before the variable goes back.
  struct Forget {
    ~Forget() { mn::reset_gem_seconds(); }
  } forget;
  test::TempDir state;
  DevServer server(test::players_server(state.path()));
  headless::Options o = test::player_options(server);
  o.timeout = PATIENCE;
  headless::Player p(o);
  p.connect();
  p.log_in();
  p.enter();
  const mn::Mine& mine = *mn::by_map(world::COPPERHILL_MAP);
  // In through the mine's door NPC, an ordinary teleport.
  p.walk({{1300, 1200}}, PACE);
  ASSERT_TRUE(p.session().talk(mine.npc));
  ASSERT_TRUE(
      p.session().request_teleport(mine.map, static_cast<double>(mine.x), static_cast<double>(mine.y)));
  p.wait_for("the mine", [&] { return p.session().location && p.session().location->map == mine.map; });
  std::optional<std::uint32_t> slot;
  bool told = false;
  p.wait_for("the Pickaxe handed", [&] {
    for (const std::string& n : p.session().poll_equip_notices()) told = told || n == mn::GIVEN;
    slot = pickaxe_slot(p.bag());
    return slot && told;
  });

  // At the gate, out of the crystals' reach: a sack mine mines for gems, with a Gem Sack.
  EXPECT_EQ(swing(p, *slot), mn::SACK_NONE);
  ServerCore& core = server.core();
  ASSERT_TRUE(core.call([&] {
    const auto found = core.characters().find_character_by_id(core::Json(1001));
    return found && server::accounts::add_item(core.characters(), found->identity, 1001, GEM_SACK, 1);
  }));
  const auto wait_breath = [] {
    std::this_thread::sleep_for(std::chrono::duration<double>(mn::SWING_SECONDS + 0.2));
  };
  wait_breath();
  EXPECT_EQ(swing(p, *slot), mn::SACK_START);
  // A gem-minute is a second here: the sack holds a gem or more when the run stops.
  std::this_thread::sleep_for(std::chrono::milliseconds(3500));
  const std::string stopped = swing(p, *slot);
  EXPECT_TRUE(stopped.starts_with("You stop mining. Your Gem Sack holds ")) << stopped;
  EXPECT_FALSE(stopped.starts_with("You stop mining. Your Gem Sack holds 0 ")) << stopped;
  wait_breath();
  EXPECT_EQ(swing(p, *slot), mn::SACK_START);
  // Beside the middle crystal each swing brings its haul, one every SWING_SECONDS, until
  // the crystal is mined out.
  p.walk({{static_cast<std::uint32_t>(mine.x), static_cast<std::uint32_t>(mine.y + 150)}}, PACE);
  wait_breath();
  // The crystals grow back at fixed marks: the swings keep clear of the next one.
  const double epoch =
      std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  if (const double left = mn::next_refill(epoch, mine.kind) - epoch; left < 30) {
    std::this_thread::sleep_for(std::chrono::duration<double>(left + 1));
  }
  for (int k = 0; k < mn::NODE_USES; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(swing(p, *slot), "");
    if (k == 0) {
      EXPECT_EQ(swing(p, *slot), mn::WAIT);
    }
    wait_breath();
  }
  EXPECT_EQ(swing(p, *slot), mn::SPENT);

  // The way out takes the Pickaxe back, and stops the gem run begun at the gate.
  ASSERT_TRUE(p.session().talk(mine.exit));
  (void)p.session().poll_equip_notices();
  ASSERT_TRUE(p.session().request_teleport(1, world::MINE_DOOR_SPOT.x, world::MINE_DOOR_SPOT.y + 60));
  bool left = false;
  p.wait_for("Amberfield and the gem run stopped", [&] {
    for (const std::string& n : p.session().poll_equip_notices()) left = left || n == mn::SACK_LEFT;
    return p.session().location->map == 1 && left;
  });
  p.wait_for("the Pickaxe taken back", [&] { return !pickaxe_slot(p.bag()); });
}

}  // namespace
}  // namespace ks2::devserver
