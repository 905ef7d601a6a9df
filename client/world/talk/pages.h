// The talk's pages: the open talk box and what it shows (the NPC spoken to, the page's raw
// text, its choice records and their labels, kept in step line for line, and the box's own
// title), and the filling of a page's placeholders from what the pages read of the session.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/world/talk/host.h"
#include "client/world/talk/link.h"
#include "client/world/talk/rules.h"

namespace ks2::client::world::talk {

// ---- Placeholders ---------------------------------------------------------------------

// `n` in decimal with a comma between each group of three digits from the right.
std::string commas(std::int64_t n);
// Whole seconds as minutes ":" two-digit seconds (no hour field).
std::string clock(std::int64_t seconds);
// A page text with every placeholder it knows filled from the link and the rules.
std::string expand_records(std::string text, const PageLink& link, TalkRules& rules);

// ---- The open box --------------------------------------------------------------------------

class TalkPages {
 public:
  TalkPages(BoxHost& boxes, PageLink& link, TalkRules& rules);
  ~TalkPages();
  TalkPages(const TalkPages&) = delete;
  TalkPages& operator=(const TalkPages&) = delete;

  // The open box; null while none is open.
  dialog::DialogWindow* box() const { return dialog.get(); }
  bool open() const { return dialog != nullptr; }
  // The NPC spoken to (nothing: a box without NPC), the page's raw text, its choice records
  // and their labels, and the box's own title (nothing: the speaker's name).
  const NPCRef& npc() const { return _dialog_npc; }
  const std::string& text_raw() const { return _dialog_text_raw; }
  const std::vector<Json>& choices() const { return _dialog_choices; }
  const std::vector<std::string>& labels() const { return _dialog_labels; }
  const std::optional<std::string>& title() const { return dialog_title_; }

  // What the pages read of the session.
  PageLink& link() const { return link_; }
  // `text` with every placeholder filled.
  std::string fill(const std::string& text) const { return expand_records(text, link_, rules_); }

  // The page shown next: its speaker, raw text, choice records and labels (its title stays).
  void set_page(NPCRef npc, std::string text_raw, std::vector<Json> choices, std::vector<std::string> labels);
  void set_title(std::optional<std::string> title) { dialog_title_ = std::move(title); }
  // New choice records for the open box (a lottery's next row); its labels stay.
  void set_choices(std::vector<Json> choices) { _dialog_choices = std::move(choices); }
  // Builds the page's box showing `shown` and titled `title` (nothing: the speaker's name).
  // `guarded`: Escape never picks a choice that must not be taken by mistake (see escape_guard).
  void build(std::string_view shown, std::optional<std::string> title, bool guarded);
  // A box built elsewhere (the lottery's) in place of the open one.
  void show(std::unique_ptr<dialog::DialogWindow> box);
  // Closes the box and forgets its page.
  void close();

 private:
  BoxHost& boxes_;
  PageLink& link_;
  TalkRules& rules_;
  std::unique_ptr<dialog::DialogWindow> dialog;
  NPCRef _dialog_npc;
  std::vector<Json> _dialog_choices;
  std::string _dialog_text_raw;
  std::vector<std::string> _dialog_labels;
  std::optional<std::string> dialog_title_;
};

}  // namespace ks2::client::world::talk
