// The world screen's chat bar: the one-line input under the chat box, its channel tab and
// channel menu, the nine diamonds, the face picker, the item and pet links, and the
// sending of a finished line through the session; and its drawing over the toolbar.
//
// The bar reaches the rest of the world only through a ChatHost (the windows, the HUD's
// tab, the chat window, the notice box, the session), so that tests drive it with fakes.
// The world screen owns one bar and plugs it into its input and drawing hooks (chat.cpp).
//
// The line counts characters (code points) against CHAT_MAX_TEXT and its wire form
// (every link in the form that is sent) in bytes against the 240 bytes a SAY carries: a
// key, a face or a link that would pass either is refused, so nothing is cut at the
// send. Each link remembers where in the line it stands, so two links of one shown form
// stay two links.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/net/session/state.h"
#include "client/shell/events.h"
#include "client/ui/emoticons/picker.h"

namespace ks2::client::screens::world {

// What the chat bar asks of the world that hosts it. Every answer has a harmless default,
// the one a world without that part gives.
class ChatHost {
 public:
  virtual ~ChatHost() = default;

  // ---- Whether the keys are the line's
  virtual bool talk_open() const { return false; }
  virtual bool in_fight() const { return false; }
  // The fight has its skill list, bag or pet window open.
  virtual bool fight_choosing() const { return false; }
  // An open window types into a field of its own.
  virtual bool windows_want_keys() const { return false; }
  // The keys of the open windows (none without a window manager).
  virtual std::vector<std::string> open_windows() const { return {}; }
  virtual bool window_covers(Point pos) const { return false; }
  virtual void blur_windows() {}
  virtual void toggle_window(std::string_view key) {}

  // ---- The HUD's tab
  virtual bool has_hud() const { return false; }
  virtual bool hud_covers(Point pos) const { return false; }
  virtual std::optional<std::string> hud_hit(Point pos) const { return std::nullopt; }
  // The chosen tab's index (0 to 7); 0 without a HUD.
  virtual int channel() const { return 0; }
  virtual void set_channel(int index) {}
  // The character is a Game Moderator (the server's last clock push says so).
  virtual bool is_gm() const { return false; }

  // ---- The chat window
  virtual bool chat_hidden() const { return false; }
  virtual void chat_toggle_hidden() {}
  // The new state: true when paused.
  virtual bool chat_toggle_freeze() { return false; }
  // The new number of extra rows of the transparent box.
  virtual int chat_grow_box() { return 0; }
  virtual void chat_scroll_by(int n) {}
  virtual std::optional<std::pair<std::string, std::uint32_t>> pm_target() const { return std::nullopt; }
  // Draws the transparent box at `rect` (with its tint when `fill`).
  virtual void draw_chat_box(SDL_Surface* surface, const SDL_Rect& rect, bool fill) {}

  // ---- The rest of the world
  virtual void notice(std::string_view text) {}
  // Sends one SAY (false when nothing went out).
  virtual bool say(std::uint32_t channel, std::string_view text, std::string_view target) { return false; }
  // Appends lines to the session's chat log and raises its version once.
  virtual void append_chat(std::vector<net::session::ChatLine> lines) {}
  // The window layer's millisecond clock (the caret and the faces blink on it).
  virtual std::uint64_t millis() const;
  virtual std::optional<Point> mouse() const { return std::nullopt; }
};

// A client-made System line: channel System, no speaker, the name "System".
net::session::ChatLine local_system_line(std::string text);
// A name from the server as it may stand in a line of `#` markup: every "#" removed.
std::string markup_safe(std::string_view name);

// A link put into the line: its shown and wire forms and where it starts (in bytes).
struct LinkDraft {
  std::string shown;
  std::string wire;
  std::size_t at = 0;
  friend bool operator==(const LinkDraft&, const LinkDraft&) = default;
};

class ChatBar {
 public:
  static constexpr int CHAT_MAX_TEXT = 200;
  // The bytes a SAY's text carries.
  static constexpr std::size_t CHAT_MAX_BYTES = 240;
  static constexpr int MAX_LINKS = 3;
  static constexpr std::size_t LINK_NAME_MAX = 40;
  static constexpr SDL_Rect INPUT_FIELD{62, 568, 333, 20};
  static constexpr SDL_Rect CHAT_BOX_WORLD{0, 456, 396, 79};
  static constexpr SDL_Rect CHAT_BOX_BATTLE{6, 456, 344, 82};
  static constexpr std::pair<int, int> CHAT_PICKER_ANCHOR{4, 531};
  static constexpr int FACE_BUTTON = 4;
  static constexpr int MENU_ROW_H = 18;
  static constexpr int CARET_MS = 500;
  static constexpr int CARET_ROOM = 8;  // the field's width less this holds the line and its caret
  static constexpr std::string_view NO_ROOM = "No room for another link.";
  static constexpr std::string_view PAUSED = "Chat paused.";
  static constexpr std::string_view FOLLOWS = "Chat follows again.";

  explicit ChatBar(ChatHost& host) : host_(host) {}

  // ---- Input
  bool _chat_key(const Event& event);
  void _chat_focus_click(const Event& event);
  bool _chat_auto();
  bool _chat_click(const Event& event);
  void _chat_button(int n);
  bool link_to_chat(std::string_view kind, std::int64_t ref, std::string_view name);
  void _chat_send();
  std::uint32_t _chat_channel_id() const;
  void _chat_local_system(std::string text);
  // Escape outside a fight with the line closed: closes the picker and the menu; true
  // when one was open.
  bool _chat_escape();
  bool _line_free() const;

  // ---- Drawing (chat_draw.cpp)
  void _draw_chat(SDL_Surface* surface, bool battle = false);
  void _draw_channel_menu(SDL_Surface* surface);
  // The end of the line that fits the field with its caret (cut from the left).
  const std::string& _shown();
  // What the bar's next draw depends on; nothing while it moves by itself (the caret
  // blinks, the picker's faces play).
  std::optional<std::string> look() const;

  // ---- Fields
  bool chat_typing = false;
  std::string chat_text;
  bool chat_auto = true;
  std::optional<std::set<std::string>> _chat_windows_seen;
  std::vector<LinkDraft> chat_link_drafts;
  std::unique_ptr<ui::emoticons::EmoticonPicker> chat_picker;
  bool chat_menu_open = false;
  std::vector<std::pair<SDL_Rect, int>> chat_menu_rects;

 private:
  // The bytes the line would go out as, were `extra` appended (links in wire form).
  std::size_t _wire_bytes(std::size_t extra) const;
  // Appends typed text when it fits both limits; false (nothing changed) otherwise.
  bool _append(std::string_view text);
  void _close_picker() { chat_picker.reset(); }

  ChatHost& host_;
  // The trim's last answer: for this text, this shown end.
  std::optional<std::string> shown_for_;
  std::string shown_text_;
};

}  // namespace ks2::client::screens::world
