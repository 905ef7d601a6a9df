// The Copperhill Mine played over a real connection: its door NPC's teleport goes in, the
// Pickaxe is handed on the mine's map, a swing away from the crystals asks for a Gem Sack
// and with one starts and stops mining for gems, swings beside a crystal bring its haul
// into the bag until the crystal is mined out, one swing every SWING_SECONDS, and the way
// out stops a gem run and takes the Pickaxe back. The Mine Manager beside the gate
// identifies the gems a Gem Sack mined into the sack's own rows.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "client/headless/player.h"
#include "rules/items/sacks.h"
#include "rules/mines/mining.h"
#include "rules/mines/sack.h"
#include "rules/mines/table.h"
#include "server/accounts/bag/bag.h"
#include "server/accounts/character/location.h"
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
  test::told_on_chat(p, stopped);  // what the sack took in stays readable
  wait_breath();
  EXPECT_EQ(swing(p, *slot), mn::SACK_START);
  // Beside the middle crystal each swing brings its haul, named, one every SWING_SECONDS,
  // until the crystal is mined out.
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
    const std::string haul = swing(p, *slot);
    EXPECT_TRUE(haul.starts_with("You mined ")) << haul;
    test::told_on_chat(p, haul);  // the notice leaves; the chat keeps the haul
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

// The first notice the player's bag answers is shown, after a use of `slot` at `target`.
std::string notice_of_use(headless::Player& p, std::uint32_t slot, std::int64_t target) {
  auto& s = p.session();
  (void)s.poll_equip_notices();
  EXPECT_TRUE(s.use_item(slot, target));
  std::string heard;
  p.wait_for("the use's notice", [&] {
    for (std::string& n : s.poll_equip_notices()) heard = std::move(n);
    return !heard.empty();
  });
  return heard;
}

