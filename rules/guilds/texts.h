// The guild headquarters' places and the lines of the guild features whose deciding code
// is the guild handler's (the headquarters door, guild quests, the sweep, the checks
// around a god challenge and fight). The handler answers with them as a guild result's
// text and fills `{god}` (a god's name, rules/guilds/gods.h) and `{spot}` itself.
#pragma once

#include <cstdint>
#include <string_view>

namespace ks2::rules::guilds {

struct Point {
  std::int64_t x, y;
};
struct Place {
  std::int64_t map, x, y;
};

inline constexpr std::int64_t HQ_MAP = 240;
inline constexpr Point HQ_SPAWN{1608, 900};
inline constexpr Place HQ_EXIT{2, 318, 1390};  // outside the headquarters

inline constexpr std::string_view REFUSE_HQ_MEMBERS = "You are not in a Guild, you are not allowed to enter.";
inline constexpr std::string_view REFUSE_FIGHT = "Not in a fight.";

inline constexpr std::string_view REFUSE_QUEST_HELD = "Finish the guild quest you hold first, or give it up.";
inline constexpr std::string_view REFUSE_QUEST_CAP =
    "That is all the guild quests for today. Come back after the reset.";
inline constexpr std::string_view REFUSE_QUEST_NONE = "There is no guild quest for you at your level.";
inline constexpr std::string_view REFUSE_QUEST_BAG = "Make room in your bag first.";
inline constexpr std::string_view REFUSE_QUEST_NOT_HELD = "You hold no guild quest.";

inline constexpr std::string_view REFUSE_CHALLENGE_HELD =
    "The challenge of the {god} is already yours. Should you wish to face another, give it up from your "
    "quest log "
    "and choose again.";
inline constexpr std::string_view REFUSE_CHALLENGE_PICK = "Choose the god you wish to face.";
inline constexpr std::string_view REFUSE_NOT_CHOSEN =
    "Your guild has taken up the challenge of the {god}, not this one.";
inline constexpr std::string_view REFUSE_CHALLENGER_ABSENT =
    "The one who took up the challenge must stand in the fight.";
inline constexpr std::string_view REFUSE_PARTY_GUILD = "Only members of one guild may face a god together.";

inline constexpr std::string_view SWEEP_NEXT = "Looking clean, next spot.";
inline constexpr std::string_view SWEEP_DONE = "Guild HQ is clean, report back to Quester.";
inline constexpr std::string_view SWEEP_ELSEWHERE = "Not here. The next spot is at {spot}.";

}  // namespace ks2::rules::guilds
