/*
 * Keeps the letters of all characters in one JSON document and carries out the operations on them.
 * The document maps a character id, as text, to an array of letters and holds the counter for the
 * next letter id. fill_defaults, handed to the store, brings a document into that shape, and the
 * other functions rely on it. Most changing methods first look under store_.read and return early
 * when there is nothing to do, then look again inside the change, because the document may have
 * moved on between the two calls. The helpers in the unnamed namespace work on the document they
 * are given and take no lock.
 */
#include "rules/postbox.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>

#include "core/log.h"
#include "core/text.h"
#include "rules/common/data_dir.h"
#include "rules/common/table_value.h"
#include "rules/items/seam.h"

namespace ks2::rules::postbox {

namespace tv = table_value;
using core::Json;

const std::array<KindInfo, 6> KINDS{{
    {GOLD, "Gold", "gold", "system/MapButton.MDA", 163, false},
    {EXP, "Exp", "exp", "system/MapButton.MDA", 164, false},
    {SILVER, "Silver Ingots", "Silver Ingots", "system/Item.MDA", 124, true},
    {GOLD_INGOTS, "Gold Ingots", "Gold Ingots", "system/Item.MDA", 124, false},
    {TALENT, "Talent", "talent points", "system/Item.MDA", 112, false},
    {CONTRIBUTION, "Contribution", "Contribution points", "system/Item.MDA", 33, false},
}};

const KindInfo* kind_info(std::int64_t kind) {
  for (const KindInfo& k : KINDS)
    if (k.kind == kind) return &k;
  return nullptr;
}

namespace {

auto logger() {
  return core::log::get("ks2.postbox");
}

// A stored figure: missing, null or unreadable reads as `fallback`.
std::int64_t whole_of(const Json& record, std::string_view key, std::int64_t fallback = 0) {
  // A record that is not an object also reads as the fallback, so callers may pass a row of any
  // JSON type: clean_attachments sees kind 0 for it and drops it.
  if (!record.is_object()) return fallback;
  const auto it = record.find(key);
  if (it == record.end() || it->is_null()) return fallback;
  return tv::whole(*it).value_or(fallback);
}

std::string key_of(std::int64_t char_id) {
  // JSON object keys are strings, so character 42 has its box under "42".
  return std::to_string(char_id);
}

double wall_now() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::int64_t whole_seconds(double t) {
  // Converting NaN or infinity to an integer is undefined in C++, so they are refused first.
  // Fractions are cut off: 1700.9 becomes 1700.
  if (!std::isfinite(t)) throw core::ValueError("a letter's time is not a finite number");
  return static_cast<std::int64_t>(std::trunc(t));
}

bool holds_something(const Json& letter) {
  if (!letter.is_object()) return false;
  const auto it = letter.find("attachments");
  // Attachments that are missing, null or not an array count as nothing held. Trimming, pruning
  // and deleting all decide by this test whether a letter may go.
  return it != letter.end() && it->is_array() && !it->empty();
}

bool is_opened(const Json& letter) {
  // "opened" holds the time of the first opening, and 0 or a missing member means unopened.
  return whole_of(letter, "opened") != 0;
}

// The character's box, or nothing.
Json* box_in(Json& doc, std::int64_t char_id) {
  // The pointer returned leads into `doc` itself: use it within the same store call, and not after
  // the box has been erased.
  Json& boxes = doc["boxes"];
  const auto it = boxes.find(key_of(char_id));
  if (it == boxes.end() || !it->is_array()) return nullptr;
  return &*it;
}
const Json* box_in(const Json& doc, std::int64_t char_id) {
  const Json& boxes = doc.at("boxes");
  const auto it = boxes.find(key_of(char_id));
  if (it == boxes.end() || !it->is_array()) return nullptr;
  return &*it;
}

// The position of the letter in its box, or nothing.
std::optional<std::size_t> find_letter(const Json& box, std::int64_t letter_id) {
  // A letter without a readable id reads as -1, so a search for an ordinary id passes over it.
  for (std::size_t i = 0; i < box.size(); ++i)
    if (box[i].is_object() && whole_of(box[i], "id", -1) == letter_id) return i;
  return std::nullopt;
}

void drop_box_if_empty(Json& doc, std::int64_t char_id) {
  Json& boxes = doc["boxes"];
  const auto it = boxes.find(key_of(char_id));
  if (it != boxes.end() && it->is_array() && it->empty()) boxes.erase(it);
}

// Rewrites retired item types in every item attachment, in memory (design name: _retire).
void retire(Json& doc) {
  for (auto& [key, box] : doc["boxes"].items()) {
    if (!box.is_array()) continue;
    for (Json& letter : box) {
      // Besides skipping empty letters, this guarantees that the "attachments" lookup below finds
      // an array and does not add a member to the letter.
      if (!holds_something(letter)) continue;
      for (Json& row : letter["attachments"]) {
        // Amount rows are left alone: their type is no item type, and clean_attachments stores it
        // as 0.
        if (!row.is_object() || whole_of(row, "kind") != ITEM) continue;
        if (const auto kept = items_seam::retired_to(whole_of(row, "type"))) row["type"] = *kept;
        if (const auto it = row.find("entry"); it != row.end() && it->is_object())
          items_seam::retire_entry(*it);
      }
    }
  }
}

// The members every document has, checked on each read. Parts of a document that are not
// what the store writes are kept under "unreadable" rather than lost at the next save.
void fill_defaults(Json& doc) {
  auto log = logger();
  if (!doc.contains("boxes") || doc["boxes"].is_null()) doc["boxes"] = Json::object();
  if (!doc["boxes"].is_object()) {
    log->error("postbox: \"boxes\" is not a map; it is kept under \"unreadable\" and the boxes start empty");
    doc["unreadable"]["boxes"] = std::move(doc["boxes"]);
    doc["boxes"] = Json::object();
  }
  // The bad keys are collected first and moved out after the loop, since erasing members while
  // iterating over the map would invalidate the iteration.
  std::vector<std::string> bad;
  std::int64_t top = 0;
  for (auto& [key, box] : doc["boxes"].items()) {
    if (!box.is_array()) {
      bad.push_back(key);
      continue;
    }
    for (const Json& letter : box) top = std::max(top, whole_of(letter, "id", 0));
  }
  for (const std::string& key : bad) {
    log->error("postbox: box {} is not a list of letters; it is kept under \"unreadable\"", key);
    // The prefix keeps the character visible in the key: a damaged box "42" ends up as "box 42".
    doc["unreadable"]["box " + key] = std::move(doc["boxes"][key]);
    doc["boxes"].erase(key);
  }
  // Ids stay unique even when "next_id" went missing or behind: the next id is past
  // every id the boxes hold.
  const std::int64_t next = std::max<std::int64_t>({1, whole_of(doc, "next_id", 1), top + 1});
  // The member is written only when it differs. The fallback 0 can never equal `next`, which is at
  // least 1, so an unreadable counter is replaced. With a stored 5 and a highest id of 9, `next`
  // is 10; a stored 12 stays 12.
  if (!doc.contains("next_id") || whole_of(doc, "next_id", 0) != next) doc["next_id"] = next;
  retire(doc);
}

// A letter that the trim may drop to make room: the oldest opened letter that holds
// nothing, else the oldest letter that holds nothing; never one that holds an attachment.
std::optional<std::size_t> droppable(const Json& box) {
  // Letters are appended when posted, so the first match by position is the oldest.
  for (std::size_t i = 0; i < box.size(); ++i)
    if (is_opened(box[i]) && !holds_something(box[i])) return i;
  for (std::size_t i = 0; i < box.size(); ++i)
    if (!holds_something(box[i])) return i;
  return std::nullopt;
}

// Makes room for one more letter in `box` (MAX_LETTERS at most once it is added), or
// throws BoxFullError before anything changed. design name: _trim, with `droppable` its
// choice of letter; the room is made before the letter goes in, so a letter holding an
// attachment is never dropped.
std::vector<std::size_t> room_plan(const Json* box) {
  std::vector<std::size_t> drops;
  if (!box) return drops;
  // The drops are tried out on a copy, so the throw below leaves the real box as it was even after
  // some letters were already chosen.
  Json probe = *box;
  // A box of 99 needs no drop and one of 100 needs one. A box that had grown to 102 needs three,
  // which is why this is a loop.
  while (probe.size() + 1 > MAX_LETTERS) {
    const auto i = droppable(probe);
    if (!i) throw BoxFullError(std::string(BOX_FULL_LINE));
    // Each index is a position in the box after the earlier drops are gone. Dropping the two
    // oldest letters gives 0 and 0, not 0 and 1, so the plan must be replayed in this order.
    drops.push_back(*i);
    probe.erase(probe.begin() + static_cast<std::ptrdiff_t>(*i));
  }
  return drops;
}

// Posting without the save.
Json put(Json& doc, std::int64_t char_id, std::int64_t from_id, std::string_view from_name,
         std::string_view subject, std::string_view text, const Json& rows, std::int64_t sent) {
  // This is the step that throws for a full box, so it comes before any write to `doc`.
  // post_gm_many depends on that: it catches the error and goes on with the same document.
  const std::vector<std::size_t> drops = room_plan(box_in(doc, char_id));
  Json letter = Json::object();
  letter["id"] = whole_of(doc, "next_id", 1);
  letter["from_id"] = from_id;
  letter["from_name"] = std::string(from_name);
  letter["subject"] = std::string(subject);
  letter["text"] = std::string(text);
  letter["sent"] = sent;
  letter["opened"] = 0;
  letter["attachments"] = rows;
  doc["next_id"] = whole_of(doc, "next_id", 1) + 1;
  // The lookup creates a null member for a character without a box, and the next line turns it
  // into an array.
  Json& box = doc["boxes"][key_of(char_id)];
  if (!box.is_array()) box = Json::array();
  for (std::size_t i : drops) {
    logger()->info("postbox: box {} is full; letter {} makes room", char_id, whole_of(box[i], "id", -1));
    box.erase(box.begin() + static_cast<std::ptrdiff_t>(i));
  }
  box.push_back(letter);
  return letter;
}

// Order-free equality of two attachment rows (and of everything inside them).
bool same_row(const Json& a, const Json& b) {
  return core::sorted_keys(a) == core::sorted_keys(b);
}

}  // namespace

Json clean_attachments(const Json& attachments) {
  Json out = Json::array();
  if (attachments.is_array()) {
    for (const Json& row : attachments) {
      const std::int64_t kind = whole_of(row, "kind");
      const std::int64_t qty = whole_of(row, "qty");
      // Rows that fail are skipped without an error. A row of kind 2, type 99 and quantity 500 is
      // kept with type 0, while a row of kind 9 disappears.
      if ((kind != ITEM && !kind_info(kind)) || qty <= 0) continue;
      Json clean = Json::object();
      clean["kind"] = kind;
      clean["type"] = kind == ITEM ? whole_of(row, "type") : 0;
      clean["qty"] = qty;
      if (kind == ITEM) {
        const auto it = row.find("entry");
        if (it != row.end() && it->is_object() && !it->empty()) clean["entry"] = *it;
      }
      out.push_back(std::move(clean));
    }
  }
  // The limit is checked after the filtering, so three rows of which one has quantity 0 still
  // pass.
  if (out.size() > MAX_ATTACH)
    throw core::ValueError("at most " + std::to_string(MAX_ATTACH) + " attachments a letter");
  return out;
}

std::pair<std::string, std::string> describe(std::int64_t kind, std::int64_t qty) {
  const KindInfo* k = kind_info(kind);
  const std::string name = k ? std::string(k->name) : "?";
  // An unknown kind has no unit, which leaves a trailing space behind the number; the strip below
  // removes it.
  std::string desc = core::text::grouped(qty) + " " + (k ? std::string(k->unit) : std::string());
  return {name, core::text::strip(desc)};
}

Postbox::Postbox(fs::path path, double save_delay, core::AtomicWriteOptions write, bool keep_on_damage,
                 store::PassCommit commit)
    : store_(store::Options{.path = std::move(path),
                            .logger = "ks2.postbox",
                            .fill_defaults = fill_defaults,
                            .save_delay = save_delay,
                            .commit = std::move(commit),
                            .keep_on_damage = keep_on_damage,
                            .recheck_seconds = 1.0,
                            .dump = core::DumpOptions{.indent = 2, .ascii = true},
                            .write = std::move(write)}) {}

Json Postbox::post(std::int64_t char_id, std::int64_t from_id, std::string_view from_name,
                   std::string_view subject, std::string_view text, const Json& attachments,
                   std::optional<double> now) {
  // Attachments and time are checked before the store is entered, so either error leaves the
  // document untouched.
  const Json rows = clean_attachments(attachments);
  const std::int64_t sent = whole_seconds(now.value_or(wall_now()));
  return store_.change(
      [&](Json& doc) { return put(doc, char_id, from_id, from_name, subject, text, rows, sent); });
}

Json Postbox::post_gm(std::int64_t char_id, const Json& attachments) {
  return post(char_id, GM_ID, GM_NAME, GM_SUBJECT, GM_TEXT, attachments);
}

GmPosting Postbox::post_gm_many(const std::vector<std::int64_t>& char_ids, const Json& attachments) {
  GmPosting out;
  if (char_ids.empty()) return out;
  // Rows and time are worked out once, so all letters of the batch carry the same attachments and
  // the same stamp.
  const Json rows = clean_attachments(attachments);
  const std::int64_t sent = whole_seconds(wall_now());
  auto run = [&](Json& doc) {
    // An id listed twice gets two letters.
    for (std::int64_t id : char_ids) {
      try {
        put(doc, id, GM_ID, GM_NAME, GM_SUBJECT, GM_TEXT, rows, sent);
        ++out.posted;
      } catch (const BoxFullError&) {
        logger()->warn(
            "postbox: the GM letter to {} was not posted: the box is full of letters that hold something",
            id);
        out.full.push_back(id);
      }
    }
  };
  // Nothing is written unless a letter went in.
  const bool any = store_.read([&](const Json& doc) {
    for (std::int64_t id : char_ids) {
      try {
        // Called only for whether it throws; the plan itself is discarded. One box with room is
        // enough to go on.
        room_plan(box_in(doc, id));
        return true;
      } catch (const BoxFullError&) {
      }
    }
    return false;
  });
  if (!any) {
    out.full = char_ids;
    for (std::int64_t id : char_ids)
      logger()->warn(
          "postbox: the GM letter to {} was not posted: the box is full of letters that hold something", id);
    return out;
  }
  // `run` tests each box again through put, so a box that filled up since the look above is still
  // reported in `out.full`.
  store_.change(run);
  return out;
}

bool Postbox::prune(std::int64_t char_id, std::optional<double> now) {
  const double t = now.value_or(wall_now());
  auto stale = [t](const Json& letter) {
    // Unopened letters never go stale, however old, nor do those with attachments. The limit is
    // 604800 seconds: a letter opened at 1000000 goes from 1604800 on.
    return letter.is_object() && is_opened(letter) && !holds_something(letter) &&
           t - static_cast<double>(whole_of(letter, "opened")) >=
               static_cast<double>(OPENED_DAYS * DAY_SECONDS);
  };
  const bool any = store_.read([&](const Json& doc) {
    const Json* box = box_in(doc, char_id);
    return box && std::any_of(box->begin(), box->end(), stale);
  });
  if (!any) return false;
  // Nobody is told of a prune: it waits for the delayed write.
  return store_.edit_later([&](Json& doc, bool& changed) {
    Json* box = box_in(doc, char_id);
    if (!box) return false;
    Json kept = Json::array();
    for (Json& letter : *box)
      if (!stale(letter)) kept.push_back(std::move(letter));
    // The comparison must come before `kept` replaces the box. Letters moved out still count in
    // the old array's size, so a difference means something was dropped.
    const bool dropped = kept.size() != box->size();
    *box = std::move(kept);
    // This may erase the box, after which `box` dangles, so it has to follow the last use of that
    // pointer.
    drop_box_if_empty(doc, char_id);
    changed = true;
    return dropped;
  });
}

std::vector<Json> Postbox::box(std::int64_t char_id, std::optional<double> now) {
  // The prune is a store call of its own that ends before the read below begins.
  prune(char_id, now);
  std::vector<Json> out = store_.read([&](const Json& doc) {
    std::vector<Json> letters;
    if (const Json* box = box_in(doc, char_id))
      for (const Json& letter : *box)
        if (letter.is_object()) letters.push_back(letter);
    return letters;
  });
  std::stable_sort(out.begin(), out.end(),
                   [](const Json& a, const Json& b) { return whole_of(a, "id") > whole_of(b, "id"); });
  return out;
}

std::optional<Json> Postbox::letter(std::int64_t char_id, std::int64_t letter_id) {
  return store_.read([&](const Json& doc) -> std::optional<Json> {
    const Json* box = box_in(doc, char_id);
    if (!box) return std::nullopt;
    const auto i = find_letter(*box, letter_id);
    if (!i) return std::nullopt;
    return (*box)[*i];
  });
}

std::int64_t Postbox::unopened(std::int64_t char_id) {
  return store_.read([&](const Json& doc) {
    std::int64_t n = 0;
    if (const Json* box = box_in(doc, char_id))
      for (const Json& letter : *box)
        if (letter.is_object() && !is_opened(letter)) ++n;
    return n;
  });
}

bool Postbox::mark_open(std::int64_t char_id, std::int64_t letter_id, std::optional<double> now) {
  const std::int64_t t = whole_seconds(now.value_or(wall_now()));
  auto closed = [&](const Json& doc) -> bool {
    const Json* box = box_in(doc, char_id);
    if (!box) return false;
    const auto i = find_letter(*box, letter_id);
    return i && !is_opened((*box)[*i]);
  };
  if (!store_.read(closed)) return false;
  return store_.change([&](Json& doc) {
    // Another thread may have opened or deleted the letter since the first look. Once this passes,
    // both the box and the letter exist, so the dereferences below are valid.
    if (!closed(doc)) return false;
    Json* box = box_in(doc, char_id);
    (*box)[*find_letter(*box, letter_id)]["opened"] = t;
    return true;
  });
}

bool Postbox::remove_attachment(std::int64_t char_id, std::int64_t letter_id, std::int64_t index,
                                const Json& expect) {
  auto matches = [&](const Json& doc) -> bool {
    const Json* box = box_in(doc, char_id);
    if (!box) return false;
    const auto i = find_letter(*box, letter_id);
    if (!i || !holds_something((*box)[*i])) return false;
    const Json& rows = (*box)[*i]["attachments"];
    // The index alone is not enough, because rows move up after a removal. With two different
    // rows, taking row 0 puts the second in its place, and a repeated request for row 0 then fails
    // the comparison.
    return index >= 0 && static_cast<std::size_t>(index) < rows.size() &&
           same_row(rows[static_cast<std::size_t>(index)], expect);
  };
  if (!store_.read(matches)) return false;
  return store_.change([&](Json& doc) {
    if (!matches(doc)) return false;
    Json* box = box_in(doc, char_id);
    Json& rows = (*box)[*find_letter(*box, letter_id)]["attachments"];
    rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(index));
    return true;
  });
}

