/*
 * Builds the container family's fixed tables and feeds them into the two shared maps: catalog
 * entries through the add_..._entries functions and add_growth_eggs, use effects through
 * add_container_rows. The effect rows are made from the same tables the lookups read (UNPACKS and
 * CARNELIAN_COMBINES), so a pack or combine added there gets its row without a second edit.
 * Catalog entries are written separately. The Carnelian tables are filled during static
 * initialisation, in order of definition, while UNPACKS is built on its first call.
 */
#include "rules/items/containers.h"

#include <algorithm>

#include "core/error.h"
#include "rules/items/authored.h"
#include "rules/items/chests.h"
#include "rules/items/families.h"

namespace ks2::rules::items {

namespace {

UseEffectPtr row(std::string_view kind, Amount amount = Nothing{}) {
  return std::make_shared<const UseEffect>(UseEffect{kind, std::move(amount)});
}

// Both ends are included and step must be positive, or the loop never ends: run(38160, 38200, 5)
// gives the nine types 38160, 38165 and so on up to 38200.
std::vector<ItemType> run(ItemType first, ItemType last, ItemType step = 1) {
  std::vector<ItemType> out;
  for (ItemType t = first; t <= last; t += step) out.push_back(t);
  return out;
}

// These arrays are named constants because a LootPool holds only a span: the pools below point
// into them, so they must outlive the table.
constexpr std::array<std::int64_t, 4> TOP_GEM_GRADES{10, 11, 12, 13};
constexpr std::array<std::int64_t, 1> BIG_DIAMOND{38300};
constexpr std::array<std::int64_t, 1> SUPER_DRAGON{SUPER_DRAGON_STONE};
constexpr std::array<std::int64_t, 1> DARK_DIAMONDS{16002};
constexpr std::array<std::int64_t, 3> SHAPE_GRADES{3, 4, 5};
constexpr std::array<std::int64_t, 3> TOMES{49038, 49039, 49040};
constexpr std::array<std::int64_t, 3> SKILL_TOMES{49044, 49045, 49046};
constexpr std::array<std::int64_t, 1> ITEM_16004{16004};
constexpr std::array<std::int64_t, 1> BLOODSTONE{81005};
constexpr std::array<std::int64_t, 1> FRUIT_100M{44204};
constexpr std::array<std::int64_t, 1> FRUIT_10M{44203};
constexpr std::array<std::int64_t, 1> FRUIT_1M{44202};
constexpr std::array<std::int64_t, 1> FRUIT_600K{49142};
constexpr std::array<std::int64_t, 1> ITEM_9296{9296};
constexpr std::array<std::int64_t, 1> CHINCHILLA{BLUE_CHINCHILLA_EGG};
constexpr std::array<std::int64_t, 1> TURKEY{STUFFED_TURKEY_EGG};

// The weights add up to 1: the seven SEALED_BOX_REST pools make 7 * 0.00555 = 0.03885 and the
// other ten 0.96115. SEALED_BOX_REST is thus the remainder shared by seven, and has to be worked
// out again when another weight or the number of such pools changes.
constexpr std::array<LootPool, 17> SEALED_BOX_POOLS{{
    {SEALED_BOX_REST, "gems", TOP_GEM_GRADES},
    {SEALED_BOX_REST, "items", BIG_DIAMOND},
    {SEALED_BOX_REST, "items", SUPER_DRAGON},
    {SEALED_BOX_REST, "items", DARK_DIAMONDS, "", 30},
    {SEALED_BOX_REST, "shape", SHAPE_GRADES},
    {SEALED_BOX_REST, "items", TOMES},
    {SEALED_BOX_REST, "items", SKILL_TOMES},
    {0.1, "items", ITEM_16004, "", 30},
    {0.1, "items", BLOODSTONE},
    {0.00005, "tier", {}, "christmas", 1, true},
    {0.05, "items", FRUIT_100M, "", 1, true},
    {0.1, "items", FRUIT_10M, "", 2},
    {0.2, "items", FRUIT_1M, "", 4},
    {0.4, "items", FRUIT_600K, "", 5},
    {0.01, "items", ITEM_9296, "", 1, true},
    {0.0001, "items", CHINCHILLA, "", 1, true},
    {0.001, "items", TURKEY, "", 1, true},
}};

std::vector<std::pair<ItemType, Amount>> build_unpacks() {
  std::vector<std::pair<ItemType, Amount>> out{
      {82023, Stack{49150, 10}},
      {82017, Stack{22001, 5}},
      {83001, Stack{G5_GEMS + 7, 20}},
      {83002, Stack{G5_GEMS + 9, 20}},
      {83003, Stack{G5_GEMS + 8, 20}},
      {83004, Stacks{{G5_GEMS + 1, 10}, {G5_GEMS + 2, 10}, {G5_GEMS + 3, 10}, {G5_GEMS + 4, 10}}},
      {83005, Stacks{{G5_GEMS + 6, 10}, {G5_GEMS + 10, 10}}},
      {83006, Stack{G5_GEMS + 5, 20}},
      {83007, Stack{G5_GEMS + 5, 10}},
      {BIG_DIAMOND_BAG, Stack{38300, 10}},
      {84021, Stack{STONE_OF_RAINBOW, 10}},
      {180030, Stack{STONE_OF_RAINBOW, 10}},
      {81007, Stack{81008, 30}},
      {81009, Stack{81010, 30}},
      {81011, Stack{16004, 30}},
      {81017, Stack{16003, 30}},
  };
  return out;
}

bool lower_vowel(char c) {
  return c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u';
}

}  // namespace

const std::vector<ItemType> CARNELIAN_COARSE = run(38001, 38018);
const std::vector<ItemType> CARNELIAN_COMMON = run(38019, 38053);
const std::vector<ItemType> CARNELIAN_DELICATE = run(38054, 38113);
// The top grade is not one unbroken range: after 38150 only every fifth type from 38160 to 38200
// belongs to it, and the types between are left out.
const std::vector<ItemType> CARNELIAN_PERFECT = [] {
  std::vector<ItemType> out = run(38114, 38150);
  for (ItemType t : run(38160, 38200, 5)) out.push_back(t);
  return out;
}();
// Each rule holds spans over the vectors above, taken when this array is initialised. The vectors
// must therefore stay defined before it in this file, and being const they never reallocate under
// the spans. One rule's result list is the next rule's source list.
const std::array<CarnelianCombine, 3> CARNELIAN_COMBINES{{
    {"coarse", CARNELIAN_COARSE, 3, 10000, CARNELIAN_COMMON, "Common Carnelian"},
    {"common", CARNELIAN_COMMON, 3, 25000, CARNELIAN_DELICATE, "Delicate Carnelian"},
    {"delicate", CARNELIAN_DELICATE, 3, 25000, CARNELIAN_PERFECT, "Perfect Carnelian"},
}};
const std::array<LootBlock, 1> SEALED_BOX_LOOT{{{1.0, SEALED_BOX_POOLS}}};

std::optional<std::int64_t> max_growth_species(ItemType type) {
  for (const GrowthEgg& egg : MAX_GROWTH_EGGS) {
    if (egg.type == type) return egg.species;
  }
  return std::nullopt;
}

const std::vector<std::pair<ItemType, Amount>>& UNPACKS() {
  static const auto table = build_unpacks();
  return table;
}

Stacks unpack_stacks(const Amount& spec) {
  if (const auto* one = std::get_if<Stack>(&spec)) return Stacks{*one};
  // An empty list falls through to the throw, so a caller always gets at least one stack.
  if (const auto* many = std::get_if<Stacks>(&spec); many && !many->empty()) return *many;
  throw core::ValueError("not an unpack spec");
}

std::string counted(ItemType type, std::int64_t n) {
  // get() falls back to the default entry, so a type no source holds still gives a text, such as
  // "3 Unknown Items".
  std::string name = get(type)->name;
  if (n != 1) {
    // Only the part before the first " of " takes the plural: "Bag of Big Diamonds" splits into
    // "Bag" and " of Big Diamonds" and becomes "10 Bags of Big Diamonds".
    const std::size_t of = name.find(" of ");
    std::string head = of == std::string::npos ? name : name.substr(0, of);
    const std::string rest = of == std::string::npos ? "" : name.substr(of);
    // A final y turns into "ies" only after something other than a lowercase vowel: "Ruby" gives
    // "Rubies", while "Key" gives "Keys". The size test guards the look at the letter before the
    // y.
    if (head.size() >= 2 && head.back() == 'y' && !lower_vowel(head[head.size() - 2])) {
      head.replace(head.size() - 1, 1, "ies");
    } else {
      head += 's';
    }
    name = head + rest;
  }
  return std::to_string(n) + " " + name;
}

std::optional<std::string_view> carnelian_grade(ItemType type) {
  for (const CarnelianCombine& rule : CARNELIAN_COMBINES) {
    // Only the source lists are searched, which is why a Perfect Carnelian, found solely in a
    // result list, has no grade here.
    if (std::find(rule.from.begin(), rule.from.end(), type) != rule.from.end()) return rule.grade;
  }
  return std::nullopt;
}

void add_growth_eggs(Catalog& c) {
  c.put(ACE_GIANT_EGG, pet_egg_entry("Ace Giant"));
  c.put(RIVER_SPIRIT_EGG, pet_egg_entry("River Spirit"));
  c.put(EYEBASHER_EGG, pet_egg_entry("Eyebasher"));
  c.put(BLUE_CRAB_EGG, pet_egg_entry("Blue Crab"));
  c.put(BLUE_CHINCHILLA_EGG, pet_egg_entry("Blue Chinchilla"));
  for (const GrowthEgg& egg : MAX_GROWTH_EGGS) {
    c.put(egg.type, make_entry("Pet Egg", "Contains " + std::string(egg.pet) + " at its highest growth rate",
                               PET_EGG_ICON, false, 0));
  }
}

void add_container_entries(Catalog& c) {
  c.put(BIG_DIAMOND_BAG, make_entry("Bag of Big Diamonds", "A bag holding ten Big Diamonds.", 534, true, 0));
  c.put(SEALED_BOX,
        make_entry("Sealed Box", "A box sealed shut. It opens with an Anti-Hypno +5 gem.", 379, true, 0));
}

void add_combine_entries(Catalog& c) {
  const core::Json quest = {{"quest", true}};
  // Name and icon both follow the position in HONOR_FRAGMENTS: item 990 is "Honor Fragment 1" with
  // icon 69, item 993 is "Honor Fragment 4" with icon 72. Reordering that array would rename the
  // items.
  for (std::size_t n = 0; n < HONOR_FRAGMENTS.size(); ++n) {
    c.put(HONOR_FRAGMENTS[n], make_entry("Honor Fragment " + std::to_string(n + 1),
                                         "A torn piece of an old banner, taken back from a betrayer.",
                                         69 + static_cast<std::int64_t>(n), false, 0, quest));
  }
  c.put(HONOR_FLAG, make_entry("Honor Flag", "An old banner made whole again.", 68, false, 0, quest));
}

void add_container_rows(std::unordered_map<ItemType, UseEffectPtr>& t) {
  // insert_or_assign lets a later row replace an earlier one for the same type, including rows
  // already in the table handed in.
  for (const auto& [pack, spec] : UNPACKS()) t.insert_or_assign(pack, row(EFFECT_UNPACK, spec));
  t.insert_or_assign(SEALED_BOX, row(EFFECT_SEALED_BOX));
  auto rumor = row(EFFECT_RUMOR, NoAmount{});
  for (ItemType scroll : RUMOR_SCROLLS) t.insert_or_assign(scroll, rumor);
  auto combine = row(EFFECT_HONOR_COMBINE);
  for (ItemType fragment : HONOR_FRAGMENTS) t.insert_or_assign(fragment, combine);
  t.insert_or_assign(HONOR_FLAG, row(EFFECT_HONOR_FLAG, HONOR_FLAG_POINTS));
  for (const CarnelianCombine& rule : CARNELIAN_COMBINES) {
    // One row is shared by all Carnelians of a grade; it carries the grade's name as its own
    // string, not a view.
    auto r = row(EFFECT_CARNELIAN_COMBINE, std::string(rule.grade));
    for (ItemType t2 : rule.from) t.insert_or_assign(t2, r);
  }
}

}  // namespace ks2::rules::items
