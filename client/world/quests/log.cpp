// The quest log's state and transitions: bind, the snapshot and pushes, accept, advance,
// the automatic accept and the `if_quest` condition.
#include "client/world/quests/log.h"

#include <algorithm>

#include "core/log.h"
#include "core/peer_log.h"
#include "rules/common/table_value.h"

namespace ks2::client::world::quests {

namespace tv = rules::table_value;

namespace {

// A fault of the dialogue data, logged once for each distinct text.
void data_fault(const std::string& what) {
  static std::set<std::string> told;
  static const core::log::PeerLog faults("ks2.quests", "dialogue data faults");  // the NPC file's words
  if (told.insert(what).second) faults.warn("dialogue data: {}; the condition does not hold", what);
}

}  // namespace

QuestLog::QuestLog(Report report, SessionSource session)
    : report_(std::move(report)), session_(std::move(session)) {}

// A linear search, because the entries are a vector that keeps their order of arrival. The pointer
// is into that vector: adding an entry or taking a snapshot makes it invalid.
const Json* QuestLog::entry(std::int64_t qid) const {
  for (const auto& [id, rec] : entries) {
    if (id == qid) return &rec;
  }
  return nullptr;
}

Json* QuestLog::entry(std::int64_t qid) {
  for (auto& [id, rec] : entries) {
    if (id == qid) return &rec;
  }
  return nullptr;
}

// A known quest keeps its position and only its record changes; a new one goes to the end.
void QuestLog::put(std::int64_t qid, Json record) {
  if (Json* e = entry(qid)) {
    *e = std::move(record);
  } else {
    entries.emplace_back(qid, std::move(record));
  }
}

void QuestLog::send(std::int64_t qid, std::int64_t action, std::int64_t fight_id, std::int64_t answer) const {
  if (report_) report_(qid, action, fight_id, answer);
}

void QuestLog::bind(std::int64_t id) {
  // Binding the same character again must change nothing, or its entries and the memory of quests
  // already sent by auto_accept() would be lost.
  if (char_id == id) return;
  entries.clear();
  picks.clear();
  treasure.clear();
  auto_sent_.clear();
  char_id = id;
  // Holds auto_accept() back until the new character's own snapshot has arrived.
  synced = false;
}

void QuestLog::sync(const std::vector<std::pair<std::int64_t, Json>>& snapshot) {
  // A local accept that the snapshot lacks disappears here. The set of automatically sent quests
  // is left alone, which keeps auto_accept() from sending it again.
  entries = snapshot;
  synced = true;
}

void QuestLog::sync_picks(const std::map<std::int64_t, Pick>& pushed) {
  picks = pushed;
  // A push of picks ends the wait for every quest, including those it does not mention.
  awaiting.clear();
}

void QuestLog::sync_treasure(const std::map<std::int64_t, Spot>& pushed) {
  treasure = pushed;
}

// "none" means no record. A record whose state is not text gives an empty string, which equals
// none of the states tested for.
std::string QuestLog::state(std::int64_t qid) const {
  const Json* e = entry(qid);
  if (!e) return "none";
  const Json& s = core::member(*e, "state");
  return s.is_string() ? s.get<std::string>() : std::string();
}

// Nothing for a quest that is missing or done, or whose stage is null or does not read. Callers
// choose their own default: advance() takes 0, satisfies() lets the comparison fail.
std::optional<std::int64_t> QuestLog::stage(std::int64_t qid) const {
  const Json* e = entry(qid);
  if (!e || state(qid) != "active") return std::nullopt;
  const Json& s = core::member(*e, "stage");
  if (s.is_null()) return std::nullopt;
  return tv::integer_part(s);
}

bool QuestLog::accept(std::int64_t qid) {
  const QuestTablePtr defs = load_quests();
  const auto it = defs->find(qid);
  if (it == defs->end()) return false;
  // An existing entry blocks a second accept, except for a repeatable quest that is done; that one
  // starts over at stage 0.
  if (entry(qid) && !(it->second.repeatable && state(qid) == "done")) return false;
  put(qid, Json{{"state", "active"}, {"stage", 0}});
  send(qid, QUEST_ACCEPT);
  return true;
}

std::optional<std::string> QuestLog::advance(std::int64_t qid, std::int64_t fight_id, std::int64_t answer) {
  const QuestTablePtr defs = load_quests();
  const auto it = defs->find(qid);
  // The pointer stays good to the end, since nothing below adds to the entries.
  Json* e = entry(qid);
  if (it == defs->end() || !e || state(qid) != "active") return std::nullopt;
  const QuestDef& def = it->second;
  const std::int64_t at = stage(qid).value_or(0);
  const Json* rec = def.stage_at(at);
  const Json none = Json::object();
  // A stage outside the list, or one that is not a map, is read as an empty record: its kind is
  // empty and the quest takes the plain step to the next stage.
  const Json& st = rec && rec->is_object() ? *rec : none;
  const Json& kind_v = core::member(st, "kind");
  const std::string kind = kind_v.is_string() ? kind_v.get<std::string>() : std::string();
  // The stage a won fight leads to: with "on_win" 4 the quest jumps to stage 4; absent or
  // unreadable, it goes to the next one.
  const auto on_win = [&] {
    const Json& w = core::member(st, "on_win");
    if (w.is_null()) return at + 1;
    return tv::integer_part(w).value_or(at + 1);
  };

  // The server judges these, so the entry is not touched. The result is "advanced" although the
  // stage has not moved yet.
  if (answer != 0 || kind == "deific") {
    awaiting.insert(qid);
    send(qid, QUEST_ADVANCE, fight_id, answer);
    return "advanced";
  }
  std::int64_t next = at + 1;
  // These two kinds do not move through this call: nothing changes and nothing is reported.
  if (kind == "equip" || kind == "sweep") return std::nullopt;
  // Winning follows "on_win". Without a fight id, only a stage that offers help lets the quest
  // pass, and then to the next stage, not to the "on_win" one.
  if (kind == "fight") {
    if (fight_id != 0) {
      next = on_win();
    } else if (truth(core::member(st, "help"))) {
      next = at + 1;
    } else {
      return std::nullopt;
    }
  } else if (kind == "bounty") {
    // A bounty needs a fight as well, but ignores "on_win" and keeps the plain next stage.
    if (fight_id == 0) return std::nullopt;
  } else if (kind == "gamble") {
    if (fight_id == 0) return std::nullopt;
    next = on_win();
  }
  std::string result = "advanced";
  // With three stages, 0 to 2, a step from stage 2 gives 3 and completes the quest. The new record
  // has no stage.
  if (next >= static_cast<std::int64_t>(def.stages.size())) {
    *e = Json{{"state", "done"}};
    result = "completed";
  } else {
    (*e)["stage"] = next;
  }
  // The report carries the fight id but not the stage chosen here.
  send(qid, QUEST_ADVANCE, fight_id);
  return result;
}

std::vector<std::string> QuestLog::auto_accept(std::int64_t level) {
  std::vector<std::string> lines;
  // Before the snapshot the log is empty and every quest would look untaken.
  if (!synced) return lines;
  const QuestTablePtr defs = load_quests();
  for (const auto& [qid, def] : *defs) {
    // Any entry blocks the quest, even a done one, so a repeatable quest is not restarted from
    // here.
    if (!def.auto_accept || entry(qid) || auto_sent_.contains(qid)) continue;
    if (level < def.min_level) continue;
    if (def.max_level != 0 && level > def.max_level) continue;
    if (std::any_of(def.requires_done.begin(), def.requires_done.end(),
                    [&](std::int64_t r) { return state(r) != "done"; })) {
      continue;
    }
    if (accept(qid)) {
      auto_sent_.insert(qid);
      lines.push_back(!def.notice.empty() ? def.notice : "New quest: " + def.name);
    }
  }
  return lines;
}

bool QuestLog::satisfies(const Json& cond) const {
  // Null or an empty map sets no condition and holds; a list, text or number fails.
  if (!cond.is_object() || cond.empty()) return cond.is_null() || cond.is_object();
  for (const auto& [key, want] : cond.items()) {
    const std::optional<std::int64_t> qid = tv::integer_text(key);
    if (!qid) {
      data_fault("if_quest names no quest id: " + key);
      return false;
    }
    const std::string s = state(*qid);
    if (!want.is_string()) return false;
    const std::string& w = want.get_ref<const std::string&>();
    bool holds = false;
    if (w == "none" || w == "done" || w == "active") {
      holds = s == w;
    } else if (w.starts_with("active:")) {
      // Skips the seven characters of "active:", so "active:2" asks for stage 2.
      const std::optional<std::int64_t> n = tv::integer_text(std::string_view(w).substr(7));
      if (!n) {
        data_fault("if_quest requirement does not read: " + w);
        return false;
      }
      holds = s == "active" && stage(*qid) == n;
    } else if (w == "question") {
      holds = s == "active" && question_of(*qid).has_value();
    }
    // All the pairs must hold. A requirement word not listed above leaves the flag false and so
    // fails the condition, without a log line.
    if (!holds) return false;
  }
  return true;
}

}  // namespace ks2::client::world::quests
