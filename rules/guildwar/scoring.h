// A live Guild War match is won by points: a side scores one each time a capturer brings
// the enemy statue's capture home. The points stand on the match record as [Blue, Red]
// with the side that scored first; when the battle time ends `settle` decides the match
// by points, then by the first point, then (0:0) by registration order (the lower seed;
// 99 for a guild the seed map lacks). Also the round's pairing lines and a match's result
// line, in the words of the announcements' "Guild War" group.
//
// The record-level functions change the record given; the MatchAt forms change the
// stored match and save the store after every point and every settle.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "core/json.h"
#include "rules/guildwar/bracket.h"

namespace ks2::rules::guildwar {

// A guild the seed map lacks ranks after every real seed.
inline constexpr std::int64_t NO_SEED = 99;

// A point for the team (BLUE, else Red); the first point fixes `first`. Throws
// core::DecodeError, changing nothing, when `score` is not two whole numbers.
void score(core::Json& m, std::int64_t team);
void score(const MatchAt& at, std::int64_t team);
// (own points, the other side's), seen from the team.
std::pair<std::int64_t, std::int64_t> team_score(const core::Json& m, std::int64_t team);
// Decides the match: (winner, loser) guild ids, stored in `winner` and `loser`. Throws
// core::DecodeError, changing nothing, for a record without a two-number `score` or
// whole `blue` and `red`.
std::pair<std::int64_t, std::int64_t> settle(core::Json& m);
std::pair<std::int64_t, std::int64_t> settle(const MatchAt& at);
// "<winner> has defeated <loser>, Points at w:l." of a settled match.
std::string result_line(const core::Json& m);
// The pairing line of a round index (the Semi-Finals' and the Finals' own words).
std::string pairing_line(std::int64_t round_no, std::string_view a, std::string_view b);
// The other team: RED for BLUE, BLUE for anything else.
std::int64_t enemy(std::int64_t team);

}  // namespace ks2::rules::guildwar
