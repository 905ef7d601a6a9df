// The items family through the router on a real character store: an item use does what
// the store's operation says and spends the item only then, a potion's heal lands on the
// stored bars and outlives the store's reopening, a Windseeker's charge is counted on the
// stored entry, a Teleport Crystal sets its user down beside the player it names and a spouse ring beside
// the spouse, a dropped
// stack leaves the stored bag, and a quest item thrown away at a
// Buyer is refused or sends its quest back as the quest items' operation decides. A reset
// stone on a pet is worked and spent by the pet operation; a flask's draws are counted on
// its stored entry; a Red Packet seals gold from the stored purse and its sealed packet
// opens into it. A timed item runs its timer on the stored record, and no teleport item
// works on the Guild War's battleground; a shape potion puts its shape on and the
// Reductive Potion takes it off. A Magical Crystal rolls its pair for the pick, and a use on
// a pet or on the stat points answers that table too. The pet food, the portraits and the
// eggs give what they say on the stored record. Uses of items the store does not know, and
// plain sales, are passed on.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>

#include "core/bytes.h"
#include "proto/bodies.h"
#include "proto/codes.h"
#include "proto/messages.h"
#include "rules/events/levels.h"
#include "rules/events/table.h"
#include "rules/friends/bonds.h"
#include "rules/friends/store.h"
#include "rules/guildwar/arena.h"
#include "rules/items/bond.h"
#include "rules/items/families.h"
#include "rules/items/grants.h"
#include "rules/items/named.h"
#include "rules/mines/table.h"
#include "rules/pets/crystals.h"
#include "rules/pets/pets.h"
#include "rules/prison/sentence.h"
#include "rules/quests/definitions.h"
#include "rules/shapeshift/table.h"
#include "server/accounts/bag/counts.h"
#include "server/accounts/bag/item_uses.h"
#include "server/accounts/money/packets.h"
#include "server/accounts/pets/pets.h"
#include "server/accounts/store/record.h"
#include "server/serve/handlers/families.h"
#include "tests/server/serve/serve_fixture.h"

namespace ks2::server::serve {
namespace {

using namespace test_fixture;
using accounts::test_fixture::CHAR;
using accounts::test_fixture::RED;
using core::Json;
namespace ns = proto;
namespace sa = accounts;

constexpr std::int64_t POTION = 7001;  // 150 HP
constexpr std::int64_t VIT_GEM = 49000;
constexpr std::int64_t WINDSEEKER = 49156;
constexpr std::int64_t MANES = 17010;  // a reset stone: a pet's spent points back
constexpr std::int64_t LETTER = 777;   // a marked quest item of the fake item rules
constexpr std::int64_t BUYER = 700, FAR_BUYER = 701;
constexpr std::int64_t PRIEST = 321;  // takes the stat gem

struct Items : ServeRig {
  Router router;
  void SetUp() override {
    ServeRig::SetUp();
    rules::quests::testing::reset();
    Json potion = entry(POTION, "Red Potion");
    potion["restore"] = Json{{"hp", 150}};
    put_items("items.json", Json::array({potion}));
    // A Buyer beside the character, one far away, the priest a stat gem is handed to, and
    // the NPC whose road hands the letter out while quest 50 stands at its first stage.
    put_json("npcs.json", Json::parse(R"({"npcs": [
      {"id": 700, "map": "Map001", "x": 1700, "y": 1250, "dialogue": {"nodes": {"a": {"choices": [
        {"dispose": true}]}}}},
      {"id": 701, "map": "Map001", "x": 6000, "y": 6000, "dialogue": {"nodes": {"a": {"choices": [
        {"dispose": true}]}}}},
      {"id": 321, "map": "Map001", "x": 1700, "y": 1300, "dialogue": {"nodes": {"a": {"choices": [
        {"use_item": [49000]}]}}}},
      {"id": 1, "dialogue": {"start": [{"if_quest": {"50": "active:1"}, "node": "give"}],
        "nodes": {"give": {"give_item": {"type": 777}}}}}]})"));
    rules::npcgate::testing::reset();
    put_json("quests.json", Json::parse(R"({"quests": [{"id": 50, "name": "The Lost Ring", "stages": [
      {"kind": "talk", "objective": "Meet Tom"}, {"kind": "talk", "objective": "Ask Old Tom"},
      {"kind": "talk"}, {"kind": "collect", "item": 777}]}]})"));
    router.add(item_rows());
    bag() = Json::object();
    session.talk = BUYER;
  }
  void TearDown() override {
    rules::pets::reset_cache();
    rules::quests::testing::reset();
    rules::events::testing::reset();
    rules::events::testing::set_spots_path(std::nullopt);
    ServeRig::TearDown();
  }
  std::vector<Answer> use(std::int64_t slot, std::int64_t target = 0, Routed* why = nullptr) {
    return ask(router, ns::OP_STATUS, ns::SUB_INVENTORY_USE,
               core::ByteWriter()
                   .u32(0)
                   .u32(static_cast<std::uint32_t>(slot))
                   .u32(static_cast<std::uint32_t>(target))
                   .take(),
               why);
  }
  std::vector<Answer> dispose(std::int64_t slot, std::uint8_t step, Routed* why = nullptr) {
    return ask(router, ns::OP_SHOP, ns::SUB_SELL,
               core::ByteWriter().u16(9).u16(static_cast<std::uint16_t>(slot)).u8(step).take(), why);
  }
  // The text of the bag's refusal line, or nothing when none went out.
  static std::optional<std::string> refusal(const std::vector<Answer>& out) {
    const Answer* a = find(out, ns::OP_STATUS, ns::SUB_EQUIP_REFUSE);
    if (!a || a->body.size() < 5) return std::nullopt;
    return std::string(a->body.begin() + 4, a->body.end() - 1);
  }
  // The Buyer's answer code and text.
  // Pup, the battle pet of the uses on a pet: level 1, 6 points in strength, 100 of life
  // span, and `more`.
  static Json pup(const Json& more) {
    Json p{{"uid", 1},
           {"name", "Pup"},
           {"level", 1},
           {"allocated", Json{{"str", 6}, {"vit", 0}, {"dex", 0}, {"int", 0}}},
           {"lifespan", 100}};
    p.update(more);
    return p;
  }
  // The pet-stone answer, or nothing when none went out.
  static std::optional<rules::petres::Ack> pet_answer(const std::vector<Answer>& out) {
    const Answer* a = find(out, ns::OP_STATUS_TABLE, ns::SUB_STONE_ACK);
    return a ? rules::petres::parse_ack(a->body) : std::nullopt;
  }
  static std::pair<std::uint32_t, std::string> buyer(const std::vector<Answer>& out) {
    const Answer* a = find(out, ns::OP_SHOP, ns::SUB_SELL_RESULT);
    if (!a || a->body.size() < 4) return {99, ""};
    return {core::load_u32(a->body.data()), std::string(a->body.begin() + 4, a->body.end())};
  }
  static std::int64_t bar(const std::vector<Answer>& out, std::uint16_t sub) {
    const Answer* a = find(out, ns::OP_VITALS, sub);
    return a ? static_cast<std::int32_t>(core::load_u32(a->body.data())) : -1;
  }
};

