// Toll pools: a pool of data/redeem.json whose "toll" list holds entries, each a small
// pool of its own with a weight (absent, 0, false, null or empty: 1), a quantity of single
// items (absent or below 1: 1) and an optional "rare" mark. Drawing reads only.
//
// A weight that is negative or not a number, or a quantity that is not a number, is a data
// error of the pool file: the list is refused whole (logged) before anything is drawn.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json.h"
#include "rules/common/rng.h"
#include "server/accounts/bag/bag.h"

namespace ks2::server::accounts {

using core::Json;

// Why the toll list cannot be drawn from, or nothing.
std::optional<std::string> toll_fault(const Json& entries);
// `draws` distinct entries by weight, in the order drawn (copies of the entries); empty
// for 0 or fewer draws (no draw made) and for a faulty list (logged).
std::vector<Json> pick_toll_entries(const Json& entries, std::int64_t draws,
                                    rules::rng::Source* rng = nullptr);
// One entry of the named toll pool that this character can take, as (type, count) pairs
// sorted by type; empty when none can be taken or the pool is faulty.
Stacks draw_toll_entry(const Json& character, std::string_view pool_name, rules::rng::Source* rng = nullptr,
                       bool common_only = false);

}  // namespace ks2::server::accounts
