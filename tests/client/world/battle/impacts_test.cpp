// An event landing: one table of flags and unit kinds against the readouts (numbers,
// words, bursts), the shown hit points, our vitals and the pet's mana, kills and
// revivals; and how a killed unit goes down.
#include <gtest/gtest.h>

#include "client/net/session.h"
#include "client/world/battle/effects.h"
#include "tests/client/world/battle/battle_fixture.h"

namespace ks2::client::world::battle {
namespace {

using namespace test_fixture;

// Events are handed straight to _impact, or units to _kill, without going through the queue, and
// the readouts, units, vitals and staging are then read back. The first test is a table with a
// fresh scene and fresh vitals per row; the second keeps one scene, so its later checks build on
// what earlier impacts left. The session is shared with the scene, which is how a blow on our
// character reaches the vitals.
class Impacts : public BattleFixture {
 protected:
  // Declared before the session because members are built in this order and the session is
  // constructed from the client.
  net::QKClient client{"127.0.0.1", 1};
  net::Session session{client};
};

// The damage is what a number floats; tgt_hp is what the target is left with. The two are
// independent here, so a case can tell which of them a readout used.
FightEvent event(std::uint32_t cmd, std::uint32_t src, std::uint32_t tgt, std::uint32_t flags,
                 std::int32_t damage, std::int32_t tgt_hp) {
  FightEvent e;
  e.cmd = cmd;
  e.src = src;
  e.tgt = tgt;
  e.flags = flags;
  e.damage = damage;
  e.tgt_hp = tgt_hp;
  return e;
}

TEST_F(Impacts, FlagsAndUnitKinds) {
  // The defaults describe an impact that changes nothing, so each case names only the fields that
  // move.
  struct Want {
    std::vector<std::string> numbers;  // the texts floated
    std::size_t pops = 0;
    std::size_t bursts = 0;
    std::int64_t hp = 10;  // the target's shown hit points
    // The vitals start at 100 while the unit itself stands at 10. A case that expects 10 here
    // therefore shows the event's figure being copied over, even when the heal restored nothing.
    std::int64_t vit_hp = 100;
    std::int64_t vit_mp = 50;
    std::int32_t pet_mp = 5;
    bool dead = false;
    std::size_t deaths = 0;
    std::size_t recalls = 0;
    int combo = 0;
  };
  struct Case {
    const char* name;
    FightEvent e;
    // Runs once the scene exists and before the impact, for cases that need a unit already down.
    std::function<void(BattleScene&)> prep;
    Want want;
  };
  const auto down = [](std::uint32_t id) {
    return [id](BattleScene& s) { probe(s)._unit_by_id(id)->dead = true; };
  };
  // Mana is added or taken and then held to its range: 50 + 30 stops at our maximum of 60, the
  // pet's 5 + 30 stops at 20, and 50 - 70 and 5 - 8 stop at 0. These events leave the hit points
  // in the vitals at 100. Bursts need a source on the field other than our character, so a blow by
  // the unknown 12345 has none. Missed and suppressed events carry hit points of 2 and 3, yet the
  // target stays at 10.
  const std::vector<Case> cases{
      {"a miss with a status floats MISS! only",
       event(CMD_ATTACK, ME, 900, FLAG_MISS | FLAG_STATUS_ON, 3, 2),
       {},
       {.pops = 1}},
      {"a suppressed event changes nothing", event(CMD_STATUS, 900, 900, FLAG_SUPPRESSED, 0, 3), {}, {}},
      {"our character's blow: number, no burst",
       event(CMD_ATTACK, ME, 900, 0, 4, 6),
       {},
       {.numbers = {"4"}, .hp = 6}},
      {"a blow with no source: no burst",
       event(CMD_ATTACK, 12345, 900, 0, 4, 6),
       {},
       {.numbers = {"4"}, .hp = 6}},
      {"a monster's blow: number, burst, our vitals",
       event(CMD_ATTACK, 900, ME, 0, 4, 6),
       {},
       {.numbers = {"4"}, .bursts = 1, .hp = 6, .vit_hp = 6}},
      {"down to a quarter: DANGER!",
       event(CMD_ATTACK, 900, ME, 0, 8, 2),
       {},
       {.numbers = {"8"}, .pops = 1, .bursts = 1, .hp = 2, .vit_hp = 2}},
      {"down to 0 and dead: no DANGER!",
       event(CMD_ATTACK, 900, ME, FLAG_DIED, 10, 0),
       {},
       {.numbers = {"10"}, .bursts = 1, .hp = 0, .vit_hp = 0, .dead = true}},
      {"a healing item that restored nothing: FULL!",
       event(CMD_ITEM, ME, ME, FLAG_HEAL, 0, 10),
       {},
       {.pops = 1, .vit_hp = 10}},
      {"a healing skill that restored nothing: nothing",
       event(CMD_SKILL, ME, ME, FLAG_HEAL, 0, 10),
       {},
       {.vit_hp = 10}},
      {"a heal stands a downed character up",
       event(CMD_SKILL, MY_PET, ME, FLAG_HEAL, 5, 5),
       down(ME),
       {.numbers = {"5"}, .hp = 5, .vit_hp = 5}},
      {"a heal does not stand a downed pet up",
       event(CMD_SKILL, ME, MY_PET, FLAG_HEAL, 5, 5),
       down(MY_PET),
       {.numbers = {"5"}, .hp = 5, .dead = true}},
      {"hit points over the maximum: the unit's as sent, the vitals' held",
       event(CMD_ITEM, ME, ME, FLAG_HEAL, 5, 500),
       {},
       {.numbers = {"5"}, .hp = 500, .vit_hp = 100}},
      {"a mana restore on us: held to the maximum",
       event(CMD_ITEM, ME, ME, FLAG_HEAL | FLAG_MANA, 30, 10),
       {},
       {.numbers = {"30"}, .vit_mp = 60}},
      {"a mana restore on the pet",
       event(CMD_ITEM, ME, MY_PET, FLAG_HEAL | FLAG_MANA, 30, 10),
       {},
       {.numbers = {"30"}, .pet_mp = 20}},
      {"a mana loss on us: not below 0",
       event(CMD_SKILL, 900, ME, FLAG_MANA, 70, 10),
       {},
       {.numbers = {"70"}, .vit_mp = 0}},
      {"a mana loss on the pet lowers its bar, not below 0",
       event(CMD_SKILL, 900, MY_PET, FLAG_MANA, 8, 10),
       {},
       {.numbers = {"8"}, .pet_mp = 0}},
      {"no points and dead: no number, queued",
       event(CMD_ATTACK, ME, 900, FLAG_DIED, 0, 0),
       {},
       {.hp = 0, .dead = true, .deaths = 1}},
      {"negative points: no number", event(CMD_ATTACK, 900, 901, 0, -5, 9), {}, {.bursts = 1, .hp = 9}},
      {"a pet killed goes down and is queued to leave",
       event(CMD_ATTACK, 900, MY_PET, FLAG_DIED, 10, 0),
       {},
       {.numbers = {"10"}, .bursts = 1, .hp = 0, .dead = true, .recalls = 1}},
      {"the third hit of a combo",
       [] {
         // The builder takes no skill, so it is set afterwards. On a combo hit this field holds
         // the hit's place in the string; the next case leaves it at 0 and is shown as 1.
         FightEvent e = event(CMD_ATTACK, ME, 900, FLAG_COMBO, 2, 8);
         e.skill = 3;
         return e;
       }(),
       {},
       {.numbers = {"2"}, .hp = 8, .combo = 3}},
      {"a combo hit without its place shows 1",
       event(CMD_ATTACK, ME, 900, FLAG_COMBO, 2, 8),
       {},
       {.numbers = {"2"}, .hp = 8, .combo = 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The session outlives the scenes of this loop, so without new vitals a case would start from
    // the last one's losses.
    session.vitals = net::session::Vitals{.hp = 100, .max_hp = 100, .mp = 50, .max_mp = 60};
    auto s = scene(solo(), false, &session);
    probe(*s).pet()->m.mp = 5;
    probe(*s).pet()->m.max_mp = 20;
    if (c.prep) c.prep(*s);
    // Looked up before the impact, so the checks below read the same unit even if the blow kills
    // it. Every target in the table must be on the field, as the pointer is read without a test.
    Unit* tgt = probe(*s)._unit_by_id(c.e.tgt);
    probe(*s)._impact(c.e, probe(*s)._unit_by_id(c.e.src), tgt);
    // Holds for every row, missed and suppressed events included.
    EXPECT_TRUE(s->staging().impact_done());
    std::vector<std::string> texts;
    for (const auto& n : probe(*s).numbers()) texts.push_back(dynamic_cast<FloatingNumber&>(*n).text);
    EXPECT_EQ(texts, c.want.numbers);
    EXPECT_EQ(probe(*s).pops().size(), c.want.pops);
    EXPECT_EQ(probe(*s).impacts().size(), c.want.bursts);
    EXPECT_EQ(tgt->hp, c.want.hp);
    EXPECT_EQ(session.vitals->hp, c.want.vit_hp);
    EXPECT_EQ(session.vitals->mp, c.want.vit_mp);
    EXPECT_EQ(probe(*s).pet()->m.mp, c.want.pet_mp);
    EXPECT_EQ(tgt->dead, c.want.dead);
    // A killed monster waits in the list of deaths and a killed pet in the list of recalls. Our
    // own character goes into neither when it dies.
    EXPECT_EQ(probe(*s)._pending_deaths().size(), c.want.deaths);
    EXPECT_EQ(probe(*s)._pending_recalls().size(), c.want.recalls);
    EXPECT_EQ(s->staging().combo_shown(), c.want.combo);
  }
}

TEST_F(Impacts, ReadoutsAndHowUnitsGoDown) {
  auto s = scene(solo(), false, &session);
  Unit* m = probe(*s)._unit_by_id(900);
  // The status goes on for a missed blow too, and a buff joins the set.
  FightEvent e = event(CMD_ATTACK, ME, 900, FLAG_MISS | FLAG_STATUS_ON, 0, 10);
  e.status = ST_ENHANCE;
  probe(*s)._impact(e, probe(*s).player(), m);
  EXPECT_TRUE(m->buffs.contains(ST_ENHANCE));
  // The same event is sent again with other flags: being suppressed hides its readouts but must
  // not keep the status from coming off.
  e.flags = FLAG_SUPPRESSED | FLAG_STATUS_OFF;
  probe(*s)._impact(e, probe(*s).player(), m);
  EXPECT_FALSE(m->buffs.contains(ST_ENHANCE));

  // A combo hit's number climbs for its whole life; any other for NUMBER_RISE_T.
  probe(*s)._impact(event(CMD_ATTACK, ME, 900, FLAG_COMBO, 3, 7), probe(*s).player(), m);
  // Both blows do 3 damage, so the combo flag on the first accounts for the different rise times.
  // The order of the two calls fixes their places in the list.
  probe(*s)._impact(event(CMD_ATTACK, ME, 900, 0, 3, 4), probe(*s).player(), m);
  ASSERT_EQ(probe(*s).numbers().size(), 2u);
  EXPECT_EQ(dynamic_cast<FloatingNumber&>(*probe(*s).numbers()[0]).rise_t, NUMBER_T);
  EXPECT_EQ(dynamic_cast<FloatingNumber&>(*probe(*s).numbers()[1]).rise_t, NUMBER_RISE_T);
  // Born 6 pixels over the readout head, anchored to the target.
  const auto& n = dynamic_cast<FloatingNumber&>(*probe(*s).numbers()[1]);
  EXPECT_EQ(n.anchor, m);
  EXPECT_EQ(n.y, probe(*s)._number_head(*m) - 6);

  // A monster killed stands hurt until the flush; a character lies down under its cross.
  probe(*s)._kill(*m);
  EXPECT_EQ(m->sprite->pose, "hurt");
  // Only the monster is in the list. It stays on the field in its hurt pose until the list is
  // worked off.
  EXPECT_EQ(probe(*s)._pending_deaths(), std::vector<Unit*>{m});
  // Set by hand, as _kill reads it to decide whether the fallen character is marked with the
  // cross.
  probe(*s).player()->cross_down = true;
  probe(*s)._kill(*probe(*s).player());
  EXPECT_EQ(probe(*s).player()->sprite->pose, "down");
  EXPECT_TRUE(probe(*s).player()->crossed);
  EXPECT_FALSE(probe(*s).player()->gone);
  probe(*s)._kill(*probe(*s).pet());
  // Downed pets are kept under the low 16 bits of their id, so a lookup with the full id could
  // miss them.
  EXPECT_TRUE(probe(*s)._downed_pets().contains(MY_PET & 0xFFFF));

  // An event on no unit only marks the impact.
  s->staging().set_impact_done(false);
  // The target is passed as null because 4242 is not on the field. The mark was lowered just
  // before, since the earlier impacts had left it raised and the check would have passed without
  // this call.
  probe(*s)._impact(event(CMD_ATTACK, ME, 4242, 0, 3, 4), probe(*s).player(), nullptr);
  EXPECT_TRUE(s->staging().impact_done());
}

}  // namespace
}  // namespace ks2::client::world::battle
