/*
 * Keeps the Master and Disciple bond, which is stored twice: as `master` in the Disciple's record
 * and as an entry of `disciples` in the Master's. Enlisting writes both halves, won fights update
 * the Master's entry, and graduation clears the one and marks the other graduated. Each of these
 * steps also adds to `redeem_points`, and enlisting and graduation move the mentor quest and the
 * titles along. The state body at the end only reads. Live records are looked up in the store by
 * identity and id, and a change ends with a save of the caller's identity, other identities being
 * touched before it.
 */
#include "server/accounts/character/mentors.h"

#include <algorithm>

#include "core/log.h"
#include "rules/mentor/titles.h"
#include "rules/quests/definitions.h"
#include "server/accounts/character/titles.h"

namespace ks2::server::accounts {

namespace mentor = rules::mentor;

namespace {

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.accounts");
}

// The `quests` object is keyed by text, so the quest's number is turned into its key once here.
const std::string QUEST_KEY = std::to_string(mentor::MENTOR_QUEST);

bool quest_defined() {
  return rules::quests::quest_def(mentor::MENTOR_QUEST).has_value();
}

// An entry that is no object counts as not active, so callers can pass whatever the array holds.
bool is_active(const Json& entry) {
  return entry.is_object() && text_field(entry, "state") == "active";
}

// Writes as it reads: a missing or malformed `disciples` becomes an empty array in the record.
// Code that only looks goes through `field` instead, which leaves the record as it is.
Json& disciples_of(Json& character) {
  Json& d = character["disciples"];
  if (!d.is_array()) d = Json::array();
  return d;
}

// For the log: {3, 7} gives "[3, 7]", no ids give "[]".
std::string id_list_text(const std::vector<std::int64_t>& ids) {
  std::string out = "[";
  for (std::size_t i = 0; i < ids.size(); ++i) out += (i ? ", " : "") + std::to_string(ids[i]);
  return out + "]";
}

}  // namespace

// The code's number is the index into the rules' reason words, so the switch lets only the named
// values reach the array.
std::string_view enlist_word(EnlistCode code) {
  switch (code) {
    case EnlistCode::ok:
    case EnlistCode::level:
    case EnlistCode::no_party:
    case EnlistCode::no_candidate:
    case EnlistCode::full:
      return mentor::ENLIST_REASONS[static_cast<std::size_t>(code)];
  }
  return "ok";  // a number the rules never give
}

// Works in two passes: the first picks members without writing, the second binds them. Every
// refusal returns before the second pass.
Enlisted enlist_disciples(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                          const std::vector<PartyMember>& party) {
  Json* speaker = store.record(identity_hex, char_id);
  if (!speaker) return {EnlistCode::no_party, {}};
  if (const auto refusal = static_cast<EnlistCode>(mentor::master_refusal(*speaker));
      refusal != EnlistCode::ok) {
    logger()->info("enlist: id={} refused: {}", char_id, enlist_word(refusal));
    return {refusal, {}};
  }
  if (party.empty()) {
    logger()->info("enlist: id={} has no party -- refused", char_id);
    return {EnlistCode::no_party, {}};
  }
  // Every gate first: the members to bind are chosen before anything is written.
  std::int64_t free = static_cast<std::int64_t>(mentor::MAX_DISCIPLES) -
                      static_cast<std::int64_t>(mentor::active_disciples(*speaker).size());
  // Picks in party order until the slots run out. With two free slots and the party A, speaker, A,
  // B, C, all eligible, A is chosen, the speaker and the second A are passed over, B takes the
  // last slot and C is not looked at.
  std::vector<PartyMember> chosen;
  for (const auto& [member_identity, member_id] : party) {
    if (free <= 0) break;
    if (member_id == char_id) continue;
    const std::int64_t wanted =
        member_id;  // a copy: a lambda may not capture a structured binding everywhere
    const bool seen = std::any_of(chosen.begin(), chosen.end(),
                                  [wanted](const PartyMember& m) { return m.second == wanted; });
    if (seen) continue;
    const Json* member = store.record(member_identity, member_id);
    // A member the store lacks or the rules turn down uses up no slot, so a later member can still
    // have it.
    if (!member || !mentor::can_take_disciple(*member)) continue;
    chosen.emplace_back(member_identity, member_id);
    --free;
  }
  if (chosen.empty()) return {EnlistCode::no_candidate, {}};

  Enlisted out{EnlistCode::ok, {}};
  const std::string speaker_name = text_field(*speaker, "name");
  for (const auto& [member_identity, member_id] : chosen) {
    Json* member = store.record(member_identity, member_id);
    Json* master = store.record(identity_hex, char_id);
    const std::string name = text_field(*member, "name");
    const std::int64_t level = int_field(*member, "level", 1);
    (*member)["master"] = Json{{"id", char_id}, {"name", speaker_name}};
    disciples_of(*master).push_back(Json{{"id", member_id},
                                         {"name", name},
                                         {"fights", 0},
                                         {"state", "active"},
                                         {"points", mentor::POINTS_PACT},
                                         {"level", level},
                                         {"since", store.now()}});
    // Paid once for each Disciple bound: two new ones bring the Master twice POINTS_PACT.
    const std::int64_t balance = saturating_add(int_field(*master, "redeem_points"), mentor::POINTS_PACT);
    (*master)["redeem_points"] = balance;
    grant_title_in(*member, mentor::TITLE_DISCIPLE);
    // Copied only after the bond and the title are written, so the answer shows both.
    out.disciples.push_back(*member);
    store.touch(member_identity);
    logger()->info("enlist: id={} takes {} (id={}, level {}) as a Disciple, +{} points -> {}", char_id,
                   repr(name), member_id, level, mentor::POINTS_PACT, balance);
  }
  Json* master = store.record(identity_hex, char_id);
  // Once for the whole enlistment, and reached only when at least one member was bound.
  grant_title_in(*master, mentor::TITLE_MASTER);
  _mentor_quest_open(*master);
  store.save(identity_hex);
  return out;
}

