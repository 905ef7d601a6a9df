// The development world's Guild War desks (see devworld_talk.h): the diplomat at which a
// guild's head registers it for the week's war and those who fought claim the week's
// reward, and the battleground's keeper through whom a fighting guild's members enter it
// (a second keeper stands in Brightwater, the war's home town, for those sent home).
// They stand east of the spawn, past the first view, beyond the NPCs whose choices the
// server answers. On the battleground (Map250) each team's herald stands beside its prep
// spawn and sends a fighter into the arena or back to town; the two statues stand in the
// arena's heart, each a short walk from the other, Blue's nearer Blue's arena spawn.
//
// The guild's Quester and the Vedor Ive's gate stand east of the keeper.
//
// The Copperhill Mine's NPC stands below the keeper and teleports into the mine (the
// server asks the mine rule at that door); its way-out NPC beside the mine's gate
// teleports back beside it (this world's stand-in for the mine's home outside); the Mine
// Manager beside the gate identifies the gems a Gem Sack mined.
#include "core/json.h"
#include "rules/guildwar/arena.h"
#include "rules/guildwar/bracket.h"
#include "rules/items/sacks.h"
#include "rules/maps/zones.h"
#include "rules/mines/table.h"
#include "tools/devkit/devworld_talk.h"

namespace ks2::devkit::world {

namespace {

using core::Json;
using detail::choice;
using detail::page;

Json desk(std::int64_t id, std::string name, int file, int x, int y, Json nodes) {
  return detail::npc(static_cast<int>(id), std::move(name), file, x, y,
                     Json{{"start", Json::array({Json{{"node", "desk"}}})}, {"nodes", std::move(nodes)}});
}

Json back() {
  return Json::array({choice("Back.", {{"goto", "desk"}}), choice("Goodbye.")});
}

// The Quester hands out the day's guild quests and takes a run's report; the Vedor Ive's
// gate starts the run's fight, whose win lets the run on to its report.
Json titan_npcs() {
  const std::string quest = std::to_string(VEDOR_IVE_QUEST);
  const std::string sweep = std::to_string(HQ_SWEEP_QUEST);
  Json quester;
  quester["desk"] = page(
      "Guild work, fresh each day. The Vedor Ive is run against the clock: the week's fastest guild "
      "holds the Titan board.",
      Json::array({choice("#GReport the Vedor Ive.#E",
                          {{"advance_quest", VEDOR_IVE_QUEST}, {"if_quest", Json{{quest, "active:1"}}}}),
                   choice("Give me guild work.", {{"guild_quest", true}}),
                   choice("Is the headquarters to be swept?", {{"notice", "You take up the task."},
                                                               {"accept_quest", HQ_SWEEP_QUEST},
                                                               {"if_quest", Json{{sweep, "none"}}}}),
                   choice("#GThe headquarters is swept.#E",
                          {{"advance_quest", HQ_SWEEP_QUEST}, {"if_quest", Json{{sweep, "active:2"}}}}),
                   choice("I give my guild quest up.", {{"guild_quest_drop", true}}), choice("Not now.")}));
  Json gate;
  gate["desk"] =
      page("The Vedor Ive waits beyond. The clock runs from the Quester's word.",
           Json::array({choice("#RRun the Vedor Ive.#E", {{"start_fight", VEDOR_IVE_FIGHT},
                                                          {"win_advance_quest", VEDOR_IVE_QUEST},
                                                          {"if_quest", Json{{quest, "active:0"}}}}),
                        choice("Not now.")}));
  return Json::array({desk(QUESTER_NPC, "Quester Odo", 201, 2150, 860, std::move(quester)),
                      desk(VEDOR_IVE_NPC, "Vedor Ive Gate", 200, 2150, 1060, std::move(gate))});
}

}  // namespace

Json war_npcs() {
  Json diplomat;
  diplomat["desk"] = page(
      "The Guild War is fought every weekend. Heads of guilds register here from Friday afternoon to "
      "Saturday "
      "afternoon; those who fought claim the week's reward here once it is decided.",
      Json::array({choice("Register my guild.", {{"war_register", true}}),
                   choice("#GClaim my Guild War reward.#E", {{"redeem", std::string(WAR_REWARD_POOL)},
                                                             {"accept_goto", "paid"},
                                                             {"refuse_goto", "none"},
                                                             {"reason_goto", {{"luck", "claimed"}}}}),
                   choice("Not now.")}));
  diplomat["paid"] = page("The war pays you {prize}.", back());
  diplomat["claimed"] = page("You have taken this week's reward.", back());
  diplomat["none"] =
      page("Only those who fought for a guild in this week's war are rewarded, once its steps are decided.",
           back());
  Json warden;
  warden["desk"] =
      page("The battleground opens at 6:00 PM and 9:00 PM on Saturday and Sunday.",
           Json::array({choice("Take me to the battleground.", {{"war_enter", true}}), choice("Not now.")}));
  Json home_keeper =
      desk(HOME_KEEPER_NPC, "Warden Piet", 200, HOME_KEEPER_SPOT.x, HOME_KEEPER_SPOT.y, warden);
  home_keeper["map"] = std::string(HOME_TOWN_STEM);
  Json out = Json::array({
      desk(rules::guildwar::DIPLOMAT_NPC, "Diplomat Severin", 201, 1950, 860, std::move(diplomat)),
      desk(rules::guildwar::BATTLEGROUND_NPC, "Warden Ilsa", 200, 1950, 1060, std::move(warden)),
      std::move(home_keeper),
  });
  for (Json& n : titan_npcs()) out.push_back(std::move(n));
  const auto on_battleground = [&](Json n) {
    n["map"] = std::string(BATTLEGROUND_STEM);
    out.push_back(std::move(n));
  };
  for (const std::int64_t team : {rules::guildwar::BLUE, rules::guildwar::RED}) {
    const auto at = *rules::guildwar::for_team(HERALD_SPOTS, team);
    Json herald;
    herald["desk"] = page(
        "The gates open when the war begins; from then on I let you into the arena. A fighter who "
        "falls is sent to town.",
        Json::array({choice("#GInto the arena.#E", {{"war_arena", true}}),
                     choice("Back to town.", {{"war_leave", true}}), choice("Not now.")}));
    on_battleground(desk(*rules::guildwar::for_team(rules::guildwar::HERALD_NPC, team),
                         std::string(rules::guildwar::team_name(team)) + " Herald", 201, at.x, at.y,
                         std::move(herald)));
    // A statue opens no page whatever its record holds.
    const auto spot = *rules::guildwar::for_team(STATUE_SPOTS, team);
    on_battleground(
        detail::npc(static_cast<int>(*rules::guildwar::for_team(rules::guildwar::STATUE_NPC, team)),
                    std::string(rules::guildwar::team_name(team)) + " Statue", 201, spot.x, spot.y,
                    Json{{"nodes", Json::object()}}));
  }
  return out;
}

Json mine_npcs() {
  const rules::mines::Mine& mine = *rules::mines::by_map(COPPERHILL_MAP);
  const auto yes_no = [](Json teleport) {
    return Json::array({choice(std::string(rules::mines::YES), {{"teleport", std::move(teleport)}}),
                        choice(std::string(rules::mines::NO))});
  };
  // The Miner's door, and his hunt: a fox caught in the mine is brought to him.
  Json door;
  door["desk"] =
      page(std::string(rules::mines::PROMPT), yes_no(Json{{"map", mine.map}, {"x", mine.x}, {"y", mine.y}}));
  const std::string hunt = std::to_string(DEV_HUNT_QUEST);
  door["desk"]["choices"].push_back(choice("Any work down there?", {{"notice", "You take up the task."},
                                                                    {"accept_quest", DEV_HUNT_QUEST},
                                                                    {"if_quest", Json{{hunt, "none"}}}}));
  door["desk"]["choices"].push_back(
      choice("#GI caught you a fox.#E",
             {{"advance_quest", DEV_HUNT_QUEST}, {"if_quest", Json{{hunt, "active:0"}}}}));
  Json way_out;
  way_out["desk"] = page(std::string(rules::mines::LEAVE_PROMPT),
                         yes_no(Json{{"map", 1}, {"x", MINE_DOOR_SPOT.x}, {"y", MINE_DOOR_SPOT.y + 60}}));
  Json exit = desk(mine.exit, "Copperhill Foreman", 201, static_cast<int>(mine.x) - 150,
                   static_cast<int>(mine.y) - 20, std::move(way_out));
  exit["map"] = "Map034";
  // The Mine Manager's choice uses the first Gem Sack of the bag with the Manager as its
  // target: the server identifies the sack's gems.
  Json sacks = Json::array();
  for (const auto& row : rules::items::SACKS)
    if (row.kind == rules::items::SACK_GEM) sacks.push_back(row.type);
  Json identify;
  identify["desk"] = page(
      "Gems mined here come out of the rock unknown. Bring your Gem Sack and I tell you "
      "what it holds.",
      Json::array({choice("#GIdentify my gems.#E", {{"use_item", std::move(sacks)}}), choice("Not now.")}));
  Json manager = desk(rules::mines::MANAGER_NPCS[0], "Copperhill Manager", 200,
                      static_cast<int>(mine.x) + 150, static_cast<int>(mine.y) - 20, std::move(identify));
  manager["map"] = "Map034";
  Json out = Json::array(
      {desk(mine.npc, "Copperhill Miner", 200, MINE_DOOR_SPOT.x, MINE_DOOR_SPOT.y, std::move(door)),
       std::move(exit), std::move(manager)});
  // The two guild mines' doors, on Harrowgate's high road, and their way-out foremen beside
  // their gates: the Super Mine opens to the Guild War's champions, the Contested Mine to
  // the last Mine War's winners (and to every guild while one runs); the developer's own
  // character enters both.
  for (const auto& [kind, door_x] :
       {std::pair{rules::mines::SUPER, 1150}, std::pair{rules::mines::CONTESTED, 1450}}) {
    const auto row = std::ranges::find(rules::mines::MINES, kind, &rules::mines::Mine::kind);
    const std::string name(row->name);
    const std::string first = name.substr(0, name.find(' '));
    Json guild_door;
    guild_door["desk"] = page(std::string(rules::mines::PROMPT),
                              yes_no(Json{{"map", row->map}, {"x", row->x}, {"y", row->y}}));
    Json guild_door_npc =
        desk(row->npc, first + " Miner", 200, door_x, GUILD_MINE_DOOR_Y, std::move(guild_door));
    guild_door_npc["map"] = "Map002";
    out.push_back(std::move(guild_door_npc));
    Json leave;
    leave["desk"] = page(std::string(rules::mines::LEAVE_PROMPT),
                         yes_no(Json{{"map", 2}, {"x", door_x}, {"y", GUILD_MINE_DOOR_Y + 40}}));
    Json foreman = desk(row->exit, first + " Foreman", 201, static_cast<int>(row->x) - 150,
                        static_cast<int>(row->y) - 20, std::move(leave));
    foreman["map"] = rules::zones::stem_for_number(row->map);
    out.push_back(std::move(foreman));
  }
  return out;
}

}  // namespace ks2::devkit::world
