// The talk's pages: the open box and the page it shows.
#include "client/world/talk/pages.h"

#include <utility>

#include "client/ui/dialog/box.h"

namespace ks2::client::world::talk {

// Holds the one open box and the page it was built from. set_page stores the page first, build
// then makes the box from the stored speaker and labels, and close drops the box and every stored
// field, the title included.
TalkPages::TalkPages(BoxHost& boxes, PageLink& link, TalkRules& rules)
    : boxes_(boxes), link_(link), rules_(rules) {}

TalkPages::~TalkPages() = default;

void TalkPages::set_page(NPCRef npc, std::string text_raw, std::vector<Json> choices,
                         std::vector<std::string> labels) {
  _dialog_npc = std::move(npc);
  _dialog_text_raw = std::move(text_raw);
  _dialog_choices = std::move(choices);
  _dialog_labels = std::move(labels);
}

void TalkPages::build(std::string_view shown, std::optional<std::string> title, bool guarded) {
  dialog = boxes_.make_box(_dialog_npc, shown, _dialog_labels, std::move(title));
  // One guard per choice record, in record order, so guard 0 belongs to the first line. When the
  // host returns no box, none is open.
  if (dialog && guarded) {
    std::vector<dialog::EscapeGuard> guards;
    for (const Json& c : _dialog_choices) guards.push_back(dialog::escape_guard(c));
    dialog->set_escape_guards(std::move(guards));
  }
}

void TalkPages::show(std::unique_ptr<dialog::DialogWindow> box) {
  dialog = std::move(box);
}

void TalkPages::close() {
  dialog.reset();
  _dialog_npc.reset();
  _dialog_choices.clear();
  _dialog_labels.clear();
  _dialog_text_raw.clear();
  dialog_title_.reset();
}

}  // namespace ks2::client::world::talk
