// The mines on the store's side: the Pickaxe handed in a mine and taken back off it, a
// swing's finds into the bag, and gem mining on the sack mines: a run counts its whole
// gem-minutes into the first Gem Sack as unidentified gems ("mined", at most the sack's
// capacity), and the Mine Manager identifies them into the sack's own rows ("sack").
//
// Every moment is the caller's or the store's injected clock; draws come from the given
// source or the store's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rules/common/rng.h"
#include "server/accounts/store.h"

namespace ks2::server::accounts {

bool holds_pickaxe(const Json* character);
struct PickaxeGiven {
  std::string code;  // "held", "full" or "given"
  std::vector<std::int64_t> slots;
};
PickaxeGiven give_pickaxe(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id);
// Every Pickaxe out of the bag: the slots emptied.
std::vector<std::int64_t> take_pickaxe(CharacterStore& store, std::string_view identity_hex,
                                       std::int64_t char_id);
// One swing's finds, one of each type listed, queued when the bag is full: the slots
// written, ascending and distinct; nothing for no character.
std::optional<std::vector<std::int64_t>> mine_haul(CharacterStore& store, std::string_view identity_hex,
                                                   std::int64_t char_id,
                                                   const std::vector<std::int64_t>& haul);

std::optional<std::int64_t> _first_gem_sack(const Json& character);
// "started", "mining", "no_sack" or "full".
std::string start_gem_mining(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                             std::int64_t map_no, double now, std::string_view session = "");
// {"added", "mined", "slots", "stopped"} of one look at the run; nothing when none is on.
std::optional<Json> settle_gem_mining(CharacterStore& store, std::string_view identity_hex,
                                      std::int64_t char_id, double now, bool stop = false);
struct Identified {
  std::string code;  // "ok", "none", "room" or "not_sack"
  std::vector<std::int64_t> placed;
  std::int64_t left = 0;
  friend bool operator==(const Identified&, const Identified&) = default;
};
// Identifies the unidentified gems of the sack in `slot` (a run on is settled first, at
// the store's clock).
Identified identify_gems(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                         std::int64_t slot, rules::rng::Source* rng = nullptr);

}  // namespace ks2::server::accounts
