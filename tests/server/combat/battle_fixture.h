// Fakes of what a battle reads from outside, and small records to build fights from: a
// character's derived stats and pets' stats come from tables the test fills; the skill
// catalog is an empty one in a scratch folder.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "server/combat/battle.h"
#include "tests/support/skills_catalog.h"

namespace ks2::server::combat::test {

struct FakeServices final : BattleServices {
  std::map<std::int64_t, CharStats> stats;            // by character id
  std::map<std::int64_t, rules::pets::PetStats> pets;  // by pet uid
  std::map<std::int64_t, Json> kinds;                  // species by id
  std::map<std::int64_t, HolyLines> holy;              // by character id

  CharStats char_stats(const Json& character) const override {
    auto it = stats.find(character.value("id", std::int64_t{0}));
    if (it != stats.end()) return it->second;
    CharStats s;
    s.level = 10;
    s.max_hp = 500;
    s.max_mp = 100;
    s.atk = 60;
    s.spd = 30;
    return s;
  }
  std::optional<Json> stored_pet(std::int64_t, std::int64_t) const override { return std::nullopt; }
  HolyLines holy_lines(const Json&) const override { return {}; }
  std::int64_t sprite_of(const Json& character) const override {
    return character.value("gm", false) ? 159 : 7;
  }
  rules::pets::PetStats pet_stats(const Json& pet) const override {
    auto it = pets.find(pet.value("uid", std::int64_t{0}));
    if (it != pets.end()) return it->second;
    rules::pets::PetStats s;
    s.max_hp = 300;
    s.max_mp = 50;
    s.atk = 40;
    s.spd = 20;
    return s;
  }
  // Level gaps that tell which was asked: 1 + (a - d) / 100, and 2 + (a - d) / 100 over.
  double level_gap(std::int64_t a, std::int64_t d) const override { return 1.0 + static_cast<double>(a - d) / 100.0; }
  double over_gap(std::int64_t a, std::int64_t d) const override { return 2.0 + static_cast<double>(a - d) / 100.0; }
  // The FightEnd builders asked for, in order, as (kind, end mode, base exp).
  mutable std::vector<std::tuple<EndKind, std::uint32_t, std::int64_t>> ends;
  core::Bytes finish_member(const Battle& b, Member& m, EndKind kind, std::uint32_t mode,
                            std::int64_t base_exp) const override {
    ends.emplace_back(kind, mode, base_exp);
    return BattleServices::finish_member(b, m, kind, mode, base_exp);
  }
  std::shared_ptr<const Json> species(std::int64_t id) const override {
    auto it = kinds.find(id);
    return it == kinds.end() ? nullptr : std::make_shared<const Json>(it->second);
  }
};

inline Json character(std::int64_t id, const std::string& name = "Hero") {
  return {{"id", id}, {"name", name}, {"class", 0}};
}
inline Json pet_record(std::int64_t uid, const std::string& name = "Pup") {
  return {{"uid", uid}, {"name", name}, {"species", 1}, {"level", 5}};
}
inline Json monster(std::int64_t id, std::int64_t hp = 100) {
  return {{"id", id}, {"name", "Wolf"}, {"hp", hp}, {"atk", 10}, {"spd", 5}, {"file", 3}};
}

struct BattleTest : ::testing::Test {
  ks2::test::SkillCatalog catalog;
  FakeServices services;
  BattleTest() { catalog.write(Json::array()); }
};

}  // namespace ks2::server::combat::test
