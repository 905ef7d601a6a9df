// The form index, the Dragon Tripod's draw and the shape pools.
//
// The "forms" map of shapes.json: {"<norm name>": {"grades": {"<grade>": potion id}}},
// keyed by a monster's or a species' name already in norm form; only the query is
// normalised. The Tripod's tier table is the "tripod_tiers" knob (empty: TIERS), each
// tier {"tier", "chance", "grades": {"<grade>": weight}}; "tripod_no_drop" lists the
// species (in norm form) it never draws a potion off.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/seam.h"
#include "rules/common/rng.h"
#include "rules/shapeshift/table.h"

namespace ks2::rules::shapeshift {

// The built-in tier table: basic 50 {1: 1}, intermediate 30 {2: 25, 3: 10}, best 20
// {4: 4, 5: 1}.
const std::vector<TripodTier>& TIERS();

// Every form by norm name (the program asks form_for).
KS2_TEST_SEAM std::map<std::string, Form> forms();
// The form entry under norm(name), or null.
std::shared_ptr<const Form> form_for(std::string_view name);
// The name of the first tier listing `grade`, or nothing.
KS2_BY_DESIGN std::optional<std::string> tier_of(std::int64_t grade);
// Grade -> probability over the grades a form has (sums to 1 up to rounding).
std::map<std::int64_t, double> tripod_weights(const std::vector<std::int64_t>& have);
bool no_drop(std::string_view name);
// The potion the Tripod draws off the beaten species `names`, or nothing. Uses the
// random source at most twice: one choice among the candidates, then one random().
std::optional<std::int64_t> drop_for(const std::vector<std::string>& names, rng::Source* rng = nullptr);
// The potion ids of a reward pool's spec ({"grade"}, {"grades"}, {"ids"}, {"kind"},
// "saint" or a list of ids).
std::vector<std::int64_t> pool(const core::Json& spec);

}  // namespace ks2::rules::shapeshift