TEST_F(Items, TheRowsStopShortBodiesAndOtherStages) {
  bag()["0"] = Json{{"type", POTION}, {"qty", 2}};
  live()["hp"] = 100;
  struct Case {
    const char* what;
    std::uint16_t op, sub;
    core::Bytes body;
    Stage stage;
    Routed why;
  };
  const Case cases[] = {
      {"a use of four bytes", ns::OP_STATUS, ns::SUB_INVENTORY_USE, core::ByteWriter().u32(0).take(),
       Stage::World, Routed::SHORT},
      {"a drop of two bytes", ns::OP_STATUS, ns::SUB_INVENTORY_DROP, {0, 0}, Stage::World, Routed::SHORT},
      {"a use at the roster", ns::OP_STATUS, ns::SUB_INVENTORY_USE, core::ByteWriter().u32(0).u32(0).take(),
       Stage::Roster, Routed::STAGE},
      {"a drop at the roster", ns::OP_STATUS, ns::SUB_INVENTORY_DROP, core::ByteWriter().u32(0).take(),
       Stage::Roster, Routed::STAGE},
  };
  for (const Case& c : cases) {
    session.stage = c.stage;
    Routed why{};
    ask(router, c.op, c.sub, c.body, &why);
    EXPECT_EQ(why, c.why) << c.what;
    EXPECT_EQ(bag()["0"]["qty"], 2) << c.what;
    EXPECT_EQ(live()["hp"], 100) << c.what;
  }
}

TEST_F(Items, AUseTheOperationRefusesKeepsTheItem) {
  struct Case {
    const char* what;
    std::int64_t type;
    std::int64_t hp;
    std::int64_t target;
    std::string_view why;
  };
  const Case cases[] = {
      {"a stat gem with no points allocated", VIT_GEM, 100, PRIEST, sa::REFUSE_NO_POINTS},
      {"a stat gem used from the bag", VIT_GEM, 100, 0, sa::REFUSE_GIVE_TO_PRIEST},
      {"a stat gem handed to an NPC that does not take it", VIT_GEM, 100, BUYER, sa::REFUSE_GIVE_TO_PRIEST},
      {"a potion for a pet the character lacks", POTION, 100, 9, sa::REFUSE_NO_PET},
      {"a reset stone for a pet the character lacks", MANES, 100, 9, sa::REFUSE_NO_BATTLE_PET},
  };
  for (const Case& c : cases) {
    bag()["3"] = Json{{"type", c.type}, {"qty", 2}};
    live()["hp"] = c.hp;
    live()["allocated"] = Json{{"str", 0}, {"vit", 0}, {"dex", 0}, {"int", 0}};
    session.talk = c.target == PRIEST ? PRIEST : BUYER;
    Routed why{};
    const std::vector<Answer> out = use(3, c.target, &why);
    EXPECT_EQ(why, Routed::SERVED) << c.what;
    const auto pet = pet_answer(out);
    EXPECT_EQ(pet ? std::optional(pet->text) : refusal(out), std::string(c.why)) << c.what;
    EXPECT_EQ(bag()["3"]["qty"], 2) << c.what;
    EXPECT_EQ(live()["hp"], c.hp) << c.what;
  }
}

TEST_F(Items, APotionsHealLandsOnTheStoredBarsAndOutlivesAReopening) {
  bag()["0"] = Json{{"type", POTION}, {"qty", 2}};
  live()["hp"] = 100;
  const std::vector<Answer> out = use(0);
  EXPECT_FALSE(refusal(out));
  EXPECT_EQ(bar(out, ns::SUB_VITALS_HP), 250);
  EXPECT_NE(find(out, ns::OP_STATUS, ns::SUB_INVENTORY_DELTA), nullptr);
  EXPECT_NE(find(out, ns::OP_STATUS, ns::SUB_INVENTORY), nullptr);
  EXPECT_EQ(live()["hp"], 250);
  EXPECT_EQ(bag()["0"]["qty"], 1);
  reopen(nullptr);
  EXPECT_EQ(live()["hp"], 250);
  EXPECT_EQ(bag()["0"]["qty"], 1);
}

// A stack stored past what the wire carries is used and told at the count its showing gives.
TEST_F(Items, AUseOfAStackStoredPastTheWiresCountIsToldAsShown) {
  bag()["0"] = Json{{"type", POTION}, {"qty", std::int64_t{1} << 40}};
  live()["hp"] = 100;
  std::vector<Answer> out;
  ASSERT_NO_THROW(out = use(0));
  EXPECT_FALSE(refusal(out));
  EXPECT_NE(find(out, ns::OP_STATUS, ns::SUB_INVENTORY_DELTA), nullptr);
  EXPECT_EQ(live()["hp"], 250);
}

// A Source fills the stored reserve, which tops the bar up at once; the reserve push says
// what it holds then.
TEST_F(Items, ASourceFillsTheStoredReserveAndTellsIt) {
  constexpr std::int64_t HP_SOURCE = 49176;  // 999999 HP
  put_items("items.json", Json::array({entry(HP_SOURCE, "Source of Life")}));
  bag()["0"] = Json{{"type", HP_SOURCE}, {"qty", 1}};
  live()["hp"] = 1;
  const std::vector<Answer> out = use(0);
  EXPECT_FALSE(refusal(out));
  const Answer* told = find(out, ns::OP_STATUS, ns::SUB_RESERVE);
  ASSERT_NE(told, nullptr);
  const auto reserve = proto::read_reserve(told->body);
  ASSERT_TRUE(reserve);
  EXPECT_EQ(reserve->hp, live()["reserve"]["hp"].get<std::uint32_t>());
  EXPECT_LT(reserve->hp, 999999u) << "the bar took from it";
  EXPECT_EQ(reserve->hp_cap, 999999u);
  EXPECT_GT(bar(out, ns::SUB_VITALS_HP), 1);
  // A restorative moves no reserve.
  put_items("items.json", Json::array({[] {
              Json potion = entry(POTION, "Red Potion");
              potion["restore"] = Json{{"hp", 150}};
              return potion;
            }()}));
  bag()["1"] = Json{{"type", POTION}, {"qty", 1}};
  live()["hp"] = 1;
  EXPECT_EQ(find(use(1), ns::OP_STATUS, ns::SUB_RESERVE), nullptr);
}

