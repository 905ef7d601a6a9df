/*
 * Ends, carries forward or reopens quest entries on a stored record and takes back the items tied
 * to them. The public functions that work on the store look the entry up by quest id, edit the
 * record in place and save after the last change; _take_lent and take_all leave the saving to
 * their caller. drop_quest and quit_quest copy the entry's "handed" counts before the entry goes,
 * because _take_lent needs them as its limit. An event quest's "opening" stamp links
 * mark_quest_opening, quit_quest and clear_past_opening.
 */
#include "server/accounts/quests/giveup.h"

#include <algorithm>
#include <set>
#include <string>

#include "core/log.h"
#include "rules/quests/definitions.h"
#include "rules/quests/kinds.h"
#include "server/accounts/bag/counts.h"
#include "server/accounts/quests/log.h"

namespace ks2::server::accounts {

namespace quests = rules::quests;

namespace {

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.accounts");
}

// Appends the list's integers except 0, which stands for no item: [12, 0] adds only 12. A value
// that is no array adds nothing.
void add_types(std::vector<std::int64_t>& out, const Json& list) {
  if (!list.is_array()) return;
  for (const Json& v : list)
    if (auto n = integer_of(v); n && *n != 0) out.push_back(*n);
}

// Every unit of each type out of the bag; how many.
std::int64_t take_all(Json& character, const std::set<std::int64_t>& types) {
  std::int64_t total = 0;
  for (const std::int64_t t : types) {
    // The total sums what remove_items reports, not what was counted here.
    const std::int64_t n = count_items_bag(character, t);
    if (n > 0) total += remove_items(character, Json(t), n);
  }
  return total;
}

}  // namespace

std::int64_t _take_lent(Json& character, std::int64_t quest_id, bool done, const Json& handed) {
  const Json quest = quests::quest_def(quest_id).value_or(Json::object());
  std::vector<std::int64_t> wanted;
  if (const std::int64_t lend = def_int(quest, "lend"); lend != 0) wanted.push_back(lend);
  add_types(wanted, core::member(core::member(quest, "errand"), "parcels"));
  if (done) add_types(wanted, core::member(quest, "take_on_done"));
  const std::set<std::int64_t> own = quests::quest_only_items(quest_id);
  std::int64_t total = 0;
  // The set makes a type named twice, say as lent tool and as parcel, count once. With 5 held and
  // 2 handed over, two passes would take 4 of a shared type where 2 are due.
  for (const std::int64_t t : std::set<std::int64_t>(wanted.begin(), wanted.end())) {
    const std::int64_t held = count_items_bag(character, t);
    const std::int64_t gave = handed.is_object() ? int_field(handed, std::to_string(t)) : 0;
    // With 5 held and 2 handed over, a quest-only type loses 5 and a shared type 2. With 1 held
    // and 3 handed over it loses 1, and a negative count takes nothing.
    const std::int64_t n = own.contains(t) ? held : std::min(held, std::max<std::int64_t>(0, gave));
    if (n > 0) total += remove_items(character, Json(t), n);
  }
  return total;
}

bool carry_quest(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                 std::int64_t quest_id) {
  Json* c = store.record(identity_hex, char_id);
  const auto stages = quests::stage_count(quest_id);
  // A quest without stages is turned away here, since its last stage would come out as -1.
  if (!c || !stages || *stages == 0) return false;
  if (!quest_entry(*c, quest_id)) {
    if (!accept_quest(store, identity_hex, char_id, quest_id)) return false;
    // Fetched again so that the entry is looked up in the record as accept_quest left it.
    c = store.record(identity_hex, char_id);
  }
  Json* e = quest_entry(*c, quest_id);
  // A done entry is not reopened. Stages count from 0, so a quest of 4 stages is set to stage 3.
  if (!e || text_field(*e, "state") != QUEST_ACTIVE) return false;
  (*e)["stage"] = *stages - 1;
  store.save(identity_hex);
  logger()->info("carry_quest: id={} quest {} carried to its last stage", char_id, quest_id);
  return true;
}

bool drop_quest(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                std::int64_t quest_id) {
  Json* c = store.record(identity_hex, char_id);
  if (!c) return false;
  Json* e = quest_entry(*c, quest_id);
  if (!e || text_field(*e, "state") != QUEST_ACTIVE) return false;
  // Must be a copy: the erase below destroys the entry that holds the counts.
  const Json handed = core::member(*e, "handed");
  (*c)["quests"].erase(std::to_string(quest_id));
  _take_lent(*c, quest_id, false, handed);
  store.save(identity_hex);
  logger()->info("drop_quest: id={} gave quest {} up", char_id, quest_id);
  return true;
}

