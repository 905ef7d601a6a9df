// What a fight is built from: the leader, the monster instances, the party that joins it
// and a duel's challenged side (`Battle::Battle`, setup.cpp).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"

namespace ks2::server::combat {

using core::Json;

struct Joiner {
  std::string identity_hex;
  Json character;
  std::optional<Json> pet;
  // The stored record read in place instead of `character`; it must outlive the battle's
  // construction, which is all that reads it.
  const Json* stored = nullptr;
  const Json& record() const { return stored != nullptr ? *stored : character; }
};

struct BattleSetup {
  std::string identity_hex;    // the leader's
  Json character;              // the leader's stored record
  std::vector<Json> monsters;  // monster instances (a single one: a list of one)
  std::optional<Json> pet;     // the leader's battle pet
  bool wild = false;           // met while walking
  std::vector<Joiner> others;  // the rest of the party, in join order (four at most)
  std::vector<Joiner> foes;    // a duel's challenged side (five at most)
  std::int64_t fight_bg = 0;   // the backdrop when the first instance names none
  std::int64_t fight_id = 0;   // the authored fight's id (0: none), whose rumour a win asks
  // The leader's record read in place instead of `character`, as a Joiner's.
  const Json* stored = nullptr;
  const Json& record() const { return stored != nullptr ? *stored : character; }
};

}  // namespace ks2::server::combat
