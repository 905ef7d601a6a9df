// The development world's talking NPCs: a few NPC records with authored pages that show
// the page placeholders and the choice kinds of a conversation (page links, random
// links, gifts, notices, healing, a fight with its win and loss pages, quest keys), a
// rumour listener, a guild-war statue, a guild clerk whose services open the guild
// and amount boxes, the guild's Secretary with the rank ladder and the guild mines, the
// Defiler who marks a Saint battle pet, and the Guild War's diplomat, battleground keeper,
// heralds and statues. The world's NPC table takes them in.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/json.h"

namespace ks2::devkit::world {

// The Daily Blessings' two pools at the redeem clerk: the day's chests and the waiting keys.
inline constexpr std::string_view BLESSING_POOL = "blessing";
inline constexpr std::string_view BLESSING_KEYS_POOL = "blessing keys";
// The week's Guild War reward, claimed at the diplomat.
inline constexpr std::string_view WAR_REWARD_POOL = "guild war";
// The clerk's two tries: a fixed-cost roll of the luck pool and the per-point pool that
// pays experience for the Redeem Points spent.
inline constexpr std::string_view LUCK_POOL = "luck";
inline constexpr std::string_view POINTS_POOL = "points";
// What a luck roll costs, what its win pays, how many tries its guarantee counts (every
// try short of it misses: the pool has no chance of its own), and the experience a point
// buys at the points pool.
inline constexpr std::int64_t LUCK_COST = 10;
inline constexpr std::int64_t LUCK_GOLD = 500;
inline constexpr std::int64_t LUCK_PITY = 2;
inline constexpr std::int64_t EXP_A_POINT = 10;

// The Defiler, west of the spawn.
inline constexpr std::int64_t DEFILER_NPC = 9050;
// The battleground's map, and where its NPCs stand on it, by team ([0] Blue, [1] Red).
inline constexpr std::string_view BATTLEGROUND_STEM = "Map250";
struct NpcSpot {
  int x, y;
};
inline constexpr std::array<NpcSpot, 2> HERALD_SPOTS{NpcSpot{760, 2440}, NpcSpot{3840, 2540}};
inline constexpr std::array<NpcSpot, 2> STATUE_SPOTS{NpcSpot{2100, 900}, NpcSpot{2700, 1250}};

// The battleground's second keeper, in Brightwater (the war's home town) a few steps north
// of the spot a fighter who falls or leaves is sent to, so that one sent home may enter again.
inline constexpr std::int64_t HOME_KEEPER_NPC = 9064;
inline constexpr std::string_view HOME_TOWN_STEM = "Map003";
inline constexpr NpcSpot HOME_KEEPER_SPOT{2080, 1340};

// Pine Hollow, the fields west of Amberfield: the start town's wild packs roam there, not
// in its streets.
inline constexpr std::int64_t PINE_HOLLOW_MAP = 108;
// The one mine of this world's maps, and where its door NPC stands in Amberfield.
inline constexpr std::int64_t COPPERHILL_MAP = 34;
inline constexpr NpcSpot MINE_DOOR_SPOT{1950, 1260};
// The row of Harrowgate's high road where the two guild mines' doors stand.
inline constexpr int GUILD_MINE_DOOR_Y = 300;
// The Copperhill Miner's hunt: a fox caught in the mine, brought to him.
inline constexpr std::int64_t DEV_HUNT_QUEST = 8;

// Herbalist Wren hands each newcomer a Great Warden Draught and a Friendship Chocolate
// (once a character), and sets the dragon's seal: a seal quest, two seals a day.
inline constexpr std::int64_t HERBALIST_NPC = 9008;
inline constexpr std::int64_t DEV_SEAL_QUEST = 12;

// The watch's lanterns, an errand a party runs together (the leader making the rounds, a
// wrong answer of its sending the whole party on the same errand), given by Elder Maren.
inline constexpr std::int64_t DEV_PARTY_ERRAND_QUEST = 13;
// The Harvest Fair's own quest, given by its Fair Warden, who stands while the fair is open:
// done once an opening, offered afresh in the next.
inline constexpr std::int64_t DEV_FAIR_QUEST = 14;
// Elder Maren's call to arms: put on a Practice Sword (the general store sells one), and
// the quest is done the moment the server sees it worn.
inline constexpr std::int64_t DEV_GEAR_QUEST = 15;
// Guard Tomas's bounty on goblin ears: a won wild fight in Pine Hollow drops one.
inline constexpr std::int64_t DEV_EARS_QUEST = 16;
inline constexpr std::int64_t FAIR_WARDEN_NPC = 9072;
// Captain Hale's raiders: a quest a party finishes together, its one stage left by a win
// of the captain's fight, which a party fights side by side; every member in play is
// carried past it by the one who reports the win, each paid a member's share.
inline constexpr std::int64_t CAPTAIN_NPC = 9065;
inline constexpr std::int64_t DEV_RAIDERS_QUEST = 17;
inline constexpr std::int64_t DEV_RAIDERS_FIGHT = 5;

// The guild's Quester, who hands out and takes back guild quests, and the Vedor Ive's
// gate beside it, whose fight is the Vedor Ive's run against the clock (a timed guild
// quest): won, the run is reported to the Quester, and the week's Titan board counts it.
inline constexpr std::int64_t QUESTER_NPC = 9060;
inline constexpr std::int64_t VEDOR_IVE_NPC = 9061;
inline constexpr std::int64_t VEDOR_IVE_QUEST = 45;
inline constexpr std::int64_t VEDOR_IVE_FIGHT = 45;

// The guild headquarters (devworld_hq.cpp): its map, the door NPC in Harrowgate and where
// it stands, the porter on the headquarters map whose teleport leads out, and the
// headquarters sweep, the Quester's guild quest of two spots of its floor.
inline constexpr std::string_view HQ_STEM = "Map240";
inline constexpr std::int64_t HQ_DOOR_NPC = 9062;
inline constexpr std::int64_t HQ_PORTER_NPC = 9063;
inline constexpr NpcSpot HQ_DOOR_SPOT{200, 1300};
inline constexpr std::int64_t HQ_SWEEP_QUEST = 46;

// The records, in the NPC table's form ({"id", "name", "file", "map", "x", "y", "dialogue"}).
core::Json talk_npcs();
// The NPCs whose choices the server answers: an enlist officer, a redeem clerk and a
// rebirth sage with a delete line and the rumours' Messenger (part of talk_npcs()).
core::Json answer_npcs();
// Xmas Dodez, who takes one of each Xmas token for the set gift (part of talk_npcs()).
core::Json christmas_npcs();
// The Deific quest's Envoy, the Zivove Revav, and the Shrine Keeper of its errand rounds
// (part of talk_npcs()).
inline constexpr std::int64_t DEIFIC_ENVOY = 9051;
inline constexpr std::int64_t DEIFIC_KEEPER = 9052;
core::Json deific_npcs();
// The Guild War's diplomat, the battleground's keepers in Amberfield and in the home town,
// and on the battleground each team's herald and statue (part of talk_npcs()).
core::Json war_npcs();
// The Copperhill Mine's door NPC in Amberfield and its way-out NPC inside (part of
// talk_npcs()).
core::Json mine_npcs();
// The Grey Dragon, who grants the wish for a full Gem Tracker, and where he stands in
// Amberfield, and the Gold Mine's guide and foreman (part of talk_npcs()).
inline constexpr NpcSpot GREY_DRAGON_SPOT{950, 1450};
// The Gold Mine's guide, beside the Grey Dragon (part of talk_npcs()).
inline constexpr NpcSpot GOLD_MINE_GUIDE_SPOT{1100, 1450};
core::Json hunt_npcs();
// Steward Aldous and Pedlar Nim, east of the Copperhill Miner (part of talk_npcs()).
core::Json steward_npcs();
// The headquarters' door, its porter and the gods' figures (part of talk_npcs()).
core::Json hq_npcs();

namespace detail {
// The pieces of a talking NPC's record: a choice line (its action record with its
// label), a page, and an NPC of Amberfield facing south with its dialogue.
core::Json choice(std::string label, core::Json action = core::Json::object());
core::Json page(std::string text, core::Json choices);
core::Json npc(int id, std::string name, int file, int x, int y, core::Json dialogue);
}  // namespace detail

}  // namespace ks2::devkit::world
