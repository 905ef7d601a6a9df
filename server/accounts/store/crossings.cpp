/*
 * Keeps a change that spans the character store and a second store (a guild's or the mailbox)
 * recoverable when a stop falls between their writes. open_crossing puts a note with before and
 * after values on the giving character, and close_crossing removes it once the matter is decided.
 * settle_crossings takes the notes left over, asks the other store whether its half arrived, and
 * then closes the note, undoes the change or keeps the note. This works only if the character's
 * record, note included, reaches disk before the other store's half.
 */
#include "server/accounts/store/crossings.h"

#include <algorithm>
#include <set>
#include <vector>

#include "core/error.h"
#include "core/log.h"
#include "rules/guilds/store.h"
#include "rules/postbox.h"
#include "server/accounts/bag/bag.h"
#include "server/accounts/money/letters.h"

namespace ks2::server::accounts {

namespace {

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.accounts");
}

// A missing or malformed inventory reads as an empty bag; the static object lets the reference
// outlive the call.
const Json& bag_of(const Json& record) {
  static const Json none = Json::object();
  const Json* inv = field(record, "inventory");
  return inv && inv->is_object() ? *inv : none;
}

// A missing key reads as null. The notes use this throughout: null as a before or after value
// means the entry was not there.
Json slot_of(const Json& bag, const std::string& key) {
  const auto it = bag.find(key);
  return it == bag.end() ? Json(nullptr) : *it;
}

// Whether the letter in `box` is the one the crossing sent.
bool sent_letter(const Json& letter, const Json& sent, std::int64_t from_id) {
  // A letter carries no token, so it is recognised by its contents and by an id above the one
  // noted as "after": with "after" at 41, letter 41 can't match but 42 may.
  return letter.is_object() && number_at(letter, "id") > number_at(sent, "after") &&
         number_at(letter, "from_id") == from_id && number_at(letter, "sent") == number_at(sent, "sent") &&
         letter.value("subject", std::string()) == sent.value("subject", std::string()) &&
         letter.value("text", std::string()) == sent.value("text", std::string());
}

// A store that was not handed in throws instead of answering false, because false would make
// settle_crossings undo a change that may well have arrived.
bool landed(const Json& crossing, std::int64_t from_id, rules::guilds::GuildStore* guilds,
            rules::postbox::Postbox* postbox) {
  const std::string token = crossing.value("token", std::string());
  const std::string to = crossing.value("to", std::string());
  if (to == CROSS_TO_GUILD) {
    if (!guilds) throw core::ValueError("a crossing to a guild with no guild store");
    return guilds->read([&](const Json& doc) { return crossing_noted(doc, token); });
  }
  if (to == CROSS_TO_LETTER) {
    if (!postbox) throw core::ValueError("a crossing to a letter with no mailbox");
    const Json* sent = field(crossing, "letter");
    // With no letter described in the note there is nothing to look for, so it counts as not
    // arrived.
    if (!sent || !sent->is_object()) return false;
    for (const Json& letter : postbox->box(number_at(*sent, "to")))
      if (sent_letter(letter, *sent, from_id)) return true;
    return false;
  }
  throw core::ValueError("a crossing to nowhere known: '" + log_safe(to) + "'");
}

// What a crossing's note says it moved, from whom and to whom: the change's own line when it
// carries one, and the purse's and the bag's changes the note holds.
std::string moved(const Json& crossing, std::int64_t from_id) {
  // Used for the log alone. Stored text goes through log_safe first; a note with gold at -500 and
  // no bag changes ends in "(purse -500)".
  std::string out = log_safe(crossing.value("line", std::string()));
  if (out.empty()) {
    out = "character " + std::to_string(from_id) + " to the " + log_safe(crossing.value("to", std::string()));
    if (const Json* sent = field(crossing, "letter"); sent && sent->is_object())
      out += " of character " + std::to_string(number_at(*sent, "to"));
  }
  out += " (purse " + std::to_string(number_at(crossing, "gold"));
  if (const Json* slots = field(crossing, "bag"); slots && slots->is_object() && !slots->empty())
    out += ", bag " + log_safe(slots->dump());
  return out + ")";
}

}  // namespace

