// A stored character's bag and its owed-item queue.
//
// The bag is the record's "inventory": slot number (decimal text, 0 to 95) -> entry
// {"type", "qty", state keys...}; an empty slot has no key. A stateful entry (any key past
// "type" and "qty" holding something, rules/items/seam.h `has_state`) is never topped up,
// never merged and moves whole.
//
// Every grant of the store enters the bag through `add_item`: it tops up the character's
// plain stacks of the type (ascending slot), then fills the lowest free open slots with
// fresh entries (`_new_entry`, which draws a Holy piece's birth lines), and hands what does
// not fit to the owed-item queue ("owed_items", at most OWED_MAX records), which
// `deliver_owed_items` lands later, oldest first. What the queue cannot take is lost,
// counted on the answer and on the character's note.
//
// Store operations find the record by (identity, id) on every call and keep slot numbers,
// never references into the record, across a write. Each changing operation saves once at
// its end; a refusal saves nothing.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/seam.h"
#include "server/accounts/bag/consume_seam.h"
#include "server/accounts/character/growth.h"
#include "server/accounts/store/store.h"

namespace ks2::server::accounts {

// consume_item's refusals beside REFUSE_NOT_IN_BAG (an empty slot).
inline constexpr std::string_view REFUSE_SLOT_CHANGED = "not what the slot holds";
inline constexpr std::string_view REFUSE_BAD_COUNT = "bad count";
inline constexpr std::string_view NO_CHARACTER = "no character";

// The store's reading of a member of a record ("7" is 7, 7.9 is 7, null, "" and absent 0).
std::int64_t number_at(const Json& record, std::string_view key);
// A bag entry's stack count: its "qty" as number_at reads it, 1 when the entry has none (no
// key or null), 0 for a stored count below 0.
std::int64_t stack_qty(const Json& entry);
// The bag `inv` as its wire bodies take it: each entry whose "qty" is not a whole number the
// wire can carry given the count it holds (stack_qty, at most the wire's largest), since
// those bodies take only entries that carry such a count.
Json counted_bag(Json inv);
// A stored row's count as its showing gives it (counted_bag): stack_qty, at most the wire's
// largest. Every move of a row (the Vault, a letter, a sack) reads the count so, and moves
// what it read.
std::int64_t shown_qty(const Json& entry);
// The row as a move carries it whole: its stored count written as shown_qty when it is
// anything else (a fraction, text, below none, past the wire's largest); a row with no
// count keeps none (it reads as one).
Json sound_row(Json entry);

// (item type, count) pairs, and their "[(44202, 4), ...]" form in log lines.
using Stacks = std::vector<std::pair<std::int64_t, std::int64_t>>;
std::string stacks_text(const Stacks& stacks);

// ---- slots

// How many slots from 0 may take a new entry (96 for every character: all pages open);
// TOTAL_SLOTS for no record.
std::int64_t open_slots(const CharacterStore& store, const Json* character);
// The lowest slot below `limit` (TOTAL_SLOTS when nothing) whose key `inv` lacks.
std::optional<std::int64_t> _first_empty_slot(const Json& inv,
                                              std::optional<std::int64_t> limit = std::nullopt);
// Slot number -> a one-level copy of its entry; empty for a missing character.
std::map<std::int64_t, Json> inventory_for(CharacterStore& store, std::string_view identity_hex,
                                           std::int64_t char_id);

// A fresh entry {"type", "qty"}, with the Holy lines the piece is born with under "holy".
Json _new_entry(std::int64_t item_type, std::int64_t qty, rules::rng::Source* rng = nullptr);

// Would `qty` of a plain `item_type` fit: onto the bag's plain stacks of it first (in any
// slot), then into empty slots below `limit` (the whole bag without one)? The very walk
// add_item makes, so a stack with state, which add_item never tops up, gives no room; a
// count of 0 or less always fits. Changes nothing.
bool bag_room(const Json& inv, std::int64_t item_type, std::int64_t qty,
              std::optional<std::int64_t> limit = std::nullopt);
// Would every (type, count) of `stacks` fit, placed one after another as add_item places
// them (3 pieces that do not stack need 3 slots, two stacks of one type share their spare)?
// Worked on a copy of the bag; changes nothing.
bool bag_room_for(const Json& inv, const Stacks& stacks, std::optional<std::int64_t> limit = std::nullopt);

// The entry in bag slot `slot` of the character (a record), or null: an empty slot, one
// outside 0..95, a key holding no record. Look it up afresh after every write.
const Json* bag_entry(const Json& character, std::int64_t slot);
Json* bag_entry(Json& character, std::int64_t slot);

// ---- granting

// Places `qty` of `item_type`. With `queue` the leftover goes to the owed-item queue; without
// it the leftover is logged and dropped and the caller reads `landed`. Nothing for a missing
// character. Saves once when a slot changed or something was queued.
std::optional<Added> add_item(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                              std::int64_t item_type, std::int64_t qty = 1, bool queue = true);
// Did the grant hand the item over, into the bag or the queue?
bool handed(const std::optional<Added>& result);
// Adds one grant to a payout receipt: "items" and "waiting" (type, count) pairs, "queued"
// and "lost" totals.
void _note_landed(Json& got, std::int64_t item_type, const Added& result);

// ---- direct slot writes

// Writes a fresh entry of `qty` into `slot` (a count of 0 or less empties it), replacing
// what stood there. Saves every time. Nothing for a missing character, and nothing (logged,
// unchanged) for a slot outside 0..95: no key a stored bag may not hold is ever written.
std::optional<Json> set_slot(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                             std::int64_t slot, std::int64_t item_type, std::int64_t qty);
// Empties `slot` (set_slot with nothing in it), saving every time.
KS2_BY_DESIGN std::optional<Json> clear_slot(CharacterStore& store, std::string_view identity_hex,
                                             std::int64_t char_id, std::int64_t slot);
// Spends `count` of the `item_type` the caller expects from `slot`: only when the slot holds
// that type in at least that count; otherwise refused (REFUSE_NOT_IN_BAG for an empty slot,
// REFUSE_SLOT_CHANGED for another type or too few, REFUSE_BAD_COUNT for a count below 1)
// and nothing changes. A stack spent to 0 leaves its slot empty. Saves on success.
Outcome consume_item(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                     std::int64_t slot, std::int64_t item_type, std::int64_t count = 1);
// The check every spend from a client-named slot goes through, on a bag in hand: takes
// `count` of `item_type` out of `inv` (the piece itself when the stack goes whole, else a
// plain {"type", "qty"} while any state stays with what is left) or answers the refusal
// and leaves `inv` as it was.
struct Taken {
  std::optional<Json> entry;
  std::optional<std::string> refusal;
};
Taken take_from_slot(Json& inv, std::int64_t slot, std::int64_t item_type, std::int64_t count);

// The bag's consume_item behind the store's item-consumption seam (the day counters' rock).
class BagConsumer final : public ItemConsumer {
 public:
  explicit BagConsumer(CharacterStore& store) : store_(store) {}
  std::optional<Json> consume_item(std::string_view identity_hex, std::int64_t char_id, std::int64_t slot,
                                   std::int64_t item_type, std::int64_t count) override;

