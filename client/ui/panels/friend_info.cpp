// The Status check and the player search.
#include <algorithm>

#include "client/assets/loader.h"
#include "client/gfx/shapes.h"
#include "client/net/session.h"
#include "client/shell/reach.h"
#include "client/ui/chatwindow/chatwindow.h"
#include "client/ui/clock.h"
#include "client/ui/manager.h"
#include "client/ui/panels/friend_windows.h"
#include "client/ui/panels/mail_windows.h"
#include "client/ui/text.h"
#include "core/log.h"
#include "core/text.h"
#include "rules/charnames.h"
#include "rules/friends/bonds.h"
#include "rules/friends/lists.h"
#include "rules/titles.h"

namespace ks2::client::ui::panels {

namespace fr = rules::friends;

// ---- the Status check ----

void FriendInfoWindow::setup() {
  buttons.reset();
  char_id = 0;
  _heads.clear();
}

// Only aims the window. Until the session holds a record with this id, _info answers nothing and
// the window draws "..." for the name.
void FriendInfoWindow::open_for(std::int64_t id, const std::string&) {
  char_id = static_cast<std::uint32_t>(id);
}

// The session keeps one record, which may belong to a character looked up earlier; the id test
// stops that one being drawn or acted on here. The pointer reaches into the session's own
// optional, so fetch it anew for each event or draw and do not store it.
const net::session::FriendInfo* FriendInfoWindow::_info() const {
  const net::Session* s = session_of(*this);
  if (!s || !s->friend_info || s->friend_info->id != char_id) return nullptr;
  return &*s->friend_info;
}

std::string FriendInfoWindow::relation_text(const net::session::FriendInfo& info) {
  std::string word;
  if (info.relation == fr::BUDDY || info.relation == fr::MUTUAL) word = fr::title(info.friendship);
  if (info.relation == fr::GUEST) word = "Guest";
  if (info.relation == fr::BLOCKED) word = "Blocked";
  const std::string state = info.online != 0 ? "Online" : "Offline";
  return word.empty() ? state : word + " (" + state + ")";
}

std::optional<int> FriendInfoWindow::head_index(const net::session::FriendInfo& info) const {
  std::int64_t frames = 0;
  // A sheet that cannot be read counts as no portrait: the exception ends here as a debug line,
  // and the rest of the window still draws.
  try {
    auto* store = reach::assets(app) ? reach::assets(app)->store() : nullptr;
    if (!store) return std::nullopt;
    frames = static_cast<std::int64_t>(store->archive(HEADS).frame_count().value_or(0));
  } catch (const std::exception& e) {
    core::log::get("ks2.ui")->debug("no portraits: {}", e.what());
    return std::nullopt;
  }
  // Also keeps the clamp below valid, since with no frames its upper bound would be -1, under its
  // lower bound of 0.
  if (frames <= 0) return std::nullopt;
  // In 64 bits: a class number from the wire cannot wrap round to a frame.
  std::int64_t index = static_cast<std::int64_t>(info.cls) * 2 + info.gender;
  // Class 3, gender 1 gives 3 * 2 + 1 = 7, and reborn moves it to 15 on a sheet of 16. On a sheet
  // of 8 the step is skipped and it stays at 7.
  if (info.reborn >= 1 && frames >= 16) index += 8;
  // A class the sheet does not cover lands on the last frame: class 20, gender 0 gives 40, which
  // becomes 15 on a sheet of 16.
  return static_cast<int>(std::clamp<std::int64_t>(index, 0, frames - 1));
}

// The map owns the surface, so the pointer holds until setup clears _heads. A null portrait is
// stored as well, so a frame without one is not cut again at every draw.
SDL_Surface* FriendInfoWindow::_head(const net::session::FriendInfo& info) {
  const auto index = head_index(info);
  if (!index) return nullptr;
  auto it = _heads.find(*index);
  if (it == _heads.end())
    it = _heads.emplace(*index, gfx::disc_portrait(sheet_frame(HEADS, *index), PORTRAIT_D)).first;
  return it->second.get();
}

bool FriendInfoWindow::content_event(const Event& event, Point pos) {
  const auto clicked = buttons.event(*this, event, pos);
  const net::session::FriendInfo* info = _info();
  net::Session* s = session_of(*this);
  if (clicked == "update") {
    // Needs only the id, so it works while no record has arrived.
    if (s) s->friend_info_request(char_id);
  } else if (clicked == "pm") {
    if (info) _open_send(*this, char_id, info->name);
  } else if (clicked == "history") {
    // The history can open without a record too; its name is then empty.
    if (char_id != 0) _open_history(*this, char_id, info ? info->name : std::string());
  } else if (clicked == "delete") {
    // Delete asks for a removal, on a blocked character as on a buddy; on a blocked one the
    // server's removal lifts the block as well.
    if (s && info &&
        (info->relation == fr::BUDDY || info->relation == fr::MUTUAL || info->relation == fr::BLOCKED)) {
      s->friend_remove(char_id);
      // Nothing here edits the record the session holds, so it is asked for again after the
      // change; without this the window would go on showing the old relation.
      s->friend_info_request(char_id);
    }
  } else if (clicked == "block") {
    if (s && info) {
      // One button does both: true asks for a block, false lifts it. The direction comes from the
      // record, which is why a missing record sends nothing.
      s->friend_block(char_id, info->relation != fr::BLOCKED);
      s->friend_info_request(char_id);
    }
  } else if (clicked == "add") {
    if (s) {
      s->friend_add(char_id);
      s->friend_info_request(char_id);
    }
  }
  if (clicked) return true;
  // A press on a label is consumed at once although the click is answered only at the release.
  // This holds for any mouse button, while only the left one can start a click.
  return event.type == EventType::MOUSEBUTTONDOWN && buttons.hit(pos).has_value();
}

void FriendInfoWindow::draw_content(SDL_Surface* surface) {
  const net::session::FriendInfo* info = _info();
  const auto box = [](std::string_view key) {
    for (const PaintedLabel& f : F)
      if (f.name == key) return f.box;
    return Rect{};
  };
  // dx moves the box without narrowing it, so a left-aligned text gets its margin while the box
  // keeps its full width.
  const auto put = [&](std::string_view key, const std::string& s, Colour c, std::string_view align, int size,
                       int dx) {
    const Rect b = box(key);
    text::RAW.blit_in(surface, rect_at(b.x + dx, b.y, b.w, b.h).sdl(), s, c, size, align);
  };
  // The buttons are drawn and stay live without a record, so "update" can still ask for one.
  if (!info) {
    value(surface, box("name"), "...", text::DIM, "center");
    buttons.draw(*this, surface);
    return;
  }
  put("id", std::to_string(info->id), text::WHITE, "center", text::SIZE_BODY, 0);
  put("level", std::to_string(info->level), text::WHITE, "center", text::SIZE_BODY, 0);
  put("name", info->name, info->online != 0 ? text::GREEN : text::WHITE, "left", text::SIZE_BODY, 4);
  const auto tc = rules::titles::title_color(info->title, {text::WHITE.r, text::WHITE.g, text::WHITE.b});
  put("title", rules::titles::title_line(info->title, info->guild, info->spouse), Colour{tc.r, tc.g, tc.b},
      "left", text::SIZE_BODY, 4);
  put("guild", info->guild, text::WHITE, "left", text::SIZE_BODY, 4);
  put("race", _race(info->cls, info->gender), text::WHITE, "center", text::SIZE_SMALL, 0);
  // The words of the window are the interface's; the names are the players'.
  const Rect fb = box("friend");
  value(surface, fb, "Lv " + std::to_string(info->friendship), text::WHITE, "center", text::SIZE_SMALL);
  const Rect rb = box("relation");
  value(surface, {rb.x + 4, rb.y, rb.w, rb.h}, relation_text(*info));
  if (SDL_Surface* head = _head(*info)) {
    // PORTRAIT_C is the centre of the portrait within the window, so half the surface's size is
    // taken off: a head 60 wide starts 30 to the left of it.
    SDL_Rect at{rect.x + PORTRAIT_C.x - head->w / 2, rect.y + PORTRAIT_C.y - head->h / 2, head->w, head->h};
    SDL_BlitSurface(head, nullptr, surface, &at);
  }
  buttons.draw(*this, surface);
}

// ---- the player search ----

void FriendSearchWindow::setup() {
  buttons.reset();
  name.clear();
  id_text.clear();
  focus = std::string("name");
  asked.reset();
}

// Touches the focus alone; the typed fields and the last answer stay as they were.
void FriendSearchWindow::on_open() {
  focus = std::string("name");
}

std::string FriendSearchWindow::focused() const {
  // The focus can hold something other than a field name; the empty answer then matches neither
  // field, so no text is typed and no caret is drawn.
  if (const auto* f = std::get_if<std::string>(&focus)) return *f;
  return {};
}

bool FriendSearchWindow::_answered() const {
  const net::Session* s = session_of(*this);
  // Asked at version 7, the search counts as answered once the session's version reaches 8. Before
  // the first search asked is empty and nothing is answered.
  return s && asked && s->friend_search_version > *asked;
}

const net::session::FriendInfo* FriendSearchWindow::_found() const {
  // Nothing is returned both while waiting and when the search found nobody; draw_content tells
  // the two apart by calling _answered first. The session is known to exist past this line.
  if (!_answered()) return nullptr;
  const net::Session* s = session_of(*this);
  return s->friend_search_result ? &*s->friend_search_result : nullptr;
}

void FriendSearchWindow::_confirm() {
  net::Session* s = session_of(*this);
  if (!s) return;
  std::int64_t cid = 0;
  // "105" runs 1, 10, 105. This relies on content_key letting only the digits 0 to 9 in. An empty
  // field or "000" gives 0, which counts as no id.
  for (const char c : id_text) cid = cid * 10 + (c - '0');  // at most 9 digits
  const std::string who = core::text::strip(name);
  if (cid == 0 && who.empty()) return;
  // The version is noted before the request goes out, so an answer that raises it is seen as
  // newer. A repeated search hides the previous result until then.
  asked = s->friend_search_version;
  // An id wins over a name: when there is one, the name goes out empty.
  s->friend_search(cid, cid != 0 ? std::string() : who);
}

bool FriendSearchWindow::content_key(const Event& event) {
  if (event.key == SDLK_RETURN || event.key == SDLK_KP_ENTER) {
    _confirm();
    return true;
  }
  if (event.key == SDLK_TAB) {
    focus = std::string(focused() == "name" ? "id" : "name");
    return true;
  }
  if (event.key == SDLK_ESCAPE) {
    want_close = true;
    return true;
  }
  const bool on_id = focused() == "id";
  if (event.key == SDLK_BACKSPACE) {
    std::string& field = on_id ? id_text : name;
    field = core::text::drop_last(field);
    return true;
  }
  const std::string& ch = event.unicode;
  if (focused() == "name") {
    if (!rules::charnames::typable(name, ch)) return false;
    name += ch;
    // An accepted character empties the other field, here and for the id below, so the player sees
    // just the one term that will be searched. A refused character leaves both fields alone.
    id_text.clear();
    return true;
  }
  // A full id field refuses further digits, which bounds the number _confirm builds from it.
  if (on_id && ch.size() == 1 && ch[0] >= '0' && ch[0] <= '9' &&
      id_text.size() < static_cast<std::size_t>(ID_DIGITS)) {
    id_text += ch;
    name.clear();
    return true;
  }
  return false;
}

bool FriendSearchWindow::content_event(const Event& event, Point pos) {
  if (event.type == EventType::MOUSEBUTTONDOWN && event.button == 1) {
    // The comma sets the focus and then returns true, so a press in a field is consumed before the
    // buttons see it.
    if (F_NAME.contains(pos)) return focus = std::string("name"), true;
    if (F_ID.contains(pos)) return focus = std::string("id"), true;
  }
  const auto clicked = buttons.event(*this, event, pos);
  const net::session::FriendInfo* found = _found();
  net::Session* s = session_of(*this);
  if (clicked == "confirm") {
    _confirm();
  } else if (clicked == "acquaintance") {
    if (found) _open_info(*this, found->id);
  } else if (clicked == "add") {
    if (found && s) s->friend_add(found->id);
  } else if (clicked == "pm" && found) {
    // These relations get the Send Message box; for any other the chat window is set to whisper to
    // the player instead. If there is no such chat window, the click does nothing but is still
    // consumed.
    if (found->relation == fr::BUDDY || found->relation == fr::GUEST || found->relation == fr::MUTUAL) {
      _open_send(*this, found->id, found->name);
    } else if (auto* chat = dynamic_cast<chatwindow::ChatWindow*>(reach::chat(app))) {
      chat->set_pm_target(found->name, found->id);
    }
  }
  if (clicked) return true;
  return event.type == EventType::MOUSEBUTTONDOWN && buttons.hit(pos).has_value();
}

void FriendSearchWindow::draw_content(SDL_Surface* surface) {
  const bool lit = caret_lit();
  const std::pair<const char*, std::pair<Rect, const std::string*>> rows[] = {{"name", {F_NAME, &name}},
                                                                              {"id", {F_ID, &id_text}}};
  for (const auto& [key, field] : rows) {
    const auto& [box, txt] = field;
    std::string shown = *txt;
    // The caret is added to the drawn copy only, so it does not get into the text that is
    // searched.
    if (lit && focused() == key) shown += "|";
    text::RAW.blit_in(surface, rect_at(box.x + 5, box.y, box.w, box.h).sdl(), shown);
  }
  if (_answered()) {
    const net::session::FriendInfo* found = _found();
    if (!found) {
      // Shown only after an answer; before one the result area is left as the art has it.
      value(surface, RESULT, "No player found.", text::DIM, "center");
    } else {
      const Rect row{RESULT.x + 4, RESULT.y + 6, RESULT.w - 8, ChatSystemLayout::ROW_H};
      highlight(surface, rect_at(row.x, row.y, row.w, row.h));
      const net::Session* s = session_of(*this);
      const std::string head = std::to_string(s ? s->friend_server : 1u) + " - " + found->name;
      text::RAW.blit(surface, rect.x + row.x + 6, rect.y + row.y + 2, head,
                     found->online != 0 ? text::GREEN : OFFLINE);
      // Only the state word goes through the language lookup, as it is the interface's own.
      const std::string detail = "ID " + std::to_string(found->id) + "   Lv " + std::to_string(found->level) +
                                 "   " + _race(found->cls, found->gender) + "   " +
                                 text::tr(found->online != 0 ? "Online" : "Offline");
      text::RAW.blit(surface, rect.x + row.x + 6, rect.y + row.y + 26, detail, text::WHITE, text::SIZE_SMALL);
      if (!found->guild.empty())
        text::RAW.blit(surface, rect.x + row.x + 6, rect.y + row.y + 44, found->guild, text::GOLD,
                       text::SIZE_SMALL);
    }
  }
  buttons.draw(*this, surface);
}

}  // namespace ks2::client::ui::panels
