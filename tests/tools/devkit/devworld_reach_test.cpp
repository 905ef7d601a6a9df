// What the development world lets a player reach: a dialogue line that gives a quest up
// names a quest that the same NPC's dialogue hands out, so that it can ever be answered
// with anything but a refusal; every kind of bag item use can be had; and some timed event
// tells the world ahead of its opening.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/files.h"
#include "core/json.h"
#include "rules/common/data_dir.h"
#include "rules/events/table.h"
#include "rules/items/effects.h"
#include "tests/tools/walk_world.h"
#include "tools/devkit/devworld_talk.h"
#include "tools/devserver/satchel.h"

namespace ks2::test {
namespace {

using core::Json;

// The quest ids the action records under `node` name for `key`, at any depth.
void collect(const Json& node, const std::string& key, std::set<std::int64_t>& out) {
  if (node.is_object()) {
    for (const auto& [name, value] : node.items()) {
      if (name == key && value.is_number_integer()) out.insert(value.get<std::int64_t>());
      collect(value, key, out);
    }
  } else if (node.is_array()) {
    for (const Json& v : node) collect(v, key, out);
  }
}

TEST(DevWorldReach, EveryGiveUpNamesAQuestItsNpcHandsOut) {
  const Json npcs = devkit::world::talk_npcs();
  ASSERT_TRUE(npcs.is_array());
  int give_ups = 0;
  for (const Json& npc : npcs) {
    std::set<std::int64_t> quits, accepts;
    collect(npc["dialogue"], "quest_quit", quits);
    collect(npc["dialogue"], "accept_quest", accepts);
    for (const std::int64_t q : quits) {
      ++give_ups;
      EXPECT_TRUE(accepts.contains(q)) << npc["name"].get<std::string>() << " gives up quest " << q
                                       << ", which its dialogue never hands out";
    }
  }
  EXPECT_GT(give_ups, 0);
}

Json data_table(const std::string& name) {
  return core::parse_json(core::read_file(walk_world() / "data" / name));
}

// Every "type" of the rows under `node`.
void row_types(const Json& node, std::set<std::int64_t>& out) {
  if (node.is_object()) {
    if (node.contains("type") && node["type"].is_number_integer())
      out.insert(node["type"].get<std::int64_t>());
    for (const auto& [name, value] : node.items()) row_types(value, out);
  } else if (node.is_array()) {
    for (const Json& v : node) row_types(v, out);
  }
}

// What a player of the development world can come by: the shops' and the stall's stock,
// the Item Mall's rows, what an NPC's dialogue hands over and the starting bag.
std::set<std::int64_t> obtainable() {
  std::set<std::int64_t> out;
  row_types(data_table("shops.json"), out);
  row_types(data_table("stall.json")["items"], out);
  row_types(data_table("mall.json"), out);
  const Json npcs = data_table("npcs.json");
  for (const Json& npc : npcs["npcs"]) {
    std::vector<const Json*> stack{&npc["dialogue"]};
    while (!stack.empty()) {
      const Json& n = *stack.back();
      stack.pop_back();
      if (n.is_object()) {
        for (const auto& [name, value] : n.items()) {
          if (name == "give_item") row_types(value, out);
          stack.push_back(&value);
        }
      } else if (n.is_array()) {
        for (const Json& v : n) stack.push_back(&v);
      }
    }
  }
  for (const auto& [slot, stack] : devserver::Satchel().bag) out.insert(stack.first);
  return out;
}

// Every use of a bag item the rules know can be met in the development world: for each
// kind of use (a row of the item-use table, or an item of the world's table that has one),
// some item of that kind is in the world's item table and can be had.
TEST(DevWorldReach, EveryKindOfBagUseCanBeHad) {
  // The item table the uses are read with is the world's own.
  rules::data_dir::set(walk_world() / "data");
  const std::set<std::int64_t> had = obtainable();
  std::map<std::string, std::vector<std::int64_t>> kinds;  // use -> the world's items of it
  for (const auto& [type, use] : rules::items::USE_EFFECTS()) {
    if (use->effect != rules::items::EFFECT_NONE) kinds[std::string(use->effect)];
  }
  const Json table = data_table("items.json");
  for (const Json& item : table["items"]) {
    const std::int64_t id = item["id"].get<std::int64_t>();
    const auto use = rules::items::use_effect(id);
    if (use->effect != rules::items::EFFECT_NONE) kinds[std::string(use->effect)].push_back(id);
  }
  ASSERT_FALSE(kinds.empty());
  // What the server itself hands out, and where.
  const std::map<std::string_view, std::string_view> handed{
      {rules::items::EFFECT_PICKAXE, "to a character on a mine's map"},
      {rules::items::EFFECT_CARNELIAN_COMBINE, "in a Pickaxe's haul"},
      {rules::items::EFFECT_DRAGON_WISH, "as a tracker fills on the star-orb hunt"},
      {rules::items::EFFECT_HONOR_COMBINE, "on the Deific quest's rounds"},
      {rules::items::EFFECT_HONOR_FLAG, "from combined Honor Fragments"},
      {rules::items::EFFECT_XMAS_LETTER, "in the season's wild drops"},
      {rules::items::EFFECT_XMAS_MAP, "in the season's wild drops"},
      {rules::items::EFFECT_XMAS_TOKEN, "in the season's wild drops"},
      {rules::items::EFFECT_XMAS_GREETINGS, "in the season's wild drops"},
      // This world's battle pets hatch from no egg: an egg is refused, nothing changed.
      {rules::items::EFFECT_TIER_EGG, "never"},
  };
  for (const auto& [kind, where] : handed) kinds.erase(std::string(kind));
  for (const auto& [use, ids] : kinds) {
    const std::string& kind = use;
    std::string list;
    for (const std::int64_t id : ids) list += " " + std::to_string(id);
    EXPECT_TRUE(std::ranges::any_of(ids, [&](std::int64_t id) { return had.contains(id); }) ||
                std::ranges::any_of(
                    rules::items::USE_EFFECTS(),
                    [&](const auto& row) { return row.second->effect == kind && had.contains(row.first); }))
        << "no item of the use '" << kind
        << "' can be had (the world's items of it:" << (list.empty() ? " none" : list) << ")";
  }
  rules::data_dir::reset();
}

TEST(DevWorldReach, SomeTimedEventIsToldAheadOfItsOpening) {
  int told = 0;
  const Json events = data_table("events.json")["events"];
  for (auto it = events.begin(); it != events.end(); ++it) {
    const std::string& key = it.key();
    if (const auto ahead = rules::events::announce_before(it.value())) {
      ++told;
      EXPECT_GT(ahead->first, 0.0) << key;
      EXPECT_FALSE(ahead->second.empty()) << key;
    }
  }
  EXPECT_GT(told, 0);
}

}  // namespace
}  // namespace ks2::test
