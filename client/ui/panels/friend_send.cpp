// The Send Message box and the friend message reader.
#include "client/net/session.h"
#include "client/ui/manager.h"
#include "client/ui/panels/common.h"
#include "client/ui/panels/friend_windows.h"
#include "client/ui/text.h"
#include "core/text.h"
#include "rules/common/servertime.h"
#include "rules/friends/lists.h"
#include "rules/friends/wire.h"

namespace ks2::client::ui::panels {

namespace {

constexpr std::string_view NOT_SENT = "Your message was not sent.";

}  // namespace

// ---- the Send Message box ----

void FriendSendWindow::setup() {
  buttons.reset();
  to_id = 0;
  to_name.clear();
  message.clear();
}

void FriendSendWindow::open_for(std::int64_t char_id, const std::string& name) {
  const auto id = static_cast<std::uint32_t>(char_id);
  // Aiming again at the same character keeps the unsent draft; another id drops it, so a line
  // written for one player is not sent to the next.
  if (id != to_id) message.clear();
  to_id = id;
  to_name = name;
}

bool FriendSendWindow::content_key(const Event& event) {
  // Editing, confirm and close keys are taken first; only what line_key leaves as None is tried as
  // typed text, and a refused text leaves the key unhandled.
  switch (line_key(event, message)) {
    case LineKey::Edited:
      return true;
    case LineKey::Confirm:
      _confirm();
      return true;
    case LineKey::Close:
      want_close = true;
      return true;
    case LineKey::None:
      break;
  }
  return type_printable(message, event.unicode, rules::friends::MESSAGE_MAX);
}

bool FriendSendWindow::content_event(const Event& event, Point pos) {
  const auto clicked = buttons.event(*this, event, pos);
  if (clicked == "confirm") {
    _confirm();
  } else if (clicked == "cancel") {
    want_close = true;
  } else if (clicked == "plus") {
    if (WindowManager* mgr = _friend_windows(*this)) mgr->open("friends");
  }
  return buttons.took(event, pos, clicked);
}

void FriendSendWindow::_confirm() {
  // Runs of white space become one space and the ends are trimmed: "  hi   there " goes out as "hi
  // there". A line of spaces alone becomes empty, so nothing is sent and the box stays open.
  const std::string text = core::text::join(core::text::split_ws(message), " ");
  if (text.empty() || to_id == 0) return;
  net::Session* s = session_of(*this);
  // A line that did not go out stays in the box, which stays open, so it can be sent again.
  if (!s || !s->friend_send(to_id, text)) {
    show_notice(*this, NOT_SENT);
    return;
  }
  // Cleared only after a successful send; open_for keeps the text for the same character, so
  // otherwise the sent line would be there again next time.
  message.clear();
  want_close = true;
}

std::string FriendSendWindow::shown_line() const {
  std::string shown = message + "|";
  const int room = MESSAGE.w - CARET_ROOM;
  // The caret is measured with the text, and whole characters are dropped, not bytes, so a
  // multi-byte one is not split. Stopping at length 1 leaves at least the caret and ends the loop
  // in a very narrow field.
  while (text::RAW.text_width(shown) > room && core::text::length(shown) > 1)
    shown = core::text::substr(shown, 1);
  return shown;
}

void FriendSendWindow::draw_content(SDL_Surface* surface) {
  text::RAW.blit_in(surface, rect_at(TO.x + 6, TO.y, TO.w, TO.h).sdl(), to_name, text::GREEN);
  text::RAW.blit_in(surface, rect_at(MESSAGE.x + 6, MESSAGE.y, MESSAGE.w, MESSAGE.h).sdl(), shown_line());
  buttons.draw(*this, surface);
}

// ---- the friend message reader ----

std::string server_date(std::int64_t epoch) {
  const auto r = rules::servertime::now(static_cast<double>(epoch));
  char out[32];
  std::snprintf(out, sizeof out, "%04d-%02u-%02u %02u:%02u", r.year, r.month, r.day, r.hour, r.minute);
  return out;
}

void FriendMailWindow::setup() {
  buttons.reset();
  mail.reset();
}

void FriendMailWindow::on_open() {
  // A message already on show stays when the window is raised again; the next one is taken only if
  // there is none.
  if (!mail) open_next();
}

bool FriendMailWindow::open_next() {
  net::Session* s = session_of(*this);
  if (!s || s->friend_mail.empty()) return false;
  // The message is copied out before the erase destroys the list's own, and its id is then read
  // from the copy. When nothing waits, the method has already returned and the message on show
  // stays.
  mail = s->friend_mail.front();
  s->friend_mail.erase(s->friend_mail.begin());
  ++s->friend_mail_version;
  s->friend_read(mail->id);
  return true;
}

bool FriendMailWindow::content_event(const Event& event, Point pos) {
  const auto clicked = buttons.event(*this, event, pos);
  // "next" works with no message on show; the other labels act on the sender and so need one.
  if (clicked == "next") {
    open_next();
  } else if (clicked && mail) {
    if (*clicked == "acquaintance") {
      _open_info(*this, mail->from);
    } else if (*clicked == "add") {
      if (net::Session* s = session_of(*this)) s->friend_add(mail->from);
    } else if (*clicked == "reply") {
      want_close = true;
      _open_send(*this, mail->from, mail->name);
    }
  }
  return buttons.took(event, pos, clicked);
}

void FriendMailWindow::draw_content(SDL_Surface* surface) {
  if (!mail) {
    value(surface, BODY, "No new messages.", text::DIM, "center");
  } else {
    text::RAW.blit_in(surface, rect_at(F_NAME.x + 4, F_NAME.y, F_NAME.w, F_NAME.h).sdl(), mail->name,
                      text::GREEN);
    text::RAW.blit_in(surface, rect_at(F_ID.x, F_ID.y, F_ID.w, F_ID.h).sdl(), std::to_string(mail->from),
                      text::WHITE, text::SIZE_BODY, "center");
    text::RAW.blit_in(surface, rect_at(F_DATE.x + 4, F_DATE.y, F_DATE.w, F_DATE.h).sdl(),
                      server_date(mail->time));
    // Wrapped 12 narrower than the body, which leaves a margin of 6 on each side.
    const std::vector<std::string> lines = text::RAW.wrap(mail->text, BODY.w - 12);
    // Lines past BODY_LINES are not drawn. The ninth, i = 8, starts at 6 + 15 * 8 = 126 below the
    // top of the body.
    for (std::size_t i = 0; i < lines.size() && i < BODY_LINES; ++i)
      text::RAW.blit(surface, rect.x + BODY.x + 6, rect.y + BODY.y + 6 + LINE * static_cast<int>(i),
                     lines[i]);
  }
  if (const net::Session* s = session_of(*this); s && !s->friend_mail.empty()) {
    // The message on show is not counted, since open_next took it off the list.
    label(surface, BODY.x + 6, BODY.y + BODY.h - 18, std::to_string(s->friend_mail.size()) + " more unread",
          text::YELLOW, text::SIZE_SMALL);
  }
  buttons.draw(*this, surface);
}

}  // namespace ks2::client::ui::panels
