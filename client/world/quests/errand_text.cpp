// The errand placeholders (the current stop, its parcel, its question and the whole
// errand line), quiz choices and where an NPC stands.
#include <set>

#include "client/world/quests/placeholders.h"
#include "core/arith.h"
#include "core/log.h"
#include "core/peer_log.h"
#include "core/text.h"
#include "rules/common/table_value.h"
#include "rules/items/catalog.h"
#include "rules/maps/zones.h"
#include "rules/quiz.h"

namespace ks2::client::world::quests {

namespace tv = rules::table_value;

namespace {

// The fault's text is its own key in a static set, so the same fault met by a later expansion adds
// no second log line while the program runs.
void data_fault(const std::string& what) {
  static std::set<std::string> told;
  static const core::log::PeerLog faults("ks2.quests", "quest data faults");
  if (told.insert(what).second) faults.warn("quest data: {}", what);
}

// A value of another type, null included, reads as empty text, so callers need only test for
// empty.
std::string text_at(const Json& v) {
  return v.is_string() ? v.get<std::string>() : std::string();
}

// Only an ASCII lower-case first letter changes: "one moment..." becomes "One moment...", while a
// line that opens with a "#Y" colour mark stays as it is.
std::string capitalised(std::string_view s) {
  std::string out(s);
  if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 'a' + 'A');
  return out;
}

// "{stop}," with the comma inside the stop's run, then every other "{stop}".
std::string fill_stops(std::string line, const QuestLog& log, std::int64_t qid, const std::string& bare) {
  // The form with the comma must go first. The plain key also matches inside it, and filling that
  // first would leave the comma outside the yellow run.
  if (line.find("{stop},") != std::string::npos) {
    line = core::text::replace_all(line, "{stop},", errand_stop_label(log, qid, ",").value_or(""));
  }
  return replace_key(std::move(line), "{stop}", bare);
}

// Picks one line by falling through cases. With a current stop: the quiz lines, then a fight, then
// a bought parcel, then the plain delivery. Without one: the way back, nothing at all, or the
// waiting text.
std::string errand_line(const QuestLog& log, std::int64_t qid) {
  const std::optional<std::string> label = errand_stop_label(log, qid, ".");
  // Held until the return, because the errand block and the records read from it are references
  // into this table.
  const QuestTablePtr defs = load_quests();
  const auto it = defs->find(qid);
  const Json none = Json::object();
  const Json* errand = it != defs->end() ? errand_block(it->second) : nullptr;
  const Json& block = errand ? *errand : none;
  if (label) {
    const Json& next_lines = core::member(core::member(block, "quiz"), "next_lines");
    if (truth(next_lines) && next_lines.is_object()) {
      // An answer has been sent but not judged, and the local stage has not moved, so the label
      // would still name the stop just answered. The waiting text stands until sync_picks()
      // empties the set.
      if (log.awaiting.contains(qid)) return capitalised(ERRAND_NO_ROUTE);
      const std::string line = text_at(core::member(next_lines, log.question_of(qid) ? "question" : "task"));
      return fill_stops(line, log, qid, errand_stop_label(log, qid).value_or(""));
    }
    const Json& fights = core::member(block, "fights");
    if (truth(fights) && fights.is_object()) {
      const std::optional<std::int64_t> target = log.target_of(qid);
      bool fight = false;
      const Json& npcs = core::member(fights, "npcs");
      if (npcs.is_array()) {
        for (const Json& n : npcs) {
          const std::optional<std::int64_t> id = tv::integer_part(n);
          if (!id) {
            data_fault("quest " + std::to_string(qid) + ": fights.npcs entry is no NPC id: " + n.dump());
            // One bad entry does not spoil the list. The loop also runs on after a match, so a bad
            // entry further down is still logged.
            continue;
          }
          if (target == id) fight = true;
        }
      } else if (!npcs.is_null()) {
        data_fault("quest " + std::to_string(qid) + ": fights.npcs is not a list");
      }
      if (fight) {
        std::string line = text_at(core::member(fights, "line"));
        // The label passed as the bare stop already ends in a full stop, so the default reads like
        // "Defeat #YName#E in #YPlace (6,2).#E".
        if (line.empty()) line = "Defeat {stop}";
        return fill_stops(line, log, qid, *label);
      }
    }
    // parcel_is_bought() is true only when parcel_of() has a value, so the name here comes from a
    // real parcel number.
    if (log.parcel_is_bought(qid)) return "Bring a #Y" + _item_name(log.parcel_of(qid)) + "#E to " + *label;
    return "Take this to " + *label;
  }
  std::string back = it != defs->end() ? text_at(core::member(block, "back_line")) : std::string();
  const std::string st = log.state(qid);
  // The route is known but has no stop at this stage, as at stage 3 of a route with stops 0 to 2:
  // the walk is over. Without a pushed route the same gap means waiting, hence the test on
  // suspects.
  if (!back.empty() && st == "active" && !log.suspects_of(qid).empty()) return back;
  if (st != "active") return std::string(ERRAND_DONE);
  return capitalised(ERRAND_NO_ROUTE);
}

}  // namespace

