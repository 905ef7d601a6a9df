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
#include "server/accounts/store/store.h"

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

// What a swing of the Pickaxe or a look at the character's map came to: the notices the
// notice box shows, in order, whether the bag changed (it is told again), and those of the
// notices that tell what the bag gained (a haul, what a Gem Sack run counted in), which the
// chat keeps too, where they can be read again.
struct MineAnswer {
  std::vector<std::string> notices;
  bool bag_changed = false;
  std::vector<std::string> told;
  friend bool operator==(const MineAnswer&, const MineAnswer&) = default;
};
// The record's field of the moment (the store's clock) of the character's last swing at a
// crystal, and of the map its Pickaxe was last matched to.
inline constexpr std::string_view SWUNG_FIELD = "mine_swung";
inline constexpr std::string_view PICKAXE_MAP_FIELD = "pickaxe_map";
// A swing of the Pickaxe where the server holds the character (map, x, y), at the store's
// clock: outside a mine NOT_HERE; within SWING_SECONDS of its last swing at a crystal WAIT;
// beside a crystal (within REACH) the crystal's haul into the bag (FULL when none of it
// found room and it waits in the owed queue), each crystal giving NODE_USES swings until
// its mine's next refill mark (the store's `crystals_worked`), then SPENT; away from every
// crystal on a sack mine the Gem Sack run started, or stopped with what it counted, and on
// another mine NO_CRYSTAL. Draws from `rng` or the store's source.
MineAnswer swing_pickaxe(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                         std::int64_t map_no, double x, double y, rules::rng::Source* rng = nullptr);
// The character's map matched: on a mine map the Pickaxe handed (GIVEN, or FULL when the
// bag has no room), off the mines every Pickaxe taken back, and a Gem Sack run begun on
// another map stopped (SACK_LEFT). Done once for each map the character comes to (the map
// kept on the record): the same map again changes and tells nothing.
MineAnswer sync_pickaxe(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                        std::int64_t map_no);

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

// The Mine Manager's word on an identification, for the notice box: the gems identified
// (and how many wait for room in the sack), or why none was.
std::string identified_line(const Identified& done);

}  // namespace ks2::server::accounts
