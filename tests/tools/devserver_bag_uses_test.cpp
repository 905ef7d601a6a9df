// Items used from the bag on the development server over a real connection: a Red Potion
// puts its health onto the stored bars (the character's, or the battle pet's when the use
// names it), the Dispel Potion from the General Store pays experience by what a wild pack
// pays at the drinker's level and Talent Points by that level, a Zerovi Vadi raises the
// day's seals to their rock cap once a server day, and the pedlar's Teleport Crystal sets its
// user down beside the player it names, and its Convenience Store opens a shop no NPC beside
// the player keeps. What each changed is read back from the store (after
// a restart). A prisoner's Wing Scroll and Windseeker carry him nowhere, no sack is opened
// in a fight, and the Buyer takes no Sealed Red Packet: each is kept whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/headless/player.h"
#include "core/json.h"
#include "rules/items/bond.h"
#include "rules/items/chests.h"
#include "rules/items/grants.h"
#include "rules/items/sacks.h"
#include "rules/prison/cells.h"
#include "rules/prison/sentence.h"
#include "rules/skills/skills.h"
#include "server/accounts/bag/bag.h"
#include "server/accounts/bag/counts.h"
#include "server/accounts/bag/item_uses.h"
#include "server/accounts/character/sentences.h"
#include "server/accounts/character/vitals.h"
#include "server/accounts/money/shop.h"
#include "server/accounts/pets/pets.h"
#include "server/accounts/store/record.h"
#include "server/combat/encounters.h"
#include "server/world/players.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/devserver_players.h"
#include "tools/devkit/devworld_parts.h"
#include "tools/devserver/core.h"
#include "tools/devserver/server.h"

namespace ks2::devserver {
namespace {

namespace headless = client::headless;
namespace sa = server::accounts;
namespace items = rules::items;
using core::Json;
using devkit::world::detail::DEV_ITEM_FIRST;

constexpr std::int64_t RED_POTION = DEV_ITEM_FIRST;  // restores 150 HP
constexpr std::int64_t RED_POTION_HP = 150;

struct DevBagUses : ::testing::Test {
  void SetUp() override { start(); }
  void start() {
    server.emplace(test::players_server(state.path()));
    p = test::dev_player(*server, 60.0);
    char_id = p->character().id;
    ASSERT_TRUE(p->session().request_status());
    p->wait_for("the status table", [&] { return p->session().vitals.has_value(); });
  }
  void restart() {
    p->quit();
    p.reset();
    server.reset();
    server.emplace(test::players_server(state.path()));
  }
  template <class F>
  auto on_store(F&& f) {
    return test::on_stored(*server, char_id, std::forward<F>(f));
  }
  Json record() { return test::stored_record(*server, char_id); }
  // Puts `entry` whole into the first free bag slot of the stored record and answers it.
  std::int64_t put(const Json& entry) {
    const std::int64_t slot = on_store([&](sa::CharacterStore& s, const std::string& id) {
      Json& bag = (*s.record(id, char_id))["inventory"];
      std::int64_t free = 0;
      while (bag.contains(std::to_string(free))) ++free;
      bag[std::to_string(free)] = entry;
      s.save(id);
      return free;
    });
    EXPECT_EQ(record()["inventory"][std::to_string(slot)], entry);
    return slot;
  }
  std::int64_t slot_of(std::int64_t type) {
    const Json inv = record().value("inventory", Json::object());
    for (auto it = inv.begin(); it != inv.end(); ++it)
      if (it.value().value("type", std::int64_t{0}) == type) return std::stoll(it.key());
    return -1;
  }
  // Uses one item of `type` on `target` (0: the character) and waits until the store no
  // longer holds `before` of it.
  void use(std::int64_t type, std::int64_t target = 0) {
    const std::int64_t slot = slot_of(type);
    ASSERT_GE(slot, 0) << type;
    const auto held = [&] { return sa::count_items(record(), Json(type)); };
    const std::int64_t before = held();
    ASSERT_TRUE(p->session().use_item(slot, target));
    p->wait_for("the use of item " + std::to_string(type), [&] { return held() < before; });
  }