// The guild mines' doors on Harrowgate's high road lead a player toward each mine, and the
// mine's rule turns away one whose guild holds neither: the player stays on the road, told
// why in the mine rule's words.
TEST(DevMine, TheGuildMinesDoorsTurnAwayAPlayerOfNoGuild) {
  test::TempDir state;
  DevServer server(test::players_server(state.path()));
  auto p = test::own_player(server, "miner", "Minee", true);
  const std::int64_t id = p->character().id;
  p->quit();
  p.reset();
  ServerCore& core = server.core();
  for (int i = 0; i < 2000 && core.call([&] { return core.players().in_play(id); }); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(
      test::on_stored(server, id, [&](ks2::server::accounts::CharacterStore& s, const std::string& who) {
        return ks2::server::accounts::set_location(s, who, id, 2, 1300, 300) != nullptr;
      }));
  p = test::own_player(server, "miner", "Minee", false);
  const struct {
    std::int64_t map;
    std::string_view refusal;
  } doors[] = {{37, mn::REFUSE_SUPER}, {95, mn::REFUSE_CONTESTED}};
  for (const auto& d : doors) {
    SCOPED_TRACE(d.map);
    const mn::Mine& mine = *mn::by_map(d.map);
    (void)p->session().poll_equip_notices();
    ASSERT_TRUE(p->session().talk(mine.npc));
    ASSERT_TRUE(
        p->session().request_teleport(mine.map, static_cast<double>(mine.x), static_cast<double>(mine.y)));
    std::string heard;
    p->wait_for("the door's answer", [&] {
      for (std::string& n : p->session().poll_equip_notices()) heard = std::move(n);
      return !heard.empty();
    });
    EXPECT_EQ(heard, d.refusal);
    EXPECT_EQ(p->session().location->map, 2u);
  }
}

// The Super Mine is no door a winged scroll opens: one marked in it is refused in the mine
// rule's words for a player of no guild, the scroll kept; and one who comes back into play
// standing in it is put out at the mine's home, told why.
TEST(DevMine, AWingedScrollOpensNoGuildMineAndOneStandingInItIsPutOut) {
  test::TempDir state;
  DevServer server(test::players_server(state.path()));
  auto p = test::own_player(server, "scroller", "Scrollee", true);
  const std::int64_t id = p->character().id;
  const mn::Mine& super = *mn::by_map(37);
  const auto edit = [&](const std::function<void(core::Json&)>& change) {
    ASSERT_TRUE(
        test::on_stored(server, id, [&](ks2::server::accounts::CharacterStore& s, const std::string& who) {
          change(*s.record(who, id));
          s.save(who);
          return true;
        }));
  };
  const core::Json marked{
      {"type", 10000}, {"qty", 1}, {"mark", {{"map", 37}, {"x", super.x}, {"y", super.y}}}};
  edit([&](core::Json& c) { c["inventory"]["7"] = marked; });
  const std::uint32_t here = p->session().location->map;
  (void)p->session().poll_equip_notices();
  ASSERT_TRUE(p->session().use_item(7));
  std::string heard;
  p->wait_for("the scroll's answer", [&] {
    for (std::string& n : p->session().poll_equip_notices()) heard = std::move(n);
    return !heard.empty();
  });
  EXPECT_EQ(heard, mn::REFUSE_SUPER);
  EXPECT_EQ(p->session().location->map, here);
  EXPECT_TRUE(test::on_stored(server, id,
                              [&](ks2::server::accounts::CharacterStore& s, const std::string& who) {
                                return s.record(who, id)->at("inventory").at("7") == marked;
                              }))
      << "the scroll is kept";
  // Back into play inside the Super Mine: put out at its home.
  p->quit();
  p.reset();
  ServerCore& core = server.core();
  for (int i = 0; i < 2000 && core.call([&] { return core.players().in_play(id); }); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(
      test::on_stored(server, id, [&](ks2::server::accounts::CharacterStore& s, const std::string& who) {
        return ks2::server::accounts::set_location(s, who, id, 37, super.x, super.y) != nullptr;
      }));
  p = test::own_player(server, "scroller", "Scrollee", false);
  heard.clear();
  p->wait_for("the way out of the mine", [&] {
    for (std::string& n : p->session().poll_equip_notices()) heard = std::move(n);
    return !heard.empty() && p->session().location && p->session().location->map == super.home.map;
  });
  EXPECT_EQ(heard, mn::REFUSE_SUPER);
}

TEST(DevMine, TheMineManagerIdentifiesTheGemsOfAGemSack) {
  test::TempDir state;
  auto server = std::make_unique<DevServer>(test::players_server(state.path()));
  auto p = test::dev_player(*server, PATIENCE);
  constexpr std::int64_t ME = 1001;
  constexpr std::int64_t MINED = 3;
  // A Gem Sack that mined three gems, not identified yet.
  const auto sack_entry = [&](DevServer& on) {
    ServerCore& core = on.core();
    return core.call([&]() -> std::optional<core::Json> {
      const auto found = core.characters().find_character_by_id(core::Json(ME));
      if (!found) return std::nullopt;
      for (const auto& [slot, entry] : found->record["inventory"].items())
        if (mn::is_gem_sack(entry.value("type", std::int64_t{0}))) return entry;
      return std::nullopt;
    });
  };
  ServerCore& core = server->core();
  const std::optional<std::int64_t> slot = core.call([&]() -> std::optional<std::int64_t> {
    const auto found = core.characters().find_character_by_id(core::Json(ME));
    const auto added = server::accounts::add_item(core.characters(), found->identity, ME, GEM_SACK, 1);
    if (!added || added->changed_slots.empty()) return std::nullopt;
    core::Json* c = core.characters().record(found->identity, ME);
    (*c)["inventory"][std::to_string(added->changed_slots.front())]["mined"] = MINED;
    core.characters().save(found->identity);
    return added->changed_slots.front();
  });
  ASSERT_TRUE(slot);
  p->wait_for("the sack in the bag", [&] { return p->bag().count(static_cast<std::uint32_t>(*slot)) != 0; });
  const auto bag_slot = static_cast<std::uint32_t>(*slot);

  // Talking to nobody, the sack's use at the Manager is no work of anyone here.
  EXPECT_EQ(notice_of_use(*p, bag_slot, mn::MANAGER_NPCS[0]), "Nobody here does that work.");
  const mn::Mine& mine = *mn::by_map(world::COPPERHILL_MAP);
  p->walk({{1300, 1200}}, PACE);
  ASSERT_TRUE(p->session().talk(mine.npc));
  ASSERT_TRUE(
      p->session().request_teleport(mine.map, static_cast<double>(mine.x), static_cast<double>(mine.y)));
  p->wait_for("the mine", [&] { return p->session().location && p->session().location->map == mine.map; });
  p->walk({{static_cast<std::uint32_t>(mine.x + 120), static_cast<std::uint32_t>(mine.y)}}, PACE);
  ASSERT_TRUE(p->session().talk(mn::MANAGER_NPCS[0]));
  EXPECT_EQ(notice_of_use(*p, bag_slot, mn::MANAGER_NPCS[0]), "The Mine Manager identifies 3 gems");
  // Nothing left to identify.
  EXPECT_EQ(notice_of_use(*p, bag_slot, mn::MANAGER_NPCS[0]), "Your Gem Sack holds no unidentified gems");

  // The identified gems are the sack's own rows, kept across a restart.
  p.reset();
  server.reset();
  server = std::make_unique<DevServer>(test::players_server(state.path()));
  const auto kept = sack_entry(*server);
  ASSERT_TRUE(kept);
  EXPECT_FALSE(kept->contains("mined"));
  std::int64_t gems = 0;
  const core::Json rows = kept->value("sack", core::Json::object());
  for (const auto& [key, row] : rows.items()) {
    const std::int64_t type = row.value("type", std::int64_t{0});
    EXPECT_TRUE(type >= 34001 && type <= 34033) << type;
    gems += row.value("qty", std::int64_t{0});
  }
  EXPECT_EQ(gems, MINED);
}

}  // namespace
}  // namespace ks2::devserver
