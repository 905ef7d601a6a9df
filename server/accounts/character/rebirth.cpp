/*
 * Checks whether a stored character may be reborn, rewrites its record, and marks the road quests
 * of rebirths already made as done. reborn_refusal is the gate, and reborn_character runs it on
 * the live record before changing anything, so it does not rely on a check its caller made
 * earlier. The new record is built on a copy and put in place by one assignment before the save.
 * The administrator's path is the same rebirth with the skill gate off, followed by the closing of
 * the roads, which reads the count the rebirth has just raised.
 */
#include "server/accounts/character/rebirth.h"

#include <algorithm>
#include <string>

#include "core/error.h"
#include "core/log.h"
#include "rules/gm.h"
#include "rules/items/quest.h"
#include "rules/quests/kinds.h"
#include "rules/skills/skills.h"
#include "rules/stats/stats.h"
#include "server/accounts/bag/bag.h"
#include "server/accounts/quests/log.h"
#include "server/accounts/store/record.h"

namespace ks2::server::accounts {

namespace stats = rules::stats;
namespace skills = rules::skills;

namespace {

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.accounts");
}

// A slot counts as worn when its value is truthy, so a slot kept with null is empty. An equipment
// field that is no object counts as nothing worn.
bool wears_anything(const Json& character) {
  const Json& eq = core::member(character, "equipment");
  if (!eq.is_object()) return false;
  return std::any_of(eq.begin(), eq.end(), [](const Json& v) { return core::truthy(v); });
}

}  // namespace

std::string_view reborn_word(RebornRefusal r) {
  // The enumeration keeps the order of the refusal words, and so of their codes.
  static_assert(REBORN_REFUSALS[static_cast<std::size_t>(RebornRefusal::skills)] == REBORN_REFUSED_SKILLS);
  const auto at = static_cast<std::size_t>(r);
  // A value outside the table falls back to the level word, so the lookup cannot read past the
  // end.
  return at < REBORN_REFUSALS.size() ? REBORN_REFUSALS[at] : REBORN_REFUSED_LEVEL;
}

std::uint32_t reborn_code(std::optional<RebornRefusal> r) {
  return static_cast<std::uint32_t>(reborn_reason_code(r ? std::optional(reborn_word(*r)) : std::nullopt));
}

// The first failing gate gives the answer: the maximum, the level, the skills, the gear, then the
// picks. A character short of the level that also wears gear is told of the level.
std::optional<RebornRefusal> reborn_refusal(const Json& character, std::optional<std::int64_t> new_class,
                                            std::optional<std::int64_t> new_gender, bool admin) {
  const std::int64_t reborn = int_field(character, "reborn");
  if (reborn >= stats::MAX_REBORN) return RebornRefusal::max;
  if (!stats::can_reborn(int_field(character, "level", 1), reborn)) return RebornRefusal::level;
  // Game master characters skip the skill gate just as administrators do.
  if (!admin && !rules::gm::is_gm_char(character)) {
    const auto short_of = skills::rebirth_skills_short(character);
    // No list at all refuses just as a list with entries does; only a list that is present and
    // empty passes.
    if (!short_of || !short_of->empty()) return RebornRefusal::skills;
  }
  if (wears_anything(character)) return RebornRefusal::gear;
  // Class runs from 0 to 3 and gender from 0 to 1. An omitted pick is not tested, since the
  // rebirth then keeps the stored value.
  if (new_class && (*new_class < 0 || *new_class > 3)) return RebornRefusal::pick;
  if (new_gender && (*new_gender < 0 || *new_gender > 1)) return RebornRefusal::pick;
  return std::nullopt;
}

