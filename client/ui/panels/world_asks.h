// What the in-world windows ask of the world screen that hosts them: the purchase of an
// Item Mall row (the count box and the buy request), the confirm box of a quest given
// up, and the feed line of a skill that went up a level. The world screen implements it;
// a window finds it through its manager's world (or the application's active screen) and
// treats a world without it as unavailable.
#pragma once

#include <cstdint>
#include <string>

namespace ks2::client {
class App;
}

namespace ks2::client::ui {

class Window;
class Toast;

class WorldAsks {
 public:
  virtual ~WorldAsks() = default;
  // Starts buying the row that sells `item_type` on mall tab `tab`; true when a box
  // opened (false while a fight or a dialogue box is up, or when the row is gone, not yet
  // sold or priced in nothing).
  virtual bool ask_mall_currency(std::int64_t tab, std::int64_t item_type) = 0;
  // Asks whether to give up the quest; true when the confirm box opened.
  virtual bool confirm_quit_quest(std::int64_t quest_id, const std::string& name) = 0;
  // The report of an upgrade that raised a skill to `level`, which took `talent` points.
  virtual void msg_skill_level(const std::string& name, std::int64_t level, std::int64_t talent) = 0;
  // Enters the add-friend click mode (every window closes, the pointer becomes the
  // add-friend cursor, the next click on a player asks to add them); false when the world
  // has no such mode.
  virtual bool enter_friend_mode() { return false; }
};

// The world that hosts `window`: its manager's world, else the application's active
// screen, when that implements WorldAsks; nothing otherwise.
WorldAsks* world_asks(const Window& window);
// The notice box of that world (or of the active screen); nothing when there is none.
Toast* notice_box(const Window& window);

}  // namespace ks2::client::ui
