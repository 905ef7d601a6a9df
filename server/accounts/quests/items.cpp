/*
 * Counts the quest items a record holds and sends quests back when a needed one is gone.
 * _quest_held builds the counting function, _step_back_moves asks the quest rules with it for each
 * active quest, and _apply_step_backs writes the resulting stages. settle_quest_items runs that
 * chain on the stored record; dispose_item first plans on a copy that already lacks the items,
 * then repeats the removal on the stored record if confirmed. Helpers never save, so items and
 * stages reach the store together. first_stage_pay stands apart and keeps a list of paid stages in
 * the quest entry.
 */
#include "server/accounts/quests/items.h"

#include <algorithm>

#include "core/log.h"
#include "rules/items/seam.h"
#include "rules/quests/definitions.h"
#include "rules/quests/stepback.h"
#include "server/accounts/bag/bag.h"
#include "server/accounts/bag/counts.h"
#include "server/accounts/money/shop.h"

namespace ks2::server::accounts {

namespace {

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.accounts");
}

constexpr std::string_view ACTIVE = "active";

std::string quest_name(const std::optional<Json>& def) {
  if (!def || !def->is_object()) return std::string(rules::quests::UNNAMED_QUEST);
  const Json* name = field(*def, "name");
  if (!name || name->is_null() || (name->is_string() && name->get<std::string>().empty()))
    return std::string(rules::quests::UNNAMED_QUEST);
  return text_field(*def, "name");
}

std::string still_needed(std::int64_t quest_id) {
  return std::string(rules::quests::STILL_NEEDED) + quest_name(rules::quests::quest_def(quest_id)) + ".";
}

// "#" and one ASCII letter are a colour code.
std::string without_colour_codes(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // The '\0' after the last character lets a closing "#" stay: "#rKill 5#" becomes "Kill 5#". A
    // "#" before a digit stays as well.
    const char n = i + 1 < s.size() ? s[i + 1] : '\0';
    if (s[i] == '#' && ((n >= 'a' && n <= 'z') || (n >= 'A' && n <= 'Z'))) {
      ++i;
      continue;
    }
    out += s[i];
  }
  return out;
}

std::string objective_of(const std::optional<Json>& def, std::int64_t stage) {
  if (!def || !def->is_object()) return {};
  const Json* stages = field(*def, "stages");
  // The range is tested while `stage` is still signed; a negative one cast to size_t would become
  // a huge index.
  if (!stages || !stages->is_array() || stage < 0 || stage >= static_cast<std::int64_t>(stages->size()))
    return {};
  const Json& st = (*stages)[static_cast<std::size_t>(stage)];
  return st.is_object() ? without_colour_codes(text_field(st, "objective")) : std::string{};
}

std::string item_name(std::int64_t type) {
  std::string name = rules::items_seam::name(type);
  return name.empty() ? std::string("Unknown Item") : name;
}

bool active(const Json& entry) {
  return entry.is_object() && text_field(entry, "state") == ACTIVE;
}

}  // namespace

rules::npcgate::Held _quest_held(const Json& character) {
  const Json* c = &character;
  return [c](const std::vector<std::int64_t>& types) {
    Json want = Json::array();
    for (std::int64_t t : types) want.push_back(t);
    std::int64_t n = count_items(*c, want);
    // The queue is added type by type, so `types` should hold each type once: a repeated one has
    // its owed units added again.
    for (std::int64_t t : types) n += owed_count(c, t);
    return n;
  };
}

std::vector<QuestMove> _step_back_moves(const Json& character,
                                        const std::optional<std::set<std::int64_t>>& quest_ids) {
  std::vector<QuestMove> moves;
  const Json* quests = field(character, "quests");
  if (!quests || !quests->is_object()) return moves;
  const auto held = _quest_held(character);
  for (const auto& [key, entry] : quests->items()) {
    if (!active(entry)) continue;
    const auto qid = integer_of(Json(key));
    if (!qid || (quest_ids && !quest_ids->contains(*qid))) continue;
    // Moves are only collected here, so every quest is judged on the same unchanged record. No
    // value means the quest stays where it is.
    if (const auto to = rules::quests::step_back_stage(character, *qid, held))
      moves.push_back({*qid, int_field(entry, "stage"), *to});
  }
  return moves;
}

void _apply_step_backs(Json& character, const std::vector<QuestMove>& moves) {
  for (const QuestMove& m : moves) {
    // operator[] would create a missing entry, so the moves must come from this record or from a
    // copy with the same quests, like dispose_item's trial.
    character["quests"][std::to_string(m.quest_id)]["stage"] = m.to;
    logger()->info("quest {}: id={} back from stage {} to {} -- a needed item is gone", m.quest_id,
                   text_field(character, "id"), m.from, m.to);
  }
}

