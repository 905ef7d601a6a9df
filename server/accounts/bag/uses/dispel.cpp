#include <algorithm>
#include <cmath>

#include "rules/items/grants.h"
#include "server/accounts/bag/uses/uses.h"
#include "server/accounts/character/growth.h"
#include "server/accounts/character/talent.h"
#include "server/combat/encounters.h"

namespace ks2::server::accounts::uses {

namespace items = rules::items;

// A share of what a wild pack pays a lone character of the user's level, and the Talent
// Points of that level.
ItemUse dispel(const UseCall& call) {
  const Json& c = *call.store.record(call.identity_hex, call.char_id);
  const std::int64_t level = std::max<std::int64_t>(1, int_field(c, "level"));
  ItemUse out;
  out.exp = static_cast<std::int64_t>(
      std::nearbyint(static_cast<double>(combat::wild_pack_exp(level)) * items::DISPEL_EXP_SHARE));
  out.talent = items::dispel_talent(level);
  if (out.exp > 0) grant_exp(call.store, call.identity_hex, call.char_id, out.exp);
  grant_talent(call.store, call.identity_hex, call.char_id, out.talent);
  out.grown = true;
  out.record = consume_item(call.store, call.identity_hex, call.char_id, call.slot, call.item_type, 1).record;
  return out;
}

}  // namespace ks2::server::accounts::uses
