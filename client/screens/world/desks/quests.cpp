// The world screen's quest-state feed: the server's quest snapshot, picks and treasure
// spots taken into the quest log, give-up answers told in the notice box, an open NPC
// page filled again when a push its placeholders read lands, the Messenger's page after
// a hand-over, the spawn layer after a spawn push; and the quests that come by themselves.
#include <array>

#include "client/screens/world/talk.h"
#include "client/screens/world/world.h"
#include "client/shell/app.h"
#include "client/world/quests/defs.h"
#include "core/log.h"
#include "rules/quests/kinds.h"

namespace ks2::client::screens::world {

namespace {
auto logger() {
  return core::log::get("ks2.world");
}

constexpr std::array<std::string_view, 6> PICK_KEYS{
    "{suspects:", "{target:", "{errand:", "{parcel:", "{question:", "{deific:"};
constexpr std::array<std::string_view, 1> TREASURE_KEYS{"{treasure:"};
constexpr std::array<std::string_view, 1> EVENT_KEYS{"{event_"};
constexpr std::array<std::string_view, 1> ZADUD_KEYS{"{zadud_hint}"};
constexpr std::array<std::string_view, 1> RUMOR_KEYS{"{rumor_left}"};
// How long after a hand-over to the Messenger his page may open again by itself.
constexpr double HANDOVER_SECONDS = 5.0;

bool moved(std::uint64_t now, std::int64_t& seen) {
  const auto v = static_cast<std::int64_t>(now);
  if (v == seen) return false;
  seen = v;
  return true;
}
}  // namespace

void WorldScreen::_refresh_page(std::span<const std::string_view> keys) {
  if (!talk) return;
  talk->conversation->_refresh_page(keys);
  talk->sync();
}

void WorldScreen::_poll_quest_state() {
  // 1. The snapshot replaces the whole log: what the dialogue rules read is the server's.
  if (auto snapshot = link->poll_quest_state(); snapshot && app->quest_log) app->quest_log->sync(*snapshot);
  // 2. Give-up answers, oldest first (a snapshot before them has already landed).
  for (const auto& quit : link->take_quest_quits()) {
    const auto defs = cw::quests::load_quests();
    const auto it = defs->find(static_cast<std::int64_t>(quit.quest));
    const std::string name = it != defs->end() ? it->second.name : std::string("the quest");
    const std::string line = rules::quests::quit_line(quit.code, name);
    logger()->info("quest {} give-up answer {}: {}", quit.quest, quit.code, line);
    toast_.show(line);
  }
  // 3. and 4. The picks and the treasure spots, then the pages that show them.
  if (auto picks = link->poll_quest_picks()) {
    if (app->quest_log) app->quest_log->sync_picks(*picks);
    _refresh_page(PICK_KEYS);
  }
  if (auto spots = link->poll_quest_treasure()) {
    if (app->quest_log) app->quest_log->sync_treasure(*spots);
    _refresh_page(TREASURE_KEYS);
  }
  // 5. and 6. The event state and the hint line.
  if (moved(link->events_version(), _events_seen)) _refresh_page(EVENT_KEYS);
  if (moved(link->zadud_version(), _zadud_seen)) _refresh_page(ZADUD_KEYS);
  // 7. The player's rumours: the first change after a hand-over consumes it.
  if (moved(link->my_rumors_version(), _my_rumors_seen) && talk) {
    auto& conv = *talk->conversation;
    const auto giver = std::exchange(conv._rumor_give_npc, std::nullopt);
    const bool page_shows =
        conv.dialog && conv._dialog_npc && conv._dialog_text_raw.find(RUMOR_KEYS[0]) != std::string::npos;
    if (page_shows) {
      _refresh_page(RUMOR_KEYS);
    } else if (giver && giver->first && giver->second > cw::talk::Conversation::_now_s() - HANDOVER_SECONDS &&
               !conv.dialog && !battle && link->has_my_rumors()) {
      conv._open_node(giver->first, conv._messenger_node(giver->first));
      talk->sync();
    }
  }
  // 8. The spawn sets.
  _poll_spawns();
}

void WorldScreen::_check_auto_quests() {
  if (!app->quest_log) return;
  const std::int64_t level = link->level().value_or(0);
  if (level == 0) return;  // nothing before the status table has arrived
  const std::tuple key{level, app->quest_log->entry_count(), app->quest_log->synced()};
  if (_auto_quest_key == key) return;
  _auto_quest_key = key;
  // The log sends each automatic quest once: a refusal (a snapshot without it) changes
  // the key, but asks nothing again.
  for (const std::string& line : app->quest_log->auto_accept(level)) {
    logger()->info("quest notice: {}", line);
    toast_.show(line, QUEST_NOTICE_HOLD);
  }
}

}  // namespace ks2::client::screens::world
