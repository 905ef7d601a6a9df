// Rebirth of a stored character at the level cap of its tier (at most three times): the
// count rises, the picked class and gender take over, the level drops to the tier's start,
// exp and every allocated point are wiped and the pool becomes the tier's bonus, the bars
// refill, skills reset (or go whole with a new class or gender), talent past a skill's
// level is handed back, and the road's soulstones leave the bag.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "server/accounts/store/store.h"

namespace ks2::server::accounts {

enum class RebornRefusal { level, max, gear, pick, skills };
// "level", "max", "gear", "pick", "skills".
std::string_view reborn_word(RebornRefusal r);
// The code a player's rebirth answer carries: 0 for none, then 1 to 5 as above.
std::uint32_t reborn_code(std::optional<RebornRefusal> r);

// Why the character cannot be reborn now, or nothing; `admin` waives the skill gate only.
std::optional<RebornRefusal> reborn_refusal(const Json& character,
                                            std::optional<std::int64_t> new_class = std::nullopt,
                                            std::optional<std::int64_t> new_gender = std::nullopt,
                                            bool admin = false);
// The reborn record, or nothing (missing, or refused and logged: the record untouched).
std::optional<Json> reborn_character(CharacterStore& store, std::string_view identity_hex,
                                     std::int64_t char_id,
                                     std::optional<std::int64_t> new_class = std::nullopt,
                                     std::optional<std::int64_t> new_gender = std::nullopt,
                                     bool admin = false);
// Marks the road quests of every rebirth made done, unpaid; the ids newly closed.
std::vector<std::int64_t> close_rebirth_roads(CharacterStore& store, std::string_view identity_hex,
                                              std::int64_t char_id);
// The administrator's rebirth: the skill gate waived, every other gate kept, and the road
// quests of each rebirth made marked done so that the later roads stay reachable. The
// reborn record, or nothing as `reborn_character` answers.
std::optional<Json> admin_reborn_character(CharacterStore& store, std::string_view identity_hex,
                                           std::int64_t char_id,
                                           std::optional<std::int64_t> new_class = std::nullopt,
                                           std::optional<std::int64_t> new_gender = std::nullopt);

}  // namespace ks2::server::accounts
