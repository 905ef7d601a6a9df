/*
 * Adds the named items to a catalog and reads the curse block back from an item's entry. The quest
 * items sit in small constant tables that one template helper turns into entries carrying the
 * quest mark; the rest are written out one by one. That mark is what is_marked_quest_item later
 * finds through get(), and the necklace's curse field is what curse() returns.
 */
#include "rules/items/named.h"

#include "rules/items/authored.h"
#include "rules/items/families.h"
#include "rules/items/restore.h"

namespace ks2::rules::items {

namespace {

// An object with one field, copied into quest entries. It is built at start-up, so add_named_items
// must not run from another file's static initialiser.
const core::Json QUEST = {{"quest", true}};

// The views point at string literals, which last for the whole run, so the tables own no text.
struct Named {
  ItemType type;
  std::string_view name;
  std::string_view desc;
  std::int64_t icon;
  bool stackable;
};

// The quest items in the order the section adds them (the necklace apart).
constexpr std::array<Named, 3> MAPS{{
    {TREASURE_MAP, "Treasure Map", "Old Marl's treasure map. Dig where it marks.", 93, true},
    {DEFENDER_MAP, "Raiders' Map", "Captain Ardo's map of the raiders' hideout.", 93, true},
    {SEAL_CHART, "Duke's Chart", "Duke Halvard's chart of a monster nest.", 93, true},
}};
constexpr std::array<Named, 2> TROPHIES{{
    {BOOK_OF_ANCIENTS, "Book of Ancients", "Sage Orrin's book of the old spells.", 112, true},
    {CHARRED_HEART, "Charred Heart", "The Fire Demon's heart. Still warm.", 220, true},
}};
constexpr std::array<Named, 5> LATER{{
    {HADES_RECEIPT, "Hades' Receipt",
     "Merchant Vell's debt to Hades, marked paid in full. Hades' seal is on it.", 40, true},
    {SWORD_OF_THE_STARS, "Sword of the Stars",
     "Master Kaen's lost sword. Bring it to Master Kaen's Disciple in Stonegate.", 333, true},
    {GRAVE_RELIC, "Grave Relic",
     "Something the beasts of the Barrow Field dug out of a grave. The Gravedigger in Ridu pays for each.",
     78, true},
    {MARAUDERS_MARK, "Marauder's Mark",
     "A seal of the Red Keep's house, carried by the Maurauder's men in Thornwood. Warden Tobren wants "
     "three.",
     55, true},
    {SWEEPER, "Sweeper", "The Guild HQ's broom. Use it on the spot the Quester named.", 408, false},
}};

// The array length is deduced, so tables of different sizes share this loop. Each entry gets the
// same QUEST fields; an item that needs more, such as the necklace, has to be added by hand.
template <std::size_t N>
void add_quest_items(Catalog& c, const std::array<Named, N>& items) {
  for (const Named& n : items) c.put(n.type, make_entry(n.name, n.desc, n.icon, n.stackable, 0, QUEST));
}

}  // namespace

void add_named_items(Catalog& c) {
  c.put(CONSTELLATION_EGG,
        make_entry("Constellation Egg", "Opens into a random Constellation pet egg", 521, false, 0));
  c.put(DEITY_EGG, make_entry("Holy Deity Egg", "Opens into a random Deity pet egg", 521, false, 0));
  c.put(SAINT_EGG, make_entry("Holy Saint Egg", "Opens into a random Saint pet egg", 521, false, 0));
  // The description quotes the threshold from WAR_FIGHTERS, so text and table cannot drift apart:
  // type 9453 reads "1,000 Guild War EXP."
  for (const auto& [type, exp] : WAR_FIGHTERS) {
    c.put(type,
          make_entry("War Fighter Potion",
                     "Transforms you into a Guild War Fighter. Sold at the Guild Shop once your guild has " +
                         grouped(exp) + " Guild War EXP.",
                     344, true, 0));
  }
  add_quest_items(c, MAPS);
  // Works on a copy, so the equip and curse fields do not leak into the shared QUEST object, while
  // the quest mark comes along.
  core::Json necklace = QUEST;
  necklace["equip"] = {{"slot", "necklace"}, {"level", 1}};
  necklace["curse"] = {{"exp", 10000}};
  c.put(MYSTERIOUS_NECKLACE,
        make_entry("Mysterious Necklace", "A beautiful necklace. A mage gave it to Lady Irva for luck.", 168,
                   false, 0, necklace));
  add_quest_items(c, TROPHIES);
  add_quest_items(c, LATER);
  // The blank and the saved stone share the name "Magical Stone", so code must tell them apart by
  // type. Only the blank one stacks.
  c.put(BLANK_STONE,
        make_entry("Magical Stone", "Blank stone, can be used to save pet resistances.", 551, true, 0));
  c.put(SAVED_STONE,
        make_entry("Magical Stone", "Holds a pet resistance. Use it on your battle pet.", 552, false, 0));
  c.put(PERFECT_STONE,
        make_entry("Perfect Magical Stone", "Holds a perfect pet resistance. Use it on your battle pet.", 553,
                   false, 0));
  c.put(REBIRTH_FLASK,
        make_entry("Rebirth Flask",
                   "Contains 8 vials of shapeshifting potions that will give you the reborn beasts' "
                   "forms at random.",
                   580, true, 0));
  // The 1,000,000 here is card text only; no experience field is passed with the entry.
  c.put(SMALL_XMAS_FRUIT, make_entry("Small Xmas Mystical Fruit",
                                     "Increases Pet experience points by 1,000,000", 634, true, 0));
}

std::shared_ptr<const core::Json> curse(ItemType type) {
  const EntryPtr entry = get(type);
  auto it = entry->record.find("curse");
  if (it == entry->record.end() || !it->is_object() || it->empty()) return nullptr;
  // The aliasing constructor points at the curse block but shares ownership of the whole entry, so
  // the result stays valid for as long as the caller holds it, without a copy.
  return std::shared_ptr<const core::Json>(entry, &*it);
}

}  // namespace ks2::rules::items
