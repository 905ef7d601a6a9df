// The attachments, the inbox, the letter reader and the Please Enter box.
#include "client/ui/panels/mail_windows.h"

#include <algorithm>

#include "client/net/session.h"
#include "client/shell/reach.h"
#include "client/ui/clock.h"
#include "client/ui/manager.h"
#include "client/ui/panels/bag/bag.h"
#include "client/ui/panels/common.h"
#include "client/ui/panels/friend_windows.h"
#include "client/ui/text.h"
#include "core/text.h"
#include "rules/postbox.h"

namespace ks2::client::ui::panels {

namespace postbox = rules::postbox;

bool caret_lit() {
  // Lit for ticks 0 to 499, dark for 500 to 999, then lit again.
  return (clock::ticks() / 500) % 2 == 0;
}

// The pointer leads into the session's postbox and is good only until that list changes. The
// letter window therefore keeps the id and looks the letter up each time; null means no session or
// no such letter.
const Letter* _letter_of(const App& app, std::int64_t letter_id) {
  const net::Session* s = reach::real_session(app);
  if (!s) return nullptr;
  for (const Letter& l : s->postbox)
    if (static_cast<std::int64_t>(l.id) == letter_id) return &l;
  return nullptr;
}

// ---- attachments ----

namespace {

// A hover card may be drawn after the call that made it has returned, so it shares ownership of
// the card drawer and holds its own copy of the tip.
class TipHover final : public HoverCard {
 public:
  TipHover(std::shared_ptr<tooltip::Cards> cards, tooltip::Tip tip)
      : cards_(std::move(cards)), tip_(std::move(tip)) {}
  void draw_at(SDL_Surface* surface, App&, Point pointer) const override {
    cards_->draw_at(surface, tip_, {pointer.x, pointer.y});
  }

