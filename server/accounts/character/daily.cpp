/*
 * Keeps per-day counters on the character record, each stored beside the day it belongs to, so a
 * new day needs no clearing pass. Readers compare that day with the one asked for and give 0 on a
 * mismatch; writers read through the same comparison, add one and save. Seals, guild quests and
 * Deific rounds share one simple writer, while daily quests keep a day for each quest and the
 * survival record holds several counts under one day. The remaining writers set marks or change an
 * active quest entry.
 */
#include "server/accounts/character/daily.h"

#include "core/log.h"
#include "rules/common/servertime.h"
#include "rules/deific/rounds.h"
#include "rules/items/bond.h"
#include "rules/quests/definitions.h"
#include "rules/quests/kinds.h"
#include "rules/quests/picks.h"
#include "rules/survival/survival.h"
#include "server/accounts/bag/counts.h"

namespace ks2::server::accounts {

namespace servertime = rules::servertime;

namespace {

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.accounts");
}

// Lives as long as the program, so object_at can return a reference to it instead of a temporary.
const Json EMPTY = Json::object();

// The record under `key` as an object (an empty one when absent or of another shape).
const Json& object_at(const Json& character, std::string_view key) {
  const Json* r = field(character, key);
  return r && r->is_object() ? *r : EMPTY;
}

// An empty day means "use the current one", so no caller can ask for the empty key itself.
std::string day_or(std::string_view day, const std::string& fallback) {
  return day.empty() ? fallback : std::string(day);
}

// A counter of one day: its value when the record's day is the day asked, else 0.
std::int64_t one_day_count(const Json& character, std::string_view key, std::string_view count_key,
                           const std::string& day) {
  const Json& r = object_at(character, key);
  if (!field(r, "day") || text_field(r, "day") != day) return 0;
  return int_field(r, count_key);
}

// The shared writer for records holding a single count. It replaces the whole record, dropping any
// other key in it, so the survival record with its several kinds can't use it. With a count of 4
// stored for the same day it writes 5; with 4 stored for another day it writes 1. Without a
// character it returns 0.
std::int64_t note_one_day(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                          std::string_view key, std::string_view count_key, std::string_view day) {
  Json* c = store.record(identity_hex, char_id);
  if (!c) return 0;
  const std::string d = day_or(day, server_day(store.now()));
  // The sum stops at the integer limit instead of overflowing.
  const std::int64_t n = saturating_add(one_day_count(*c, key, count_key, d), 1);
  (*c)[std::string(key)] = Json{{"day", d}, {std::string(count_key), n}};
  store.save(identity_hex);
  return n;
}

// JSON object keys are text, so quest 12 is stored under "12".
std::string quest_key(std::int64_t quest_id) {
  return std::to_string(quest_id);
}

// The stored day of one quest's count: its `days` entry, else the record's `day`.
std::optional<std::string> stored_quest_day(const Json& record, const std::string& key) {
  // A quest's own entry wins because quests can turn their day at different hours; the record's
  // single day serves counts that have no such entry.
  if (const Json* days = field(record, "days"); days && days->is_object() && days->contains(key))
    return text_field(*days, key);
  if (field(record, "day")) return text_field(record, "day");
  return std::nullopt;
}

// Today's survival record: a copy of the stored one when it is today's, else a new one.
Json survival_today(const Json& character, const std::string& today) {
  // The caller gets a copy and must write it back. On a new day the copy holds only the day, which
  // drops the old counts and the `pc_runs` list together.
  const Json& r = object_at(character, "survival_daily");
  if (field(r, "day") && text_field(r, "day") == today) return r;
  return Json{{"day", today}};
}

// The active quest entry under the id, or null.
Json* active_entry(Json& character, std::int64_t quest_id) {
  // The pointer leads into the live record, so writes through it change the character directly. A
  // quest in any state but "active" is treated like a missing one.
  Json* quests = field(character, "quests");
  Json* entry = quests ? field(*quests, quest_key(quest_id)) : nullptr;
  if (!entry || !entry->is_object() || text_field(*entry, "state") != "active") return nullptr;
  return entry;
}

}  // namespace

std::string server_day(double now) {
  return servertime::day_key(now, servertime::RESET_HOUR);
}
std::string quest_day(std::int64_t quest_id, double now) {
  return rules::quests::daily_day(quest_id, now);
}
std::string survival_day(double now) {
  return servertime::day_key(now, rules::survival::RESET_HOUR);
}

