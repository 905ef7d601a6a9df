// The environment switches that force a quest roll for test harnesses: KS2_SEAL_FIGHT,
// KS2_FETCH_JOB, KS2_ERRAND_STONE_ROUND (read at every call) and KS2_GUILD_QUEST_ORDER.
// Unset or empty, a switch changes nothing. A malformed value (or a malformed part of one)
// is ignored alike for all of them, with one warning in ks2.quests per distinct value, so a
// typo in a harness never makes every matching action fail. Safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace ks2::rules::quest_switches {

inline constexpr std::string_view SEAL_FIGHT = "KS2_SEAL_FIGHT";
inline constexpr std::string_view FETCH_JOB = "KS2_FETCH_JOB";
inline constexpr std::string_view ERRAND_STONE_ROUND = "KS2_ERRAND_STONE_ROUND";
inline constexpr std::string_view GUILD_QUEST_ORDER = "KS2_GUILD_QUEST_ORDER";

// KS2_SEAL_FIGHT: the forced fight id, a run of ASCII digits with blanks around it allowed.
std::optional<std::int64_t> seal_fight();
// KS2_FETCH_JOB: "quest:job" parts separated by commas; the job index of the last part that
// names `quest_id`, clamped to 0 .. jobs - 1. Parts without a colon or naming another quest
// are skipped quietly; a part whose numbers are not whole numbers is skipped with a warning.
std::optional<std::int64_t> fetch_job(std::int64_t quest_id, std::int64_t jobs);
// KS2_ERRAND_STONE_ROUND: the 1-based stop the errand's stones land on.
std::optional<std::int64_t> errand_stone_round();
// KS2_GUILD_QUEST_ORDER: quest ids separated by commas, in order, repeats kept; empty and
// blank entries skipped.
std::vector<std::int64_t> guild_quest_order();

namespace testing {
// Forgets which malformed values were warned about.
void reset();
}  // namespace testing

}  // namespace ks2::rules::quest_switches
