/*
 * Works on a character's JSON record, which the store hands out by pointer, so edits take effect
 * in memory at once and reach the disk through a later save or commit. Both combines test their
 * ingredients first, take them out, then add the product, and put the ingredients back if it finds
 * no slot. A fight's end enters at note_guild_fight, which picks the quest with active_guild_quest
 * and lets note_run do the summing and saving. Offering the flag is the one operation that also
 * touches the board, so it orders its writes and handles failures of its own.
 */
#include "server/accounts/quests/deific_items.h"

#include <algorithm>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "core/arith.h"
#include "core/error.h"
#include "core/log.h"
#include "rules/items/containers.h"
#include "rules/quests/kinds.h"
#include "server/accounts/bag/bag.h"
#include "server/accounts/bag/counts.h"
#include "server/accounts/quests/log.h"

namespace ks2::server::accounts {

namespace items = rules::items;

namespace {

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.accounts");
}

// Packs a rule's item types into a JSON array, so that one remove_items call can draw its count
// from the whole group.
Json types_of(std::span<const items::ItemType> types) {
  Json out = Json::array();
  for (const auto t : types) out.push_back(t);
  return out;
}

// Lets a run's first fight start its sum from 0 when the entry holds no numeric time yet.
double number_or_zero(const Json& v) {
  return v.is_number() ? v.get<double>() : 0.0;
}

}  // namespace

// Every fragment is counted before one is taken, so "missing" leaves the bag as it was. An add
// that changes no slot is read as a full bag, and one of each fragment is then added again.
std::string_view combine_honor(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id) {
  Json* c = store.record(identity_hex, char_id);
  if (!c) return "missing";
  for (const auto t : items::HONOR_FRAGMENTS)
    if (count_items_bag(*c, t) <= 0) return "missing";
  for (const auto t : items::HONOR_FRAGMENTS) remove_items(*c, Json(t), 1);
  const auto a = add_item(store, identity_hex, char_id, items::HONOR_FLAG, 1, false);
  if (a && !a->changed_slots.empty()) {
    store.save(identity_hex);
    logger()->info("combine_honor: id={} made the Honor Flag", char_id);
    return "ok";
  }
  for (const auto t : items::HONOR_FRAGMENTS) add_item(store, identity_hex, char_id, t, 1);
  return "full";
}

std::optional<std::int64_t> offer_honor_flag(CharacterStore& store, rules::deific::Board& board,
                                             std::string_view identity_hex, std::int64_t char_id) {
  // Nothing taken means no flag or no character, and the call ends before the board is involved. A
  // successful take also proves that the record exists, which the unchecked dereference on the
  // next line relies on.
  if (take_bag_items(store, identity_hex, char_id, Json(items::HONOR_FLAG), 1) <= 0) return std::nullopt;
  const std::string name = text_field(*store.record(identity_hex, char_id), "name");
  // The giving side on disk with its line before the board pays: a record or line not kept
  // gives the flag back and refuses.
  core::log::audit(logger())->info("offer_honor_flag: id={} offered the Honor Flag for {} Deific points",
                                   char_id, items::HONOR_FLAG_POINTS);
  try {
    // Must come before add_points: while the board is untouched, a failure here can be undone
    // simply by adding the flag again.
    store.commit();
  } catch (const core::Error& e) {
    add_item(store, identity_hex, char_id, items::HONOR_FLAG, 1);
    logger()->warn(
        "offer_honor_flag: id={} the store could not write the flag's offering ({}) -- the flag kept",
        char_id, e.what());
    return std::nullopt;
  }
  try {
    // A failure here is only logged, because the commit above already succeeded; giving the flag
    // back now would let the same flag earn points twice.
    store.flush();  // it stands: the whole file after it at once
  } catch (const core::Error& e) {
    logger()->error("offer_honor_flag: id={} the store could not be written at once ({}); it stays pending",
                    char_id, e.what());
  }
  std::int64_t total = 0;
  try {
    total = board.add_points(identity_hex, char_id, name, items::HONOR_FLAG_POINTS);
  } catch (const core::Error& e) {
    // The board keeps the points pending and writes them with its next change.
    logger()->warn("offer_honor_flag: id={} the Deific board did not write yet: {}", char_id, e.what());
    // With no return value from the failed call, the total is read back from the board's memory.
    total = board.place_of(char_id).first;
  }
  logger()->info("offer_honor_flag: id={} offered the Honor Flag -- {} Deific points this week", char_id,
                 total);
  return total;
}

std::pair<std::string_view, std::int64_t> combine_carnelians(CharacterStore& store,
                                                             std::string_view identity_hex,
                                                             std::int64_t char_id, std::string_view grade) {
  const auto rule = std::find_if(items::CARNELIAN_COMBINES.begin(), items::CARNELIAN_COMBINES.end(),
                                 [&](const items::CarnelianCombine& r) { return r.grade == grade; });
  Json* c = store.record(identity_hex, char_id);
  if (rule == items::CARNELIAN_COMBINES.end() || !c) return {"missing", 0};
  std::int64_t held = 0;
  // Counts are pooled over the rule's types, so a mix qualifies: with a count of 3, two of one
  // type and one of another are enough. The saturating sum cannot wrap round to a negative number.
  for (const auto t : rule->from) held = saturating_add(held, count_items_bag(*c, t));
  if (held < rule->count) return {"missing", 0};
  if (number_at(*c, "gold") < rule->gold) return {"gold", 0};
  // A full copy, not a reference, taken before the removal so that it can restore the exact slots
  // if the product does not fit.
  const Json kept = core::member(*c, "inventory");
  remove_items(*c, types_of(rule->from), rule->count);
  const std::vector<std::int64_t> into(rule->into.begin(), rule->into.end());
  // One entry of the rule's results is drawn at random, from the store's own generator when it has
  // one.
  const std::int64_t made = into[rules::rng::or_default(store.services().rng).index(into.size())];
  const auto a = add_item(store, identity_hex, char_id, made, 1, false);
  // Looked up again after add_item, so the writes below do not depend on the earlier pointer. Gold
  // is charged only once the product is in the bag.
  c = store.record(identity_hex, char_id);
  if (!a || a->changed_slots.empty()) {
    (*c)["inventory"] = kept;
    return {"full", 0};
  }
  (*c)["gold"] = number_at(*c, "gold") - rule->gold;
  store.save(identity_hex);
  logger()->info("combine_carnelians: id={} {} {} + {} gold -> {}", char_id, rule->count, grade, rule->gold,
                 made);
  return {"ok", made};
}