 private:
  CharacterStore& store_;
};

// ---- the owed-item queue

// The leftover of an add_item into the queue of the live `character`: merges onto its
// plain records of the type, appends fresh records while fewer than OWED_MAX, loses the
// rest. Raises the character's note and logs; saves nothing. Answers (queued, lost).
std::pair<std::int64_t, std::int64_t> _queue_owed(CharacterStore& store, std::string_view identity_hex,
                                                  Json& character, std::int64_t item_type, std::int64_t qty);
// Lands what fits of the queue, oldest first: (type, count) landed, in queue order. Saves
// once when anything landed.
std::vector<std::pair<std::int64_t, std::int64_t>> deliver_owed_items(CharacterStore& store,
                                                                      std::string_view identity_hex,
                                                                      std::int64_t char_id);
// How many of the type wait in the queue; 0 for no record.
std::int64_t owed_count(const Json* character, std::int64_t item_type);
// Did a grant queue or lose something since the note was last taken?
bool owed_note_pending(const CharacterStore& store, std::string_view identity_hex, std::int64_t char_id);
// The note's (queued, lost), removing it; (0, 0) when there is none.
std::pair<std::int64_t, std::int64_t> take_owed_note(CharacterStore& store, std::string_view identity_hex,
                                                     std::int64_t char_id);

}  // namespace ks2::server::accounts
