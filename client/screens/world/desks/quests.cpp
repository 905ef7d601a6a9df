// The quest desk: the quest-state feed and the quests that come by themselves.
#include "client/screens/world/desks/quests.h"

#include <array>

#include "client/screens/world/talk.h"
#include "client/screens/world/world.h"
#include "client/shell/app.h"
#include "client/world/quests/defs.h"
#include "core/peer_log.h"
#include "rules/quests/kinds.h"

namespace ks2::client::screens::world {

namespace {
// The quests' names and lines may be a synced overlay's: the server's words.
const core::log::PeerLog& quest_lines() {
  static const core::log::PeerLog log("ks2.world", "quest notices");
  return log;
}

constexpr std::array<std::string_view, 6> PICK_KEYS{
    "{suspects:", "{target:", "{errand:", "{parcel:", "{question:", "{deific:"};
constexpr std::array<std::string_view, 1> TREASURE_KEYS{"{treasure:"};
constexpr std::array<std::string_view, 1> EVENT_KEYS{"{event_"};
constexpr std::array<std::string_view, 1> ZADUD_KEYS{"{zadud_hint}"};
constexpr std::array<std::string_view, 1> RUMOR_KEYS{"{rumor_left}"};
// How long after a hand-over to the Messenger his page may open again by itself.
constexpr double HANDOVER_SECONDS = 5.0;

constexpr std::array TAKERS{net::session::Taker::QuestLog};

bool moved(std::uint64_t now, std::int64_t& seen) {
  const auto v = static_cast<std::int64_t>(now);
  if (v == seen) return false;
  seen = v;
  return true;
}
}  // namespace

std::span<const net::session::Taker> QuestDesk::takers() const {
  return TAKERS;
}

void QuestDesk::refresh_page(std::span<const std::string_view> keys) {
  auto& talk = world_.talk;
  if (!talk) return;
  talk->conversation->_refresh_page(keys);
  talk->sync();
}

bool QuestDesk::take(net::session::Taker, double) {
  auto& link = world_.link;
  auto& app = world_.app;
  auto& talk = world_.talk;
  // 1. The snapshot replaces the whole log: what the dialogue rules read is the server's.
  if (auto snapshot = link->take_quest_state(); snapshot && app->quest_log) app->quest_log->sync(*snapshot);
  // 2. Give-up answers, oldest first (a snapshot before them has already landed).
  for (const auto& quit : link->take_quest_quits()) {
    const auto defs = cw::quests::load_quests();
    const auto it = defs->find(static_cast<std::int64_t>(quit.quest));
    const std::string name = it != defs->end() ? it->second.name : std::string("the quest");
    const std::string line = rules::quests::quit_line(quit.code, name);
    quest_lines().info("quest {} give-up answer {}: {}", quit.quest, quit.code, line);
    world_.toast_.show(line);
  }
  // 3. and 4. The picks and the treasure spots, then the pages that show them.
  if (auto picks = link->take_quest_picks()) {
    if (app->quest_log) app->quest_log->sync_picks(*picks);
    refresh_page(PICK_KEYS);
  }
  if (auto spots = link->take_quest_treasure()) {
    if (app->quest_log) app->quest_log->sync_treasure(*spots);
    refresh_page(TREASURE_KEYS);
  }
  // 5. and 6. The event state and the hint line.
  if (moved(link->events_version(), events_seen_)) refresh_page(EVENT_KEYS);
  if (moved(link->zadud_version(), zadud_seen_)) refresh_page(ZADUD_KEYS);
  // 7. The player's rumours: the first change after a hand-over consumes it.
  if (moved(link->my_rumors_version(), my_rumors_seen_) && talk) {
    auto& conv = *talk->conversation;
    const auto giver = conv.answers().rumor_give_npc().take();
    const bool page_shows = conv.pages().box() && conv.pages().npc() &&
                            conv.pages().text_raw().find(RUMOR_KEYS[0]) != std::string::npos;
    if (page_shows) {
      refresh_page(RUMOR_KEYS);
    } else if (giver && giver->first && giver->second > cw::talk::NpcTalk::_now_s() - HANDOVER_SECONDS &&
               !conv.pages().box() && !world_.battle && link->has_my_rumors()) {
      conv._open_node(giver->first, conv._messenger_node(giver->first));
      talk->sync();
    }
  }
  // 8. The spawn sets.
  world_._sync_spawns();
  return true;
}

void QuestDesk::check_auto_quests() {
  auto& app = world_.app;
  if (!app->quest_log) return;
  const auto& link = world_.link;
  const std::int64_t level = link->level().value_or(0);
  if (level == 0) return;  // nothing before the status table has arrived
  const std::tuple key{level, app->quest_log->entry_count(), app->quest_log->synced()};
  if (auto_quest_key_ == key) return;
  auto_quest_key_ = key;
  // The log sends each automatic quest once: a refusal (a snapshot without it) changes
  // the key, but asks nothing again.
  for (const std::string& line : app->quest_log->auto_accept(level)) {
    quest_lines().info("quest notice: {}", line);
    world_.toast_.show(line, WorldScreen::QUEST_NOTICE_HOLD);
  }
}

}  // namespace ks2::client::screens::world
