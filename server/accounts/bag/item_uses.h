// Using an item from the bag: the one operation that reads the slot's use effect and hands
// the use to the function that carries out that kind (the table of server/accounts/
// item_uses.cpp; each use in a file of server/accounts/bag/uses): a restorative's block onto the
// character's or a pet's stored bars, the reserve of a Source, the stat refund of a stat gem
// or Mooncake, the stat reset of the Bloodstone Gem, a winged scroll's mark and its return, a
// Windseeker's charge and its Hurricane, a Teleport Crystal's charge and the side of the
// player it names, a spouse ring's move to the spouse's side, a convenience store's charge
// for its pick, a reset stone, a growth item or a saved Magical Stone on a pet, the Super
// Green Apple's and a mystical fruit's intimacy and experience for the battle pet, a tier or named egg opened
// into a species' egg, a pet egg hatched onto the pet page, the Dispel Potion's experience and Talent Points
// by level, the Zerovi Vadi's day of seals at their rock cap, the plain grants: a Tome's experience or Talent
// Points, a Gold Card's or the jukebox's gold, a portrait's reputation, a Titan Heart's or the Caring
// Feather's Contribution and the Dragon Medal's points of the pick. It does what the use says
// and spends the item through the bag only when the use did something.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "server/accounts/store/store.h"

