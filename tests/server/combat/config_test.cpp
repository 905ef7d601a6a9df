// The engine's settings from the environment, loaded explicitly, and the level-gap
// figures they put in force.
#include "server/combat/config.h"

#include <gtest/gtest.h>

#include "core/error.h"
#include "server/combat/encounters.h"
#include "tests/support/temp_dir.h"

namespace ks2::server::combat {
namespace {

using ks2::test::ScopedEnv;

// A field left as nullopt hands ScopedEnv no value for that variable, and the rows built that way
// expect the defaults of 1.05 and 1.08.
struct Env {
  std::optional<std::string> gap, curve, over;
};

TEST(CombatConfig, LoadReadsTheEnvironmentAndRefusesABadFactor) {
  struct Case {
    Env env;
    bool fails;
    double gap, over;
    bool linear;
  };
  const Case cases[] = {
      {{}, false, 1.05, 1.08, false},
      {{"1.1", "linear", "1.2"}, false, 1.1, 1.2, true},
      {{std::nullopt, "Linear", std::nullopt}, false, 1.05, 1.08, false},   // only "linear" adds
      {{std::nullopt, " linear", std::nullopt}, false, 1.05, 1.08, false},  // no trimming
      {{"x"}, true, 0, 0, false},
      {{""}, true, 0, 0, false},
      {{std::nullopt, std::nullopt, "-1"}, true, 0, 0, false},
  };
  for (const Case& c : cases) {
    // The three are named locals because each setting has to outlast its own statement and still
    // hold when load() runs below.
    ScopedEnv a("KS2_LEVEL_GAP_PER_LEVEL", c.env.gap);
    ScopedEnv b("KS2_OVER_GAP_CURVE", c.env.curve);
    ScopedEnv d("KS2_OVER_GAP_PER_LEVEL", c.env.over);
    if (c.fails) {
      // The refusal comes from load() itself, not from the first gap worked out later. The zeros
      // in these rows are never compared.
      EXPECT_THROW(Config::load(), core::ValueError);
      continue;
    }
    const Config cfg = Config::load();
    EXPECT_DOUBLE_EQ(cfg.level_gap_per_level, c.gap);
    EXPECT_DOUBLE_EQ(cfg.over_gap_per_level, c.over);
    EXPECT_EQ(cfg.over_gap_linear(), c.linear);
  }
}

TEST(CombatConfig, TheLoadedConfigDrivesTheGapsUntilAnotherIsPutInForce) {
  Config cfg;
  cfg.level_gap_per_level = 2.0;
  cfg.over_gap_curve = "linear";
  cfg.over_gap_per_level = 1.5;
  use_config(cfg);
  {
    // The environment changing afterwards changes nothing: it was read once.
    ScopedEnv a("KS2_LEVEL_GAP_PER_LEVEL", "x");
    // The gap of 2 compounds: 2.0 x 2.0 = 4.0, where a straight line of 1 + 1.0 x 2 would give
    // 3.0.
    EXPECT_DOUBLE_EQ(level_gap(12, 10), 4.0);
    // A compounding curve would give 1.5 x 1.5 = 2.25 here, so 2.0 shows that "linear" took
    // effect.
    EXPECT_DOUBLE_EQ(over_gap(12, 10), 2.0);  // 1 + 0.5 x 2
  }
  // The config in force outlives this test's local variable, so without the reset later tests in
  // the process would work with 2.0 per level.
  testing::reset();
  EXPECT_DOUBLE_EQ(level_gap(11, 10), 1.05);
}

}  // namespace
}  // namespace ks2::server::combat
