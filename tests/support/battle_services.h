// The plainest outside world a battle can read: every character has the same derived
// stats and every pet the same pet stats, nothing is stored, no holy set is worn, every
// sheet is 1 and no species is known. Header-only, so benches and fuzz targets that link
// the server library alone can build fights with it.
#pragma once

#include <memory>
#include <optional>

#include "server/combat/battle.h"

namespace ks2::test {

struct PlainBattleServices final : server::combat::BattleServices {
  server::combat::CharStats character;
  rules::pets::PetStats pet;
  bool flat_gaps = false;  // level gaps of 1.0 whatever the levels

  server::combat::CharStats char_stats(const core::Json&) const override { return character; }
  std::optional<core::Json> stored_pet(std::int64_t, std::int64_t) const override { return std::nullopt; }
  server::combat::HolyLines holy_lines(const core::Json&) const override { return {}; }
  std::int64_t sprite_of(const core::Json&) const override { return 1; }
  rules::pets::PetStats pet_stats(const core::Json&) const override { return pet; }
  std::shared_ptr<const core::Json> species(std::int64_t) const override { return nullptr; }
  double level_gap(std::int64_t a, std::int64_t d) const override {
    return flat_gaps ? 1.0 : BattleServices::level_gap(a, d);
  }
  double over_gap(std::int64_t a, std::int64_t d) const override {
    return flat_gaps ? 1.0 : BattleServices::over_gap(a, d);
  }
};

}  // namespace ks2::test
