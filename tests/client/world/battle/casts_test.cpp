// A cast going off: which units count as hit, where its effects are placed (one per
// ally for a plain heal, the lattice's centre for ranks II and IV with the ally snap),
// one sounding effect per cast, the mana bill of our character and pet, Ani Off's skip,
// the dash's stop short of the target, and the restore sparkle's seam.
#include <gtest/gtest.h>

#include "client/net/session.h"
#include "client/world/battle/effects.h"
#include "tests/client/world/battle/battle_fixture.h"
#include "tests/client/world/battle/cast_fake.h"

namespace ks2::client::world::battle {
namespace {

using namespace test_fixture;
using net::session::SkillRow;

constexpr std::uint32_t ENEMY_1 = 31, ENEMY_2 = 32, HEAL_1 = 33, HEAL_2 = 34, PET_ONLY = 35;

SkillRow row(std::uint32_t id, std::uint32_t rank, std::uint32_t target, std::uint32_t targets = 1,
             std::uint32_t cost = 10) {
  SkillRow r;
  r.id = id;
  r.name = "skill" + std::to_string(id);
  r.rank = rank;
  r.bank = 260;
  r.target = target;
  r.targets = targets;
  r.mp_cost = cost;
  return r;
}

FightEvent cast(std::uint32_t src, std::uint32_t tgt, std::uint32_t skill) {
  FightEvent e;
  e.cmd = CMD_SKILL;
  e.src = src;
  e.tgt = tgt;
  e.skill = skill;
  e.damage = 1;
  return e;
}

class Casts : public BattleFixture {
 protected:
  void SetUp() override {
    session.skills = {row(ENEMY_1, 1, 0), row(ENEMY_2, 2, 0, 3), row(HEAL_1, 1, 1, 2), row(HEAL_2, 2, 1, 5)};
    session.active_pet_uid = MY_PET;
    net::session::PetSkills table;
    table.uid = MY_PET;
    table.rows = {row(ENEMY_1, 1, 0, 1, 4), row(PET_ONLY, 1, 0, 1, 7)};
    session.pet_skills = {{MY_PET, table}};
    session.vitals = net::session::Vitals{.hp = 10, .max_hp = 10, .mp = 3, .max_mp = 50};
    s = scene(solo(), false, &session);
    probe(*s).pet()->m.mp = 20;
  }
  // Plays the run of `events` (the first at its head) through _fire_cast.
  void fire(const std::vector<FightEvent>& events) {
    s->staging().set_run(events);
    s->playback().queue({events.front()});
    s->playback().start_next();
    probe(*s)._fire_cast(probe(*s)._unit_by_id(events.front().src),
                         probe(*s)._unit_by_id(events.front().tgt));
  }
  net::QKClient client{"127.0.0.1", 1};
  net::Session session{client};
  std::unique_ptr<BattleScene> s;
};

TEST_F(Casts, PlacementsAndTheBill) {
  FakeMaker maker;
  // Rank I on one monster: one effect on it, single; the bill leaves 0, not below.
  fire({cast(ME, 900, ENEMY_1)});
  ASSERT_EQ(maker.requests.size(), 1u);
  Unit* m = probe(*s)._unit_by_id(900);
  EXPECT_EQ(maker.requests[0].target, (std::vector<std::pair<double, double>>{{m->pos[0], m->pos[1]}}));
  EXPECT_TRUE(maker.requests[0].single);
  EXPECT_EQ(maker.requests[0].pace, 1.0);
  EXPECT_EQ(session.vitals->mp, 0);
  EXPECT_EQ(probe(*s).casts().size(), 1u);

  // Rank II on both monsters: one effect on the enemy lattice's centre, paced.
  maker.requests.clear();
  fire({cast(ME, 900, ENEMY_2), cast(ME, 901, ENEMY_2)});
  ASSERT_EQ(maker.requests.size(), 1u);
  EXPECT_EQ(maker.requests[0].target,
            (std::vector<std::pair<double, double>>{lattice_centre(probe(*s).enemy_slots())}));
  EXPECT_FALSE(maker.requests[0].single);
  EXPECT_EQ(maker.requests[0].pace, RANK_ART_PACE);

  // A rank I heal on our character and pet: two effects, only the first sounds.
  maker.requests.clear();
  maker.made.clear();
  fire({cast(ME, ME, HEAL_1), cast(ME, MY_PET, HEAL_1)});
  ASSERT_EQ(maker.made.size(), 2u);
  EXPECT_EQ(maker.made[0]->cue_list.size(), 1u);
  EXPECT_TRUE(maker.made[1]->cue_list.empty());

  // A rank II heal: our lattice's centre, the homes snapped first, then the free cells.
  maker.made.clear();
  fire({cast(ME, ME, HEAL_2)});
  ASSERT_EQ(maker.made.size(), 1u);
  const auto& [first, then] = maker.made[0]->snapped;
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[0], (std::pair<double, double>{probe(*s).player()->home.x, probe(*s).player()->home.y}));
  EXPECT_EQ(first.size() + then.size(), probe(*s).player_slots().size());

