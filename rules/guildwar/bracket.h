// The Guild War's bracket: at most 16 guilds on a single-elimination tree of four rounds.
// `draw` seeds the week's registrations onto the first round at the registration's close
// (seed 1 the first to register, placed by SEED_ORDER so that seeds s and 17 - s meet
// first), `form_round` builds each later round from the winners of the one before,
// `match_of` finds the live match a guild fights in a round, and `instance` numbers the
// copy of the battleground each match is fought on.
//
// A match record is a JSON object in the store's `rounds` (keys in this order: blue, red,
// blue_name, red_name, score, first, winner, loser, bye, seed; the rewards add `sides`).
// The store hands out copies, so a match is named for a later change by a MatchAt (week,
// round, index) that the scoring and the rewards resolve under the store's lock.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/seam.h"
#include "rules/common/rng.h"
#include "rules/guildwar/state.h"
#include "rules/guildwar/store.h"

namespace ks2::rules::guildwar {

inline constexpr std::array<std::int64_t, SLOTS> SEED_ORDER{1, 16, 8, 9,  5, 12, 4, 13,
                                                            3, 14, 6, 11, 7, 10, 2, 15};
inline constexpr std::int64_t ROUNDS = 4;
// The round's name by round index 0 to 3.
KS2_BY_DESIGN inline constexpr std::array<std::string_view, 4> ROUND_NAMES{"Round 1", "Round 2",
                                                                           "Semi-Finals", "Finals"};
inline constexpr std::int64_t TEST_INSTANCE = 9999;

// A team's shown name ("Blue", "Red"), and its name on the GM test battleground; the
// empty text for a number that is no team. design name: TEAM_NAMES (the shown names).
std::string_view team_name(std::int64_t team);
std::string_view test_name(std::int64_t team);

// A guild taking a slot.
struct Entrant {
  std::int64_t guild = 0;
  std::string name;
  friend bool operator==(const Entrant&, const Entrant&) = default;
};

// Where a match is stored: its war week, round index and match index.
struct MatchAt {
  std::string week;
  std::int64_t round = 0;
  std::int64_t index = 0;
  friend bool operator==(const MatchAt&, const MatchAt&) = default;
};

// A new match record of the sides present, a before b. Two sides are put in random order
// (one shuffle of the pair: one below(2)); one side is Blue of a bye and its winner; none
// gives an empty match. A bye and an empty match draw nothing. Design name: _match.
core::Json make_match(const std::optional<Entrant>& a, const std::optional<Entrant>& b,
                      const core::Json& seeds, rng::Source& rng);
// The first round (8 records), placed and drawn from the first 16 registrations of the war
// week of the moment, replacing every stored round; nothing (and no rounds stored) when
// fewer than two guilds registered. A fresh generator from the system's entropy when
// `rng` is null. Throws core::DecodeError, saving nothing, for a registration without a
// whole `guild` or a text `name`.
std::optional<std::vector<core::Json>> draw(std::optional<double> epoch = std::nullopt,
                                            rng::Source* rng = nullptr);
// The guild that won the match, or nothing while it is undecided or empty.
std::optional<Entrant> entrant(const core::Json& m);
// Round r (1 to 3): the stored round when it exists (drawing nothing), else made from the
// winners of round r - 1 and stored; nothing, changing nothing, when round r - 1 is not
// stored.
std::optional<std::vector<core::Json>> form_round(std::int64_t r, rng::Source* rng = nullptr,
                                                  std::optional<double> epoch = std::nullopt);
// Whether the match has both a Blue and a Red guild.
bool live(const core::Json& m);

struct MatchOf {
  std::int64_t index = 0;
  core::Json match;  // a copy; change the stored one through `at`
  std::uint32_t team = 0;
  MatchAt at;
};
// The live match of round r that the guild fights in, with its team; nothing for a round
// not stored, a bye or a guild out of the bracket.
std::optional<MatchOf> match_of(std::int64_t r, std::int64_t guild_id,
                                std::optional<double> epoch = std::nullopt);
// The copy of the battleground match k of round r is fought on: 1 + 100 r + k.
std::int64_t instance(std::int64_t r, std::int64_t k);

// ---- Reading match records (the scoring and the rewards share these) ----
// The whole number of a member; `fallback` when it is missing or null, and throws
// core::DecodeError ("<what> is not a whole number") when it is anything else, or when it
// is missing and there is no fallback.
std::int64_t whole_member(const core::Json& m, std::string_view key, std::optional<std::int64_t> fallback,
                          std::string_view what);
// Calls `f(match)` on the stored match at `at` inside the store's lock, and saves when `f`
// answers true. Throws core::NotFoundError when the store no longer holds that week's
// match (the week rolled on, or the round or index is not stored); a throw from `f`
// saves nothing.
void change_match(const MatchAt& at, const std::function<bool(core::Json&)>& f);

}  // namespace ks2::rules::guildwar
