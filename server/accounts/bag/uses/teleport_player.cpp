/*
 * Judges whether a character may go to another player's side, works out the landing place and
 * spends a charge for the trip. The spouse ring shares the first two steps, passing its own
 * wording for a target that cannot be reached.
 */
#include "rules/guildwar/arena.h"
#include "rules/items/grants.h"
#include "rules/mines/table.h"
#include "rules/prison/sentence.h"
#include "server/accounts/bag/trackers.h"
#include "server/accounts/bag/uses/uses.h"
#include "server/accounts/character/sentences.h"

namespace ks2::server::accounts::uses {

std::optional<std::string_view> follow_refusal(const UseCall& call, std::string_view nobody) {
  if (jail_of(call.store.record(call.identity_hex, call.char_id)) != nullptr)
    return rules::prison::NO_TELEPORT;
  if (call.target <= 0 || call.target == call.char_id || !call.named || call.named->map <= 0) return nobody;
  // Being in play is not enough: the target's stored record is needed to see whether it is in
  // jail.
  const auto found = call.store.find_character_by_id(Json(call.target));
  if (!found) return nobody;
  if (jail_of(&found->record) != nullptr || call.named->map == rules::guildwar::WAR_MAP ||
      rules::mines::by_map(call.named->map) != nullptr)
    return rules::prison::NO_TELEPORT_TO;
  return std::nullopt;
}

Place beside(const Place& named) {
  return Place{named.map, named.x + rules::items::TELEPORT_BESIDE, named.y};
}

ItemUse teleport_player(const UseCall& call) {
  // Passing this test also proves that call.named is set, which the dereference below depends on.
  if (const auto no = follow_refusal(call, REFUSE_NO_PLAYER)) return refused(call, *no);
  const Charge charge = spend_charge(call.store, call.identity_hex, call.char_id, call.slot);
  ItemUse out;
  out.place = beside(*call.named);
  out.charges_left = charge.left;
  out.spent = charge.spent;
  if (const Json* after = call.store.record(call.identity_hex, call.char_id)) out.record = *after;
  return out;
}

}  // namespace ks2::server::accounts::uses
