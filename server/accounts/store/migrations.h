// The load-time migrations of the character store. Each runs over the parsed document
// every time the store loads, is idempotent, changes the document in place and answers
// text lines for the start-up log; none marks or saves (the first save of a run is a full
// pass and carries what they changed).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "rules/stats/stats.h"
#include "server/accounts/store/services.h"
#include "server/loop.h"

namespace ks2::server::accounts {

using core::Json;

struct Settings;

// Carries every stored character and pet `exp` onto the raise table `to` (nothing: the
// stat rules' table in force; {{39, 1.0}}: the plain table), from the one the document's
// `exp_table_raise` names. Throws core::DecodeError, the document left as it was, for a
// marker that is not a list of [level, factor] pairs, one whose factor no raise table holds
// (below 0.001 or past twice the top of the raise in force), or a figure carried past the
// stored whole numbers.
std::vector<std::string> rescale_exp_table(Json& state,
                                           std::optional<rules::stats::Points> to = std::nullopt);
// Carries every pet's `exp` onto its own rebirth's table (`on`), or back onto the plain one.
// Throws core::DecodeError, the document left as it was, for a figure carried past the
// stored whole numbers (a damaged store).
std::vector<std::string> rescale_pet_reborn_table(Json& state, bool on = true);
// Carries the store of a stopped server, which `settings` names, back onto the plain tables
// before the rules that raise them are rolled back: every `exp` onto the plain experience
// table and every pet's off its rebirth's table, the whole store (its journal replayed)
// written at once. The lines of the figures moved; a file already on the plain tables is
// left as it is. Throws core::IoError or core::DecodeError as the store's start does. A
// later start under rules that raise the tables carries the figures forward again.
std::vector<std::string> carry_back_to_plain_tables(Settings settings, EventLoop& loop);
// Writes the members an older record lacks (the bars at the record's full figures).
Json& ensure_level_fields(Json& character, const Services& services);
// The record holds every member `ensure_level_fields` writes (it would write nothing).
bool has_level_fields(const Json& character, const Services& services);
// Replaces every held copy of a retired item, in the bag, the vault and their sacks.
std::vector<std::string> retire_held_items(Json& state);
// Moves the tripod counts kept on bag and vault entries onto the character, then merges
// each store's tripod stacks. `charges` is the tripod's charges.
std::vector<std::string> adopt_tripod_counts(Json& state, std::int64_t charges);

}  // namespace ks2::server::accounts