  test::TempDir state;
  std::optional<DevServer> server;
  std::unique_ptr<headless::Player> p;
  std::int64_t char_id = 0;
};

// The Red Potion onto the character's bars and onto its battle pet's: each bar gains the
// potion's points and keeps them across a restart.
TEST_F(DevBagUses, TheRedPotionsHealthStaysOnTheStoredBars) {
  const std::optional<std::int64_t> pet = on_store([&](sa::CharacterStore& s, const std::string& id) {
    const auto active = sa::active_pet(s, id, char_id);
    return active ? std::optional(sa::int_field(*active, "uid")) : std::nullopt;
  });
  struct Case {
    std::string who;
    std::int64_t target;
  };
  std::vector<Case> cases{{"the character", 0}};
  if (pet) cases.push_back({"its battle pet", *pet});
  std::vector<std::int64_t> expected;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.who);
    const std::int64_t top = on_store([&](sa::CharacterStore& s, const std::string& id) {
      Json* rec = s.record(id, char_id);
      Json* bars = c.target == 0 ? rec : sa::find_pet(*rec, c.target);
      (*bars)["hp"] = 1;  // a fighter back from a hard fight
      s.save(id);
      EXPECT_TRUE(sa::handed(sa::add_item(s, id, char_id, RED_POTION, 1, false)));
      return c.target == 0 ? s.services().char_stats(*rec).max_hp : s.services().pet_stats(*bars).max_hp;
    });
    ASSERT_GT(top, 1);
    ASSERT_NO_FATAL_FAILURE(use(RED_POTION, c.target));
    Json rec = record();
    const Json& bars = c.target == 0 ? rec : *sa::find_pet(rec, c.target);
    expected.push_back(std::min(top, 1 + RED_POTION_HP));
    EXPECT_EQ(sa::int_field(bars, "hp"), expected.back());
  }
  p->wait_for("the character's bar told",
              [&] { return p->session().vitals && p->session().vitals->hp == expected.front(); });
  restart();
  Json rec = record();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Json& bars = cases[i].target == 0 ? rec : *sa::find_pet(rec, cases[i].target);
    EXPECT_EQ(sa::int_field(bars, "hp"), expected[i]) << cases[i].who << " after the restart";
  }
}

// The Dispel Potion (the General Store sells it): half of what a wild pack pays at the
// drinker's level as experience, and that level's Talent Points, kept across a restart.
TEST_F(DevBagUses, TheDispelPotionPaysByTheWildZonesOfTheDrinkersLevel) {
  const Json before = record();
  const std::int64_t level = sa::int_field(before, "level");
  const std::int64_t pack =
      server->core().call([&] { return server::combat::wild_pack_exp(std::max<std::int64_t>(1, level)); });
  ASSERT_GT(pack, 0) << "the development world's wild zones pay a pack at level " << level;
  ASSERT_TRUE(on_store([&](sa::CharacterStore& s, const std::string& id) {
    return sa::handed(sa::add_item(s, id, char_id, items::DISPEL_POTION, 1, false));
  }));
  ASSERT_NO_FATAL_FAILURE(use(items::DISPEL_POTION));
  const auto gained = static_cast<std::int64_t>(std::nearbyint(static_cast<double>(pack) * 0.5));
  const std::int64_t talent = items::dispel_talent(level);
  const auto check = [&](const Json& after) {
    EXPECT_EQ(sa::int_field(after, std::string(rules::skills::TALENT_FIELD)),
              sa::int_field(before, std::string(rules::skills::TALENT_FIELD)) + talent);
    if (sa::int_field(after, "level") == level)
      EXPECT_EQ(sa::int_field(after, "exp"), sa::int_field(before, "exp") + gained);
    else
      EXPECT_GT(sa::int_field(after, "level"), level) << "the experience raised the level";
  };
  check(record());
  restart();
  check(record());
}

