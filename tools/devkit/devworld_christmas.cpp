// The development world's Christmas: the letter pieces of MERRY CHRISTMAS and the Treasure
// Map they make, the five Xmas tokens, Xmas Greetings and what the two gifts pay (the
// fruits, the shapeshift potions, the gold cards), as entries of items.json, and Xmas
// Dodez beside the spawn, who takes one of each token for the set gift; and the Snowmen on
// Brightwater's square (an entry of events.json), whose wins roll the tokens and letters at
// the snowman's own chances.
#include "core/json.h"
#include "rules/common/seasonal_christmas.h"
#include "tools/devkit/devworld_parts.h"
#include "tools/devkit/devworld_talk.h"

namespace ks2::devkit::world {

namespace {

using core::Json;
namespace seasonal = rules::seasonal;

Json piece(std::int64_t id, const std::string& name, const std::string& desc, int icon) {
  return Json{{"id", id},        {"name", name}, {"desc", desc}, {"stackable", true},
              {"max_stack", 99}, {"value", 1},   {"icon", icon}};
}

}  // namespace

namespace detail {

core::Json christmas_items() {
  Json out = Json::array();
  for (const auto& [letter, id] : seasonal::LETTER_PIECES) {
    out.push_back(piece(id, std::string("Letter ") + letter,
                        "A letter of MERRY CHRISTMAS. Use it with all fourteen held.", 1));
  }
  out.push_back(
      piece(seasonal::TREASURE_MAP, "Christmas Treasure Map", "Use it to find a Christmas gift.", 1));
  const char* const tokens[] = {"Bell Token", "Star Token", "Candle Token", "Holly Token", "Sleigh Token"};
  for (std::size_t i = 0; i < seasonal::XMAS_TOKENS.size(); ++i) {
    out.push_back(
        piece(seasonal::XMAS_TOKENS[i], tokens[i], "One of five Xmas tokens: Xmas Dodez takes a set.", 3));
  }
  out.push_back(piece(seasonal::XMAS_GREETINGS, "Xmas Greetings", "An hour of Christmas luck.", 1));
  out.push_back(
      piece(seasonal::SMALL_XMAS_FRUIT, "Small Christmas Fruit", "A small fruit of the season.", 0));
  out.push_back(piece(seasonal::XMAS_FRUIT, "Christmas Fruit", "A fruit of the season.", 0));
  const char* const shapes[] = {"Reindeer Potion", "Snowman Potion", "Elf Potion", "Santa Potion"};
  for (std::size_t i = 0; i < seasonal::XMAS_POTIONS.size(); ++i) {
    out.push_back(piece(seasonal::XMAS_POTIONS[i], shapes[i], "A Christmas shapeshift potion.", 0));
  }
  const std::pair<std::int64_t, const char*> cards[] = {
      {49071, "Gold Card (1,000,000)"}, {49072, "Gold Card (2,000,000)"}, {49073, "Gold Card (5,000,000)"}};
  for (const auto& [id, name] : cards) out.push_back(piece(id, name, "Worth its gold.", 3));
  return out;
}

Json snowman_event() {
  Json rewards = Json{{"gold", 60}, {"exp", 20}, {"loot", seasonal::snowman_loot()}};
  return Json{
      {"id", DEV_SNOWMAN_EVENT},
      {"name", "Snowmen"},
      {"map", DEV_SNOWMAN_MAP},
      {"anchor", "2026-01-01"},
      {"every_days", 1},
      {"times", Json::array({"0:00"})},
      {"minutes", 1440},
      {"luck", true},
      // Each figure carries the name the challenge's line asks for.
      {"spawn", Json{{"name", "Snow Dodez"}, {"spacing", 80}, {"fight", DEV_SCARECROW_FIGHT}}},
      {"towns", Json::array({Json{{"map", DEV_SNOWMAN_MAP},
                                  {"file", NPC_GUARD},
                                  {"count", 3},
                                  {"fight_bg", 1},
                                  {"region", Json{{"x0", 100}, {"y0", 400}, {"x1", 380}, {"y1", 540}}}}})},
      {"rewards", std::move(rewards)}};
}

}  // namespace detail

core::Json christmas_npcs() {
  using detail::choice;
  using detail::page;
  Json nodes;
  const Json tokens =
      Json(std::vector<std::int64_t>(seasonal::XMAS_TOKENS.begin(), seasonal::XMAS_TOKENS.end()));
  nodes["gifts"] = page("Bring me one of each of the five Xmas tokens and a Christmas gift is yours.",
                        Json::array({choice("#GHand over the five tokens.#E", {{"use_item", tokens}}),
                                     choice("Merry Christmas!")}));
  return Json::array(
      {detail::npc(static_cast<int>(seasonal::DODEZ_NPC), "Xmas Dodez", 200, 380, 1080,
                   Json{{"start", Json::array({Json{{"node", "gifts"}}})}, {"nodes", nodes}})});
}

}  // namespace ks2::devkit::world