std::optional<Json> reborn_character(CharacterStore& store, std::string_view identity_hex,
                                     std::int64_t char_id, std::optional<std::int64_t> new_class,
                                     std::optional<std::int64_t> new_gender, bool admin) {
  Json* c = store.record(identity_hex, char_id);
  if (!c) return std::nullopt;
  auto log = logger();
  const auto refuse = [&](std::string_view why) {
    log->warn("reborn_character: id={} refused: {} (level={} reborn={})", char_id, why,
              int_field(*c, "level", 1), int_field(*c, "reborn"));
    return std::nullopt;
  };
  if (const auto why = reborn_refusal(*c, new_class, new_gender, admin)) return refuse(reborn_word(*why));
  // The rebirth is made on a copy that replaces the record only once every step read: a
  // stored figure that does not read refuses it whole.
  const stats::Pick was{int_field(*c, "class"), int_field(*c, "gender")};
  const stats::Pick now{new_class.value_or(was.cls), new_gender.value_or(was.gender)};
  const std::int64_t reborn = int_field(*c, "reborn") + 1;
  const bool new_pair = !(now == was);
  Json r = *c;
  std::int64_t refund = 0;
  std::int64_t wiped = 0;
  try {
    // The path is read from the untouched record and the new pair goes on its end: a path holding
    // 0/1 with a pick of 2/0 is stored as [[0,1],[2,0]].
    const std::vector<stats::Pick> path = stats::path_of(*c);
    // Worked out from the old record, because the skills in r are reset further down.
    refund = skills::part_level_talent(*c);
    r["reborn"] = reborn;
    r["class"] = now.cls;
    r["gender"] = now.gender;
    Json stored = Json::array();
    for (const auto& p : path) stored.push_back(Json::array({p.cls, p.gender}));
    stored.push_back(Json::array({now.cls, now.gender}));
    r["path"] = stored;
    r["level"] = stats::reborn_start_level(reborn);
    r["exp"] = 0;
    Json alloc = Json::object();
    for (const auto a : stats::ATTRS) alloc[std::string(a)] = 0;
    r["allocated"] = alloc;
    r["unspent_points"] = stats::reborn_bonus_points(reborn);
    if (refund != 0) r["talent"] = saturating_add(int_field(r, "talent"), refund);
    if (new_pair) {
      const Json& sk = core::member(r, "skills");
      // Counted before the object is replaced, as the log line reports how many skills went.
      wiped = sk.is_object() ? static_cast<std::int64_t>(sk.size()) : 0;
      r["skills"] = Json::object();
      r["skill_talent"] = Json::object();
    } else {
      wiped = skills::reborn_wipe(r);
    }
  } catch (const core::Error& e) {
    // The half-changed r is dropped here, so the live record keeps its old state and nothing is
    // saved.
    return refuse(std::string("the stored record does not read: ") + e.what());
  }
  std::int64_t stones = 0;
  if (Json* inv = field(r, "inventory"); inv && inv->is_object()) {
    // Keys are gathered first and erased afterwards, since erasing from the object while walking
    // it would invalidate the iterator in use.
    std::vector<std::string> gone;
    for (const auto& [k, e] : inv->items()) {
      const std::int64_t type = e.is_object() ? number_at(e, "type") : 0;
      if (std::find(rules::items::SOULSTONES.begin(), rules::items::SOULSTONES.end(), type) !=
          rules::items::SOULSTONES.end())
        gone.push_back(k);
    }
    for (const auto& k : gone) inv->erase(k);
    stones = static_cast<std::int64_t>(gone.size());
  }
  // Computed from the changed copy, so the bars fill to the maxima of the new level, class and
  // points and not to the old ones.
  const Maxima full = store.services().char_stats(r);
  r["hp"] = full.max_hp;
  r["mp"] = full.max_mp;
  *c = r;
  store.save(identity_hex);
  if (stones > 0) log->info("reborn: id={} -- {} Soulstone slot(s) removed from the bag", char_id, stones);
  log->info(
      "reborn: id={} -> reborn {} at level {} as class {} gender {} (was {}/{}), stat points reset to a pool "
      "of "
      "{}, {} skill(s) {}, {} talent kept ({} of it part-levels refunded)",
      char_id, reborn, int_field(r, "level"), now.cls, now.gender, was.cls, was.gender,
      int_field(r, "unspent_points"), wiped, new_pair ? "lost with the race" : "wiped to level 1",
      int_field(r, "talent"), refund);
  return r;
}

std::vector<std::int64_t> close_rebirth_roads(CharacterStore& store, std::string_view identity_hex,
                                              std::int64_t char_id) {
  std::vector<std::int64_t> closed;
  Json* c = store.record(identity_hex, char_id);
  if (!c) return closed;
  Json& log = (*c)["quests"];
  if (!log.is_object()) log = Json::object();
  for (const std::int64_t q : rules::quests::rebirth_roads(int_field(*c, "reborn"))) {
    const Json* e = quest_entry(*c, q);
    // An entry already done is left as it stands, with whatever else it stores; one in another
    // state is replaced whole by the bare done mark.
    if (e && text_field(*e, "state") == QUEST_DONE) continue;
    log[std::to_string(q)] = Json{{"state", QUEST_DONE}};
    closed.push_back(q);
  }
  // With nothing newly closed there is no save and no log line.
  if (closed.empty()) return closed;
  store.save(identity_hex);
  logger()->info("close_rebirth_roads: id={} reborn {} -- quest(s) {} marked done", char_id,
                 int_field(*c, "reborn"), Json(closed).dump());
  return closed;
}

std::optional<Json> admin_reborn_character(CharacterStore& store, std::string_view identity_hex,
                                           std::int64_t char_id, std::optional<std::int64_t> new_class,
                                           std::optional<std::int64_t> new_gender) {
  // A refused rebirth returns before any road is closed.
  if (!reborn_character(store, identity_hex, char_id, new_class, new_gender, true)) return std::nullopt;
  close_rebirth_roads(store, identity_hex, char_id);
  // Read again from the store, since the record reborn_character returned was copied before the
  // quests were marked.
  return store.find_character(identity_hex, char_id);
}

}  // namespace ks2::server::accounts