// The Zerovi Vadi: the first of the day is spent and marks the day on the stored
// character; a second one the same day is refused and stays in the bag.
TEST_F(DevBagUses, TheZeroviVadiMarksTheServerDayOnce) {
  ASSERT_TRUE(on_store([&](sa::CharacterStore& s, const std::string& id) {
    return sa::handed(sa::add_item(s, id, char_id, items::DRAGON_ROCK, 2, false));
  }));
  ASSERT_NO_FATAL_FAILURE(use(items::DRAGON_ROCK));
  const std::string day = record().value("seal_rock", std::string());
  EXPECT_FALSE(day.empty());
  const std::int64_t slot = slot_of(items::DRAGON_ROCK);
  ASSERT_GE(slot, 0);
  ASSERT_TRUE(p->session().use_item(slot));
  p->wait_for("the second rock refused", [&] {
    for (const std::string& n : p->session().poll_equip_notices())
      if (n == sa::REFUSE_ROCK_TODAY) return true;
    return false;
  });
  EXPECT_EQ(sa::count_items(record(), Json(items::DRAGON_ROCK)), 1);
  restart();
  EXPECT_EQ(record().value("seal_rock", std::string()), day);
  EXPECT_EQ(sa::count_items(record(), Json(items::DRAGON_ROCK)), 1);
}

// The pedlar's Teleport Crystal, named another player in play, sets its user down beside
// that player: the location it is told, and a charge counted on the stored crystal.
TEST_F(DevBagUses, TheTeleportCrystalSetsThePlayerDownBesideAnother) {
  const auto friend_player = test::own_player(*server, "crystalfriend", "Marin", true);
  const std::uint32_t map = friend_player->map();
  const headless::Spot at = friend_player->spot();
  const std::int64_t crystal = items::TELEPORT_CRYSTALS[0];
  ASSERT_TRUE(on_store([&](sa::CharacterStore& s, const std::string& id) {
    return sa::handed(sa::add_item(s, id, char_id, crystal, 1, false));
  }));
  const std::int64_t slot = slot_of(crystal);
  ASSERT_GE(slot, 0);
  ASSERT_TRUE(p->session().use_item(slot, friend_player->character().id));
  const auto beside = static_cast<std::uint32_t>(at.x + items::TELEPORT_BESIDE);
  p->wait_for("the place beside Marin", [&] {
    const auto& told = p->session().location;
    return told && told->map == map && told->x == beside && told->y == at.y;
  });
  EXPECT_EQ(record()["inventory"][std::to_string(slot)]["used"], 1);
}

// The pedlar's Convenience Store, used for its Herbal shop, sells that shop's first row to
// the player wherever it stands, and counts a charge on the stored store.
TEST_F(DevBagUses, TheConvenienceStoreOpensItsShopWhereverThePlayerStands) {
  const std::int64_t store = items::CONVENIENCE_STORES[0];
  ASSERT_TRUE(on_store([&](sa::CharacterStore& s, const std::string& id) {
    return sa::handed(sa::add_item(s, id, char_id, store, 1, false));
  }));
  const std::int64_t slot = slot_of(store);
  ASSERT_GE(slot, 0);
  const auto potions = [&] { return sa::count_items(record(), Json(RED_POTION)); };
  const std::int64_t before = potions();
  constexpr std::int64_t HERBAL = 3;  // the pick whose shop sells the Red Potion first
  ASSERT_TRUE(p->session().use_item(slot, HERBAL));
  p->wait_for("the store's charge",
              [&] { return record()["inventory"][std::to_string(slot)].value("used", 0) == 1; });
  ASSERT_TRUE(p->session().buy(0, 1));
  p->wait_for("the Red Potion bought", [&] { return potions() == before + 1; });
}