TEST_F(Items, AResetStoneOnAPetIsStoredAndSpent) {
  live()["pets"] = Json::array({Json{{"uid", 1},
                                     {"name", "Pup"},
                                     {"level", 1},
                                     {"allocated", Json{{"str", 6}, {"vit", 0}, {"dex", 0}, {"int", 0}}},
                                     {"unspent_points", 4},
                                     {"lifespan", 100}}});
  bag()["2"] = Json{{"type", MANES}, {"qty", 2}};
  Routed why{};
  const std::vector<Answer> out = use(2, 1, &why);
  EXPECT_EQ(why, Routed::SERVED);
  EXPECT_FALSE(refusal(out));
  EXPECT_NE(find(out, ns::OP_STATUS, ns::SUB_INVENTORY_DELTA), nullptr);
  reopen(nullptr);
  EXPECT_EQ(bag()["2"]["qty"], 1);
  EXPECT_EQ(live()["pets"][0]["unspent_points"], 10);
}

// A use that changes a pet or the character's stat points answers the table an open pet or
// status window reads, beside the bag.
TEST_F(Items, AUseOnAPetOrTheStatPointsPushesItsTable) {
  const struct {
    const char* what;
    std::int64_t type;
    std::int64_t target;
    std::uint16_t table;
  } cases[] = {
      {"a reset stone on a pet", MANES, 1, ns::SUB_PET_LIST},
      {"a potion on a pet", POTION, 1, ns::SUB_PET_LIST},
      {"a stat gem handed to the priest", VIT_GEM, PRIEST, ns::SUB_STATUS_TABLE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    live()["pets"] = Json::array({pup({{"hp", 1}, {"unspent_points", 4}})});
    live()["allocated"] = Json{{"str", 0}, {"vit", 5}, {"dex", 0}, {"int", 0}};
    bag()["2"] = Json{{"type", c.type}, {"qty", 2}};
    session.talk = c.target == PRIEST ? PRIEST : BUYER;
    const std::vector<Answer> out = use(2, c.target);
    EXPECT_FALSE(refusal(out)) << refusal(out).value_or("");
    EXPECT_NE(find(out, ns::OP_STATUS_TABLE, c.table), nullptr);
    EXPECT_EQ(bag()["2"]["qty"], 1);
    // Handed over at the priest, the gem says what it gave.
    const bool told = std::ranges::any_of(out, [](const Answer& a) {
      const core::Bytes& b = a.body;
      return std::string(b.begin(), b.end()).find("You hand over the ") != std::string::npos;
    });
    EXPECT_EQ(told, c.target == PRIEST);
  }
}

// A Magical Crystal used from the bag is spent, its pair kept on the stored character and
// its box shown; used again while that pair waits for its pick, it stays and the same box
// comes back.
TEST_F(Items, AMagicalCrystalFromTheBagRollsItsPairAndKeepsItForThePick) {
  constexpr std::int64_t CRYSTAL = 7006;
  Json potion = entry(POTION, "Red Potion");
  potion["restore"] = Json{{"hp", 150}};
  put_items("items.json", Json::array({potion, entry(CRYSTAL, "Magical Crystal 3")}));
  bag()["4"] = Json{{"type", CRYSTAL}, {"qty", 2}};
  const std::vector<Answer> first = use(4);
  EXPECT_FALSE(refusal(first));
  const Answer* box = find(first, ns::OP_STATUS_TABLE, ns::SUB_STONE_ROLL);
  ASSERT_NE(box, nullptr);
  reopen(nullptr);
  EXPECT_EQ(bag()["4"]["qty"], 1);
  ASSERT_TRUE(live().contains(std::string(sa::CRYSTAL_ROLL_FIELD)));
  const Json pair = live()[std::string(sa::CRYSTAL_ROLL_FIELD)];
  const std::vector<Answer> again = use(4);
  const Answer* shown = find(again, ns::OP_STATUS_TABLE, ns::SUB_STONE_ROLL);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->body, box->body);
  EXPECT_EQ(bag()["4"]["qty"], 1);
  EXPECT_EQ(live()[std::string(sa::CRYSTAL_ROLL_FIELD)], pair);
}

// The crystal's box says only what it offers: to a pet that already took a crystal of its
// grade it suggests a save only while the bag holds a blank Magical Stone to save to.
TEST_F(Items, TheCrystalBoxSuggestsASaveOnlyWithABlankStone) {
  namespace pr = rules::petres;
  constexpr std::int64_t CRYSTAL = 7006;
  put_items("items.json", Json::array({entry(CRYSTAL, "Magical Crystal 3")}));
  const struct {
    bool blank;
    const char* line;
  } cases[] = {{false, "Pup already took a Magical Crystal 3."},
               {true, "Pup already took a Magical Crystal 3. Save it to a Magical Stone instead."}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.blank);
    live()["pets"] = Json::array({pup({{"stones", Json::array({Json{{"grade", 3}, {"direct", true}}})}})});
    live()["active_pet"] = 1;
    live().erase(std::string(sa::CRYSTAL_ROLL_FIELD));
    bag() = Json{{"4", Json{{"type", CRYSTAL}, {"qty", 1}}}};
    if (c.blank) bag()["5"] = Json{{"type", rules::items::BLANK_STONE}, {"qty", 1}};
    const std::vector<Answer> out = use(4);
    const Answer* box = find(out, ns::OP_STATUS_TABLE, ns::SUB_STONE_ROLL);
    ASSERT_NE(box, nullptr) << refusal(out).value_or("");
    const auto roll = pr::parse_roll(box->body);
    ASSERT_TRUE(roll);
    EXPECT_FALSE(roll->can_add);
    EXPECT_EQ(roll->can_save, c.blank);
    EXPECT_EQ(roll->refusal, c.line);
  }
}

// A Stone of Loyalty and the Phoenix Stones on a pet: what the stone changes is stored and
// outlives a reopening, and the stone is spent only then.
TEST_F(Items, APetsLoyaltyAndLifeSpanStonesAreStoredAndSpentOnlyWhenTheyWork) {
  constexpr std::int64_t LOYALTY = 40019, PHOENIX = 83030, SUPER_PHOENIX = 180032;
  const struct {
    const char* what;
    std::int64_t type;
    std::int64_t loyalty, span;
    bool spent;
    const char* field;
    std::int64_t low, high;  // the field's stored value after the use, both ends included
  } cases[] = {
      {"loyalty back to full", LOYALTY, 40, 100, true, "loyalty", 100, 100},
      {"loyalty already full", LOYALTY, 100, 100, false, "loyalty", 100, 100},
      {"a Phoenix Stone adds to the span", PHOENIX, 100, 100, true, "lifespan", 3100, 5100},
      {"a Phoenix Stone on a long span", PHOENIX, 100, 10000, false, "lifespan", 10000, 10000},
      {"a Super Phoenix Stone sets the span", SUPER_PHOENIX, 100, 20, true, "lifespan", 12000, 13000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    live()["pets"] = Json::array({Json{{"uid", 1},
                                       {"name", "Pup"},
                                       {"level", 1},
                                       {"intimacy", 100},
                                       {"loyalty", c.loyalty},
                                       {"lifespan", c.span}}});
    bag()["2"] = Json{{"type", c.type}, {"qty", 2}};
    rig->save(id);
    Routed why{};
    const std::vector<Answer> out = use(2, 1, &why);
    EXPECT_EQ(why, Routed::SERVED);
    EXPECT_FALSE(refusal(out));
    const auto answer = pet_answer(out);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->code, c.spent ? rules::petres::ACK_OK : rules::petres::ACK_REFUSED);
    EXPECT_EQ(answer->action,
              c.type == LOYALTY ? rules::petres::ACTION_LOYALTY : rules::petres::ACTION_LIFESPAN);
    reopen(nullptr);
    EXPECT_EQ(bag()["2"]["qty"], c.spent ? 1 : 2);
    EXPECT_GE(live()["pets"][0][c.field].get<std::int64_t>(), c.low);
    EXPECT_LE(live()["pets"][0][c.field].get<std::int64_t>(), c.high);
  }
}

