/*
 * Sends letters with what they carry and takes attachments off them, moving goods between a
 * character's record and the mailbox. post_letter works on a copy of the bag until its checks are
 * through, then pays, writes the character store and last hands the letter to the mailbox; a
 * failure reported on the way puts bag and purse back. take_attachment pays gold itself and passes
 * items to collect_entry. Both kinds of row are claimed off the letter before the character gains
 * anything.
 */
#include "server/accounts/letters.h"

#include <utility>

#include "core/error.h"
#include "core/log.h"
#include "rules/trade.h"
#include "server/accounts/bag.h"
#include "server/accounts/growth.h"

namespace ks2::server::accounts {

namespace {

namespace postbox = rules::postbox;
namespace trade = rules::trade;

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.accounts");
}

Posted refused(std::string_view why) {
  return {std::nullopt, std::string(why), std::nullopt};
}

// Asks for the store's save; a write at once that fails stays pending and is logged.
void save_logged(CharacterStore& store, std::string_view identity_hex) {
  try {
    store.save(identity_hex);
  } catch (const core::Error& e) {
    logger()->error("letters: the character store could not be written now, it stays pending: {}", e.what());
  }
}

}  // namespace

std::optional<std::int64_t> letter_recipient(CharacterStore& store, std::int64_t to_id,
                                             std::string_view to_name) {
  // A nonzero id decides alone, and the name is not tried when that id finds nobody; the name
  // counts only with an id of 0.
  const std::optional<Found> f =
      to_id != 0 ? store.find_character_by_id(Json(to_id)) : store.find_character_by_name(to_name);
  if (!f) return std::nullopt;
  return int_field(f->record, "id");
}

