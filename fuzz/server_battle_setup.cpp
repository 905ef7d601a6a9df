// A battle built from outside records: the leader's and the party's stored records and
// the monster instances as JSON text. Any bytes give a battle or a plain error (the JSON
// library's own for text that is not JSON), never a crash; a built battle answers its
// rosters, picks and end check, and packs an event between any two of its units.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string_view>

#include "core/json.h"
#include "server/combat/battle.h"
#include "tests/support/combat_probe.h"

namespace {

namespace combat = ks2::server::combat;
using ks2::core::Json;

std::int64_t small(const Json& record, const char* key, std::int64_t fallback) {
  const Json& v = ks2::core::member(record, key);
  return v.is_number_integer() ? v.get<std::int64_t>() : fallback;
}

// The records' own "stats" member stands for the store's derived stats.
struct Services final : combat::BattleServices {
  combat::CharStats char_stats(const Json& character) const override {
    const Json& s = ks2::core::member(character, "stats");
    combat::CharStats out;
    out.level = small(s, "level", 1);
    out.max_hp = small(s, "max_hp", 100);
    out.max_mp = small(s, "max_mp", 10);
    out.atk = small(s, "atk", 10);
    out.spd = small(s, "spd", 10);
    const Json& floor = ks2::core::member(s, "mp_floor");
    if (floor.is_number()) out.mp_floor = floor.get<double>();
    const Json& gear = ks2::core::member(s, "gear");
    if (gear.is_object()) {
      for (const auto& [k, v] : gear.items()) {
        if (v.is_number()) out.gear.set(k, v.get<double>());
      }
    }
    return out;
  }
  combat::HolyLines holy_lines(const Json&) const override { return {}; }
  std::int64_t sprite_of(const Json& character) const override { return small(character, "class", 0); }
  ks2::rules::pets::PetStats pet_stats(const Json& pet) const override {
    ks2::rules::pets::PetStats s;
    s.max_hp = small(pet, "max_hp", 50);
    s.max_mp = small(pet, "max_mp", 5);
    s.mp_floor = small(pet, "mp_floor", 0);
    return s;
  }
  std::shared_ptr<const Json> species(std::int64_t) const override { return nullptr; }
};

std::vector<combat::Joiner> joiners(const Json& list) {
  std::vector<combat::Joiner> out;
  if (!list.is_array()) return out;
  for (const Json& j : list) {
    combat::Joiner one;
    one.character = ks2::core::member(j, "character");
    const Json& pet = ks2::core::member(j, "pet");
    if (!pet.is_null()) one.pet = pet;
    out.push_back(std::move(one));
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  static Services services;
  try {
    const Json doc = Json::parse(text);
    combat::BattleSetup setup;
    setup.character = ks2::core::member(doc, "character");
    const Json& pet = ks2::core::member(doc, "pet");
    if (!pet.is_null()) setup.pet = pet;
    const Json& monsters = ks2::core::member(doc, "monsters");
    if (monsters.is_array()) setup.monsters.assign(monsters.begin(), monsters.end());
    setup.others = joiners(ks2::core::member(doc, "others"));
    setup.foes = joiners(ks2::core::member(doc, "foes"));
    ks2::rules::rng::Pcg64Source rng(size);
    combat::Battle battle(services, rng, std::move(setup));
    std::vector<combat::Unit*> all = battle.allies();
    for (combat::Unit* u : battle.enemies()) all.push_back(u);
    for (combat::Unit* u : all) {
      (void)probe(battle)._pick_target(0, u);
      (void)probe(battle)._pick_named_ally(u->id, true, true, u);
      (void)probe(battle)._random_enemy_id(u);
      (void)probe(battle)._disobeys(*u);
      (void)u->defence();
      (void)u->effective_atk();
      for (combat::Unit* v : all) (void)combat::BattleSteps::_event(*u, *v, combat::CMD_ATTACK, 1);
    }
    (void)probe(battle)._pick_ally();
    (void)probe(battle)._pick_anyone();
    (void)battle.disloyal_pets();
    probe(battle)._note_falls();
    (void)probe(battle)._check_end();
  } catch (const std::exception&) {
  }
  return 0;
}
