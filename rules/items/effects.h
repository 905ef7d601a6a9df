// What using an item from the bag does: the use-effect record, the effect kind and its
// parameter. Most usable items are rows of USE_EFFECTS, built once in one fixed order
// (the base table, then each item family's rows); Magical Crystals, the filled Magical
// Stones, shape potions and gifts, and restoratives are recognised by rule.
//
// The server-side rules that carry out a use, the item card, the bag sort and the
// client's bag window all read the same record. Safe from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <variant>
#include <vector>

#include "core/seam.h"
#include "rules/items/catalog.h"

namespace ks2::rules::items {

// ---- the effect kinds, in the order the module defines them

inline constexpr std::string_view EFFECT_HEAL = "heal";
inline constexpr std::string_view EFFECT_REPUTATION = "reputation";
inline constexpr std::string_view EFFECT_PET_INTIMACY = "pet_intimacy";
inline constexpr std::string_view EFFECT_NO_ENCOUNTER = "no_encounter";
inline constexpr std::string_view EFFECT_NONE = "none";
inline constexpr std::string_view EFFECT_PET_EXP = "pet_exp";
inline constexpr std::string_view EFFECT_TIER_EGG = "tier_egg";
inline constexpr std::string_view EFFECT_ENCOUNTER_BOOST = "encounter_boost";
inline constexpr std::string_view EFFECT_DOUBLE_EXP = "double_exp";
inline constexpr std::string_view EFFECT_DOUBLE_TALENT = "double_talent";
inline constexpr std::string_view EFFECT_TRIPLE_EXP = "triple_exp";
inline constexpr std::string_view EFFECT_QUEST_DOUBLE_EXP = "quest_double_exp";
inline constexpr std::string_view EFFECT_FULL_MOB = "full_mob";
inline constexpr std::string_view EFFECT_ROYAL_CARD = "royal_card";
inline constexpr std::string_view EFFECT_TELEPORT_MARK = "teleport_mark";
inline constexpr std::string_view EFFECT_TELEPORT_SCROLL = "teleport_scroll";
inline constexpr std::string_view EFFECT_PET_GROWTH = "pet_growth";
inline constexpr std::string_view EFFECT_PET_RESET = "pet_reset";
inline constexpr std::string_view EFFECT_PET_LIFESPAN = "pet_lifespan";
inline constexpr std::string_view EFFECT_PET_LOYALTY = "pet_loyalty";
inline constexpr std::string_view EFFECT_STAT_RESET = "stat_reset";
inline constexpr std::string_view EFFECT_SHAPESHIFT = "shapeshift";
inline constexpr std::string_view EFFECT_SHAPE_REDUCE = "shape_reduce";
inline constexpr std::string_view EFFECT_SHAPE_GIFT = "shape_gift";
inline constexpr std::string_view EFFECT_PET_CRYSTAL = "pet_crystal";
inline constexpr std::string_view EFFECT_PET_STONE = "pet_stone";
inline constexpr std::string_view EFFECT_LOTTERY = "lottery";
inline constexpr std::string_view EFFECT_SWEEP = "sweep";
inline constexpr std::string_view EFFECT_EXP = "exp";
inline constexpr std::string_view EFFECT_TALENT = "talent";
inline constexpr std::string_view EFFECT_GOLD = "gold";
inline constexpr std::string_view EFFECT_DISPEL = "dispel";
inline constexpr std::string_view EFFECT_DRAGON_MEDAL = "dragon_medal";
inline constexpr std::string_view EFFECT_HERO_MEDAL = "hero_medal";
inline constexpr std::string_view EFFECT_JUKEBOX = "jukebox";
inline constexpr std::string_view EFFECT_TITAN_HEART = "titan_heart";
inline constexpr std::string_view EFFECT_CARING_FEATHER = "caring_feather";
inline constexpr std::string_view EFFECT_STAT_REFUND = "stat_refund";
inline constexpr std::string_view EFFECT_WINDSEEKER = "windseeker";
inline constexpr std::string_view EFFECT_TELEPORT_PLAYER = "teleport_player";
inline constexpr std::string_view EFFECT_SPOUSE_RING = "spouse_ring";
inline constexpr std::string_view EFFECT_GODS_CHEST = "gods_chest";
inline constexpr std::string_view EFFECT_GOLD_BOX = "gold_box";
inline constexpr std::string_view EFFECT_OPEN_SHOP = "open_shop";
inline constexpr std::string_view EFFECT_RESERVE = "reserve";
inline constexpr std::string_view EFFECT_FIREWORKS = "fireworks";
inline constexpr std::string_view EFFECT_UNPACK = "unpack";
inline constexpr std::string_view EFFECT_SEALED_BOX = "sealed_box";
inline constexpr std::string_view EFFECT_RUMOR = "rumor";
inline constexpr std::string_view EFFECT_HONOR_COMBINE = "honor_combine";
inline constexpr std::string_view EFFECT_HONOR_FLAG = "honor_flag";
inline constexpr std::string_view EFFECT_CARNELIAN_COMBINE = "carnelian_combine";
inline constexpr std::string_view EFFECT_SACK = "sack";
inline constexpr std::string_view EFFECT_PICKAXE = "pickaxe";
inline constexpr std::string_view EFFECT_TRACKER = "tracker";
inline constexpr std::string_view EFFECT_DRAGON_WISH = "dragon_wish";
inline constexpr std::string_view EFFECT_SEAL_ROCK = "seal_rock";
inline constexpr std::string_view EFFECT_BOND_ITEM = "bond_item";
inline constexpr std::string_view EFFECT_RED_PACKET = "red_packet";
inline constexpr std::string_view EFFECT_XMAS_LETTER = "xmas_letter";
inline constexpr std::string_view EFFECT_XMAS_MAP = "xmas_map";
inline constexpr std::string_view EFFECT_XMAS_TOKEN = "xmas_token";
inline constexpr std::string_view EFFECT_XMAS_GREETINGS = "xmas_greetings";

// ---- the parameter

// The amount is nothing (the kind carries no figure).
using Nothing = std::monostate;
// The record has no amount at all (the rumor scrolls).
struct NoAmount {
  friend bool operator==(const NoAmount&, const NoAmount&) = default;
};
// A restorative's normalised block: every figure 0 or more, at least one above 0.
struct RestoreBlock {
  std::int64_t hp = 0;
  std::int64_t mp = 0;
  std::int64_t hp_pct = 0;
  std::int64_t mp_pct = 0;
  friend bool operator==(const RestoreBlock&, const RestoreBlock&) = default;
};
// A tier egg whose tier leaves some species out.
struct TierExcept {
  std::string tier;
  std::vector<std::string> except;
  friend bool operator==(const TierExcept&, const TierExcept&) = default;
};
// A reserve: the bar it fills ("hp" or "mp") and its capacity.
struct ReserveSource {
  std::string bar;
  std::int64_t capacity = 0;
  friend bool operator==(const ReserveSource&, const ReserveSource&) = default;
};
// Points handed back in one stat; a count of nothing hands back every point.
struct StatRefund {
  std::string stat;
  std::optional<std::int64_t> count;
  friend bool operator==(const StatRefund&, const StatRefund&) = default;
};
// Bond points, and whether they go to the lover.
struct BondPoints {
  std::int64_t points = 0;
  bool lover = false;
  friend bool operator==(const BondPoints&, const BondPoints&) = default;
};
// A list of names (the species a named egg may open into).
using Names = std::vector<std::string>;
// A stack of items (item type, quantity), and a list of them, as a pack unpacks.
using Stack = std::pair<ItemType, std::int64_t>;
using Stacks = std::vector<Stack>;

using Amount = std::variant<Nothing, NoAmount, std::int64_t, std::string, Names, TierExcept, RestoreBlock,
                            ReserveSource, StatRefund, BondPoints, Stack, Stacks>;

// Which forms of Amount a kind may carry (bits by the variant's index).
using ShapeMask = unsigned;
// The index of T among the forms of Amount.
template <class T, std::size_t I = 0>
constexpr std::size_t amount_index() {
  if constexpr (std::is_same_v<T, std::variant_alternative_t<I, Amount>>) {
    return I;
  } else {
    return amount_index<T, I + 1>();
  }
}
template <class T>
constexpr ShapeMask shape_bit() {
  return ShapeMask{1} << amount_index<T>();
}

struct UseEffect {
  std::string_view effect;
  Amount amount;
  friend bool operator==(const UseEffect&, const UseEffect&) = default;
};
using UseEffectPtr = std::shared_ptr<const UseEffect>;

struct EffectKind {
  std::string_view name;
  ShapeMask shapes;  // the forms its amount may take
};
// Every kind with the forms its amount takes, in the order the module defines them: what a
// test checks each table row against.
KS2_TEST_SEAM extern const std::array<EffectKind, 63> EFFECT_KINDS;
// The kind named `name`, or null.
KS2_TEST_SEAM const EffectKind* effect_kind(std::string_view name);

// Item type -> its use effect: the stored rows, shared and read-only.
const std::unordered_map<ItemType, UseEffectPtr>& USE_EFFECTS();
// The use effect of an item type; never null (an item that does nothing is "none").
// A stored row is handed out itself; a derived one is new on every call.
UseEffectPtr use_effect(ItemType type);

// ---- what the lookup asks of the shapeshifting rules

// The Reductive Potion.
inline constexpr ItemType REDUCTIVE_POTION = 49185;
// The shapeshifting rules' answers: whether an item is a Shapeshifting Potion (a row of
// the shape data file with a sheet), and whether it hands out shape potions. Until the
// shapeshifting rules set them, no item is either.
struct ShapeRules {
  std::function<bool(ItemType)> is_potion;
  std::function<bool(ItemType)> is_gift;
  // The item card's use lines of the Reductive Potion and of a shape gift; unset: no line.
  std::function<std::string()> reductive_label;
  std::function<std::string(ItemType)> gift_label;
};
void set_shape_rules(ShapeRules rules);
// The shapeshifting rules' card lines, or nothing while they are not set.
std::optional<std::string> shape_reduce_label();
std::optional<std::string> shape_gift_label(ItemType type);

}  // namespace ks2::rules::items
