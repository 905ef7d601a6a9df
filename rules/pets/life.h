// A pet's life span (a counter of battles, rolled at the hatch across the species' range,
// worn down by battles and deaths, put back by the Phoenix Stones) and the building of a
// new stored pet record for a hatched egg or a captured monster.
//
// Pure functions; the only shared state is the random source.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/json.h"
#include "rules/common/rng.h"
#include "rules/pets/pets.h"

namespace ks2::rules::pets {

using Span = std::pair<Int, Int>;

inline constexpr Int LIFESPAN_PER_BATTLE = 1;
inline constexpr Int LIFESPAN_PER_DEATH = 100;
// The life-span range of a species without its own, by tier; any other tier the default.
inline constexpr std::array<std::pair<std::string_view, Span>, 4> LIFESPAN_BY_TIER{{
    {"deity", {12000, 13000}},
    {"constellation", {12000, 13000}},
    {"saint", {12000, 13000}},
    {"christmas", {12000, 13000}},
}};
inline constexpr Span DEFAULT_LIFESPAN{10000, 12000};
inline constexpr Span PHOENIX_STONE_SPAN{3000, 5000};
inline constexpr Int PHOENIX_STONE_FLOOR = 10000;
inline constexpr Int LIFESPAN_CAP = 13000;
inline constexpr Span SUPER_PHOENIX_SPAN{12000, 13000};
inline constexpr std::string_view REFUSE_PHOENIX =
    "{name}'s life span is {have} already; the stone would be wasted.";

// The species' life-span range (its own `lifespan`, a number or a list of two ends, else
// its tier's). Throws core::ValueError for an end that is not a number.
Span lifespan_range(const Json& spec);
Int roll_lifespan(const Json& spec, rng::Source* rng = nullptr);

// What a Phoenix Stone does to a span: (nothing, the span after: have + 3000..5000, at
// most LIFESPAN_CAP), or (the refusal, the span unchanged) for a span of
// PHOENIX_STONE_FLOOR or more. A negative span counts as 0.
std::pair<std::optional<std::string>, Int> phoenix_span(Int have, std::string_view name = "Your pet",
                                                        rng::Source* rng = nullptr);

// A new stored pet record: an egg's (level 1, four unspent points) or, with `roll`, a
// capture's (its level's whole allowance spent at random); with `max_growth`, at the top of
// the species' growth range. Draws in order: the point spread, the growth, the life span.
// Throws core::ValueError for an entry without a whole-number id or a name.
Json new_pet(Int uid, const Json& spec, Int level = 1, bool roll = false, bool max_growth = false,
             rng::Source* rng = nullptr);

}  // namespace ks2::rules::pets
