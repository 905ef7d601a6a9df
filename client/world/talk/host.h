// What the talk asks of the world screen, cut by concern: the boxes it shows (the talk box
// and the lottery ticket's box), the player's walk and figures, the screen around it
// (sounds, notices, windows), and the flows a choice hands over to. The pages hold the
// boxes; `TalkHost` is all of them at once, the one thing the world screen's side and the
// tests' fakes implement.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/world/npc.h"
#include "core/json.h"

namespace ks2::client::world::dialog {
class DialogWindow;
}
namespace ks2::client::ui {
class Window;
}

namespace ks2::client::world::talk {

using core::Json;
using npc::NPCRef;

// What the lottery ticket box (a talk box with a grid of faces revealed a row per pick)
// offers the dispatch.
class LotteryBox {
 public:
  virtual ~LotteryBox() = default;
  virtual bool done() const = 0;    // the third row is out and the outcome shown
  virtual bool answer() const = 0;  // the server's answer has landed
  virtual std::int64_t tier() const = 0;
  virtual bool won() const = 0;
  virtual std::int64_t slot() const = 0;
  virtual std::vector<Json> choices() const = 0;
  // Reveals the next row once the answer has landed; false (nothing changed) before.
  virtual bool next() = 0;
  virtual void clear_result() = 0;
};

// The boxes the talk shows: the talk box and the lottery ticket's box.
class BoxHost {
 public:
  virtual ~BoxHost() = default;
  // The lottery box (a DialogWindow that is a LotteryBox); null while it is not built.
  virtual std::unique_ptr<dialog::DialogWindow> make_lottery_box(std::int64_t slot, std::string_view title);
  // A new talk box for the NPC (nothing: a box without NPC), the filled text and the labels.
  virtual std::unique_ptr<dialog::DialogWindow> make_box(const NPCRef& npc, std::string_view text,
                                                         const std::vector<std::string>& labels,
                                                         std::optional<std::string> title) = 0;
};

// The player as the talk moves and reads it: the walk and the figures.
class PlayerHost {
 public:
  virtual ~PlayerHost() = default;
  // Drops the walk goal and its path.
  virtual void clear_target() {}
  // Ends hold-to-walk.
  virtual void end_hold() {}
  // The world screen's own sprite stands (when there is one).
  virtual void stand() {}
  // Sets the click-to-move goal at a map point.
  virtual void walk_to(double x, double y) {}
  virtual std::pair<double, double> position() const { return {0.0, 0.0}; }
  virtual std::int64_t level() const { return 0; }
  virtual std::int64_t reborn() const { return 0; }
  virtual std::int64_t cls() const { return 0; }
  virtual std::int64_t gender() const { return 0; }
  // Following a party leader.
  virtual bool following() const { return false; }
};

// The world screen around the talk: sounds, notices, what holds the screen, the zone's
// NPCs, the live events and the windows.
class ScreenHost {
 public:
  virtual ~ScreenHost() = default;
  virtual void play_effect(std::string_view name) {}
  // The notice box; nothing: its default hold.
  virtual void notice(std::string_view line, std::optional<double> seconds = std::nullopt) {}
  // Whether a fight holds the screen (boxes that wait for a quiet moment stay shut).
  virtual bool fighting() const { return false; }
  // Whether a click mode holds the screen's input (boxes that wait stay shut too).
  virtual bool picking() const { return false; }
  // The live events and the moderator flag the event conditions test.
  virtual Json event_view() const { return Json::object(); }
  // The heal sparkle on the player.
  virtual void heal_effect() {}
  // The item jingle.
  virtual void obtained_item() {}
  // The window of `key`, built on first ask but not opened; null without a window manager
  // or for a key that names no window.
  virtual ui::Window* window(std::string_view key) { return nullptr; }
  virtual bool window_open(std::string_view key) const { return false; }
  // The zone's NPCs in the layer's order; nothing before the zone's NPCs are built.
  virtual std::optional<std::vector<NPCRef>> zone_npcs() const { return std::nullopt; }
  // Puts the window of `key` on screen through the window manager (its opening hook runs)
  // and gives it; null when there is no window manager or the key names no window.
  virtual ui::Window* open_window(std::string_view key) { return nullptr; }
};

// The world screen's flows a choice or an answer hands over to.
class FlowHost {
 public:
  virtual ~FlowHost() = default;
  // The enlist and redeem pages (held for their answers), the character's deletion and
  // rebirth; a host without a world screen leaves them alone.
  virtual void request_enlist(const Json& record) {}
  virtual void request_redeem(const Json& record) {}
  virtual void begin_delete() {}
  virtual void ask_reborn(const Json& record) {}
  // The bank teller's job at an NPC ("vault", "deposit", "withdraw" ...).
  virtual void bank_start(std::string_view kind, std::int64_t npc_id);
  // The throw-away confirm box with the server's question.
  virtual void confirm_dispose(std::string_view words);
  // The boxes of the item-use flows: the mall count, the spot-teleport pages, the store's
  // bank box, a lottery ticket's box, and the teleport to a spot.
  virtual void ask_mall_count(const Json& buy);
  virtual void confirm_windseeker(std::int64_t slot, std::int64_t item_type, std::int64_t page);
  virtual void confirm_windseeker_spot(std::int64_t slot, std::int64_t item_type, std::int64_t level,
                                       std::optional<std::int64_t> page);
  virtual void store_bank_box(std::int64_t slot, std::int64_t item_type);
  virtual void open_ticket(std::int64_t slot);
  virtual void request_teleport(const Json& spot);
};

// What the conversation asks of the world screen: every interface above.
class TalkHost : public BoxHost, public PlayerHost, public ScreenHost, public FlowHost {};

}  // namespace ks2::client::world::talk
