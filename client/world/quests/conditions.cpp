// The dialogue condition predicates, the entry test and the two callers of it.
#include "client/world/quests/conditions.h"

#include <algorithm>
#include <set>

#include "core/error.h"
#include "core/log.h"
#include "core/peer_log.h"
#include "core/text.h"
#include "rules/common/table_value.h"
#include "rules/gems/sockets.h"
#include "rules/guilds/gods.h"
#include "rules/stats/stats.h"

namespace ks2::client::world::quests {

namespace tv = rules::table_value;

namespace {

// The integer of a value: a number or decimal text; anything else is a data fault.
std::int64_t int_of(const Json& v, std::string_view what) {
  return tv::require_integer_part(v, what);
}

// True for a key whose value is null, unlike `given`. Predicates that use this one give a null
// value a meaning; those that use `given` ignore it.
bool has(const Json& entry, std::string_view key) {
  return entry.is_object() && entry.contains(std::string(key));
}

// Present and not null.
bool given(const Json& entry, std::string_view key) {
  return has(entry, key) && !entry.at(std::string(key)).is_null();
}

const Json& at(const Json& entry, std::string_view key) {
  return core::member(entry, key);
}

// Text is returned without quotes and other values in their JSON form, so 3 becomes "3" and true
// becomes "true".
std::string text_of(const Json& v) {
  return v.is_string() ? v.get<std::string>() : v.dump();
}

// (lo, hi) of a range value: a list padded with zeros, else `single`.
std::pair<std::int64_t, std::int64_t> range_of(const Json& v, std::string_view what, bool single_is_exact) {
  // The callers read a bound of 0 as open. [5] gives (5, 0), at least 5, and [0, 9] gives at most
  // 9. A single 5 gives (5, 5) when it is exact and (5, 0) when it is a minimum. Entries after the
  // second are ignored.
  if (v.is_array()) {
    const std::int64_t lo = v.size() > 0 ? int_of(v[0], what) : 0;
    const std::int64_t hi = v.size() > 1 ? int_of(v[1], what) : 0;
    return {lo, hi};
  }
  const std::int64_t n = int_of(v, what);
  return {n, single_is_exact ? n : 0};
}

// A bag entry's (type, quantity).
std::pair<std::int64_t, std::int64_t> bag_pair(const Json& v) {
  if (!v.is_array() || v.size() < 2) throw core::ValueError("a bag entry is not a pair: " + v.dump());
  return {int_of(v[0], "bag item"), int_of(v[1], "bag quantity")};
}

// Conditions are tested again and again, so each distinct message is logged once for the life of
// the process. The texts contain the faulty value, so two different bad values give two lines.
void fault_once(const std::string& what) {
  static std::set<std::string> told;
  if (told.insert(what).second) {
    static const core::log::PeerLog faults("ks2.quests", "dialogue data faults");  // the NPC file's words
    faults.warn("dialogue data: {}; the rule or choice is not offered", what);
  }
}

}  // namespace

// Integers are returned as they are, without a check against the table. Names are lowered before
// the search, so the names in the table must be lower case: " Mage" finds "mage" and gives 2.
std::int64_t _id_of(const Json& want, std::span<const std::pair<std::string_view, std::int64_t>> table) {
  if (want.is_boolean()) return -1;
  if (want.is_number_integer() || want.is_number_unsigned()) return tv::integer_part(want).value_or(-1);
  const std::string name = core::text::lower(core::text::strip(text_of(want)));
  for (const auto& [n, id] : table) {
    if (n == name) return id;
  }
  return -1;
}

// An unknown name becomes -1, which equals no id in the tables, so a misspelt class hides the
// entry from every known class and does not open it to all.
bool matches_class(const Json& entry, std::optional<std::int64_t> cls, std::optional<std::int64_t> gender) {
  if (given(entry, "if_class") && cls && *cls != _id_of(at(entry, "if_class"), CLASS_IDS)) return false;
  if (given(entry, "if_gender") && gender && *gender != _id_of(at(entry, "if_gender"), GENDER_IDS))
    return false;
  return true;
}

bool matches_items(const Json& entry, const Json* inventory, const Json* equipment) {
  if (given(entry, "if_aod") && inventory) {
    bool held = false;
    for (const auto& [slot, v] : inventory->items()) {
      if (rules::gems::is_aod(bag_pair(v).first)) held = true;
    }
    // The flag works both ways: true needs such an item in the bag, false needs that there is
    // none.
    if (held != truth(at(entry, "if_aod"))) return false;
  }
  // One known source is enough for the test to run; only the known one is then counted.
  if (!given(entry, "if_item") || (!inventory && !equipment)) return true;
  const Json& want = at(entry, "if_item");
  std::set<std::int64_t> types;
  if (want.is_array()) {
    // A list means any of these types, counted together. With [10, 11] and a count of 3, two of
    // type 10 and one of type 11 pass. An empty list matches nothing and fails, since at least one
    // is needed.
    for (const Json& t : want) types.insert(int_of(t, "if_item"));
  } else {
    types.insert(int_of(want, "if_item"));
  }
  std::int64_t need = 1;
  if (given(entry, "if_count")) need = int_of(at(entry, "if_count"), "if_count");
  // A count of 0 is raised to 1; otherwise holding nothing would pass.
  if (need == 0) need = 1;
  std::int64_t held = 0;
  if (inventory) {
    for (const auto& [slot, v] : inventory->items()) {
      const auto [type, qty] = bag_pair(v);
      if (types.contains(type)) held += qty;
    }
  }
  if (equipment) {
    for (const auto& [slot, v] : equipment->items()) {
      // A worn piece counts as one, while a bag slot adds its whole quantity.
      if (types.contains(int_of(v, "worn item"))) ++held;
    }
  }
  return held >= need;
}

// An unknown level passes the entry outright, including its reborn condition. An unknown reborn
// count is taken as 0.
bool matches_level(const Json& entry, std::optional<std::int64_t> level, std::optional<std::int64_t> reborn) {
  if (!level) return true;
  const std::int64_t r = reborn.value_or(0);
  if (truth(at(entry, "if_level_cap")) && *level < rules::stats::level_cap(r)) return false;
  if (given(entry, "if_reborn")) {
    const auto [lo, hi] = range_of(at(entry, "if_reborn"), "if_reborn", true);
    if (lo != 0 && r < lo) return false;
    if (hi != 0 && r > hi) return false;
    // Both bounds 0 means exactly no reborn here, not an open range: `if_reborn` of 0 passes only
    // r = 0, while [0, 2] passes 0 to 2.
    if (lo == 0 && hi == 0 && r != 0) return false;
  }
  const Json& lv = at(entry, "if_level");
  if (!truth(lv)) return true;
  // A single level is a minimum: 30 gives (30, 0) and passes from 30 up, while [10, 20] includes
  // both ends.
  const auto [lo, hi] = range_of(lv, "if_level", false);
  if (lo != 0 && *level < lo) return false;
  if (hi != 0 && *level > hi) return false;
  return true;
}

bool matches_target(const Json& entry, const QuestLog& log, std::optional<std::int64_t> npc_id) {
  const Json& pick = at(entry, "if_pick");
  if (pick.is_object()) {
    for (const auto& [qid, npc] : pick.items()) {
      // Map keys are always text in JSON, so the quest id is wrapped as a value for int_of to read
      // its digits. A quest without a target compares as unequal and fails the entry.
      if (log.target_of(int_of(Json(qid), "if_pick quest")) != int_of(npc, "if_pick NPC")) return false;
    }
  } else if (truth(pick)) {
    throw core::ValueError("if_pick is not a map: " + pick.dump());
  }
  // Comes after the `if_pick` test, which needs no NPC and so also holds when the NPC is unknown.
  if (!given(entry, "if_target") || !npc_id) return true;
  const std::optional<std::int64_t> target = log.target_of(int_of(at(entry, "if_target"), "if_target"));
  return target && *target == *npc_id;
}

bool matches_parcel(const Json& entry, const QuestLog& log, const Json* inventory) {
  const Json& want = at(entry, "if_parcel");
  if (!truth(want) || !inventory) return true;
  if (!want.is_object()) throw core::ValueError("if_parcel is not a map: " + want.dump());
  // Each quest's flag must match whether its parcel is in the bag. A quest with no parcel counts
  // as not held, so it passes a false flag and fails a true one.
  for (const auto& [qid, flag] : want.items()) {
    const std::optional<std::int64_t> parcel = log.parcel_of(int_of(Json(qid), "if_parcel quest"));
    bool held = false;
    if (parcel) {
      for (const auto& [slot, v] : inventory->items()) {
        const auto [type, qty] = bag_pair(v);
        if (type == *parcel && qty > 0) held = true;
      }
    }
    if (held != truth(flag)) return false;
  }
  return true;
}

bool matches_mentor(const Json& entry, const Json* mentor) {
  if (!mentor) return true;
  // A null `if_master` is not skipped but read as false, which demands that there is no active
  // disciple. The same goes for `if_disciple` and a master.
  if (has(entry, "if_master")) {
    bool active = false;
    const Json& disciples = at(*mentor, "disciples");
    if (disciples.is_array()) {
      for (const Json& d : disciples) {
        const Json& st = at(d, "state");
        // Only state 1 counts as active; a null state is read as 0.
        if ((st.is_null() ? 0 : int_of(st, "disciple state")) == 1) active = true;
      }
    }
    if (active != truth(at(entry, "if_master"))) return false;
  }
  if (has(entry, "if_disciple")) return truth(at(entry, "if_disciple")) == truth(at(*mentor, "master_id"));
  return true;
}

bool matches_event(const Json& entry, const Json* view) {
  if (!view) return true;
  const Json& want = at(entry, "if_event");
  if (truth(want)) {
    if (!want.is_object()) throw core::ValueError("if_event is not a map: " + want.dump());
    const Json& events = at(*view, "events");
    for (const auto& [key, live] : want.items()) {
      // The comparison works both ways: a false value demands that the event is not running. The
      // first mismatch fails the entry.
      if (truth(at(at(events, key), "live")) != truth(live)) return false;
    }
  }
  if (has(entry, "if_gm") && truth(at(entry, "if_gm")) != truth(at(*view, "is_gm"))) return false;
  return true;
}

// The words are "no", "yes" and "gm" in any letter case. A mute marked gm_only matches "gm" and
// not "yes", so an entry meant for both kinds can't be written with one word. A null value fails.
bool matches_mute(const Json& entry, const Json* mute) {
  if (!mute || !has(entry, "if_muted")) return true;
  const Json& w = at(entry, "if_muted");
  if (w.is_null()) return false;
  const std::string word = core::text::lower(text_of(w));
  if (!truth(at(*mute, "muted"))) return word == "no";
  return word == (truth(at(*mute, "gm_only")) ? "gm" : "yes");
}

bool matches_guild(const Json& entry, const Json* guild) {
  // A null pointer and a null value both mean no guild, so the conditions below are tested against
  // that and not waved through as unknown state.
  const bool in_guild = guild && !guild->is_null();
  if (has(entry, "if_guild") && truth(at(entry, "if_guild")) != in_guild) return false;
  if (has(entry, "if_guild_head")) {
    const bool head = in_guild && truth(*guild) && truth(at(*guild, "head"));
    if (head != truth(at(entry, "if_guild_head"))) return false;
  }
  if (!has(entry, "if_guild_god") && !has(entry, "if_no_guild_god")) return true;
  std::set<std::string> held;
  if (in_guild) {
    const Json& gods = at(*guild, "gods");
    if (gods.is_array()) {
      for (const Json& g : gods) {
        const std::int64_t i = int_of(g, "guild god");
        // A guild's gods are stored as indexes into GODS, while the conditions name them by key.
        // Indexes outside the table are dropped before they are used.
        if (i >= 0 && i < static_cast<std::int64_t>(rules::guilds::GODS.size())) {
          held.insert(std::string(rules::guilds::GODS[static_cast<std::size_t>(i)].key));
        }
      }
    }
  }
  if (has(entry, "if_guild_god")) {
    const Json& g = at(entry, "if_guild_god");
    // Null fails here but passes for `if_no_guild_god` below. Without a guild `held` is empty, so
    // the first condition fails and the second passes.
    if (g.is_null() || !held.contains(text_of(g))) return false;
  }
  if (has(entry, "if_no_guild_god")) {
    const Json& g = at(entry, "if_no_guild_god");
    if (!g.is_null() && held.contains(text_of(g))) return false;
  }
  return true;
}

bool matches_forging(const Json& entry, const Json* forging) {
  if (!forging) return true;
  const Json& t = at(*forging, "type");
  // An empty trade stands for having none. `if_forger` then compares with whether there is a
  // trade, and `if_forge_type` needs the exact name, letter case included.
  const std::string trade = truth(t) ? text_of(t) : std::string();
  if (has(entry, "if_forger") && truth(at(entry, "if_forger")) != !trade.empty()) return false;
  if (has(entry, "if_forge_type")) {
    const Json& want = at(entry, "if_forge_type");
    if (want.is_null() || text_of(want) != trade) return false;
  }
  return true;
}

// The chain stops at the first failure, so a malformed value in a later condition is logged only
// once the earlier ones pass. Both exception types are needed: the predicates throw the project's
// own errors, and the JSON library throws its own.
bool entry_passes(const Json& entry, const QuestLog& log, const ConditionState& s) {
  try {
    return log.satisfies(at(entry, "if_quest")) && matches_class(entry, s.cls, s.gender) &&
           matches_items(entry, s.inventory, s.equipment) && matches_level(entry, s.level, s.reborn) &&
           matches_target(entry, log, s.npc_id) && matches_parcel(entry, log, s.inventory) &&
           matches_mentor(entry, s.mentor) && matches_event(entry, s.events) &&
           matches_forging(entry, s.forging) && matches_mute(entry, s.mute) && matches_guild(entry, s.guild);
  } catch (const core::Error& e) {
    fault_once(e.what());
    return false;
  } catch (const Json::exception& e) {
    fault_once(e.what());
    return false;
  }
}

// Rule order is priority: the first rule that passes decides, even when its `node` is not text,
// and later rules are then not tried. Put a catch-all rule last.
std::optional<std::string> resolve_start(const Json& dialogue, const QuestLog& log,
                                         const ConditionState& state) {
  const Json& start = at(dialogue, "start");
  if (!start.is_array()) return std::nullopt;
  for (const Json& rule : start) {
    if (!rule.is_object() || !entry_passes(rule, log, state)) continue;
    const Json& node = at(rule, "node");
    if (node.is_string()) return node.get<std::string>();
    return std::nullopt;
  }
  return std::nullopt;
}

// Returns copies, so the result stays valid after the node is gone. Positions shift when a choice
// is hidden: if the second of three fails, index 1 of the result is the page's third choice.
std::vector<Json> visible_choices(const Json& node, const QuestLog& log, const ConditionState& state) {
  std::vector<Json> out;
  const Json& choices = at(node, "choices");
  if (!choices.is_array()) return out;
  for (const Json& c : choices) {
    if (c.is_object() && entry_passes(c, log, state)) out.push_back(c);
  }
  return out;
}

}  // namespace ks2::client::world::quests
