// Magical Crystals and the errand parcels.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "rules/items/catalog.h"

namespace ks2::rules::items {

// The filled and the perfect Magical Stone: a pet-resistance stone that carries lines.
inline constexpr ItemType SAVED_STONE = 972;
inline constexpr ItemType PERFECT_STONE = 973;
inline constexpr std::array<ItemType, 2> SAVED_STONES{SAVED_STONE, PERFECT_STONE};

// The grade (1 to 9) of a Magical Crystal: an item whose catalog name is exactly
// "Magical Crystal" and one digit 1 to 9, whatever its item type; 0 for any other item.
// The name matched is the catalog's own, never a translation; a grade found is kept for
// the item type, and an item not (yet) a crystal is asked again next time.
std::int64_t crystal_grade(ItemType type);

struct Parcel {
  ItemType type;
  std::string_view name;
  std::int64_t icon;
  std::string_view desc;
};
// The parcels of the guild's delivery run, and of two further errand series. Each is an
// authored catalog entry marked as a quest item.
inline constexpr std::array<Parcel, 8> PARCELS{{
    {963, "Sealed Letter", 107, "A letter sealed with the guild's wax."},
    {964, "Honey Cake", 27, "Still warm. Try not to eat it."},
    {965, "Rose Bouquet", 26, "A handful of red roses, wrapped in paper."},
    {966, "Basket of Redberries", 2, "Picked this morning."},
    {967, "Rolled Map", 66, "Somebody's map, tied with string."},
    {968, "Merchant's Ledger", 105, "A trader's book of accounts."},
    {969, "Jar of Pickled Roots", 57, "The lid is on tight. The smell gets out anyway."},
    {970, "Apothecary Vials", 106, "Glass vials packed in straw. Handle gently."},
}};
inline constexpr std::array<Parcel, 4> WEDNESDAY_PARCELS{{
    {977, "Teleport Scroll", 45, "A scroll sealed for delivery."},
    {978, "Rusted Key", 49, "An old key, wrapped in cloth for delivery."},
    {979, "Book of Spells", 112, "A heavy book of spells, tied shut for delivery."},
    {980, "Iron Ore", 217, "A lump of iron ore, bundled for delivery."},
}};
inline constexpr std::array<Parcel, 10> DIRA_PARCELS{{
    {982, "Small Healing potion", 14, "A healing potion, corked and sealed for delivery."},
    {983, "Medium Healing potion", 15, "A healing potion, corked and sealed for delivery."},
    {984, "Apple", 0, "A basket of apples, wrapped for delivery."},
    {985, "Succulent Meat", 499, "A cut of meat, salted and wrapped for delivery."},
    {986, "Carving Knife", 74, "A carving knife, its blade wrapped in cloth for delivery."},
    {995, "Teleport Scroll", 45, "A scroll sealed for delivery."},
    {996, "Sword of Flame +1", 151, "A sword, wrapped in oilcloth for delivery."},
    {997, "Robe of Shadow +1", 131, "A robe, folded and tied for delivery."},
    {998, "Band of Angelic +1", 137, "A headband, boxed for delivery."},
    {999, "Shoe of Wrath +1", 149, "A pair of shoes, tied together for delivery."},
}};

// Adds the parcels' catalog entries (the authored catalog's parcel section).
void add_parcels(Catalog& catalog);

}  // namespace ks2::rules::items