// A Magical Crystal and the items worked on a pet are answered on the pet-stone answer, its
// action naming the item's kind and its line the notice box's: the words of the change, or the
// refusal with the item kept. None of them works while a fight runs.
TEST_F(Items, APetItemsUseIsAnsweredWithItsActionAndNoneWorksInAFight) {
  namespace pr = rules::petres;
  constexpr std::int64_t CRYSTAL = 7006, LOYALTY = 40019, PHOENIX = 83030;
  const std::int64_t eye = rules::items::DRAGON_EYES[0];
  put_items("items.json", Json::array({entry(CRYSTAL, "Magical Crystal 3")}));
  const Json saved{{"grade", 2}, {"lines", Json::array({Json::array({"fire", 5})})}, {"perfect", false}};
  const struct {
    const char* what;
    std::int64_t type;
    bool fighting;
    std::uint32_t action, code;
    std::string text;
  } cases[] = {
      {"a saved stone", pr::SAVED_STONE, false, pr::ACTION_USE, pr::ACK_OK, "Pup takes the stone's lines."},
      {"a Didori Daz", eye, false, pr::ACTION_GROWTH, pr::ACK_OK, "Pup's growth rises to 1.300."},
      {"a reset stone", MANES, false, pr::ACTION_RESET, pr::ACK_OK, "Pup is reset."},
      {"a Stone of Loyalty", LOYALTY, false, pr::ACTION_LOYALTY, pr::ACK_OK, "Pup's loyalty is restored."},
      {"a reset stone in a fight", MANES, true, pr::ACTION_RESET, pr::ACK_REFUSED,
       std::string(pr::REFUSE_FIGHT)},
      {"a Phoenix Stone in a fight", PHOENIX, true, pr::ACTION_LIFESPAN, pr::ACK_REFUSED,
       std::string(pr::REFUSE_FIGHT)},
      {"a Magical Crystal in a fight", CRYSTAL, true, pr::ACTION_ROLL, pr::ACK_REFUSED,
       std::string(pr::REFUSE_FIGHT)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    live()["pets"] = Json::array({pup({{"growth", 1.2}, {"intimacy", 100}, {"loyalty", 40}})});
    live()["active_pet"] = 1;
    live().erase(std::string(sa::CRYSTAL_ROLL_FIELD));
    bag()["2"] = Json{{"type", c.type}, {"qty", 2}};
    if (c.type == pr::SAVED_STONE) bag()["2"]["stone"] = saved;
    if (c.fighting) session.fight = 7;
    const std::vector<Answer> out = use(2, 1);
    session.fight.reset();
    const auto answer = pet_answer(out);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->action, c.action);
    EXPECT_EQ(answer->code, c.code);
    EXPECT_EQ(answer->text, c.text);
    EXPECT_FALSE(refusal(out));
    EXPECT_EQ(bag()["2"]["qty"], c.code == pr::ACK_OK ? 1 : 2);
    EXPECT_FALSE(live().contains(std::string(sa::CRYSTAL_ROLL_FIELD)));
  }
}

