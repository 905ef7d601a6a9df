// What a stored character spends on itself: its unspent stat points (a point-buy into one
// of the four attributes), its talent (the currency of skill upgrades, earned in play) and
// the gold an upgrade also costs; each skill's level and running talent total; and the two
// administrator commands (hand out or take away talent, open the rank gate).
//
// Every gate is tested before anything changes: a refusal leaves the record as it was and
// saves nothing. Sums are checked in 64 bits and held at the ends of the range.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "proto/codes.h"
#include "rules/skills/skills.h"
#include "server/accounts/store/store.h"

namespace ks2::server::accounts {

// The answer of an upgrade click, with the protocol's upgrade answers as values.
enum class UpgradeCode : std::int64_t {
  ok = proto::UP_OK,
  unknown = proto::UP_UNKNOWN,
  at_cap = proto::UP_AT_CAP,
  no_talent = proto::UP_NO_TALENT,
  no_gold = proto::UP_NO_GOLD,
};

struct Upgrade {
  UpgradeCode code = UpgradeCode::unknown;
  std::optional<Json> record;  // nothing only for no such character
};

// Moves `count` points from the pool into `stat` (str, vit, dex, int); the record, or
// nothing when refused: an unknown attribute, no such character, a count below 1, or a
// pool short of the count.
std::optional<Json> allocate_point(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                                   std::string_view stat, std::int64_t count = 1);
// The talent balance; 0 for no such character.
std::int64_t talent_for(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id);
// At least 1.
std::int64_t skill_level(const Json& character, std::int64_t skill_id);
// Never below the threshold of the level the skill stands at.
std::int64_t skill_invested(const Json& character, std::int64_t skill_id);
// One click of the Upgrade button: a step of talent into the skill and that click's gold.
Upgrade upgrade_skill(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                      std::int64_t skill_id);
// The new balance (never below 0), or nothing for no such character.
std::optional<std::int64_t> grant_talent(CharacterStore& store, std::string_view identity_hex,
                                         std::int64_t char_id, std::int64_t amount);
// As grant_talent, logged as an administrator's change with the amount asked for; the record.
std::optional<Json> admin_grant_talent(CharacterStore& store, std::string_view identity_hex,
                                       std::int64_t char_id, std::int64_t amount);
// Adds `amount` (at least 1) points to the pool `allocate_point` spends; the record, or
// nothing for no such character or an amount below 1.
std::optional<Json> grant_points(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                                 std::int64_t amount);
// Sets a skill of the character's loadout to `level` (1 to its rebirth's ceiling); the record, or nothing
// when refused: no such character, a skill the character may not cast, a level out of range.
std::optional<Json> set_skill_level(CharacterStore& store, std::string_view identity_hex,
                                    std::int64_t char_id, std::int64_t skill_id, std::int64_t level);
// Sets the rank gate to 1, 2 or 4 (anything else is refused); the record. The admin_ form
// logs it as an administrator's change.
std::optional<Json> set_skill_tier(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                                   std::int64_t tier);
std::optional<Json> admin_set_skill_tier(CharacterStore& store, std::string_view identity_hex,
                                         std::int64_t char_id, std::int64_t tier);

}  // namespace ks2::server::accounts
