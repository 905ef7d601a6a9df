// The capture net: its frames pinned over the monster with its sound, and each outcome.
#include <gtest/gtest.h>

#include "client/world/battle/effects.h"
#include "tests/client/world/battle/battle_fixture.h"

namespace ks2::client::world::battle {
namespace {

using namespace test_fixture;

// Every row of the table gets a scene of its own and goes through the same two steps: the throw is
// checked while the net is still up, then the outcome event is handed straight to _catch_result,
// with no playback between.
TEST_F(BattleFixture, TheNetAndItsOutcomes) {
  struct Case {
    std::uint32_t flags;
    std::string_view line;
    bool caught;
  };
  // The first and third rows differ by FLAG_CAPTURED alone: with both flags set, the capture wins
  // over the full pet list.
  const std::vector<Case> cases{{FLAG_CAPTURED | FLAG_PETS_FULL, CAPTURED_LINE, true},
                                {FLAG_UNCATCHABLE, NOT_CAPTURABLE_LINE, false},
                                {FLAG_PETS_FULL, PETS_FULL_LINE, false},
                                {0, CAPTURE_FAILED_LINE, false}};
  for (const Case& c : cases) {
    auto s = scene();
    Unit* m = probe(*s)._unit_by_id(900);
    // The poison gives a failed throw a status to keep.
    m->status_on(ST_POISON);
    probe(*s)._throw_net(m);
    ASSERT_EQ(probe(*s).impacts().size(), 1u);
    // A cast to a reference throws if the impact is of another type, so the fields below are never
    // read from the wrong sprite.
    auto& net = dynamic_cast<TimedSprite&>(*probe(*s).impacts().front());
    EXPECT_EQ(net.frames.size(), s->art().web_frames.size());
    EXPECT_FALSE(net.additive);
    EXPECT_EQ(net.life, WEB_T);
    EXPECT_EQ(net.anchor, m);
    EXPECT_EQ(rec.sounds.back(), s->art().web_wav->first);
    FightEvent e;
    e.cmd = CMD_CAPTURE;
    e.flags = c.flags;
    probe(*s)._catch_result(e, m);
    EXPECT_EQ(probe(*s).notice().line(), c.line);
    EXPECT_EQ(m->gone, c.caught);
    EXPECT_EQ(s->captured_names().size(), c.caught ? 1u : 0u);
    if (!c.caught) {
      EXPECT_FALSE(m->flashing.empty()) << "a failed throw keeps the statuses";
    }
  }
  // Without the net's art the throw is silent and shows nothing.
  auto s = scene();
  s->art().web_frames.clear();
  s->art().web_wav.reset();
  // The recorder belongs to the fixture and outlives the scenes, so the sounds of the throws above
  // are dropped first.
  rec.sounds.clear();
  probe(*s)._throw_net(probe(*s)._unit_by_id(900));
  EXPECT_TRUE(probe(*s).impacts().empty());
  EXPECT_TRUE(rec.sounds.empty());
}

}  // namespace
}  // namespace ks2::client::world::battle
