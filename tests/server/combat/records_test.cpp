// The fight records against the golden bytes the client's readers read back, and the
// record's clamps, mirror and refusals of figures that do not fit.
#include <gtest/gtest.h>

#include "core/error.h"
#include "tests/server/combat/battle_fixture.h"
#include "tests/support/combat_probe.h"
#include "tests/support/fight_golden.h"
#include "tests/support/hex_bytes.h"

namespace ks2::server::combat::test {
namespace {

namespace golden = ks2::test::fight_golden;
using ks2::test::hex_of;
using rules::rng::Scripted;

// The figures that quest_fight pins on each unit, so the golden bytes do not depend on how a
// character, pet or monster record works out its own HP or speed.
struct Figures {
  std::int32_t hp, max_hp;
  std::int64_t file, level;
  std::int32_t mp, max_mp;
  std::int64_t spd;
};
// Overwrites the figures in place and leaves id, name, slot and type as the fight built them. The
// rebirth count is zeroed too, since it is also written to the record.
void set(Unit& u, const Figures& f) {
  u.hp = f.hp;
  u.max_hp = f.max_hp;
  u.file = f.file;
  u.level = f.level;
  u.mp = f.mp;
  u.max_mp = f.max_mp;
  u.spd = f.spd;
  u.reborn = 0;
}

// A lone unit outside any fight, with fixed values matching the golden unit record. The default
// speed of 0 is deliberate input for the clamp, which writes it as 1.
Unit ash(std::int64_t slot = 3, std::string name = "Ash", std::int64_t spd = 0) {
  UnitOptions o;
  o.slot = slot;
  o.id = 0x1234;
  o.name = std::move(name);
  o.hp = 50;
  o.max_hp = 80;
  o.file = 7;
  o.type = TYPE_PLAYER;
  o.level = 12;
  o.mp = 5;
  o.max_mp = 9;
  o.spd = spd;
  o.reborn = 2;
  return Unit(o);
}

struct Records : BattleTest {
  Scripted rng{};
  // A quest fight of a character, a pet and the given monsters, with the background and figures
  // pinned after building. Monsters share one set of figures and differ only by what their own
  // records supply.
  std::unique_ptr<Battle> quest_fight(std::vector<Json> monsters = {monster(1)}) {
    BattleSetup s;
    s.identity_hex = "aa";
    s.character = character(1, "Hero");
    s.pet = pet_record(9, "Pup");
    s.monsters = std::move(monsters);
    auto b = std::make_unique<Battle>(services, rng, s);
    b->mark({.quest_fight = true});
    probe(*b).fight_bg() = 4;
    set(b->player(), {450, 500, 7, 10, 90, 100, 30});
    set(*b->pet(), {200, 300, 21, 5, 40, 50, 20});
    for (Unit* m : probe(*b)._monsters()) set(*m, {100, 100, 3, 1, 0, 0, 5});
    return b;
  }
};

TEST_F(Records, BodiesMatchTheGoldenBytes) {
  EXPECT_EQ(hex_of(ash().record(true, 1)), golden::UNIT_RECORD);
  auto b = quest_fight();
  EXPECT_EQ(hex_of(b->start_body()), golden::START_BODY);
  probe(*b).round() = 3;
  probe(*b).joined().push_back(b->pet());
  EXPECT_EQ(hex_of(b->join_body(true)), golden::JOIN_BODY);
  EXPECT_EQ(hex_of(Battle::refuse_body(4, 1, 9, 0)), golden::REFUSE_BODY);
  // The overload taking a Refusal must give the same bytes as the one taking four loose figures.
  EXPECT_EQ(hex_of(Battle::refuse_body(Refusal{4, 1, 9, 0})), golden::REFUSE_BODY);
  auto conn = std::make_shared<ConnView>();
  b->windows().admit(7, Watcher(conn, "bb", {{"id", 7}, {"name", "Sable"}, {"reborn", 1}}, 5));
  conn->closing = true;  // written whether or not its socket is closing
  b->windows().admit(8, Watcher(nullptr, "cc", {{"id", 8}, {"name", "\u7ef4\u65af"}}, 6));
  EXPECT_EQ(hex_of(b->watchers_body()), golden::WATCHERS_BODY);
}

// Mirroring swaps the two halves of twenty slots by moving ten places: 3 becomes 13, and 19
// becomes 9. It happens only when asked for, so the plain record keeps the slot as it is.
TEST_F(Records, MirrorHandsTheSlotAcrossTheField) {
  const std::pair<std::int64_t, std::uint32_t> cases[] = {{3, 13}, {13, 3}, {0, 10}, {19, 9}, {10, 0}};
  for (auto [slot, want] : cases) {
    const core::Bytes r = ash(slot).record(true);
    EXPECT_EQ(r.size(), MEMBER_RECORD);
    EXPECT_EQ(core::load_u32(r.data()), want) << slot;
    EXPECT_EQ(core::load_u32(ash(slot).record().data()), static_cast<std::uint32_t>(slot));
  }
}

// The name field is 32 bytes at offset 8 and holds at most 31 of text, so a closing NUL is
// certain. A two-byte character is never split: after 29 letters it fits and makes 31, after 30 it
// would need 32 and is dropped whole, leaving 30.
TEST_F(Records, SpeedIsRaisedToOneAndNamesAreCutWhole) {
  const std::pair<std::int64_t, std::uint32_t> speeds[] = {{0, 1}, {-7, 1}, {1, 1}, {250, 250}};
  for (auto [spd, want] : speeds)
    EXPECT_EQ(core::load_u32(ash(3, "Ash", spd).record().data() + 68), want) << spd;

  struct Name {
    std::string name;
    std::size_t text;  // bytes of text before the NUL fill
  };
  const std::string hanzi = "\u7ef4";  // two GBK bytes
  const Name names[] = {{std::string(31, 'a'), 31},         {std::string(32, 'b'), 31},
                        {std::string(40, 'c'), 31},         {std::string(29, 'd') + hanzi, 31},
                        {std::string(30, 'e') + hanzi, 30}, {"", 0}};
  for (const Name& n : names) {
    const core::Bytes r = ash(3, n.name).record();
    std::size_t text = 0;
    while (text < 32 && r[8 + text] != 0) ++text;
    EXPECT_EQ(text, n.text) << n.name;
    // The rest of the field must be zero to its end, not just at the first NUL.
    for (std::size_t i = text; i < 32; ++i) EXPECT_EQ(r[8 + i], 0) << n.name << " byte " << i;
  }
  // A character GBK cannot write is a question mark, not a refusal.
  const core::Bytes odd = ash(3, "a\U0001F600b").record();
  EXPECT_EQ(std::string(odd.begin() + 8, odd.begin() + 12), std::string("a?b\0", 4));
}

// The mark is the last four bytes of each 80-byte record, at offset 76. The character and the pet
// come first and stay 0 even in a quest fight.
TEST_F(Records, MarksCrossOnlyTheMonstersOfAQuestFight) {
  auto b = quest_fight({monster(1), monster(2), monster(3)});
  const core::Bytes quest = b->start_body();
  // An 8-byte header and five records of 80 bytes make 408. ASSERT is needed because the reads
  // below index into the body by these sizes.
  ASSERT_EQ(quest.size(), 408u);
  EXPECT_EQ(core::load_u32(quest.data() + 4), 5u);
  const std::uint32_t want_quest[] = {0, 0, 1, 1, 1};
  for (std::size_t i = 0; i < 5; ++i)
    EXPECT_EQ(core::load_u32(quest.data() + 8 + 80 * i + 76), want_quest[i]) << i;
  // The monsters follow in list order.
  EXPECT_EQ(core::load_u32(quest.data() + 8 + 80 * 3 + 4), probe(*b)._monsters()[1]->id);
  b->mark({.quest_fight = false});
  const core::Bytes wild = b->start_body();
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(core::load_u32(wild.data() + 8 + 80 * i + 76), 0u) << i;
}

TEST_F(Records, EmptyListsGiveTheirHeadersAlone) {
  auto b = quest_fight();
  probe(*b).round() = 2;
  // The round, 2, comes first in little-endian order, then a count of zero.
  EXPECT_EQ(hex_of(b->join_body()), "0200000000000000");
  EXPECT_EQ(hex_of(b->watchers_body()), "00000000");
  probe(*b).joined().push_back(b->pet());
  // Taking the joined units empties the fight's list, so a unit is announced once and the next
  // body is back to its 8-byte header.
  EXPECT_EQ(b->take_joined(), UnitList{b->pet()});
  EXPECT_TRUE(b->joined().empty());
  EXPECT_EQ(b->join_body().size(), 8u);
}

// Figures are written as unsigned 32-bit values, where -1 would wrap to a huge number and 1 << 32
// to 0. Speed differs at the low end: a negative speed is raised to 1, so only one that is too
// large is refused.
TEST_F(Records, FiguresThatDoNotFitAreRefusedNotWrapped) {
  struct Case {
    const char* what;
    void (*spoil)(Unit&);
  };
  const Case cases[] = {
      {"slot", [](Unit& u) { u.slot = -1; }},
      {"file", [](Unit& u) { u.file = std::int64_t{1} << 32; }},
      {"level", [](Unit& u) { u.level = -3; }},
      {"reborn", [](Unit& u) { u.reborn = -1; }},
      {"spd", [](Unit& u) { u.spd = std::int64_t{1} << 40; }},
  };
  for (const Case& c : cases) {
    Unit u = ash();
    c.spoil(u);
    // Caught by hand instead of with EXPECT_THROW because the message is checked too: it must name
    // the figure that did not fit.
    try {
      (void)u.record();
      ADD_FAILURE() << c.what << " was written";
    } catch (const core::ValueError& e) {
      EXPECT_NE(std::string(e.what()).find(c.what), std::string::npos) << e.what();
    }
  }
  auto b = quest_fight();
  probe(*b).fight_bg() = -1;
  EXPECT_THROW((void)b->start_body(), core::ValueError);
  // The good background goes back first, so the next refusal can come only from the level.
  probe(*b).fight_bg() = 4;
  b->player().level = -1;
  EXPECT_THROW((void)b->start_body(), core::ValueError);
  b->windows().admit(7, Watcher(nullptr, "bb", {{"id", -7}}, 5));
  EXPECT_THROW((void)b->watchers_body(), core::ValueError);
}

}  // namespace
}  // namespace ks2::server::combat::test