// The count is believed only when the quest's stored day equals the day asked. A count of 2 stored
// for one day reads 2 on that day and 0 on the next, though it is still in the record.
std::int64_t daily_done(const Json& character, std::int64_t quest_id, double now, std::string_view day) {
  const Json& r = object_at(character, "quest_daily");
  const std::string key = quest_key(quest_id);
  const std::optional<std::string> stored = stored_quest_day(r, key);
  if (!stored || *stored != day_or(day, quest_day(quest_id, now))) return 0;
  const Json* counts = field(r, "counts");
  return counts && counts->is_object() ? int_field(*counts, key) : 0;
}

std::int64_t note_daily(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                        std::int64_t quest_id, std::string_view day) {
  Json* c = store.record(identity_hex, char_id);
  if (!c) return 0;
  // The day is settled once and handed on to daily_done, so the count read and the day written
  // belong together.
  const std::string d = day_or(day, quest_day(quest_id, store.now()));
  const std::int64_t n = saturating_add(daily_done(*c, quest_id, store.now(), d), 1);
  const Json& old = object_at(*c, "quest_daily");
  Json counts = Json::object();
  if (const Json* oc = field(old, "counts"); oc && oc->is_object()) counts = *oc;
  Json days = Json::object();
  // Each counted quest is given its own day before the record's `day` moves on. Say quest 7 has 2
  // completions under a record day D1 and no entry in `days`: noting quest 9 on D2 writes D1 for
  // quest 7. Without that, quest 7 would fall back to D2 and its 2 would pass for today's. A quest
  // with no known day gets null, which also blocks the fallback.
  for (const auto& [key, value] : counts.items())
    if (const std::optional<std::string> s = stored_quest_day(old, key))
      days[key] = *s;
    else
      days[key] = nullptr;
  const std::string key = quest_key(quest_id);
  counts[key] = n;
  days[key] = d;
  (*c)["quest_daily"] = Json{{"day", d}, {"counts", std::move(counts)}, {"days", std::move(days)}};
  store.save(identity_hex);
  return n;
}

std::int64_t seals_today(const Json& character, double now, std::string_view day) {
  return one_day_count(character, "seals", "count", day_or(day, server_day(now)));
}

std::int64_t seal_cap(const Json& character, const Json& quest, double now, std::string_view day) {
  // Anything but an object gives an empty block, so both caps below fall back to their defaults.
  const Json block = quest.is_object() ? rules::quests::seal_spec(quest) : Json::object();
  const Json* rock = field(character, "seal_rock");
  // The mark is the day itself, stored as plain text, so it lapses when the day turns.
  const bool with_rock =
      rock && rock->is_string() && rock->get<std::string>() == day_or(day, server_day(now));
  if (with_rock) return int_field(block, "rock_daily", rules::quests::SEAL_ROCK_DAILY);
  return int_field(block, "daily", rules::quests::SEAL_DAILY);
}

std::int64_t note_seal(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                       std::string_view day) {
  return note_one_day(store, identity_hex, char_id, "seals", "count", day);
}

// `gone` leaves the switch for the final return, which also answers for a value outside the enum.
std::string_view seal_rock_word(SealRock r) {
  switch (r) {
    case SealRock::ok:
      return "ok";
    case SealRock::already:
      return "already";
    case SealRock::gone:
      break;
  }
  return "gone";
}

// Order matters here: the day's mark is tested before the bag is touched, so a second rock is
// refused without being spent, and the mark is written only after one rock was taken.
SealRock use_seal_rock(CharacterStore& store, ItemConsumer& bag, std::string_view identity_hex,
                       std::int64_t char_id, std::int64_t slot) {
  const Json* c = store.record(identity_hex, char_id);
  if (!c) return SealRock::gone;
  // Read once, so the mark tested and the mark written carry the same day even if the day turns in
  // between.
  const std::string today = server_day(store.now());
  if (const Json* rock = field(*c, "seal_rock");
      rock && rock->is_string() && rock->get<std::string>() == today)
    return SealRock::already;
  if (!bag.consume_item(identity_hex, char_id, slot, rules::items::DRAGON_ROCK, 1)) return SealRock::gone;
  // The bag may have moved the document: the record is looked up again.
  Json* after = store.record(identity_hex, char_id);
  if (!after) return SealRock::gone;
  (*after)["seal_rock"] = today;
  store.save(identity_hex);
  logger()->info("use_seal_rock: id={} used a Zerovi Vadi -- the seal runs to its rock cap today", char_id);
  return SealRock::ok;
}

