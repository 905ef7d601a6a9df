// The round playback driver: every kind of event against its phases, its length, its
// banner line and log line, with fighters of fixed timings (no battle sprite: a 0.4 s
// swing, no cast or item lead); what events leave on the field; the guard spot; a flood
// of events played at once.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "tests/client/world/battle/battle_fixture.h"

namespace ks2::client::world::battle {
namespace {

using namespace test_fixture;

FightEvent ev(std::uint32_t cmd, std::uint32_t src, std::uint32_t tgt, std::uint32_t flags = 0,
              std::int32_t tgt_hp = 5, std::int32_t damage = 1) {
  FightEvent e;
  e.cmd = cmd;
  e.src = src;
  e.tgt = tgt;
  e.flags = flags;
  e.tgt_hp = tgt_hp;
  e.damage = damage;
  return e;
}

FightEvent status_ev(std::uint32_t unit, std::uint16_t status, std::uint16_t rounds,
                     std::uint32_t flags = 0) {
  FightEvent e = ev(CMD_STATUS, unit, unit, flags, 5, 0);
  e.status = status;
  e.status_rounds = rounds;
  return e;
}

std::string line(const BattleScene& s) {
  std::string out;
  for (const auto& run : probe(s).banner_runs()) out += run.text;
  return out;
}

// What one event showed: its phases in order, how long it played, the banner and log
// lines written when it was taken.
struct Played {
  std::vector<std::string> phases;
  double took = 0.0;
  std::string banner;
  std::string label;
  std::string actor;
};

constexpr double DT = 0.01;

class DriverTest : public BattleFixture {
 protected:
  // A fight in playback whose fighters have fixed timings and whose next order is out.
  std::unique_ptr<BattleScene> running(const std::vector<FightMember>& members = solo()) {
    auto s = scene(members);
    for (auto& u : probe(*s).units()) u->sprite.reset();
    s->playback().advance(ScenePhase::Run);
    s->orders().set_committed(true);
    s->orders().set_round_pending(true);
    return s;
  }