// The pet food, the portraits and the eggs used from the bag, each on the stored record: the
// Super Green Apple fills the battle pet's intimacy, a fruit gives it experience, a portrait
// gives reputation, a tier egg opens into the egg of a species of its tier (the Saint egg
// leaves two out), a pet egg hatches its species (a highest-growth egg at the top of its
// range) and the chat tells the pet's name, each spent and answered with the table an open
// window reads; what cannot work (no battle pet, nothing more to take, no species to open
// into, a full page) keeps the item.
TEST_F(Items, PetFoodPortraitsAndEggsDoWhatTheySayOnTheStoredRecord) {
  constexpr std::int64_t APPLE = 541, FRUIT = 49166, PORTRAIT = 84014;  // 4000 pet exp; 50 reputation
  constexpr std::int64_t SAINT_EGG = 593, DEITY_EGG = 592, MAX_GROWTH_EGG = 9401;  // species 81
  constexpr std::int64_t HARE_EGG = 88100, DRAGON_EGG = 88200, TIGER_EGG = 88300;
  Json rows = Json::array();
  for (const std::int64_t egg : {HARE_EGG, DRAGON_EGG, TIGER_EGG}) {
    Json e = entry(egg, "Pet Egg");
    e["stackable"] = false;
    rows.push_back(e);
  }
  put_items("items.json", rows);
  put_json("pets.json", Json::parse(R"({"pets": [
      {"id": 1, "name": "Hare", "tier": "tier1", "egg": 88100, "growth": [1.0, 1.2]},
      {"id": 81, "name": "Tri-Head Dragon", "tier": "saint", "egg": 88200, "growth": [1.1, 1.4]},
      {"id": 82, "name": "Golden Tiger", "tier": "saint", "egg": 88300}]})"));
  rules::pets::reset_cache();
  const Json pup{{"uid", 1}, {"species", 1},    {"name", "Pup"},   {"level", 1},
                 {"exp", 0}, {"lifespan", 100}, {"intimacy", 100}, {"loyalty", 100}};
  enum Page { BATTLE_PET, NO_BATTLE_PET, FOND_PET, FULL_PAGE };
  const struct {
    const char* what;
    std::int64_t type;
    Page page;
    std::optional<std::string> refusal;
    std::uint16_t table;  // the status family's table pushed (0: none)
    std::function<void(const Json& stored)> check;
    std::vector<std::string> told = {};  // the System lines on the chat
  } cases[] = {
      {"the apple", APPLE, BATTLE_PET, std::nullopt, ns::SUB_PET_LIST,
       [](const Json& c) { EXPECT_EQ(c["pets"][0]["intimacy"], rules::pets::MAX_INTIMACY); }},
      {"the apple on a pet as fond as can be", APPLE, FOND_PET, "Pup" + std::string(sa::REFUSE_INTIMACY_FULL),
       0, nullptr},
      {"the apple without a battle pet", APPLE, NO_BATTLE_PET, std::string(sa::REFUSE_NO_BATTLE_PET), 0,
       nullptr},
      {"a fruit", FRUIT, BATTLE_PET, std::nullopt, ns::SUB_PET_LIST,
       [](const Json& c) {
         const Json& pet = c["pets"][0];
         EXPECT_TRUE(pet["level"].get<std::int64_t>() > 1 || pet["exp"] == 4000) << pet.dump();
       }},
      {"a fruit without a battle pet", FRUIT, NO_BATTLE_PET, std::string(sa::REFUSE_NO_BATTLE_PET), 0,
       nullptr},
      {"a portrait", PORTRAIT, NO_BATTLE_PET, std::nullopt, ns::SUB_STATUS_TABLE,
       [](const Json& c) { EXPECT_EQ(c["reputation"], 70); }},
      {"the Saint egg opens into the one species it keeps", SAINT_EGG, NO_BATTLE_PET, std::nullopt, 0,
       [=](const Json& c) {
         EXPECT_EQ(sa::count_items(c, Json(DRAGON_EGG)), 1);
         EXPECT_EQ(sa::count_items(c, Json(TIGER_EGG)), 0);
       }},
      {"a tier with no species", DEITY_EGG, NO_BATTLE_PET, std::string(sa::REFUSE_NO_USE), 0, nullptr},
      {"a pet egg hatches",
       HARE_EGG,
       BATTLE_PET,
       std::nullopt,
       ns::SUB_PET_LIST,
       [](const Json& c) {
         ASSERT_EQ(c["pets"].size(), 2u);
         EXPECT_EQ(c["pets"][1]["species"], 1);
         EXPECT_EQ(c["pets"][1]["uid"], 2);
       },
       {"Hare hatched from the egg and joins your pets."}},
      {"a highest-growth egg hatches at the top",
       MAX_GROWTH_EGG,
       NO_BATTLE_PET,
       std::nullopt,
       ns::SUB_PET_LIST,
       [](const Json& c) {
         EXPECT_EQ(c["pets"][1]["species"], 81);
         EXPECT_DOUBLE_EQ(c["pets"][1]["growth"].get<double>(), 1.4);
       },
       {"Tri-Head Dragon hatched from the egg and joins your pets."}},
      {"a pet egg on a full page", HARE_EGG, FULL_PAGE, std::string(sa::REFUSE_PETS_FULL), 0, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    live()["pets"] = Json::array({pup});
    live()["active_pet"] = c.page == NO_BATTLE_PET ? Json() : Json(1);
    if (c.page == FOND_PET) live()["pets"][0]["intimacy"] = rules::pets::MAX_INTIMACY;
    for (std::int64_t uid = 2; c.page == FULL_PAGE && uid <= sa::MAX_PETS; ++uid) {
      Json more = pup;
      more["uid"] = uid;
      live()["pets"].push_back(more);
    }
    live()["next_pet_uid"] = static_cast<std::int64_t>(live()["pets"].size()) + 1;
    live()["reputation"] = 20;
    bag() = Json{{"3", Json{{"type", c.type}, {"qty", 1}}}};
    rig->save(id);
    const Json before = live();
    const std::vector<Answer> out = use(3);
    EXPECT_EQ(refusal(out), c.refusal);
    EXPECT_EQ(system_lines(out), c.told) << "a hatch is told on the chat, nothing else is";
    if (c.table != 0) {
      EXPECT_NE(find(out, ns::OP_STATUS_TABLE, c.table), nullptr);
    }
    reopen(nullptr);
    if (c.refusal) {
      EXPECT_EQ(live()["pets"], before["pets"]);
      EXPECT_EQ(bag()["3"]["type"], c.type) << "the item stays";
      continue;
    }
    EXPECT_EQ(sa::count_items(live(), Json(c.type)), 0) << "the item is spent";
    c.check(live());
  }
}

// Three Carnelians of a grade and the fee, handed to the Workshop's NPC who combines them,
// become one of the next grade: stored, and refused with nothing moved away from that NPC,
// short of gold or short of Carnelians.
TEST_F(Items, CarneliansCombineIntoTheNextGradeOnlyAtTheirNpc) {
  constexpr std::int64_t COARSE = 38001, CARNELIAN_NPC = 209;
  put_json("npcs.json", Json::parse(R"({"npcs": [{"id": 209, "map": "Map001", "x": 1700, "y": 1250}]})"));
  rules::npcgate::testing::reset();
  const struct {
    const char* what;
    std::int64_t talk, qty, gold;
    bool made;
  } cases[] = {
      {"another NPC", BUYER, 3, 20000, false},
      {"short of gold", CARNELIAN_NPC, 3, 9999, false},
      {"two Carnelians", CARNELIAN_NPC, 2, 20000, false},
      {"the combine", CARNELIAN_NPC, 3, 20000, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    bag() = Json{{"0", Json{{"type", COARSE}, {"qty", c.qty}}}};
    live()["gold"] = c.gold;
    rig->save(id);
    session.talk = c.talk;
    const std::vector<Answer> out = use(0);
    reopen(nullptr);
    EXPECT_EQ(live()["gold"], c.made ? c.gold - 10000 : c.gold);
    std::int64_t coarse = 0, common = 0;  // the common grade: 38019 to 38053
    for (const auto& [slot, e] : bag().items()) {
      const std::int64_t t = e.value("type", std::int64_t{0}), n = e.value("qty", std::int64_t{1});
      if (t == COARSE) coarse += n;
      if (t >= 38019 && t <= 38053) common += n;
    }
    EXPECT_EQ(coarse, c.made ? 0 : c.qty);
    EXPECT_EQ(common, c.made ? 1 : 0);
    EXPECT_EQ(refusal(out).has_value(), !c.made);
  }
}

TEST_F(Items, AWindseekersChargeIsStoredAndItCarriesTheCharacter) {
  rules::events::testing::reset();
  put_json("events.json", Json::parse(R"({"events": {"hurricane": {"id": 5, "levels": [
      {"n": 1, "map": 20, "fight": 1, "exp": 1}]}}})"));
  rules::events::testing::set_spots_path(
      put_json("hurricane_spots.json", Json::parse(R"({"020": [[300, 400]]})")));
  bag()["5"] = Json{{"type", WINDSEEKER}, {"qty", 1}};
  players.enter({.character = CHAR, .name = "Ab", .spot = {1, 1650, 1250}});
  const std::vector<Answer> out = use(5, 101);
  EXPECT_FALSE(refusal(out));
  const Answer* moved = find(out, ns::OP_WORLD, ns::SUB_LOCATION_STATE);
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(moved->body, core::ByteWriter().u32(20).u32(300).u32(400).take());
  // The world record holds the character where the charge carried it.
  EXPECT_EQ(players.find(CHAR)->spot, (world::Spot{20, 300, 400}));
  reopen(nullptr);
  EXPECT_EQ(bag()["5"]["used"], 1);
  EXPECT_EQ(bag()["5"]["qty"], 1);
}