std::vector<std::int64_t> count_mentor_fight(CharacterStore& store, std::string_view identity_hex,
                                             std::int64_t char_id, const std::set<std::int64_t>& present) {
  Json* master = store.record(identity_hex, char_id);
  if (!master) return {};
  // `counted` and `levels` run in parallel, both in the order of the Master's entries; the writing
  // loop below relies on that order.
  std::vector<std::int64_t> counted;
  std::vector<std::int64_t> levels;
  if (const Json* d = field(*master, "disciples"); d && d->is_array()) {
    for (const Json& entry : *d) {
      if (!is_active(entry)) continue;
      const std::optional<std::int64_t> id = integer_of(entry.value("id", Json()));
      if (!id || !present.contains(*id)) continue;
      counted.push_back(*id);
    }
  }
  if (counted.empty()) return counted;
  // The Disciples' levels now, read before the Master's record is written.
  for (const std::int64_t id : counted) {
    const auto hit = store.record_by_id(Json(id));
    // -1 stands for a Disciple the store does not find; its entry then keeps the level it had.
    levels.push_back(hit ? int_field(*hit->second, "level", 1) : -1);
  }
  // Fetched again, as the look-ups by id came in between.
  master = store.record(identity_hex, char_id);
  std::size_t k = 0;
  for (Json& entry : disciples_of(*master)) {
    if (k == counted.size()) break;
    // `k` moves on only at a match. With entries 5 (active), 6 (graduated), 9 (active) and
    // `counted` {5, 9}, the walk updates 5, skips 6, updates 9 and stops.
    if (!is_active(entry) || integer_of(entry.value("id", Json())) != counted[k]) continue;
    entry["fights"] = saturating_add(int_field(entry, "fights"), 1);
    entry["points"] = saturating_add(int_field(entry, "points"), mentor::POINTS_PER_FIGHT);
    if (levels[k] >= 0) entry["level"] = levels[k];
    ++k;
  }
  const std::int64_t added = mentor::POINTS_PER_FIGHT * static_cast<std::int64_t>(counted.size());
  const std::int64_t balance = saturating_add(int_field(*master, "redeem_points"), added);
  (*master)["redeem_points"] = balance;
  store.save(identity_hex);
  logger()->info("mentor: id={} fought beside Disciple(s) {}, +{} points -> {}", char_id,
                 id_list_text(counted), added, balance);
  return counted;
}

