// A character's forging trade on the store's side: taking it up, switching, the
// administrator's setting, the one rank title of its trade and level kept in step, and the
// forging ore a rewards block pays. The forging level is never stored: it is the level the
// Forging EXP balance reaches on the forging rules' ladder.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rules/common/rng.h"
#include "server/accounts/character/growth.h"
#include "server/accounts/store/store.h"

namespace ks2::server::accounts {

// The trade word, "" for none or no record.
std::string forging_type_of(const Json* character);
// 1 to 13 from "forging_exp"; 1 for no record.
std::int64_t forging_level_of(const Json* character);

// Brings "titles" and "title" into step with the trade and level: the wanted rank held once,
// at the end, no other forging rank held, worn when a forging rank or nothing was worn.
// True when it changed anything. Does not save.
bool _sync_forging_title(Json& character);
// Adds Forging EXP (kept within 0 and BALANCE_CAP), keeps the rank in step, saves; the new
// balance.
std::optional<std::int64_t> grant_forging_exp(CharacterStore& store, std::string_view identity_hex,
                                              std::int64_t char_id, std::int64_t amount);

Outcome join_forging(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                     std::string_view forge_type);
// Another trade, for nothing: the balance goes to 0 (level 1).
Outcome switch_forging(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                       std::string_view forge_type);
// Any trade over any held, the balance kept; nothing for a missing character or a bad word.
std::optional<Json> admin_set_forging_type(CharacterStore& store, std::string_view identity_hex,
                                           std::int64_t char_id, std::string_view forge_type);

// The (ore, count) stacks a rewards block's "forging_ore" value pays this character, the
// top pool's piece first. Reads only; the draws come from `rng`.
std::vector<std::pair<std::int64_t, std::int64_t>> _forging_ore_due(const Json& character, const Json& spec,
                                                                    rules::rng::Source* rng = nullptr);

}  // namespace ks2::server::accounts
