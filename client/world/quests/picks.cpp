// The quest log's queries over the server's picks and treasure pushes: a pick quest's
// target and suspects, an errand's current stop and parcel, the question a stop asks.
#include "client/i18n/records.h"
#include "client/world/quests/log.h"
#include "rules/common/table_value.h"
#include "rules/quiz.h"

namespace ks2::client::world::quests {

namespace tv = rules::table_value;

// An absent block and an empty map both count as no errand. The pointer is into the definition, so
// the caller must hold the quest table while using it.
const Json* errand_block(const QuestDef& def) {
  const Json& e = def.block("errand");
  return e.is_object() && !e.empty() ? &e : nullptr;
}

namespace {

// The errand's "buy" entries as integers (entries that do not read are left out).
std::vector<std::int64_t> buy_list(const Json* errand) {
  std::vector<std::int64_t> out;
  // Null is accepted so that callers can pass the result of errand_block() straight in; a quest
  // that is no errand then has an empty list.
  if (!errand) return out;
  const Json& buy = core::member(*errand, "buy");
  if (!buy.is_array()) return out;
  for (const Json& b : buy) {
    if (auto n = tv::integer_part(b)) out.push_back(*n);
  }
  return out;
}

}  // namespace

std::int64_t QuestLog::route_stops(const QuestDef& def) const {
  const Json* errand = errand_block(def);
  const std::int64_t stops = errand ? tv::integer_part(core::member(*errand, "stops")).value_or(0) : 0;
  // An absent or unreadable "stops" counts as 0 and falls back to the stage count. A negative
  // number passes through, which is why the callers clamp the result at 0.
  return stops != 0 ? stops : static_cast<std::int64_t>(def.stages.size());
}

std::optional<std::int64_t> QuestLog::target_of(std::int64_t qid) const {
  const QuestTablePtr defs = load_quests();
  // An errand is answered by its route alone: when that has no current stop, the pick's own target
  // is not tried.
  if (const auto it = defs->find(qid); it != defs->end() && errand_block(it->second))
    return errand_target(qid);
  const auto p = picks.find(qid);
  if (p == picks.end() || p->second.target == 0) return std::nullopt;
  return static_cast<std::int64_t>(p->second.target);
}

// The pushed suspects double as the errand's route, and the quest's stage is the index of the
// current stop.
std::optional<std::int64_t> QuestLog::errand_target(std::int64_t qid) const {
  std::vector<std::int64_t> route = suspects_of(qid);
  const QuestTablePtr defs = load_quests();
  if (const auto it = defs->find(qid); it != defs->end()) {
    const Json* errand = errand_block(it->second);
    // With a "buy" list the suspects hold the stops first and the parcels after them. With 3 stops
    // and 6 numbers, the first 3 are NPCs and the rest must be cut off, or stage 3 would take a
    // parcel for an NPC. Without a "buy" list the whole list is the route.
    if (errand && !buy_list(errand).empty()) {
      const std::int64_t stops = std::max<std::int64_t>(0, route_stops(it->second));
      if (static_cast<std::uint64_t>(stops) < route.size()) route.resize(static_cast<std::size_t>(stops));
    }
  }
  const std::optional<std::int64_t> at = stage(qid);
  if (route.empty() || !at || state(qid) != "active") return std::nullopt;
  // A stage past the last stop gives nothing, which errand_line() uses to recognise the way back.
  if (*at < 0 || static_cast<std::uint64_t>(*at) >= route.size()) return std::nullopt;
  return route[static_cast<std::size_t>(*at)];
}

// Returns a copy, which errand_target() then shortens without touching the pushed pick. No pick
// gives an empty list.
std::vector<std::int64_t> QuestLog::suspects_of(std::int64_t qid) const {
  std::vector<std::int64_t> out;
  if (const auto p = picks.find(qid); p != picks.end()) {
    out.assign(p->second.suspects.begin(), p->second.suspects.end());
  }
  return out;
}

std::optional<std::int64_t> QuestLog::parcel_of(std::int64_t qid) const {
  const QuestTablePtr defs = load_quests();
  const auto it = defs->find(qid);
  if (it == defs->end()) return std::nullopt;
  const Json* errand = errand_block(it->second);
  if (buy_list(errand).empty() || state(qid) != "active") return std::nullopt;
  // The clamp keeps the start of the parcels below from falling before the beginning of the list.
  const std::int64_t stops = std::max<std::int64_t>(0, route_stops(it->second));
  const std::vector<std::int64_t> all = suspects_of(qid);
  if (all.size() <= static_cast<std::uint64_t>(stops)) return std::nullopt;
  // The parcels run parallel to the stops. With 3 stops and the list 11, 12, 13, 501, 502, 503,
  // stage 1 pairs NPC 12 with parcel 502.
  const std::vector<std::int64_t> parcels(all.begin() + stops, all.end());
  const std::optional<std::int64_t> at = stage(qid);
  // The push may hold fewer parcels than stops, so the stage is checked against the parcels' own
  // count.
  if (!at || *at < 0 || static_cast<std::uint64_t>(*at) >= parcels.size()) return std::nullopt;
  return parcels[static_cast<std::size_t>(*at)];
}

// A stop asks a question when its parcel number is a quiz code. The tests for an active quest and
// a valid stage come with parcel_of().
std::optional<Json> QuestLog::question_of(std::int64_t qid) const {
  const std::optional<std::int64_t> parcel = parcel_of(qid);
  if (!parcel || !rules::quiz::is_code(Json(*parcel))) return std::nullopt;
  return i18n::question(rules::quiz::question(Json(*parcel)));
}

bool QuestLog::parcel_is_bought(std::int64_t qid) const {
  const QuestTablePtr defs = load_quests();
  const auto it = defs->find(qid);
  if (it == defs->end()) return false;
  const std::vector<std::int64_t> buy = buy_list(errand_block(it->second));
  const std::optional<std::int64_t> parcel = parcel_of(qid);
  // A parcel outside the "buy" list, such as a question code not named there, is not bought, and
  // the errand line then leaves out its name.
  return parcel && std::find(buy.begin(), buy.end(), *parcel) != buy.end();
}

std::optional<Spot> QuestLog::treasure_of(std::int64_t qid) const {
  const auto it = treasure.find(qid);
  if (it == treasure.end()) return std::nullopt;
  return it->second;
}

}  // namespace ks2::client::world::quests
