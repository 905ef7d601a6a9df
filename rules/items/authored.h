// How the item families write their authored catalog entries.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/json.h"
#include "rules/items/catalog.h"

namespace ks2::rules::items {

// An authored entry: at most 99 a slot when stackable, else 1; `extra` keys (a "quest"
// flag, family blocks) are added to its record.
EntryPtr make_entry(std::string_view name, std::string_view desc, std::optional<std::int64_t> icon,
                    bool stackable, std::uint32_t value, core::Json extra = core::Json::object());
// A pet egg holding `pet`: "Pet Egg", "Contains a ..." ("an" before a vowel), the egg
// icon, not stackable, value 0.
EntryPtr pet_egg_entry(std::string_view pet);

}  // namespace ks2::rules::items
