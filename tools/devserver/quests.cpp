#include "tools/devserver/quests.h"

#include "core/error.h"
#include "core/files.h"
#include "core/log.h"
#include "rules/common/table_value.h"
#include "rules/quests/wire.h"

namespace ks2::devserver {

namespace qw = rules::quests;
namespace tv = rules::table_value;
using core::Json;

namespace {

auto logger() { return core::log::get("ks2.devserver"); }

// The route of the development errand: Elder Maren, then Gossip Lin; the first stop wants
// a bought parcel (the errand's first "buy" item), the second asks a question.
constexpr std::uint32_t ROUTE[] = {9001, 154};

}  // namespace

QuestBook::QuestBook(const std::filesystem::path& dir) {
  const auto path = dir / "data" / "quests.json";
  try {
    defs_ = qw::parse_defs(core::read_file(path));
  } catch (const core::Error& e) {
    logger()->warn("{} does not read ({}): no quests are played", path.string(), e.what());
  }
  entries_["1"] = Json{{"state", "active"}, {"stage", 0}};
}

std::vector<Reply> QuestBook::table() const {
  return {Reply{qw::OP_QUEST, qw::SUB_QUEST_STATE, qw::snapshot_body(entries_)},
          Reply{qw::OP_QUEST, qw::SUB_QUEST_PICKS, qw::picks_body(entries_)},
          Reply{qw::OP_QUEST, qw::SUB_QUEST_TREASURE, qw::treasure_body(entries_)}};
}

void QuestBook::roll(std::uint32_t quest, const Json& def, Json& entry) const {
  if (const Json& pick = core::member(def, "pick"); pick.is_object()) {
    const Json& npcs = core::member(pick, "npcs");
    const std::int64_t show = tv::integer_part(core::member(pick, "show")).value_or(3);
    Json suspects = Json::array();
    if (npcs.is_array()) {
      for (std::size_t i = 0; i < npcs.size() && static_cast<std::int64_t>(i) < show; ++i) suspects.push_back(npcs[i]);
    }
    if (suspects.size() > 1) entry["pick"] = Json{{"target", suspects[1]}, {"suspects", suspects}};
  }
  if (core::truthy(core::member(def, "fetch"))) entry["pick"] = Json{{"target", 1}, {"suspects", Json::array()}};
  if (const Json& hunt = core::member(def, "hunt"); hunt.is_object()) {
    const Json& maps = core::member(hunt, "maps");
    if (maps.is_array() && !maps.empty()) entry["pick"] = Json{{"target", maps[0]}, {"suspects", Json::array()}};
  }
  if (core::truthy(core::member(def, "treasure"))) entry["treasure"] = Json{{"map", 1}, {"col", 40}, {"row", 60}};
  if (const Json& errand = core::member(def, "errand"); errand.is_object()) {
    const Json& buy = core::member(errand, "buy");
    Json suspects = Json::array({ROUTE[0], ROUTE[1]});
    if (buy.is_array() && !buy.empty()) {
      suspects.push_back(buy[0]);
      suspects.push_back(ERRAND_QUESTION);
    }
    entry["pick"] = Json{{"target", ROUTE[0]}, {"suspects", suspects}};
  }
  logger()->info("quest {} accepted", quest);
}

// The errand's pick names the stop at the entry's stage (0 past the route).
void QuestBook::follow_route(Json& entry) const {
  if (!entry.contains("pick") || !entry["pick"].contains("suspects")) return;
  const Json& suspects = entry["pick"]["suspects"];
  if (suspects.empty() || suspects[0] != ROUTE[0]) return;
  const std::int64_t stage = tv::integer_part(core::member(entry, "stage")).value_or(0);
  entry["pick"]["target"] = stage >= 0 && stage < 2 ? ROUTE[stage] : 0;
}

std::vector<Reply> QuestBook::act(core::ByteView body, bool in_party) {
  if (body.size() < 8) return {};
  core::ByteReader r(body);
  const std::uint32_t quest = r.u32(), action = r.u32();
  const std::uint32_t fight = r.remaining() >= 4 ? r.u32() : 0;
  const std::uint32_t answer = r.remaining() >= 4 ? r.u32() : 0;
  const Json* def = qw::quest_def(defs_, quest);
  const std::string key = std::to_string(quest);
  if (!def) {
    logger()->info("quest {}: no such quest; the table is sent as it is", quest);
    return table();
  }
  const std::int64_t stages = core::member(*def, "stages").is_array() ? core::member(*def, "stages").size() : 0;
  if (action == qw::ACTION_ACCEPT) {
    const bool repeat = entries_.contains(key) && entries_[key]["state"] == "done" &&
                        core::truthy(core::member(*def, "repeatable"));
    if (entries_.contains(key) && !repeat) return table();
    if (in_party && core::truthy(core::member(*def, "solo"))) {
      logger()->info("quest {} refused: it must be done alone and the character is in a party", quest);
      return table();
    }
    Json entry{{"state", "active"}, {"stage", 0}};
    roll(quest, *def, entry);
    entries_[key] = std::move(entry);
    return table();
  }
  if (action != qw::ACTION_ADVANCE || !entries_.contains(key) || entries_[key]["state"] != "active") return table();
  Json& entry = entries_[key];
  if (answer != 0 && answer != RIGHT_ANSWER) {
    logger()->info("quest {}: answer {} is wrong; the stage stays", quest, answer);
    return table();
  }
  const std::int64_t next = tv::integer_part(entry["stage"]).value_or(0) + 1;
  if (next >= stages) {
    entry = Json{{"state", "done"}, {"stage", 0}};
  } else {
    entry["stage"] = next;
    follow_route(entry);
  }
  (void)fight;
  return table();
}

}  // namespace ks2::devserver
