// The application's quest log: the QuestLog behind the shell's QuestLogApi, reporting
// through the app's current session and reading it for the rows' mentor placeholders.
#pragma once

#include "client/shell/services.h"
#include "client/world/quests/log.h"

namespace ks2::client {
class App;
}

namespace ks2::client::world::quests {

class QuestLogService final : public QuestLogApi {
 public:
  // `app` nothing: a local log that sends nothing.
  explicit QuestLogService(App* app = nullptr);

  std::vector<QuestRow> window_rows(std::string_view category) const override;
  void bind(std::uint32_t char_id) override { log.bind(char_id); }
  void sync(const net::session::QuestLog& snapshot) override;
  void sync_picks(const std::map<std::uint32_t, net::session::QuestPick>& picks) override;
  void sync_treasure(const std::map<std::uint32_t, net::session::TreasureSpot>& spots) override;
  std::vector<std::string> auto_accept(std::int64_t level) override { return log.auto_accept(level); }
  std::size_t entry_count() const override { return log.entries.size(); }
  bool synced() const override { return log.synced; }
  bool accept(std::int64_t quest_id) override { return log.accept(quest_id); }
  std::optional<std::string> advance(std::int64_t quest_id, std::int64_t fight_id,
                                     std::int64_t answer) override {
    return log.advance(quest_id, fight_id, answer);
  }
  std::optional<std::string> treasure_mark(std::int64_t item_type) const override;
  std::string treasure_key() const override;

  QuestLog log;
};

// The QuestLog behind an application's quest log service, or null when it is another kind.
QuestLog* quest_log_of(QuestLogApi* api);

}  // namespace ks2::client::world::quests
