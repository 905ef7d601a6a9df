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
  bool flat_gaps = false;                         // level gaps of 1.0 whatever the levels
  server::combat::BattleStore* store_ = nullptr;  // the character store; none by default

  server::combat::BattleStore* store() const override { return store_; }
  server::combat::CharStats char_stats(const core::Json&) const override { return character; }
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

// The party the benches field: character 1 ("A", pet 11 "P") leading character 2 ("B",
// pet 12 "Q"); the caller adds the monsters.
inline server::combat::BattleSetup two_with_pets() {
  server::combat::BattleSetup setup;
  setup.identity_hex = "aa";
  setup.character = {{"id", 1}, {"name", "A"}, {"class", 0}};
  setup.pet = core::Json{{"uid", 11}, {"name", "P"}};
  setup.others.push_back(
      {"bb", {{"id", 2}, {"name", "B"}, {"class", 0}}, core::Json{{"uid", 12}, {"name", "Q"}}});
  return setup;
}

}  // namespace ks2::test
