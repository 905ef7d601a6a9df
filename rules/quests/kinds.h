// Quest classification and rotations: main story, solo and party-errand quests, the road
// quests behind rebirths, the items that belong to one quest alone, streak rounds, the
// reset day of a daily quest, the give-up answers, and the guild quests with their level fit
// and roll. Reads the definitions of rules/quests; any thread (the guild order's turn is an
// atomic counter shared by the process).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json.h"
#include "rules/common/rng.h"

namespace ks2::rules::quests {

inline constexpr std::string_view SOLO_LINE = "This must be done alone. Leave your party first.";
inline constexpr std::string_view PARTY_ERRAND_LINE =
    "In a party, the leader makes the rounds -- yours move with theirs.";
inline constexpr std::string_view PARTY_STEP_LINE =
    "Your deliveries are not in step with your leader's -- make your own rounds until you catch up.";
inline constexpr std::array<std::pair<std::int64_t, std::int64_t>, 3> REBIRTH_ROADS{
    {{1, 23}, {2, 30}, {3, 31}}};
inline constexpr std::int64_t GUILD_DAILY_CAP = 20;

inline constexpr std::uint32_t QUIT_OK = 0;
inline constexpr std::uint32_t QUIT_MAIN = 1;
inline constexpr std::uint32_t QUIT_NOT_ACTIVE = 2;
inline constexpr std::uint32_t QUIT_IN_BATTLE = 3;
// The give-up answer's line with {name} filled in; an unknown code reads as QUIT_NOT_ACTIVE.
// design name: QUIT_LINES (the four lines by code).
std::string quit_line(std::uint32_t code, std::string_view name);

bool is_main(std::int64_t quest_id);
bool is_solo(const core::Json& quest);
bool is_party_errand(const core::Json& quest);
std::vector<std::int64_t> rebirth_roads(std::int64_t reborn);
// The quest items this quest names that no other quest names.
std::set<std::int64_t> quest_only_items(std::int64_t quest_id);
// The round a streak quest last paid while its run is under way, else 0.
std::int64_t streak_round(const core::Json& character, std::int64_t quest_id);
// The reset-day key ("%Y-%m-%d") the moment falls in for this quest's reset hour.
std::string daily_day(std::int64_t quest_id, std::optional<double> now = std::nullopt);
std::vector<std::int64_t> guild_quest_ids();
bool is_guild_quest(std::int64_t quest_id);
bool guild_quest_fits(const core::Json& quest, std::int64_t level);
// KS2_GUILD_QUEST_ORDER first (read once), then a weighted draw; nothing when none fits.
std::optional<std::int64_t> roll_guild_quest(std::int64_t level, rng::Source* rng = nullptr);

namespace testing {
// Reads KS2_GUILD_QUEST_ORDER again and sets the turn back to 0.
void reset_guild_order();
}  // namespace testing

}  // namespace ks2::rules::quests
