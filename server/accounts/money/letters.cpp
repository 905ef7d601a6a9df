#include "server/accounts/money/letters.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

#include "core/error.h"
#include "core/log.h"
#include "rules/items/catalog.h"
#include "rules/items/seam.h"
#include "rules/stats/stats.h"
#include "rules/trade.h"
#include "server/accounts/bag/bag.h"
#include "server/accounts/character/growth.h"
#include "server/accounts/store/crossings.h"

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
  Json bag = (*c)["inventory"].is_object() ? (*c)["inventory"] : Json::object();
  const std::string mail_key = std::to_string(mail_slot);
  if (!bag.contains(mail_key) || number_at(bag[mail_key], "type") != postbox::MAIL_ITEM)
    return refused(LETTER_NO_MAIL);
  if (item_slot && *item_slot == mail_slot) return refused(LETTER_SELF);
  std::vector<trade::Pair> offer;
  if (item_slot) {
    const std::string key = std::to_string(*item_slot);
    if (!bag.contains(key) || bag[key].is_null()) return refused(LETTER_EMPTY_SLOT);
    // The offer is the whole stack at the count the bag shows it with (shown_qty: one stored
    // without a count, the whole part of one stored as text or a fraction, at most the wire's
    // largest); the trade rules read a stored count strictly, so the copy holds that count as
    // a whole number, and the letter carries what the sender saw.
    if (bag[key].is_object()) bag[key]["qty"] = shown_qty(bag[key]);
    offer.emplace_back(*item_slot, shown_qty(bag[key]));
  }
  // Checked against the purse and the copy: a refusal leaves the record as it was.
  const Json checked{{"gold", core::member(*c, "gold")}, {"inventory", bag}};
  if (const auto why = trade::check_offer(checked, gold, offer)) {
    if (*why == trade::NOTICE_NOT_QUEST_ITEM) return refused(LETTER_QUEST_ITEM);
    return refused(gold > int_field(*c, "gold") ? LETTER_NO_GOLD : LETTER_NOT_MAILABLE);
  }
  if (!trade::take_from(bag, mail_slot, 1)) return refused(LETTER_NO_MAIL);
  std::optional<Json> leaving;
  if (!offer.empty()) {
    leaving = trade::take_from(bag, offer[0].first, offer[0].second);
    if (!leaving) return refused(LETTER_NOT_MAILABLE);
  }

  Json rows = Json::array();
  if (leaving)
    rows.push_back(Json{{"kind", postbox::ITEM},
                        {"type", number_at(*leaving, "type")},
                        {"qty", number_at(*leaving, "qty")},
                        {"entry", *leaving}});
  if (gold > 0) rows.push_back(Json{{"kind", postbox::GOLD}, {"qty", gold}});
  // The sender's side goes first, with a note of the crossing: the bag and the purse pay and
  // reach the disk with the note, then the mailbox takes the letter (written at once), then
  // the note goes. A stop between the two writes leaves the note, which the next start
  // settles (store_crossings.h): the letter is there and the note goes, or it is not and the
  // sender has everything back. A mailbox that refuses the letter gives everything back.
  const std::int64_t from_id = int_field(*c, "id");
  const std::string from_name = text_field(*c, "name");
  const std::int64_t old_gold = int_field(*c, "gold");
  Json old_bag = std::exchange((*c)["inventory"], std::move(bag));
  (*c)["gold"] = old_gold - gold;
  std::int64_t after = 0;
  for (const Json& held : box.box(*to)) after = std::max(after, number_at(held, "id"));
  const double sent = std::trunc(store.now());
  Json cleaned;
  try {
    cleaned = postbox::clean_attachments(rows);
  } catch (const core::ValueError& e) {
    (*c)["inventory"] = std::move(old_bag);
    (*c)["gold"] = old_gold;
    logger()->warn("post_letter: char={} to {}: {}", char_id, *to, e.what());
    return refused(LETTER_NOT_MAILABLE);
  }
  // The change's line, written once the letter is in the mailbox, or by the start that finds it there.
  const std::string line =
      fmt::format("post_letter: char={} spent a Mail, sent {} and {} gold to character {}", char_id,
                  leaving ? dumps(*leaving) : std::string("None"), gold, *to);
  const std::string token = open_crossing(*c, {.to = CROSS_TO_LETTER,
                                               .gold = -gold,
                                               .bag_before = old_bag,
                                               .letter = Json{{"to", *to},
                                                              {"after", after},
                                                              {"sent", static_cast<std::int64_t>(sent)},
                                                              {"subject", letter.subject},
                                                              {"text", letter.text}},
                                               .line = line});
  auto give_back = [&](std::string_view why) {
    Json* r = store.record(identity_hex, char_id);
    (*r)["inventory"] = std::move(old_bag);
    (*r)["gold"] = old_gold;
    close_crossing(*r, token, true);
    save_logged(store, identity_hex);
    return refused(why);
  };
  try {
    // A commit, not a whole write: a pass put back later (its journal record failing) goes
    // back to the sender paid with the note, never behind the letter the mailbox took.
    store.save(identity_hex);
    store.commit();
  } catch (const core::Error& e) {
    logger()->error("post_letter: char={} the character store could not be written, nothing sent: {}",
                    char_id, e.what());
    return give_back(LETTER_NOT_SENT);
  }
  crossing_step(store, "given");
  Json posted;
  try {
    posted = box.post(*to, from_id, from_name, letter.subject, letter.text, cleaned, sent);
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
  crossing_step(store, "taken");
  if (Json* r = store.record(identity_hex, char_id)) close_crossing(*r, token);
  save_logged(store, identity_hex);
  core::log::audit(logger())->info("{}", line);
  return {leaving, std::nullopt, std::move(posted), *to};
}