  // The pet pays from its own table: 20 - 4.
  fire({cast(MY_PET, 900, ENEMY_1)});
  EXPECT_EQ(probe(*s).pet()->m.mp, 16);
}

TEST_F(Casts, NoArtCases) {
  {
    FakeMaker empty(core::Json::object(), true);
    fire({cast(ME, 900, ENEMY_1)});
    EXPECT_TRUE(probe(*s).casts().empty()) << "an effect done at once is dropped";
    EXPECT_EQ(s->staging().cast_wait(), 0.0);
  }
  FakeMaker maker;
  // An enemy skill whose events all name its caster's own side, with nobody stoned: none.
  fire({cast(ME, MY_PET, ENEMY_1)});
  EXPECT_TRUE(maker.requests.empty());
  // A status event is never art and never billed.
  FightEvent st = cast(ME, 900, ENEMY_1);
  st.cmd = CMD_STATUS;
  session.vitals->mp = 30;
  fire({st});
  EXPECT_TRUE(maker.requests.empty());
  EXPECT_EQ(session.vitals->mp, 30);
  // Ani Off skips rank II, still bills; rank I keeps its art.
  probe(*s).ani_off_now() = [] { return true; };
  fire({cast(ME, 900, ENEMY_2)});
  EXPECT_TRUE(maker.requests.empty());
  EXPECT_EQ(session.vitals->mp, 20);
  EXPECT_TRUE(probe(*s)._ani_skipped(cast(ME, 900, ENEMY_2)));
  EXPECT_FALSE(probe(*s)._ani_skipped(cast(ME, 900, ENEMY_1)));
  EXPECT_FALSE(probe(*s)._ani_skipped(cast(ME, 900, 999))) << "a skill nobody knows";
  fire({cast(ME, 900, ENEMY_1)});
  EXPECT_EQ(maker.requests.size(), 1u);
  // A maker that throws costs the cast its art, nothing more.
  cast_art_maker() = [](assets::loader::AssetStore&, const CastRequest&) -> std::unique_ptr<CastArt> {
    throw std::runtime_error("broken art");
  };
  const std::size_t before = probe(*s).casts().size();
  fire({cast(ME, 900, ENEMY_1)});
  EXPECT_EQ(probe(*s).casts().size(), before);
}

TEST_F(Casts, TheDash) {
  Unit* a = probe(*s).player();
  Unit* t = probe(*s)._unit_by_id(900);
  const double dx = t->home.x - a->home.x;
  const double dy = t->home.y - a->home.y;
  const double d = std::hypot(dx, dy);
  probe(*s)._slide(a, t, 1.0);
  EXPECT_NEAR(std::hypot(t->home.x - a->pos[0], t->home.y - a->pos[1]), 28.0, 1e-9);
  probe(*s)._slide(a, t, 0.5);
  EXPECT_NEAR(a->pos[0], a->home.x + dx * (d - 28) / d * 0.5, 1e-9);
  // Within 28 pixels: no move; toward a defender: short of its guard spot.
  t->guard_spot = Point{a->home.x + 20, a->home.y};
  probe(*s)._slide(a, t, 1.0);
  EXPECT_EQ(a->pos[0], a->home.x);
  t->guard_spot = Point{a->home.x + 100, a->home.y};
  probe(*s)._slide(a, t, 1.0);
  EXPECT_NEAR(a->pos[0], a->home.x + 72.0, 1e-9);
}

TEST_F(Casts, RestoreSparkle) {
  struct Spark : FieldEffect {
    bool update(double) override { return true; }
    void draw(SDL_Surface*, int) override {}
  };
  std::vector<std::pair<double, double>> at;
  heal_sparkle_maker() = [&](assets::loader::AssetStore&, double x, double y, double) {
    at.emplace_back(x, y);
    return std::make_unique<Spark>();
  };
  s->play_restore(true);
  s->play_restore(false);
  EXPECT_EQ(probe(*s).item_fx().size(), 2u);
  EXPECT_EQ(at[0].first, trunc_int(probe(*s).pet()->pos[0]));
  probe(*s).pet() = nullptr;
  s->play_restore(true);
  EXPECT_EQ(probe(*s).item_fx().size(), 2u) << "no pet unit: no sparkle";
  heal_sparkle_maker() = [](assets::loader::AssetStore&, double, double,
                            double) -> std::unique_ptr<FieldEffect> { throw std::runtime_error("no sheet"); };
  s->play_restore(false);
  EXPECT_EQ(probe(*s).item_fx().size(), 2u) << "a sparkle that cannot be made is dropped";
  heal_sparkle_maker() = nullptr;
}

}  // namespace
}  // namespace ks2::client::world::battle