bool set_deific_title(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                      std::int64_t title_id) {
  Json* c = store.record(identity_hex, char_id);
  if (!c) return false;
  std::set<std::int64_t> family;
  for (const auto& [tier, id] : rules::deific::TITLES) family.insert(id);
  const std::vector<std::int64_t> held = int_list(*c, "titles");
  const std::int64_t worn = number_at(*c, "title");
  std::vector<std::int64_t> kept;
  // Drops the other family titles and keeps the rest in order. With 5 outside the family and A and
  // B in it, held [5, A] and title B give [5, B], while title 0 gives [5].
  for (const auto t : held)
    if (!family.contains(t) || t == title_id) kept.push_back(t);
  if (title_id != 0 && std::find(kept.begin(), kept.end(), title_id) == kept.end()) kept.push_back(title_id);
  // A worn title from outside the family is the player's choice and stays on; the new title is
  // then held but not worn.
  const std::int64_t wear = (family.contains(worn) || worn == 0) ? title_id : worn;
  if (kept == held && wear == worn) return false;
  (*c)["titles"] = Json(kept);
  (*c)["title"] = wear;
  store.save(identity_hex);
  logger()->info("set_deific_title: id={} holds {}, wears {}", char_id,
                 title_id == 0 ? std::string("none") : std::to_string(title_id), wear);
  return true;
}

std::optional<Json> note_run(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                             std::int64_t quest_id, double seconds, std::int64_t level) {
  Json* c = store.record(identity_hex, char_id);
  Json* e = c ? quest_entry(*c, quest_id) : nullptr;
  if (!e || core::member(*e, "state") != Json(QUEST_ACTIVE)) return std::nullopt;
  // Rounded at every fight, so the stored sum is what the next one builds on: 12.3 plus 4.26 is
  // kept as 16.6.
  const double run = core::round_half_even(number_or_zero(core::member(*e, "run_seconds")) + seconds, 1);
  const std::int64_t stored = number_at(*e, "run_level");
  // A stored 0 means no level noted yet, otherwise the minimum would stick at 0. Fights at levels
  // 12, 9 and 15 leave 12, 9 and 9.
  const std::int64_t low = std::min(stored == 0 ? level : stored, level);
  (*e)["run_seconds"] = run;
  (*e)["run_level"] = low;
  store.save(identity_hex);
  return Json{{"seconds", run}, {"level", low}};
}

std::optional<Json> note_guild_fight(CharacterStore& store, std::string_view identity_hex,
                                     std::int64_t char_id, double seconds,
                                     const std::vector<Json>& monsters) {
  // Asked at every fight's end: a look that marks nothing unless a guild quest is running.
  const Json* c = store.peek(identity_hex, char_id);
  const std::optional<std::int64_t> quest = c ? active_guild_quest(*c) : std::nullopt;
  // The empty check also protects the minimum below, which would otherwise stay at the largest
  // integer and be passed on as a level.
  if (!quest || monsters.empty()) return std::nullopt;
  std::int64_t low = std::numeric_limits<std::int64_t>::max();
  for (const Json& m : monsters) {
    const Json* level = field(m, "level");
    low = std::min(low, level ? integer_of(*level).value_or(1) : 1);
  }
  // Negative seconds count as 0, so a fight can never shorten the run.
  std::optional<Json> run = note_run(store, identity_hex, char_id, *quest, std::max(0.0, seconds), low);
  if (run)
    logger()->info("note_run: id={} quest {} +{:.1f}s at level {} -> {}s, level {}", char_id, *quest, seconds,
                   low, (*run)["seconds"].get<double>(), (*run)["level"].get<std::int64_t>());
  return run;
}

std::optional<std::int64_t> active_guild_quest(const Json& character) {
  const Json& log = core::member(character, "quests");
  if (!log.is_object()) return std::nullopt;
  for (const auto& [k, e] : log.items()) {
    // Log keys are strings; one that does not convert to an integer is skipped.
    const auto id = integer_of(Json(k));
    if (id && e.is_object() && text_field(e, "state") == QUEST_ACTIVE && rules::quests::is_guild_quest(*id))
      return *id;
  }
  return std::nullopt;
}

bool record_time(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                 std::int64_t quest_id, double seconds) {
  Json* c = store.record(identity_hex, char_id);
  if (!c) return false;
  Json& best = (*c)["best_times"];
  if (!best.is_object()) best = Json::object();
  const std::string key = std::to_string(quest_id);
  // Lower is better and a tie is no record: against a stored 90.5, another 90.5 returns false
  // without saving, while 88.254 is stored as 88.25. A missing or non-numeric best is always
  // replaced.
  if (best.contains(key) && best[key].is_number() && best[key].get<double>() <= seconds) return false;
  best[key] = core::round_half_even(seconds, 2);
  store.save(identity_hex);
  return true;
}

}  // namespace ks2::server::accounts