std::int64_t attachment_limit(std::int64_t kind, std::int64_t type) {
  constexpr std::int64_t COUNT_MAX = 0xFFFFFFFF;  // a letter's count is four bytes on the wire
  if (kind == postbox::GOLD) return std::min(GOLD_CAP, COUNT_MAX);
  if (kind == postbox::ITEM) {
    if (type <= 0 || !rules::items::exists(type)) return 0;
    if (!rules::items_seam::is_stackable(type)) return 1;
    return std::clamp<std::int64_t>(rules::items_seam::max_stack(type), 1, COUNT_MAX);
  }
  if (kind == postbox::EXP) {
    std::int64_t most = 1;
    for (std::int64_t reborn = 0; reborn <= rules::stats::MAX_REBORN; ++reborn)
      for (std::int64_t level = 1; level <= rules::stats::level_cap(reborn); ++level)
        most = std::max(most, rules::stats::exp_to_next(level, reborn));
    return std::min(most, COUNT_MAX);
  }
  return COUNT_MAX;
}

void settle_letter_claims(CharacterStore& store, postbox::Postbox& box, std::string_view identity_hex,
                          std::int64_t char_id) {
  const Json* c = store.peek(identity_hex, char_id);
  const Json* notes = c ? field(*c, LETTER_CLAIMS) : nullptr;
  if (!notes || !notes->is_array() || notes->empty()) return;
  const Json held = *notes;
  try {
    for (const Json& note : held) {
      const std::int64_t letter_id = number_at(note, "letter");
      const Json* row = field(note, "row");
      const auto letter = box.letter(char_id, letter_id);
      const Json* rows = letter ? field(*letter, "attachments") : nullptr;
      if (!row || !rows || !rows->is_array()) continue;
      for (std::size_t i = 0; i < rows->size(); ++i) {
        if ((*rows)[i] != *row) continue;
        // Paid before the server stopped, while the letter's write had not landed.
        box.remove_attachment(char_id, letter_id, static_cast<std::int64_t>(i), *row);
        logger()->warn(
            "letters: char={} letter {}: an attachment paid before a stop is taken off the letter now",
            char_id, letter_id);
        break;
      }
    }
    box.flush();
  } catch (const core::Error& e) {
    logger()->error("letters: char={} the mailbox could not be written, its claims stay noted: {}", char_id,
                    e.what());
    return;
  }
  Json* live = store.record(identity_hex, char_id);
  if (!live) return;
  live->erase(std::string(LETTER_CLAIMS));
  save_logged(store, identity_hex);
}

namespace {

// Pays row `index` (equal to `row`) of the letter into the record through `pay`, which
// answers false when it cannot, changing nothing. The pay and a claim note go to the
// character store as one durable change first; only then is the row taken off the letter
// and the mailbox written, and the note dropped. A stop between the two writes leaves the
// note, which settle_letter_claims reads: the row is taken off then, never paid again.
// `line` writes the take's audit line before the commit. Nothing when it went, else the line.
std::optional<std::string> pay_then_claim(CharacterStore& store, postbox::Postbox& box,
                                          std::string_view identity_hex, std::int64_t char_id,
                                          std::int64_t letter_id, std::int64_t index, const Json& row,
                                          const std::function<bool(Json&)>& pay, std::string_view refusal,
                                          const std::function<void()>& line) {
  Json* c = store.record(identity_hex, char_id);
  if (!c) return std::string(LETTER_NO_CHARACTER);
  Json before = *c;
  if (!pay(*c)) return std::string(refusal);
  c = store.record(identity_hex, char_id);
  Json& notes = (*c)[std::string(LETTER_CLAIMS)];
  if (!notes.is_array()) notes = Json::array();
  notes.push_back(Json{{"letter", letter_id}, {"row", row}});
  store.save(identity_hex);
  auto put_back = [&] {
    Json* r = store.record(identity_hex, char_id);
    *r = std::move(before);
    save_logged(store, identity_hex);
  };
  // Its line first: the commit puts it on disk with the record, or refuses both.
  if (line) line();
  try {
    store.commit();
  } catch (const core::Error& e) {
    logger()->error("letters: char={} letter {}: the take could not be written, nothing moved: {}", char_id,
                    letter_id, e.what());
    put_back();
    return std::string(LETTER_NOT_TAKEN);
  }
  try {
    if (!box.remove_attachment(char_id, letter_id, index, row)) {
      put_back();
      return std::string(LETTER_NOTHING_TO_TAKE);
    }
    box.flush();
  } catch (const core::Error& e) {
    // Paid, and noted: the letter's claim is written with the mailbox's next write.
    logger()->error(
        "letters: char={} letter {}: the mailbox could not be written now, the claim stays noted: {}",
        char_id, letter_id, e.what());
    return std::nullopt;
  }
  c = store.record(identity_hex, char_id);
  Json& left = (*c)[std::string(LETTER_CLAIMS)];
  if (left.is_array()) {
    for (auto it = left.begin(); it != left.end(); ++it) {
      const Json* noted = field(*it, "row");
      if (number_at(*it, "letter") == letter_id && noted && *noted == row) {
        left.erase(it);
        break;
      }
    }
    if (left.empty()) c->erase(std::string(LETTER_CLAIMS));
  }
  save_logged(store, identity_hex);
  return std::nullopt;
}

}  // namespace

