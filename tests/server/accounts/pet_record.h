// A plain stored pet of species 1 at level 1, as the pet tests put one on a character.
#pragma once

#include <cstdint>
#include <string>

#include "core/json.h"
#include "rules/pets/pets.h"

namespace ks2::server::accounts::test_fixture {

inline core::Json plain_pet(std::int64_t uid, std::string name = "Pup") {
  return core::Json{{"uid", uid},
                    {"species", 1},
                    {"name", std::move(name)},
                    {"level", 1},
                    {"exp", 0},
                    {"allocated", core::Json{{"str", 0}, {"vit", 0}, {"dex", 0}, {"int", 0}}},
                    {"unspent_points", 4},
                    {"hp", 1},
                    {"mp", 1},
                    {"lifespan", 1000},
                    {"loyalty", 100},
                    {"intimacy", 100},
                    {"growth", 1.2},
                    {"growth_remap", std::string(rules::pets::GROWTH_REMAP_TAG)},
                    {"reborn", 0}};
}

}  // namespace ks2::server::accounts::test_fixture