Posted post_letter(CharacterStore& store, postbox::Postbox& box, std::string_view identity_hex,
                   std::int64_t char_id, std::int64_t mail_slot, std::optional<std::int64_t> item_slot,
                   std::int64_t gold, const LetterText& letter) {
  Json* c = store.record(identity_hex, char_id);
  if (!c) return refused(LETTER_NO_CHARACTER);
  const std::optional<std::int64_t> to = letter_recipient(store, letter.to_id, letter.to_name);
  if (!to) {
    logger()->info("post_letter: char={} wrote to {}, who is no character; nothing sent", char_id,
                   letter.to_id != 0 ? std::to_string(letter.to_id) : "'" + letter.to_name + "'");
    return refused(LETTER_NO_CHARACTER);
  }
  c = store.record(identity_hex, char_id);
  // From here the checks and takes run on a copy, so each refusal before the exchange below leaves
  // the stored bag as it was.
  Json bag = (*c)["inventory"].is_object() ? (*c)["inventory"] : Json::object();
  const std::string mail_key = std::to_string(mail_slot);
  if (!bag.contains(mail_key) || number_at(bag[mail_key], "type") != postbox::MAIL_ITEM)
    return refused(LETTER_NO_MAIL);
  // A Mail is spent on sending, so the slot that pays for the letter cannot also be its
  // attachment.
  if (item_slot && *item_slot == mail_slot) return refused(LETTER_SELF);
  std::vector<trade::Pair> offer;
  if (item_slot) {
    const std::string key = std::to_string(*item_slot);
    if (!bag.contains(key) || bag[key].is_null()) return refused(LETTER_EMPTY_SLOT);
    // The whole stack goes, not a part of it: an entry with a qty of 12 is offered as 12, and one
    // without a qty as 1.
    offer.emplace_back(*item_slot, int_field(bag[key], "qty", 1));
  }
  // This runs with an empty offer too, so it also judges a letter that carries only gold. The
  // reason it gives is turned into the letter's own lines, with gold beyond the purse told apart
  // by comparing the two again.
  if (const auto why = trade::check_offer(*c, gold, offer)) {
    if (*why == trade::NOTICE_NOT_QUEST_ITEM) return refused(LETTER_QUEST_ITEM);
    return refused(gold > int_field(*c, "gold") ? LETTER_NO_GOLD : LETTER_NOT_MAILABLE);
  }
  if (!trade::take_from(bag, mail_slot, 1)) return refused(LETTER_NO_MAIL);
  std::optional<Json> leaving;
  if (!offer.empty()) {
    leaving = trade::take_from(bag, offer[0].first, offer[0].second);
    if (!leaving) return refused(LETTER_NOT_MAILABLE);
  }

  // The item row comes first: with an item and 500 gold, index 0 is the item and index 1 the gold;
  // gold alone sits at index 0. The full entry travels beside type and qty so that collect_entry
  // can put that same entry into a bag.
  Json rows = Json::array();
  if (leaving)
    rows.push_back(Json{{"kind", postbox::ITEM},
                        {"type", number_at(*leaving, "type")},
                        {"qty", number_at(*leaving, "qty")},
                        {"entry", *leaving}});
  if (gold > 0) rows.push_back(Json{{"kind", postbox::GOLD}, {"qty", gold}});
  // The giving side goes first: the bag and the purse pay and the character store reaches
  // the disk, and only then does the mailbox take the letter (writing it at once); a
  // mailbox that refuses it gives everything back. No file ever shows the letter sent
  // while the sender still holds what it carries.
  const std::int64_t from_id = int_field(*c, "id");
  const std::string from_name = text_field(*c, "name");
  const std::int64_t old_gold = int_field(*c, "gold");
  // The exchange stores the reduced bag and keeps the old one for give_back. With 1000 gold and
  // 300 on the letter the purse now holds 700, and give_back would set it to 1000 again.
  Json old_bag = std::exchange((*c)["inventory"], std::move(bag));
  (*c)["gold"] = old_gold - gold;
  // Sets the old values rather than adding the goods back. old_bag is moved out, so this may run
  // only once, and its callers return at once.
  auto give_back = [&](std::string_view why) {
    Json* r = store.record(identity_hex, char_id);
    (*r)["inventory"] = std::move(old_bag);
    (*r)["gold"] = old_gold;
    save_logged(store, identity_hex);
    return refused(why);
  };
  try {
    store.save(identity_hex);
    // The save may stay pending, so the flush asks for the write now, before the mailbox is
    // touched.
    store.flush();
  } catch (const core::Error& e) {
    logger()->error("post_letter: char={} the character store could not be written, nothing sent: {}",
                    char_id, e.what());
    return give_back(LETTER_NOT_SENT);
  }
  Json posted;
  try {
    posted = box.post(*to, from_id, from_name, letter.subject, letter.text, rows);
    box.flush();
  } catch (const postbox::BoxFullError& e) {
    logger()->warn("post_letter: char={} to {}: {}", char_id, *to, e.what());
    return give_back(postbox::BOX_FULL_LINE);
  } catch (const core::ValueError& e) {
    logger()->warn("post_letter: char={} to {}: {}", char_id, *to, e.what());
    return give_back(LETTER_NOT_MAILABLE);
  } catch (const core::Error& e) {
    logger()->error("post_letter: char={} to {}: the mailbox could not be written: {}", char_id, *to,
                    e.what());
    return give_back(LETTER_NOT_SENT);
  }
  logger()->info("post_letter: char={} spent a Mail, sent {} and {} gold", char_id,
                 leaving ? dumps(*leaving) : std::string("None"), gold);
  return {leaving, std::nullopt, std::move(posted)};
}