std::optional<std::vector<std::int64_t>> collect_entry(CharacterStore& store, postbox::Postbox& box,
                                                       std::string_view identity_hex, std::int64_t char_id,
                                                       std::int64_t letter_id, std::int64_t index,
                                                       const std::function<void()>& line) {
  if (!store.record(identity_hex, char_id)) return std::nullopt;
  settle_letter_claims(store, box, identity_hex, char_id);
  const auto held = box.letter(char_id, letter_id);
  if (!held || index < 0) return std::nullopt;
  const Json* rows = field(*held, "attachments");
  if (!rows || !rows->is_array() || static_cast<std::size_t>(index) >= rows->size()) return std::nullopt;
  const Json row = (*rows)[static_cast<std::size_t>(index)];
  if (!row.is_object() || number_at(row, "kind") != postbox::ITEM) return std::nullopt;
  Json entry;
  if (const Json* e = field(row, "entry"); e && e->is_object() && !e->empty()) {
    entry = *e;
  } else {
    entry = Json{{"type", number_at(row, "type")}, {"qty", number_at(row, "qty")}};
  }
  std::optional<std::vector<std::int64_t>> slots;
  const auto paid = pay_then_claim(
      store, box, identity_hex, char_id, letter_id, index, row,
      [&](Json& c) {
        Json bag = c["inventory"].is_object() ? c["inventory"] : Json::object();
        try {
          slots = trade::put_into(bag, entry, open_slots(store, &c));
        } catch (const core::ValueError& e) {
          logger()->warn("collect_entry: char={} letter {} row {}: {}", char_id, letter_id, index, e.what());
          return false;
        }
        if (!slots) return false;
        c["inventory"] = std::move(bag);
        return true;
      },
      postbox::BAG_FULL_LINE, line);
  if (paid) return std::nullopt;
  return slots;
}

std::optional<std::string> take_attachment(CharacterStore& store, postbox::Postbox& box,
                                           std::string_view identity_hex, std::int64_t char_id,
                                           std::int64_t letter_id, std::int64_t index,
                                           const std::function<void()>& line) {
  if (!store.record(identity_hex, char_id)) return std::string(LETTER_NO_CHARACTER);
  settle_letter_claims(store, box, identity_hex, char_id);
  const auto held = box.letter(char_id, letter_id);
  const Json* rows = held ? field(*held, "attachments") : nullptr;
  if (!rows || !rows->is_array() || index < 0 || static_cast<std::size_t>(index) >= rows->size()) {
    logger()->info("take_attachment: char={} letter {} has no attachment {}", char_id, letter_id, index);
    return std::string(LETTER_NOTHING_TO_TAKE);
  }
  const Json row = (*rows)[static_cast<std::size_t>(index)];
  const std::int64_t kind = row.is_object() ? number_at(row, "kind") : 0;
  if (kind == postbox::ITEM) {
    if (collect_entry(store, box, identity_hex, char_id, letter_id, index, line)) return std::nullopt;
    logger()->info("take_attachment: char={} letter {} row {} not taken", char_id, letter_id, index);
    // The bag's room, unless the store could not write the take.
    return std::string(store.writable() ? postbox::BAG_FULL_LINE : LETTER_NOT_TAKEN);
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
  return pay_then_claim(
      store, box, identity_hex, char_id, letter_id, index, row,
      [&](Json& c) {
        c["gold"] = int_field(c, "gold") + qty;
        return true;
      },
      LETTER_NOTHING_TO_TAKE,
      [&] {
        core::log::audit(logger())->info("take_attachment: char={} letter {}: {} gold taken", char_id,
                                         letter_id, qty);
        if (line) line();
      });
}

}  // namespace ks2::server::accounts
