// The mail windows: the inbox (six letters a page), the letter reader (one letter, its
// two attachment slots, Refuse and Reply), the one-line Please Enter box and the letter
// composer (recipient, subject, message, one bag stack and gold, spending a Mail). Each
// draws one frame of "system/MapMenu.MDA" (the layouts of mail.h) and the session's post
// box over it, read afresh on every frame; none predicts what the server answers.
//
// The inbox opens the reader through _open_letter and the composer through
// open_composer, the one way a letter is started (the bag's use of a Mail, the inbox's
// Sent tab, the reader's Reply). Players' words are drawn as typed. Main thread only.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "client/gfx/surface.h"
#include "client/net/session/mirror.h"
#include "client/ui/panels/friend_buttons.h"
#include "client/ui/panels/mail.h"
#include "client/ui/tooltip.h"
#include "client/ui/window.h"
#include "core/seam.h"

namespace ks2::client::ui::panels {

using Letter = net::session::Letter;
using Attachment = net::session::Attachment;

// The letter of the post box with that id, or nothing.
const Letter* _letter_of(const App& app, std::int64_t letter_id);

// What the mail windows draw in a slot and show over it: one attachment's icon (decoded
// once per window and icon), its gem grade and count, and its hover card.
class Attachments {
 public:
  using Key = std::tuple<std::string, std::int64_t, bool>;  // sheet, frame, greyed
  // The icon's key; nothing for a kind outside the table.
  static std::optional<Key> icon_key(const Attachment& att);
  // The icon at its own size, through the cache; null when it cannot be made.
  SDL_Surface* icon(const Window& window, const Attachment& att);  // design name: _att_icon
  // The hover card of the attachment: the item card, or the plain card of an amount;
  // nothing for a kind outside the table.
  static std::shared_ptr<const HoverCard> tip(App& app, const Attachment& att);  // design name: _att_tip
  // Draws the attachment centred in the window-local box (nothing for nothing).
  // design name: _draw_att
  void draw(const Window& window, SDL_Surface* surface, Rect box, const std::optional<Attachment>& att);
  KS2_TEST_SEAM std::size_t cached() const { return icons_.size(); }

 private:
  // design name: _att_icons (the window's icon cache; grey copies are the window's own).
  std::map<Key, std::optional<gfx::Surface>> icons_;
  std::map<Key, SDL_Surface*> plain_;
};

// ---- the inbox ----

class InboxWindow final : public Window, public InboxLayout {
 public:
  static constexpr WindowTraits TRAITS = InboxLayout::TRAITS;
  static constexpr Rect LIST_BOX{24, 58, 213, 296};
  using Window::Window;
  const WindowTraits& traits() const override { return TRAITS; }

  const std::vector<Letter>& _letters() const;
  std::pair<int, int> scroll_extent() const override;
  static Rect _row_rect(int i) { return {24, SLOT.y - 5 + i * PITCH, 213, 46}; }
  std::optional<int> _row_at(Point pos) const;

  std::optional<int> hot_row;
  std::optional<std::string_view> hot_btn;
  Attachments atts;

 protected:
  void setup() override;
  bool content_event(const Event& event, Point pos) override;
  void draw_content(SDL_Surface* surface) override;
};

// ---- the letter reader ----

// Shows the letter in the reader (built and raised through the window's manager).
void _open_letter(Window& win, std::int64_t letter_id);

class MailWindow final : public Window, public MailLayout {
 public:
  static constexpr WindowTraits TRAITS = MailLayout::TRAITS;
  static constexpr std::string_view GM_REPLY_LINE = "You cannot reply to the GM.";
  using Window::Window;
  const WindowTraits& traits() const override { return TRAITS; }

  void open_for(std::int64_t letter_id);
  void on_open() override;
  void update(double dt) override;
  std::vector<std::string> _body_rows(const Letter& letter) const;
  std::pair<int, int> scroll_extent() const override;
  // "Re: " and the subject (once), cut to the subject limit.
  static std::string reply_subject(std::string_view subject);