// A Teleport Crystal sets its user down beside the player in play it names and counts a
// charge; nobody in play, its user itself, a prisoner, a player on the battleground or in a
// mine and a user in prison are refused, and nothing is spent.
TEST_F(Items, ATeleportCrystalCarriesItsUserBesideThePlayerItNames) {
  const std::int64_t crystal = rules::items::TELEPORT_CRYSTALS[0];
  const std::string other_identity = accounts::test_fixture::identity('b');
  const std::int64_t other =
      sa::int_field(accounts::create_character(*rig, other_identity, "Cd", 0, 0), "id");
  players.enter({.character = CHAR, .name = "Ab", .spot = {1, 1650, 1250}});
  const struct {
    const char* what;
    std::int64_t target;
    std::optional<world::Spot> other_at;  // where the other stands in play; nothing: not in play
    bool other_jailed = false;
    bool jailed = false;
    std::string_view refusal;
  } refused[] = {
      {"nobody in play", other, std::nullopt, false, false, sa::REFUSE_NO_PLAYER},
      {"itself", CHAR, world::Spot{5, 100, 200}, false, false, sa::REFUSE_NO_PLAYER},
      {"a prisoner", other, world::Spot{5, 100, 200}, true, false, rules::prison::NO_TELEPORT_TO},
      {"the battleground", other, world::Spot{rules::guildwar::WAR_MAP, 100, 200}, false, false,
       rules::prison::NO_TELEPORT_TO},
      {"a mine", other, world::Spot{rules::mines::MINES[0].map, 100, 200}, false, false,
       rules::prison::NO_TELEPORT_TO},
      {"from prison", other, world::Spot{5, 100, 200}, false, true, rules::prison::NO_TELEPORT},
  };
  for (const auto& c : refused) {
    bag()["5"] = Json{{"type", crystal}, {"qty", 1}};
    players.leave(other);
    if (c.other_at) players.enter({.character = other, .name = "Cd", .spot = *c.other_at});
    live().erase("jail");
    if (c.jailed) live()["jail"] = Json{{"left", 600}};
    Json& them = *rig->record(other_identity, other);
    them.erase("jail");
    if (c.other_jailed) them["jail"] = Json{{"left", 600}};
    const Json before = live();
    EXPECT_EQ(refusal(use(5, c.target)), std::string(c.refusal)) << c.what;
    EXPECT_EQ(live(), before) << c.what;
    EXPECT_EQ(players.find(CHAR)->spot, (world::Spot{1, 1650, 1250})) << c.what;
  }
  live().erase("jail");
  rig->record(other_identity, other)->erase("jail");
  players.leave(other);
  players.enter({.character = other, .name = "Cd", .spot = {5, 100, 200}});
  const std::vector<Answer> out = use(5, other);
  EXPECT_FALSE(refusal(out));
  const Answer* moved = find(out, ns::OP_WORLD, ns::SUB_LOCATION_STATE);
  ASSERT_NE(moved, nullptr);
  const auto beside = static_cast<std::uint32_t>(100 + rules::items::TELEPORT_BESIDE);
  EXPECT_EQ(moved->body, core::ByteWriter().u32(5).u32(beside).u32(200).take());
  EXPECT_EQ(players.find(CHAR)->spot, (world::Spot{5, beside, 200}));
  reopen(nullptr);
  EXPECT_EQ(bag()["5"]["used"], 1);
}

// A spouse ring goes to the spouse the friend records name, whatever the request says: the
// Engagement Ring never runs out, the Espousal Ring counts a charge and the Passion Scroll is
// spent; unmarried, or with the spouse out of play, it is refused and stays.
TEST_F(Items, ASpouseRingCarriesItsUserBesideTheSpouse) {
  namespace fr = rules::friends;
  fr::FriendStore friends(fr::Settings{.path = dir / "friends.json", .save_delay = 0.0});
  ctx->stores.friends = &friends;
  const std::string other_identity = accounts::test_fixture::identity('b');
  const std::int64_t spouse =
      sa::int_field(accounts::create_character(*rig, other_identity, "Cd", 0, 0), "id");
  players.enter({.character = CHAR, .name = "Ab", .spot = {1, 1650, 1250}});
  bag()["5"] = Json{{"type", rules::items::ENGAGEMENT_RING}, {"qty", 1}};
  EXPECT_EQ(refusal(use(5, spouse)), std::string(sa::REFUSE_NO_SPOUSE)) << "unmarried";
  fr::marry(friends, CHAR, spouse);
  EXPECT_EQ(refusal(use(5)), std::string(sa::REFUSE_SPOUSE_AWAY)) << "the spouse out of play";
  players.enter({.character = spouse, .name = "Cd", .spot = {5, 100, 200}});
  const auto beside = static_cast<std::uint32_t>(100 + rules::items::TELEPORT_BESIDE);
  const struct {
    std::int64_t type;
    std::optional<std::int64_t> used;  // the charges counted on the entry; nothing: no count
    std::int64_t left;                 // items left in the slot
  } rings[] = {
      {rules::items::ENGAGEMENT_RING, std::nullopt, 1},
      {rules::items::ESPOUSAL_RINGS, 1, 1},
      {rules::items::PASSION_SCROLL, std::nullopt, 0},
  };
  for (const auto& r : rings) {
    bag()["5"] = Json{{"type", r.type}, {"qty", 1}};
    players.move(CHAR, {1, 1650, 1250}, ctx->clock.now());
    const std::vector<Answer> out = use(5);
    EXPECT_FALSE(refusal(out)) << r.type;
    const Answer* moved = find(out, ns::OP_WORLD, ns::SUB_LOCATION_STATE);
    ASSERT_NE(moved, nullptr) << r.type;
    EXPECT_EQ(moved->body, core::ByteWriter().u32(5).u32(beside).u32(200).take());
    EXPECT_EQ(players.find(CHAR)->spot, (world::Spot{5, beside, 200}));
    EXPECT_EQ(sa::count_items(live(), Json(r.type)), r.left) << r.type;
    if (r.used) {
      EXPECT_EQ(bag()["5"]["used"], *r.used) << r.type;
    }
  }
  ctx->stores.friends = nullptr;
}

