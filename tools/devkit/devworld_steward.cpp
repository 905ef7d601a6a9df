// Steward Aldous of Amberfield, east of the Copperhill Miner, Pedlar Nim below him and Sister
// Alba south of the Gambler, who takes the Caring Feather for its Contribution: the steward
// lifts a flood mute for its fee, renews a battle pet at the top of its road and keeps a store
// of pet stones, growth, food and eggs, scrolls, tomes and timed rolls; the pedlar sells boxes,
// packets, a Gem Sack, keepsakes and a Dragon Tripod (a mine hands out its own Pickaxe); the
// rations its Supply Pack opens into are named here too, sold nowhere. Between them they hold
// what the rest of the development world hands out nowhere, so that each use of a
// bag item the server serves can be met by a player of a fresh world. The items are entries
// of items.json; each trader keeps one shop of shops.json (a purchase names no shop: it
// buys from the talked-to trader's), at prices a development character's purse can pay. A
// shop lists at most the 24 wares its window shows: the rest is sold by the general store and
// the jeweller.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/json.h"
#include "rules/items/bond.h"
#include "rules/items/chests.h"
#include "rules/items/containers.h"
#include "rules/items/families.h"
#include "rules/items/grants.h"
#include "rules/items/named.h"
#include "rules/items/sacks.h"
#include "rules/postbox.h"
#include "rules/shapeshift/table.h"
#include "tools/devkit/devworld_parts.h"
#include "tools/devkit/devworld_talk.h"

