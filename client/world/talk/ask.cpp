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
    answers_.kept_roll().drop();
  // A choice without a label reads "...", as on an NPC's page.
  const std::string unlabelled(MISSING_LABEL);
  std::vector<std::string> labels;
  for (const Json& c : choices) {
    const auto it = c.is_object() ? c.find("label") : c.end();
    labels.push_back(it != c.end() && it->is_string() ? it->get<std::string>() : unlabelled);
  }
  pages_.set_page(std::move(npc), std::move(text), std::move(choices), std::move(labels));
  pages_.set_title(title);
  pages_.build(pages_.text_raw(), std::move(title), true);
}

}  // namespace ks2::client::world::talk