// Call it after the change is made on the record: the after values are read from the record as it
// stands now. Character 7 with a count of 2 gets the token "7.3", and the raised count keeps the
// next token different.
std::string open_crossing(Json& record, const CrossingSide& side) {
  const std::int64_t n = int_field(record, CROSSING_COUNT) + 1;
  record[std::string(CROSSING_COUNT)] = n;
  std::string token = std::to_string(int_field(record, "id")) + "." + std::to_string(n);
  Json slots = Json::object();
  // Without a bag from before, the note lists no slots, and an undo then leaves the bag alone.
  if (side.bag_before) {
    const Json& now = bag_of(record);
    const Json& was = side.bag_before->is_object() ? *side.bag_before : bag_of(Json::object());
    // Keys from both sides are needed to catch emptied and newly filled slots. An item moved from
    // slot 3 to an empty slot 5 gives two entries: 3 with a null after, 5 with a null before.
    std::set<std::string> keys;
    for (const auto& [k, v] : was.items()) keys.insert(k);
    for (const auto& [k, v] : now.items()) keys.insert(k);
    for (const std::string& k : keys) {
      Json before = slot_of(was, k);
      Json after = slot_of(now, k);
      if (before != after) slots[k] = Json{{"before", std::move(before)}, {"after", std::move(after)}};
    }
  }
  Json note{{"token", token}, {"to", std::string(side.to)}, {"gold", side.gold}, {"bag", std::move(slots)}};
  if (side.marks_before && side.marks_before->is_object()) {
    Json marks = Json::object();
    // Only the keys the caller lists are compared, so a field the change adds must be listed with
    // a null before to be removed on undo.
    for (const auto& [k, before] : side.marks_before->items()) {
      Json after = slot_of(record, k);
      if (before != after) marks[k] = Json{{"before", before}, {"after", std::move(after)}};
    }
    if (!marks.empty()) note["record"] = std::move(marks);
  }
  if (!side.letter.is_null()) note["letter"] = side.letter;
  if (!side.line.empty()) note["line"] = side.line;
  Json& open = record[std::string(CROSSINGS)];
  if (!open.is_array()) open = Json::array();
  open.push_back(std::move(note));
  return token;
}

// Does nothing when the record holds no list of notes, and leaves the count alone when no note has
// this token.
void close_crossing(Json& record, std::string_view token, bool given_back) {
  Json* open = field(record, CROSSINGS);
  if (!open || !open->is_array()) return;
  const std::size_t was = open->size();
  std::erase_if(open->get_ref<Json::array_t&>(),
                [&](const Json& c) { return c.is_object() && c.value("token", std::string()) == token; });
  const bool dropped = open->size() < was;
  // The key goes with the last note, so a settled record carries no empty list.
  if (open->empty()) record.erase(std::string(CROSSINGS));
  if (dropped && given_back) {
    // Stepping back from 3 to 2 makes the next crossing reuse this token, so the other store must
    // not already hold it; otherwise the new crossing would look as if it had arrived. A count of
    // 1 removes the key.
    const std::int64_t n = int_field(record, CROSSING_COUNT) - 1;
    if (n > 0)
      record[std::string(CROSSING_COUNT)] = n;
    else
      record.erase(std::string(CROSSING_COUNT));
  }
}

// All checks come before the first write, so a false answer leaves the record untouched.
bool undo_crossing(Json& record, const Json& crossing) {
  const std::int64_t gold = number_at(crossing, "gold");
  const std::int64_t purse = int_field(record, "gold");
  std::int64_t back = 0;
  // The noted gold is the change to the purse, so it is subtracted: a purse of 300 with -500 noted
  // goes back to 800. With +500 noted it would be -200, which is refused, as is a sum above the
  // cap.
  if (__builtin_sub_overflow(purse, gold, &back) || back < 0 || back > GOLD_CAP) return false;
  const Json* slots = field(crossing, "bag");
  const Json& bag = bag_of(record);
  if (slots && slots->is_object()) {
    // Each slot must still hold what the crossing left there; otherwise putting the old value back
    // would wipe out a later change.
    for (const auto& [k, change] : slots->items())
      if (!change.is_object() || slot_of(bag, k) != change.value("after", Json(nullptr))) return false;
  }
  const Json* marks = field(crossing, "record");
  if (marks && marks->is_object()) {
    // Purse and bag are refused as marks because they have their own entries in the note, and a
    // whole old value would write over what those restore.
    for (const auto& [k, change] : marks->items())
      if (!change.is_object() || k == "gold" || k == "inventory" ||
          slot_of(record, k) != change.value("after", Json(nullptr)))
        return false;
  }
  record["gold"] = back;
  if (marks && marks->is_object()) {
    for (const auto& [k, change] : marks->items()) {
      const Json before = change.value("before", Json(nullptr));
      // A null before means the field did not exist, so it is erased rather than stored as null.
      if (before.is_null())
        record.erase(k);
      else
        record[k] = before;
    }
  }
  // The check for an empty list avoids creating an inventory on a record whose bag the crossing
  // never touched.
  if (slots && slots->is_object() && !slots->empty()) {
    Json& inv = record["inventory"];
    if (!inv.is_object()) inv = Json::object();
    for (const auto& [k, change] : slots->items()) {
      const Json before = change.value("before", Json(nullptr));
      if (before.is_null())
        inv.erase(k);
      else
        inv[k] = before;
    }
  }
  return true;
}