std::optional<std::vector<std::int64_t>> collect_entry(CharacterStore& store, postbox::Postbox& box,
                                                       std::string_view identity_hex, std::int64_t char_id,
                                                       std::int64_t letter_id, std::int64_t index) {
  Json* c = store.record(identity_hex, char_id);
  if (!c) return std::nullopt;
  const auto held = box.letter(char_id, letter_id);
  if (!held || index < 0) return std::nullopt;
  const Json* rows = field(*held, "attachments");
  if (!rows || !rows->is_array() || static_cast<std::size_t>(index) >= rows->size()) return std::nullopt;
  const Json row = (*rows)[static_cast<std::size_t>(index)];
  if (!row.is_object() || number_at(row, "kind") != postbox::ITEM) return std::nullopt;
  Json entry;
  // A row without a usable entry falls back to a bare one of type and qty, with nothing else about
  // the item kept.
  if (const Json* e = field(row, "entry"); e && e->is_object() && !e->empty()) {
    entry = *e;
  } else {
    entry = Json{{"type", number_at(row, "type")}, {"qty", number_at(row, "qty")}};
  }
  Json bag = (*c)["inventory"].is_object() ? (*c)["inventory"] : Json::object();
  std::optional<std::vector<std::int64_t>> slots;
  try {
    // Tried on a copy of the bag before the claim: if the item does not fit, both letter and bag
    // stay as they were.
    slots = trade::put_into(bag, entry, open_slots(store, c));
  } catch (const core::ValueError& e) {
    logger()->warn("collect_entry: char={} letter {} row {}: {}", char_id, letter_id, index, e.what());
    return std::nullopt;
  }
  if (!slots) return std::nullopt;
  // Claimed off the letter first: a second collect finds nothing to claim.
  if (!box.remove_attachment(char_id, letter_id, index, row)) return std::nullopt;
  c = store.record(identity_hex, char_id);
  (*c)["inventory"] = std::move(bag);
  // The mailbox, the giving side, wrote the claim; now the bag.
  try {
    // The claim and the new bag already stand in memory, so a failed write is logged and the slots
    // are still returned.
    box.flush();
    store.save(identity_hex);
    store.flush();
  } catch (const core::Error& e) {
    logger()->error(
        "collect_entry: char={} letter {}: a store could not be written now, it stays pending: {}", char_id,
        letter_id, e.what());
  }
  return slots;
}

// An empty result means the attachment was taken, the reverse of collect_entry, where empty means
// it was not.
std::optional<std::string> take_attachment(CharacterStore& store, postbox::Postbox& box,
                                           std::string_view identity_hex, std::int64_t char_id,
                                           std::int64_t letter_id, std::int64_t index) {
  if (!store.record(identity_hex, char_id)) return std::string(LETTER_NO_CHARACTER);
  const auto held = box.letter(char_id, letter_id);
  const Json* rows = held ? field(*held, "attachments") : nullptr;
  if (!rows || !rows->is_array() || index < 0 || static_cast<std::size_t>(index) >= rows->size()) {
    logger()->info("take_attachment: char={} letter {} has no attachment {}", char_id, letter_id, index);
    return std::string(LETTER_NOTHING_TO_TAKE);
  }
  const Json row = (*rows)[static_cast<std::size_t>(index)];
  const std::int64_t kind = row.is_object() ? number_at(row, "kind") : 0;
  if (kind == postbox::ITEM) {
    if (collect_entry(store, box, identity_hex, char_id, letter_id, index)) return std::nullopt;
    logger()->info("take_attachment: char={} letter {} row {} does not fit the bag", char_id, letter_id,
                   index);
    return std::string(postbox::BAG_FULL_LINE);
  }
  if (kind != postbox::GOLD) {
    logger()->info("take_attachment: char={} letter {} row {} of kind {} is not paid by this server", char_id,
                   letter_id, index, kind);
    return std::string(LETTER_NOTHING_TO_TAKE);
  }
  const std::int64_t qty = number_at(row, "qty");
  // A purse that cannot hold it all leaves the gold on the letter, none of it lost.
  if (qty <= 0 || gold_for(store, identity_hex, char_id) > GOLD_CAP - qty) {
    logger()->info(
        "take_attachment: char={} letter {}: {} gold would pass the purse's cap; left on the letter", char_id,
        letter_id, qty);
    return std::string(LETTER_GOLD_FULL);
  }
  // Claimed off the letter first: a second take finds nothing to pay.
  if (!box.remove_attachment(char_id, letter_id, index, row)) return std::string(LETTER_NOTHING_TO_TAKE);
  grant_gold(store, identity_hex, char_id, qty);
  logger()->info("take_attachment: char={} letter {}: {} gold taken", char_id, letter_id, qty);
  return std::nullopt;
}

}  // namespace ks2::server::accounts
