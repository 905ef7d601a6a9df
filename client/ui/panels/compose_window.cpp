// The letter composer and the one way a letter is started.
#include <algorithm>

#include "client/net/session.h"
#include "client/shell/reach.h"
#include "client/ui/manager.h"
#include "client/ui/panels/common.h"
#include "client/ui/panels/friend_windows.h"
#include "client/ui/panels/mail_windows.h"
#include "client/ui/text.h"
#include "client/ui/toast.h"
#include "core/log.h"
#include "core/text.h"
#include "rules/charnames.h"
#include "rules/items/seam.h"
#include "rules/postbox.h"
#include "rules/postbox_wire.h"

namespace ks2::client::ui::panels {

namespace postbox = rules::postbox;

namespace {

constexpr std::string_view NEED_MAIL = "You need a Mail to send a letter.";
constexpr std::string_view WHO = "Who is the letter for? Type a name or an ID.";
constexpr std::string_view NO_GOLD = "You do not have that much gold.";
constexpr std::string_view SELF_MAIL = "The Mail cannot carry itself.";
constexpr std::string_view QUEST_ITEM = "A quest item cannot be mailed.";
constexpr std::string_view DRAG_HINT = "Drag an item from your bag onto the slot.";
constexpr std::string_view NOT_SENT = "The letter was not sent.";
constexpr std::string_view WRITE_HINT = "Click here to write your message.";

// With no session the reference still has to point at something that outlives the call, hence the
// static empty map. Callers read a missing session as an empty bag and need no null check of their
// own.
const std::map<std::uint32_t, net::session::Stack>& bag_of(const App& app) {
  static const std::map<std::uint32_t, net::session::Stack> NONE;
  const net::Session* s = reach::real_session(app);
  return s ? s->inventory : NONE;
}

const net::session::Stack* stack_at(const App& app, std::int64_t slot) {
  // The range is checked before the narrowing cast; without it 4294967296 would wrap to slot 0 and
  // name a stack nobody chose.
  if (slot < 0 || slot > UINT32_MAX) return nullptr;
  const auto& bag = bag_of(app);
  const auto it = bag.find(static_cast<std::uint32_t>(slot));
  // A stack with a count of 0 is treated as an empty slot, the same rule _mail_slot follows.
  return it == bag.end() || it->second.second == 0 ? nullptr : &it->second;
}

bool digits_only(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The cap is applied at each digit, so a long run of digits cannot overflow: "100000000000" stops
// at 99'999'999'999, and a further digit is cut back to the same figure. Empty text or a
// non-digit, a minus sign included, gives 0, so callers cannot tell a blank field from a typed 0.
std::int64_t number_of(std::string_view s) {
  if (!digits_only(s)) return 0;
  std::int64_t v = 0;
  for (const char c : s) v = std::min<std::int64_t>(v * 10 + (c - '0'), 99'999'999'999LL);
  return v;
}

}  // namespace

// The bag is a map ordered by slot, so with Mails in slots 9 and 4 the answer is 4.
std::optional<std::int64_t> _mail_slot(const App& app) {
  for (const auto& [slot, stack] : bag_of(app))
    if (stack.second > 0 && stack.first == postbox::MAIL_ITEM) return slot;
  return std::nullopt;
}

// A slot passed in is taken as it is, even slot 0, because the optional and not the number says
// whether one was given; _send later checks that it still holds a Mail. Without one the bag is
// searched, and a bag with no Mail ends in a notice and false, with the composer untouched.
bool open_composer(WindowManager& mgr, std::optional<std::int64_t> mail_slot, const std::string& to_name,
                   std::int64_t to_id, const std::string& subject) {
  const std::optional<std::int64_t> slot = mail_slot ? mail_slot : _mail_slot(mgr.app);
  if (!slot) {
    core::log::get("ks2.ui")->info("compose: {}", NEED_MAIL);
    if (mgr.world)
      if (Toast* box = mgr.world->toast()) box->show(std::string(NEED_MAIL));
    return false;
  }
  auto* w = dynamic_cast<ComposeWindow*>(mgr.get("compose"));
  if (!w) return false;
  // The window is filled before it is opened, so on_open already finds the new letter in place of
  // the last one.
  w->start(*slot, to_name, to_id, subject);
  mgr.open("compose");
  return true;
}

bool open_composer(Window& win, std::optional<std::int64_t> mail_slot, const std::string& to_name,
                   std::int64_t to_id, const std::string& subject) {
  WindowManager* mgr = _friend_windows(win);
  return mgr && open_composer(*mgr, mail_slot, to_name, to_id, subject);
}

void ComposeWindow::setup() {
  mail_slot = 0;
  for (const std::string_view f : FIELDS) fields[std::string(f)].clear();
  message.clear();
  item_slot.reset();
  item_type.reset();
  focus = std::string("to");
  hot_btn.reset();
  sending = false;
}

void ComposeWindow::start(std::int64_t slot, const std::string& to_name, std::int64_t to_id,
                          const std::string& subject) {
  // Answers to an earlier letter that were never shown are shown now; none of them may
  // close the letter being started.
  drain_results();
  mail_slot = slot;
  fields["to"] = to_name;
  // An ID of 0 means none and leaves the field blank, which number_of reads back as 0.
  fields["id"] = to_id != 0 ? std::to_string(to_id) : "";
  fields["subject"] = subject;
  fields["gold"].clear();
  message.clear();
  item_slot.reset();
  item_type.reset();
  // A wait left over from the last letter would make _send return without doing anything, so it
  // ends here.
  sending = false;
  // Typing begins at the first thing still missing: the name when none was handed in, even if an
  // ID was, and otherwise the subject.
  focus = std::string(to_name.empty() ? "to" : "subject");
}

// The focus can hold something other than a field's name. Callers then get nothing and must not
// look up a field with it.
std::optional<std::string> ComposeWindow::focused() const {
  if (const auto* f = std::get_if<std::string>(&focus)) return *f;
  return std::nullopt;
}

void ComposeWindow::on_open() {
  static bool raising = false;  // the raise below runs this hook again
  WindowManager* mgr = _friend_windows(*this);
  if (!mgr || raising) return;
  mgr->open("inventory");
  if (Window* bag = mgr->get("inventory")) {
    const Rect& b = bag->rect;
    const bool overlap =
        b.x < rect.right() && rect.x < b.right() && b.y < rect.bottom() && rect.y < b.bottom();
    // The bag goes 8 pixels to the right of the composer, held back so that its right side stays
    // on the screen: with the composer's edge at 400 it goes to 408, or to SCREEN_W - b.w if that
    // is less.
    if (overlap) bag->_move_to(std::min(rect.right() + 8, SCREEN_W - b.w), b.y);
  }
  const auto& order = mgr->order();
  // The last key in the order is the window in front. If opening the bag took that place, the
  // composer is opened again, and the flag makes the nested call return at once instead of
  // repeating all this.
  if (!order.empty() && order.back() != key()) {
    raising = true;
    mgr->open(key());
    raising = false;
  }
}

// Limits count characters, not bytes, as they are compared with core::text::length. Gold takes the
// last case: ten digits reach 9'999'999'999, which stays under the cap in number_of, so a typed
// amount is read back unchanged.
std::size_t ComposeWindow::_limit(std::string_view key) {
  if (key == "to") return 15;
  if (key == "id") return 9;
  if (key == "subject") return postbox::SUBJECT_MAX;
  return 10;
}

bool ComposeWindow::content_key(const Event& event) {
  if (event.key == SDLK_ESCAPE) {
    want_close = true;
    return true;
  }
  const std::optional<std::string> f = focused();
  if (event.key == SDLK_TAB) {
    std::size_t next = 0;
    if (f) {
      const auto it = std::find(FIELDS.begin(), FIELDS.end(), *f);
      // The remainder wraps the last field round to the first. With no field focused, next stays 0
      // and Tab enters the first field.
      next = (static_cast<std::size_t>(it - FIELDS.begin()) + 1) % FIELDS.size();
    }
    focus = std::string(FIELDS[next]);
    return true;
  }
  if (event.key == SDLK_RETURN || event.key == SDLK_KP_ENTER) {
    _open_prompt();
    return true;
  }
  // No field focused (a click on the game field let go of it): nothing is typed.
  if (!f) return event.key == SDLK_BACKSPACE;
  std::string& field = fields[*f];
  if (event.key == SDLK_BACKSPACE) {
    field = core::text::drop_last(field);
    return true;
  }
  const std::u32string typed = core::text::to_u32(event.unicode);
  if (typed.empty() || !std::all_of(typed.begin(), typed.end(), core::text::is_printable)) return false;
  // A field that is already full reports the key as unused, while text that the loop cuts short or
  // filters away still counts as used.
  if (core::text::length(field) >= _limit(*f)) return false;
  // Each character is judged alone; a text of several is cut where the field is full.
  for (const char32_t c : typed) {
    if (core::text::length(field) >= _limit(*f)) break;
    const std::string ch = core::text::from_code_point(c);
    if ((*f == "id" || *f == "gold") && !(c >= '0' && c <= '9')) continue;
    // The name rule is given the text built so far, so an accepted character has to be appended
    // before the next one is judged.
    if (*f == "to" && !rules::charnames::typable(field, ch)) continue;
    field += ch;
  }
  return true;
}

void ComposeWindow::_open_prompt() {
  WindowManager* mgr = _friend_windows(*this);
  auto* box = mgr ? dynamic_cast<PleaseEnterWindow*>(mgr->get("pleaseenter")) : nullptr;
  if (!box) return;
  // The box outlives no composer: both are the manager's for the world screen's life.
  box->ask(message, [this](const std::string& t) { set_message(t); });
  mgr->open("pleaseenter");
}

// Text from the prompt is kept only after clean_text has applied TEXT_MAX, so _send can pass the
// message on as it stands.
void ComposeWindow::set_message(const std::string& text) {
  message = postbox::clean_text(text, postbox::TEXT_MAX);
}

std::int64_t ComposeWindow::_gold() const {
  const auto it = fields.find("gold");
  return it == fields.end() ? 0 : number_of(it->second);
}

// The result says whether the drop was dealt with, not whether something was attached: a refused
// item shows its notice and still returns true. False is for drops from another source, outside
// the slot, or from an empty bag slot.
bool ComposeWindow::accept_drop(const Carry& payload, Point pos) {
  if (payload.source != "bag" || !SLOT.contains(pos)) return false;
  const net::session::Stack* stack = stack_at(app, payload.slot);
  if (!stack) return false;
  // Only the Mail carrying this letter is refused here. One from another slot can be attached, and
  // _send compares again in case it has to change carriers.
  if (payload.slot == mail_slot && stack->first == postbox::MAIL_ITEM) {
    show_notice(*this, SELF_MAIL);
    return true;
  }
  if (rules::items_seam::is_quest_item(stack->first)) {
    show_notice(*this, QUEST_ITEM);
    return true;
  }
  item_slot = payload.slot;
  item_type = stack->first;
  return true;
}

// The count is read from the bag at each call, so a stack of 10 that has shrunk to 6 is attached
// as 6. Hovering and drawing call this too, which means a stale attachment is usually gone before
// _send looks.
std::optional<Attachment> ComposeWindow::_attached() {
  if (!item_slot) return std::nullopt;
  const net::session::Stack* stack = stack_at(app, *item_slot);
  // The attachment is the stack that was dropped: a slot emptied, or now holding another
  // item, lets go of it rather than sending what moved in.
  if (!stack || static_cast<std::int64_t>(stack->first) != item_type) {
    item_slot.reset();
    item_type.reset();
    return std::nullopt;
  }
  return Attachment{static_cast<std::uint32_t>(postbox::ITEM), stack->first, stack->second};
}

// Each check that fails shows its notice and leaves the letter as it was. Once a letter is handed
// to the session, sending blocks another press until drain_results reads an answer or start begins
// a new letter.
void ComposeWindow::_send() {
  net::Session* s = session_of(*this);
  if (!s || sending) return;
  const std::string name = core::text::strip(fields["to"]);
  const std::int64_t id = number_of(fields["id"]);
  // Either a name or an ID is enough; a blank ID and a typed 0 both count as none.
  if (name.empty() && id == 0) return show_notice(*this, WHO);
  if (_gold() > static_cast<std::int64_t>(s->gold)) return show_notice(*this, NO_GOLD);
  const net::session::Stack* mail = stack_at(app, mail_slot);
  if (!mail || mail->first != postbox::MAIL_ITEM) {
    const auto first = _mail_slot(app);
    if (!first) return show_notice(*this, NEED_MAIL);
    // The carrier must be settled before the attachment is compared with it. If the Mail in slot 3
    // is gone and the next one is in slot 7, an attachment from slot 7 has become the carrier and
    // is refused below.
    mail_slot = *first;
  }
  // The attachment is checked again: the stack may have moved, or be the Mail now spent.
  const std::optional<Attachment> att = _attached();
  if (att && rules::items_seam::is_quest_item(att->type)) return show_notice(*this, QUEST_ITEM);
  if (att && *item_slot == mail_slot) return show_notice(*this, SELF_MAIL);
  std::optional<std::int64_t> slot;
  if (att) slot = item_slot;
  sending = true;
  if (!s->send_letter(mail_slot, id, name, slot, _gold(), fields["subject"], message)) {
    // A send that was refused on the spot must release the flag here, or the composer would stay
    // locked.
    sending = false;
    show_notice(*this, NOT_SENT);
  }
}

// The whole queue is emptied, and one success among the answers is enough for true, even when a
// failure follows it. update closes the window on that result; start throws it away.
bool ComposeWindow::drain_results() {
  net::Session* s = session_of(*this);
  bool went = false;
  while (s && !s->post_results.empty()) {
    const auto r = s->post_results.take_front();
    sending = false;
    if (!r->line.empty()) show_notice(*this, r->line);
    went = went || r->ok;
  }
  return went;
}

void ComposeWindow::update(double) {
  if (drain_results()) want_close = true;
}

std::pair<int, int> ComposeWindow::scroll_extent() const {
  // The wrap width must match the one in draw_content, or the scroll range would count other rows
  // than those drawn.
  return {static_cast<int>(text::RAW.wrap(message, BODY.w - 10).size()), BODY.h / LINE};
}

bool ComposeWindow::content_event(const Event& event, Point pos) {
  if (event.type == EventType::MOUSEMOTION) {
    hot_btn = label_at(BUTTONS, pos);
    const auto att = _attached();
    tooltip = att && SLOT.contains(pos) ? Attachments::tip(app, *att) : nullptr;
    // Motion is reported as unused even over the slot or a button; only the highlight and the
    // tooltip change.
    return false;
  }
  if (event.type != EventType::MOUSEBUTTONDOWN) return false;
  if (event.button == 3) {
    if (!SLOT.contains(pos)) return false;
    item_slot.reset();
    item_type.reset();
    tooltip.reset();
    return true;
  }
  if (event.button != 1) return false;
  for (const PaintedLabel& f : F) {
    if (f.box.contains(pos)) {
      focus = std::string(f.name);
      return true;
    }
  }
  if (BODY.contains(pos)) {
    _open_prompt();
    return true;
  }
  if (SLOT.contains(pos)) {
    // Asking _attached rather than item_slot brings the hint back as soon as the dropped stack has
    // left its slot.
    if (!_attached()) show_notice(*this, DRAG_HINT);
    return true;
  }
  for (const PaintedLabel& b : BUTTONS) {
    if (!b.box.contains(pos)) continue;
    play_click(app);
    if (b.name == "send") {
      _send();
    } else if (b.name == "inbox") {
      if (WindowManager* mgr = _friend_windows(*this)) mgr->open("inbox");
    }
    return true;
  }
  return false;
}

void ComposeWindow::draw_content(SDL_Surface* surface) {
  const bool lit = caret_lit();
  const std::optional<std::string> f = focused();
  for (const PaintedLabel& field : F) {
    std::string shown = fields[std::string(field.name)];
    if (lit && f == field.name) shown += "|";
    text::RAW.blit_in(surface, rect_at(field.box.x + 4, field.box.y, field.box.w, field.box.h).sdl(), shown,
                      field.name == "to" ? text::GREEN : text::WHITE);
  }
  if (message.empty()) value(surface, BODY, WRITE_HINT, text::DIM, "center");
  const std::vector<std::string> rows = text::RAW.wrap(message, BODY.w - 10);
  const int fit = BODY.h / LINE;
  // With 12 rows, room for 8 and a scroll of 6, rows 6 to 11 are drawn and the loop stops at the
  // end of the text.
  for (int i = 0; i < fit && scroll + i < static_cast<int>(rows.size()); ++i)
    text::RAW.blit(surface, rect.x + BODY.x + 5, rect.y + BODY.y + 3 + LINE * i,
                   rows[static_cast<std::size_t>(scroll + i)]);
  atts.draw(*this, surface, SLOT, _attached());
  const net::Session* s = session_of(*this);
  // The figure may fall below zero: 5000 held and 6000 typed leave -1000, drawn in the SHORT
  // colour before _send would refuse it.
  const std::int64_t left = (s ? static_cast<std::int64_t>(s->gold) : 0) - _gold();
  text::RAW.blit_in(surface, rect_at(REMAINING.x + 4, REMAINING.y, REMAINING.w, REMAINING.h).sdl(),
                    core::text::grouped(left), left >= 0 ? text::WHITE : SHORT);
  glow_label(*this, surface, BUTTONS, hot_btn);
}

}  // namespace ks2::client::ui::panels
