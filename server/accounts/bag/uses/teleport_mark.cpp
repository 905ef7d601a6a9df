#include "rules/prison/sentence.h"
#include "server/accounts/bag/scroll_marks.h"
#include "server/accounts/bag/uses/uses.h"
#include "server/accounts/character/sentences.h"

namespace ks2::server::accounts::uses {

ItemUse teleport_mark(const UseCall& call) {
  ItemUse out;
  const Json& c = *call.store.record(call.identity_hex, call.char_id);
  // A prisoner keeps to his cell: no scroll carries him out, nor marks a cell to come back to.
  if (jail_of(&c) != nullptr) return refused(call, rules::prison::NO_TELEPORT);
  if (const auto mark = scroll_mark(bag_entry(c, call.slot))) {
    // A marked scroll carries the character back to its mark, and is spent: not through a
    // door that shuts (a guild mine it may no longer enter).
    out.place = Place{number_at(*mark, "map"), number_at(*mark, "x"), number_at(*mark, "y")};
    if (const auto no = door_refusal(call, out.place->map)) return refused(call, *no);
    out.record =
        consume_item(call.store, call.identity_hex, call.char_id, call.slot, call.item_type, 1).record;
    return out;
  }
  if (!call.here || call.here->map <= 0) return refused(call, REFUSE_NO_MARK_HERE);
  const auto marked = mark_scroll(call.store, call.identity_hex, call.char_id, call.slot, call.here->map,
                                  call.here->x, call.here->y);
  if (!marked) return refused(call, REFUSE_NO_ROOM);
  out.marked_slot = marked->first;
  out.mark = marked->second;
  if (const Json* after = call.store.record(call.identity_hex, call.char_id)) out.record = *after;
  return out;
}

}  // namespace ks2::server::accounts::uses
