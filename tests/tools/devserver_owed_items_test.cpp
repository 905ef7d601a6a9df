// Items owed to a player with a full bag on the development server, over TLS: they land as
// soon as the player makes room, told with the bag that shows the room: a drop, a
// craft that spent its materials, a fight that ended with a slot emptied.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "client/headless/player.h"
#include "core/json.h"
#include "rules/gems/table.h"
#include "rules/gems/wire.h"
#include "server/accounts/bag/bag.h"
#include "server/accounts/bag/counts.h"
#include "server/accounts/store/record.h"
#include "server/combat/constants.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/devserver_players.h"
#include "tests/tools/devserver_rig.h"
#include "tools/devkit/devworld_parts.h"
#include "tools/devserver/server.h"

namespace ks2::test {
namespace {

namespace sa = server::accounts;
using core::Json;

// The Practice Sword: one to a slot, so that enough of them overfill any bag.
constexpr std::int64_t SWORD = devkit::world::detail::DEV_ITEM_FIRST + 2;

std::size_t owed(devserver::DevServer& server) {
  const Json c = stored_record(server, ZAREDIR);
  const Json& queue = core::member(c, "owed_items");
  return queue.is_array() ? queue.size() : 0;
}

// The bag filled with swords, the rest owed: how many records wait.
std::size_t fill_the_bag(devserver::DevServer& server) {
  EXPECT_TRUE(on_stored(server, ZAREDIR, [&](sa::CharacterStore& s, const std::string& who) {
    return sa::handed(sa::add_item(s, who, ZAREDIR, SWORD, 200));
  }));
  const std::size_t waiting = owed(server);
  EXPECT_GT(waiting, 0u);
  return waiting;
}

// The player is told a sword in `slot`, and one owed record fewer waits.
bool landed_in(devserver::DevServer& server, headless::Player& p, std::int64_t slot, std::size_t waiting) {
  const auto& bag = p.session().inventory;
  const auto it = bag.find(static_cast<std::uint32_t>(slot));
  return owed(server) == waiting - 1 && it != bag.end() && it->second.first == SWORD;
}

TEST(DevServerOwedItems, OwedItemsLandOnceRoomIsMade) {
  TempDir state;
  devserver::DevServer server(players_server(state.path()));
  auto p = dev_player(server, 60.0);
  // More swords than the bag holds: the bag full, the rest waiting in the queue.
  ASSERT_TRUE(on_stored(server, ZAREDIR, [&](sa::CharacterStore& s, const std::string& who) {
    return sa::handed(sa::add_item(s, who, ZAREDIR, SWORD, 200));
  }));
  const std::size_t waiting = owed(server);
  ASSERT_GT(waiting, 0u);
  // The bag as the server tells it: full, nothing landed.
  std::optional<std::uint32_t> slot;
  for (const auto& [at, stack] : p->bag())
    if (stack.first == SWORD) slot = at;
  ASSERT_TRUE(slot);
  EXPECT_EQ(owed(server), waiting);

  ASSERT_TRUE(p->session().drop_item(*slot));
  p->wait_for("an owed sword in the room made", [&] {
    const auto& bag = p->session().inventory;
    const auto it = bag.find(*slot);
    return owed(server) == waiting - 1 && it != bag.end() && it->second.first == SWORD;
  });
  p->quit();
}

// Two small gems, one to a slot, combined at Gem Rookie Pip: whether the combine takes or
// fails, the second gem is spent, and an owed sword lands in its slot.
TEST(DevServerOwedItems, AGemCombineThatSpendsAGemLandsWhatWasOwed) {
  TempDir state;
  devserver::DevServer server(players_server(state.path()));
  auto p = dev_player(server, 60.0);
  const std::int64_t five = rules::gems::item_for("gem", 1, 5);
  std::vector<std::int64_t> gems;
  ASSERT_TRUE(on_stored(server, ZAREDIR, [&](sa::CharacterStore& s, const std::string& who) {
    Json& inv = (*s.record(who, ZAREDIR))["inventory"];
    for (std::int64_t slot = 0; gems.size() < 2; ++slot)
      if (!inv.contains(std::to_string(slot))) {
        inv[std::to_string(slot)] = Json{{"type", five}, {"qty", 1}};
        gems.push_back(slot);
      }
    s.save(who);
    return true;
  }));
  const std::size_t waiting = fill_the_bag(server);
  ASSERT_TRUE(p->session().talk(devkit::world::detail::DEV_GEM_ROOKIE));
  ASSERT_TRUE(p->session().gem_request(rules::gems::SERVICE_COMBINE_ROOKIE,
                                       devkit::world::detail::DEV_GEM_ROOKIE, gems));
  p->wait_for("an owed sword where the spent gem was",
              [&] { return landed_in(server, *p, gems[1], waiting); });
  p->quit();
}

// A sword leaves the full bag while its holder fights (as a potion drunk to its last does):
// the fight's end lands an owed one there.
TEST(DevServerOwedItems, AFightsEndLandsWhatWasOwedInTheRoomTheFightLeft) {
  TempDir state;
  devserver::DevServer server(players_server(state.path()));
  auto p = dev_player(server, 60.0);
  const std::size_t waiting = fill_the_bag(server);
  ASSERT_TRUE(p->session().talk(PRACTICE_ASK.npc));
  ASSERT_TRUE(p->session().request_fight(PRACTICE_ASK.fight));
  p->wait_fight(client::net::session::FightKind::Start);
  std::int64_t freed = -1;
  ASSERT_TRUE(on_stored(server, ZAREDIR, [&](sa::CharacterStore& s, const std::string& who) {
    Json& inv = (*s.record(who, ZAREDIR))["inventory"];
    for (auto it = inv.begin(); it != inv.end() && freed < 0; ++it)
      if (it.value().value("type", std::int64_t{0}) == SWORD) freed = std::stoll(it.key());
    inv.erase(std::to_string(freed));
    s.save(who);
    return freed >= 0;
  }));
  EXPECT_EQ(owed(server), waiting) << "nothing lands while the fight runs";
  p->session().send_fight_action({.cmd = server::combat::CMD_FLEE});
  p->wait_fight(client::net::session::FightKind::End);
  p->wait_for("an owed sword in the room the fight left",
              [&] { return landed_in(server, *p, freed, waiting); });
  p->quit();
}

}  // namespace
}  // namespace ks2::test
