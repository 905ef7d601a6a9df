/*
 * Adapts a QuestLog to the interface the shell uses. Session snapshots come in through the sync
 * methods, which convert them to the log's own types, and rows go out converted the other way.
 * Quest actions leave through a callback that looks the session up when it runs. The treasure
 * methods join the log's spots with its active entries, and the mark also needs the quest table to
 * tell which quests own an item.
 */
#include "client/world/quests/service.h"

#include <algorithm>
#include <set>

#include "client/net/session.h"
#include "client/shell/reach.h"
#include "client/world/quests/defs.h"
#include "client/world/quests/placeholders.h"

namespace ks2::client::world::quests {

namespace {

net::Session* session_of(App* app) {
  return app != nullptr ? reach::real_session(*app) : nullptr;
}

}  // namespace

// Both callbacks capture the app pointer and not a session, so a session replaced later is picked
// up on the next call. The app must outlive the log. Without an app or a session the action is
// dropped silently.
QuestLogService::QuestLogService(App* app)
    : log(
          [app](std::int64_t qid, std::int64_t action, std::int64_t fight, std::int64_t answer) {
            if (net::Session* s = session_of(app)) s->send_quest_action(qid, action, fight, answer);
          },
          [app]() -> const net::Session* { return session_of(app); }) {}

std::vector<QuestRow> QuestLogService::window_rows(std::string_view category) const {
  std::vector<QuestRow> out;
  // The rows are a temporary that the loop keeps alive, so their strings can be moved out without
  // touching the log.
  for (Row& r : log.window_rows(category)) {
    out.push_back(QuestRow{std::move(r.name), std::move(r.intro), std::move(r.requirement), r.id,
                           std::move(r.state), r.round, std::move(r.reward)});
  }
  return out;
}

void QuestLogService::sync(const net::session::QuestLog& snapshot) {
  std::vector<std::pair<std::int64_t, Json>> entries;
  for (const auto& [qid, e] : snapshot) {
    Json rec{{"state", std::string(net::session::quest_state_name(e.state))}};  // the log keeps the word
    // Stage and round are written only when the snapshot has them; the readers treat a missing key
    // as no stage and as round 0.
    if (e.stage) rec["stage"] = *e.stage;
    if (e.round) rec["round"] = *e.round;
    entries.emplace_back(qid, std::move(rec));
  }
  log.sync(entries);
}

void QuestLogService::sync_picks(const std::map<std::uint32_t, net::session::QuestPick>& picks) {
  // The range constructor widens the 32-bit quest ids to the log's 64-bit keys and converts each
  // value; ascending order is kept.
  log.sync_picks(std::map<std::int64_t, Pick>(picks.begin(), picks.end()));
}

void QuestLogService::sync_treasure(const std::map<std::uint32_t, net::session::TreasureSpot>& spots) {
  log.sync_treasure(std::map<std::int64_t, Spot>(spots.begin(), spots.end()));
}

// First collects the quests whose treasure block names this item, then looks for a spot among
// them. Nothing is returned when no quest owns the item; an owned item without a usable spot still
// gets whatever label treasure_label gives for an empty spot.
std::optional<std::string> QuestLogService::treasure_mark(std::int64_t item_type) const {
  std::set<std::int64_t> owners;
  const auto table = load_quests();
  for (const auto& [id, def] : *table) {
    const Json& treasure = def.block("treasure");
    if (!treasure.is_object() || !treasure.contains("item")) continue;
    const Json& item = treasure["item"];
    // The table may hold the item as an integer, a float or a string. A float is truncated, and a
    // string that does not start with a number or overflows counts as 0.
    std::int64_t owned = 0;
    if (item.is_number_integer() || item.is_number_unsigned()) owned = item.get<std::int64_t>();
    if (item.is_number_float()) owned = static_cast<std::int64_t>(item.get<double>());
    if (item.is_string()) {
      try {
        owned = std::stoll(item.get<std::string>());
      } catch (const std::exception&) {
        owned = 0;
      }
    }
    if (owned == item_type) owners.insert(id);
  }
  if (owners.empty()) return std::nullopt;
  std::optional<Spot> spot;
  for (const auto& mark : log.treasure) {  // ascending quest ids
    const auto& qid = mark.first;
    const auto& at = mark.second;
    if (!owners.contains(qid)) continue;
    // A spot counts only while its quest is in the log and active. The first that passes ends the
    // loop, so the lowest quest id wins when several quests share the item.
    const auto entry =
        std::find_if(log.entries.begin(), log.entries.end(), [&](const auto& e) { return e.first == qid; });
    if (entry == log.entries.end() || !entry->second.is_object() ||
        entry->second.value("state", Json()) != "active")
      continue;
    spot = at;
    break;
  }
  return treasure_label(spot);
}

// Spells out the log state that treasure_mark depends on, so two equal keys mean the same spots
// and the same active quests in the same order. Quest 7, active, with a spot on map 321 at column
// 4, row 9 gives "7:321,4,9;a7".
std::string QuestLogService::treasure_key() const {
  std::string key;
  for (const auto& [qid, at] : log.treasure) {
    key += std::to_string(qid) + ":" + std::to_string(at.map) + "," + std::to_string(at.col) + "," +
           std::to_string(at.row) + ";";
  }
  for (const auto& [qid, entry] : log.entries) {
    if (entry.is_object() && entry.value("state", Json()) == "active") key += "a" + std::to_string(qid);
  }
  return key;
}

// A null api and a service of another kind both give null. The pointer refers to a member of the
// service and is valid only as long as the service lives.
QuestLog* quest_log_of(QuestLogApi* api) {
  auto* s = dynamic_cast<QuestLogService*>(api);
  return s ? &s->log : nullptr;
}

}  // namespace ks2::client::world::quests
