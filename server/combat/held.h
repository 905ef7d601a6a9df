// The engine's small helpers: amounts held to a round event's fields, a figure read for a
// unit's field, a name as the log quotes it, and a unit's own skills.
#pragma once

#include <cstdint>
#include <string>

#include "server/combat/units.h"

namespace ks2::server::combat {

namespace detail {
// An amount as a round event's damage: cut toward zero, held within the 32-bit field.
std::int32_t held_damage(double amount);
std::int32_t held_damage(std::int64_t amount);
// A whole figure read for a unit's 32-bit field; core::ValueError naming `what` outside it.
std::int32_t bar(std::int64_t value, const char* what);
// An amount rounded half to even and held to the event's 32-bit field.
std::int32_t rounded_field(double amount);
// A name as the log quotes it: in single quotes, a quote or backslash escaped.
std::string quoted(const std::string& name);
// Whether `skill_id` is one of the unit's own skills.
bool has_skill(const Unit& u, std::int64_t skill_id);
}  // namespace detail

}  // namespace ks2::server::combat
