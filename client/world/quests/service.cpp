#include "client/world/quests/service.h"

#include "client/app.h"
#include "client/net/session.h"

namespace ks2::client::world::quests {

namespace {

net::Session* session_of(App* app) { return app && app->session ? app->session->real() : nullptr; }

}  // namespace

QuestLogService::QuestLogService(App* app)
    : log(
          [app](std::int64_t qid, std::int64_t action, std::int64_t fight, std::int64_t answer) {
            if (net::Session* s = session_of(app)) s->send_quest_action(qid, action, fight, answer);
          },
          [app]() -> const net::Session* { return session_of(app); }) {}

std::vector<QuestRow> QuestLogService::window_rows(std::string_view category) const {
  std::vector<QuestRow> out;
  for (Row& r : log.window_rows(category)) {
    out.push_back(QuestRow{std::move(r.name), std::move(r.intro), std::move(r.requirement), r.id, std::move(r.state),
                           r.round});
  }
  return out;
}

void QuestLogService::sync(const net::session::QuestLog& snapshot) {
  std::vector<std::pair<std::int64_t, Json>> entries;
  for (const auto& [qid, e] : snapshot) {
    Json rec{{"state", e.state}};
    if (e.stage) rec["stage"] = *e.stage;
    if (e.round) rec["round"] = *e.round;
    entries.emplace_back(qid, std::move(rec));
  }
  log.sync(entries);
}

void QuestLogService::sync_picks(const std::map<std::uint32_t, net::session::QuestPick>& picks) {
  log.sync_picks(std::map<std::int64_t, Pick>(picks.begin(), picks.end()));
}

void QuestLogService::sync_treasure(const std::map<std::uint32_t, net::session::TreasureSpot>& spots) {
  log.sync_treasure(std::map<std::int64_t, Spot>(spots.begin(), spots.end()));
}

QuestLog* quest_log_of(QuestLogApi* api) {
  auto* s = dynamic_cast<QuestLogService*>(api);
  return s ? &s->log : nullptr;
}

}  // namespace ks2::client::world::quests
