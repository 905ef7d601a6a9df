// The bag-and-purse sides of a player letter. The letters themselves belong to the mailbox
// (rules/postbox.h); a letter is one step across the two stores:
//
// - `post_letter`: one Mail spent, the attached stack taken out of the bag whole (every
//   state field with it) and the gold paid, kept only when the mailbox takes the letter
//   (a mailbox that refuses it, or a store that cannot be written, gives everything back);
// - `collect_entry`: a letter's item claimed off the letter (`remove_attachment`) and then
//   put into the receiver's bag whole, into the open slots only, so that collecting twice
//   lands once.
//
// Both work on a full copy of the bag and put it in place only when everything succeeded;
// both stores are written at once, the character's side first: the sender's record with a
// note of the crossing before the mailbox (a stop between them is settled at the next start,
// store_crossings.h), the receiver's record with a note of its claim before the letter.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rules/postbox.h"
#include "server/accounts/store/store.h"

namespace ks2::server::accounts {

inline constexpr std::string_view LETTER_NO_CHARACTER = "No such character.";
inline constexpr std::string_view LETTER_NO_MAIL = "You need a Mail to send a letter.";
inline constexpr std::string_view LETTER_SELF = "The Mail cannot carry itself.";
inline constexpr std::string_view LETTER_EMPTY_SLOT = "That bag slot is empty.";
inline constexpr std::string_view LETTER_QUEST_ITEM = "A quest item cannot be mailed.";
inline constexpr std::string_view LETTER_NO_GOLD = "You do not have that much gold.";
inline constexpr std::string_view LETTER_NOT_MAILABLE = "That cannot be mailed.";
// A store that could not be written just now: nothing was sent and nothing was paid.
inline constexpr std::string_view LETTER_NOT_SENT = "The letter could not be sent just now.";

// The lines of an attachment taken off a stored letter that could not be granted.
inline constexpr std::string_view LETTER_NOTHING_TO_TAKE = "There is nothing to take.";
inline constexpr std::string_view LETTER_GOLD_FULL = "You cannot carry that much gold.";
inline constexpr std::string_view LETTER_NOT_TAKEN =
    "The attachment could not be taken just now; it stays on the letter. Please try again in a while.";
// The record's member noting attachments paid into it whose claim off the letter may not
// be written yet: [{"letter": id, "row": the attachment row}].
inline constexpr std::string_view LETTER_CLAIMS = "mail_claims";

// What the letter says and to whom: the recipient's id, or with an id of 0 its name.
struct LetterText {
  std::int64_t to_id = 0;
  std::string subject;
  std::string text;
  std::string to_name;
};

// The id of the character a letter names (by id, or by name in any case when the id is 0),
// or nothing when no character of the store is it.
std::optional<std::int64_t> letter_recipient(CharacterStore& store, std::int64_t to_id,
                                             std::string_view to_name);

struct Posted {
  std::optional<Json> entry;           // a copy of the stack that left; nothing without one
  std::optional<std::string> refusal;  // nothing: posted
  std::optional<Json> letter;          // the letter as the mailbox stored it
  std::optional<std::int64_t> to;      // the recipient's character id, once posted
};
// Posts a letter from the character with the Mail in `mail_slot`, the whole stack of
// `item_slot` (when given) at the count the bag shows it with (shown_qty: a stack stored
// without a count carries one) and `gold`. The refusals in the order tested (a recipient that
// is no character is refused as LETTER_NO_CHARACTER right after the sender), then the
// mailbox's own (a full box: its BOX_FULL_LINE); each changes nothing.
Posted post_letter(CharacterStore& store, rules::postbox::Postbox& postbox, std::string_view identity_hex,
                   std::int64_t char_id, std::int64_t mail_slot, std::optional<std::int64_t> item_slot,
                   std::int64_t gold, const LetterText& letter);

// Claims item attachment `index` of letter `letter_id` in the character's own box and puts
// it into the bag: the slots written in order, or nothing (no character, no such item row,
// no room, already claimed, or the take could not be written), with nothing changed.
//
// An attachment taken moves as one durable change on the character's side first (the bag or
// the purse, with a note of the claim, committed to the character store), then leaves the
// letter (the mailbox written), then the note goes. A stop at any moment neither pays it
// twice nor loses it: a note found with its row still on the letter takes the row off.
// `line` writes the take's audit line, once it is made and before it is committed: a line
// the audit file does not keep refuses the take.
std::optional<std::vector<std::int64_t>> collect_entry(CharacterStore& store,
                                                       rules::postbox::Postbox& postbox,
                                                       std::string_view identity_hex, std::int64_t char_id,
                                                       std::int64_t letter_id, std::int64_t index,
                                                       const std::function<void()>& line = {});

// Takes attachment `index` of letter `letter_id` in the character's own box: an item stack
// through collect_entry (BAG_FULL_LINE when it does not fit), an amount of gold paid as
// collect_entry pays (LETTER_GOLD_FULL when the purse cannot hold it all: it stays on the
// letter). LETTER_NOT_TAKEN when the take could not be written. Nothing when it went, else
// the line; on a refusal nothing moved. The take's lines (its own and `line`) go before its
// commit, as collect_entry's.
std::optional<std::string> take_attachment(CharacterStore& store, rules::postbox::Postbox& postbox,
                                           std::string_view identity_hex, std::int64_t char_id,
                                           std::int64_t letter_id, std::int64_t index,
                                           const std::function<void()>& line = {});

// The most one attachment row of `kind` may carry (an item's of `type`): what a purse holds
// for gold, what the longest level asks for experience, one stack for an item (0 for an item
// type the item rules do not know), and what a letter's count holds for the other kinds.
std::int64_t attachment_limit(std::int64_t kind, std::int64_t type = 0);

// Takes off the character's letters the attachments its claim notes say were paid (a stop
// came between the two writes) and drops the notes once the mailbox is written. Called at
// the start with the other crossings (settle_crossings), and before the box is read for the
// player and before a take.
void settle_letter_claims(CharacterStore& store, rules::postbox::Postbox& postbox,
                          std::string_view identity_hex, std::int64_t char_id);

}  // namespace ks2::server::accounts