namespace ks2::server::accounts {

inline constexpr std::string_view REFUSE_NO_USE = "That does nothing here.";
inline constexpr std::string_view REFUSE_NO_POINTS = "There are no points to hand back.";
inline constexpr std::string_view REFUSE_NO_PET = "There is no such pet.";
inline constexpr std::string_view REFUSE_NO_MARK_HERE = "No place to mark here.";
inline constexpr std::string_view REFUSE_NO_ROOM = "Inventory is full, please make space.";
inline constexpr std::string_view REFUSE_NO_HURRICANE = "There is no such Hurricane.";
inline constexpr std::string_view REFUSE_ROCK_TODAY = "A Zerovi Vadi already lets you seal the Dragon today.";
inline constexpr std::string_view REFUSE_GOLD_FULL = "You cannot carry that much gold.";
inline constexpr std::string_view REFUSE_EXP_FULL = "Your experience cannot grow any further.";
inline constexpr std::string_view REFUSE_MEDAL_PICK = "Pick which points the medal redeems.";
inline constexpr std::string_view REFUSE_REPUTATION_FULL = "Your reputation cannot grow any further.";
// After the pet's name.
inline constexpr std::string_view REFUSE_INTIMACY_FULL = "'s intimacy is full already.";
inline constexpr std::string_view REFUSE_PETS_FULL = "You cannot carry another pet.";
inline constexpr std::string_view REFUSE_NO_PLAYER = "Nobody with that ID is in play.";
inline constexpr std::string_view REFUSE_NO_SPOUSE = "You are not married.";
inline constexpr std::string_view REFUSE_SPOUSE_AWAY = "Your spouse is not in play.";
inline constexpr std::string_view REFUSE_STORE_PICK = "Pick where the store takes you.";
// Items used by handing them to an NPC, and the Titan Hearts, which work as a set.
inline constexpr std::string_view REFUSE_GIVE_TO_PRIEST = "Give it to the Priestess in the Cathedral.";
inline constexpr std::string_view REFUSE_GIVE_FEATHER = "Give it to Sister Alba in Amberfield.";
inline constexpr std::string_view REFUSE_ALL_HEARTS = "It takes all three Titan Hearts.";

// A place on a map: its number and map-pixel spot.
struct Place {
  std::int64_t map = 0;
  std::int64_t x = 0;
  std::int64_t y = 0;
  friend bool operator==(const Place&, const Place&) = default;
};

struct ItemUse {
  std::optional<Json> record;
  std::optional<std::string> refusal;
  std::int64_t hp = 0;  // a Source: the HP and MP the bars took from the reserve
  std::int64_t mp = 0;
  std::int64_t moved = 0;  // a stat item: the points handed back
  // Whether the character's bars may have moved (a restorative for it, a Source, a stat
  // item), and a restorative's pet whose bars took it instead.
  bool bars = false;
  bool reserve = false;  // a Source: the reserve moved
  std::optional<std::int64_t> pet;
  // A pet item, a fruit, the apple or a hatched egg: the pet after the change (`pet` names
  // it), and the experience a fruit gave it.
  std::optional<Json> pet_record;
  std::int64_t pet_exp = 0;
  bool hatched = false;  // a pet egg: `pet_record` is the pet it hatched
  // An opened egg: the egg it opened into and the slot that took it.
  std::int64_t opened = 0;
  std::optional<std::int64_t> landed_slot;
  // A winged scroll's first use: the slot the marked scroll stands in and its mark.
  std::optional<std::int64_t> marked_slot;
  std::optional<Json> mark;
  // Where the use carries the character (a marked scroll's return, a Windseeker, a
  // Teleport Crystal).
  std::optional<Place> place;
  // A convenience store's pick (CONVENIENCE_BANK or a shop's): what its visit opens.
  std::optional<std::int64_t> store_pick;
  // A charged item: the uses left on the slot's entry, and whether the use spent an item.
  std::optional<std::int64_t> charges_left;
  bool spent = false;
  // A grant by level (the Dispel Potion): the experience and Talent Points it gave, and
  // whether the status page moved.
  std::int64_t exp = 0;
  std::int64_t talent = 0;
  bool grown = false;
  // A plain grant: the gold, reputation, Contribution and Redeem Points it gave.
  std::int64_t gold = 0;
  std::int64_t reputation = 0;
  std::int64_t contribution = 0;
  std::int64_t redeem = 0;
};
// Uses one `item_type` from `slot`. `target` is a restorative's pet uid (0: the character),
// a pet item's pet uid, a Windseeker's Hurricane (level * 100 + spot), a Teleport Crystal's
// player, a spouse ring's spouse (0: none), a convenience store's pick and the Dragon Medal's pick
// (MEDAL_CONTRIBUTION or MEDAL_REDEEM); `here` is where the character stands, for a winged scroll's mark;
// `named` where the Teleport Crystal's player or the spouse stands in play (nothing: not in play), whom it
// sets the character down TELEPORT_BESIDE beside. Refused (nothing changed) when the slot does not hold that
// type, the type has none of these effects, a stat item would move no point, a restorative names a pet the
// character lacks (on a full bar it lands nothing and is spent, as the client asks only below the top), a
// blank winged scroll has no place to mark or no slot to stand apart in, a Windseeker names no Hurricane, a
// Teleport Crystal names nobody in play but its user (REFUSE_NO_PLAYER), is used in prison
// (the prison's NO_TELEPORT) or names a prisoner or a player on the battleground or in a mine
// (NO_TELEPORT_TO), a spouse ring finds no spouse (REFUSE_NO_SPOUSE) or none in play
// (REFUSE_SPOUSE_AWAY) or is refused as a Teleport Crystal is, a convenience store names no
// pick of its own (REFUSE_STORE_PICK), a Zerovi
// Vadi was used already on this server day, a gold grant would pass the purse's cap, a Tome's
// experience would add nothing at the level cap, a Dragon Medal
// names no pick, a portrait would pass the reputation's cap, the apple or a fruit finds no
// battle pet (or the apple a pet whose intimacy is full), an egg's pool holds no species with
// an egg or the bag no room for it, a pet egg meets a full pet page, a grant's change cannot
// be written (REFUSE_NOT_WRITTEN), or the pet operation refuses a pet item (its own refusal:
// no such pet, a reset or growth the pet cannot take, a saved stone holding nothing or one
// the pet cannot hold).
// `given_to` is the NPC the item is handed to, as the request layer judged it (the character
// talks to it, in reach, and its dialogue takes the item), or nothing: a stat gem or a
// Mooncake works only handed to PRIEST_NPC (REFUSE_GIVE_TO_PRIEST), the Caring Feather only
// to CARING_FEATHER_NPC (REFUSE_GIVE_FEATHER). A Titan Heart spends one of each of the three
// and is refused without all three in the bag (REFUSE_ALL_HEARTS).
// `door` judges a map a use would carry the character into (a marked winged scroll's
// return, a Windseeker's Hurricane): its refusal (a guild mine the character may not enter)
// refuses the use with that line, nothing spent.
using DoorCheck = std::function<std::optional<std::string>(std::int64_t map)>;
ItemUse use_bag_item(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                     std::int64_t slot, std::int64_t item_type, std::int64_t target = 0,
                     std::optional<Place> here = std::nullopt, std::optional<Place> named = std::nullopt,
                     std::optional<std::int64_t> given_to = std::nullopt, const DoorCheck& door = {});

// What an item handed over at an NPC gave, told to its giver: "You hand over the Caring
// Feather: 500 Contribution." Nothing for a use that gave none of the figures it names.
std::optional<std::string> hand_over_line(std::string_view item_name, const ItemUse& use);
// What a hatched egg gave, told to its owner: "Hare hatched from the egg and joins your
// pets." Nothing for a use that hatched none.
std::optional<std::string> hatch_line(const ItemUse& use);

}  // namespace ks2::server::accounts