 private:
  std::shared_ptr<tooltip::Cards> cards_;
  tooltip::Tip tip_;
};

}  // namespace

// Items take their picture from the item catalogue, other kinds from the postbox's table. A kind
// unknown to that table has no key, so icon() returns null and draw() paints no picture.
std::optional<Attachments::Key> Attachments::icon_key(const Attachment& att) {
  if (att.kind == postbox::ITEM) return Key{std::string(ITEM_ICONS), item_catalog::icon(att.type), false};
  const postbox::KindInfo* k = postbox::kind_info(att.kind);
  if (!k) return std::nullopt;
  return Key{std::string(k->sheet), k->frame, k->grey};
}

// Two caches with different ownership: plain_ holds borrowed frames, while icons_ owns the grey
// copies made here. A caller must not free either.
SDL_Surface* Attachments::icon(const Window& window, const Attachment& att) {
  const auto key = icon_key(att);
  if (!key) return nullptr;
  const auto& [sheet, frame, greyed] = *key;
  if (!greyed) {
    // The asset store keeps the decoded frame; a failure is null and asked again only
    // through the store's own cache.
    if (auto it = plain_.find(*key); it != plain_.end()) return it->second;
    SDL_Surface* s =
        frame >= 0 && frame <= INT32_MAX ? window.sheet_frame(sheet, static_cast<int>(frame)) : nullptr;
    return plain_[*key] = s;
  }
  auto it = icons_.find(*key);
  if (it == icons_.end()) {
    std::optional<gfx::Surface> made;
    SDL_Surface* s =
        frame >= 0 && frame <= INT32_MAX ? window.sheet_frame(sheet, static_cast<int>(frame)) : nullptr;
    if (s) {
      gfx::Surface g = gfx::grey(s);
      if (g) made = std::move(g);
    }
    // A failure is stored too, as an empty optional, so the grey copy is not attempted again on
    // each draw.
    it = icons_.emplace(*key, std::move(made)).first;
  }
  return it->second ? it->second->get() : nullptr;
}

std::shared_ptr<const HoverCard> Attachments::tip(App& app, const Attachment& att) {
  if (att.kind == postbox::ITEM) {
    tooltip::ItemTip t;
    t.item_type = att.type;
    return std::make_shared<TipHover>(item_cards(app), t);
  }
  const postbox::KindInfo* k = postbox::kind_info(att.kind);
  // No card for an unknown kind; the caller's tooltip then stays null.
  if (!k) return nullptr;
  const auto [name, desc] = postbox::describe(att.kind, att.qty);
  tooltip::PlainTip t{std::string(k->sheet), static_cast<int>(k->frame), k->grey, name, desc};
  return std::make_shared<TipHover>(item_cards(app), t);
}

void Attachments::draw(const Window& window, SDL_Surface* surface, Rect box,
                       const std::optional<Attachment>& att) {
  if (!att) return;
  const Rect r = window.rect_at(box.x, box.y, box.w, box.h);
  if (SDL_Surface* i = icon(window, *att)) {
    // The icon is centred in its slot: one 32 wide in a slot of 40 starts 4 pixels in. An icon
    // larger than the slot overhangs evenly on both sides.
    SDL_Rect at{r.x + (r.w - i->w) / 2, r.y + (r.h - i->h) / 2, i->w, i->h};
    SDL_BlitSurface(i, nullptr, surface, &at);
  }
  // The gem level and the stack count belong to items alone, and the count is painted only from 2
  // up.
  if (att->kind != postbox::ITEM) return;
  draw_gem_level(surface, r, att->type);
  if (att->qty > 1) draw_stack_count(surface, r, att->qty, 3, 13);
}

// ---- the inbox ----

void InboxWindow::setup() {
  hot_row.reset();
  hot_btn.reset();
}

const std::vector<Letter>& InboxWindow::_letters() const {
  // The function returns a reference, so the case without a session needs an empty list that
  // outlives the call.
  static const std::vector<Letter> NONE;
  const net::Session* s = session_of(*this);
  return s ? s->postbox : NONE;
}

std::pair<int, int> InboxWindow::scroll_extent() const {
  return {static_cast<int>(_letters().size()), ROWS};
}

std::optional<int> InboxWindow::_row_at(Point pos) const {
  // The last page may be short: with 14 letters and a scroll of 12, two rows answer. When scroll
  // is past the end n is negative and the loop does not run.
  const int n = std::min(ROWS, static_cast<int>(_letters().size()) - scroll);
  for (int i = 0; i < n; ++i)
    if (_row_rect(i).contains(pos)) return scroll + i;
  return std::nullopt;
}

bool InboxWindow::content_event(const Event& event, Point pos) {
  if (event.type == EventType::MOUSEMOTION) {
    hot_row = _row_at(pos);
    hot_btn = label_at(BUTTONS, pos);
    // The card is cleared on each move and set again only over a slot with something in it, so it
    // vanishes as soon as the pointer leaves. A row shows only the letter's first attachment.
    tooltip.reset();
    if (hot_row) {
      const Letter& l = _letters()[static_cast<std::size_t>(*hot_row)];
      // hot_row counts from the start of the list, so scroll is taken off to find the slot on the
      // page.
      const Rect slot{SLOT.x, SLOT.y + PITCH * (*hot_row - scroll), SLOT.w, SLOT.h};
      if (slot.contains(pos) && !l.attachments.empty())
        tooltip = Attachments::tip(app, l.attachments.front());
    }
    return false;
  }
  if (event.type != EventType::MOUSEBUTTONDOWN || event.button != 1) return false;
  if (const auto at = _row_at(pos)) {
    play_click(app);
    _open_letter(*this, _letters()[static_cast<std::size_t>(*at)].id);
    return true;
  }
  if (BUTTONS[1].box.contains(pos)) {
    play_click(app);
    open_composer(*this);
    return true;
  }
  return BUTTONS[0].box.contains(pos);
}

void InboxWindow::draw_content(SDL_Surface* surface) {
  const std::vector<Letter>& letters = _letters();
  // The page stays where the arrows or the wheel last put it: a list that shrank under it
  // shows the letters from `scroll` on, none when it is past them, until the next move
  // brings it back in range.
  if (letters.empty()) value(surface, LIST_BOX, "No mail.", text::DIM, "center");
  const int n = std::min(ROWS, static_cast<int>(letters.size()) - scroll);
  for (int i = 0; i < n; ++i) {
    const Letter& l = letters[static_cast<std::size_t>(scroll + i)];
    const int y = SLOT.y + PITCH * i;
    // The highlight belongs to a letter's place in the list, not to a row on the page, so it moves
    // with the list when that scrolls under a resting pointer.
    if (hot_row == scroll + i) {
      const Rect r = _row_rect(i);
      highlight(surface, rect_at(r.x, r.y, r.w, r.h));
    }
    std::optional<Attachment> first;
    if (!l.attachments.empty()) first = l.attachments.front();
    atts.draw(*this, surface, {SLOT.x, y, SLOT.w, SLOT.h}, first);
    // The sender's name gives up 36 pixels of its width so that it does not run into the "New"
    // mark on the right.
    text::blit_fit(surface, rect.x + TEXT_X, rect.y + y + 1, l.from_name, TEXT_W - 36, text::GREEN,
                   text::SIZE_BODY, true);
    if (l.opened == 0) label(surface, TEXT_X + TEXT_W - 30, y + 1, "New", NEW, text::SIZE_SMALL);
    text::blit_fit(surface, rect.x + TEXT_X, rect.y + y + 18, l.subject, TEXT_W, text::WHITE,
                   text::SIZE_SMALL, true);
  }
  glow_label(*this, surface, BUTTONS, hot_btn);
}

// ---- the letter reader ----

void _open_letter(Window& win, std::int64_t letter_id) {
  WindowManager* mgr = _friend_windows(win);
  if (!mgr) return;
  auto* w = dynamic_cast<MailWindow*>(mgr->get("mail"));
  if (!w) return;
  // The id has to be set before the window opens, because on_open() reports the letter named by
  // letter_id as read.
  w->open_for(letter_id);
  mgr->open("mail");
}

void MailWindow::setup() {
  _btn_hot.reset();
  letter_id = 0;
  _opened_sent.clear();
}

void MailWindow::open_for(std::int64_t id) {
  const auto v = static_cast<std::uint32_t>(id);
  // Another letter starts at its top; reopening the same one keeps the reader's place.
  if (v != letter_id) scroll = 0;
  letter_id = v;
}

void MailWindow::on_open() {
  const Letter* l = _letter_of(app, letter_id);
  net::Session* s = session_of(*this);
  // OPEN is sent once for a letter still unread. update() comes through here on each call, so
  // _opened_sent holds back repeats until the session's copy shows the letter as opened.
  if (!l || l->opened != 0 || !s || _opened_sent.contains(letter_id)) return;
  // Only an OPEN that went out counts: one that the session could not send is tried
  // again on a later frame.
  if (s->post_request(postbox::OPEN, letter_id)) _opened_sent.insert(letter_id);
}

void MailWindow::update(double) {
  // When the letter is no longer in the postbox, for instance after a delete, there is nothing
  // left to show and the window asks to be closed. An id of 0 means no letter was chosen.
  if (letter_id != 0 && !_letter_of(app, letter_id)) {
    want_close = true;
    return;
  }
  on_open();
}

// Both scroll_extent() and draw_content() wrap through here, so the number of rows to scroll and
// the rows drawn can't differ.
std::vector<std::string> MailWindow::_body_rows(const Letter& letter) const {
  return text::RAW.wrap(letter.text, BODY.w - 10);
}

std::pair<int, int> MailWindow::scroll_extent() const {
  const Letter* l = _letter_of(app, letter_id);
  return {l ? static_cast<int>(_body_rows(*l).size()) : 0, BODY.h / LINE};
}

// "Hello" becomes "Re: Hello", and "Re: Hello" stays as it is, so replies to replies don't pile up
// prefixes. The cut to SUBJECT_MAX comes last because the prefix itself can push a subject over
// the limit.
std::string MailWindow::reply_subject(std::string_view subject) {
  std::string s =
      core::text::starts_with(subject, "Re: ") ? std::string(subject) : "Re: " + std::string(subject);
  return core::text::prefix(s, postbox::SUBJECT_MAX);
}

bool MailWindow::content_event(const Event& event, Point pos) {
  const Letter* l = _letter_of(app, letter_id);
  if (event.type == EventType::MOUSEMOTION) {
    _btn_hot = label_at(BUTTONS, pos);
    tooltip.reset();
    if (!l) return false;
    for (std::size_t i = 0; i < SLOTS.size(); ++i)
      if (i < l->attachments.size() && SLOTS[i].contains(pos))
        tooltip = Attachments::tip(app, l->attachments[i]);
    return false;
  }
  if (event.type != EventType::MOUSEBUTTONDOWN || event.button != 1 || !l) return false;
  net::Session* s = session_of(*this);
  for (std::size_t i = 0; i < SLOTS.size(); ++i) {
    if (!SLOTS[i].contains(pos)) continue;
    // TAKE names the attachment by its index in the letter. Nothing is removed here: the slot
    // changes when the session's letter does. A press on an empty slot is still taken, but sends
    // nothing.
    if (i < l->attachments.size() && s) {
      play_click(app);
      s->post_request(postbox::TAKE, letter_id, static_cast<std::int64_t>(i));
      tooltip.reset();
    }
    return true;
  }
  if (BUTTONS[0].box.contains(pos)) {
    play_click(app);
    // A letter that still holds attachments is not deleted; the player gets a notice instead and
    // no request goes out.
    if (!l->attachments.empty()) {
      show_notice(*this, postbox::NOT_EMPTY_LINE);
    } else if (s) {
      s->post_request(postbox::DELETE, letter_id);
    }
    return true;
  }
  if (!BUTTONS[1].box.contains(pos)) return false;
  play_click(app);
  // Both the id and the name must match before a reply is refused, so a player's letter that
  // shares only one of them can still be answered.
  if (l->from_id == postbox::GM_ID && l->from_name == postbox::GM_NAME) {
    show_notice(*this, GM_REPLY_LINE);
    return true;
  }
  // Copies: opening the composer may draw nothing yet, but the letter is the session's.
  const std::string name = l->from_name, subject = reply_subject(l->subject);
  open_composer(*this, std::nullopt, name, l->from_id, subject);
  return true;
}

void MailWindow::draw_content(SDL_Surface* surface) {
  const Letter* l = _letter_of(app, letter_id);
  if (!l) return;
  text::RAW.blit_in(surface, rect_at(F_FROM.x + 4, F_FROM.y, F_FROM.w, F_FROM.h).sdl(), l->from_name,
                    text::GREEN);
  text::RAW.blit_in(surface, rect_at(F_ID.x, F_ID.y, F_ID.w, F_ID.h).sdl(), std::to_string(l->from_id),
                    text::WHITE, text::SIZE_BODY, "center");
  text::RAW.blit_in(surface, rect_at(F_SUBJECT.x + 4, F_SUBJECT.y, F_SUBJECT.w, F_SUBJECT.h).sdl(),
                    l->subject);
  const std::vector<std::string> rows = _body_rows(*l);
  const int fit = BODY.h / LINE;
  // Stops at the page's end or the text's end, whichever comes first; fit is the same figure that
  // scroll_extent() reports.
  for (int k = 0; k < fit && scroll + k < static_cast<int>(rows.size()); ++k) {
    text::RAW.blit(surface, rect.x + BODY.x + 4, rect.y + BODY.y + 2 + LINE * k,
                   rows[static_cast<std::size_t>(scroll + k)]);
  }
  for (std::size_t i = 0; i < SLOTS.size(); ++i) {
    std::optional<Attachment> a;
    if (i < l->attachments.size()) a = l->attachments[i];
    atts.draw(*this, surface, SLOTS[i], a);
  }
  glow_label(*this, surface, BUTTONS, _btn_hot);
}

// ---- the Please Enter box ----

void PleaseEnterWindow::setup() {
  buttons.reset();
  text_.clear();
  _done = nullptr;
}

// Sets both the starting text and the callback for this use of the box, replacing those of the one
// before.
void PleaseEnterWindow::ask(std::string current, Done done) {
  text_ = std::move(current);
  _done = std::move(done);
}

void PleaseEnterWindow::_confirm() {
  // The callback receives the text only on confirmation. Escape and Cancel set want_close alone,
  // so the asker hears nothing from them.
  if (_done) _done(text_);
  want_close = true;
}

bool PleaseEnterWindow::content_key(const Event& event) {
  if (event.key == SDLK_RETURN || event.key == SDLK_KP_ENTER) {
    _confirm();
    return true;
  }
  if (event.key == SDLK_ESCAPE) {
    want_close = true;
    return true;
  }
  if (event.key == SDLK_BACKSPACE) {
    text_ = core::text::drop_last(text_);
    return true;
  }
  // Other keys reach the text only through here, which is where the limit of TEXT_MAX is applied.
  return type_printable(text_, event.unicode, postbox::TEXT_MAX);
}

bool PleaseEnterWindow::content_event(const Event& event, Point pos) {
  const auto clicked = buttons.event(*this, event, pos);
  if (clicked == "confirm") _confirm();
  if (clicked == "cancel") want_close = true;
  return buttons.took(event, pos, clicked);
}

// Characters are dropped from the front until the line fits, so the end being typed and the caret
// stay in view. Only the shown copy is shortened; text_ keeps everything for _confirm().
std::string PleaseEnterWindow::shown_line(bool caret) const {
  std::string shown = caret ? text_ + "|" : text_;
  while (!shown.empty() && text::RAW.text_width(shown) > FIELD.w - 12) shown = core::text::substr(shown, 1);
  return shown;
}

void PleaseEnterWindow::draw_content(SDL_Surface* surface) {
  text::RAW.blit_in(surface, rect_at(FIELD.x + 6, FIELD.y, FIELD.w, FIELD.h).sdl(), shown_line(caret_lit()));
  buttons.draw(*this, surface);
}

}  // namespace ks2::client::ui::panels
