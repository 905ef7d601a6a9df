// The chat bar's input: the keys the line takes, when a key opens it by itself, the
// presses that move the keys between the line and the windows, the channel menu, the
// face picker and the input field, the nine diamonds, the links, and the send.
#include "client/screens/world/chat.h"

#include <algorithm>

#include "client/screens/hud.h"
#include "client/screens/world/world.h"
#include "client/ui/clock.h"
#include "client/ui/emoticons/codes.h"
#include "core/log.h"
#include "core/text.h"
#include "rules/chat/chat.h"

namespace ks2::client::screens::world {

namespace {

auto logger() {
  return core::log::get("ks2.world.chat");
}

// The right and bottom edges lie outside, so INPUT_FIELD takes x from 62 to 394 and y from 568 to
// 587, and two rows that touch never share a point.
bool inside(const SDL_Rect& r, Point p) {
  return p.x >= r.x && p.x < r.x + r.w && p.y >= r.y && p.y < r.y + r.h;
}

bool alt_gr(std::uint16_t mod) {
  return (mod & (KMOD_RALT | KMOD_MODE)) != 0;
}

// A chord types nothing: Ctrl or the left Alt without AltGr (AltGr types a character:
// the right Alt on Linux keyboards, Ctrl with the right Alt on Windows ones), or Meta.
bool chord(std::uint16_t mod) {
  if (mod & KMOD_GUI) return true;
  if (alt_gr(mod)) return false;
  return (mod & (KMOD_CTRL | KMOD_LALT)) != 0;
}

bool enter_key(std::int32_t key) {
  return key == SDLK_RETURN || key == SDLK_KP_ENTER;
}

}  // namespace

std::uint64_t ChatHost::millis() const {
  return ui::clock::ticks();
}

net::session::ChatLine local_system_line(std::string text) {
  net::session::ChatLine line;
  line.channel = rules::chat::SYSTEM;
  line.from_id = 0;
  line.from_name = "System";
  line.text = std::move(text);
  return line;
}

std::string markup_safe(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  // Dropping single bytes cannot break a UTF-8 character: "#" is ASCII and its byte never occurs
  // inside a longer sequence.
  for (char c : name)
    if (c != '#') out.push_back(c);
  return out;
}

// ---- The line ---------------------------------------------------------------------------

bool ChatBar::_line_free() const {
  if (host_.talk_open()) return false;
  if (host_.windows_want_keys()) return false;
  // In a fight the line may open until the skill list, bag or pet window is up. _chat_key asks
  // this just to open the line; an open one keeps its keys.
  return !host_.in_fight() || !host_.fight_choosing();
}

// Starts from the line as shown and adds what each link grows by when sent. A line of just
// "#I[Sword]#e" is 11 bytes, but goes out as "#I57[Sword]#e", so it counts 13. The difference
// cannot wrap below zero, since link_to_chat builds the wire form as the shown form plus the
// reference.
std::size_t ChatBar::_wire_bytes(std::size_t extra) const {
  std::size_t n = chat_text.size() + extra;
  for (const LinkDraft& d : chat_link_drafts) n += d.wire.size() - d.shown.size();
  return n;
}

// Takes the text one character at a time: unprintable ones are skipped, and the first that would
// pass a limit ends the loop, with those before it kept. Text is added at the end alone, which
// keeps the byte offsets in chat_link_drafts true.
bool ChatBar::_append(std::string_view text) {
  bool any = false;
  for (char32_t c : core::text::to_u32(text)) {
    if (!core::text::is_printable(c)) continue;
    const std::string one = core::text::from_code_point(c);
    if (core::text::length(chat_text) >= static_cast<std::size_t>(CHAT_MAX_TEXT) ||
        _wire_bytes(one.size()) > CHAT_MAX_BYTES)
      break;
    chat_text += one;
    any = true;
  }
  return any;
}

bool ChatBar::_chat_key(const Event& event) {
  if (event.type != EventType::KEYDOWN) return false;
  // The world's hotkeys act on the world even while the line is open (not in a fight).
  if (!host_.in_fight() && _hotkey(event)) return false;
  const bool typing_text = !event.unicode.empty() && !chord(event.mod);
  if (chat_typing) {
    // Escape throws the line away. The drafts must go with the text, as their offsets point into
    // it.
    if (event.key == SDLK_ESCAPE) {
      chat_typing = false;
      chat_text.clear();
      _close_picker();
      chat_link_drafts.clear();
    } else if (enter_key(event.key)) {
      _chat_send();
    } else if (event.key == SDLK_BACKSPACE) {
      // The newest link goes whole when it ends the line; else the last character.
      if (!chat_link_drafts.empty() &&
          chat_link_drafts.back().at + chat_link_drafts.back().shown.size() == chat_text.size()) {
        chat_text.resize(chat_link_drafts.back().at);
        chat_link_drafts.pop_back();
      } else {
        chat_text = core::text::drop_last(chat_text);
      }
    } else if (typing_text) {
      (void)_append(event.unicode);
    }
    // An open line swallows every key that gets this far, even one that changed nothing, so that
    // typing does not also work something else.
    return true;
  }
  if (!_line_free()) return false;
  if (enter_key(event.key)) {
    chat_typing = true;
    return true;
  }
  // Asked before the typing test because the call also records which windows are open; every key
  // that reaches here keeps that record fresh.
  const bool may_open = _chat_auto();
  if (!may_open || !typing_text) return false;
  const std::u32string typed = core::text::to_u32(event.unicode);
  // A space or an unprintable character does not open a closed line, though a space is accepted
  // once it is open.
  if (typed.empty() || !core::text::is_printable(typed.front()) || core::text::is_space(typed.front()))
    return false;
  chat_typing = true;
  (void)_append(event.unicode);
  return true;
}

// Keeps a switch for whether typing may open the line by itself. With no windows open it is on; a
// window not seen at the last call turns it off; closing one of several leaves it as it was. On
// the first call there is nothing to compare with, so windows already open change nothing.
bool ChatBar::_chat_auto() {
  const std::vector<std::string> keys = host_.open_windows();
  std::set<std::string> now(keys.begin(), keys.end());
  if (now.empty()) {
    chat_auto = true;
  } else if (_chat_windows_seen) {
    const bool opened = std::any_of(now.begin(), now.end(),
                                    [&](const std::string& k) { return !_chat_windows_seen->contains(k); });
    if (opened) chat_auto = false;
  }
  _chat_windows_seen = std::move(now);
  return chat_auto;
}

void ChatBar::_chat_focus_click(const Event& event) {
  if (event.type != EventType::MOUSEBUTTONDOWN || !event.pos) return;
  (void)_chat_auto();
  if (host_.window_covers(*event.pos)) {
    // The window's field takes the keys; the line keeps its text and its links.
    chat_auto = false;
    chat_typing = false;
    return;
  }
  // A press on the HUD moves the keys neither way, so its buttons can be used in the middle of a
  // line.
  if (host_.hud_covers(*event.pos)) return;
  // Holds although windows are still open: _chat_auto has just recorded them above, so the next
  // key does not take them for new ones and switch this off again.
  chat_auto = true;
  host_.blur_windows();
}

bool ChatBar::_chat_click(const Event& event) {
  if (event.type != EventType::MOUSEBUTTONDOWN || event.button != SDL_BUTTON_LEFT || !event.pos) return false;
  const Point p = *event.pos;
  if (chat_menu_open) {
    for (const auto& [rect, index] : chat_menu_rects) {
      if (!inside(rect, p)) continue;
      const int cid = hud::TAB_CHANNEL_IDS[static_cast<std::size_t>(std::clamp(index, 0, 7))];
      if (cid != static_cast<int>(rules::chat::SYSTEM) || host_.is_gm()) host_.set_channel(index);
      break;
    }
    // With the menu open, any left press closes it and goes no further, whether it chose a row,
    // met the barred System row or fell outside.
    chat_menu_open = false;
    return true;
  }
  if (chat_picker) {
    if (const auto code = chat_picker->at({p.x, p.y})) {
      const std::string token = ui::emoticons::token(*code);
      // A face goes in only with room for a three-character code.
      if (core::text::length(chat_text) < static_cast<std::size_t>(CHAT_MAX_TEXT - 3) &&
          _wire_bytes(token.size()) <= CHAT_MAX_BYTES)
        chat_text += token;
      // The press counts as taken and the line opens even when the face had no room and was left
      // out.
      chat_typing = true;
      return true;
    }
    if (inside(chat_picker->rect, p)) return true;
    // A press on the face button leaves the picker open here, because _chat_button toggles it:
    // closed now, it would be opened again by the same press. A press elsewhere closes the picker
    // and still goes on to the input field test.
    if (host_.hud_hit(p) != "quick" + std::to_string(FACE_BUTTON)) _close_picker();
  }
  if (inside(INPUT_FIELD, p)) {
    chat_typing = true;
    return true;
  }
  return false;
}

bool ChatBar::_chat_escape() {
  const bool any = chat_picker || chat_menu_open;
  _close_picker();
  chat_menu_open = false;
  return any;
}

// ---- The diamonds ------------------------------------------------------------------------

void ChatBar::_chat_button(int n) {
  switch (n) {
    case 0:
      host_.chat_toggle_hidden();
      break;
    case 1:
      host_.toggle_window("historylog");
      break;
    case FACE_BUTTON:
      if (chat_picker) {
        _close_picker();
      } else {
        chat_picker = std::make_unique<ui::emoticons::EmoticonPicker>(CHAT_PICKER_ANCHOR);
      }
      break;
    case 5:
      host_.notice(host_.chat_toggle_freeze() ? PAUSED : FOLLOWS);
      break;
    // The box changes size before the hidden test, so the step counts in both states and just the
    // notice is left out.
    case 6: {
      const int extra = host_.chat_grow_box();
      if (host_.chat_hidden()) break;
      host_.notice(extra != 0 ? "Chat box: " + std::to_string(extra) + " extra lines."
                              : "Chat box: normal size.");
      break;
    }
    case 7:
      host_.chat_scroll_by(1);
      break;
    case 8:
      host_.chat_scroll_by(-1);
      break;
    default:
      break;  // 2 and 3 do nothing
  }
}

// ---- Links and the send --------------------------------------------------------------------

bool ChatBar::link_to_chat(std::string_view kind, std::int64_t ref, std::string_view name) {
  if (kind != "I" && kind != "P") {
    logger()->warn("a chat link of kind '{}' is no item or pet link; nothing put in", kind);
    return false;
  }
  // A "]" or "#" in the name would end the link's markup early. They go before the cut, so they
  // use up none of LINK_NAME_MAX.
  std::string clean;
  for (char c : core::text::to_valid_utf8(name))
    if (c != ']' && c != '#') clean.push_back(c);
  clean = core::text::prefix(clean, LINK_NAME_MAX);
  const std::string shown = "#" + std::string(kind) + "[" + clean + "]#e";
  const std::string wire = "#" + std::string(kind) + std::to_string(ref) + "[" + clean + "]#e";
  // Measured before the draft is stored, so the new link counts once, at its full wire length.
  const bool room =
      chat_link_drafts.size() < static_cast<std::size_t>(MAX_LINKS) &&
      core::text::length(chat_text) + core::text::length(shown) <= static_cast<std::size_t>(CHAT_MAX_TEXT) &&
      _wire_bytes(wire.size()) <= CHAT_MAX_BYTES;
  if (!room) {
    host_.notice(NO_ROOM);
    return false;
  }
  // The offset is the line's length before the link is added, which is where its shown form will
  // start; storing it after the append would point past the link.
  chat_link_drafts.push_back({shown, wire, chat_text.size()});
  chat_text += shown;
  chat_typing = true;
  return true;
}

std::uint32_t ChatBar::_chat_channel_id() const {
  if (!host_.has_hud()) return rules::chat::LOCAL;
  const int index = std::clamp(host_.channel(), 0, static_cast<int>(hud::TAB_CHANNEL_IDS.size()) - 1);
  return static_cast<std::uint32_t>(hud::TAB_CHANNEL_IDS[static_cast<std::size_t>(index)]);
}

void ChatBar::_chat_local_system(std::string text) {
  host_.append_chat({local_system_line(std::move(text))});
}

void ChatBar::_chat_send() {
  // Each link's wire form goes where its own shown form stands (newest first, so the
  // places of the older ones hold).
  std::string text = chat_text;
  // Going from the first link on, a wire form two bytes longer would push the next link from byte
  // 12 to 14, and its stored offset would miss it.
  for (auto it = chat_link_drafts.rbegin(); it != chat_link_drafts.rend(); ++it) {
    if (text.compare(it->at, it->shown.size(), it->shown) == 0)
      text.replace(it->at, it->shown.size(), it->wire);
  }
  // Stripped after the links are swapped, since their offsets count from the start of the
  // unstripped line.
  text = core::text::strip(text);
  // The bar is emptied before the checks below, so a line refused for its channel or not sent is
  // gone, not kept for another try. Enter on a blank line simply closes it.
  chat_text.clear();
  chat_typing = false;
  _close_picker();
  chat_link_drafts.clear();
  if (text.empty()) return;
  const std::uint32_t channel = _chat_channel_id();
  std::string target;
  if (channel == rules::chat::PM) {
    const auto to = host_.pm_target();
    if (!to) {
      _chat_local_system(std::string(rules::chat::NO_TARGET));
      return;
    }
    target = to->first;
  }
  if (channel == rules::chat::SYSTEM && !host_.is_gm()) {
    _chat_local_system(std::string(rules::chat::NOT_GM));
    return;
  }
  // A failed send leaves a log entry; nothing is added to the chat for it here, unlike the two
  // refusals above.
  if (!host_.say(channel, text, target)) logger()->info("a chat line on channel {} did not go out", channel);
}

}  // namespace ks2::client::screens::world