  // Takes the next event and plays it to its end.
  static Played play_one(BattleScene& s) {
    Played p;
    s.update(DT);
    p.banner = line(s);
    p.label = probe(s).log_label();
    p.actor = probe(s).log_actor();
    if (!s.playback().event()) return p;
    p.phases.emplace_back(phase_name(s.playback().event_phase()));
    int frames = 0;
    while (s.playback().event() && frames < 5000) {
      s.update(DT);
      ++frames;
      if (s.playback().event() && phase_name(s.playback().event_phase()) != p.phases.back())
        p.phases.emplace_back(phase_name(s.playback().event_phase()));
    }
    p.took = frames * DT;
    return p;
  }
};

TEST_F(DriverTest, EachKindOfEventPlaysItsPhasesForItsTime) {
  FightEvent combo = ev(CMD_ATTACK, ME, 900, FLAG_COMBO);
  FightEvent cast = ev(CMD_SKILL, ME, 900, 0, 3, 4);
  cast.skill = 7;
  FightEvent cast2 = cast;
  cast2.tgt = 901;
  FightEvent drain_back = cast;
  drain_back.tgt = ME;
  drain_back.flags = FLAG_HEAL;
  FightEvent reflect = status_ev(0, 0, 0, FLAG_REFLECTED);
  reflect.src = 900;
  reflect.tgt = ME;
  reflect.damage = 2;
  struct Case {
    const char* what;
    std::vector<FightEvent> events;
    std::vector<std::string> phases;
    double took;
    std::string banner;  // empty: the event writes no line (the opening line has left)
    std::string label;
    std::size_t left = 0;  // events still queued after it
  };
  const std::string none;
  const Case cases[] = {
      {"attack",
       {ev(CMD_ATTACK, ME, 900)},
       {"dash", "swing", "snap", "tail"},
       0.18 + 0.4 + 0.12 + 0.8,
       "u77 used attack on u900",
       "Attack"},
      {"pierced attack",
       {ev(CMD_ATTACK, ME, 900, FLAG_PIERCE | FLAG_WEAK)},
       {"dash", "swing", "snap", "tail"},
       1.5,
       "u77 used attack on u900 \u2014 pierced!",
       "Attack"},
      {"combo of three",
       {combo, combo, combo},
       {"dash", "swing", "snap", "tail"},
       0.18 + 3 * 0.4 + 0.12 + 0.8,
       "u77 used attack on u900",
       "Attack"},
      {"counter",
       {ev(CMD_ATTACK, ME, 900), ev(CMD_ATTACK, 900, ME, FLAG_COUNTER)},
       {"dash", "swing", "counter", "snap", "tail"},
       0.18 + 0.4 + 0.4 + 0.12 + 0.8,
       "u77 used attack on u900",
       "Attack"},
      {"counter not next",
       {ev(CMD_ATTACK, ME, 900), ev(CMD_DODGE, 901, 901), ev(CMD_ATTACK, 900, ME, FLAG_COUNTER)},
       {"dash", "swing", "snap", "tail"},
       1.5,
       "u77 used attack on u900",
       "Attack",
       2},
      {"protect",
       {ev(CMD_DEFEND, MY_PET, ME, FLAG_PROTECT)},
       {"tail"},
       0.18,
       "u5 used Defend on u77",
       "Defend"},
      {"multi-target cast", {cast, cast2}, {"cast", "tail"}, 0.45 + 0.8, "u77 used a skill on u900", "Skill"},
      {"drain", {cast, drain_back}, {"cast", "tail"}, 1.25, "u77 used a skill on u900", "Skill"},
      {"reflect", {cast, reflect}, {"cast", "tail"}, 1.25, "u77 used a skill on u900", "Skill"},
      {"item",
       {ev(CMD_ITEM, ME, ME, FLAG_HEAL)},
       {"item", "tail"},
       0.9 + 0.8,
       "u77 used an item on u77",
       "Item"},
      {"capture",
       {ev(CMD_CAPTURE, ME, 901, FLAG_CAPTURED)},
       {"web", "tail"},
       1.18 + 0.8,
       "u77 used CTU on u901",
       "Capture"},
      {"recall", {ev(CMD_RECALL, MY_PET, MY_PET)}, {"tail"}, 0.8, none, "Recall"},
      {"flee", {ev(CMD_FLEE, 900, 900)}, {"tail"}, 0.8, none, "Escape"},
      {"dodge", {ev(CMD_DODGE, 900, 900)}, {"tail"}, 0.1, none, "Dodge"},
      {"status tick", {status_ev(900, 1, 2)}, {"cast", "tail"}, 0.45 + 0.8, "u900 suffers Poison (2).", ""},
      {"lost turn",
       {status_ev(900, 4, 0, FLAG_SUPPRESSED)},
       {"cast", "tail"},
       0.2 + 0.1,
       "u900 loses the turn.",
       ""},
      {"countdown only", {status_ev(900, 1, 2, FLAG_COUNTDOWN)}, {}, 0.0, none, ""},
      {"attack on a unit not on the field", {ev(CMD_ATTACK, ME, 4242)}, {"tail"}, 0.8, none, "Attack"},
  };
  // 4242 joined the fight and waits off the field.
  FightEntry waiting;
  waiting.kind = net::session::FightKind::Join;
  waiting.members.members = {fighter(4242, 12, 1, MONSTER_SHEET)};
  for (const Case& c : cases) {
    auto s = running();
    s->feed(waiting);
    s->feed(round(1, c.events));
    const Played p = play_one(*s);
    EXPECT_EQ(p.phases, c.phases) << c.what;
    EXPECT_NEAR(p.took, c.took, 0.05) << c.what;
    EXPECT_EQ(p.banner, c.banner) << c.what;
    EXPECT_EQ(p.label, c.label) << c.what;
    EXPECT_EQ(s->playback().events().size(), c.left) << c.what;
  }
}

TEST_F(DriverTest, WhatEventsLeaveOnTheField) {
  auto s = running();
  Unit* me = probe(*s).player();
  Unit* goblin = probe(*s).enemies()[0];
  Unit* wisp = probe(*s).enemies()[1];
  // A cast on both monsters lands on both at its one beat; a drain's heal-back on us.
  FightEvent a = ev(CMD_SKILL, ME, 900, 0, 3, 7);
  FightEvent b = a;
  b.tgt = 901;
  b.tgt_hp = 0;
  b.flags = FLAG_DIED;
  FightEvent back = a;
  back.tgt = ME;
  back.tgt_hp = 9;
  back.flags = FLAG_HEAL;
  s->feed(round(1, {a, b, back}));
  s->update(DT);
  for (int i = 0; i < 20; ++i) s->update(DT);  // before the beat at 0.225 s
  EXPECT_EQ(goblin->hp, 10);
  for (int i = 0; i < 5; ++i) s->update(DT);
  EXPECT_EQ(goblin->hp, 3);
  EXPECT_EQ(me->hp, 9);
  EXPECT_TRUE(wisp->dead);
  EXPECT_FALSE(wisp->gone) << "a killed monster stands until the cast is over";
  while (s->playback().event()) s->update(DT);
  EXPECT_TRUE(wisp->gone);

  // A combo: three impacts, the counter shown, the kill bursts after the return.
  s->feed(round(2, {ev(CMD_ATTACK, ME, 900, FLAG_COMBO, 2), ev(CMD_ATTACK, ME, 900, FLAG_COMBO, 1),
                    ev(CMD_ATTACK, ME, 900, FLAG_COMBO | FLAG_DIED, 0)}));
  std::vector<std::int64_t> hps;
  s->update(DT);
  while (s->playback().event()) {
    s->update(DT);
    if (hps.empty() || hps.back() != goblin->hp) hps.push_back(goblin->hp);
    if (s->playback().event() && s->playback().event_phase() == EventPhase::Swing) {
      EXPECT_FALSE(goblin->gone);
    }
  }
  EXPECT_EQ(hps, (std::vector<std::int64_t>{3, 2, 1, 0}));
  EXPECT_TRUE(goblin->gone);
  EXPECT_EQ(me->pos[0], me->home.x);
  EXPECT_EQ(s->staging().combo_shown(), 0);
}

TEST_F(DriverTest, TheProtectorGlidesOutTowardTheNextAttacker) {
  auto s = running();
  Unit* pet = probe(*s).pet();
  Unit* me = probe(*s).player();
  Unit* goblin = probe(*s).enemies()[0];
  s->feed(round(1, {ev(CMD_DEFEND, MY_PET, ME, FLAG_PROTECT), ev(CMD_ATTACK, 900, ME)}));
  s->update(DT);
  ASSERT_TRUE(pet->guard_spot);
  const double dx = goblin->home.x - me->home.x;
  const double dy = goblin->home.y - me->home.y;
  const double d = std::hypot(dx, dy);
  EXPECT_EQ(pet->guard_spot->x, static_cast<int>(me->home.x + dx * GUARD_STEP / d));
  EXPECT_EQ(pet->guard_spot->y, static_cast<int>(me->home.y + dy * GUARD_STEP / d));
  for (int i = 0; i < 20; ++i) s->update(DT);
  EXPECT_NEAR(pet->pos[0], me->home.x + dx * GUARD_STEP / d, 1e-9);
}

TEST_F(DriverTest, AFloodOfEventsPlaysTheOldestAtOnceAndLosesNoFigure) {
  auto s = running();
  std::vector<FightEvent> flood;
  for (int i = 0; i < 300; ++i) flood.push_back(ev(CMD_ATTACK, MY_PET, 900, 0, 1000 - i));
  s->feed(round(1, flood));
  s->update(DT);
  EXPECT_EQ(s->playback().events().size(), 255u) << "back under the cap, and the next event taken";
  EXPECT_EQ(probe(*s).enemies()[0]->hp, 1000 - 43);
  EXPECT_EQ(line(*s), "u5 used attack on u900");
  for (int i = 0; i < 200000 && (s->playback().event() || !s->playback().events().empty()); ++i)
    s->update(0.05);
  EXPECT_TRUE(s->playback().events().empty());
  EXPECT_EQ(probe(*s).enemies()[0]->hp, 1000 - 299);
}

// Whatever one round holds, its playback ends in about the time the longest honest round
// of the field takes; what does not fit lands at once, and every figure, death and the end
// still apply.
TEST_F(DriverTest, ALongRoundEndsInTheTimeAnHonestRoundCanTake) {
  const auto many = [](std::size_t n, const std::function<FightEvent(std::size_t)>& make) {
    std::vector<FightEvent> out;
    for (std::size_t i = 0; i < n; ++i) out.push_back(make(i));
    out.back().flags |= FLAG_DIED;
    out.back().tgt_hp = 0;
    return out;
  };
  const auto hp = [](std::size_t i) { return static_cast<std::int32_t>(100000 - i); };
  const struct {
    const char* name;
    std::vector<FightEvent> events;
  } cases[] = {
      {"2,047 plain attacks",
       many(2047, [&](std::size_t i) { return ev(CMD_ATTACK, MY_PET, 900, 0, hp(i)); })},
      {"one combo string of 2,047 hits",
       many(2047, [&](std::size_t i) { return ev(CMD_ATTACK, MY_PET, 900, FLAG_COMBO, hp(i)); })},
      {"250 casts in turn", many(250,
                                 [&](std::size_t i) {
                                   FightEvent e = ev(CMD_SKILL, i % 2 ? ME : MY_PET, 900, 0, hp(i));
                                   e.skill = 7;
                                   return e;
                                 })},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = running();
    s->feed(round(1, c.events));
    FightEntry end;
    end.kind = net::session::FightKind::End;
    end.end.mode = END_VICTORY;
    s->feed(end);
    // Four fighters: about a minute at the most.
    const double bound = probe(*s)._honest_round_t();
    EXPECT_LT(bound, 60.0);
    double played = 0.0;
    while ((s->playback().event() || !s->playback().events().empty()) && played < 3600.0) {
      s->update(0.05);
      played += 0.05;
    }
    EXPECT_LE(played, bound + 0.1);
    EXPECT_EQ(probe(*s).enemies()[0]->hp, 0);
    EXPECT_TRUE(probe(*s).enemies()[0]->dead) << "the last blow still kills";
    s->update(0.05);
    EXPECT_EQ(s->playback().state(), ScenePhase::End);
  }
}

// Rounds a server sends unasked pile up before the end: whatever they hold, what is left
// to play once the end is in takes at most one honest round of the field, not one for
// each round that came.
TEST_F(DriverTest, RoundsPiledUpBeforeTheEndPlayInOneHonestRoundAfterIt) {
  auto s = running();
  for (std::uint32_t r = 1; r <= 20; ++r) {
    std::vector<FightEvent> events;
    for (int i = 0; i < 200; ++i) events.push_back(ev(CMD_ATTACK, MY_PET, 900, 0, 100000 - i));
    s->feed(round(r, events));
  }
  s->update(0.05);
  FightEntry end;
  end.kind = net::session::FightKind::End;
  end.end.mode = END_VICTORY;
  s->feed(end);
  s->feed(round(21, {ev(CMD_ATTACK, MY_PET, 900, 0, 5)}));  // one more after the end is dropped
  const double bound = probe(*s)._honest_round_t();
  double played = 0.0;
  while (s->playback().state() != ScenePhase::End && played < 3600.0) {
    s->update(0.05);
    played += 0.05;
  }
  EXPECT_EQ(s->playback().state(), ScenePhase::End);
  EXPECT_LE(played, bound + 0.2);
  EXPECT_EQ(probe(*s).enemies()[0]->hp, 100000 - 199);  // every figure before the end still lands
}

// Once the fight's end is in, no round opens and none plays: what was queued before it
// plays within one honest round of the field and the fight closes, whatever the server
// sends around the end.
TEST_F(DriverTest, AfterTheEndNoRoundOpensAndTheFightCloses) {
  FightEntry end;
  end.kind = net::session::FightKind::End;
  end.end.mode = END_VICTORY;
  const struct {
    const char* name;
    std::vector<FightEntry> entries;
    std::int32_t hp;  // the first enemy's figure once the fight has closed
  } cases[] = {
      {"an open round on our unit after the end",
       {round(1, {ev(CMD_ATTACK, ME, 900, 0, 40)}), end,
        round(2, {ev(CMD_ATTACK, 900, ME, 0, 30)}, 1, ME, 0)},
       40},
      {"the end while a split round waits on our unit",
       {round(1, {ev(CMD_ATTACK, ME, 900, 0, 40)}, 1, ME, 0), end},
       40},
      {"the end while a split round waits on another's unit",
       {round(1, {ev(CMD_ATTACK, ME, 900, 0, 40)}, 1, 900, 1), end},
       40},
      {"whole rounds after a victory",
       {round(1, {ev(CMD_ATTACK, ME, 900, 0, 40)}), end, round(2, {ev(CMD_ATTACK, ME, 900, 0, 20)}),
        round(3, {ev(CMD_ATTACK, ME, 900, 0, 10)})},
       40},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = running();
    for (const FightEntry& e : c.entries) s->feed(e);
    EXPECT_FALSE(s->playback().round_open());
    EXPECT_FALSE(s->playback().turn_prompt());
    const double bound = probe(*s)._honest_round_t();
    double played = 0.0;
    while (s->playback().state() != ScenePhase::End && played < 3600.0) {
      s->update(0.05);
      played += 0.05;
    }
    EXPECT_EQ(s->playback().state(), ScenePhase::End);
    EXPECT_LE(played, bound + 0.2);
    EXPECT_EQ(probe(*s).enemies()[0]->hp, c.hp);
  }
}

// Units that joined the fight's list but never took the field play no turn: the bound on
// a round is that of the fighters on the field.
TEST_F(DriverTest, TheHonestRoundCountsOnlyTheFightersOnTheField) {
  auto s = running();
  const double four = probe(*s)._honest_round_t();
  FightEntry join;
  join.kind = net::session::FightKind::Join;
  for (std::uint32_t i = 0; i < 20; ++i)
    join.members.members.push_back(fighter(1000 + i, 10, 1, MONSTER_SHEET));
  s->feed(join);
  EXPECT_DOUBLE_EQ(probe(*s)._honest_round_t(), four) << "twenty joiners waiting off the field";
  probe(*s)._recall(*probe(*s).enemies()[1]);
  EXPECT_DOUBLE_EQ(probe(*s)._honest_round_t(), four * 3 / 4) << "one enemy gone";
}

}  // namespace
}  // namespace ks2::client::world::battle
