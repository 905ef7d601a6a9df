// The banner line: the status line's rows, the standard line's tails and the skill verb.
#include <gtest/gtest.h>

#include "tests/client/world/battle/battle_fixture.h"

namespace ks2::client::world::battle {
namespace {

using namespace test_fixture;

// Checks the wording of the fight's banner line, which a scene holds as a list of text runs, each
// with its own colour. The first two tests call the builders through the probe with hand-made
// input and read the result back; the last one feeds a whole round and lets the scene choose the
// wording. Skill names come from the small table set up in the fixture, so an id outside it, or
// one with an empty name, gives the nameless wording.
std::string line(const BattleScene& s) {
  std::string out;
  for (const auto& run : probe(s).banner_runs()) out += run.text;
  return out;
}

class BannersTest : public BattleFixture {
 protected:
  BannersTest() {
    // Ranks 0 and 5 are here for names shown without a numeral, 4 and 1 for IV and I; id 10 exists
    // but has no name.
    tables.skills = {row(7, "Fire", 4), row(8, "Gust", 0), row(9, "Hex", 5), row(10, "", 2),
                     row(11, "Mend", 1)};
  }
  static net::session::SkillRow row(std::uint32_t id, std::string name, std::uint32_t rank) {
    net::session::SkillRow r;
    r.id = id;
    r.name = std::move(name);
    r.rank = rank;
    return r;
  }
  std::unique_ptr<BattleScene> named_scene() {
    auto s = scene();
    // scene() is called without a session here, so the tables are handed in directly; they belong
    // to the fixture and outlive the scene.
    probe(*s).skill_tables() = &tables;
    return s;
  }
  net::session::StatusState tables;
};

TEST_F(BannersTest, TheStatusLineRows) {
  struct Case {
    std::uint32_t flags;
    std::uint16_t status, rounds;
    std::int32_t damage;
    std::uint32_t skill;
    const char* tail;
  };
  // Several flags can be set at once, and their precedence decides the text: DISOBEY wins over
  // MANA, and RESISTED with STATUS_ON still suffers while RESISTED alone resists. Rounds show in
  // brackets only when above 0 and the status has a name: status 4 with 2 rounds gives "Stun (2)",
  // status 0 with 2 rounds just "is affected".
  const Case cases[] = {
      {FLAG_DISOBEY | FLAG_MANA, 0, 0, 3, 0, " ignores the command!"},
      {FLAG_NO_MP, 0, 0, 0, 7, " has not enough MP for Fire and waits."},
      {FLAG_NO_MP, 0, 0, 0, 99, " has not enough MP and waits."},
      {FLAG_NO_MP, 0, 0, 0, 10, " has not enough MP and waits."},
      {FLAG_MANA, 0, 0, 6, 0, " loses 6 MP."},
      {FLAG_MANA, 0, 0, 0, 0, " loses mana."},
      {FLAG_SUPPRESSED, 4, 0, 0, 0, " loses the turn."},
      {FLAG_REFLECTED, 0, 0, 5, 0, " reflects the hit!"},
      {FLAG_STATUS_OFF, 5, 0, 0, 0, " recovers from Sleep."},
      {FLAG_STATUS_OFF, 0, 0, 0, 0, " recovers."},
      {FLAG_RESISTED | FLAG_STATUS_ON, 4, 2, 0, 0, " suffers Stun (2), resisting."},
      {FLAG_RESISTED | FLAG_STATUS_ON, 4, 0, 0, 0, " suffers Stun, resisting."},
      {FLAG_RESISTED | FLAG_STATUS_ON, 0, 2, 0, 0, " is affected, resisting."},
      {FLAG_RESISTED, 3, 0, 0, 0, " resists Chaos."},
      {FLAG_RESISTED, 99, 0, 0, 0, " resists it."},
      {FLAG_WEAK, 1, 3, 0, 0, " is weak to Poison (3)."},
      {FLAG_WEAK, 1, 0, 0, 0, " is weak to Poison."},
      {FLAG_WEAK, 0, 3, 0, 0, " is affected."},
      {FLAG_STATUS_ON, 13, 2, 0, 0, " suffers Dodge (2)."},
      {0, 2, 0, 0, 0, " suffers Frailty."},
      {0, 0, 0, 0, 0, " is affected."},
  };
  auto s = named_scene();
  for (const Case& c : cases) {
    FightEvent e;
    e.cmd = CMD_STATUS;
    e.flags = c.flags;
    e.status = c.status;
    e.status_rounds = c.rounds;
    e.damage = c.damage;
    e.skill = c.skill;
    probe(*s)._status_banner(e, *probe(*s).enemies()[0]);
    // Stops the test on a wrong count, since the lines below index both runs.
    ASSERT_EQ(probe(*s).banner_runs().size(), 2u) << c.tail;
    EXPECT_EQ(probe(*s).banner_runs()[0].text, "u900");
    EXPECT_EQ(probe(*s).banner_runs()[1].text, c.tail);
    EXPECT_EQ(probe(*s).banner_runs()[1].colour, (Rgb{226, 218, 236}));
  }
}

TEST_F(BannersTest, TheStandardLineAndTheSkillVerb) {
  auto s = named_scene();
  struct Tail {
    std::uint32_t flags;
    const char* text;
  };
  // PIERCE and RESISTED each win over WEAK when both are set, so the line carries a single tail.
  for (const Tail& t : {Tail{0, "u77 used attack on u900"},
                        Tail{FLAG_PIERCE | FLAG_WEAK, "u77 used attack on u900 \u2014 pierced!"},
                        Tail{FLAG_RESISTED | FLAG_WEAK, "u77 used attack on u900 \u2014 resisted."},
                        Tail{FLAG_WEAK, "u77 used attack on u900 \u2014 weak to it!"}}) {
    probe(*s)._set_banner(*probe(*s).player(), *probe(*s).enemies()[0], "attack", t.flags);
    EXPECT_EQ(line(*s), t.text);
    EXPECT_EQ(probe(*s).banner_runs()[2].colour, (Rgb{255, 72, 64}));
  }
  struct Verb {
    std::uint32_t skill;
    const char* verb;
  };
  for (const Verb& v : {Verb{7, "Fire IV"}, Verb{11, "Mend I"}, Verb{8, "Gust"}, Verb{9, "Hex"},
                        Verb{10, "a skill"}, Verb{4242, "a skill"}, Verb{0, "a skill"}}) {
    FightEvent e;
    e.skill = v.skill;
    EXPECT_EQ(probe(*s)._skill_verb(e), v.verb) << v.skill;
  }
}

TEST_F(BannersTest, ACastOnTheCasterItself) {
  // With a known name it reads as used; without one, as a status line.
  for (const auto& [skill, text] : {std::pair<std::uint32_t, const char*>{7, "u77 used Fire IV."},
                                    std::pair<std::uint32_t, const char*>{10, "u77 is affected."}}) {
    auto s = named_scene();
    // The scene is put in the Run phase with a round pending before round 1 is fed, so that the
    // short update after the feed plays it.
    s->playback().advance(ScenePhase::Run);
    s->orders().set_round_pending(true);
    FightEvent e;
    e.cmd = CMD_SKILL;
    e.src = ME;
    e.tgt = ME;
    e.skill = skill;
    s->feed(round(1, {e}));
    s->update(0.01);
    EXPECT_EQ(line(*s), text);
    EXPECT_EQ(probe(*s).log_label(), "Skill");
  }
}

}  // namespace
}  // namespace ks2::client::world::battle
