// The authored catalog entries: the hand entries and the pet eggs, then each item
// family's own entries, added section by section in one fixed order before any lookup.
#include "rules/items/authored.h"

#include <array>
#include <string_view>

#include "rules/items/bond.h"
#include "rules/items/catalog.h"
#include "rules/items/containers.h"
#include "rules/items/crystals.h"
#include "rules/items/grants.h"
#include "rules/items/named.h"
#include "rules/items/sacks.h"

namespace ks2::rules::items {

namespace {

// One hand-written item, its fields in the order make_entry takes them; an empty icon leaves the
// record without an "icon" key.
struct Hand {
  ItemType type;
  std::string_view name;
  std::string_view desc;
  std::optional<std::int64_t> icon;
  bool stackable;
  std::uint32_t value;
};

constexpr std::array<Hand, 5> HAND_ENTRIES{{
    {108, "Dragon Scale", "A scale from a dragon.", std::nullopt, true, 400},
    {123, "Wolf's Ember", "The burning spirit of a wolf.", std::nullopt, true, 250},
    {79, "Bone Shard", "A splinter of old bone, dug out of the barrow field.", std::nullopt, true, 30},
    {93, "Weathered Treasure Map", "An old treasure map. The mark shows where to dig.", std::nullopt, false,
     500},
    {541, "Super Green Apple", "Fills your battle pet's intimacy.", 492, true, 0},
}};

struct Egg {
  ItemType type;
  std::string_view pet;
};

// The types run from 547 to 585 without a gap and then jump to 589, so a pet cannot be found by
// its offset from the first egg.
constexpr std::array<Egg, 40> PET_EGGS{{
    {547, "Ant Eater"},      {548, "Bloodpede"},      {549, "Sword Spider"},   {550, "Dream Dragon"},
    {551, "Dream Flyer"},    {552, "Snow Wolf"},      {553, "Greater Wolf"},   {554, "Evil Skeletal"},
    {555, "Fog Spirit"},     {556, "Wicked Spirit"},  {557, "Evil Mudraper"},  {558, "Ghoul"},
    {559, "Lizard Bandit"},  {560, "Lizard Man"},     {561, "Lycosa"},         {562, "Evil Wolf"},
    {563, "Feral Wolf"},     {564, "Felsworn"},       {565, "Big Foot"},       {566, "Evil Fire Demon"},
    {567, "Fire Demon"},     {568, "Hell Phoenix"},   {569, "Spirit Cat"},     {570, "Bee"},
    {571, "Axewalker"},      {572, "Hell Gardener"},  {573, "Ghoulspirit"},    {574, "Stone Ghost"},
    {575, "Hell Protector"}, {576, "River Guardian"}, {577, "Ghastly Dragon"}, {578, "Crazy Bandit"},
    {579, "Ogrewalker"},     {580, "Mad Giant"},      {581, "Silver Wolf"},    {582, "Wind Pterosaur"},
    {583, "Warrior Dove"},   {584, "Angelic Dove"},   {585, "Unknown"},        {589, "Crazy Phantom"},
}};

Catalog build_catalog() {
  Catalog out;
  for (const Hand& h : HAND_ENTRIES) {
    out.put(h.type, make_entry(h.name, h.desc, h.icon, h.stackable, h.value));
  }
  for (const Egg& egg : PET_EGGS) out.put(egg.type, pet_egg_entry(egg.pet));
  // The item families add their own entries, in this order.
  add_named_items(out);
  add_parcels(out);
  out.put(REVUDE_TICKET, make_entry("Revude Ticket",
                                    "A Revude Lottery ticket. Open it to see if you have won.", 39, true, 0));
  add_growth_eggs(out);
  add_container_entries(out);
  add_combine_entries(out);
  add_sack_entries(out);
  out.put(SEALED_PACKET, make_entry("Sealed Red Packet",
                                    "A red packet sealed with gold inside. Whoever opens it keeps the gold.",
                                    109, false, 0));
  return out;
}

}  // namespace

// Builds a JSON record and hands it to parse_entry, so the parser's rules hold for authored items
// too. The entry is shared and const: holders can keep the pointer, and none can change the item
// under another through it.
EntryPtr make_entry(std::string_view name, std::string_view desc, std::optional<std::int64_t> icon,
                    bool stackable, std::uint32_t value, core::Json extra) {
  core::Json record = core::Json::object();
  record["name"] = name;
  record["desc"] = desc;
  if (icon) record["icon"] = *icon;
  record["stackable"] = stackable;
  record["max_stack"] = stackable ? 99 : 1;
  record["value"] = value;
  // Applied last, so a key that `extra` shares with the record replaces the value set above,
  // "max_stack" for instance. An `extra` that is not an object adds nothing.
  if (extra.is_object()) {
    for (const auto& [key, v] : extra.items()) record[key] = v;
  }
  return std::make_shared<const Entry>(parse_entry(record));
}

// The article goes by the first letter, not by the sound: "Ant Eater" and "Unknown" get "an",
// "Bee" gets "a".
EntryPtr pet_egg_entry(std::string_view pet) {
  // front() on an empty view is undefined, so an empty name is judged by a space, which is no
  // vowel.
  const char first = pet.empty() ? ' ' : pet.front();
  const bool vowel = std::string_view("AEIOUaeiou").find(first) != std::string_view::npos;
  std::string desc = "Contains ";
  desc += vowel ? "an " : "a ";
  desc += pet;
  return make_entry("Pet Egg", desc, PET_EGG_ICON, false, 0);
}

// The table is built on the first call, and the language runs that initialisation once even when
// several threads arrive together. Later calls return the same object, so a reference to it can be
// kept. Code reached from build_catalog must not call CATALOG(): entering a local static's
// initialisation again while it runs is undefined.
const Catalog& CATALOG() {
  static const Catalog table = build_catalog();
  return table;
}

}  // namespace ks2::rules::items
