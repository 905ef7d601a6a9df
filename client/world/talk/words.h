// The talk's fixed words and figures: the lines it shows, the labels of the boxes it builds,
// the codes of the requests it sends and of the answers it reads, and the NPCs it knows.
#pragma once

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "client/world/quests/placeholders.h"
#include "rules/defiler/defiler.h"
#include "rules/guilds/blessings.h"
#include "rules/guilds/gods.h"
#include "rules/guilds/resistance_rows.h"
#include "rules/guilds/wire.h"
#include "rules/guildwar/arena.h"
#include "rules/holy/rules.h"
#include "rules/items/grants.h"
#include "rules/rumors/rumors.h"
#include "rules/survival/wire.h"

namespace ks2::client::world::talk {

namespace quests = client::world::quests;

inline constexpr std::string_view CLICK = "Button02";
inline constexpr std::string_view STATUE_NOTICE = "Get closer to the statue.";
inline constexpr std::string_view BELIEVE_LABEL = "#GI believe!#E";
inline constexpr std::string_view LIE_LABEL = "#YThat's a lie.#E";
inline constexpr std::string_view MISSING_LABEL = "...";
inline constexpr double STATUE_REACH = rules::guildwar::STATUE_REACH;  // map pixels
inline constexpr double STATUE_APPROACH = 24.0;  // a statue out of reach is approached this far below it
inline constexpr std::int64_t ACTION_WAR_STATUE = rules::guilds::ACTION_WAR_STATUE;
// Rumours: the NPCs at which one is heard and voted on, and the NPC that spreads them.
inline const std::set<std::int64_t> LISTENERS{154, 168, 169, 189, 234, 235, 236,
                                              238, 245, 247, 248, 250, 256};
inline constexpr std::int64_t MESSENGER_NPC = 445;
inline constexpr double QUEST_NOTICE_HOLD = 5.0;
inline constexpr std::string_view LEAVE_PARTY_LINE = "Leave your party first.";
inline constexpr std::string_view LEADER_ONLY_LINE = "Only the party leader can start a fight.";
// What a choice says instead of its own success line when its outcome cannot come.
inline constexpr std::string_view QUEST_NOT_TAKEN_LINE =
    "The quest log is not built yet: the quest was not taken.";
inline constexpr std::string_view QUEST_NOT_ADVANCED_LINE =
    "The quest log is not built yet: the quest did not advance.";
// A crystal's roll closed without a pick stays with the server; its box comes back.
inline constexpr double ROLL_AGAIN_SECONDS = 20.0;
inline constexpr std::string_view ROLL_KEPT_LINE =
    "The crystal's roll is kept: its box comes back in 20 seconds. Only Discard throws it away.";
inline constexpr std::string_view HEAL_OFFLINE_LINE = "Not connected to the server: nobody was healed.";
inline constexpr std::string_view FIGHT_OFFLINE_LINE = "Not connected to the server: the fight cannot start.";
// Guild figures the placeholders read.
inline constexpr std::int64_t BLESS_CAP = rules::guilds::BLESS_CAP;
inline constexpr std::int64_t GOD_LOSSES_DAILY = rules::guilds::GOD_LOSSES_DAILY;
// The survival test's actions and the line a follower gets.
inline constexpr std::int64_t SURVIVAL_START = 1;
inline constexpr std::string_view NOT_LEADER_LINE = "Only the party leader can answer for the party.";
// The Messenger's answer to a rumour believed or called a lie.
using rules::rumors::BELIEVE_TEXT;
using rules::rumors::LIE_TEXT;
inline constexpr std::string_view CLOSE_LABEL = "#YClose#E";
// The box the Messenger's answer opens once a rumour has started to spread.
inline constexpr std::string_view MESSENGER_TITLE = "Messenger";
// The Survival Test's box after a won round, and its choices.
inline constexpr std::string_view SURVIVAL_TITLE = "Survival Test";
inline constexpr std::string_view SURVIVAL_GO_ON_LABEL = "#YContinue.#E";
inline constexpr std::string_view SURVIVAL_CLAIM_LABEL = "#YGet prize.#E";
inline constexpr std::string_view SURVIVAL_WAIT_LABEL = "#YHold on.#E";
// The pet defiler's slots, parts and "no row".
inline constexpr std::int64_t DEFILE_MAJOR = rules::defiler::MAJOR, DEFILE_MINOR = rules::defiler::MINOR,
                              DEFILE_NO_ROW = rules::defiler::NO_ROW, PART_RATE = rules::defiler::PART_RATE,
                              PART_DMG = rules::defiler::PART_DMG;
// The guild's blessing rows (key, label ...), by row index.
inline constexpr const auto& GUILD_ROWS = rules::guilds::ROWS;
// Guild request actions (the guild rules' codes).
namespace guild_wire = rules::guilds;
inline constexpr std::int64_t ACTION_ENTER_HQ = guild_wire::ACTION_ENTER_HQ,
                              ACTION_RAISE_LEVEL = guild_wire::ACTION_RAISE_LEVEL,
                              ACTION_QUEST_ASSIGN = guild_wire::ACTION_QUEST_ASSIGN,
                              ACTION_QUEST_DROP = guild_wire::ACTION_QUEST_DROP,
                              ACTION_CHALLENGE = guild_wire::ACTION_CHALLENGE,
                              ACTION_GOD_FIGHT = guild_wire::ACTION_GOD_FIGHT,
                              ACTION_BLESS = guild_wire::ACTION_BLESS,
                              ACTION_WAR_REGISTER = guild_wire::ACTION_WAR_REGISTER,
                              ACTION_WAR_ENTER = guild_wire::ACTION_WAR_ENTER,
                              ACTION_WAR_ARENA = guild_wire::ACTION_WAR_ARENA,
                              ACTION_WAR_LEAVE = guild_wire::ACTION_WAR_LEAVE,
                              ACTION_MINES = guild_wire::ACTION_MINES;
inline constexpr std::int64_t GUILD_MAJOR = guild_wire::MAJOR, GUILD_MINOR = guild_wire::MINOR,
                              GUILD_NO_ROW = guild_wire::NO_ROW;
// Holy-set window services, and the forge's join.
inline constexpr std::int64_t HOLY_ROLL = rules::holy::ROLL, HOLY_CLEAN = rules::holy::CLEAN,
                              HOLY_RAINBOW = rules::holy::RAINBOW, HOLY_UPGRADE = rules::holy::UPGRADE,
                              HOLY_REFORGE = 99;
inline constexpr std::int64_t FORGE_JOIN = 0;
inline constexpr std::array<std::pair<std::string_view, std::int64_t>, 4> TYPE_CODES{
    {{"weapon", 1}, {"armor", 2}, {"helmet", 3}, {"boots", 4}}};
inline constexpr std::string_view UNKNOWN_SERVICE_LINE = "That service is unknown.";
// Items, stores, lotteries and events.
// The first Hurricane number whose spots a 32-bit target cannot name.
inline constexpr std::int64_t WINDSEEKER_N_LIMIT =
    0xFFFFFFFFll / rules::items::WINDSEEKER_SPOT_BASE;  // 42,949,672
inline constexpr std::string_view NONE_OF_THAT_LINE = "You have none of that.";
inline constexpr std::int64_t GAMBLE_SLOT = 0xFFFFFFFF, LOTTERY_REFUSED = 255;
inline constexpr std::string_view GAMBLE_TITLE = "Gambling";
inline constexpr std::int64_t EVENT_ENTER = 1, EVENT_OPEN = 2, EVENT_CLOSE = 3;
inline constexpr std::string_view TELEPORT_LEADER_LINE = "Only the party leader can teleport.";
inline constexpr std::string_view EVENT_UNKNOWN_LINE = "That event is unknown.";
inline constexpr std::string_view EVENT_LEADER_LINE = "Only the party leader can go in.";
// Answers.
inline constexpr std::int64_t ANSWER_OK = 0;  // guild, forge and gem answers that went through
inline constexpr std::int64_t ACTION_FOUND = 1, ACTION_ACCEPT = 3, ACTION_DONATE = 12;
inline constexpr std::int64_t FORGE_CRAFT = 1, FORGE_REFORGE = 2;
inline constexpr std::int64_t BUY_OK = 0, SELL_CONFIRM = 2;
inline constexpr std::int64_t REBORN_OK = 0;
inline constexpr const auto& FORGING_KEYS = quests::FORGING_KEYS;
inline constexpr const auto& MUTE_KEYS = quests::MUTE_KEYS;
inline constexpr std::array<std::string_view, 1> GUILD_KEYS{"{guild"};
inline constexpr std::string_view THE_NPC = "The NPC";
inline constexpr std::array<std::string_view, 7> RANKS{"Guild Master", "Leader",  "Commander", "Senior",
                                                       "Knight",       "Warrior", "Soldier"};

}  // namespace ks2::client::world::talk