// Every use is the row's: an item no operation gives a use, and an empty slot, are refused
// there and nothing is passed on.
TEST_F(Items, AnItemWithNoUseAndAnEmptySlotAreRefusedAndNothingMoves) {
  bag()["1"] = Json{{"type", RED}, {"qty", 2}};
  Routed why{};
  EXPECT_EQ(refusal(use(1, 0, &why)), std::string(sa::REFUSE_NO_USE));
  EXPECT_EQ(why, Routed::SERVED);
  EXPECT_EQ(refusal(use(40, 0, &why)), std::string(sa::REFUSE_NOT_IN_BAG)) << "an empty slot";
  EXPECT_EQ(why, Routed::SERVED);
  EXPECT_EQ(bag()["1"]["qty"], 2);
  EXPECT_EQ(bag().size(), 1u);
  // A sale (no step byte) is the shop's, served on the same row.
  ask(router, ns::OP_SHOP, ns::SUB_SELL, core::ByteWriter().u16(1).u16(1).take(), &why);
  EXPECT_NE(why, Routed::NO_ROW);
}

TEST_F(Items, ADropLeavesTheStoredBagAndAQuestItemStays) {
  bag()["1"] = Json{{"type", RED}, {"qty", 2}};
  bag()["4"] = Json{{"type", LETTER}, {"qty", 1}};
  const auto drop = [&](std::int64_t slot) {
    return ask(router, ns::OP_STATUS, ns::SUB_INVENTORY_DROP,
               core::ByteWriter().u32(static_cast<std::uint32_t>(slot)).take());
  };
  EXPECT_FALSE(refusal(drop(1)));
  EXPECT_FALSE(bag().contains("1"));
  EXPECT_EQ(refusal(drop(4)), std::string(sa::REFUSE_QUEST_DROP));
  EXPECT_EQ(refusal(drop(9)), std::string(sa::REFUSE_EMPTY_SLOT));
  EXPECT_EQ(bag()["4"]["qty"], 1);
}

TEST_F(Items, AQuestItemThrownAwayIsRefusedAsTheQuestItemsSay) {
  bag()["4"] = Json{{"type", LETTER}, {"qty", 1}};
  bag()["6"] = Json{{"type", RED}, {"qty", 1}};
  live()["quests"] = Json{{"50", {{"state", "active"}, {"stage", 3}}}};
  // Away from a Buyer the gate stops it.
  for (const auto talk : {std::optional<std::int64_t>{}, std::optional<std::int64_t>{FAR_BUYER}}) {
    session.talk = talk;
    Routed why{};
    EXPECT_EQ(buyer(dispose(4, ns::DISPOSE_GO, &why)).second, "Nobody here takes quest items.");
    EXPECT_EQ(why, Routed::NPC);
  }
  session.talk = BUYER;
  EXPECT_EQ(buyer(dispose(6, ns::DISPOSE_GO)), (std::pair{1u, std::string(sa::REFUSE_NOT_QUEST_ITEM)}));
  // The ask warns of the step back and changes nothing.
  const auto asked = buyer(dispose(4, ns::DISPOSE_ASK));
  EXPECT_EQ(asked.first, ns::SELL_CONFIRM);
  EXPECT_NE(asked.second.find("It will go back to: Ask Old Tom"), std::string::npos) << asked.second;
  EXPECT_EQ(bag()["4"]["qty"], 1);
  // With no road that hands the letter out again, the quest could not go on: refused.
  put_json("npcs.json", Json::parse(R"({"npcs": [
      {"id": 700, "map": "Map001", "x": 1700, "y": 1250, "dialogue": {"nodes": {"a": {"choices": [
        {"dispose": true}]}}}}]})"));
  rules::npcgate::testing::reset();
  EXPECT_EQ(buyer(dispose(4, ns::DISPOSE_GO)),
            (std::pair{1u, std::string("You still need this for The Lost Ring.")}));
  EXPECT_EQ(bag()["4"]["qty"], 1);
  EXPECT_EQ(live()["quests"]["50"]["stage"], 3);
}

TEST_F(Items, AQuestItemThrownAwaySendsItsQuestBack) {
  bag()["4"] = Json{{"type", LETTER}, {"qty", 1}};
  live()["quests"] = Json{{"50", {{"state", "active"}, {"stage", 3}}}};
  const std::vector<Answer> out = dispose(4, ns::DISPOSE_GO);
  EXPECT_EQ(buyer(out).first, ns::BUY_OK);
  EXPECT_NE(find(out, ns::OP_STATUS, ns::SUB_INVENTORY), nullptr);
  EXPECT_FALSE(bag().contains("4"));
  EXPECT_EQ(live()["quests"]["50"]["stage"], 1);
}

// A flask of two vials answers what it holds, hands a draught over at each pick with the
// count kept on its stored entry, and leaves the bag with the last; a Scroll of Towns opens
// the client's own box and stays.
TEST_F(Items, AFlasksDrawsAreCountedOnTheStoredEntry) {
  constexpr std::int64_t DRAUGHT = 9101, FLASK = 9102, TOWNS = 49006;
  put_json("shapes.json",
           Json::parse(R"({"potions": {"9101": {"form": "Meadow Warden", "file": 1, "grade": 1}},
      "gifts": {"9102": {"pick": 2, "from": [9101]}}})"));
  rules::shapeshift::testing::reset();
  put_items("items.json", Json::array({entry(DRAUGHT, "Warden Draught"), entry(FLASK, "Warden Flask")}));
  bag()["2"] = Json{{"type", FLASK}, {"qty", 1}};
  bag()["3"] = Json{{"type", TOWNS}, {"qty", 1}};
  Routed why{};
  const auto rows = [&](const std::vector<Answer>& out) {
    const Answer* a = find(out, ns::OP_STATUS, ns::SUB_CONTAINER);
    if (!a || a->body.size() < 20) return std::pair<std::uint32_t, std::uint32_t>{};
    return std::pair{core::load_u32(a->body.data() + 12), core::load_u32(a->body.data() + 16)};
  };
  EXPECT_EQ(rows(use(2, 0, &why)), (std::pair<std::uint32_t, std::uint32_t>{1, 2}));
  EXPECT_EQ(why, Routed::SERVED);
  EXPECT_NE(find(use(2, 1), ns::OP_STATUS, ns::SUB_INVENTORY), nullptr);
  EXPECT_EQ(bag()["2"]["held"], (Json{{"vials", 1}}));
  EXPECT_EQ(rows(use(2, 0)), (std::pair<std::uint32_t, std::uint32_t>{1, 1}));
  use(2, 1);
  EXPECT_FALSE(bag().contains("2"));
  std::int64_t draughts = 0;
  for (const auto& [slot, e] : bag().items())
    draughts += e["type"] == DRAUGHT ? e["qty"].get<std::int64_t>() : 0;
  EXPECT_EQ(draughts, 2);
  EXPECT_TRUE(use(3, 0, &why).empty());
  EXPECT_EQ(why, Routed::SERVED);
  EXPECT_EQ(bag()["3"]["qty"], 1);
  rules::shapeshift::testing::reset();
}

