// The developer's character: the one stored character record that carries the member
// `gm`, and the fixed skills it fights with.
#pragma once

#include <array>
#include <cstdint>
#include <utility>

#include "core/json.h"

namespace ks2::rules::gm {

// True when a character record is given (not null, not empty) and its member `gm` is
// true.
bool is_gm_char(const core::Json& character);

// The developer character's skills: skill id and level, in this order.
inline constexpr std::array<std::pair<std::int64_t, std::int64_t>, 16> SKILLS{{
    {1, 10}, {2, 10}, {3, 10}, {4, 10},
    {21, 10}, {22, 10}, {23, 10}, {24, 10},
    {53, 10}, {54, 10}, {55, 10}, {56, 10},
    {61, 10}, {62, 10}, {63, 10}, {64, 10},
}};

}  // namespace ks2::rules::gm
