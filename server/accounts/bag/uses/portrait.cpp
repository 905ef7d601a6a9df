/*
 * Credits a portrait's reputation through spent_with once the figure and the room under the cap
 * have been checked.
 */
#include <variant>

#include "server/accounts/bag/uses/uses.h"
#include "server/accounts/character/growth.h"

namespace ks2::server::accounts::uses {

ItemUse portrait(const UseCall& call) {
  const auto* figure = std::get_if<std::int64_t>(&call.use.amount);
  // A missing, zero or negative figure stops here; the cap test below subtracts the amount and
  // relies on it being positive.
  if (!figure || *figure <= 0) return refused(call, REFUSE_NO_USE);
  const std::int64_t amount = *figure;
  // A balance at its cap would take nothing: the portrait stays.
  if (int_field(*call.store.record(call.identity_hex, call.char_id), "reputation") > REPUTATION_CAP - amount)
    return refused(call, REFUSE_REPUTATION_FULL);
  return spent_with(call, [&](ItemUse& out) -> std::optional<std::string> {
    grant_reputation(call.store, call.identity_hex, call.char_id, amount);
    out.reputation = amount;
    out.grown = true;
    return std::nullopt;
  });
}

}  // namespace ks2::server::accounts::uses
