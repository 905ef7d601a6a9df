// The Holy rules' tests: a gear table with a piece of every kind the rules tell apart,
// Carnelians on both sides of the bands, and the rules file written on demand.
#pragma once

#include <string>

#include "rules/common/rng.h"
#include "rules/holy/draws.h"
#include "rules/holy/rules.h"
#include "tests/support/item_tables.h"

namespace ks2::rules::holy::test {

using core::Json;
using rng::Scripted;
using U = std::uint64_t;  // a scripted whole-number draw

// The value of a line drawn in `category` on `key`.
inline Int drawn_value(std::string_view category, std::string_view key, const Quality& q, rng::Source& src,
                       std::optional<Int> cap = std::nullopt) {
  return draw_line(category, key, q, src, cap)[2].get<Int>();
}

// The range a line's value was drawn over: the value of the lowest draw and the width it
// asked.
inline Range drawn_range(std::string_view category, std::string_view key, const Quality& q,
                         std::optional<Int> cap = std::nullopt) {
  const bool nm = category == "neglect" || category == "max";
  Scripted low = nm ? Scripted{0.99, U{0}} : Scripted{U{0}};
  const Int lo = drawn_value(category, key, q, low, cap);
  const std::string& call = low.calls().back();
  const Int width = std::stoll(call.substr(6, call.size() - 7));
  return {lo, lo + width - (nm && low.calls().size() == 2 ? 0 : 1)};
}

inline constexpr ItemType SWORD = 9001;      // Holy weapon, requirement 50
inline constexpr ItemType NECKLACE = 9002;   // Holy necklace
inline constexpr ItemType BOOTS = 9003;      // Holy boots, tier 1 (9013 tier 2, 9023 tier 3, 9033 tier 5)
inline constexpr ItemType ARMOR = 9004;      // Holy armor, requirement 40, Melee 18
inline constexpr ItemType HELMET = 9005;     // Holy helmet, requirement 40, Melee [19, 19]
inline constexpr ItemType RACE_HELM = 9101;  // race helmet +5, requirement 10, Melee [10, 14]
inline constexpr ItemType RACE_SWORD = 9102;
inline constexpr ItemType DIADEM = 9103;          // Armor of Dreams helmet with a pair
inline constexpr ItemType HOLY_RING = 9104;       // Holy, but no slot rules
inline constexpr ItemType NOT_GEAR = 9105;        // "set" holy without an equip record
inline constexpr ItemType REVERSED_MELEE = 9106;  // Melee [20, 15]
inline constexpr ItemType LONG_MELEE = 9107;      // Melee [15, 18, 99]

class HolyTest : public ks2::test::ItemTablesTest {
 protected:
  void SetUp() override {
    ks2::test::ItemTablesTest::SetUp();
    reset_cache();
    const auto piece = [](ItemType id, const std::string& name, core::Json equip, core::Json extra) {
      core::Json e = entry(id, name);
      e["stackable"] = false;
      e["max_stack"] = 1;
      e["equip"] = std::move(equip);
      for (auto& [k, v] : extra.items()) e[k] = v;
      return e;
    };
    const core::Json holy{{"set", "holy"}};
    core::Json gear = core::Json::array({
        piece(SWORD, "Holy Sword", {{"slot", "weapon"}, {"str", 50}}, holy),
        piece(NECKLACE, "Holy Necklace", {{"slot", "necklace"}}, holy),
        piece(BOOTS, "Holy Boots", {{"slot", "boots"}}, holy),
        piece(9013, "Holy Boots +2", {{"slot", "boots"}}, {{"set", "holy"}, {"tier", 2}}),
        piece(9023, "Holy Boots +3", {{"slot", "boots"}}, {{"set", "holy"}, {"tier", 3}}),
        piece(9033, "Holy Boots +5", {{"slot", "boots"}}, {{"set", "holy"}, {"tier", 5}}),
        piece(ARMOR, "Holy Armor", {{"slot", "armor"}, {"str", 40}}, {{"set", "holy"}, {"melee", {18, 18}}}),
        piece(HELMET, "Holy Helmet", {{"slot", "helmet"}, {"str", 40}},
              {{"set", "holy"}, {"melee", {19, 19}}}),
        piece(RACE_HELM, "Iron Helm +5", {{"slot", "helmet"}, {"str", 10}}, {{"melee", {10, 14}}}),
        piece(RACE_SWORD, "Iron Sword", {{"slot", "weapon"}, {"str", 10}}, core::Json::object()),
        piece(DIADEM, "Diadem", {{"slot", "helmet"}},
              {{"pair", {{"keys", {"res_fire", "res_water", "res_light", "res_dark"}}, {"value", 5}}}}),
        piece(HOLY_RING, "Holy Ring", {{"slot", "ring"}}, holy),
        piece(REVERSED_MELEE, "Bent Helm", {{"slot", "helmet"}}, {{"melee", {20, 15}}}),
        piece(LONG_MELEE, "Long Helm", {{"slot", "helmet"}}, {{"melee", {15, 18, 99}}}),
    });
    core::Json not_gear = entry(NOT_GEAR, "Holy Relic");
    not_gear["set"] = "holy";
    gear.push_back(not_gear);
    for (const auto& [id, name] :
         std::initializer_list<std::pair<ItemType, const char*>>{{38099, "Delicate Carnelian"},
                                                                 {38100, "Flame Carnelian"},
                                                                 {38113, "Flame Carnelian"},
                                                                 {38114, "Perfect Carnelian"},
                                                                 {38120, "Shadow Carnelian"},
                                                                 {38140, "Venom Carnelian"},
                                                                 {38159, "Perfect Carnelian"},
                                                                 {38160, "Mind Carnelian"},
                                                                 {38180, "Steel Carnelian"},
                                                                 {38200, "Steel Carnelian"},
                                                                 {38000, "Carnelian"},
                                                                 {38201, "Carnelian"},
                                                                 {38050, "Pebble"}}) {
      gear.push_back(entry(id, name));
    }
    put_items("gear.json", gear);
  }
  void TearDown() override {
    reset_cache();
    ks2::test::ItemTablesTest::TearDown();
  }
  // Writes data/holy.json.
  void put_rules(const core::Json& doc) { put_json("holy.json", doc); }
};

}  // namespace ks2::rules::holy::test
