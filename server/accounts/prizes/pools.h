// Reward pools and loot rolls for one character.
//
// A pool spec is a record whose first deciding key, in the order "shape", "mine_gem",
// "forge_ores", "tier", "gems"/"gem_step", "holy", "aod", "gear_plus", "items", says what it
// hands; `redeem_pool_items` turns it into the item types THIS character could be handed
// (gear only that its race and gender may wear). `roll_loot` rolls a rewards block's loot;
// `roll_party_loot` its once-only rolls for a party.
// Both only read; the caller pays.
//
// Specs and loot blocks are authored tables. A malformed one (a grade, tier, plus or item
// type that is not a number; a "gems", "holy", "slots" or "items" value that is not a list;
// a roll or pool that is not a record ...) is found before anything is drawn: the pool
// answers nothing and the roll is refused, both logged, and nothing throws.
//
// The catalog rows the gear shapes walk are read once per gear-table version and kept.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "core/seam.h"
#include "rules/common/rng.h"
#include "rules/treasure_dig.h"

namespace ks2::server::accounts {

using core::Json;

// Why the loot block cannot be rolled (itself, each roll, each pool), or nothing. Of a pool
// spec only the keys up to the deciding one are read.
std::optional<std::string> loot_fault(const Json& loot);

// The item types the pool can hand the character, ascending or in listed order as the key
// says (a type may stand twice); empty for nothing, and for a malformed spec (logged).
std::vector<std::int64_t> redeem_pool_items(const Json& character, const Json& spec,
                                            rules::rng::Source* rng = nullptr);

struct LootRoll {
  std::vector<rules::treasure::Prize> prizes;
  std::optional<std::string> refused;  // the fault of a malformed block (nothing rolled)
};
// Rolls every roll of `loot` not marked "party_once" for the character.
LootRoll roll_loot(const Json& character, const Json& loot, rules::rng::Source* rng = nullptr);

struct PartyLoot {
  std::size_t receiver = 0;  // the index, among the members, of the one who is paid
  LootRoll roll;
};
// Rolls the rolls of `loot` marked "party_once" once for the members who finished together
// (a lone character is a party of one): one member, drawn evenly, receives every hit, its
// pools resolved for that member. Nothing when no member is given or no roll is so marked.
std::optional<PartyLoot> roll_party_loot(const std::vector<const Json*>& members, const Json& loot,
                                         rules::rng::Source* rng = nullptr);

namespace pool_cache {
// Forgets the kept gear rows (tests and benchmarks).
KS2_TEST_SEAM void reset();
}  // namespace pool_cache

}  // namespace ks2::server::accounts