namespace ks2::devkit::world {

namespace {

using core::Json;
namespace items = rules::items;

// Frames of the item sheet.
constexpr int POTION = 0, BOOK = 1, SWORD = 2, RING = 3;
constexpr int EGG = static_cast<int>(items::PET_EGG_ICON);

struct Ware {
  std::int64_t type;
  const char* name;
  const char* desc;
  bool stackable;
  int icon;
  std::int64_t shop;
  std::int64_t price;
};

const std::vector<Ware>& wares() {
  static const std::vector<Ware> all{
      // The pet stones and growth.
      {items::SUPER_GREEN_APPLE, "Super Green Apple", "A battle pet grows fond of whoever feeds it this.",
       true, POTION, detail::DEV_STEWARD_SHOP, 40},
      {items::STONES_OF_MOON[0], "Stone of Moon", "Resets a battle pet's growth to the moon's.", true, RING,
       detail::DEV_STEWARD_SHOP, 120},
      {items::STONES_OF_STAR[0], "Stone of Star", "Resets a battle pet's growth to the stars'.", true, RING,
       detail::DEV_STEWARD_SHOP, 120},
      {items::LOYALTY_STONES[0], "Stone of Loyalty", "A battle pet that holds it never leaves you.", true,
       RING, detail::DEV_STEWARD_SHOP, 150},
      {items::BLANK_STONE, "Magical Stone", "A blank stone that keeps a Magical Crystal's roll.", true, RING,
       detail::DEV_STEWARD_SHOP, 80},
      {items::DRAGON_EYES[0], "Dragon Eye", "Raises a battle pet's growth a step.", true, RING,
       detail::DEV_STEWARD_SHOP, 200},
      {items::DRAGON_BONES[0], "Dragon Bone", "Raises a battle pet's growth a larger step.", true, RING,
       detail::DEV_STEWARD_SHOP, 300},
      {items::MYSTICAL_FRUITS[0].first, "Mystical Fruit", "Experience for a battle pet.", true, POTION,
       detail::DEV_STEWARD_SHOP, 60},
      // The pet eggs: the hare's hatches; the Constellation Egg opens into the Star Hare's,
      // which no store sells (shop 0).
      {detail::DEV_HARE_EGG, "Pet Egg", "Contains a Meadow Hare", false, EGG, detail::DEV_STEWARD_SHOP, 100},
      {detail::DEV_STAR_HARE_EGG, "Pet Egg", "Contains a Star Hare", false, EGG, 0, 0},
      // A highest-growth egg: it hatches its species (the development world's Ace Giant) at
      // the top of its growth range.
      {items::MAX_GROWTH_EGGS[0].type, "Pet Egg", "Contains an Ace Giant at its highest growth rate", false,
       EGG, detail::DEV_STEWARD_SHOP, 500},
      // The scrolls, tomes, stat gems and timed rolls.
      {items::DOUBLE_EXP_ROLLS[0], "Double Exp Roll", "Doubles the experience fights pay for a while.", true,
       BOOK, detail::DEV_STEWARD_SHOP, 100},
      {items::DOUBLE_TALENT_SCROLLS[0], "Double Talent Scroll",
       "Doubles the Talent Points fights pay for a while.", true, BOOK, detail::DEV_STEWARD_SHOP, 100},
      {items::TRI_EXP_ROLLS[0], "Triple Exp Roll", "Triples the experience fights pay for a while.", true,
       BOOK, detail::DEV_STEWARD_SHOP, 150},
      {items::SWIFTNESS_SCROLLS[0], "Swiftness Scroll", "Doubles the experience quests pay for a while.",
       true, BOOK, detail::DEV_STEWARD_SHOP, 100},
      {items::FULL_MOB_CARDS[0], "Full Mob Card", "Every wild pack comes at full strength for a while.", true,
       BOOK, detail::DEV_STEWARD_SHOP, 100},
      {items::DEVILS_TEARS[0], "Devil's Tear", "Keeps the wild packs away for a while.", true, POTION,
       detail::DEV_STEWARD_SHOP, 60},
      {items::DEVILS_BLOODS[0], "Devil's Blood", "Draws the wild packs near for a while.", true, POTION,
       detail::DEV_STEWARD_SHOP, 60},
      {items::TOMES_OF_KNOWLEDGE[0].first, "Tome of Knowledge", "Experience, read at once.", true, BOOK,
       detail::DEV_STEWARD_SHOP, 80},
      {items::TOMES_OF_SKILL[0].first, "Tome of Skill", "Talent Points, read at once.", true, BOOK,
       detail::DEV_STEWARD_SHOP, 80},
      {items::BLOODSTONE_GEMS[0], "Bloodstone", "Gives back every attribute point to spend again.", true,
       RING, detail::DEV_STEWARD_SHOP, 200},
      {items::STAT_GEMS[0].first, "Gem of Vitality", "Takes points out of Vitality to spend again.", true,
       RING, detail::DEV_STEWARD_SHOP, 100},
      {items::MOONCAKES[0].first, "Mooncake of Vitality", "Takes every point out of Vitality to spend again.",
       true, POTION, detail::DEV_STEWARD_SHOP, 100},
      // The boxes, packets, sacks and keepsakes.
      {items::SOURCES[0].type, "Source of Life", "Holds health to draw on between fights.", false, POTION,
       detail::DEV_PEDLAR_SHOP, 150},
      {items::SOURCES[1].type, "Source of Mana", "Holds mana to draw on between fights.", false, POTION,
       detail::DEV_PEDLAR_SHOP, 150},
      {items::RED_PACKET, "Red Packet", "Seal gold in it for a friend.", true, BOOK, detail::DEV_PEDLAR_SHOP,
       20},
      {items::SEALED_BOX, "Sealed Box", "Opens with a key of the fifth grade.", true, SWORD,
       detail::DEV_PEDLAR_SHOP, 100},
      {items::SEALED_BOX_KEY, "Sealed Box Key", "Opens a Sealed Box.", true, RING, detail::DEV_PEDLAR_SHOP,
       100},
      {items::SACKS[0].type, "Gem Sack", "Holds the gems you mine. The Mine Manager identifies them.", false,
       BOOK, detail::DEV_PEDLAR_SHOP, 50},
      {items::PORTRAITS[0], "Portrait", "A likeness that raises your reputation.", true, BOOK,
       detail::DEV_PEDLAR_SHOP, 50},
      {items::FIREWORKS[0].first, "Firework", "Lights the sky above you.", true, POTION,
       detail::DEV_PEDLAR_SHOP, 20},
      {items::CONVENIENCE_STORES[0], "Convenience Store", "Opens a shop wherever you stand.", true, BOOK,
       detail::DEV_PEDLAR_SHOP, 50},
      {items::HERO_MEDALS[0], "Hero Medal", "Gold for a hero.", true, RING, detail::DEV_PEDLAR_SHOP, 30},
      {items::DRAGON_MEDAL, "Dragon Medal", "Points toward the dragon's favour.", true, RING,
       detail::DEV_PEDLAR_SHOP, 30},
      {items::JUKEBOX, "Jukebox", "Gold, and a tune.", true, BOOK, detail::DEV_PEDLAR_SHOP, 30},
      {items::TITAN_HEARTS[0], "Titan Heart", "Adds to your guild contribution.", true, RING,
       detail::DEV_PEDLAR_SHOP, 30},
      {items::TITAN_HEARTS[1], "Titan Heart of Stone", "One of the three Titan Hearts.", true, RING,
       detail::DEV_PEDLAR_SHOP, 30},
      {items::TITAN_HEARTS[2], "Titan Heart of Fire", "One of the three Titan Hearts.", true, RING,
       detail::DEV_PEDLAR_SHOP, 30},
      {items::CARING_FEATHER, "Caring Feather", "Sister Alba takes it for your guild contribution.", true,
       BOOK, detail::DEV_PEDLAR_SHOP, 30},
      {items::SWEEPER, "Sweeper", "The Guild HQ's broom. Use it on the spot the Quester named.", true, BOOK,
       detail::DEV_PEDLAR_SHOP, 50},
      // The crystal and the rock are the jeweller's, beside her rings.
      {items::TELEPORT_CRYSTALS[0], "Teleport Crystal", "Carries you to a player.", false, RING,
       detail::DEV_RING_SHOP, 80},
      {items::DRAGON_ROCK, "Dragon Rock", "Seals a star orb's hiding place.", true, RING,
       detail::DEV_RING_SHOP, 50},
      {items::UNPACKS().front().first, "Supply Pack", "Opens into the stack it was packed with.", true, SWORD,
       detail::DEV_PEDLAR_SHOP, 60},
      // Carried into a fight the character wins, it may draw a shape potion off the beaten.
      {rules::shapeshift::DRAGON_TRIPOD, "Dragon Tripod",
       "Carry it into a fight: the beaten may leave a potion.", false, RING, detail::DEV_PEDLAR_SHOP, 200},
  };
  return all;
}

// What the pedlar's Supply Pack opens into: an entry of items.json that no store sells.
Ware packed_ware() {
  const std::int64_t inside = items::unpack_stacks(items::UNPACKS().front().second).front().first;
  return {inside, "Field Ration", "A day's ration. A Supply Pack holds ten.", true, POTION, 0, 20};
}

// Rows of the stores whose items another part of the world writes into items.json.
struct Restock {
  std::int64_t type;
  std::int64_t shop;
  std::int64_t price;
};
constexpr Restock RESTOCKED[] = {
    // The crystal a practice fight's end may roll, for a battle pet's lines at any time.
    {detail::DEV_ITEM_FIRST + 5, detail::DEV_STEWARD_SHOP, 120},
    // An egg of the authored catalog that opens into a random Constellation pet's egg.
    {items::CONSTELLATION_EGG, detail::DEV_STEWARD_SHOP, 200},
    // A million gold for a hundred: what the forge's crafts ask of a development purse.
    {items::GOLD_CARDS[0].first, detail::DEV_PEDLAR_SHOP, 100},
    {items::GOLD_BOXES[0], detail::DEV_PEDLAR_SHOP, 100},
    {items::GODS_CHEST, detail::DEV_PEDLAR_SHOP, 100},
    // The key that opens the God's Chest for its prize.
    {items::MASTER_KEYS[0], detail::DEV_PEDLAR_SHOP, 100},
    // The rose is sold beside the rings.
    {items::ROSES[0], detail::DEV_RING_SHOP, 20},
    // The sheet a letter is written on, for a player whose welcome letters' sheets are spent:
    // the general store's.
    {rules::postbox::MAIL_ITEM, detail::DEV_GENERAL_STORE, 5},
};

Json ware_entry(const Ware& w) {
  return Json{{"id", w.type},
              {"name", w.name},
              {"desc", w.desc},
              {"stackable", w.stackable},
              {"max_stack", w.stackable ? 99 : 1},
              {"value", w.price / 2},
              {"icon", w.icon}};
}

}  // namespace

namespace detail {

Json steward_items() {
  Json out = Json::array();
  for (const Ware& w : wares()) out.push_back(ware_entry(w));
  out.push_back(ware_entry(packed_ware()));
  return out;
}

Json steward_rows(std::int64_t shop) {
  Json rows = Json::array();
  for (const Ware& w : wares()) {
    if (w.shop == shop) rows.push_back(Json{{"type", w.type}, {"price", w.price}});
  }
  for (const Restock& r : RESTOCKED) {
    if (r.shop == shop) rows.push_back(Json{{"type", r.type}, {"price", r.price}});
  }
  // Coarse Carnelians, three of which Master Dorn combines.
  if (shop == DEV_PEDLAR_SHOP) rows.push_back(Json{{"type", items::CARNELIAN_COARSE.front()}, {"price", 30}});
  return rows;
}

Json steward_shops() {
  Json out = Json::array();
  for (const auto& [id, name] :
       {std::pair{DEV_STEWARD_SHOP, "Steward's Stores"}, std::pair{DEV_PEDLAR_SHOP, "Pedlar's Keepsakes"}})
    out.push_back(Json{{"id", id}, {"name", name}, {"items", steward_rows(id)}});
  return out;
}

}  // namespace detail

Json steward_npcs() {
  using detail::choice;
  using detail::page;
  const auto back = [] { return Json::array({choice("Back.", {{"goto", "greet"}}), choice("Goodbye.")}); };
  Json nodes;
  nodes["greet"] = page(
      "My stores hold what the roads do not hand out. I also lift a silence, for its fee, and renew a "
      "battle pet at the top of its road. {pet_bond}",
      Json::array(
          {choice("Show me your stores.", {{"shop", detail::DEV_STEWARD_SHOP}}),
           choice("Lift my silence.", {{"goto", "silence"}}),
           choice("Renew my battle pet.",
                  {{"pet_reborn", true},
                   {"accept_goto", "renewed"},
                   {"refuse_goto", "not_now"},
                   {"reason_goto", Json{{"no_pet", "no_pet"}, {"tier", "tier"}, {"level", "pet_young"}}}}),
           choice("Goodbye.")}));
  nodes["silence"] = page(
      "This is your {mute_offense} silence. It may be paid off in {mute_wait}, for {mute_fee} gold.",
      Json::array({choice("#GPay the fee.#E", {{"unmute", true}}), choice("Back.", {{"goto", "greet"}})}));
  nodes["renewed"] = page("Your battle pet begins its road again.", back());
  nodes["not_now"] = page("Your battle pet cannot be renewed yet.", back());
  nodes["no_pet"] = page("Bring your battle pet with you first.", back());
  nodes["pet_young"] = page("Your battle pet has not reached the top of its road yet.", back());
  nodes["tier"] = page("A battle pet is renewed no further than you have been reborn yourself.", back());
  Json pedlar;
  pedlar["greet"] = page(
      "Boxes, packets, sacks and keepsakes. A little of everything.",
      Json::array({choice("Show me your wares.", {{"shop", detail::DEV_PEDLAR_SHOP}}), choice("Goodbye.")}));
  // Sister Alba takes the Caring Feather for its Contribution.
  Json alba;
  alba["greet"] =
      page("A feather from one who cares is worth much to a guild.",
           Json::array({choice("#GGive her a Caring Feather.#E", {{"use_item", items::CARING_FEATHER}}),
                        choice("Goodbye.")}));
  const auto start = Json::array({Json{{"node", "greet"}}});
  return Json::array({detail::npc(static_cast<int>(detail::DEV_STEWARD_NPC), "Steward Aldous", 201, 2150,
                                  1260, Json{{"start", start}, {"nodes", nodes}}),
                      detail::npc(static_cast<int>(detail::DEV_PEDLAR_NPC), "Pedlar Nim", 200, 2150, 1460,
                                  Json{{"start", start}, {"nodes", pedlar}}),
                      detail::npc(static_cast<int>(items::CARING_FEATHER_NPC), "Sister Alba", 200, 700, 1400,
                                  Json{{"start", start}, {"nodes", alba}})});
}

}  // namespace ks2::devkit::world
