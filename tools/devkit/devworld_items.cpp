// The development items whose use asks first or opens something: a winged scroll, a
// Windseeker with the Hurricane event's levels and spots, a shape potion and the flask
// that holds them, a piece with gem sockets and the diamond seated in it, and the tables
// they read (events.json, which also holds the timed events, Harrowgate's standing ones,
// the Mine War and the Weekend Triple EXP, and hurricane_spots.json). The development server bags them and
// answers their uses.
#include "core/json.h"
#include "rules/items/trainers.h"
#include "rules/mines/war.h"
#include "tools/devkit/devworld_parts.h"

namespace ks2::devkit::world::detail {

namespace {

using core::Json;

Json plain(std::int64_t id, const std::string& name, const std::string& desc, int icon,
           bool stackable = false) {
  return Json{{"id", id},
              {"name", name},
              {"desc", desc},
              {"stackable", stackable},
              {"max_stack", stackable ? 99 : 1},
              {"value", 20},
              {"icon", icon}};
}

void put(Tables& out, const std::string& name, const Json& doc) {
  out[name] = core::dump_json(doc, {.indent = 2, .ascii = false}) + "\n";
}

// The Revude lottery: open all day, every day, as the calendar has it (a ticket is
// answered only while it is open); nine faces, so that lines come often, and a prize for
// each tier.
Json revude() {
  const auto prize = [](const char* label, Json pays) {
    pays["label"] = label;
    return Json::array({pays});
  };
  return Json{
      {"id", 2},
      {"name", "Revude Lottery"},
      {"anchor", "2026-01-01"},
      {"every_days", 1},
      {"times", Json::array({"0:00"})},
      {"minutes", 1440},
      {"lottery",
       Json{{"faces", 9},
            {"odds", Json{{"1", 0.4}, {"2", 0.1}, {"3", 0.02}}},
            {"prizes",
             Json{{"1", prize("50 gold", Json{{"gold", 50}})},
                  {"2", prize("three Red Potions",
                              Json{{"items", Json::array({Json{{"type", DEV_ITEM_FIRST}, {"qty", 3}}})}})},
                  {"3", prize("1000 gold and a Copper Ring",
                              Json{{"gold", 1000},
                                   {"items",
                                    Json::array({Json{{"type", DEV_ITEM_FIRST + 3}, {"qty", 1}}})}})}}}}}};
}

// Harrowgate's standing events: east of the town's roads (clear of every walk to the gates
// and the smithy), the Hollow King's raid of two rounds and the Voze Durirer's level bands,
// whose low band pays contribution on the first three wins of a period, both fighting the
// Scarecrow; and Zuvevad Uvura's hiding place.
void harrowgate_events(Json& events) {
  const Json east{{"x0", 1000}, {"y0", 900}, {"x1", 1500}, {"y1", 1150}};
  events["saint_patron"] =
      Json{{"id", 8},
           {"name", "Hollow King"},
           {"standing", true},
           {"respawn_minutes", 10080},
           {"map", 2},
           {"raid",
            Json{{"name", "Hollow King"},
                 {"file", NPC_GUARD},
                 {"spot", Json{{"x", 1250}, {"y", 1000}}},
                 {"damage", 1},
                 {"warn_at", Json::array({2})},
                 {"respawn_seconds", 60},
                 {"rounds", Json::array({Json{{"hp", 3}, {"level", 1}, {"fight", DEV_SCARECROW_FIGHT}},
                                         Json{{"hp", 5}, {"level", 2}, {"fight", DEV_SCARECROW_FIGHT}}})}}},
           {"rewards", Json{{"gold", 50}, {"exp", 20}}}};
  // Zuvevad Uvura hides in Harrowgate or its smithy, an hour at a time; the elder's road
  // page tells the Assistant's hint of where.
  events["duzarar_zadud"] =
      Json{{"id", 10},
           {"name", "Zuvevad Uvura"},
           {"standing", true},
           {"respawn_minutes", 60},
           {"prize", true},
           {"spawn",
            Json{{"maps", Json::array({2, 38})},
                 {"maps_per_roll", 1},
                 {"kinds",
                  Json::array({Json{{"kind", "zadud"}, {"name", "Zuvevad Uvura"}, {"file", NPC_ELDER}}})}}},
           {"gear", Json{{"rare_chance", 0.05}}}};
  events["star_warriors"] = Json{
      {"id", 9},
      {"name", "Voze Durirer"},
      {"standing", true},
      {"respawn_minutes", 60},
      {"map", 2},
      {"spawn", Json{{"name", "Voze Durirer"}, {"file", NPC_GUARD}, {"spacing", 60}}},
      {"towns", Json::array({Json{{"map", 2}, {"count", 2}, {"region", east}}})},
      {"bands",
       Json::array(
           {Json{{"level", 1},
                 {"fight", DEV_SCARECROW_FIGHT},
                 {"rewards", Json{{"gold", 40}, {"exp", 30}, {"contribution", 5}, {"contribution_wins", 3}}}},
            Json{{"level", 30}, {"fight", DEV_SCARECROW_FIGHT}, {"rewards", Json{{"gold", 400}}}}})}};
}

// The Mine War: an hour at 1, 4, 7 and 10 AM server time, every day (clear of the Guild
// War's afternoons and evenings), its Miners standing in the Copperhill Mine below the gate
// (three at a time, a place emptied rolled again); each one brought down counts for the
// winner's guild, and the guild with the most kills holds the Contested Mine. The world is
// told of each opening ahead of it.
Json mine_war() {
  Json times = Json::array({"1:00", "4:00", "7:00", "10:00"});
  return Json{
      {"id", 11},
      {"name", "Mine War"},
      {"map", 34},
      {"anchor", "2026-01-01"},
      {"every_days", 1},
      {"times", std::move(times)},
      {"minutes", 60},
      // The world is told a quarter of an hour ahead of each opening.
      {"announce_before",
       Json{{"minutes", 15}, {"line", "The Mine War opens in the Copperhill Mine in a quarter of an hour."}}},
      {"town_refill", true},
      {"spawn", Json{{"name", "Miner"}, {"spacing", 100}, {"fight", DEV_SCARECROW_FIGHT}}},
      {"towns", Json::array({Json{{"map", 34},
                                  {"file", NPC_GUARD},
                                  {"count", 3},
                                  {"fight_bg", 1},
                                  {"region", Json{{"x0", 1800}, {"y0", 600}, {"x1", 2300}, {"y1", 760}}}}})},
      {"rewards", Json{{"gold", 50}, {"exp", 20}}}};
}

}  // namespace

Json prompt_items() {
  Json socketed = plain(DEV_SOCKETED, "Socketed Blade", "A blade with two gem sockets.", 2);
  socketed["equip"] = Json{{"slot", "weapon"}, {"level", 3}, {"bonus", Json{{"atk", 18}}}, {"str", 12}};
  return Json::array({
      plain(DEV_WING_SCROLL, "Wing Scroll", "Marks a spot, then carries you back to it.", 1),
      plain(DEV_WINDSEEKER, "Windseeker", "Carries you to a Hurricane.", 1),
      plain(DEV_ITEM_FIRST + 20, "Warden Draught", "A draught of the Meadow Warden's shape.", 0, true),
      plain(DEV_ITEM_FIRST + 21, "Great Warden Draught", "A draught of the Meadow Warden's stronger shape.",
            0, true),
      plain(DEV_ERRAND_STONE, "Road Stone", "A stone an errand's runner finds on the way.", 1, true),
      plain(DEV_ITEM_FIRST + 22, "Warden Flask", "Holds Warden Draughts; draw one at a time.", 0),
      // The Survival Test's scroll (survival.json): a claim takes one and pays experience too.
      plain(DEV_ITEM_FIRST + 10, "Survival Scroll",
            "Claim a Survival Test purse with it for as much experience.", 1),
      socketed,
      // The gem the development server seats twice in the blade (grade 1 of its run).
      plain(35001, "Blue Diamond", "A diamond for a necklace or a weapon.", 3),
  });
}

void prompt_tables(Tables& out) {
  // Three Hurricanes of the timed event, on the three generated maps; the first map lists
  // twelve spots, so its box has two pages. The gamblers take Gambler Rook's stake of 100
  // beside two larger ones; the fair, the pit and the Revude lottery (which pays the
  // development bag's tickets) are the calendar's.
  Json doc{
      {"gambling", Json{{"stakes", Json::array({100, 250, 500})}}},
      {"events",
       Json{{"hurricane", Json{{"id", 1},
                               {"name", "Hurricane"},
                               {"levels", Json::array({Json{{"n", 1}, {"map", 1}}, Json{{"n", 2}, {"map", 2}},
                                                       Json{{"n", 3}, {"map", 38}}})}}},
            // The Harvest Fair (open all day, every day, on the start map)
            // and the Crab Pit (Saturday evenings in Harrowgate): the
            // calendar's feed of the world entry.
            // The fair's three Scarecrows stand south of the rebirth
            // sage, clear of the NPCs; a win pays gold, exp and Redeem
            // Points and a Red Potion told to everyone in play, and a
            // beaten one stays gone until the next opening.
            {"harvest_fair",
             Json{{"id", 5},
                  {"name", "Harvest Fair"},
                  {"map", 1},
                  {"arrive", Json{{"x", 960}, {"y", 1000}}},
                  {"anchor", "2026-01-01"},
                  {"every_days", 1},
                  {"times", Json::array({"0:00"})},
                  {"minutes", 1440},
                  {"spawn", Json{{"name", "Scarecrow"}, {"spacing", 100}, {"fight", DEV_SCARECROW_FIGHT}}},
                  {"towns", Json::array({Json{
                                {"map", 1},
                                {"file", NPC_GUARD},
                                {"count", 3},
                                {"fight_bg", 1},
                                {"region", Json{{"x0", 1380}, {"y0", 1280}, {"x1", 1720}, {"y1", 1350}}}}})},
                  {"rewards",
                   Json{{"gold", 150},
                        {"exp", 40},
                        {"redeem_points", 5},
                        {"loot",
                         Json::array({Json{
                             {"chance", 1},
                             {"announce", true},
                             {"pools", Json::array({Json{{"items", Json::array({DEV_ITEM_FIRST})}}})}}})}}}}},
            {"crab_pit",
             Json{{"id", 3},
                  {"name", "Crab Pit"},
                  {"map", 2},
                  {"minutes", 60},
                  {"weekly", Json::array({Json{{"day", "saturday"}, {"time", "20:00"}}})},
                  {"announce_before",
                   Json{{"minutes", 30}, {"line", "The Crab Pit opens in Harrowgate in half an hour."}}}}},
            {"revude", revude()}}}};
  harrowgate_events(doc["events"]);
  doc["events"][std::string(rules::mines::WAR_EVENT)] = mine_war();
  doc["events"]["gold_treasure"] = gold_treasure();
  doc["events"]["gold_mine"] = gold_mine();
  doc["events"]["ashes_pit"] = ashes_pit_mine();
  doc["events"][std::string(rules::items::WEEKEND_EXP_EVENT)] =
      Json{{"id", DEV_WEEKEND_EXP_EVENT},
           {"name", "Weekend Triple EXP"},
           {"weekly", Json::array({Json{{"day", "saturday"}, {"time", "0:00"}}})},
           {"minutes", 2 * 24 * 60}};
  doc["events"][std::string(DEV_SNOWMAN_KEY)] = snowman_event();
  put(out, "events.json", doc);
  Json spots = Json::array();
  for (int i = 0; i < 12; ++i) spots.push_back(Json::array({700 + 40 * (i % 4), 700 + 40 * (i / 4)}));
  put(out, "hurricane_spots.json",
      Json{{"Map001", spots}, {"Map002", Json::array({Json::array({300, 300})})}});
}

}  // namespace ks2::devkit::world::detail
