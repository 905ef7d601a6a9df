// The dialogue conditions: which entry rule opens an NPC's dialogue and which of a page's
// choices are offered. A condition key the entry does not carry passes, and so does one
// whose piece of state is given as nothing (the guild keys alone read a missing guild as
// membership of no guild). A condition value of the wrong form (an id that is no number,
// a bag entry that is no pair) fails its condition and is logged once; it never ends the
// caller.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/world/quests/log.h"

namespace ks2::client::world::quests {

using NameIds = std::array<std::pair<std::string_view, std::int64_t>, 4>;
inline constexpr NameIds CLASS_IDS{{{"human", 0}, {"centaur", 1}, {"mage", 2}, {"rode", 3}}};
inline constexpr std::array<std::pair<std::string_view, std::int64_t>, 2> GENDER_IDS{
    {{"male", 0}, {"female", 1}}};

// A class or gender value as its id: an integer itself, a name (trimmed, any case) through
// the table; -1 for a truth value, a missing name, digit text or anything else.
std::int64_t _id_of(const Json& want, std::span<const std::pair<std::string_view, std::int64_t>> table);

// The state the conditions test; nothing (or a null pointer) where it is not known.
//   inventory: bag slot -> [item type, quantity]; equipment: worn slot -> item type;
//   mentor: {master_id, disciples: [{state}]}; events: {events: {key: {live}}, is_gm};
//   mute: {muted, gm_only}; guild: {head, gods} (null: in no guild); forging: {type}.
struct ConditionState {
  std::optional<std::int64_t> cls, gender, level, reborn, npc_id;
  const Json* inventory = nullptr;
  const Json* equipment = nullptr;
  const Json* mentor = nullptr;
  const Json* events = nullptr;
  const Json* forging = nullptr;
  const Json* mute = nullptr;
  const Json* guild = nullptr;
};

// The predicates; each reads only its own keys of `entry`. They throw core::ValueError for
// a value of the wrong form (entry_passes catches it).
bool matches_class(const Json& entry, std::optional<std::int64_t> cls, std::optional<std::int64_t> gender);
bool matches_items(const Json& entry, const Json* inventory, const Json* equipment);
bool matches_level(const Json& entry, std::optional<std::int64_t> level, std::optional<std::int64_t> reborn);
bool matches_target(const Json& entry, const QuestLog& log, std::optional<std::int64_t> npc_id);
bool matches_parcel(const Json& entry, const QuestLog& log, const Json* inventory);
bool matches_mentor(const Json& entry, const Json* mentor);
bool matches_event(const Json& entry, const Json* view);
bool matches_mute(const Json& entry, const Json* mute);
bool matches_guild(const Json& entry, const Json* guild);
bool matches_forging(const Json& entry, const Json* forging);

// The eleven tests in order, the first failing ending it; a malformed value fails.
bool entry_passes(const Json& entry, const QuestLog& log, const ConditionState& state);
// The `node` of the first start rule that passes; nothing when none passes or that rule
// names no page.
std::optional<std::string> resolve_start(const Json& dialogue, const QuestLog& log,
                                         const ConditionState& state = {});
// The page's choices that pass, in the page's order.
std::vector<Json> visible_choices(const Json& node, const QuestLog& log, const ConditionState& state = {});

}  // namespace ks2::client::world::quests
