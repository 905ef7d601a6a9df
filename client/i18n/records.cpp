/*
 * Translates the player-visible strings of NPC dialogues, quest stages and quiz questions inside
 * the JSON record. Each public function takes its record by value, hands it straight back in the
 * default language, and otherwise walks it, building a string id per text from record id and
 * position. The texts then go through text(), for object fields by way of translate_field.
 */
#include "client/i18n/records.h"

#include <string>

#include "client/i18n/language.h"
#include "client/i18n/lookups.h"
#include "rules/lang/lang.h"

namespace ks2::client::i18n {

namespace {

using core::Json;

bool in_default_language() {
  return language() == rules::lang::DEFAULT;
}

// Replaces `field` of the object `record` by its translation when it is a text.
void translate_field(Json& record, const char* field, std::string_view source, const std::string& sid) {
  // Looked up with find, so a missing field stays missing; a non-text value keeps its kind.
  auto it = record.find(field);
  if (it == record.end() || !it->is_string()) return;
  *it = text(source, sid, it->get_ref<const std::string&>());
}

// A record id as it stands in a string id: a whole number in decimal, a text as it is.
std::string id_text(const Json& id) {
  // The integer 12 gives "12"; a floating-point number is kept out even when whole and takes the
  // JSON form below, as does a null id.
  if (auto whole = core::as_whole(id); whole && !id.is_number_float()) return std::to_string(*whole);
  if (id.is_string()) return id.get<std::string>();
  return core::dump_json(id, {.indent = -1, .ascii = false});
}

}  // namespace

Json npc_dialogue(std::int64_t npc_id, Json dialogue) {
  if (in_default_language() || !dialogue.is_object()) return dialogue;
  auto nodes = dialogue.find("nodes");
  if (nodes == dialogue.end() || !nodes->is_object()) return dialogue;
  const std::string npc = "npc." + std::to_string(npc_id) + ".";
  for (auto page = nodes->begin(); page != nodes->end(); ++page) {
    if (!page->is_object()) continue;
    const std::string page_id = npc + page.key();
    translate_field(*page, "text", "npcs", page_id);
    auto choices = page->find("choices");
    if (choices == page->end() || !choices->is_array()) continue;
    for (std::size_t n = 0; n < choices->size(); ++n) {
      Json& choice = (*choices)[n];
      if (!choice.is_object()) continue;
      // For NPC 7, page "start", the second choice has n = 1: its label is "npc.7.start.1" and its
      // notice "npc.7.start.1.notice".
      const std::string choice_id = page_id + "." + std::to_string(n);
      translate_field(choice, "label", "npcs", choice_id);
      translate_field(choice, "notice", "npcs", choice_id + ".notice");
    }
  }
  return dialogue;
}

Json quest_stages(std::int64_t quest_id, Json stages) {
  if (in_default_language() || !stages.is_array()) return stages;
  const std::string quest = "quest." + std::to_string(quest_id) + ".";
  for (std::size_t n = 0; n < stages.size(); ++n) {
    if (stages[n].is_object()) translate_field(stages[n], "objective", "quests", quest + std::to_string(n));
  }
  return stages;
}

std::optional<Json> question(std::optional<Json> row) {
  if (!row || in_default_language() || !row->is_object()) return row;
  // The contains test comes first because [] on a missing key would add a null "id" to the row.
  const std::string wq = "wq." + id_text(row->contains("id") ? (*row)["id"] : Json());
  translate_field(*row, "text", "wednesday_questions", wq);
  auto choices = row->find("choices");
  // A missing or empty value becomes an empty list.
  if (choices == row->end() || !core::truthy(*choices)) {
    (*row)["choices"] = Json::array();
  } else if (choices->is_array()) {
    for (std::size_t n = 0; n < choices->size(); ++n) {
      Json& answer = (*choices)[n];
      if (answer.is_string()) {
        // text returns a string of its own, so the reference into answer is finished with before
        // the assignment replaces it.
        answer =
            text("wednesday_questions", wq + "." + std::to_string(n), answer.get_ref<const std::string&>());
      }
    }
  }
  return row;
}

}  // namespace ks2::client::i18n
