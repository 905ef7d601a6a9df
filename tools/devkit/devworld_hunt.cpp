// The development world's star-orb hunt: the Gem Trackers (one entry of items.json for
// each count of balls), the Armor of Dreams body armor from +1 to +5 (the armor wish hands
// the +5 to any class), and the Grey Dragon, who stands south of the spawn, sells the empty tracker and
// grants the wish for a full one: each of his two wishes uses the tracker with the wish's
// number as the use's target. Seven balls stand on the world's wild maps (Pine Hollow and the
// Copperhill Mine) once the server first looks for them. Beside them the hourly Gold
// Treasure, whose Gold Boxes may hold that armor too, and the Gold Mine, whose guide beside
// the spawn takes a character down to its own chests of gold and whose foreman sends it
// back up.
#include <string>

#include "core/json.h"
#include "rules/maps/zones.h"
#include "rules/starorbs/starorbs.h"
#include "tools/devkit/devworld_parts.h"
#include "tools/devkit/devworld_talk.h"

namespace ks2::devkit::world {

using core::Json;
namespace orbs = rules::starorbs;

namespace detail {

core::Json hunt_items() {
  Json out = Json::array();
  for (std::size_t n = 0; n < orbs::TRACKERS.size(); ++n) {
    const bool full = n + 1 == orbs::TRACKERS.size();
    const std::string name = n == 0 ? "Gem Tracker"
                             : full ? "Gem Tracker (all seven)"
                                    : "Gem Tracker (" + std::to_string(n) + " of 7)";
    out.push_back(
        Json{{"id", orbs::TRACKERS[n]},
             {"name", name},
             {"desc", full ? "Take it to the Grey Dragon for a wish." : "Points toward a Star Orb."},
             {"stackable", false},
             {"max_stack", 1},
             {"value", 50},
             {"icon", 2}});
  }
  return out;
}

core::Json hunt_gear() {
  // The whole ladder, +1 to +5: the wish and the Gold Box hand the top rung, and the lower
  // rungs are what the Holy Enchanter's upgrade climbs.
  Json out = Json::array();
  for (std::int64_t plus = 1; plus <= DEV_DREAM_PLUS_TOP; ++plus) {
    out.push_back(Json{{"id", DEV_DREAM_ARMOR - DEV_DREAM_PLUS_TOP + plus},
                       {"name", "Armor of Dreams +" + std::to_string(plus)},
                       {"desc", "A dragon's gift."},
                       {"stackable", false},
                       {"max_stack", 1},
                       {"value", 0},
                       {"icon", 1},
                       {"equip", Json{{"slot", "armor"}, {"level", 1}}}});
  }
  return out;
}

core::Json gold_treasure() {
  // Every hour one prize in Brightwater: mostly a Gold Chest of gold,
  // experience or potions, else a Gold Box of a Holy Plate or the Armor of Dreams +5 (both
  // rare, told to everyone in play).
  const Json kinds =
      Json::array({Json{{"kind", "chest"}, {"name", "Gold Chest"}, {"file", NPC_SMITH}, {"weight", 3}},
                   Json{{"kind", "box"}, {"name", "Gold Box"}, {"file", NPC_SMITH}, {"weight", 1}}});
  const Json chest = Json::array({Json{{"gold", Json::array({100, 500})}, {"weight", 3}},
                                  Json{{"exp", Json::array({50, 200})}, {"weight", 2}},
                                  Json{{"item", DEV_ITEM_FIRST}, {"qty", 3}, {"weight", 1}}});
  return Json{{"id", DEV_TREASURE_EVENT},
              {"name", "Gold Treasure"},
              {"standing", true},
              {"respawn_minutes", 60},
              {"prize", true},
              {"spawn", Json{{"maps", Json::array({3})}, {"maps_per_roll", 1}, {"kinds", kinds}}},
              {"chest", chest},
              {"box", Json{{"holy", Json{{"1", 2}}}, {"aod", Json{{"5", 1}}}}}};
}

core::Json gold_mine() {
  // Open all day, every day: the guide takes anyone down at any hour, one trip at a time.
  return Json{{"id", DEV_GOLD_MINE_EVENT},
              {"name", "Gold Mine"},
              {"on_demand", true},
              {"prize", true},
              {"map", DEV_GOLD_MINE_MAP},
              {"arrive", Json{{"x", 120}, {"y", 300}}},
              {"anchor", "2026-01-01"},
              {"every_days", 1},
              {"times", Json::array({"0:00"})},
              {"minutes", 1440},
              {"spawn", Json{{"name", "Gold Vein"}, {"file", NPC_SMITH}, {"count", DEV_GOLD_MINE_CHESTS}}},
              {"gold_total", DEV_GOLD_MINE_GOLD}};
}

core::Json ashes_pit_mine() {
  Json mine = gold_mine();
  mine["id"] = DEV_ASHES_PIT_EVENT;
  mine["name"] = "Ashes Pit";
  mine["map"] = DEV_ASHES_PIT_MAP;
  mine["spawn"]["name"] = "Ash Vein";
  return mine;
}

}  // namespace detail

core::Json hunt_npcs() {
  using detail::choice;
  using detail::page;
  const auto wish = [](const char* label, std::int64_t pick) {
    return choice(label, {{"use_item", orbs::TRACKERS.back()}, {"use_pick", pick}});
  };
  Json nodes;
  nodes["lair"] =
      page("Who brings me all seven Star Orbs? Speak your wish, and it is granted.",
           Json::array(
               {wish("#GArmor of Dreams +5.#E", orbs::WISH_ARMOR), wish("#GA divine egg.#E", orbs::WISH_EGG),
                choice("Sell me a Gem Tracker.", {{"shop", detail::DEV_HUNT_SHOP}}), choice("Not now.")}));
  Json down;
  down["shaft"] = page(
      "Under the hill runs a vein of gold. I take you down alone: every chest you open there is "
      "yours, and the way out leads back here. Today's shift ends in {event_left:gold_mine}.",
      Json::array({choice("#GTake me to the Gold Mine.#E", {{"event_enter", "gold_mine"}}),
                   choice("#GTake me down to the Ashes Pit.#E", {{"event_enter", "ashes_pit"}}),
                   // The event's operators open and close it now from here.
                   choice("Open the Gold Mine now.", {{"event_open", "gold_mine"}, {"if_gm", true}}),
                   choice("Close the Gold Mine now.", {{"event_close", "gold_mine"}, {"if_gm", true}}),
                   choice("Not now.")}));
  // Down in the mine its foreman shows the way back up beside the guide.
  Json up;
  up["way"] = page(
      "Had your fill of gold? I can send you back up.",
      Json::array(
          {choice("#GBack up to Amberfield.#E",
                  {{"teleport",
                    Json{{"map", 1}, {"x", GOLD_MINE_GUIDE_SPOT.x}, {"y", GOLD_MINE_GUIDE_SPOT.y + 60}}}}),
           choice("Not yet.")}));
  Json foreman = detail::npc(detail::DEV_GOLD_MINE_FOREMAN, "Gold Mine Foreman", detail::NPC_GUARD, 240, 240,
                             Json{{"start", Json::array({Json{{"node", "way"}}})}, {"nodes", up}});
  foreman["map"] = rules::zones::stem_for_number(detail::DEV_GOLD_MINE_MAP);
  // The pit has a foreman of its own, with the same way back up.
  Json pit_foreman = detail::npc(detail::DEV_ASHES_PIT_FOREMAN, "Ashes Pit Foreman", detail::NPC_GUARD, 240,
                                 240, Json{{"start", Json::array({Json{{"node", "way"}}})}, {"nodes", up}});
  pit_foreman["map"] = rules::zones::stem_for_number(detail::DEV_ASHES_PIT_MAP);
  return Json::array({detail::npc(static_cast<int>(orbs::DRAGON_NPC), "Grey Dragon", detail::NPC_DRAGON,
                                  GREY_DRAGON_SPOT.x, GREY_DRAGON_SPOT.y,
                                  Json{{"start", Json::array({Json{{"node", "lair"}}})}, {"nodes", nodes}}),
                      detail::npc(detail::DEV_GOLD_MINE_GUIDE, "Gold Mine Guide", detail::NPC_VILLAGER,
                                  GOLD_MINE_GUIDE_SPOT.x, GOLD_MINE_GUIDE_SPOT.y,
                                  Json{{"start", Json::array({Json{{"node", "shaft"}}})}, {"nodes", down}}),
                      std::move(foreman), std::move(pit_foreman)});
}

}  // namespace ks2::devkit::world