// Looks for the Master's active entry first, then clears the Disciple's `master`, and pays both
// sides only if the entry was found. Since the bond is cleared either way, a second call finds
// none and pays nothing more.
std::vector<Graduation> mentor_graduations(CharacterStore& store, std::string_view identity_hex,
                                           std::int64_t char_id) {
  // Asked after every level gained: a look that marks nothing until there is a graduation.
  const Json* seen = store.peek(identity_hex, char_id);
  if (!seen) return {};
  const Json* bond = field(*seen, "master");
  if (!bond || bond->is_null() || (bond->is_object() && bond->empty())) return {};
  const std::int64_t level = int_field(*seen, "level", 1);
  // Reaching GRADUATE_LEVEL exactly is enough.
  if (level < mentor::GRADUATE_LEVEL) return {};
  const std::int64_t master_id = bond->is_object() ? integer_of(bond->value("id", Json(0))).value_or(0) : 0;
  const std::string name = text_field(*seen, "name");

  const auto hit = store.record_by_id(Json(master_id));
  std::optional<std::size_t> at;
  if (hit) {
    if (const Json* d = field(*hit->second, "disciples"); d && d->is_array())
      for (std::size_t i = 0; i < d->size() && !at; ++i)
        if (is_active((*d)[i]) && integer_of((*d)[i].value("id", Json())) == char_id) at = i;
  }
  Json* c = store.record(identity_hex, char_id);
  (*c)["master"] = nullptr;
  if (!at) {
    logger()->info("mentor: id={} graduated but its Master {} holds no bond -- dropped", char_id, master_id);
    store.save(identity_hex);
    return {};
  }
  const std::string master_identity = hit->first;
  Json& master = *hit->second;
  const std::int64_t points = mentor::POINTS_GRADUATION;
  Json& entry = disciples_of(master)[*at];
  // Set before the quest and the titles are handled: both go by the entries' states, and this
  // Disciple must already count as graduated there.
  entry["state"] = "graduated";
  // The entry keeps a running sum: after 4 shared fights it holds POINTS_PACT + 4 *
  // POINTS_PER_FIGHT + POINTS_GRADUATION. The answer's `points` is the graduation share alone.
  entry["points"] = saturating_add(int_field(entry, "points"), points);
  entry["level"] = level;
  entry["graduated"] = store.now();
  const std::int64_t fights = int_field(entry, "fights");
  master["redeem_points"] = saturating_add(int_field(master, "redeem_points"), points);
  (*c)["redeem_points"] = saturating_add(int_field(*c, "redeem_points"), points);
  _mentor_quest_close(master);
  std::int64_t graduated = 0;
  for (const Json& e : disciples_of(master))
    if (e.is_object() && text_field(e, "state") == "graduated") ++graduated;
  std::vector<std::int64_t> earned;
  const std::vector<std::int64_t> held = held_titles(master);
  // Asked with the total of graduations, this one included; titles already held are left out, so
  // `earned` names only those handed over now.
  for (const std::int64_t id : mentor::titles_for_graduations(graduated))
    if (std::find(held.begin(), held.end(), id) == held.end() && grant_title_in(master, id))
      earned.push_back(id);
  const std::string master_name = text_field(master, "name");
  store.touch(master_identity);
  store.save(identity_hex);
  logger()->info(
      "mentor: {} (id={}) reached level {}; Master {} (id={}) and it each bank {} Redeem Points ({} shared "
      "fight(s); "
      "the Master holds {}, {} graduated{})",
      repr(name), char_id, level, repr(master_name), master_id, points, fights,
      int_field(master, "redeem_points"), graduated,
      earned.empty() ? std::string() : ", earns title(s) " + id_list_text(earned));
  return {Graduation{master_id, master_identity, master_name, points, fights, name, earned}};
}

void _mentor_quest_open(Json& character) {
  if (!quest_defined()) return;
  Json& quests = character["quests"];
  if (!quests.is_object()) quests = Json::object();
  const Json* entry = field(quests, QUEST_KEY);
  // An active entry keeps its stage; any other, a done one included, is replaced and starts at
  // stage 0.
  if (entry && is_active(*entry)) return;
  quests[QUEST_KEY] = Json{{"state", "active"}, {"stage", 0}};
}

void _mentor_quest_close(Json& character) {
  if (!quest_defined()) return;
  Json& quests = character["quests"];
  if (!quests.is_object()) quests = Json::object();
  // Must come before the reopening, which leaves an active entry alone. With another Disciple
  // still active, an entry at stage 2 becomes done, then active at stage 0.
  quests[QUEST_KEY] = Json{{"state", "done"}};
  if (!mentor::active_disciples(character).empty()) _mentor_quest_open(character);
}

std::optional<core::Bytes> mentor_state_body(CharacterStore& store, std::string_view identity_hex,
                                             std::int64_t char_id) {
  const Json* c = store.record(identity_hex, char_id);
  if (!c) return std::nullopt;
  // The body is built from a copy: the Disciples' look-ups may move the live records.
  const Json record = *c;
  // Answers nothing for a Disciple the store does not find, leaving that case to the rules'
  // `state_body`.
  const auto level_of = [&store](std::int64_t id) -> std::optional<std::int64_t> {
    const auto hit = store.find_character_by_id(Json(id));
    if (!hit) return std::nullopt;
    return int_field(hit->record, "level", 1);
  };
  return mentor::state_body(record, level_of);
}

}  // namespace ks2::server::accounts