std::string npc_place(const npc::NPCDef& npc, std::string_view tail) {
  // Pixel position to HUD cell: x 100 and y 20 give column 6 (100 / 16) and row 2 (20 / 8).
  const std::int64_t col = core::floor_div(npc.x, HUD_CELL_W);
  const std::int64_t row = core::floor_div(npc.y, HUD_CELL_H);
  // The tail goes in before "#E", so punctuation after the bracket keeps the colour of the place.
  return "#Y" + rules::zones::place_for_map(npc.map_stem) + " (" + std::to_string(col) + "," +
         std::to_string(row) + ")" + std::string(tail) + "#E";
}

std::optional<std::string> errand_stop_label(const QuestLog& log, std::int64_t qid, std::string_view tail) {
  // This test is needed even though errand_target() makes its own: for a quest with no errand
  // block, target_of() returns the pick's target whatever the state.
  if (log.state(qid) != "active") return std::nullopt;
  const std::optional<std::int64_t> target = log.target_of(qid);
  if (!target) return std::nullopt;
  for (const npc::NPCRef& n : *npc::all_npcs()) {
    if (n->npc_id == *target) return "#Y" + n->name + "#E in " + npc_place(*n, tail);
  }
  // The target is not in the NPC table, so its number stands in for name and place: 57 with the
  // tail "." gives "#Y#57.#E".
  return "#Y#" + std::to_string(*target) + std::string(tail) + "#E";
}

std::string expand_errand(std::string text, const QuestLog& log) {
  // Text with none of the four placeholders leaves here with its trailing spaces intact; only text
  // that goes through the passes below is trimmed.
  if (text.find("{target:") == std::string::npos && text.find("{errand:") == std::string::npos &&
      text.find("{parcel:") == std::string::npos && text.find("{question:") == std::string::npos) {
    return text;
  }
  // Each pass scans the result of the one before, so a target, parcel or errand placeholder inside
  // a question's text is filled too.
  text = replace_numbered(text, "question", [&](std::optional<std::int64_t> qid) {
    const std::optional<Json> q = qid ? log.question_of(*qid) : std::nullopt;
    return q ? text_at(core::member(*q, "text")) : std::string();
  });
  text = replace_numbered(text, "target", [&](std::optional<std::int64_t> qid) {
    const std::optional<std::string> label = qid ? errand_stop_label(log, *qid) : std::nullopt;
    return label ? *label : std::string(ERRAND_NO_ROUTE);
  });
  text = replace_numbered(text, "parcel", [&](std::optional<std::int64_t> qid) {
    const std::optional<std::int64_t> parcel = qid ? log.parcel_of(*qid) : std::nullopt;
    return parcel ? "#Y" + _item_name(parcel) + "#E" : std::string("the parcel");
  });
  text = replace_numbered(text, "errand", [&](std::optional<std::int64_t> qid) {
    return qid ? errand_line(log, *qid) : std::string(ERRAND_DONE);
  });
  // An errand line can be empty once the quest is done; trimming removes the blank space left
  // before it at the end of the text.
  return core::text::rstrip(text);
}

std::vector<Json> expand_quiz(const std::vector<Json>& choices, const QuestLog& log) {
  std::vector<Json> out;
  for (const Json& c : choices) {
    // An ordinary choice is copied at its place, so the answers appear where the quiz choice stood
    // in the list.
    if (!c.is_object() || !c.contains("quiz")) {
      out.push_back(c);
      continue;
    }
    const std::optional<std::int64_t> qid = tv::integer_part(c.at("quiz"));
    if (!qid) {
      data_fault("a quiz choice names no quest: " + c.at("quiz").dump());
      continue;
    }
    const std::optional<Json> q = log.question_of(*qid);
    // No question is open at the current stop, so the choice disappears without a log line; this
    // is a normal state and not a data fault.
    if (!q) continue;
    const Json& answers = core::member(*q, "choices");
    if (!answers.is_array()) continue;
    std::int64_t n = 0;
    for (const Json& a : answers) {
      // Each answer starts from a copy of the whole choice, so its other keys carry over; "quiz"
      // is removed so that the result is an ordinary choice.
      Json choice = c;
      choice.erase("quiz");
      choice["label"] = "#Y" + (a.is_string() ? a.get<std::string>() : a.dump()) + "#E";
      // Answers count from 1, since QuestLog::advance() takes 0 to mean that no answer was given.
      choice["answer"] = ++n;
      out.push_back(std::move(choice));
    }
  }
  return out;
}

std::string _item_name(std::optional<std::int64_t> item_type) {
  if (!item_type) return "item";
  // Parcel numbers and question codes share one list in the pick, so the code test comes before
  // the item catalog is asked.
  if (rules::quiz::is_code(Json(*item_type))) return "a question";
  const std::string name = rules::items::get(*item_type)->name;
  return name.empty() ? "item" : name;
}

}  // namespace ks2::client::world::quests