std::uint32_t quit_quest(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                         std::int64_t quest_id) {
  Json* c = store.record(identity_hex, char_id);
  if (!c) return quests::QUIT_NOT_ACTIVE;
  Json* e = quest_entry(*c, quest_id);
  // A done entry can still be quit while its streak round is not 0. This is worked out before
  // "quest_rounds" is touched, as streak_round reads the same record.
  const bool under_way =
      e && text_field(*e, "state") == QUEST_DONE && quests::streak_round(*c, quest_id) != 0;
  if (!e || (text_field(*e, "state") != QUEST_ACTIVE && !under_way)) return quests::QUIT_NOT_ACTIVE;
  if (quests::is_main(quest_id)) return quests::QUIT_MAIN;
  const std::string key = std::to_string(quest_id);
  if (Json* rounds = field(*c, "quest_rounds"); rounds && rounds->is_object()) rounds->erase(key);
  const Json quest = quests::quest_def(quest_id).value_or(Json::object());
  // Copied because both branches below destroy the old entry, by overwriting or by erasing it.
  const Json handed = core::member(*e, "handed");
  const Json& opening = core::member(*e, "opening");
  // A quit event quest stays behind as done with its opening, so it is not free to take again at
  // once. If it was stamped 100, clear_past_opening keeps it while 100 is live and erases it when
  // called with 200.
  if (!under_way && core::truthy(core::member(quest, "event")) && core::truthy(opening)) {
    *e = Json{{"state", QUEST_DONE}, {"stage", int_field(*e, "stage")}, {"opening", opening.get<double>()}};
  } else {
    (*c)["quests"].erase(key);
  }
  _take_lent(*c, quest_id, false, handed);
  // Goes beyond _take_lent: quest-only items that were collected, not lent, leave the bag too.
  take_all(*c, quests::quest_only_items(quest_id));
  store.save(identity_hex);
  logger()->info("quit_quest: id={} gave side quest {} up", char_id, quest_id);
  return quests::QUIT_OK;
}

void mark_quest_opening(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                        std::int64_t quest_id, double opening, std::string_view pc) {
  Json* c = store.record(identity_hex, char_id);
  Json* e = c ? quest_entry(*c, quest_id) : nullptr;
  if (!e) return;
  (*e)["opening"] = opening;
  // An empty `pc` leaves an earlier stamp standing.
  if (!pc.empty()) (*e)["pc"] = std::string(pc);
  store.save(identity_hex);
}

bool clear_past_opening(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                        std::int64_t quest_id, double opening) {
  Json* c = store.record(identity_hex, char_id);
  Json* e = c ? quest_entry(*c, quest_id) : nullptr;
  if (!e || text_field(*e, "state") != QUEST_DONE) return false;
  const Json& held = core::member(*e, "opening");
  // An entry without a numeric opening reads as 0, so it counts as finished in another opening
  // than any live one that is not 0.
  const double mine = held.is_number() ? held.get<double>() : 0.0;
  if (mine == opening) return false;
  (*c)["quests"].erase(std::to_string(quest_id));
  store.save(identity_hex);
  logger()->info("clear_past_opening: id={} quest {}, finished in an earlier opening, offered again", char_id,
                 quest_id);
  return true;
}

std::int64_t clear_spent_items(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id) {
  Json* c = store.record(identity_hex, char_id);
  if (!c) return 0;
  const Json* log = field(*c, "quests");
  if (!log || !log->is_object()) return 0;
  // The ids are gathered first, so the record is not changed while its quest log is being walked.
  std::vector<std::int64_t> done;
  for (const auto& [k, e] : log->items())
    if (auto id = integer_of(Json(k)); id && e.is_object() && text_field(e, "state") == QUEST_DONE)
      done.push_back(*id);
  std::int64_t total = 0;
  for (const std::int64_t id : done) {
    const Json quest = quests::quest_def(id).value_or(Json::object());
    std::vector<std::int64_t> spent;
    add_types(spent, core::member(quest, "take_on_done"));
    const std::set<std::int64_t> own = quests::quest_only_items(id);
    std::set<std::int64_t> take;
    for (const std::int64_t t : spent)
      if (own.contains(t)) take.insert(t);
    total += take_all(*c, take);
  }
  // Saves only when something was taken; a repeated call that finds nothing writes nothing.
  if (total > 0) {
    store.save(identity_hex);
    logger()->info("clear_spent_items: id={} -- {} spent quest item(s) taken", char_id, total);
  }
  return total;
}

}  // namespace ks2::server::accounts