// Tokens are added at the end and dropped from the front, so crossing_noted knows only the newest
// GUILD_CROSSINGS_KEPT of them. It belongs in the same guild write as the change it vouches for.
void note_crossing(Json& guild_doc, std::string_view token) {
  Json& kept = guild_doc[std::string(GUILD_CROSSINGS)];
  if (!kept.is_array()) kept = Json::array();
  kept.push_back(std::string(token));
  while (kept.size() > GUILD_CROSSINGS_KEPT) kept.erase(kept.begin());
}

bool crossing_noted(const Json& guild_doc, std::string_view token) {
  const Json* kept = field(guild_doc, GUILD_CROSSINGS);
  if (!kept || !kept->is_array()) return false;
  return std::ranges::any_of(*kept,
                             [&](const Json& t) { return t.is_string() && t.get<std::string>() == token; });
}

// An optional hook from the settings, told which step has been reached; without one the call does
// nothing.
void crossing_step(CharacterStore& store, std::string_view step) {
  if (store.settings().crossing_step) store.settings().crossing_step(step);
}

Settled settle_crossings(CharacterStore& store, rules::guilds::GuildStore* guilds,
                         rules::postbox::Postbox* postbox) {
  Settled out;
  // The records holding notes, looked at without marking every roster.
  std::vector<std::pair<std::string, std::int64_t>> holders, claimers;
  // Identities and ids are gathered first, not pointers, because the loops below change the
  // records. One character can be in both lists.
  for (const auto& [identity, roster] : store.accounts_view().items()) {
    if (!roster.is_array()) continue;
    for (const Json& c : roster) {
      const Json* open = field(c, CROSSINGS);
      if (open && open->is_array() && !open->empty()) holders.emplace_back(identity, int_field(c, "id"));
      const Json* claims = field(c, LETTER_CLAIMS);
      if (claims && claims->is_array() && !claims->empty())
        claimers.emplace_back(identity, int_field(c, "id"));
    }
  }
  // A letter's attachment paid into a record whose mailbox write a stop cut: the row comes off
  // the letter now, not when its reader next lists his mailbox.
  if (postbox) {
    for (const auto& [identity, id] : claimers) {
      settle_letter_claims(store, *postbox, identity, id);
      const Json* c = store.peek(identity, id);
      // Counts characters whose claims are all gone, not single letters.
      if (c && !c->contains(LETTER_CLAIMS)) ++out.claims;
    }
  }
  for (const auto& [identity, id] : holders) {
    Json* c = store.record(identity, id);
    if (!c) continue;
    // A copy, because close_crossing erases from the live list while this loop runs.
    const Json open = (*c)[std::string(CROSSINGS)];
    for (const Json& crossing : open) {
      const std::string token = crossing.value("token", std::string());
      if (landed(crossing, id, guilds, postbox)) {
        close_crossing(*c, token);
        ++out.landed;
        core::log::audit(logger())->warn(
            "character {}: crossing {} to the {} was whole on disk and stands: {}", id, token,
            crossing.value("to", std::string()), moved(crossing, id));
      } else if (undo_crossing(*c, crossing)) {
        close_crossing(*c, token);
        ++out.undone;
        core::log::audit(logger())->warn(
            "character {}: crossing {} to the {} was cut by a stop before the other store took it; what it "
            "moved is back on the character: {}",
            id, token, crossing.value("to", std::string()), moved(crossing, id));
      } else {
        // The record stays as it is, so a kept note does not count towards the write forced below.
        ++out.kept;
        logger()->error(
            "character {}: crossing {} to the {} did not land, and the character changed since; its note is "
            "kept on the record for the operator: {}",
            id, token, crossing.value("to", std::string()), log_safe(crossing.dump()));
      }
    }
    store.save(identity);
  }
  if (out.landed + out.undone + out.claims > 0) {
    try {
      store.commit();
      store.flush();
    } catch (const core::IoError& e) {
      // The notes are still on disk: a stop before the next write settles them again, alike.
      logger()->error("the settled crossings wait for the character store's next write: {}", e.what());
    }
  }
  return out;
}

}  // namespace ks2::server::accounts
