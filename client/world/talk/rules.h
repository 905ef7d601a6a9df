// Rules other modules own, as the talk asks them: the dialogue conditions and the quiz,
// quest accept and advance, the quest log's placeholders, rumour lines and the guild tables.
// The stand-ins here answer as plainly as they can until those modules take them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/world/quests/placeholders.h"
#include "core/json.h"

namespace ks2::client::world::talk {

namespace quests = client::world::quests;
using core::Json;

// The values the dialogue conditions are tested against, collected afresh for each test.
struct TalkContext {
  std::int64_t cls = 0, gender = 0, level = 0, reborn = 0, npc_id = 0;
  Json state = Json::object();   // PageLink::condition_state()
  Json events = Json::object();  // ScreenHost::event_view()
};

// The quest log's part of each placeholder filling, in the order the page filling calls them.
enum class Expander {
  suspects,
  errand,
  treasure,
  hunt,
  fetch,
  events,
  mentor,
  forging,
  mute,
  pet_bond,
  pet_defile,
  pvp,
  deific,
  deific_board
};

// Rules other modules own: the dialogue conditions and the quiz (evaluated over quest_log()),
// quest accept and advance (refused here: no quest log takes them), the placeholders,
// rumour lines and the guild tables.
class TalkRules {
 public:
  virtual ~TalkRules() = default;
  // The `node` of the first start rule whose conditions hold; nothing when none holds or
  // the first that holds names no page.
  virtual std::optional<std::string> resolve_start(const Json& dialogue, const TalkContext& ctx);
  // The page's choices whose conditions hold, in page order.
  virtual std::vector<Json> visible_choices(const Json& node, const TalkContext& ctx);
  // Each `quiz` choice becomes one choice per answer of its quest's question.
  virtual std::vector<Json> expand_quiz(std::vector<Json> choices);
  // Each says whether the step was taken (or asked of the server); false while nothing
  // can take it, so that no success line follows.
  virtual bool accept(std::int64_t quest_id);
  virtual bool advance(std::int64_t quest_id, std::int64_t answer);
  // One quest-log placeholder step: the text with that step's placeholders filled from
  // quest_log() and session().
  virtual std::string expand(Expander which, std::string text);
  // The quest log the conditions, quiz lines and placeholders read (an empty one here) and
  // the session the placeholders read (none here).
  virtual const quests::QuestLog& quest_log() const;
  virtual const net::Session* session() const { return nullptr; }
  // What a listener says of a rumour: the rumour table's line, else the general line.
  virtual std::string rumor_line(std::int64_t item, std::string_view name);
  // The shown name of an item type.
  virtual std::string item_name(std::int64_t item_type);
  // Display names of the blessing rows and of the gods, by index.
  virtual std::vector<std::string> row_names() const;
  // The gods' names from the guild rules' table ("God of War"), by index.
  virtual std::vector<std::string> god_names() const;
};

}  // namespace ks2::client::world::talk