  std::uint32_t letter_id = 0;
  std::optional<std::string_view> _btn_hot;
  std::set<std::uint32_t> _opened_sent;
  Attachments atts;

 protected:
  void setup() override;
  bool content_event(const Event& event, Point pos) override;
  void draw_content(SDL_Surface* surface) override;
};

// ---- the Please Enter box ----

class PleaseEnterWindow final : public Window, public PleaseEnterLayout {
 public:
  static constexpr WindowTraits TRAITS = PleaseEnterLayout::TRAITS;
  using Done = std::function<void(const std::string&)>;
  using Window::Window;
  const WindowTraits& traits() const override { return TRAITS; }

  void ask(std::string current, Done done);
  bool wants_keys() const override { return true; }
  void _confirm();
  // The line with its caret (when lit) losing characters from its start until it fits.
  std::string shown_line(bool caret) const;

  std::string text_;
  Done _done;
  FriendButtons buttons{BUTTONS};

 protected:
  void setup() override;
  bool content_key(const Event& event) override;
  bool content_event(const Event& event, Point pos) override;
  void draw_content(SDL_Surface* surface) override;
};

// ---- the composer ----

// The lowest bag slot holding a Mail, or nothing.
std::optional<std::int64_t> _mail_slot(const App& app);
// Starts a letter in the composer and opens it (with the bag beside it); false when no
// Mail is at hand (the notice says so) or there is no manager. The design's one
// `win_or_mgr` argument is the two overloads' first: the manager, or a window of it.
bool open_composer(WindowManager& mgr, std::optional<std::int64_t> mail_slot = std::nullopt,
                   const std::string& to_name = {}, std::int64_t to_id = 0, const std::string& subject = {});
bool open_composer(Window& win, std::optional<std::int64_t> mail_slot = std::nullopt,
                   const std::string& to_name = {}, std::int64_t to_id = 0, const std::string& subject = {});

class ComposeWindow final : public Window, public DropTarget, public ComposeLayout {
 public:
  static constexpr WindowTraits TRAITS = ComposeLayout::TRAITS;
  static constexpr std::array<std::string_view, 4> FIELDS{"to", "id", "subject", "gold"};
  static constexpr Colour SHORT{230, 70, 70};
  using Window::Window;
  const WindowTraits& traits() const override { return TRAITS; }

  void start(std::int64_t mail_slot, const std::string& to_name = {}, std::int64_t to_id = 0,
             const std::string& subject = {});
  void on_open() override;
  bool wants_keys() const override { return true; }
  static std::size_t _limit(std::string_view key);
  void _open_prompt();
  void set_message(const std::string& text);
  std::int64_t _gold() const;
  bool accept_drop(const Carry& payload, Point pos) override;
  // The attached stack, or nothing; a slot emptied or holding another item type since the
  // drop lets go of the attachment.
  std::optional<Attachment> _attached();
  void _send();
  void update(double dt) override;
  std::pair<int, int> scroll_extent() const override;
  // The focused field's name, or nothing.
  std::optional<std::string> focused() const;

  std::int64_t mail_slot = 0;
  std::map<std::string, std::string, std::less<>> fields;
  std::string message;
  std::optional<std::int64_t> item_slot;
  std::optional<std::int64_t> item_type;  // the type the stack had when it was dropped
  std::optional<std::string_view> hot_btn;
  bool sending = false;
  Attachments atts;

 protected:
  void setup() override;
  bool content_key(const Event& event) override;
  bool content_event(const Event& event, Point pos) override;
  void draw_content(SDL_Surface* surface) override;

 private:
  // The post results waiting in the session, each shown; true when one said the letter went.
  bool drain_results();
};

// Whether the typing caret shows now (500 ms lit, 500 ms dark, on the window clock).
bool caret_lit();

}  // namespace ks2::client::ui::panels
