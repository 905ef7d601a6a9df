// Steward Aldous and Pedlar Nim on the development server over a real connection: what
// their stores sell lands in the stored bag for its price, the steward lifts a served flood
// mute for its fee, and his renewal of a battle pet is answered (refused, for a new character);
// Forger Hald's store sells the ore of a first craft, which a development purse pays; the
// steward's Magical Crystal used from the bag rolls its pair, the pedlar's Gold Card pays
// into the purse, and the steward's pet eggs and food and the pedlar's portrait do what they
// say.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "client/headless/player.h"
#include "core/files.h"
#include "core/json.h"
#include "rules/chat/mute.h"
#include "rules/forging/costs.h"
#include "rules/forging/rules.h"
#include "rules/forging/wire.h"
#include "rules/items/containers.h"
#include "rules/items/families.h"
#include "rules/items/grants.h"
#include "rules/items/named.h"
#include "rules/items/sacks.h"
#include "rules/pets/pets.h"
#include "server/accounts/bag/bag.h"
#include "server/accounts/bag/counts.h"
#include "server/accounts/character/location.h"
#include "server/accounts/character/mute.h"
#include "server/accounts/crafting/forging.h"
#include "server/accounts/pets/pets.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/devserver_players.h"
#include "tools/devkit/devworld_parts.h"
#include "tools/devserver/accounts.h"
#include "tools/devserver/play.h"
#include "tools/devserver/server.h"

