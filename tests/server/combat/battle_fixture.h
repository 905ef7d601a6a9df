// Fakes of what a battle reads from outside, and small records to build fights from: a
// character's derived stats and pets' stats come from tables the test fills; the skill
// catalog is an empty one in a scratch folder.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "core/bytes.h"
#include "server/combat/battle.h"
#include "tests/support/combat_probe.h"
#include "tests/support/skills_catalog.h"

namespace ks2::server::combat::test {

struct FakeServices final : BattleServices {
  std::map<std::int64_t, CharStats> stats;             // by character id
  std::map<std::int64_t, rules::pets::PetStats> pets;  // by pet uid
  std::map<std::int64_t, Json> kinds;                  // species by id
  std::map<std::int64_t, HolyLines> holy;              // by character id
  BattleStore* store_ = nullptr;                       // the character store, none by default
  BattleStore* store() const override { return store_; }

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
  double level_gap(std::int64_t a, std::int64_t d) const override {
    return 1.0 + static_cast<double>(a - d) / 100.0;
  }
  double over_gap(std::int64_t a, std::int64_t d) const override {
    return 2.0 + static_cast<double>(a - d) / 100.0;
  }
  // Max at the holy rules' default of 2 per point, whatever table the data folder holds.
  double max_multiplier(std::int64_t points) const override {
    return 1.0 + 2.0 * static_cast<double>(points) / 100.0;
  }
  // The FightEnd builders asked for, in order, as (kind, end mode, base exp).
  mutable std::vector<std::tuple<EndKind, std::uint32_t, std::int64_t>> ends;
  std::optional<core::Bytes> finish_member(const Battle& b, Member& m, EndKind kind, std::uint32_t mode,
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

// One round event read back field by field.
struct Ev {
  std::uint32_t src, tgt, cmd;
  std::int32_t damage;
  std::uint32_t flags;
  std::int32_t tgt_hp;
  std::uint32_t skill;
  std::uint16_t status, rounds;
  friend bool operator==(const Ev&, const Ev&) = default;
};
inline Ev ev(const EventRecord& e) {
  core::ByteReader r(e);
  Ev out{};
  out.src = r.u32();
  out.tgt = r.u32();
  out.cmd = r.u32();
  out.damage = r.i32();
  out.flags = r.u32();
  out.tgt_hp = r.i32();
  out.skill = r.u32();
  out.status = r.u16();
  out.rounds = r.u16();
  return out;
}
inline std::vector<Ev> evs(const std::vector<EventRecord>& list) {
  std::vector<Ev> out;
  for (const EventRecord& e : list) out.push_back(ev(e));
  return out;
}
inline void PrintTo(const Ev& e, std::ostream* os) {
  *os << "{" << e.src << " " << e.tgt << " cmd " << e.cmd << " dmg " << e.damage << " flags " << e.flags
      << " hp " << e.tgt_hp << " skill " << e.skill << " status " << e.status << "}";
}

struct BattleTest : ::testing::Test {
  ks2::test::SkillCatalog catalog;
  FakeServices services;
  BattleTest() { catalog.write(Json::array()); }
};

// A small field: character 1 with its pet 9, character 2, and two monsters; every draw
// scripted.
struct FieldTest : BattleTest {
  std::unique_ptr<rules::rng::Scripted> rng;
  std::unique_ptr<Battle> b;
  Unit* hero = nullptr;  // character 1
  Unit* pup = nullptr;   // its pet
  Unit* mate = nullptr;  // character 2
  Unit* wolf = nullptr;  // monster 1
  Unit* bat = nullptr;   // monster 2
  std::vector<EventRecord> events;
  void build(std::vector<rules::rng::Scripted::Value> script) {
    b.reset();
    rng = std::make_unique<rules::rng::Scripted>(std::move(script));
    BattleSetup s;
    s.identity_hex = "aa";
    s.character = character(1);
    s.pet = pet_record(9);
    s.others = {{"bb", character(2), std::nullopt}};
    s.monsters = {monster(1), monster(2)};
    b = std::make_unique<Battle>(services, *rng, s);
    hero = &b->player();
    pup = b->pet();
    mate = b->members()[1]->unit;
    wolf = probe(*b)._monsters()[0];
    bat = probe(*b)._monsters()[1];
    events.clear();
  }
};

}  // namespace ks2::server::combat::test