// A prisoner's marked Wing Scroll and his Windseeker are refused with the prison's line: he
// stays in his cell, and the scroll with its mark and the Windseeker with its charges are
// kept.
TEST_F(DevBagUses, APrisonerLeavesHisCellByNoWingScrollNorWindseeker) {
  const std::vector<rules::prison::Cell> cells = rules::prison::cells();
  ASSERT_FALSE(cells.empty()) << "the world's prison map has no cells";
  const rules::prison::Cell& cell = cells.front();
  ASSERT_TRUE(on_store([&](sa::CharacterStore& s, const std::string& id) {
    return sa::jail_character(s, id, char_id, 600, cell.index, "test").has_value();
  }));
  auto& s = p->session();
  const auto in_cell = [&] {
    const auto& l = s.location;
    return l && l->map == static_cast<std::uint32_t>(rules::prison::PRISON_MAP) &&
           l->x == static_cast<std::uint32_t>(cell.spot.first) &&
           l->y == static_cast<std::uint32_t>(cell.spot.second);
  };
  p->wait_for("the cell", in_cell);
  constexpr std::int64_t WING_SCROLL = 10000;
  const struct {
    const char* what;
    Json entry;
    std::int64_t target;
  } cases[] = {
      {"a marked Wing Scroll",
       Json{{"type", WING_SCROLL}, {"qty", 1}, {"mark", Json{{"map", 3}, {"x", 100}, {"y", 200}}}}, 0},
      {"a Windseeker", Json{{"type", items::WINDSEEKERS[0]}, {"qty", 1}}, 102},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::int64_t slot = put(c.entry);
    (void)s.poll_equip_notices();
    ASSERT_TRUE(s.use_item(slot, c.target));
    std::vector<std::string> told;
    p->wait_for("the refusal", [&] {
      for (std::string& n : s.poll_equip_notices()) told.push_back(std::move(n));
      return !told.empty();
    });
    EXPECT_EQ(told.front(), rules::prison::NO_TELEPORT);
    EXPECT_EQ(record()["inventory"][std::to_string(slot)], c.entry);
    EXPECT_EQ(record()["location"]["map"], rules::prison::PRISON_MAP);
    EXPECT_TRUE(in_cell());
  }
}

// In a fight (the guard's practice fight) a sack is neither opened nor emptied: each ask is
// answered with the sack's state and the fight's code, its contents kept in it.
TEST_F(DevBagUses, NoSackIsOpenedInAFight) {
  const Json sack{{"type", 49196}, {"qty", 1}, {"sack", Json{{"0", Json{{"type", RED_POTION}, {"qty", 2}}}}}};
  const std::int64_t slot = put(sack);
  auto& s = p->session();
  ASSERT_TRUE(s.talk(test::PRACTICE_ASK.npc));
  ASSERT_TRUE(s.request_fight(test::PRACTICE_ASK.fight));
  ServerCore& core = server->core();
  p->wait_for("the fight", [&] {
    return core.call([&] {
      const server::world::Player* me = core.players().find(char_id);
      return me != nullptr && me->fight.has_value();
    });
  });
  for (const std::int64_t action : {items::SACK_OPEN, items::SACK_TAKE}) {
    SCOPED_TRACE(action);
    const std::uint64_t before = s.sack_version;
    ASSERT_TRUE(s.sack_request(action, slot, 0, action == items::SACK_TAKE ? 2 : 0));
    p->wait_for("the sack's state", [&] { return s.sack_version > before; });
    ASSERT_TRUE(s.sack);
    EXPECT_EQ(s.sack->code, static_cast<std::uint32_t>(items::SACK_IN_BATTLE));
    EXPECT_EQ(s.sack->rows.size(), 1u);
    EXPECT_EQ(record()["inventory"][std::to_string(slot)], sack);
  }
}

// The Buyer takes no Sealed Red Packet with gold in it: the sale is refused, and the packet
// with its gold and the purse are as they were.
TEST_F(DevBagUses, TheBuyerTakesNoSealedRedPacket) {
  constexpr std::int64_t BUYER = 9021;
  const Json packet{{"type", items::SEALED_PACKET}, {"qty", 1}, {"packet", 5000}};
  const std::int64_t slot = put(packet);
  const std::int64_t gold = sa::int_field(record(), "gold");
  auto& s = p->session();
  ASSERT_TRUE(s.talk(BUYER));
  ASSERT_TRUE(s.sell(slot, 1));
  std::vector<client::net::session::Notice> told;
  p->wait_for("the Buyer's answer", [&] {
    for (auto& n : s.poll_sell_notices()) told.push_back(std::move(n));
    return !told.empty();
  });
  EXPECT_EQ(told.front().text, sa::REFUSE_PACKET_SEALED);
  EXPECT_EQ(record()["inventory"][std::to_string(slot)], packet);
  EXPECT_EQ(sa::int_field(record(), "gold"), gold);
}

}  // namespace
}  // namespace ks2::devserver