std::optional<bool> Postbox::delete_letter(std::int64_t char_id, std::int64_t letter_id) {
  auto look = [&](const Json& doc) -> std::optional<bool> {
    const Json* box = box_in(doc, char_id);
    if (!box) return std::nullopt;
    const auto i = find_letter(*box, letter_id);
    if (!i) return std::nullopt;
    return !holds_something((*box)[*i]);
  };
  const std::optional<bool> may = store_.read(look);
  // Both refusals pass through unchanged: no value for a missing letter, false for one that still
  // holds something.
  if (!may || !*may) return may;
  return store_.change([&](Json& doc) -> std::optional<bool> {
    const std::optional<bool> again = look(doc);
    if (!again || !*again) return again;
    Json* box = box_in(doc, char_id);
    box->erase(box->begin() + static_cast<std::ptrdiff_t>(*find_letter(*box, letter_id)));
    drop_box_if_empty(doc, char_id);
    return true;
  });
}

std::int64_t Postbox::rename_character(std::int64_t char_id, std::string_view new_name) {
  auto count = [&](const Json& doc) {
    std::int64_t n = 0;
    // Letters lie in their recipients' boxes, so finding those a character sent means going
    // through all the boxes.
    for (const auto& [key, box] : doc.at("boxes").items())
      for (const Json& letter : box)
        if (letter.is_object() && whole_of(letter, "from_id") == char_id) ++n;
    return n;
  };
  if (store_.read(count) == 0) return 0;
  return store_.change([&](Json& doc) {
    std::int64_t n = 0;
    for (auto& [key, box] : doc["boxes"].items())
      for (Json& letter : box)
        if (letter.is_object() && whole_of(letter, "from_id") == char_id) {
          letter["from_name"] = std::string(new_name);
          ++n;
        }
    return n;
  });
}

std::int64_t Postbox::forget_character(std::int64_t char_id) {
  const std::int64_t held = store_.read([&](const Json& doc) -> std::int64_t {
    const auto& boxes = doc.at("boxes");
    const auto it = boxes.find(key_of(char_id));
    // -1 marks a missing box, so that one that exists but is empty still gets removed. Both cases
    // return 0.
    return it == boxes.end() ? -1 : static_cast<std::int64_t>(it->size());
  });
  if (held < 0) return 0;
  // The whole box goes, including letters that still hold attachments. Letters this character sent
  // stay in the boxes of others.
  store_.change([&](Json& doc) { doc["boxes"].erase(key_of(char_id)); });
  return held;
}

void Postbox::reload() {
  store_.reload();
}
void Postbox::flush() {
  store_.flush();
}

fs::path postbox_path() {
  // getenv needs a null-terminated string, which a string_view does not promise, hence the
  // std::string.
  const char* env = std::getenv(std::string(PATH_ENV).c_str());
  if (env && *env) return fs::path(env);
  return data_dir::file(FILE_NAME);
}

}  // namespace ks2::rules::postbox
