// The forge's movers on the store's side: crafting a piece of the forger's trade, reforging
// a +10 into a Holy tier-1 piece, and the Holy Enchanter's upgrade of a Holy piece one tier
// up, with the price routines they share. What a trade makes, at which level and for which
// price are the forging rules' (rules/forging); every check runs before anything is taken,
// and the price and the piece move together.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rules/common/rng.h"
#include "rules/forging/costs.h"
#include "server/accounts/store/store.h"

namespace ks2::server::accounts {

// (record, refusal, ore or new type, Forging EXP gained, level before, level after).
struct ForgeAnswer {
  std::optional<Json> record;
  std::optional<std::string> refusal;
  std::int64_t item = 0;
  std::int64_t exp = 0;
  std::int64_t level_before = 0;
  std::int64_t level_after = 0;
};
ForgeAnswer craft_item(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                       std::int64_t item_type);
ForgeAnswer reforge_item(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                         std::int64_t slot, rules::rng::Source* rng = nullptr);

// (record, refusal, old type, new type).
struct UpgradeAnswer {
  std::optional<Json> record;
  std::optional<std::string> refusal;
  std::int64_t old_type = 0;
  std::int64_t new_type = 0;
};
UpgradeAnswer upgrade_holy(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                           std::int64_t slot, rules::rng::Source* rng = nullptr);

// The summed "qty" of the bag's entries of the wanted types.
std::int64_t _held_of(const Json& character, const std::vector<std::int64_t>& want);
// Whether the bag holds the price's stones (of the stone the price names, the Holy stone
// when it names none) and Big Diamonds (either type), and the purse its gold.
bool _cost_met(const Json& character, const rules::forging::Cost& cost);
// Takes such a price (largest stacks first); does not save.
void _pay_cost(Json& character, const rules::forging::Cost& cost);

// The Holy Enchanter's trade gate: nothing when the character's trade may work the piece.
std::optional<std::string> _forge_trade_refusal(const Json& character, std::int64_t item_type);

}  // namespace ks2::server::accounts