// A Red Packet used with an amount seals that gold from the purse, a refused amount moves
// nothing, and the Sealed Red Packet opens into the purse; the gold is told as stored.
TEST_F(Items, ARedPacketSealsGoldAndItsSealedPacketOpensIntoThePurse) {
  live()["gold"] = 500;
  bag()["2"] = Json{{"type", rules::items::RED_PACKET}, {"qty", 1}};
  const auto gold = [&](const std::vector<Answer>& out) {
    const Answer* a = find(out, ns::OP_VITALS, ns::SUB_VITALS_GOLD);
    return a && a->body.size() >= 4 ? std::optional(core::load_u32(a->body.data())) : std::nullopt;
  };
  EXPECT_EQ(refusal(use(2, 900)), std::string(sa::PACKET_NO_GOLD));
  EXPECT_EQ(bag()["2"]["type"], rules::items::RED_PACKET);
  EXPECT_EQ(gold(use(2, 200)), 300u);
  EXPECT_EQ(bag()["2"], (Json{{"type", rules::items::SEALED_PACKET}, {"qty", 1}, {"packet", 200}}));
  live()["gold"] = 50;  // another holder's purse
  EXPECT_EQ(gold(use(2)), 250u);
  EXPECT_FALSE(bag().contains("2"));
  EXPECT_EQ(live()["gold"], 250);
}

// On the Guild War's battleground no item carries its user away: each is refused with the
// battleground's line and stays; off it, the Windseeker works as ever.
TEST_F(Items, TeleportItemsStayUnusedOnTheBattleground) {
  spot.enc_map = rules::guildwar::WAR_MAP;
  const std::int64_t teleports[] = {WINDSEEKER, 10000, 40000, 49006, rules::items::TELEPORT_CRYSTALS[0]};
  for (const std::int64_t type : teleports) {
    SCOPED_TRACE(type);
    bag()["5"] = Json{{"type", type}, {"qty", 1}};
    Routed why{};
    const std::vector<Answer> out = use(5, 101, &why);
    EXPECT_EQ(why, Routed::SERVED);
    EXPECT_EQ(refusal(out), std::string(rules::guildwar::NO_TELEPORT));
    EXPECT_EQ(bag()["5"], (Json{{"type", type}, {"qty", 1}}));
  }
}

// A timed item starts its timer, lengthens one that runs, and is spent; the end outlives
// the store's reopening.
TEST_F(Items, ATimedItemRunsItsTimerOnTheStoredRecord) {
  const std::int64_t roll = rules::items::DOUBLE_EXP_ROLLS[0];
  const double now = rig->now();
  bag()["4"] = Json{{"type", roll}, {"qty", 2}};
  Routed why{};
  EXPECT_FALSE(refusal(use(4, 0, &why)));
  EXPECT_EQ(why, Routed::SERVED);
  EXPECT_EQ(bag()["4"]["qty"], 1);
  EXPECT_NEAR(live()["double_exp_until"].get<double>(), now + rules::items::DOUBLE_SECONDS, 5.0);
  EXPECT_FALSE(refusal(use(4)));
  EXPECT_FALSE(bag().contains("4"));
  reopen(nullptr);
  EXPECT_NEAR(live()["double_exp_until"].get<double>(), now + 2 * rules::items::DOUBLE_SECONDS, 5.0);
  // Each timed kind runs its own field: the Devil's Tear the no-encounter timer.
  bag()["6"] = Json{{"type", rules::items::DEVILS_TEARS[0]}, {"qty", 1}};
  EXPECT_FALSE(refusal(use(6)));
  EXPECT_GT(live().value("no_encounter_until", 0.0), now);
  EXPECT_FALSE(bag().contains("6"));
}

// A Shapeshifting Potion puts its shape on and the Reductive Potion takes it off, each
// spent and told by the shape push as the record then holds it; with nothing to undo the
// Reductive Potion is refused and stays.
TEST_F(Items, AShapePotionPutsItsShapeOnAndTheReductivePotionTakesItOff) {
  constexpr std::int64_t DRAUGHT = 9101;
  put_json("shapes.json", Json::parse(R"({"potions": {"9101": {"form": "Meadow Warden", "file": 301,
      "grade": 1}}})"));
  rules::shapeshift::testing::reset();
  const auto shape = [&](const std::vector<Answer>& out) {
    const Answer* a = find(out, ns::OP_STATUS, ns::SUB_SHAPE);
    EXPECT_NE(a, nullptr);
    return a ? std::array<std::uint32_t, 4>{word_at(a->body, 0), word_at(a->body, 4), word_at(a->body, 8),
                                            word_at(a->body, 12)}
             : std::array<std::uint32_t, 4>{};
  };
  bag()["4"] = Json{{"type", DRAUGHT}, {"qty", 1}};
  bag()["5"] = Json{{"type", rules::items::REDUCTIVE_POTION}, {"qty", 2}};
  Routed why{};
  const auto on = shape(use(4, 0, &why));
  EXPECT_EQ(why, Routed::SERVED);
  EXPECT_EQ(on[0], 301u);
  EXPECT_EQ(on[1], static_cast<std::uint32_t>(DRAUGHT));
  EXPECT_GT(on[2], 0u);
  EXPECT_FALSE(bag().contains("4"));
  EXPECT_EQ(shape(use(5))[0], 0u);
  EXPECT_EQ(bag()["5"]["qty"], 1);
  reopen(nullptr);
  EXPECT_FALSE(live().contains("shape"));
  EXPECT_EQ(refusal(use(5)), std::string(sa::REFUSE_NO_USE));
  EXPECT_EQ(bag()["5"]["qty"], 1);
  rules::shapeshift::testing::reset();
}

TEST_F(Items, AShapeWhoseMinutesAreOverComesOffAsTheClockRuns) {
  put_json("shapes.json", Json::parse(R"({"potions": {"9101": {"form": "Meadow Warden", "file": 301,
      "grade": 1}}})"));
  rules::shapeshift::testing::reset();
  const auto looked = [&] {
    ctx->out.take();
    shape_expired(session, *ctx);
    return ctx->out.take();
  };
  const double now = ctx->characters.now();
  struct Case {
    const char* what;
    double until;
    bool off;
  };
  for (const Case& c : {Case{"minutes left", now + 600, false}, Case{"minutes over", now - 1, true}}) {
    SCOPED_TRACE(c.what);
    live()["shape"] = Json{{"item", 9101}, {"file", 301}, {"until", c.until}};
    const auto out = looked();
    const Answer* a = find(out, ns::OP_STATUS, ns::SUB_SHAPE);
    ASSERT_EQ(a != nullptr, c.off);
    if (a) {
      EXPECT_EQ(word_at(a->body, 0), 0u);
    }  // no form drawn
    reopen(nullptr);
    EXPECT_EQ(live().contains("shape"), !c.off);
  }
  EXPECT_TRUE(looked().empty());  // none worn: nothing told
  rules::shapeshift::testing::reset();
}

}  // namespace
}  // namespace ks2::server::serve
