/*
 * Rolls quest items after a fight won on a map, for active quests whose current stage is a Deific
 * fragment round or a collect stage with a drop on that map. Each entry passes its state, map and
 * held-item checks before a random number is drawn, so a quest that cannot use the item costs no
 * roll. A success goes through `hand`, which stores the item and adds it to the answer. Quests
 * roll independently, so one fight can yield several items.
 */
#include "server/accounts/quests/drops.h"

#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

#include "core/log.h"
#include "rules/deific/rounds.h"
#include "rules/quests/definitions.h"
#include "rules/quests/fetch.h"
#include "server/accounts/bag/bag.h"
#include "server/accounts/bag/counts.h"
#include "server/accounts/quests/log.h"

namespace ks2::server::accounts {

namespace quests = rules::quests;

namespace {

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.accounts");
}

// A missing or non-numeric chance gives the fallback. Callers skip when the roll is at or above
// it: with 0.25, a roll of 0.1 drops and 0.3 does not.
double chance_of(const Json& block, std::string_view key, double fallback) {
  const Json& v = core::member(block, key);
  return v.is_number() ? v.get<double>() : fallback;
}

// Read at every roll: exactly "1" forces the fragment drop, any other value or none does not.
bool deific_drop_forced() {
  const char* v = std::getenv("KS2_DEIFIC_DROP");
  return v != nullptr && std::string_view(v) == "1";
}

}  // namespace

std::vector<QuestDrop> roll_quest_drops(CharacterStore& store, std::string_view identity_hex,
                                        std::int64_t char_id, std::optional<std::int64_t> map_no) {
  std::vector<QuestDrop> out;
  // Asked at every wild fight won: looks that mark nothing until an item is handed.
  const Json* c = store.peek(identity_hex, char_id);
  if (!c || !map_no || *map_no == 0) return out;
  const Json* log = field(*c, "quests");
  if (!log || !log->is_object()) return out;
  // Entries are copied out because `hand` writes the store while they are being walked. Keys that
  // are no integer are dropped.
  std::vector<std::pair<std::int64_t, Json>> entries;
  for (const auto& [k, e] : log->items())
    if (auto id = integer_of(Json(k)); id && e.is_object()) entries.emplace_back(*id, e);
  rules::rng::Source& rng = rules::rng::or_default(store.services().rng);
  auto hand = [&](std::int64_t quest_id, std::int64_t item, const char* what) {
    const auto a = add_item(store, identity_hex, char_id, item, 1);
    // Looked up again after the write, so that the counts for later quests include the item just
    // added.
    c = store.peek(identity_hex, char_id);
    if (!handed(a)) {
      logger()->warn("quest drop: id={} quest {} {} {} on map {} lost: the bag and the owed queue are full",
                     char_id, quest_id, what, item, *map_no);
      return;
    }
    out.push_back({quest_id, item, a->landed});
    logger()->info("quest drop: id={} quest {} {} {} on map {}", char_id, quest_id, what, item, *map_no);
  };
  for (const auto& [quest_id, entry] : entries) {
    if (text_field(entry, "state") != QUEST_ACTIVE) continue;
    const auto stage = quests::stage_def(quest_id, number_at(entry, "stage"));
    if (!stage) continue;
    const std::string kind = text_field(*stage, "kind");
    if (kind == "deific") {
      const Json& rnd = core::member(entry, "deific");
      const std::int64_t frag = number_at(rnd, "item");
      if (text_field(rnd, "kind") != rules::deific::KIND_FRAGMENT || frag == 0) continue;
      // A fragment already in the bag stops further rolls for it.
      if (number_at(rnd, "map") != *map_no || count_items(*c, Json(frag)) > 0) continue;
      const std::optional<Json> def = quests::quest_def(quest_id);
      const Json spec = rules::deific::spec(def ? &*def : nullptr);
      // KS2_DEIFIC_DROP "1" (a switch for test harnesses) makes the fragment drop certain.
      if (!deific_drop_forced() &&
          rng.random() >= chance_of(spec, "fragment_chance", rules::deific::FRAGMENT_CHANCE))
        continue;
      hand(quest_id, frag, "betrayer dropped fragment");
      continue;
    }
    if (kind != "collect" || !core::truthy(core::member(*stage, "drop"))) continue;
    const Json drop = quests::stage_drop(*stage, entry);
    if (number_at(drop, "map") != *map_no) continue;
    const Json want = quests::stage_item(*stage, entry);
    // A stage may accept several items; the first is the one that drops, while the cap below
    // counts them all in the bag.
    const Json& first = want.is_array() ? (want.empty() ? Json() : want.front()) : want;
    const std::int64_t item = integer_of(first).value_or(0);
    if (item == 0) continue;
    if (!core::truthy(core::member(drop, "uncapped"))) {
      // Owed items count too: with 5 wanted, 3 in the bag and 2 owed, nothing more drops. A
      // missing or zero count is treated as 1.
      const std::int64_t got = saturating_add(count_items(*c, want), owed_count(c, item));
      if (got >= std::max<std::int64_t>(1, number_at(*stage, "count"))) continue;
    }
    if (rng.random() >= chance_of(drop, "chance", 0.5)) continue;
    hand(quest_id, item, "dropped item");
  }
  return out;
}

}  // namespace ks2::server::accounts