Disposal dispose_item(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                      std::int64_t slot, std::int64_t qty, bool confirm, std::optional<SlotSeen> seen) {
  Json* c = store.record(identity_hex, char_id);
  if (!c) return {std::nullopt, std::string(NO_CHARACTER)};
  auto refuse = [&](std::string why) {
    Disposal d;
    d.record = *c;
    d.refusal = std::move(why);
    return d;
  };
  const std::string key = std::to_string(slot);
  const Json& inv = (*c)["inventory"];
  if (!inv.is_object() || !inv.contains(key) || inv[key].is_null())
    return refuse(std::string(REFUSE_EMPTY_SLOT));
  const Json& entry = inv[key];
  const std::int64_t type = number_at(entry, "type");
  const Json* sack = field(entry, "sack");
  // empty() covers null, [] and {}, but is false for numbers and booleans, hence the separate
  // tests for false and 0. Any other value counts as a filled sack and blocks the disposal.
  const bool full_sack =
      sack && !sack->is_null() && !sack->empty() && *sack != Json(false) && *sack != Json(0);
  if (!rules::items_seam::is_quest_item(type) || full_sack || number_at(entry, "mined") != 0)
    return refuse(std::string(REFUSE_NOT_QUEST_ITEM));
  if (auto why = rules::quests::dispose_refusal(*c, type)) return refuse(std::move(*why));
  const std::int64_t held = stack_qty(entry);
  const SlotSeen now{type, held};
  // An empty `seen` is unequal to any stack. If the ask saw 10 and the slot now holds 9, the
  // confirm is refused, even when fewer than 9 are to go.
  if (confirm && seen != now) return refuse(std::string(REFUSE_SLOT_CHANGED));
  // Of a stack of 12, asking for 50 gives 12, and asking for -3 gives 0, which is refused.
  const std::int64_t n = std::max<std::int64_t>(0, std::min(qty, held));
  if (n <= 0) return refuse(std::string(REFUSE_NOTHING_TO_SELL));

  // The trial: the disposal made on a deep copy.
  Json trial = *c;
  // A stack used up loses its slot key, so none stays behind with quantity 0; 5 thrown from 12
  // leaves 7.
  if (held - n <= 0) {
    trial["inventory"].erase(key);
  } else {
    trial["inventory"][key]["qty"] = held - n;
  }
  const auto trial_held = _quest_held(trial);
  // The quests are picked from the stored record, where the item is still held, but tested on the
  // trial, where it is gone. One stuck quest refuses the whole disposal.
  for (std::int64_t qid : rules::quests::needed_by(*c, type))
    if (rules::quests::step_back(trial, qid, trial_held).stuck) return refuse(still_needed(qid));
  // Taken from the trial: the stored record still holds the items and would not show their loss.
  std::vector<QuestMove> moves = _step_back_moves(trial);

  std::string warning;
  for (const QuestMove& m : moves) {
    const auto def = rules::quests::quest_def(m.quest_id);
    if (!warning.empty()) warning += " ";
    warning +=
        "You still need this for " + quest_name(def) + ". It will go back to: " + objective_of(def, m.to);
  }
  if (!warning.empty()) {
    warning += " Throw it away?";
  } else {
    warning = "Throw away " + std::to_string(n) + " x " + item_name(type) + "?";
  }

  Disposal out;
  out.moves = moves;
  out.warning = warning;
  out.slot = now;
  // Up to here only the copy was changed, so the ask can return with nothing to undo.
  if (!confirm) {
    out.record = *c;
    return out;
  }
  // `entry` refers into this inventory and dies with the erase, so the code below uses only the
  // copies `type`, `held` and `n`.
  Json& stored = (*c)["inventory"];
  if (held - n <= 0) {
    stored.erase(key);
  } else {
    stored[key]["qty"] = held - n;
  }
  // Must come before the save; otherwise the store could hold the loss of the items without the
  // quests' new stages.
  _apply_step_backs(*c, moves);
  logger()->info("dispose: id={} threw away {} x {} (slot {})", char_id, n, repr(item_name(type)), slot);
  store.save(identity_hex);
  out.record = *c;
  out.destroyed = n;
  return out;
}

std::vector<QuestMove> settle_quest_items(CharacterStore& store, std::string_view identity_hex,
                                          std::int64_t char_id,
                                          const std::optional<std::set<std::int64_t>>& quest_ids) {
  Json* c = store.record(identity_hex, char_id);
  if (!c) return {};
  auto moves = _step_back_moves(*c, quest_ids);
  if (!moves.empty()) {
    _apply_step_backs(*c, moves);
    store.save(identity_hex);
  }
  return moves;
}

bool first_stage_pay(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                     std::int64_t quest_id, std::int64_t stage) {
  Json* c = store.record(identity_hex, char_id);
  // Without a character or an active entry there is no list to check, and the answer is true: only
  // a known repeat is blocked.
  if (!c) return true;
  Json* quests = field(*c, "quests");
  if (!quests || !quests->is_object()) return true;
  const auto it = quests->find(std::to_string(quest_id));
  if (it == quests->end() || !active(*it)) return true;
  Json& entry = *it;
  if (!entry.contains("paid") || !entry["paid"].is_array()) entry["paid"] = Json::array();
  const auto paid = int_list(entry, "paid");
  if (std::find(paid.begin(), paid.end(), stage) != paid.end()) {
    logger()->info("quest {}: id={} stage {} paid already this run", quest_id, char_id, stage);
    return false;
  }
  // Recorded before the caller pays: the first call for stage 2 stores [2] and answers true, the
  // next answers false. A caller that gets true must therefore pay then. The list is part of the
  // entry and goes when the entry is erased.
  entry["paid"].push_back(stage);
  store.save(identity_hex);
  return true;
}

}  // namespace ks2::server::accounts
