// Stepping back and quest-item disposal. A quest that has moved past the stage where the
// character got an item counts on the item still being there; when it leaves another way
// (destroyed at a Buyer, taken by an administrator, missing from an old record), the quest
// goes back to a stage from which the character can obtain it again. And some quest items
// may not be destroyed at all.
//
// Server-side rules the character store calls at a Buyer's disposal (dispose_refusal first,
// then step_back for every quest needed_by names, over a trial copy of the character without
// the items) and in its backstop for items gone other ways (step_back_stage for every active
// quest). They change nothing: the caller moves the quest entry. Pure functions of the
// character record, the quest definitions and the NPC gate's index; any thread. A stage,
// lent item or item type that is not a whole number throws core::ValueError.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "rules/npcgate.h"

namespace ks2::rules::quests {

inline constexpr std::string_view SOULSTONES_KEPT = "The Soulstones cannot be thrown away.";
inline constexpr std::string_view PICKAXE_KEPT = "The Pickaxe stays with you in the mines.";
// Followed by the quest's name and ".".
inline constexpr std::string_view STILL_NEEDED = "You still need this for ";
inline constexpr std::string_view UNNAMED_QUEST = "a quest";

// Why the item may not be destroyed (the Soulstones, the Pickaxe, or an item an active quest
// handed over or lent), or nothing. The caller has checked that it is a quest item.
std::optional<std::string> dispose_refusal(const core::Json& character, std::int64_t item_type);
// The active quests whose current or a later stage needs the item, in the quest table's order.
std::vector<std::int64_t> needed_by(const core::Json& character, std::int64_t item_type);

struct StepBack {
  std::optional<std::int64_t> stage;  // where the quest goes back to; nothing: it stays
  bool stuck = false;                 // a missing item has no road left below the quest
  friend bool operator==(const StepBack&, const StepBack&) = default;
};
// `held(types)` counts what the character (or the trial copy) holds of the listed types.
StepBack step_back(const core::Json& character, std::int64_t quest_id, const npcgate::Held& held);
std::optional<std::int64_t> step_back_stage(const core::Json& character, std::int64_t quest_id,
                                            const npcgate::Held& held);

}  // namespace ks2::rules::quests