namespace ks2::test {
namespace {

namespace headless = client::headless;
namespace sa = server::accounts;
namespace dw = devkit::world;
using core::Json;

// The row of `type` in the world's shop `shop`.
std::int64_t row_of(std::int64_t shop, std::int64_t type) {
  const Json shops = core::parse_json(core::read_file(world() / "data" / "shops.json"))["shops"];
  for (const Json& s : shops) {
    if (s["id"] != shop) continue;
    for (std::size_t i = 0; i < s["items"].size(); ++i)
      if (s["items"][i]["type"] == type) return static_cast<std::int64_t>(i);
  }
  ADD_FAILURE() << "shop " << shop << " sells no " << type;
  return -1;
}

struct Steward : ::testing::Test {
  void SetUp() override { server = std::make_unique<devserver::DevServer>(players_server(state.path())); }
  void TearDown() override {
    p.reset();
    server.reset();
  }
  // The player of its own account, its stored record changed by `seed`, standing at (x, y) of
  // Amberfield.
  void place(std::int64_t x, std::int64_t y, const std::function<void(Json&)>& seed) {
    p = own_player(*server, "steward", "Stewardee", true);
    id = p->character().id;
    move_to(x, y, seed);
  }
  // The player out of the world, its stored record changed by `seed`, and back at (x, y) of
  // Amberfield.
  void move_to(
      std::int64_t x, std::int64_t y, const std::function<void(Json&)>& seed = [](Json&) {}) {
    p->quit();
    p.reset();
    devserver::ServerCore& core = server->core();
    for (int i = 0; i < 2000 && core.call([&] { return core.players().in_play(id); }); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    on_stored(*server, id, [&](sa::CharacterStore& store, const std::string& who) {
      (void)store.edit(who, id, [&](Json& c) {
        seed(c);
        return true;
      });
      return sa::set_location(store, who, id, 1, x, y) != nullptr;
    });
    p = own_player(*server, "steward", "Stewardee", false);
  }
  // The forge's answer to a request of `service`.
  client::net::session::ServiceResult forged(std::uint32_t service, std::int64_t arg) {
    (void)p->session().poll_forge_results();
    EXPECT_TRUE(p->session().forge_request(service, dw::detail::DEV_FORGER, arg));
    std::vector<client::net::session::ServiceResult> got;
    p->wait_for("the forge's answer", [&] {
      for (auto& r : p->session().poll_forge_results()) got.push_back(std::move(r));
      return !got.empty();
    });
    return got.front();
  }
  Json record() { return stored_record(*server, id); }
  std::int64_t holds(std::int64_t type) {
    return on_stored(*server, id, [&](sa::CharacterStore& s, const std::string& who) {
      return sa::count_items(*s.record(who, id), Json(type));
    });
  }
  // The bag slot holding `type` (-1: none).
  std::int64_t slot_of(std::int64_t type) {
    const Json bag = record()["inventory"];
    for (const auto& [k, e] : bag.items())
      if (e["type"] == type) return std::stoll(k);
    return -1;
  }
  void buy_at(std::int64_t npc, std::int64_t shop, std::int64_t type) {
    const std::int64_t had = holds(type);
    ASSERT_TRUE(p->session().talk(npc));
    ASSERT_TRUE(p->session().request_shop(shop));
    ASSERT_TRUE(p->session().buy(row_of(shop, type), 1));
    p->wait_for("the purchase of " + std::to_string(type), [&] { return holds(type) == had + 1; });
  }

  TempDir state;
  std::unique_ptr<devserver::DevServer> server;
  std::unique_ptr<headless::Player> p;
  std::int64_t id = 0;
};

TEST_F(Steward, TheStoresSellWhatNoOtherPlaceHandsOut) {
  place(2150, 1310, [](Json& c) { c["gold"] = 1000; });
  buy_at(dw::detail::DEV_STEWARD_NPC, dw::detail::DEV_STEWARD_SHOP, rules::items::LOYALTY_STONES[0]);
  EXPECT_EQ(record()["gold"], 1000 - 150);
  p->walk({{2150, 1410}});
  buy_at(dw::detail::DEV_PEDLAR_NPC, dw::detail::DEV_PEDLAR_SHOP, rules::items::SACKS[0].type);
  EXPECT_EQ(record()["gold"], 1000 - 150 - 50);
}

// A player's new character is no forger until it takes up a trade: with a development
// purse, once it has taken up the weapon trade (as Forger Hald's "Take up the weapon
// trade." does), it buys an ore at his own store and his +1 craft goes through: the ore and
// the gold spent, the sword in the bag.
TEST_F(Steward, AFirstCraftAtTheForgeIsPaidWithAnOreOfItsStore) {
  const std::int64_t ore = rules::forging::ore_for(1);
  place(1850, 1150, [](Json& c) { c["gold"] = devserver::DEV_GOLD; });
  EXPECT_FALSE(record().contains("forging_type")) << "a new character bears no trade";
  ASSERT_TRUE(on_stored(*server, id, [&](sa::CharacterStore& s, const std::string& who) {
    return sa::join_forging(s, who, id, "weapon").record.has_value();
  }));
  buy_at(dw::detail::DEV_FORGER, dw::detail::DEV_FORGE_SHOP, ore);
  EXPECT_EQ(record()["gold"], devserver::DEV_GOLD - dw::detail::DEV_ORE_PRICE);
  const std::int64_t ores = holds(ore);
  const std::int64_t sword = dw::detail::DEV_SWORDS;  // the +1 of the character's line (class 0)
  const auto made = forged(rules::forging::CRAFT, sword);
  EXPECT_EQ(made.code, rules::forging::OK) << made.text;
  EXPECT_EQ(holds(ore), ores - 1);
  EXPECT_EQ(holds(sword), 1);
  EXPECT_EQ(record()["gold"],
            devserver::DEV_GOLD - dw::detail::DEV_ORE_PRICE - dw::detail::DEV_FIRST_CRAFT_GOLD);
}

// The forge's window opens on the character's own forging level: every stone a craft of
// its first page asks is sold at Forger Hald's store, and bought there it lands in the bag.
TEST_F(Steward, TheStonesOfTheForgesFirstPageAreSoldAtItsStore) {
  place(1850, 1150, [](Json& c) { c["gold"] = devserver::DEV_GOLD; });
  for (std::int64_t level = devserver::DEV_FORGING_LEVEL;
       level > devserver::DEV_FORGING_LEVEL - rules::forging::PAGE_LEVELS; --level) {
    SCOPED_TRACE(level);
    const std::int64_t stone = rules::forging::craft_cost(level).stone;
    ASSERT_GE(row_of(dw::detail::DEV_FORGE_SHOP, stone), 0);
    buy_at(dw::detail::DEV_FORGER, dw::detail::DEV_FORGE_SHOP, stone);
  }
}

// The Carnelians the Pedlar sells, used from the bag while talking to Master Dorn in the
// Smithy, combine: three coarse ones and his fee become one common Carnelian.
TEST(StewardCarnelians, ThreeCoarseCarneliansCombineAtMasterDorn) {
  TempDir state;
  devserver::DevServer server(players_server(state.path()));
  auto p = own_player(server, "dorn", "Dornee", true);
  const std::int64_t id = p->character().id;
  p->quit();
  p.reset();
  devserver::ServerCore& core = server.core();
  for (int i = 0; i < 2000 && core.call([&] { return core.players().in_play(id); }); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const std::int64_t coarse = rules::items::CARNELIAN_COARSE.front();
  ASSERT_TRUE(on_stored(server, id, [&](sa::CharacterStore& s, const std::string& who) {
    (void)s.edit(who, id, [](Json& c) {
      c["gold"] = 10000;
      return true;
    });
    return sa::handed(sa::add_item(s, who, id, coarse, 3, false)) &&
           sa::set_location(s, who, id, 38, 650, 430) != nullptr;
  }));
  p = own_player(server, "dorn", "Dornee", false);
  const auto count = [&](const std::vector<std::int64_t>& types) {
    return on_stored(server, id, [&](sa::CharacterStore& s, const std::string& who) {
      std::int64_t n = 0;
      for (const std::int64_t t : types) n += sa::count_items(*s.record(who, id), Json(t));
      return n;
    });
  };
  std::int64_t slot = -1;
  const Json bag = stored_record(server, id)["inventory"];
  for (const auto& [k, e] : bag.items())
    if (e["type"] == coarse) slot = std::stoll(k);
  ASSERT_GE(slot, 0);
  ASSERT_TRUE(p->session().talk(rules::items::CARNELIAN_NPC));
  ASSERT_TRUE(p->session().use_item(slot));
  p->wait_for("the combine", [&] { return count(rules::items::CARNELIAN_COMMON) == 1; });
  EXPECT_EQ(count({coarse}), 0);
  EXPECT_EQ(stored_record(server, id)["gold"], 0);
}

// The Magical Crystal of the steward's stores, used from the bag, is spent and rolls its
// pair: the crystal's box comes up with its grade, and the pair waits on the stored
// character for its pick.
TEST_F(Steward, AMagicalCrystalUsedFromTheBagRollsItsPair) {
  const std::int64_t crystal = dw::detail::DEV_ITEM_FIRST + 5;  // Magical Crystal 3
  place(2150, 1310, [](Json& c) { c["gold"] = 1000; });
  buy_at(dw::detail::DEV_STEWARD_NPC, dw::detail::DEV_STEWARD_SHOP, crystal);
  const std::int64_t slot = slot_of(crystal);
  ASSERT_GE(slot, 0);
  (void)p->session().poll_pet_rolls();
  ASSERT_TRUE(p->session().use_item(slot));
  std::vector<client::net::session::StoneRoll> rolls;
  p->wait_for("the crystal's box", [&] {
    for (auto& r : p->session().poll_pet_rolls()) rolls.push_back(std::move(r));
    return !rolls.empty();
  });
  EXPECT_EQ(rolls.front().grade, 3u);
  // The development character carries a blank Magical Stone, so the box offers the save.
  EXPECT_EQ(holds(rules::items::BLANK_STONE), 1);
  EXPECT_NE(rolls.front().can_save, 0u);
  EXPECT_EQ(holds(crystal), 0);
  EXPECT_TRUE(record().contains(std::string(sa::CRYSTAL_ROLL_FIELD)));
}

// The Gold Card Pedlar Nim sells, used from the bag, is spent into the purse: the stored
// gold and the purse the client is told grow by the card's amount.
TEST_F(Steward, AGoldCardOfThePedlarIsUsedIntoThePurse) {
  const std::int64_t card = rules::items::GOLD_CARDS[0].first;
  const std::int64_t amount = rules::items::GOLD_CARDS[0].second;
  place(2150, 1410, [](Json& c) { c["gold"] = 1000; });
  buy_at(dw::detail::DEV_PEDLAR_NPC, dw::detail::DEV_PEDLAR_SHOP, card);
  const std::int64_t paid = record()["gold"].get<std::int64_t>();
  EXPECT_LT(paid, 1000);
  const std::int64_t slot = slot_of(card);
  ASSERT_GE(slot, 0);
  ASSERT_TRUE(p->session().use_item(slot));
  p->wait_for("the card's gold",
              [&] { return p->session().gold == static_cast<std::uint32_t>(paid + amount); });
  EXPECT_EQ(holds(card), 0);
  EXPECT_EQ(record()["gold"], paid + amount);
}

// What a player of a fresh world meets with the steward's pet eggs and food and the
// pedlar's portrait: the hare's egg bought and used hatches a Meadow Hare onto the pet table
// the client is sent, and the chat tells it by name; the Super Green Apple fills the battle pet's intimacy
// and a Mystical Fruit gives it experience, both as the client's table shows; the Constellation Egg opens
// into the Star Hare's egg, which hatches a Star Hare; a portrait raises the reputation of
// the status the client is sent. Each item is spent, and the pets and figures are on the
// stored record.
TEST_F(Steward, ThePetEggsFoodAndPortraitDoWhatTheySay) {
  namespace items = rules::items;
  place(2150, 1310, [](Json& c) { c["gold"] = 5000; });
  const std::size_t had = record().value("pets", Json::array()).size();
  const auto use = [&](std::int64_t type) {
    const std::int64_t slot = slot_of(type);
    ASSERT_GE(slot, 0) << type;
    ASSERT_TRUE(p->session().use_item(slot));
    p->wait_for("the use of " + std::to_string(type), [&] { return holds(type) == 0; });
  };
  const auto pet_row = [&](std::int64_t uid) -> const rules::pets::Pet* {
    for (const auto& pet : p->session().pets)
      if (pet.uid == static_cast<std::uint32_t>(uid)) return &pet;
    return nullptr;
  };
  // An egg bought and used: the pet it hatches, on the client's table, under the next uid.
  const auto hatch = [&](std::int64_t egg, std::int64_t species) {
    const std::int64_t uid = sa::next_pet_uid(record());
    ASSERT_NO_FATAL_FAILURE(use(egg));
    p->wait_for("the hatched pet on the pet table", [&] { return pet_row(uid) != nullptr; });
    EXPECT_EQ(pet_row(uid)->species, static_cast<std::uint32_t>(species));
    // The chat tells what hatched, by the pet's name.
    told_on_chat(*p, pet_row(uid)->name + " hatched from the egg and joins your pets.");
  };

  buy_at(dw::detail::DEV_STEWARD_NPC, dw::detail::DEV_STEWARD_SHOP, dw::detail::DEV_HARE_EGG);
  ASSERT_NO_FATAL_FAILURE(hatch(dw::detail::DEV_HARE_EGG, 1));
  const std::int64_t battle = record()["active_pet"].get<std::int64_t>();
  ASSERT_NE(pet_row(battle), nullptr);

  buy_at(dw::detail::DEV_STEWARD_NPC, dw::detail::DEV_STEWARD_SHOP, items::SUPER_GREEN_APPLE);
  ASSERT_NO_FATAL_FAILURE(use(items::SUPER_GREEN_APPLE));
  p->wait_for("the battle pet's intimacy full", [&] {
    return pet_row(battle)->intimacy == static_cast<std::uint32_t>(rules::pets::MAX_INTIMACY);
  });

  const auto grown = [&] { return std::pair{pet_row(battle)->level, pet_row(battle)->exp}; };
  const auto before = grown();
  buy_at(dw::detail::DEV_STEWARD_NPC, dw::detail::DEV_STEWARD_SHOP, items::MYSTICAL_FRUITS[0].first);
  ASSERT_NO_FATAL_FAILURE(use(items::MYSTICAL_FRUITS[0].first));
  p->wait_for("the fruit's experience", [&] { return grown() != before; });

  buy_at(dw::detail::DEV_STEWARD_NPC, dw::detail::DEV_STEWARD_SHOP, items::CONSTELLATION_EGG);
  ASSERT_NO_FATAL_FAILURE(use(items::CONSTELLATION_EGG));
  EXPECT_EQ(holds(dw::detail::DEV_STAR_HARE_EGG), 1);
  ASSERT_NO_FATAL_FAILURE(hatch(dw::detail::DEV_STAR_HARE_EGG, dw::detail::DEV_STAR_HARE));
  // The highest-growth egg hatches its species at the top of the species' growth range.
  const items::GrowthEgg& top = items::MAX_GROWTH_EGGS[0];
  buy_at(dw::detail::DEV_STEWARD_NPC, dw::detail::DEV_STEWARD_SHOP, top.type);
  ASSERT_NO_FATAL_FAILURE(hatch(top.type, top.species));

  p->walk({{2150, 1410}});
  buy_at(dw::detail::DEV_PEDLAR_NPC, dw::detail::DEV_PEDLAR_SHOP, items::PORTRAITS[0]);
  const std::int64_t reputation = record().value("reputation", std::int64_t{0});
  ASSERT_NO_FATAL_FAILURE(use(items::PORTRAITS[0]));
  p->wait_for("the portrait's reputation", [&] {
    return p->session().vitals && p->session().vitals->reputation ==
                                      static_cast<std::uint32_t>(reputation + items::PORTRAIT_REPUTATION);
  });

  const Json stored = record();
  ASSERT_EQ(stored["pets"].size(), had + 3);
  EXPECT_EQ(stored["pets"][had]["species"], 1);
  EXPECT_EQ(stored["pets"][had + 1]["species"], dw::detail::DEV_STAR_HARE);
  EXPECT_EQ(stored["pets"][had + 2]["species"], top.species);
  const Json* fed = nullptr;
  for (const Json& pet : stored["pets"])
    if (pet["uid"] == battle) fed = &pet;
  ASSERT_NE(fed, nullptr);
  EXPECT_EQ((*fed)["intimacy"], rules::pets::MAX_INTIMACY);
  EXPECT_EQ(stored["reputation"], reputation + items::PORTRAIT_REPUTATION);
}

TEST_F(Steward, TheStewardLiftsAServedMuteForItsFee) {
  const rules::chat::MuteTerm first = rules::chat::MUTE_TERMS[0];
  place(2150, 1310, [&](Json& c) {
    c["gold"] = first.fee + 5;
    c["mute"] = Json{{"offenses", 1}, {"since", 1'000'000}, {"reason", "flood"}};
  });
  ASSERT_TRUE(p->session().talk(dw::detail::DEV_STEWARD_NPC));
  ASSERT_TRUE(p->session().request_unmute(dw::detail::DEV_STEWARD_NPC));
  p->wait_for("the mute lifted", [&] { return !rules::chat::mute_state(record()).muted; });
  EXPECT_EQ(record()["gold"], 5);
}

TEST_F(Steward, ANewCharactersRenewalIsRefusedWithItsReason) {
  place(2150, 1310, [](Json&) {});
  ASSERT_TRUE(p->session().talk(dw::detail::DEV_STEWARD_NPC));
  (void)p->session().poll_pet_reborn_acks();
  ASSERT_TRUE(p->session().request_pet_reborn(0));
  std::vector<std::int64_t> reasons;
  p->wait_for("the renewal's answer", [&] {
    for (const auto& a : p->session().poll_pet_reborn_acks()) reasons.push_back(a.reason);
    return !reasons.empty();
  });
  EXPECT_NE(reasons.front(), 0);
}

}  // namespace
}  // namespace ks2::test
