/*
 * Answers what using an item does from one table built on the first call and, for a type with no
 * row there, from a fixed chain of tests in use_effect. The add_ functions fill the table with
 * insert_or_assign, so the order of the calls decides which row wins. Rows are constant and shared
 * by pointer, so they can be read without a lock. What can change later is g_shape, which
 * set_shape_rules replaces and readers copy under g_shape_mu. EFFECT_KINDS stands beside this as a
 * description of the permitted amounts; the lookup does not consult it.
 */
#include "rules/items/effects.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "rules/items/bond.h"
#include "rules/items/chests.h"
#include "rules/items/containers.h"
#include "rules/items/crystals.h"
#include "rules/items/families.h"
#include "rules/items/grants.h"
#include "rules/items/named.h"
#include "rules/items/restore.h"
#include "rules/items/sacks.h"

namespace ks2::rules::items {

namespace {

// Each mask is 1 shifted by the form's place in Amount, so NOTHING is 1, INTEGER 4, TEXT 8 and
// NAMES 16. Reordering Amount changes them all together. NOTHING is still a permitted form, unlike
// the mask 0 below.
constexpr ShapeMask NOTHING = shape_bit<Nothing>();
constexpr ShapeMask INTEGER = shape_bit<std::int64_t>();
constexpr ShapeMask TEXT = shape_bit<std::string>();
constexpr ShapeMask NAMES = shape_bit<Names>();
constexpr ShapeMask NONE_AT_ALL = 0;  // no item carries the kind

using Table = std::unordered_map<ItemType, UseEffectPtr>;

// The record keeps `kind` as a view and does not copy the text, so pass one of the EFFECT_
// constants, which live as long as the program.
UseEffectPtr row(std::string_view kind, Amount amount = Nothing{}) {
  return std::make_shared<const UseEffect>(UseEffect{kind, std::move(amount)});
}

template <class Set>
void put_each(Table& t, const Set& set, std::string_view kind, const Amount& amount = Nothing{}) {
  // One record serves the whole set, so its types hold the same pointer; that works because the
  // record is const.
  auto r = row(kind, amount);
  for (ItemType type : set) t.insert_or_assign(type, r);
}

Names names_of(std::span<const std::string_view> list) {
  return Names(list.begin(), list.end());
}

// The base table, group after group; a later group's row replaces an earlier one.
void add_base(Table& t) {
  t.insert_or_assign(SUPER_GREEN_APPLE, row(EFFECT_PET_INTIMACY));
  put_each(t, STONES_OF_MOON, EFFECT_PET_RESET, std::string("moon"));
  put_each(t, STONES_OF_CURSES, EFFECT_PET_RESET, std::string("curses"));
  put_each(t, STONES_OF_MANES, EFFECT_PET_RESET, std::string("manes"));
  put_each(t, STONES_OF_DREAMS, EFFECT_PET_RESET, std::string("dreams"));
  put_each(t, PHOENIX_STONES, EFFECT_PET_LIFESPAN, std::string("phoenix"));
  put_each(t, SUPER_PHOENIX_STONES, EFFECT_PET_LIFESPAN, std::string("super"));
  put_each(t, LOYALTY_STONES, EFFECT_PET_LOYALTY);
  put_each(t, BLOODSTONE_GEMS, EFFECT_STAT_RESET);
  // Only "mark" scrolls get their own kind; "town", "towns" and "zones" share teleport_scroll. The
  // row carries no destination, which stays in the ScrollSpec. So 10000 becomes teleport_mark and
  // 40000 teleport_scroll.
  for (const auto& [type, spec] : TELEPORT_SCROLLS) {
    t.insert_or_assign(type, row(spec.kind == "mark" ? EFFECT_TELEPORT_MARK : EFFECT_TELEPORT_SCROLL));
  }
  put_each(t, PORTRAITS, EFFECT_REPUTATION, PORTRAIT_REPUTATION);
  put_each(t, DEVILS_TEARS, EFFECT_NO_ENCOUNTER, NO_ENCOUNTER_SECONDS);
  put_each(t, DEVILS_BLOODS, EFFECT_ENCOUNTER_BOOST, ENCOUNTER_BOOST_SECONDS);
  put_each(t, DOUBLE_EXP_ROLLS, EFFECT_DOUBLE_EXP, DOUBLE_SECONDS);
  put_each(t, DOUBLE_TALENT_SCROLLS, EFFECT_DOUBLE_TALENT, DOUBLE_SECONDS);
  put_each(t, TRI_EXP_ROLLS, EFFECT_TRIPLE_EXP, DOUBLE_SECONDS);
  put_each(t, SWIFTNESS_SCROLLS, EFFECT_QUEST_DOUBLE_EXP, DOUBLE_SECONDS);
  put_each(t, FULL_MOB_CARDS, EFFECT_FULL_MOB, DOUBLE_SECONDS);
  for (const auto& [type, exp] : SUPER_MYSTICAL_FRUITS) t.insert_or_assign(type, row(EFFECT_PET_EXP, exp));
  for (const auto& [type, exp] : MYSTICAL_FRUITS) t.insert_or_assign(type, row(EFFECT_PET_EXP, exp));
  for (const auto& [type, tier] : TIER_EGGS) {
    // A tier with species to leave out needs the TierExcept form. SAINT_EGG is listed, so its
    // amount is "saint" plus two names, while DEITY_EGG is not and carries the plain text "deity".
    auto out = std::find_if(EGG_LEAVES_OUT.begin(), EGG_LEAVES_OUT.end(),
                            [egg = type](const auto& r) { return r.first == egg; });
    if (out == EGG_LEAVES_OUT.end()) {
      t.insert_or_assign(type, row(EFFECT_TIER_EGG, std::string(tier)));
    } else {
      t.insert_or_assign(type, row(EFFECT_TIER_EGG, TierExcept{std::string(tier), names_of(out->second)}));
    }
  }
  // Named eggs share the tier_egg kind, so a reader must tell them apart by the form of the
  // amount: text, TierExcept or a list of names.
  for (const auto& [type, species] : NAMED_EGGS)
    t.insert_or_assign(type, row(EFFECT_TIER_EGG, names_of(species)));
  put_each(t, DRAGON_EYES, EFFECT_PET_GROWTH, std::string("eye"));
  put_each(t, DRAGON_BONES, EFFECT_PET_GROWTH, std::string("bone"));
}

// The plain grants, in the module's order.
void add_grants(Table& t) {
  t.insert_or_assign(REVUDE_TICKET, row(EFFECT_LOTTERY));
  t.insert_or_assign(SWEEPER, row(EFFECT_SWEEP));
  for (const auto& [type, exp] : TOMES_OF_KNOWLEDGE) t.insert_or_assign(type, row(EFFECT_EXP, exp));
  for (const auto& [type, points] : TOMES_OF_SKILL) t.insert_or_assign(type, row(EFFECT_TALENT, points));
  for (const auto& [type, gold] : GOLD_CARDS) t.insert_or_assign(type, row(EFFECT_GOLD, gold));
  t.insert_or_assign(DISPEL_POTION, row(EFFECT_DISPEL));
  t.insert_or_assign(DRAGON_MEDAL, row(EFFECT_DRAGON_MEDAL, DRAGON_MEDAL_POINTS));
  put_each(t, HERO_MEDALS, EFFECT_HERO_MEDAL, HERO_MEDAL_GOLD);
  t.insert_or_assign(JUKEBOX, row(EFFECT_JUKEBOX, JUKEBOX_GOLD));
  put_each(t, TITAN_HEARTS, EFFECT_TITAN_HEART, TITAN_HEART_CONTRIBUTION);
  t.insert_or_assign(CARING_FEATHER, row(EFFECT_CARING_FEATHER, CARING_FEATHER_CONTRIBUTION));
  put_each(t, STONES_OF_STAR, EFFECT_PET_RESET, std::string("star"));
  for (const auto& [type, stat] : STAT_GEMS) {
    t.insert_or_assign(type, row(EFFECT_STAT_REFUND, StatRefund{std::string(stat), STAT_GEM_POINTS}));
  }
  // Same kind as the gems above, but with an empty count in place of STAT_GEM_POINTS. Readers must
  // test the count before using it.
  for (const auto& [type, stat] : MOONCAKES) {
    t.insert_or_assign(type, row(EFFECT_STAT_REFUND, StatRefund{std::string(stat), std::nullopt}));
  }
}

// The travel items: the ring never runs out; the others carry their charges.
void add_travel(Table& t) {
  // Here 0 means endless, not used up. The other spouse_ring rows, added in add_sacks_and_bonds,
  // hold a count of charges.
  t.insert_or_assign(ENGAGEMENT_RING, row(EFFECT_SPOUSE_RING, std::int64_t{0}));
  // Each type listed here needs its own entry in CHARGES(), since the row's figure is read from
  // there while the table is being built.
  for (ItemType w : WINDSEEKERS) t.insert_or_assign(w, row(EFFECT_WINDSEEKER, CHARGES().at(w)));
  for (ItemType c : TELEPORT_CRYSTALS) t.insert_or_assign(c, row(EFFECT_TELEPORT_PLAYER, CHARGES().at(c)));
}

// The chests, boxes and stores, then the Sources and fireworks.
void add_chests(Table& t) {
  t.insert_or_assign(GODS_CHEST, row(EFFECT_GODS_CHEST));
  put_each(t, GOLD_BOXES, EFFECT_GOLD_BOX);
  put_each(t, CONVENIENCE_STORES, EFFECT_OPEN_SHOP);
  for (const Source& s : SOURCES)
    t.insert_or_assign(s.type, row(EFFECT_RESERVE, ReserveSource{std::string(s.bar), s.amount}));
  for (const auto& [type, bank] : FIREWORKS) t.insert_or_assign(type, row(EFFECT_FIREWORKS, bank));
}

// Sacks and the Pickaxe; the trackers, the Zerovi Vadi, the Christmas items; the spouse
// items, bond items and red packets.
void add_sacks_and_bonds(Table& t) {
  for (const SackRow& sack : SACKS) t.insert_or_assign(sack.type, row(EFFECT_SACK, sack.capacity));
  t.insert_or_assign(PICKAXE, row(EFFECT_PICKAXE));
  // Stops one short of the end because the last tracker gets a different kind below. With four
  // trackers, the first three carry 0, 1 and 2 and the fourth becomes dragon_wish. Writing n + 1
  // on the left avoids subtracting from an unsigned size.
  for (std::size_t n = 0; n + 1 < STARORB_TRACKERS.size(); ++n) {
    t.insert_or_assign(STARORB_TRACKERS[n], row(EFFECT_TRACKER, static_cast<std::int64_t>(n)));
  }
  t.insert_or_assign(STARORB_TRACKERS.back(), row(EFFECT_DRAGON_WISH, STARORB_BALLS));
  t.insert_or_assign(DRAGON_ROCK, row(EFFECT_SEAL_ROCK, DRAGON_ROCK_SEALS));
  // The letter is not kept in the row, so these pieces differ only by item type.
  for (const auto& [letter, type] : SEASONAL_LETTER_PIECES) t.insert_or_assign(type, row(EFFECT_XMAS_LETTER));
  t.insert_or_assign(SEASONAL_TREASURE_MAP, row(EFFECT_XMAS_MAP));
  put_each(t, SEASONAL_XMAS_TOKENS, EFFECT_XMAS_TOKEN);
  t.insert_or_assign(SEASONAL_XMAS_GREETINGS, row(EFFECT_XMAS_GREETINGS, SEASONAL_LUCK_SECONDS));
  t.insert_or_assign(PASSION_SCROLL, row(EFFECT_SPOUSE_RING, std::int64_t{1}));
  t.insert_or_assign(ESPOUSAL_RINGS, row(EFFECT_SPOUSE_RING, CHARGES().at(ESPOUSAL_RINGS)));
  // Roses and crystal balls give the same points; only the lover flag differs.
  put_each(t, ROSES, EFFECT_BOND_ITEM, BondPoints{BOND_POINTS, true});
  put_each(t, CRYSTAL_BALLS, EFFECT_BOND_ITEM, BondPoints{BOND_POINTS, false});
  t.insert_or_assign(RED_PACKET, row(EFFECT_RED_PACKET));
  // The packet kind has two forms: no amount for the plain packet, the text "sealed" for this one.
  t.insert_or_assign(SEALED_PACKET, row(EFFECT_RED_PACKET, std::string("sealed")));
}

// Moving a call changes the result for any type that two groups both name, because the later group
// overwrites the earlier row.
Table build_use_effects() {
  Table t;
  add_base(t);
  // The item families add their rows, in the module's order.
  add_grants(t);
  add_travel(t);
  add_chests(t);
  add_container_rows(t);
  add_sacks_and_bonds(t);
  return t;
}

// Guards g_shape; take it for every read or write of the rules.
std::mutex g_shape_mu;
ShapeRules g_shape;

// Returns a copy so that the callbacks run after the lock is released. The mutex is not recursive:
// a callback that came back into use_effect or set_shape_rules while it was held would deadlock.
ShapeRules shape_rules() {
  std::lock_guard lock(g_shape_mu);
  return g_shape;
}

}  // namespace

// The size must follow the rows: one row too many does not compile, but one too few leaves a blank
// entry at the end without an error. Masks are joined with |, so tier_egg is 8 + 32 + 16 = 56.
const std::array<EffectKind, 63> EFFECT_KINDS{{
    {EFFECT_HEAL, shape_bit<RestoreBlock>()},
    {EFFECT_REPUTATION, INTEGER},
    {EFFECT_PET_INTIMACY, NOTHING},
    {EFFECT_NO_ENCOUNTER, INTEGER},
    {EFFECT_NONE, NOTHING},
    {EFFECT_PET_EXP, INTEGER},
    {EFFECT_TIER_EGG, TEXT | shape_bit<TierExcept>() | NAMES},
    {EFFECT_ENCOUNTER_BOOST, INTEGER},
    {EFFECT_DOUBLE_EXP, INTEGER},
    {EFFECT_DOUBLE_TALENT, INTEGER},
    {EFFECT_TRIPLE_EXP, INTEGER},
    {EFFECT_QUEST_DOUBLE_EXP, INTEGER},
    {EFFECT_FULL_MOB, INTEGER},
    {EFFECT_ROYAL_CARD, NONE_AT_ALL},
    {EFFECT_TELEPORT_MARK, NOTHING},
    {EFFECT_TELEPORT_SCROLL, NOTHING},
    {EFFECT_PET_GROWTH, TEXT},
    {EFFECT_PET_RESET, TEXT},
    {EFFECT_PET_LIFESPAN, TEXT},
    {EFFECT_PET_LOYALTY, NOTHING},
    {EFFECT_STAT_RESET, NOTHING},
    {EFFECT_SHAPESHIFT, INTEGER},
    {EFFECT_SHAPE_REDUCE, NOTHING},
    {EFFECT_SHAPE_GIFT, INTEGER},
    {EFFECT_PET_CRYSTAL, INTEGER},
    {EFFECT_PET_STONE, NOTHING},
    {EFFECT_LOTTERY, NOTHING},
    {EFFECT_SWEEP, NOTHING},
    {EFFECT_EXP, INTEGER},
    {EFFECT_TALENT, INTEGER},
    {EFFECT_GOLD, INTEGER},
    {EFFECT_DISPEL, NOTHING},
    {EFFECT_DRAGON_MEDAL, INTEGER},
    {EFFECT_HERO_MEDAL, INTEGER},
    {EFFECT_JUKEBOX, INTEGER},
    {EFFECT_TITAN_HEART, INTEGER},
    {EFFECT_CARING_FEATHER, INTEGER},
    {EFFECT_STAT_REFUND, shape_bit<StatRefund>()},
    {EFFECT_WINDSEEKER, INTEGER},
    {EFFECT_TELEPORT_PLAYER, INTEGER},
    {EFFECT_SPOUSE_RING, INTEGER},
    {EFFECT_GODS_CHEST, NOTHING},
    {EFFECT_GOLD_BOX, NOTHING},
    {EFFECT_OPEN_SHOP, NOTHING},
    {EFFECT_RESERVE, shape_bit<ReserveSource>()},
    {EFFECT_FIREWORKS, INTEGER},
    {EFFECT_UNPACK, shape_bit<Stack>() | shape_bit<Stacks>()},
    {EFFECT_SEALED_BOX, NOTHING},
    {EFFECT_RUMOR, shape_bit<NoAmount>()},
    {EFFECT_HONOR_COMBINE, NOTHING},
    {EFFECT_HONOR_FLAG, INTEGER},
    {EFFECT_CARNELIAN_COMBINE, TEXT},
    {EFFECT_SACK, INTEGER},
    {EFFECT_PICKAXE, NOTHING},
    {EFFECT_TRACKER, INTEGER},
    {EFFECT_DRAGON_WISH, INTEGER},
    {EFFECT_SEAL_ROCK, INTEGER},
    {EFFECT_BOND_ITEM, shape_bit<BondPoints>()},
    {EFFECT_RED_PACKET, NOTHING | TEXT},
    {EFFECT_XMAS_LETTER, NOTHING},
    {EFFECT_XMAS_MAP, NOTHING},
    {EFFECT_XMAS_TOKEN, NOTHING},
    {EFFECT_XMAS_GREETINGS, INTEGER},
}};

// Compares the whole name, case included. The pointer leads into the fixed array, so it stays
// valid and is not the caller's to free.
const EffectKind* effect_kind(std::string_view name) {
  auto it = std::find_if(EFFECT_KINDS.begin(), EFFECT_KINDS.end(),
                         [&](const EffectKind& k) { return k.name == name; });
  return it == EFFECT_KINDS.end() ? nullptr : &*it;
}

const std::unordered_map<ItemType, UseEffectPtr>& USE_EFFECTS() {
  // A local static is built once even when several threads arrive together, and not before the
  // first call. If building throws, the next call tries again.
  static const Table table = build_use_effects();
  return table;
}

// The first match wins, so a stored row beats every rule below it. Types with a row also return
// before the shape rules are locked.
UseEffectPtr use_effect(ItemType type) {
  const Table& table = USE_EFFECTS();
  if (auto it = table.find(type); it != table.end()) return it->second;
  // A grade of 0 means the type is not a crystal; any other grade becomes the amount.
  if (const std::int64_t grade = crystal_grade(type); grade != 0) return row(EFFECT_PET_CRYSTAL, grade);
  if (in_set(SAVED_STONES, type)) return row(EFFECT_PET_STONE);
  // One copy serves both tests, so is_potion and is_gift come from the same set of rules even if
  // another thread replaces them meanwhile.
  const ShapeRules shape = shape_rules();
  // Calling an empty std::function throws, hence the test before each call. The amount is the
  // item's own type.
  if (shape.is_potion && shape.is_potion(type)) return row(EFFECT_SHAPESHIFT, type);
  if (type == REDUCTIVE_POTION) return row(EFFECT_SHAPE_REDUCE);
  if (shape.is_gift && shape.is_gift(type)) return row(EFFECT_SHAPE_GIFT, type);
  // The restore block is the catalog's own entry's (the display hook changes only names
  // and descriptions).
  if (auto block = restore_of(*get_raw(type))) return row(EFFECT_HEAL, *block);
  return row(EFFECT_NONE);
}

// Replaces all four functions at once, so a member left unset in `rules` clears the one set
// before. A lookup that already holds its copy finishes with the old rules.
void set_shape_rules(ShapeRules rules) {
  std::lock_guard lock(g_shape_mu);
  g_shape = std::move(rules);
}

std::optional<std::string> shape_reduce_label() {
  // The copied function outlives the lock and any later replacement, so it can be called freely
  // below.
  auto f = shape_rules().reductive_label;
  if (!f) return std::nullopt;
  return f();
}

// Does not check that the type is a gift; it goes to the callback as given.
std::optional<std::string> shape_gift_label(ItemType type) {
  auto f = shape_rules().gift_label;
  if (!f) return std::nullopt;
  return f(type);
}

}  // namespace ks2::rules::items
