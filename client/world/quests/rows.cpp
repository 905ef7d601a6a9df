// The quest window's rows: the log's entries joined with their definitions, the unfinished
// first, each requirement filled through the placeholders, each with the pay its definition
// names.
#include "client/world/quests/log.h"
#include "client/world/quests/placeholders.h"
#include "rules/common/table_value.h"

namespace ks2::client::world::quests {

namespace tv = rules::table_value;

// Builds the pay line in a fixed order: exp, gold, pet exp, then items. Missing, zero and negative
// amounts are dropped, and rewards that are no object give an empty string. For example, exp 100,
// gold 0 and one item of qty 2 give "100 EXP, 2 x " followed by the item's name.
std::string reward_text(const Json& rewards) {
  if (!rewards.is_object()) return {};
  std::vector<std::string> parts;
  const auto amount = [&](std::string_view key, std::string_view unit) {
    const std::int64_t n = tv::integer_part(core::member(rewards, key)).value_or(0);
    if (n > 0) parts.push_back(std::to_string(n) + " " + std::string(unit));
  };
  amount("exp", "EXP");
  amount("gold", "Gold");
  amount("pet_exp", "pet EXP");
  const Json& items = core::member(rewards, "items");
  if (items.is_array()) {
    for (const Json& it : items) {
      // An item is its type alone, or a record of its type and count.
      const Json& type_v = it.is_object() ? core::member(it, "type") : it;
      const std::optional<std::int64_t> type = tv::integer_part(type_v);
      if (!type || *type <= 0) continue;
      // A bare type or a record without qty counts as one, and a count of one prints the name
      // without a number.
      const std::int64_t qty = it.is_object() ? tv::integer_part(core::member(it, "qty")).value_or(1) : 1;
      const std::string name = _item_name(*type);
      parts.push_back(qty > 1 ? std::to_string(qty) + " x " + name : name);
    }
  }
  std::string out;
  for (const std::string& p : parts) out += (out.empty() ? "" : ", ") + p;
  return out;
}

// Walks the whole log twice, first for quests that are not done and then for the done ones, so
// each group keeps the order of the entries. A quest without a definition, or of another category,
// gives no row.
std::vector<Row> QuestLog::window_rows(std::string_view category) const {
  std::vector<Row> rows;
  const TableScope one_version;
  const QuestTablePtr defs = load_quests();
  for (const bool done_pass : {false, true}) {
    for (const auto& [qid, rec] : entries) {
      const std::string st = state(qid);
      if ((st == "done") != done_pass) continue;
      const auto it = defs->find(qid);
      if (it == defs->end() || it->second.category != category) continue;
      const QuestDef& def = it->second;
      const Json& round_v = core::member(rec, "round");
      const std::int64_t round = truth(round_v) ? tv::integer_part(round_v).value_or(0) : 0;
      // A done quest outside "main" keeps its row only while it carries a nonzero round; done main
      // quests stay listed either way.
      if (done_pass && category != "main" && round == 0) continue;
      std::string requirement;
      if (st == "active") {
        // An entry without a stage asks for objective -1. Each expander takes the text by move and
        // hands it on, and all but the mentor one read this log. The mentor one reads the session
        // and leaves its placeholders in place when there is none.
        requirement = def.objective(stage(qid).value_or(-1));
        requirement = expand_suspects(std::move(requirement), *this);
        requirement = expand_hunt(std::move(requirement), *this);
        requirement = expand_treasure(std::move(requirement), *this);
        requirement = expand_mentor(std::move(requirement), session());
        requirement = expand_fetch(std::move(requirement), *this);
        requirement = expand_errand(std::move(requirement), *this);
        requirement = expand_deific(std::move(requirement), *this);
      } else if (round != 0) {
        // The active state is tested first, so a quest under way shows its objective and not its
        // round count. A missing or zero "rounds" falls back to 10: round 3 without a streak block
        // reads "Round 3 of 10 complete."
        const Json& streak = core::member(def.rewards, "streak");
        std::int64_t cap = 0;
        if (streak.is_object()) cap = tv::integer_part(core::member(streak, "rounds")).value_or(0);
        if (cap == 0) cap = 10;
        requirement = "#GRound " + std::to_string(round) + " of " + std::to_string(cap) + " complete.#E";
      } else {
        requirement = "#GComplete!#E";
      }
      rows.push_back(
          Row{def.name, def.summary, std::move(requirement), qid, st, round, reward_text(def.rewards)});
    }
  }
  return rows;
}

}  // namespace ks2::client::world::quests
