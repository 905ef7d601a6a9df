// The ladder of guild ranks, the one test of membership, who heads a guild and who may
// decide applications, the rules of a guild's name, the order of a roster, and the repair
// of records that still hold a Guild Master who no longer leads.
//
// A lower rank number is a higher rank. The head is whoever the guild's `leader` names,
// whichever of the two head ranks it wears; the head's rights belong to the head, not to
// a rank. A character's own `guild` field is kept up to date lazily, so membership is
// always `of_char`, which checks it against the guild's members.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/seam.h"
#include "rules/guilds/record.h"

namespace ks2::rules::guilds {

class GuildStore;
struct Member;

inline constexpr std::int64_t RANK_GUILD_MASTER = 0, RANK_LEADER = 1, RANK_COMMANDER = 2, RANK_SOLDIER = 6;
// The rungs between Commander and Soldier: a promotion or a demotion moves one step, so no
// rule names them.
KS2_BY_DESIGN inline constexpr std::int64_t RANK_SENIOR = 3;
KS2_BY_DESIGN inline constexpr std::int64_t RANK_KNIGHT = 4;
KS2_BY_DESIGN inline constexpr std::int64_t RANK_WARRIOR = 5;
// The rank of a character outside the guild asked about: no name, no title.
inline constexpr std::int64_t RANK_NONE = 255;
inline constexpr std::array<std::int64_t, 2> HEAD_RANKS{RANK_GUILD_MASTER, RANK_LEADER};
// The highest rank a promotion reaches.
inline constexpr std::int64_t TOP_MEMBER_RANK = RANK_COMMANDER;
// The rank ladder's names, top down, by rank number.
inline constexpr std::array<std::string_view, 7> RANKS{"Guild Master", "Leader",  "Commander", "Senior",
                                                       "Knight",       "Warrior", "Soldier"};
// Rank r wears title 900 + r of the title table.
inline constexpr std::int64_t TITLE_BASE = 900;
// A guild's name is 2 to 12 characters (NAME_MAX is a system macro).
inline constexpr std::size_t GUILD_NAME_MIN = 2;  // design name: NAME_MIN
inline constexpr std::size_t GUILD_NAME_MAX = 12;

// The name of a rank from 0 to 6; empty for any other.
std::string_view rank_name(std::int64_t rank);
// The title id of a rank from 0 to 6 (900 to 906); 0 for any other.
std::int64_t title_id(std::int64_t rank);
std::array<std::int64_t, 7> title_ids();

// The guild the character is a member of: its `guild` names a stored guild whose members
// hold the character's id. A stale or absent `guild` gives nothing.
std::optional<Guild> of_char(GuildStore& store, const Character& ch);
// The character's rank in the guild, or RANK_NONE for no guild or no entry.
std::int64_t rank_of(const Guild* guild, std::int64_t char_id);
std::int64_t head_id(const Guild& guild);
bool is_head(const Guild* guild, std::int64_t char_id);
bool is_founder(const Guild* guild, std::int64_t char_id);
// Only the head, and only with a member entry of its own, sees and decides applications.
bool may_approve(const Guild* guild, std::int64_t char_id);
std::vector<std::int64_t> approver_ids(const Guild& guild);
// The guilds that hold the character's application, by ascending id.
std::vector<Guild> applied_to(GuildStore& store, std::int64_t char_id);
// The rank a head made by a hand-over takes: always Leader (Guild Master comes from
// founding alone).
std::int64_t head_rank(const Guild& guild, std::int64_t char_id);

// Every run of white space becomes one space; none is left at either end.
std::string clean_name(std::string_view name);
// The cleaned name has 2 to 12 characters, all letters, digits, single inner spaces,
// apostrophes or hyphens, and begins with a letter or a digit.
bool name_ok(std::string_view name);

// Sorts the roster records of a roster push (rules/guilds/records.h) by (rank; name
// lower-cased, by code point), stably.
std::vector<Member> roster_order(std::vector<Member> members);

// Moves every member at Guild Master who is not the head to Commander, saving once when
// anyone moved; the ids moved, for the caller to re-title.
std::vector<std::int64_t> settle_ranks(GuildStore& store, std::int64_t guild_id);

}  // namespace ks2::rules::guilds
