// Paying a won prize (a lottery tier's, for one) to a stored character, in three steps the
// prize handler calls in order: draw the item rows once (`resolve_prize_items`), ask
// whether they fit once the winning ticket is taken (`prize_room`), and, the ticket taken,
// pay the entries' balances and the rows drawn (`grant_prize`). What the player is shown
// is what is paid, and a full bag is found before the ticket goes.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "rules/common/rng.h"
#include "server/accounts/store/store.h"

namespace ks2::server::accounts {

using PrizeRows = std::vector<std::pair<std::int64_t, std::int64_t>>;  // (item type, qty)

// The rows the entries hand: each entry's given "items" (types the catalog knows), then
// its "qty" draws from its "pool". A draw count past what a bag and the owed queue could
// ever take is cut there, with a warning. Changes nothing.
PrizeRows resolve_prize_items(const Json& character, const Json& prizes, rules::rng::Source* rng = nullptr);
// Would every row fit the bag, placed as add_item places it, once one of the ticket in
// `ticket_slot` is taken? Worked on a copy; changes nothing.
bool prize_room(const CharacterStore& store, const Json& character, std::int64_t ticket_slot,
                const PrizeRows& rows);
// Pays the entries' balances (gold, talent, Redeem Points, ingots, contribution, each
// summed over the entries) and hands the rows over through add_item, queueing what does
// not fit. The payout record; nothing for no character.
std::optional<Json> grant_prize(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                                const Json& prizes, const PrizeRows& rows);

}  // namespace ks2::server::accounts
