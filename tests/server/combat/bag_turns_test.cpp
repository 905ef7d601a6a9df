// The order checks of one frame as a table of the edge cases with the refusal bytes, and
// the item, recall, change and capture turns against the in-memory store, its calls read
// back in order.
#include <gtest/gtest.h>

#include "core/bytes.h"
#include "core/files.h"
#include "rules/common/filewatch.h"
#include "rules/items/catalog.h"
#include "rules/skills/skills.h"
#include "tests/server/combat/battle_fixture.h"
#include "tests/support/battle_store.h"
#include "tests/support/combat_probe.h"
#include "tests/support/temp_dir.h"

namespace ks2::server::combat::test {
namespace {

using rules::rng::Scripted;
using Calls = std::vector<std::string>;

// These ids are the keys the fixture writes to items.json. ROCK gets no restore block there, and
// that alone makes it an item the order checks refuse.
constexpr std::int64_t POTION = 30;  // 50 HP
constexpr std::int64_t ETHER = 31;   // 20 MP and 10 % HP
constexpr std::int64_t ROCK = 32;    // restores nothing
// On a 1000-point bar this percent comes to about 4.6e19, past the 9.2e18 a 64-bit integer holds,
// so the amount must be bounded before it is turned into an integer. The item turn below expects
// exactly the 100 points that are absent.
constexpr std::int64_t ELIXIR = 33;  // a table's huge percent of HP (2 to the 62nd)

// The constructor writes the item table, the skills and the stored characters and pets once;
// start() then builds a new battle over them as often as a test needs. The store's bags and pets
// outlive start(), while units, events and draws do not, so a Unit pointer taken before start() is
// dead after it.
struct BagTurns : FieldTest {
  ks2::test::MemoryBattleStore store;
  BagTurns() {
    // The item table and the file watch are kept outside any object, so they outlive a test. They
    // are cleared before the new tables are written, and again in the destructor so that the next
    // test does not read this one's items.
    rules::filewatch::testing::reset();
    rules::items::testing::reset();
    auto item = [](std::int64_t id, const char* name) {
      return Json{{"id", id},          {"name", name},    {"desc", "."},
                  {"stackable", true}, {"max_stack", 99}, {"value", 1}};
    };
    Json potion = item(POTION, "Potion");
    potion["restore"] = {{"hp", 50}};
    Json ether = item(ETHER, "Ether");
    ether["restore"] = {{"mp", 20}, {"hp_pct", 10}};
    Json elixir = item(ELIXIR, "Elixir");
    elixir["restore"] = {{"hp_pct", 4.611686018427388e18}};
    // The item table beside the skill catalog, in the data folder the catalog set.
    core::write_atomic(catalog.path().parent_path() / "items.json",
                       Json{{"items", Json::array({potion, ether, item(ROCK, "Rock"), elixir})}}.dump(),
                       {.sync = false});
    // Skill 100 names no target and is aimed at enemies, 102 at allies. The pair shows which
    // skills are refused once no enemy stands.
    catalog.write(Json::parse(R"([{"id": 100, "kind": "damage", "rank": 1},
                                  {"id": 102, "kind": "heal", "target": "ally"}])"));
    // The services only borrow the pointer; the store belongs to this fixture.
    services.store_ = &store;
    store.characters[1] = character(1);
    store.characters[2] = character(2, "Mate");
    // Pet 9 has the uid of the pet the field starts with, 10 is a living spare, and 11 is retired
    // by its lifespan of 0. The CHANGE cases rely on these three roles.
    for (std::int64_t uid : {9, 10, 11}) {
      Json rec = pet_record(uid, uid == 9 ? "Pup" : uid == 10 ? "Kit" : "Old");
      rec["lifespan"] = uid == 11 ? 0 : 20;
      store.pets[1][uid] = rec;
    }
  }
  ~BagTurns() override {
    rules::items::testing::reset();
    rules::filewatch::testing::reset();
  }
  // The script holds the draws in the order the turn will ask for them; left empty, it suits the
  // tests that expect no draw.
  void start(std::vector<Scripted::Value> script = {}) {
    build(std::move(script));
    for (Unit* u : {hero, pup, mate, wolf, bat}) u->hp = u->max_hp = 1000;
    hero->skills = {{100, 1}, {102, 1}};
    // Anything the store was asked while the battle was being built is dropped, so the later
    // comparisons see the turn's own calls alone.
    store.calls.clear();
  }
};

// ---- The order checks

TEST_F(BagTurns, ValidateRefusesWithTheFourFields) {
  // The orders below fill Order by position: the character's command and target, the pet's command
  // and target, the character's skill, the pet's skill, the character's bag slot, the pet's bag
  // slot. A want of nullopt means the frame passes.
  struct Case {
    const char* name;
    Order order;
    void (*prep)(BagTurns&);
    std::optional<Refusal> want;
  };
  const Case cases[] = {
      {"one potion, both rows drinking it: the pet's row", Order{CMD_ITEM, 0, CMD_ITEM, 0, 0, 0, 4, 4},
       [](BagTurns& t) {
         // The character's row is counted first and takes the single potion, so the pet's row asks
         // for a second use of a stack of 1 and is the one refused.
         t.store.bags[1][4] = {POTION, 1};
       },
       Refusal{REFUSE_BAD_ITEM, ROW_PET, CMD_ITEM, 0}},
      {"two potions feed both rows", Order{CMD_ITEM, 0, CMD_ITEM, 0, 0, 0, 4, 4},
       [](BagTurns& t) {
         t.store.bags[1][4] = {POTION, 2};
       },
       std::nullopt},
      {"an empty slot", Order{CMD_ITEM, 0, 0, 0, 0, 0, 5}, [](BagTurns&) {},
       Refusal{REFUSE_BAD_ITEM, ROW_PLAYER, CMD_ITEM, 0}},
      {"an item that restores nothing", Order{CMD_ATTACK, 0, CMD_ITEM, 0, 0, 0, 0, 6},
       [](BagTurns& t) {
         // Three are in the slot, so the refusal can only come from what the item does, not from
         // the count.
         t.store.bags[1][6] = {ROCK, 3};
       },
       Refusal{REFUSE_BAD_ITEM, ROW_PET, CMD_ITEM, 0}},
      {"a down character's unknown skill passes; the pet's row is still read",
       Order{CMD_SKILL, 0, CMD_ITEM, 0, 999, 0, 0, 5}, [](BagTurns& t) { t.hero->hp = 0; },
       Refusal{REFUSE_BAD_ITEM, ROW_PET, CMD_ITEM, 0}},
      {"a down pet's row is never refused", Order{CMD_ATTACK, 0, CMD_SKILL, 0, 0, 999},
       [](BagTurns& t) { t.pup->hp = 0; }, std::nullopt},
      {"no pet on the field: its row is never refused", Order{CMD_ATTACK, 0, CMD_ITEM, 0, 0, 0, 0, 5},
       [](BagTurns& t) { t.b->leader().recall_pet(); }, std::nullopt},
      {"a capture between players", Order{CMD_CAPTURE}, [](BagTurns& t) { probe(*t.b).pvp() = true; },
       Refusal{REFUSE_NO_TARGET, ROW_PLAYER, CMD_CAPTURE, 0}},
      {"a capture against monsters", Order{CMD_CAPTURE}, [](BagTurns&) {}, std::nullopt},
      {"skill 0", Order{CMD_SKILL}, [](BagTurns&) {},
       Refusal{REFUSE_UNKNOWN_SKILL, ROW_PLAYER, CMD_SKILL, 0}},
      {"a skill missing from the catalog", Order{CMD_SKILL, 0, 0, 0, 555},
       [](BagTurns& t) {
         // The hero owns skill 555, so ownership passes and the absent catalog record is what
         // refuses it.
         t.hero->skills = {{555, 1}};
       },
       Refusal{REFUSE_UNKNOWN_SKILL, ROW_PLAYER, CMD_SKILL, 555}},
      {"a catalog skill the pet does not own", Order{CMD_ATTACK, 0, CMD_SKILL, 0, 0, 100}, [](BagTurns&) {},
       Refusal{REFUSE_UNKNOWN_SKILL, ROW_PET, CMD_SKILL, 100}},
      {"an enemy skill with every enemy down", Order{CMD_SKILL, 0, 0, 0, 100},
       [](BagTurns& t) { t.wolf->hp = t.bat->hp = 0; },
       Refusal{REFUSE_NO_TARGET, ROW_PLAYER, CMD_SKILL, 100}},
      {"an ally skill with every enemy down", Order{CMD_SKILL, 0, 0, 0, 102},
       [](BagTurns& t) { t.wolf->hp = t.bat->hp = 0; }, std::nullopt},
      {"a stoned enemy still stands", Order{CMD_SKILL, 0, 0, 0, 100},
       [](BagTurns& t) {
         t.wolf->hp = 0;
         // The check asks for an enemy with HP left and ignores its statuses. An accepted order is
         // therefore no promise of a hit: choosing the targets of a damage skill passes a stunned
         // unit over.
         t.bat->apply(Status{
             .id = rules::skills::ST_STUN, .behaviour = std::string(rules::skills::B_SUPPRESS), .rounds = 2});
       },
       std::nullopt},
      {"a CHANGE on the character's row with a living pet out", Order{CMD_CHANGE, 10}, [](BagTurns&) {},
       Refusal{REFUSE_BAD_PET, ROW_PLAYER, CMD_CHANGE, 0}},
      {"a CHANGE on the pet's row to another pet", Order{CMD_ATTACK, 0, CMD_CHANGE, 10}, [](BagTurns&) {},
       std::nullopt},
      {"a CHANGE to the pet already out", Order{CMD_ATTACK, 0, CMD_CHANGE, 9}, [](BagTurns&) {},
       Refusal{REFUSE_BAD_PET, ROW_PET, CMD_CHANGE, 0}},
      {"a CHANGE to a retired pet", Order{CMD_ATTACK, 0, CMD_CHANGE, 11}, [](BagTurns&) {},
       Refusal{REFUSE_BAD_PET, ROW_PET, CMD_CHANGE, 0}},
      {"a CHANGE to a pet not on the page", Order{CMD_ATTACK, 0, CMD_CHANGE, 77}, [](BagTurns&) {},
       Refusal{REFUSE_BAD_PET, ROW_PET, CMD_CHANGE, 0}},
      {"the character's row after the pet fell, to another pet", Order{CMD_CHANGE, 10},
       [](BagTurns& t) { t.pup->hp = 0; }, std::nullopt},
      {"the character's row after the pet fell, to the fallen pet", Order{CMD_CHANGE, 9},
       [](BagTurns& t) { t.pup->hp = 0; }, Refusal{REFUSE_BAD_PET, ROW_PLAYER, CMD_CHANGE, 0}},
      {"a refused character row leaves a bad pet row unread", Order{CMD_SKILL, 0, CMD_SKILL, 0, 0, 999},
       [](BagTurns&) {}, Refusal{REFUSE_UNKNOWN_SKILL, ROW_PLAYER, CMD_SKILL, 0}},
      {"a skill the caster cannot afford is not refused", Order{CMD_SKILL, 0, 0, 0, 100},
       [](BagTurns& t) { t.hero->mp = 0; }, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start();
    // Bags survive start(), so without this the two potions of one case would still lie in slot 4
    // for the next.
    store.bags.clear();
    c.prep(*this);
    const std::optional<Refusal> got = b->validate(c.order);
    EXPECT_EQ(got, c.want);
    if (got && c.want) {
      // The refusal goes out as four 32-bit values in this order: reason, row, command, skill id.
      // Swapping two of them would keep the length and still mislead the reader, hence the
      // comparison byte by byte.
      core::ByteWriter w;
      w.u32(c.want->reason).u32(c.want->row).u32(c.want->cmd).u32(c.want->skill_id);
      EXPECT_EQ(Battle::refuse_body(*got), w.take());
    }
    // A check may be run on a frame that is then refused, so it must leave no trace: a store call
    // would change the bag for nothing, and a draw would shift the later draws of the fight.
    EXPECT_TRUE(store.calls.empty()) << "the check writes nothing";
    EXPECT_TRUE(rng->calls().empty());
  }
}

// The middle figure is how many uses of the same slot the other row has already claimed. With 2
// potions, 0 or 1 claimed leaves one to drink and 2 leaves none; the empty slot 5 and the rocks in
// slot 6 fail with nothing claimed.
TEST_F(BagTurns, TheBagSlotTestCountsTheUsesTheOtherRowTook) {
  start();
  store.bags[1][4] = {POTION, 2};
  store.bags[1][6] = {ROCK, 3};
  const Member& m = b->leader();
  const std::tuple<std::int64_t, std::int64_t, bool> cases[] = {
      {4, 0, true}, {4, 1, true}, {4, 2, false}, {5, 0, false}, {6, 0, false}};
  for (const auto& [slot, already, ok] : cases)
    EXPECT_EQ(probe(*b)._item_ok(m, slot, already), ok) << slot << "/" << already;
}

TEST_F(BagTurns, TheFilingPathRunsTheChecksAndKeepsTheItemType) {
  start();
  store.bags[1][4] = {POTION, 1};
  // One bad row refuses the whole frame: the character's half was good, yet no order is stored for
  // the member.
  const Filing refused = b->file_action(1, Order{CMD_ITEM, 0, CMD_ITEM, 0, 0, 0, 4, 4});
  EXPECT_EQ(refused.refused, (Refusal{REFUSE_BAD_ITEM, ROW_PET, CMD_ITEM, 0}));
  EXPECT_FALSE(b->leader().order);
  const Filing filed = b->file_action(1, Order{CMD_ITEM, 0, CMD_DODGE, 0, 0, 0, 4});
  EXPECT_TRUE(filed.filed);
  // Filing notes which item type lay in the slot. The turn compares that note with the slot's
  // content, which is how it notices a bag that was moved in between.
  EXPECT_EQ(b->leader().item_types, (std::map<std::int64_t, std::int64_t>{{4, POTION}}));
}

// ---- The item turn

TEST_F(BagTurns, ItemTurns) {
  // Target and receiver are pointers to fixture members, not to units, because start() replaces
  // the units for each case; they are resolved only after it has run.
  struct Case {
    const char* name;
    std::int64_t type;
    void (*prep)(BagTurns&);
    Unit* BagTurns::*target;  // what the row names; nullptr: 0
    Unit* BagTurns::*lands;
    std::vector<std::pair<std::int32_t, std::uint32_t>> bars;  // (damage, flags) per event
  };
  // The amounts are cut to what the bar can take, and a bar with nothing to gain gives no event
  // unless the item would then show none at all. A 10 % share of 95 is 9.5 and drops to 9, so the
  // fraction is cut off and not rounded.
  const Case cases[] = {
      {"a potion on a full target: one zero event",
       POTION,
       [](BagTurns&) {},
       &BagTurns::mate,
       &BagTurns::mate,
       {{0, FLAG_HEAL}}},
      {"a potion on a hurt ally",
       POTION,
       [](BagTurns& t) { t.mate->hp = 900; },
       &BagTurns::mate,
       &BagTurns::mate,
       {{50, FLAG_HEAL}}},
      {"HP full, MP not: the MP event only",
       ETHER,
       [](BagTurns& t) { t.mate->mp = 0, t.mate->max_mp = 100; },
       &BagTurns::mate,
       &BagTurns::mate,
       {{20, FLAG_HEAL | FLAG_MANA}}},
      {"10 % of a 95-point bar is 9",
       ETHER,
       [](BagTurns& t) { t.mate->hp = 1, t.mate->max_hp = 95, t.mate->mp = t.mate->max_mp = 0; },
       &BagTurns::mate,
       &BagTurns::mate,
       {{9, FLAG_HEAL}}},
      {"an enemy named: the drinker drinks",
       POTION,
       [](BagTurns& t) { t.hero->hp = 10; },
       &BagTurns::wolf,
       &BagTurns::hero,
       {{50, FLAG_HEAL}}},
      {"nobody named: the drinker drinks",
       POTION,
       [](BagTurns& t) { t.hero->hp = 10; },
       nullptr,
       &BagTurns::hero,
       {{50, FLAG_HEAL}}},
      {"a stoned ally named: it receives the item",
       POTION,
       [](BagTurns& t) {
         t.mate->hp = 900;
         // A Stun does not send the item back to the drinker; in these cases only an enemy, no
         // name at all or a pet with no HP does.
         t.mate->apply(Status{
             .id = rules::skills::ST_STUN, .behaviour = std::string(rules::skills::B_SUPPRESS), .rounds = 2});
       },
       &BagTurns::mate,
       &BagTurns::mate,
       {{50, FLAG_HEAL}}},
      {"a table's huge percent fills the bar, no more",
       ELIXIR,
       [](BagTurns& t) { t.mate->hp = 900, t.mate->mp = t.mate->max_mp = 0; },
       &BagTurns::mate,
       &BagTurns::mate,
       {{100, FLAG_HEAL}}},
      {"a down pet named: the drinker drinks",
       POTION,
       [](BagTurns& t) { t.pup->hp = 0, t.hero->hp = 10; },
       &BagTurns::pup,
       &BagTurns::hero,
       {{50, FLAG_HEAL}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start();
    c.prep(*this);
    // A stack of one makes the turn empty the slot, which the check after it looks for.
    store.bags[1][4] = {c.type, 1};
    const std::uint32_t target = c.target ? (this->*c.target)->id : 0;
    // The turn is called directly, with nothing filed before it, so there is no noted item type to
    // compare and the slot's present content is used.
    ASSERT_TRUE(b->item_turn(*hero, b->leader(), 4, target, events));
    std::vector<Ev> want;
    Unit* lands = this->*c.lands;
    for (const auto& [dmg, flags] : c.bars) {
      // HP is read after the turn, which matches the packed figure because each case yields a
      // single event. The skill field of an item event carries the item's type.
      want.push_back(
          {hero->id, lands->id, CMD_ITEM, dmg, flags, lands->hp, static_cast<std::uint32_t>(c.type), 0, 0});
    }
    EXPECT_EQ(evs(events), want);
    EXPECT_EQ(store.calls, (Calls{"consume 1 4 x1 type " + std::to_string(c.type)}));
    EXPECT_FALSE(store.bags[1].contains(4)) << "the last of the stack clears the slot";
    // The battle also remembers the use as a pair of character id and slot.
    EXPECT_EQ(b->used_items(), (std::vector<std::pair<std::int64_t, std::int64_t>>{{1, 4}}));
  }
}

// The pet drinks here, but the bag is its owner's. Unlike a pet at 0 HP, a character at 0 HP can
// be named: it rises from 0 to 50, and the status it fell with comes off in a second event after
// the heal.
TEST_F(BagTurns, APotionRaisesADownCharacterAndClearsItsStatuses) {
  start();
  mate->hp = 0;
  mate->apply(Status{.id = 9, .behaviour = "atk", .rounds = 2, .magnitude = 5, .skill_id = 70});
  store.bags[1][4] = {POTION, 3};
  ASSERT_TRUE(b->item_turn(*pup, b->leader(), 4, mate->id, events));
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(ev(events[0]), (Ev{pup->id, mate->id, CMD_ITEM, 50, FLAG_HEAL, 50, POTION, 0, 0}));
  EXPECT_EQ(ev(events[1]).flags & FLAG_STATUS_OFF, FLAG_STATUS_OFF);
  EXPECT_TRUE(mate->statuses().empty());
  EXPECT_EQ(store.bags[1][4].qty, 2);
}

TEST_F(BagTurns, ABagMoveBetweenFilingAndTurnSwings) {
  ks2::test::LogCapture log;
  start({0.99, 0.5, 0.99});  // the swing: dodge, spread, critical
  store.bags[1][4] = {POTION, 1};
  // Filing has to come before the bag is changed, since it is the filing that notes item 30 for
  // slot 4.
  ASSERT_TRUE(b->file_action(1, Order{CMD_ITEM, 0, CMD_DODGE, 0, 0, 0, 4}).filed);
  store.bags[1][4] = {ETHER, 5};  // another restorative moved into the slot
  // The slot now holds item 31. The turn does not drink an item nobody chose: it uses the three
  // scripted draws for an ordinary attack and leaves all five in the bag.
  probe(*b)._ally_turn(*hero, CMD_ITEM, 0, 0, 0, events, 4);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(ev(events[0]).cmd, CMD_ATTACK);
  EXPECT_TRUE(store.calls.empty()) << "nothing was drunk";
  EXPECT_EQ(store.bags[1][4].qty, 5);
  EXPECT_TRUE(log.contains("holds item 31 now, not the item 30"));
}

// ---- Recall, change, capture

TEST_F(BagTurns, RecallAndChange) {
  ks2::test::LogCapture log;
  start();
  Member& m = b->leader();
  pup->apply(Status{.id = 9, .behaviour = "atk", .rounds = 2, .magnitude = 5});
  probe(*b)._ally_turn(*pup, CMD_RECALL, 0, 0, 0, events);
  EXPECT_EQ(evs(events), (std::vector<Ev>{{pup->id, pup->id, CMD_RECALL, 0, 0, 1000, 0, 0, 0}}));
  EXPECT_TRUE(pup->statuses().empty());
  EXPECT_EQ(m.pet, nullptr);
  // A recalled pet leaves the field but stays on the list of pets that fought.
  EXPECT_EQ(m.fought.size(), 1u);
  EXPECT_TRUE(log.contains("char 1 recalled 'Pup'"));
  // The character's row brings a pet into the empty cell.
  events.clear();
  // For a CHANGE the target field carries the uid of a stored pet, not the id of a unit on the
  // field.
  probe(*b)._ally_turn(*hero, CMD_CHANGE, 10, 0, 0, events);
  ASSERT_NE(m.pet, nullptr);
  EXPECT_EQ(m.pet->name, "Kit");
  EXPECT_EQ(evs(events), (std::vector<Ev>{{hero->id, m.pet->id, CMD_CHANGE, 0, 0, m.pet->hp, 0, 0, 0}}));
  EXPECT_EQ(b->joined(), UnitList{m.pet});
  // This is the whole list since start(), so the recall before it wrote nothing to the store; only
  // bringing a pet in does.
  EXPECT_EQ(store.calls, (Calls{"set_active_pet 1 10"}));
  EXPECT_TRUE(log.contains("char 1 changed no pet for 'Kit'"));
  // The pet's row swaps the recalled pet back in; the old one's statuses come off.
  Unit* kit = m.pet;
  kit->apply(Status{.id = 9, .behaviour = "atk", .rounds = 2, .magnitude = 5});
  events.clear();
  probe(*b)._ally_turn(*kit, CMD_CHANGE, 9, 0, 0, events);
  EXPECT_EQ(m.pet->name, "Pup");
  // The unit taken off the field is still alive in the battle, which is why its pointer can be
  // read here.
  EXPECT_TRUE(kit->statuses().empty());
  // Two and not three: the first pet returns without being listed a second time.
  EXPECT_EQ(m.fought.size(), 2u);
  EXPECT_TRUE(log.contains("char 1 changed 'Kit' for 'Pup'"));
}

TEST_F(BagTurns, AChangeNoLongerAllowedSwings) {
  ks2::test::LogCapture log;
  start({0.99, 0.5, 0.99});
  // The frame was not filed here, so the turn's own look at the pet page is what finds pet 10
  // gone.
  store.pets[1].erase(10);  // released between filing and turn
  probe(*b)._ally_turn(*pup, CMD_CHANGE, 10, 0, 0, events);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(ev(events[0]).cmd, CMD_ATTACK);
  EXPECT_EQ(ev(events[0]).tgt, wolf->id);
  EXPECT_TRUE(store.calls.empty());
  EXPECT_TRUE(log.contains("char 1: CHANGE to pet 10 no longer possible"));
  // With no enemy standing, nothing happens.
  start();
  // The pet stays erased, because start() does not refill the store. The fallback swing then has
  // no one to hit, and the turn ends without an event or a draw.
  wolf->hp = bat->hp = 0;
  probe(*b)._ally_turn(*pup, CMD_CHANGE, 10, 0, 0, events);
  EXPECT_TRUE(events.empty());
}

// An empty script marks the outcomes settled before any roll: a monster without a pet form, and a
// page that already holds ten pets. Of the two that roll, 0.999 loses and 0.0 wins.
TEST_F(BagTurns, Captures) {
  struct Case {
    const char* name;
    Json def;
    std::int64_t pets;
    std::vector<Scripted::Value> script;
    std::uint32_t flags;
    bool caught;
    Calls calls;
  };
  const Case cases[] = {
      {"no pet form: no draw", Json::object(), 3, {}, FLAG_UNCATCHABLE, false, {}},
      {"a full page: no draw", Json{{"catch_pet", 4}}, 10, {}, FLAG_PETS_FULL, false, {}},
      {"a lost roll", Json{{"catch_pet", 4}}, 3, {0.999}, 0, false, {}},
      {"a caught monster",
       Json{{"catch_pet", 4}, {"catch_rate", 2.0}},
       3,
       {0.0},
       FLAG_CAPTURED,
       true,
       {"add_pet 1 species 4 level 7 rolled", "note_feat 1 pets_caught"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start(c.script);
    // The fixture's own pets are removed first so that the page holds exactly the case's count.
    store.pets[1].clear();
    for (std::int64_t i = 0; i < c.pets; ++i) store.pets[1][100 + i] = pet_record(100 + i);
    wolf->level = 7;
    // The definition is looked up by unit id, so it can only be set once start() has made the
    // wolf.
    probe(*b).enemy_def_of()[wolf->id] = c.def;
    probe(*b)._ally_turn(*hero, CMD_CAPTURE, 0, 0, 0, events);
    // The event's damage field carries the new pet's uid when the capture succeeds, and 0
    // otherwise.
    const std::int32_t uid = c.caught ? 500 : 0;
    EXPECT_EQ(evs(events), (std::vector<Ev>{{hero->id, wolf->id, CMD_CAPTURE, uid, c.flags, 1000, 0, 0, 0}}));
    // The pet is added before the feat is noted, and a capture that fails for whatever reason here
    // writes neither.
    EXPECT_EQ(store.calls, c.calls);
    EXPECT_EQ(rng->left(), 0u);
    EXPECT_EQ(probe(*b).captured(), c.caught ? std::vector<std::int64_t>{500} : std::vector<std::int64_t>{});
    // A caught monster leaves the enemy list with its HP untouched, so the event still shows 1000.
    EXPECT_EQ(b->enemies().contains(wolf), !c.caught);
  }
}

TEST_F(BagTurns, ASecondCaptureInOneFrameIsRefused) {
  start();
  // The character's capture is accepted and the pet's row is the one refused. The second frame
  // files the same capture beside a dodge, which shows the first row was not at fault.
  const Filing f = b->file_action(1, Order{CMD_CAPTURE, wolf->id, CMD_CAPTURE, wolf->id});
  EXPECT_EQ(f.refused, (Refusal{REFUSE_NO_TARGET, ROW_PET, CMD_CAPTURE, 0}));
  EXPECT_TRUE(b->file_action(1, Order{CMD_CAPTURE, wolf->id, CMD_DODGE}).filed);
}

}  // namespace
}  // namespace ks2::server::combat::test
