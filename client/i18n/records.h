// Record translation: the player-visible strings of a table record put into the language
// of the run, everything else of the record left as it is, so rules, conditions and every
// key the server checks read the same in every language.
//
// An English client gets each record back as given (moved through, not copied). A field
// of an unexpected kind is carried over untranslated.
#pragma once

#include <cstdint>
#include <optional>

#include "core/json.h"

namespace ks2::client::i18n {

// An NPC's "dialogue" map with its pages' "text", its choices' "label" and their
// "notice" translated (source "npcs"; ids "npc.<npc>.<page>", "npc.<npc>.<page>.<n>" and
// "npc.<npc>.<page>.<n>.notice", n counting every element of the page's "choices"). A
// dialogue whose "nodes" is not a map comes back as given.
core::Json npc_dialogue(std::int64_t npc_id, core::Json dialogue);

// A quest's stages with each "objective" translated (source "quests", id
// "quest.<quest>.<n>", n counting every stage).
core::Json quest_stages(std::int64_t quest_id, core::Json stages);

// A weekly quiz question with its "text" and its answers translated (source
// "wednesday_questions", ids "wq.<id>" and "wq.<id>.<n>"). The answers keep their order
// and number, so the index of the player's pick names the same answer in every language;
// in a language other than English "choices" is always a list. Nothing gives nothing.
std::optional<core::Json> question(std::optional<core::Json> row);

}  // namespace ks2::client::i18n
