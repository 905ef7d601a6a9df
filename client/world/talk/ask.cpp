// The talk box asked by others than an NPC: a question with its own choices.
#include <algorithm>

#include "client/ui/dialog/box.h"
#include "client/world/talk/talk.h"

namespace ks2::client::world::talk {

void NpcTalk::ask(std::string title, std::string text, std::vector<Json> choices) {
  open_box(nullptr, std::move(title), std::move(text), std::move(choices));
}

void NpcTalk::open_box(NPCRef npc, std::optional<std::string> title, std::string text,
                       std::vector<Json> choices) {
  // A crystal's new roll takes the place of one kept from an earlier box.
  if (std::any_of(choices.begin(), choices.end(), [](const Json& c) { return present(c, "pet_stone"); }))
    _kept_roll.reset();
  _dialog_npc = npc;
  _dialog_title = title;
  _dialog_choices = std::move(choices);
  _dialog_text_raw = std::move(text);
  _dialog_labels.clear();
  // A choice without a label reads "...", as on an NPC's page.
  const std::string unlabelled(MISSING_LABEL);
  for (const Json& c : _dialog_choices) {
    const auto it = c.is_object() ? c.find("label") : c.end();
    _dialog_labels.push_back(it != c.end() && it->is_string() ? it->get<std::string>() : unlabelled);
  }
  dialog = host_.make_box(npc, _dialog_text_raw, _dialog_labels, std::move(title));
  if (dialog) {
    std::vector<dialog::EscapeGuard> guards;
    for (const Json& c : _dialog_choices) guards.push_back(dialog::escape_guard(c));
    dialog->set_escape_guards(std::move(guards));
  }
}

}  // namespace ks2::client::world::talk