std::int64_t guild_daily_count(const Json& character, double now, std::string_view day) {
  return one_day_count(character, "guild_daily", "count", day_or(day, server_day(now)));
}

std::int64_t note_guild_quest(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                              std::string_view day) {
  return note_one_day(store, identity_hex, char_id, "guild_daily", "count", day);
}

// The count sits under `rounds`, not `count`; note_deific_round must use the same two keys.
std::int64_t deific_rounds_today(const Json& character, double now, std::string_view day) {
  return one_day_count(character, "deific_day", "rounds", day_or(day, server_day(now)));
}

std::int64_t note_deific_round(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                               std::string_view day) {
  return note_one_day(store, identity_hex, char_id, "deific_day", "rounds", day);
}

// Each kind is a key of its own in the one survival record, beside `day` and `pc_runs`.
std::int64_t survival_runs_today(const Json& character, std::string_view kind, double now,
                                 std::string_view day) {
  return one_day_count(character, "survival_daily", kind, day_or(day, survival_day(now)));
}

// Works on a copy of today's record so the other kinds survive. With one start of kind A today,
// noting kind B leaves both at 1; on the next day only B is left, at 1.
std::int64_t note_survival_run(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                               std::string_view kind) {
  Json* c = store.record(identity_hex, char_id);
  if (!c) return 0;
  Json today = survival_today(*c, survival_day(store.now()));
  const std::int64_t n = saturating_add(int_field(today, kind), 1);
  today[std::string(kind)] = n;
  (*c)["survival_daily"] = std::move(today);
  store.save(identity_hex);
  return n;
}

// Appends a pair of run id and pc to today's list. Repeats are kept, and the start counts are not
// changed.
void note_survival_pc_run(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                          std::string_view run_id, std::string_view pc) {
  Json* c = store.record(identity_hex, char_id);
  if (!c) return;
  Json today = survival_today(*c, survival_day(store.now()));
  Json& runs = today["pc_runs"];
  // Indexing an absent key creates a null, which has to become an array before the pair is added.
  if (!runs.is_array()) runs = Json::array();
  runs.push_back(Json::array({std::string(run_id), std::string(pc)}));
  (*c)["survival_daily"] = std::move(today);
  store.save(identity_hex);
}

// The mark carries no day and so never lapses. Only a stored true counts as set; a repeat call
// saves nothing.
bool note_survival_junior(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id) {
  Json* c = store.record(identity_hex, char_id);
  if (!c) return false;
  if (const Json* mark = field(*c, "survival_junior"); mark && mark->is_boolean() && mark->get<bool>())
    return false;
  (*c)["survival_junior"] = true;
  store.save(identity_hex);
  return true;
}

// The quantity replaces the stored one and is not added to it.
void note_errand_stone(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                       std::int64_t quest_id, std::int64_t qty) {
  Json* c = store.record(identity_hex, char_id);
  Json* entry = c ? active_entry(*c, quest_id) : nullptr;
  if (!entry) return;
  (*entry)["stone"] = qty;
  store.save(identity_hex);
}

bool set_deific_round(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                      std::int64_t quest_id, const Json& rnd) {
  Json* c = store.record(identity_hex, char_id);
  if (!c || !active_entry(*c, quest_id) || rnd.is_null() || (rnd.is_object() && rnd.empty())) return false;
  // An unknown quest id is passed on as an empty definition.
  const std::optional<Json> def = rules::quests::quest_def(quest_id);
  const Json quest = def ? *def : Json::object();
  // Lets adopt_round count items on the member's own record, which is what makes the copy differ
  // from the mover's round.
  const auto counter = [](const Json& character, std::int64_t item) {
    return count_items(character, Json(item));
  };
  const std::optional<Json> adopted = rules::deific::adopt_round(&quest, &rnd, *c, counter);
  // A round that is not adopted leaves the entry as it was, with no save.
  if (!adopted) return false;
  (*active_entry(*c, quest_id))["deific"] = *adopted;
  store.save(identity_hex);
  return true;
}

}  // namespace ks2::server::accounts
