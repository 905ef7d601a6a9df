// Named items: single items other rules refer to, the Magical Stones, the War Fighter
// Potions of the Guild Shop, and the curse a piece of gear may carry.
#pragma once

#include <array>
#include <cstdint>
#include <utility>

#include "core/json.h"
#include "core/seam.h"
#include "rules/items/catalog.h"
#include "rules/items/crystals.h"

namespace ks2::rules::items {

inline constexpr std::array<ItemType, 3> PET_EGGS{547, 548, 549};
// An item of the imported table; no entry is added here.
KS2_BY_DESIGN inline constexpr ItemType INFUSED_ROCK = 49111;
inline constexpr ItemType TREASURE_MAP = 594;
inline constexpr ItemType DEFENDER_MAP = 595;
inline constexpr ItemType SEAL_CHART = 596;
inline constexpr ItemType MYSTERIOUS_NECKLACE = 168;
inline constexpr ItemType BOOK_OF_ANCIENTS = 112;
inline constexpr ItemType CHARRED_HEART = 599;
// The authored "Dragon Scale" entry; no entry is added here.
KS2_BY_DESIGN inline constexpr ItemType DRAGON_SCALE = 108;
inline constexpr ItemType HADES_RECEIPT = 40;
inline constexpr ItemType SWORD_OF_THE_STARS = 349;
inline constexpr ItemType GRAVE_RELIC = 960;
inline constexpr ItemType MARAUDERS_MARK = 961;
inline constexpr ItemType SWEEPER = 962;
inline constexpr ItemType BLANK_STONE = 971;
// The blank Magical Stones: the authored one and the imported one drawn alike.
inline constexpr std::array<ItemType, 2> BLANK_STONES{BLANK_STONE, 84039};
// The flask of eight reborn-form potions (the shapeshifting rules' item type).
inline constexpr ItemType REBIRTH_FLASK = 974;

// War Fighter Potion -> the guild's lifetime Guild War EXP at which the Guild Shop sells it.
inline constexpr std::array<std::pair<ItemType, std::int64_t>, 4> WAR_FIGHTERS{{
    {9450, 25},
    {9451, 200},
    {9452, 500},
    {9453, 1000},
}};

// The curse block of the item's entry ({"exp": experience struck off when it is put on})
// when it is a record with at least one field; null otherwise. The entry's own record.
std::shared_ptr<const core::Json> curse(ItemType type);

// Adds the named items' catalog entries (the authored catalog's named-items section).
void add_named_items(Catalog& catalog);

}  // namespace ks2::rules::items
