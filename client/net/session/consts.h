// The session's message numbers and shared constants: the operation of every message
// family, the sub-operations inside each family, the small codes carried inside bodies,
// record sizes and offsets, bit flags, limits and the code lists of the features'
// answers. Everything here is part of the wire format shared with the game server;
// requests, the dispatcher and the windows use these names instead of bare numbers.
//
// A sub-operation number means something only together with its operation (0x0E is the
// character creation under 0x03, the shop stock under 0x07 and the token request under
// 0x10): a receiver always tests the pair. The content-sync family 0x13 takes its
// numbers from rules/npcsync.h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>

#include "rules/bank.h"
#include "rules/pets/record.h"

namespace ks2::client::net::session {

// Operations. Three names do not describe their family: OP_STATUS is the bag and item
// family, OP_STATUS_TABLE the status, pet and skill family, OP_ACTION the battle family.
inline constexpr std::uint16_t OP_HELLO = 0x00;  // hello
inline constexpr std::uint16_t OP_LOGIN = 0x02;  // log-in (identity frame)
inline constexpr std::uint16_t OP_WORLD = 0x03;  // characters, location, players, party, events, trade ...
inline constexpr std::uint16_t OP_QUEST = 0x04;  // quests and NPC talk, mentors, forging, mute, rumors
inline constexpr std::uint16_t OP_STATUS_TABLE = 0x05;  // status, pets, skills, titles, rebirth, stones
inline constexpr std::uint16_t OP_GUILD = 0x06;         // guild and guild war
inline constexpr std::uint16_t OP_STATUS = 0x07;        // bag and items
inline constexpr std::uint16_t OP_SHOP = 0x0A;          // NPC shop: buy and sell
inline constexpr std::uint16_t OP_ACTION = 0x0C;        // battle
inline constexpr std::uint16_t OP_VITALS = 0x0D;        // HP, MP, gold, heal
inline constexpr std::uint16_t OP_CHAT = 0x0F;          // chat
inline constexpr std::uint16_t OP_AUTH = 0x10;          // accounts
inline constexpr std::uint16_t OP_GUARD = 0x11;         // the anti-cheat guard's own frames

// The position report 0x03/0x01 has no name of its own: its sub-operation is the number 1.
// Family 0x00 OP_HELLO: hello.
inline constexpr std::uint16_t SUB_HELLO = 0x02;  // request: hello; body is HELLO_BODY; sent by Session.start
// push: the server's echo of the hello; moves the session on to the log-in
inline constexpr std::uint16_t SUB_HELLO_ECHO = 0x03;
// push: a frame the server sends with the echo; received and ignored
inline constexpr std::uint16_t SUB_HELLO_MYSTERY = 0x9000;

// Family 0x02 OP_LOGIN: log-in.
// request: the identity frame (the 68-byte identity blob of, sent by the dispatcher after the account
// log-in succeeds
inline constexpr std::uint16_t SUB_LOGIN = 0x00;
inline constexpr std::uint16_t SUB_MYSTERY_ACK = 0x01;  // push: the server's answer to the identity frame

// Family 0x03 OP_WORLD: world.
// both: ask for the character list (empty body) / the list itself
inline constexpr std::uint16_t SUB_CHARLIST = 0x07;
inline constexpr std::uint16_t SUB_CHARSELECT = 0x08;  // request: select a character of the list
inline constexpr std::uint16_t SUB_CREATE = 0x0E;      // request: create a character (36-byte body)
// request: report where the character stands, so it logs back in on that spot
inline constexpr std::uint16_t SUB_LOCATION_SAVE = 0x40;
// push: the saved location at log-in, and every server move of the character (teleport, event entry,
// revive)
inline constexpr std::uint16_t SUB_LOCATION_STATE = 0x41;
// request: ask where the selected character logged off; sent right behind the select
inline constexpr std::uint16_t SUB_LOCATION_REQUEST = 0x42;
inline constexpr std::uint16_t SUB_CHAR_DELETE = 0x43;      // request: delete the character being played
inline constexpr std::uint16_t SUB_CHAR_DELETE_ACK = 0x44;  // push: answer to the delete
// request: a teleporter NPC's destination: ask to be moved there
inline constexpr std::uint16_t SUB_TELEPORT_REQUEST = 0x45;
// push: a marked spot (map, x, y) for a teleport scroll
inline constexpr std::uint16_t SUB_SCROLL_MARK = 0x46;
inline constexpr std::uint16_t SUB_PLAYER_HERE = 0x50;   // push: another player's presence record on this map
inline constexpr std::uint16_t SUB_PLAYER_GONE = 0x51;   // push: another player left this map
inline constexpr std::uint16_t SUB_PARTY_CREATE = 0x60;  // request: become a party leader
inline constexpr std::uint16_t SUB_PARTY_APPLY = 0x61;   // request: apply to a leader's party
// request: the leader's verdict on an applicant (a decide code, below)
inline constexpr std::uint16_t SUB_PARTY_DECIDE = 0x62;
inline constexpr std::uint16_t SUB_PARTY_KICK = 0x63;    // request: remove a member
inline constexpr std::uint16_t SUB_PARTY_LEAVE = 0x64;   // request: leave as a member, disband as the leader
inline constexpr std::uint16_t SUB_PARTY_STATE = 0x65;   // push: the party as the server holds it
inline constexpr std::uint16_t SUB_PARTY_NOTICE = 0x66;  // push: a party notice (a party notice code, below)
inline constexpr std::uint16_t SUB_PARTY_TRANSFER = 0x67;  // request: hand the lead to a member
inline constexpr std::uint16_t SUB_EVENT_STATE = 0x70;     // push: the state of the timed world events
inline constexpr std::uint16_t SUB_EVENT_SPAWNS = 0x71;    // push: an event's spawns on a map
// request: enter an event, or open / close one (an event action code, below)
inline constexpr std::uint16_t SUB_EVENT_REQUEST = 0x72;
inline constexpr std::uint16_t SUB_EVENT_FIGHT = 0x73;  // request: attack an event's spawn
// request: start, continue or claim a survival test
inline constexpr std::uint16_t SUB_SURVIVAL_REQUEST = 0x74;
inline constexpr std::uint16_t SUB_SURVIVAL_STATE = 0x75;  // push: the survival test state
// request: give up to three (slot, quantity) pairs and gold to a player
inline constexpr std::uint16_t SUB_GIVE_PLAYER = 0x80;
inline constexpr std::uint16_t SUB_TRADE_NOTICE =
    0x81;  // push: a give or trade notice (a trade notice code, below)
inline constexpr std::uint16_t SUB_TRADE_ASK = 0x82;  // request: ask a player to trade
// request: answer a trade ask (TRADE_ACCEPT / TRADE_REFUSE)
inline constexpr std::uint16_t SUB_TRADE_ANSWER = 0x83;
// request: what this side gives (gold, item cells, pets)
inline constexpr std::uint16_t SUB_TRADE_OFFER = 0x84;
// request: lock, unlock, confirm or cancel (TRADE_LOCK ... TRADE_CANCEL)
inline constexpr std::uint16_t SUB_TRADE_ACTION = 0x85;
// push: the trade as the server holds it, from this side
inline constexpr std::uint16_t SUB_TRADE_STATE = 0x86;
inline constexpr std::uint16_t SUB_FIREWORKS = 0x90;      // push: fireworks lit on the map
inline constexpr std::uint16_t SUB_PVP_CHALLENGE = 0xA0;  // request: challenge a player to a duel
inline constexpr std::uint16_t SUB_PVP_NOTICE = 0xA1;     // push: a challenge refused, with the reason
inline constexpr std::uint16_t SUB_PVP_SETTING = 0xA2;    // request: whether this character allows challenges
inline constexpr std::uint16_t SUB_PVP_BOARD = 0xA3;      // push: the duel points board
inline constexpr std::uint16_t SUB_DEIFIC_BOARD = 0xA4;   // push: the deific quest's weekly board
inline constexpr std::uint16_t SUB_ZADUD_HINT = 0xA5;     // push: an event hint line
// request: watch a player's fight (0 leaves the fight watched)
inline constexpr std::uint16_t SUB_PVP_WATCH = 0xA6;
inline constexpr std::uint16_t SUB_FRIEND_ADD = 0xB0;     // request: add a friend
inline constexpr std::uint16_t SUB_FRIEND_REMOVE = 0xB1;  // request: remove a friend
inline constexpr std::uint16_t SUB_FRIEND_LIST = 0xB2;    // push: the friend lists
inline constexpr std::uint16_t SUB_FRIEND_NOTICE = 0xB3;  // push: a friend notice
inline constexpr std::uint16_t SUB_FRIEND_SEND = 0xB4;    // request: send a friend message
inline constexpr std::uint16_t SUB_FRIEND_MAIL = 0xB5;    // push: a stored friend message
inline constexpr std::uint16_t SUB_FRIEND_READ = 0xB6;    // request: a message was shown: off the unread list
inline constexpr std::uint16_t SUB_FRIEND_INFO_REQUEST = 0xB7;  // request: ask for a friend's status
inline constexpr std::uint16_t SUB_FRIEND_INFO = 0xB8;          // push: a friend's status
// request: whether others may add this character as a friend, and whether it refuses messages
inline constexpr std::uint16_t SUB_FRIEND_SETTING = 0xB9;
inline constexpr std::uint16_t SUB_FRIEND_BLOCK = 0xBA;  // request: block or unblock a player
inline constexpr std::uint16_t SUB_MARRY = 0xBB;         // request: ask to marry (at an NPC)
inline constexpr std::uint16_t SUB_MARRY_RESULT = 0xBC;  // push: a marriage result
inline constexpr std::uint16_t SUB_CELEBRATE = 0xBD;     // request: join a wedding's celebration (at an NPC)
inline constexpr std::uint16_t SUB_WEDDING = 0xBE;       // push: a wedding is being celebrated
inline constexpr std::uint16_t SUB_SPOUSE = 0xBF;        // push: the spouse record
inline constexpr std::uint16_t SUB_DIVORCE = 0xC0;       // request: divorce, mutual or one-sided (at an NPC)
inline constexpr std::uint16_t SUB_SEASON = 0xC1;        // push: the current season
inline constexpr std::uint16_t SUB_CREATE_REFUSED = 0xC2;  // push: character creation refused
inline constexpr std::uint16_t SUB_SELECT_REFUSED = 0xC3;  // push: character select refused
// request: search a player by id, else by whole name
inline constexpr std::uint16_t SUB_FRIEND_SEARCH = 0xC4;
inline constexpr std::uint16_t SUB_FRIEND_SEARCH_RESULT = 0xC5;  // push: the search result
inline constexpr std::uint16_t SUB_POST_LIST = 0xC6;             // push: the mailbox list
inline constexpr std::uint16_t SUB_POST_REQUEST = 0xC7;  // request: open the mailbox, take or delete a letter
inline constexpr std::uint16_t SUB_POST_SEND = 0xC8;     // request: send a letter
inline constexpr std::uint16_t SUB_POST_RESULT = 0xC9;   // push: the result of a mail operation
inline constexpr std::uint16_t SUB_RENAME = 0xCA;        // request: rename the character (16-byte name field)
inline constexpr std::uint16_t SUB_RENAME_ANSWER = 0xCB;  // push: the answer to a rename
// request: ask for the message history with a friend
inline constexpr std::uint16_t SUB_FRIEND_HISTORY_REQUEST = 0xCC;
inline constexpr std::uint16_t SUB_FRIEND_HISTORY = 0xCD;  // push: that history
// request: open this character's shop (name and listings)
inline constexpr std::uint16_t SUB_VENDOR_OPEN = 0xD0;
inline constexpr std::uint16_t SUB_VENDOR_CLOSE = 0xD1;   // request: close this character's shop
inline constexpr std::uint16_t SUB_VENDOR_BROWSE = 0xD2;  // request: ask for another player's shop
inline constexpr std::uint16_t SUB_VENDOR_STALL = 0xD3;   // push: a shop as a buyer sees it
// request: buy from a shop (VENDOR_KIND_ITEM or VENDOR_KIND_PET)
inline constexpr std::uint16_t SUB_VENDOR_BUY = 0xD4;
inline constexpr std::uint16_t SUB_VENDOR_ANSWER = 0xD5;  // push: a shop answer (a shop answer code, below)
inline constexpr std::uint16_t SUB_VENDOR_MINE = 0xD6;    // push: this character's own shop

// Family 0x04 OP_QUEST: quests and NPC talk.
inline constexpr std::uint16_t SUB_QUEST_REQUEST = 0x30;  // request: ask for the character's quest log
inline constexpr std::uint16_t SUB_QUEST_STATE = 0x31;    // push: the quest log snapshot (12-byte records)
// request: a quest transition (QUEST_ACCEPT / QUEST_ADVANCE)
inline constexpr std::uint16_t SUB_QUEST_ACTION = 0x32;
// request: an NPC handed the player an item: report it so the server places it
inline constexpr std::uint16_t SUB_GIVE_ITEM = 0x33;
inline constexpr std::uint16_t SUB_QUEST_REWARD = 0x34;  // push: what a completed quest paid out
// request: give items to an NPC (up to MAX_GIFTS pairs)
inline constexpr std::uint16_t SUB_GIVE_TO_NPC = 0x35;
inline constexpr std::uint16_t SUB_GIVE_TO_NPC_RESULT = 0x36;  // push: the answer to a give
// push: quest records (best score, holder, own score)
inline constexpr std::uint16_t SUB_QUEST_RECORDS = 0x37;
inline constexpr std::uint16_t SUB_QUEST_PICKS = 0x38;  // push: quest picks (target NPC and suspects)
// request: make the party's newcomers this character's disciples
inline constexpr std::uint16_t SUB_ENLIST = 0x39;
inline constexpr std::uint16_t SUB_ENLIST_ACK =
    0x3A;                                          // push: the answer to an enlist (an enlist code, below)
inline constexpr std::uint16_t SUB_REDEEM = 0x3B;  // request: one roll at a redeem pool
inline constexpr std::uint16_t SUB_REDEEM_ACK = 0x3C;  // push: the answer to a redeem (a redeem code, below)
inline constexpr std::uint16_t SUB_MENTOR_STATE = 0x3D;  // push: master and disciples (36-byte records)
// push: treasure spots of quests (map, column, row)
inline constexpr std::uint16_t SUB_QUEST_TREASURE = 0x3E;
inline constexpr std::uint16_t SUB_QUEST_FORGING = 0x3F;  // push: the forging trade's state
// request: a forge request (join a trade, craft, reforge)
inline constexpr std::uint16_t SUB_FORGE_REQUEST = 0x40;
inline constexpr std::uint16_t SUB_FORGE_RESULT = 0x41;    // push: the answer to a forge request
inline constexpr std::uint16_t SUB_UNMUTE_REQUEST = 0x42;  // request: ask to lift this character's mute
inline constexpr std::uint16_t SUB_MUTE_STATE = 0x43;      // push: the mute state
inline constexpr std::uint16_t SUB_RUMOR_REQUEST = 0x44;   // request: a listener's verdict on a rumor
inline constexpr std::uint16_t SUB_RUMORS = 0x45;          // push: the rumors
inline constexpr std::uint16_t SUB_TALK = 0x46;            // request: a conversation was opened with an NPC
inline constexpr std::uint16_t SUB_QUEST_QUIT = 0x47;      // request: give a side quest up
inline constexpr std::uint16_t SUB_QUEST_QUIT_ANSWER = 0x48;  // push: the answer to a quit
inline constexpr std::uint16_t SUB_RUMORS_MINE = 0x49;        // push: this character's own rumors

// Family 0x05 OP_STATUS_TABLE: status, pets and skills.
// both: ask for the status table (empty body) / the table
inline constexpr std::uint16_t SUB_STATUS_TABLE = 0x01;
// request: spend attribute points on one stat (14-byte body,
inline constexpr std::uint16_t SUB_STAT_POINT = 0x02;
inline constexpr std::uint16_t SUB_PET_LIST_REQUEST = 0x10;  // request: ask for the pet table
inline constexpr std::uint16_t SUB_PET_LIST = 0x11;          // push: the pet table
// request: spend a pet's points, all four stats in one frame
inline constexpr std::uint16_t SUB_PET_POINTS = 0x12;
inline constexpr std::uint16_t SUB_PET_COMMAND = 0x13;  // request: a pet command (a pet command code, below)
// request: administrator: hatch a pet of a species
inline constexpr std::uint16_t SUB_ADMIN_GRANT_PET = 0x14;
// request: administrator: set a level or move experience (target and mode codes, below)
inline constexpr std::uint16_t SUB_ADMIN_LEVEL_EXP = 0x15;
inline constexpr std::uint16_t SUB_SKILL_REQUEST = 0x16;  // request: ask for the skill table
inline constexpr std::uint16_t SUB_SKILL_TABLE = 0x17;    // push: the skill table (84-byte rows)
inline constexpr std::uint16_t SUB_SKILL_UPGRADE = 0x18;  // request: one upgrade click on a skill
// push: the answer to an upgrade (an upgrade code, below)
inline constexpr std::uint16_t SUB_SKILL_UPGRADE_ACK = 0x19;
// request: administrator: open a rank tier or change a resource (a mode code, below)
inline constexpr std::uint16_t SUB_ADMIN_SKILL = 0x1A;
inline constexpr std::uint16_t SUB_PET_REBORN = 0x1B;  // request: reborn a pet (0 = the battle pet)
// push: the answer to a pet rebirth (a pet rebirth code, below)
inline constexpr std::uint16_t SUB_PET_REBORN_ACK = 0x1C;
// request: ask for a pet's skill table (0 = the battle pet)
inline constexpr std::uint16_t SUB_PET_SKILL_REQUEST = 0x1D;
inline constexpr std::uint16_t SUB_PET_SKILL_TABLE = 0x1E;  // push: a pet's skill table
// request: reborn this character as a race and gender pick
inline constexpr std::uint16_t SUB_CHAR_REBORN = 0x1F;
// push: the answer to a rebirth (a character rebirth code, below)
inline constexpr std::uint16_t SUB_CHAR_REBORN_ACK = 0x20;
inline constexpr std::uint16_t SUB_TITLES = 0x21;      // push: the title worn and the titles held
inline constexpr std::uint16_t SUB_WEAR_TITLE = 0x22;  // request: wear a held title, 0 takes the worn one off
// push: a resistance crystal's rolls waiting on the player's pick
inline constexpr std::uint16_t SUB_STONE_ROLL = 0x23;
inline constexpr std::uint16_t SUB_STONE_CHOICE = 0x24;  // request: the pick on a waiting roll
inline constexpr std::uint16_t SUB_DEFILE = 0x26;        // request: a Defiler pick (u32 pet uid, slot, row, part)
inline constexpr std::uint16_t SUB_PET_RENAME = 0x27;    // request: rename a pet (u32 uid, 16-byte name)
// push: the answer to a pick or a stone use, for the notice box
inline constexpr std::uint16_t SUB_STONE_ACK = 0x25;

// Family 0x06 OP_GUILD: guild.
inline constexpr std::uint16_t SUB_GUILD_INFO = 0x10;    // request: ask for the guild information
inline constexpr std::uint16_t SUB_GUILD_STATE = 0x11;   // push: the guild state
inline constexpr std::uint16_t SUB_GUILD_ROSTER = 0x12;  // push: the guild roster
// request: a guild action (found, apply, accept, reject, promote, demote, remove, transfer, quit, list)
inline constexpr std::uint16_t SUB_GUILD_REQUEST = 0x13;
inline constexpr std::uint16_t SUB_GUILD_RESULT = 0x14;  // push: the answer to a guild action
inline constexpr std::uint16_t SUB_GUILD_LIST = 0x15;    // push: the list of guilds
inline constexpr std::uint16_t SUB_WAR_STATE = 0x16;     // push: the guild-war state

// Family 0x07 OP_STATUS: bag and items.
// both: ask for the whole bag (empty body) / the bag dump (24-byte records)
inline constexpr std::uint16_t SUB_INVENTORY = 0x01;
// both: move a stack (request: destination and source slot as u16) / the changed slots (push)
inline constexpr std::uint16_t SUB_INVENTORY_DELTA = 0x04;
inline constexpr std::uint16_t SUB_INVENTORY_USE = 0x05;  // request: use one of the item in a bag slot
inline constexpr std::uint16_t SUB_SHOP_STOCK = 0x0E;     // both: ask for an NPC shop's stock / the stock
// request: administrator: put items in a slot (SLOT_ANY first-fits)
inline constexpr std::uint16_t SUB_ADMIN_GRANT = 0x40;
inline constexpr std::uint16_t SUB_EQUIP = 0x41;      // request: wear the piece in a bag slot
inline constexpr std::uint16_t SUB_UNEQUIP = 0x42;    // request: take off a worn piece
inline constexpr std::uint16_t SUB_EQUIPMENT = 0x43;  // push: the worn set (8-byte records, all seven slots)
// push: a refusal line for the notice box (equip, drop, sort, split)
inline constexpr std::uint16_t SUB_EQUIP_REFUSE = 0x44;
inline constexpr std::uint16_t SUB_INVENTORY_DROP = 0x45;  // request: throw away the stack in a bag slot
inline constexpr std::uint16_t SUB_EFFECTS = 0x46;         // push: the timed effects
inline constexpr std::uint16_t SUB_LOTTERY_RESULT = 0x47;  // push: a lottery ticket's or the gambler's result
inline constexpr std::uint16_t SUB_INGOTS = 0x48;          // push: silver and gold ingots
// request: claim the prize held for a ticket's bag slot
inline constexpr std::uint16_t SUB_LOTTERY_CLAIM = 0x49;
inline constexpr std::uint16_t SUB_GAMBLE = 0x4A;        // request: put a stake down at a gambler
inline constexpr std::uint16_t SUB_GEM_REQUEST = 0x4B;   // request: a gem service on up to three bag slots
inline constexpr std::uint16_t SUB_GEM_RESULT = 0x4C;    // push: the answer to a gem service
inline constexpr std::uint16_t SUB_SOCKETS = 0x4D;       // push: the gems seated in the bag's pieces
inline constexpr std::uint16_t SUB_HOLY_ROLL = 0x4E;     // request: a holy-set service on a piece
inline constexpr std::uint16_t SUB_HOLY_LINES = 0x4F;    // push: the holy lines of the bag's pieces
inline constexpr std::uint16_t SUB_BAG_STONES = 0x50;    // push: the stones saved in the bag
inline constexpr std::uint16_t SUB_SHAPE = 0x51;         // push: the shapeshift state
inline constexpr std::uint16_t SUB_CONTAINER = 0x52;     // push: a container was opened
inline constexpr std::uint16_t SUB_RESERVE = 0x54;       // push: the HP and MP reserves and their caps
inline constexpr std::uint16_t SUB_SACK_REQUEST = 0x55;  // request: open a sack, put or take
inline constexpr std::uint16_t SUB_SACK_STATE = 0x56;    // push: the sack's state
// request: a bank request (unlock, close, put, take, deposit, withdraw, set or change the PIN)
inline constexpr std::uint16_t SUB_BANK_REQUEST = 0x57;
inline constexpr std::uint16_t SUB_BANK_STATE = 0x58;  // push: the bank's state
inline constexpr std::uint16_t SUB_INGOT_BUY = 0x59;   // request: buy gold ingots
inline constexpr std::uint16_t SUB_MALL_BUY = 0x5A;    // request: buy from the item mall
inline constexpr std::uint16_t SUB_DOM_DOUBLE = 0x5B;  // request: start double experience for some hours
inline constexpr std::uint16_t SUB_SORT_BAG = 0x5C;    // request: the server re-lays the whole bag
// request: split part of a stack into a slot of its own
inline constexpr std::uint16_t SUB_SPLIT_STACK = 0x5D;

// Family 0x0A OP_SHOP: NPC shop.
inline constexpr std::uint16_t SUB_BUY = 0x01;         // request: buy from the listed NPC shop's slot
inline constexpr std::uint16_t SUB_BUY_RESULT = 0x02;  // push: the answer to a buy (BUY_OK ...)
// request: sell from a bag slot; with a mode (DISPOSE_ASK / DISPOSE_GO) it disposes of a quest item
inline constexpr std::uint16_t SUB_SELL = 0x03;
// push: the answer to a sell (SELL_CONFIRM asks for the dispose confirmation)
inline constexpr std::uint16_t SUB_SELL_RESULT = 0x04;

// Family 0x0C OP_ACTION: battle.
inline constexpr std::uint16_t SUB_FIGHT_REQUEST = 0x20;  // request: start a fight with a monster
inline constexpr std::uint16_t SUB_FIGHT_START = 0x21;    // push: a fight starts (80-byte member records)
// request: this round's command, the pet's command appended
inline constexpr std::uint16_t SUB_FIGHT_ACTION = 0x22;
// push: a round's events (32-byte records) and trailer
inline constexpr std::uint16_t SUB_FIGHT_ROUND = 0x23;
inline constexpr std::uint16_t SUB_FIGHT_END = 0x24;  // push: the fight's end and payout
// push: the server threw the action back (a refusal reason, below)
inline constexpr std::uint16_t SUB_FIGHT_REFUSE = 0x25;
// request: the round has been played on this client (optionally only up to a segment)
inline constexpr std::uint16_t SUB_FIGHT_ACK = 0x26;
inline constexpr std::uint16_t SUB_FIGHT_JOIN = 0x27;  // push: units join a running fight
// push: a fighter's away flag, set or cleared (unit id, flag)
inline constexpr std::uint16_t SUB_FIGHT_AWAY = 0x28;
// push: a face shown over a fighter (unit id, face code)
inline constexpr std::uint16_t SUB_FIGHT_FACE = 0x29;
inline constexpr std::uint16_t SUB_FIGHT_WATCHERS = 0x2A;  // push: the fight's spectators
inline constexpr std::uint16_t SUB_FIGHT_WATCH = 0x2B;     // push: this client now watches a fight

// Family 0x0D OP_VITALS: vitals.
inline constexpr std::uint16_t SUB_VITALS_HP = 0x01;  // push: the HP figures
inline constexpr std::uint16_t SUB_VITALS_MP = 0x02;  // push: the MP figures
// request: a nurse's full heal (optionally the whole party on the map)
inline constexpr std::uint16_t SUB_VITALS_HEAL = 0x03;
inline constexpr std::uint16_t SUB_VITALS_GOLD = 0x04;  // push: the gold figure

// Family 0x0F OP_CHAT: chat.
// request: one line on a channel (a chat channel number,; a whisper carries the target name
inline constexpr std::uint16_t SUB_CHAT_SAY = 0x01;
inline constexpr std::uint16_t SUB_CHAT_LINE = 0x02;    // push: a chat line (the echo of one's own included)
inline constexpr std::uint16_t SUB_CHAT_TIME = 0x03;    // push: the server's clock
inline constexpr std::uint16_t SUB_CHAT_TICKER = 0x04;  // push: a ticker line
inline constexpr std::uint16_t SUB_CHAT_LINK = 0x05;    // push: a chat link (item or pet)
inline constexpr std::uint16_t SUB_CHAT_NOTICE = 0x06;  // push: a notice line

// Family 0x10 OP_AUTH: accounts.
inline constexpr std::uint16_t SUB_AUTH_REGISTER = 0x01;       // request: register an account
inline constexpr std::uint16_t SUB_AUTH_REGISTER_ACK = 0x02;   // push: the answer to a registration
inline constexpr std::uint16_t SUB_AUTH_LOGIN = 0x03;          // request: log in with account and password
inline constexpr std::uint16_t SUB_AUTH_LOGIN_ACK = 0x04;      // push: the answer to a log-in
inline constexpr std::uint16_t SUB_AUTH_VERIFY = 0x05;         // request: submit the e-mail verification code
inline constexpr std::uint16_t SUB_AUTH_VERIFY_ACK = 0x06;     // push: the answer to a verification
inline constexpr std::uint16_t SUB_AUTH_RESEND = 0x07;         // request: send the verification code again
inline constexpr std::uint16_t SUB_AUTH_RESEND_ACK = 0x08;     // push: the answer to a resend
inline constexpr std::uint16_t SUB_AUTH_RESET_REQ = 0x09;      // request: ask for a password reset code
inline constexpr std::uint16_t SUB_AUTH_RESET_REQ_ACK = 0x0A;  // push: the answer to a reset request
inline constexpr std::uint16_t SUB_AUTH_RESET = 0x0B;      // request: set a new password with the reset code
inline constexpr std::uint16_t SUB_AUTH_RESET_ACK = 0x0C;  // push: the answer to a reset
inline constexpr std::uint16_t SUB_AUTH_TOKEN_LOGIN = 0x0D;  // request: log in with a saved token
// request: ask for a saved-log-in token (empty body); sent by the dispatcher after a successful log-in that
// asked to be remembered
inline constexpr std::uint16_t SUB_AUTH_TOKEN_ISSUE = 0x0E;
inline constexpr std::uint16_t SUB_AUTH_TOKEN_ACK = 0x0F;  // push: the issued token
inline constexpr std::uint16_t SUB_AUTH_ACCOUNT = 0x10;    // push: the account is a developer account

// Codes carried inside bodies.
// 0x07/0x40 administrator grant, slot: no slot given: the server first-fits and stacks, like an NPC's gift
inline constexpr std::uint32_t SLOT_ANY = 0xFFFFFFFF;
// bag, delta, shop-stock and worn-set records (0x07/0x01, 0x07/0x04, 0x07/0x0E, 0x07/0x43), item type: the
// slot is empty
inline constexpr std::uint32_t EMPTY_ITEM_TYPE = 0xFFFF;
// 0x04/0x35 give to an NPC, slot of a gift pair: this gift slot is empty
inline constexpr std::uint32_t GIFT_EMPTY = 0xFFFFFFFF;
// item cells of 0x03/0x80 give to a player, 0x03/0x84 trade offer, 0x03/0x86 trade state: the cell is empty
inline constexpr std::uint32_t TRADE_EMPTY_SLOT = 0xFFFFFFFF;
// result code of 0x0A/0x02 and of 0x0A/0x04: the purchase or sale went through
inline constexpr std::uint32_t BUY_OK = 0;
// result code of 0x0A/0x04: a dispose needs the player's confirmation; the answer's text is the confirm
// box's words
inline constexpr std::uint32_t SELL_CONFIRM = 2;
// 0x0A/0x03 sell request, trailing mode byte: only ask whether the quest item may be thrown away
inline constexpr std::uint32_t DISPOSE_ASK = 1;
// 0x0A/0x03 sell request, trailing mode byte: throw the quest item away
inline constexpr std::uint32_t DISPOSE_GO = 2;
// lottery answers (0x07/0x47) and claims (0x07/0x49): the slot of a gamble's prize
inline constexpr std::uint32_t GAMBLE_SLOT = 0xFFFFFFFF;
// tier of a lottery answer whose ticket or stake was refused; its label says why
inline constexpr std::uint32_t LOTTERY_REFUSED = 255;
// 0x07/0x57 bank request: the guild-bank word and the actions are the bank rules'.
using rules::bank::ACTION_CHANGE_PIN;
using rules::bank::ACTION_CLEAR_PIN;
using rules::bank::ACTION_CLOSE;
using rules::bank::ACTION_DEPOSIT;
using rules::bank::ACTION_LOG;
using rules::bank::ACTION_PET_LOCK;
using rules::bank::ACTION_PET_UNLOCK;
using rules::bank::ACTION_PUT;
using rules::bank::ACTION_SET_PIN;
using rules::bank::ACTION_SORT;
using rules::bank::ACTION_TAKE;
using rules::bank::ACTION_UNLOCK;
using rules::bank::ACTION_WITHDRAW;
using rules::bank::REQ_GUILD;
inline constexpr std::uint32_t AUTH_OK = 0;  // code of every 0x10 answer: done
// code of 0x10/0x04: refused: the account is not verified yet
inline constexpr std::uint32_t AUTH_REFUSE_UNVERIFIED = 6;
// code of 0x10/0x04: refused: the saved token is not valid
inline constexpr std::uint32_t AUTH_REFUSE_TOKEN = 13;
inline constexpr std::uint32_t REFUSE_NO_MP = 1;  // reason of 0x0C/0x25: not enough MP for the skill
// reason of 0x0C/0x25: the caster does not have the skill
inline constexpr std::uint32_t REFUSE_UNKNOWN_SKILL = 2;
inline constexpr std::uint32_t REFUSE_NO_TARGET = 3;  // reason of 0x0C/0x25: no valid target
inline constexpr std::uint32_t EVENT_ENTER = 1;       // 0x03/0x72 event request, action: enter the event
// 0x03/0x72 event request, action: a game master opens the event
inline constexpr std::uint32_t EVENT_OPEN = 2;
// 0x03/0x72 event request, action: a game master closes the event
inline constexpr std::uint32_t EVENT_CLOSE = 3;
inline constexpr std::uint32_t TRADE_ACCEPT = 1;   // 0x03/0x83 trade answer, verdict: yes
inline constexpr std::uint32_t TRADE_REFUSE = 2;   // 0x03/0x83 trade answer, verdict: no
inline constexpr std::uint32_t TRADE_LOCK = 1;     // 0x03/0x85 trade action: lock this side
inline constexpr std::uint32_t TRADE_UNLOCK = 2;   // 0x03/0x85 trade action: unlock this side
inline constexpr std::uint32_t TRADE_CONFIRM = 3;  // 0x03/0x85 trade action: confirm
inline constexpr std::uint32_t TRADE_CANCEL = 4;   // 0x03/0x85 trade action: cancel the trade
inline constexpr std::uint32_t DECIDE_ACCEPT = 1;  // 0x03/0x62 party decide, verdict: take the applicant
inline constexpr std::uint32_t DECIDE_REFUSE = 2;  // 0x03/0x62 party decide, verdict: refuse the applicant
inline constexpr std::uint32_t DECIDE_CLEAR = 3;  // 0x03/0x62 party decide, verdict: empty the applicant list
// 0x03/0xD4 shop purchase, kind: an item, named by its bag slot, with a count
inline constexpr std::uint32_t VENDOR_KIND_ITEM = 0;
inline constexpr std::uint32_t VENDOR_KIND_PET = 1;  // 0x03/0xD4 shop purchase, kind: a pet, named by its uid
inline constexpr std::uint32_t QUEST_ACCEPT = 1;     // 0x04/0x32 quest action: accept the quest
inline constexpr std::uint32_t QUEST_ADVANCE = 2;    // 0x04/0x32 quest action: advance the quest a stage
inline constexpr std::uint32_t PET_CMD_BATTLE = 1;   // 0x05/0x13 pet command: set the pet to battle
inline constexpr std::uint32_t PET_CMD_STAND_DOWN = 2;  // 0x05/0x13 pet command: take it out of battle
inline constexpr std::uint32_t PET_CMD_RELEASE = 3;     // 0x05/0x13 pet command: release (dismiss) the pet
inline constexpr std::uint32_t PET_CMD_FOLLOW = 4;  // 0x05/0x13 pet command: let the pet follow in the world
inline constexpr std::uint32_t PET_CMD_UNFOLLOW = 5;  // 0x05/0x13 pet command: stop it following
// 0x05/0x1A administrator skill request, mode: open a rank tier of the skill table
inline constexpr std::uint32_t ADMIN_SKILL_TIER = 1;
inline constexpr std::uint32_t ADMIN_SKILL_TALENT = 2;  // same, mode: talent points
inline constexpr std::uint32_t ADMIN_SKILL_GOLD = 3;    // same, mode: gold
// same, mode: redeem points (a negative value takes away, down to 0)
inline constexpr std::uint32_t ADMIN_SKILL_REDEEM = 4;
inline constexpr std::uint32_t ADMIN_SKILL_FORGING = 5;  // same, mode: forging
// same, mode: sets the character's forging trade (the value is the trade's type code)
inline constexpr std::uint32_t ADMIN_SKILL_TRADE = 6;
inline constexpr std::uint32_t ADMIN_SKILL_CONTRIBUTION = 7;   // same, mode: contribution
inline constexpr std::uint32_t ADMIN_SKILL_SILVER_INGOTS = 8;  // same, mode: silver ingots
inline constexpr std::uint32_t ADMIN_SKILL_GOLD_INGOTS = 9;    // same, mode: gold ingots
// target of a skill row (0x05/0x17, 0x05/0x1E): the pick comes from the enemy side
inline constexpr std::uint32_t SIDE_ENEMY = 0;
inline constexpr std::uint32_t SIDE_ALLY = 1;  // same: the pick comes from the player's own side
// same: the caster itself; kept on the wire, read like SIDE_ALLY
inline constexpr std::uint32_t SIDE_SELF = 2;
inline constexpr std::uint32_t ROUND_DONE = 0;  // phase of the 0x0C/0x23 round trailer: the round is complete
// same: the round is paused before the unit named in the trailer acts; more frames of this round follow
inline constexpr std::uint32_t ROUND_WAIT = 1;
// flags of the 0x0C/0x22 fight action: this client plays each round unit by unit, so the server pauses a
// round before each unit this client commands
inline constexpr std::uint32_t FIGHT_PER_UNIT = 1;

// Record sizes and layouts (all wire integers little-endian).
inline constexpr std::size_t INV_RECORD = 24;   // bag dump, slot delta and shop stock record
inline constexpr std::size_t EQUIP_RECORD = 8;  // worn-set record: doll index, item type
inline constexpr std::array<std::string_view, 7> EQUIP_SLOTS = {"weapon",   "helmet", "armor", "boots",
                                                                "necklace", "bangle", "ring"};
inline constexpr std::size_t PRESENCE_RECORD = 64;      // fixed part of a presence record 0x03/0x50
inline constexpr std::size_t PARTY_RECORD = 40;         // one member or applicant of 0x03/0x65
inline constexpr std::size_t TRADE_STATE_RECORD = 108;  // fixed part of the trade state 0x03/0x86
// The survival state 0x03/0x75: six u32; a shorter body is not a state.
inline constexpr std::size_t SURVIVAL_STATE_RECORD = 24;
inline constexpr std::size_t FIGHT_MEMBER_RECORD = 80;  // one fighter of 0x0C/0x21 and 0x0C/0x27
inline constexpr std::uint32_t FIGHTER_CHARACTER = 0;   // type of a fighter record: a player's character
inline constexpr std::uint32_t FIGHTER_MONSTER = 1;     // same: a monster
inline constexpr std::uint32_t FIGHTER_PET = 2;         // same: a pet
inline constexpr std::size_t FIGHT_EVENT_RECORD = 32;   // one event of a round 0x0C/0x23
// The event record: u32 source, u32 target, u32 command, i32 damage, u32 flags, i32 target
// HP, u32 skill, u16 status, u16 status rounds.
inline constexpr std::string_view FIGHT_EVENT_FORMAT = "<IIIiIiIHH";
inline constexpr std::size_t FIGHT_ROUND_TRAILER = 12;  // phase, unit, segment index
inline constexpr std::size_t FIGHT_END_BASE = 28;       // first block of the fight end 0x0C/0x24
inline constexpr std::size_t FIGHT_END_PET = 28;        // the pet block behind it
inline constexpr std::size_t SKILL_RECORD = 84;         // one row of 0x05/0x17 and 0x05/0x1E
inline constexpr std::size_t PET_RECORD = rules::pets::PET_RECORD;  // one pet of 0x05/0x11 (and of trades and shops)
inline constexpr std::size_t PET_EXP_TAIL = rules::pets::EXP_TAIL;  // offset of the two u64 experience figures
inline constexpr std::size_t PET_NAME_FIELD = rules::pets::NAME_FIELD;  // the pet's name field
inline constexpr std::size_t PET_NAME_LIMIT = 15;       // the most name bytes a rename sends
inline constexpr std::size_t MENTOR_RECORD = 36;        // one disciple of 0x04/0x3D
inline constexpr std::size_t QUEST_RECORD = 12;         // quest id, state, stage of 0x04/0x31
inline constexpr std::size_t VENDOR_NAME_BYTES = 24;    // a shop name field (0x03/0xD0, 0xD3, 0xD6)
inline constexpr std::size_t CHAT_NAME_WIDTH = 16;      // a character-name field of a chat body

// Layouts only this module reads. (C++ keeps names that start with an underscore and a
// capital for the implementation, so they live in a namespace of their own.) The status
// table 0x05/0x01 is read by offset: every ST_ field is a u32 at that offset.
namespace detail {
inline constexpr std::size_t ST_LEVEL = 20;
inline constexpr std::size_t ST_HP_MAX = 24;
inline constexpr std::size_t ST_HP_CUR = 28;
inline constexpr std::size_t ST_MP_MAX = 32;
inline constexpr std::size_t ST_MP_CUR = 36;
inline constexpr std::size_t ST_ATK = 40;
inline constexpr std::size_t ST_SPD = 44;
inline constexpr std::size_t ST_CUR_EXP = 52;
inline constexpr std::size_t ST_LEVEL_EXP = 56;
inline constexpr std::size_t ST_POINTS = 64;
inline constexpr std::size_t ST_STA = 72;
inline constexpr std::size_t ST_INT = 80;
inline constexpr std::size_t ST_STR = 96;
inline constexpr std::size_t ST_AGI = 104;
inline constexpr std::size_t ST_REBORN = 124;
inline constexpr std::size_t ST_REPUTATION = 132;
inline constexpr std::size_t ST_DEATHS = 136;
inline constexpr std::size_t ST_PK = 140;
inline constexpr std::size_t ST_WAR_EXP = 148;
// A body shorter than this is not a status table.
inline constexpr std::size_t ST_MIN_LEN = ST_WAR_EXP + 4;
// A body of at least ST_BODY + ST_TAIL bytes carries two u64 at ST_BODY that replace the
// 32-bit experience and experience of the level.
inline constexpr std::size_t ST_BODY = 156;
inline constexpr std::size_t ST_TAIL = 16;
static_assert(ST_MIN_LEN == 152);

// The attribute-point request 0x05/0x02: STAT_POINT_BODY bytes, zero but for the u16
// STAT_POINT_CONST at offset 4 and the amount (at most STAT_POINT_MAX) at the stat's
// offset.
inline constexpr std::uint16_t STAT_POINT_CONST = 0xFFFF;
inline constexpr std::array<std::pair<std::string_view, std::size_t>, 4> STAT_POINT_SLOTS = {
    {{"vit", 6}, {"int", 8}, {"str", 10}, {"dex", 12}}};
// The stats of a pet's point request 0x05/0x12, in order.
inline constexpr std::array<std::string_view, 4> PET_POINT_ORDER = {"vit", "int", "str", "dex"};
}  // namespace detail
inline constexpr std::size_t STAT_POINT_BODY = 14;
inline constexpr std::int64_t STAT_POINT_MAX = 0xFFFF;  // the most points one request carries for one stat
inline constexpr std::string_view STAT_POINTS_TOO_MANY =
    "At most 65535 points can go into one attribute at a time.";

// Bit flags.
inline constexpr std::uint32_t PRESENCE_LEADER = 1;     // leads a party
inline constexpr std::uint32_t PRESENCE_MEMBER = 2;     // is a party member
inline constexpr std::uint32_t PRESENCE_BATTLE = 4;     // is fighting right now
inline constexpr std::uint32_t PRESENCE_GM = 8;         // is a game master
inline constexpr std::uint32_t PRESENCE_WAR_BLUE = 16;  // guild-war team Blue
inline constexpr std::uint32_t PRESENCE_WAR_RED = 32;   // guild-war team Red
inline constexpr std::uint32_t PET_FLAG_ACTIVE = rules::pets::FLAG_ACTIVE;    // set to Battle
inline constexpr std::uint32_t PET_FLAG_RETIRED = rules::pets::FLAG_RETIRED;  // retired
inline constexpr std::uint32_t PET_FLAG_FOLLOW = rules::pets::FLAG_FOLLOW;    // follows its owner in the world
inline constexpr std::uint32_t PET_FLAG_LOCKED = rules::pets::FLAG_LOCKED;    // locked behind the bank PIN
inline constexpr std::uint32_t CHAT_FLAG_BUBBLE = 1;    // show a chat line in a speech bubble

// Limits.
inline constexpr std::size_t LOG_MAX = 1000;            // status texts kept, oldest dropped
inline constexpr std::size_t RENAME_ANSWERS_MAX = 100;  // unread rename answers kept
// The bytes the status texts, and the unread rename answers, may hold.
inline constexpr std::size_t STATE_LIST_BYTES = std::size_t{1} << 20;
inline constexpr std::size_t CHAT_MAX_LINES = 2000;
// The bytes the chat lines (and each other list of chat texts) may hold, oldest dropped.
inline constexpr std::size_t CHAT_BYTES = std::size_t{2} << 20;
inline constexpr std::size_t TICKER_QUEUE_MAX = 5;
inline constexpr std::size_t CHAT_LINKS_MAX = 400;
inline constexpr std::size_t PARTY_MAX = 5;
inline constexpr std::size_t MAX_GIFTS = 3;
inline constexpr std::size_t TRADE_MAX_ITEMS = 3;
inline constexpr std::size_t TRADE_MAX_PETS = 3;
inline constexpr std::size_t VENDOR_NAME_MAX = 20;  // letters
inline constexpr std::size_t VENDOR_MAX_ITEMS = 24;
inline constexpr std::uint32_t VENDOR_MAX_PRICE = 2000000000;

// Chat channels and their tab names.
inline constexpr std::uint32_t CHAT_LOCAL = 1;
inline constexpr std::uint32_t CHAT_PARTY = 2;
inline constexpr std::uint32_t CHAT_WORLD = 3;
inline constexpr std::uint32_t CHAT_MARKET = 4;
inline constexpr std::uint32_t CHAT_GUILD = 5;
inline constexpr std::uint32_t CHAT_PM = 6;  // whisper
inline constexpr std::uint32_t CHAT_GM = 7;
inline constexpr std::uint32_t CHAT_SYSTEM = 8;
inline constexpr std::array<std::pair<std::uint32_t, std::string_view>, 8> CHAT_NAMES = {{{1, "Local"},
                                                                                          {2, "Party"},
                                                                                          {3, "World"},
                                                                                          {4, "Market"},
                                                                                          {5, "Guild"},
                                                                                          {6, "PM"},
                                                                                          {7, "GM"},
                                                                                          {8, "System"}}};

// Trade and give notices of 0x03/0x81.
inline constexpr std::uint32_t TRADE_GIVEN = 1;
inline constexpr std::uint32_t TRADE_RECEIVED = 2;
inline constexpr std::uint32_t TRADE_ASKED = 3;
inline constexpr std::uint32_t TRADE_SENT = 4;
inline constexpr std::uint32_t TRADE_REFUSED = 5;
inline constexpr std::uint32_t TRADE_OPENED = 6;
inline constexpr std::uint32_t TRADE_DONE = 7;
inline constexpr std::uint32_t TRADE_CANCELLED = 8;
inline constexpr std::uint32_t TRADE_BUSY = 9;
inline constexpr std::uint32_t TRADE_IN_PARTY = 10;
inline constexpr std::uint32_t TRADE_TRADING = 11;
inline constexpr std::uint32_t TRADE_NOT_HERE = 12;
inline constexpr std::uint32_t TRADE_NO_ROOM = 13;
inline constexpr std::uint32_t TRADE_BAD_OFFER = 14;
inline constexpr std::uint32_t TRADE_NOT_LOCKED = 15;
inline constexpr std::uint32_t TRADE_NOT_QUEST_ITEM = 16;
inline constexpr std::uint32_t TRADE_BLOCKED = 17;
inline constexpr std::uint32_t TRADE_PET_LOCKED = 18;
inline constexpr std::uint32_t TRADE_PETS_FULL = 19;
inline constexpr std::uint32_t TRADE_VENDING = 20;

// Shop answers of 0x03/0xD5; VENDOR_WORDS words every code but VENDOR_OK and VENDOR_CLOSED.
inline constexpr std::uint32_t VENDOR_OK = 0;
inline constexpr std::uint32_t VENDOR_NOT_HERE = 1;
inline constexpr std::uint32_t VENDOR_BUSY = 2;
inline constexpr std::uint32_t VENDOR_NO_NAME = 3;
inline constexpr std::uint32_t VENDOR_EMPTY = 4;
inline constexpr std::uint32_t VENDOR_BAD_LISTING = 5;
inline constexpr std::uint32_t VENDOR_QUEST_ITEM = 6;
inline constexpr std::uint32_t VENDOR_PET_BUSY = 7;
inline constexpr std::uint32_t VENDOR_PET_LOCKED = 8;
inline constexpr std::uint32_t VENDOR_OPEN_ALREADY = 9;
inline constexpr std::uint32_t VENDOR_GONE = 10;
inline constexpr std::uint32_t VENDOR_SOLD = 11;
inline constexpr std::uint32_t VENDOR_NO_GOLD = 12;
inline constexpr std::uint32_t VENDOR_NO_ROOM = 13;
inline constexpr std::uint32_t VENDOR_PETS_FULL = 14;
inline constexpr std::uint32_t VENDOR_VENDING = 15;
inline constexpr std::uint32_t VENDOR_SELF = 16;
inline constexpr std::uint32_t VENDOR_BLOCKED = 17;
inline constexpr std::uint32_t VENDOR_CLOSED = 18;
inline constexpr std::array<std::pair<std::uint32_t, std::string_view>, 17> VENDOR_WORDS = {{
    {VENDOR_NOT_HERE, "Shops may only be set up in Harrowdeep's market."},
    {VENDOR_BUSY, "Not now -- finish your fight, trade or party first."},
    {VENDOR_NO_NAME, "Give your shop a name (up to 20 letters)."},
    {VENDOR_EMPTY, "List something to sell first."},
    {VENDOR_BAD_LISTING, "Every listing needs a price of 1 to 2,000,000,000 gold."},
    {VENDOR_QUEST_ITEM, "Quest items cannot be sold."},
    {VENDOR_PET_BUSY, "A pet set to Battle or Follow cannot be sold."},
    {VENDOR_PET_LOCKED, "A locked pet cannot be sold."},
    {VENDOR_OPEN_ALREADY, "Your shop is already open."},
    {VENDOR_GONE, "That shop has closed."},
    {VENDOR_SOLD, "That has already been sold."},
    {VENDOR_NO_GOLD, "You do not have enough gold."},
    {VENDOR_NO_ROOM, "Your bag has no room."},
    {VENDOR_PETS_FULL, "You cannot carry another pet."},
    {VENDOR_VENDING, "Not while minding a shop."},
    {VENDOR_SELF, "That is your own shop."},
    {VENDOR_BLOCKED, "You cannot deal with that player."},
}};

// Party notices of 0x03/0x66, and the reasons that go with NOTICE_NO_TRANSFER.
inline constexpr std::uint32_t NOTICE_APPLIED = 1;
inline constexpr std::uint32_t NOTICE_REFUSED = 2;
inline constexpr std::uint32_t NOTICE_KICKED = 3;
inline constexpr std::uint32_t NOTICE_DISBANDED = 4;
inline constexpr std::uint32_t NOTICE_FULL = 5;
inline constexpr std::uint32_t NOTICE_BUSY = 6;
inline constexpr std::uint32_t NOTICE_JOINED = 7;
inline constexpr std::uint32_t NOTICE_NOT_LEADER = 8;
inline constexpr std::uint32_t NOTICE_IN_PARTY = 9;
inline constexpr std::uint32_t NOTICE_ESCAPED = 10;
inline constexpr std::uint32_t NOTICE_FELL = 11;
inline constexpr std::uint32_t NOTICE_PET_STAYS = 12;
inline constexpr std::uint32_t NOTICE_PET_LEADER = 13;
inline constexpr std::uint32_t NOTICE_VENDING = 14;
inline constexpr std::uint32_t NOTICE_JAILED = 15;
inline constexpr std::uint32_t NOTICE_NOT_GUILD = 16;
inline constexpr std::uint32_t NOTICE_NEW_LEADER = 17;
inline constexpr std::uint32_t NOTICE_NO_TRANSFER = 18;
inline constexpr std::uint32_t TRANSFER_TRADING = 1;
inline constexpr std::uint32_t TRANSFER_SURVIVAL = 2;
inline constexpr std::uint32_t TRANSFER_AWAY = 3;

// A code and the key of the answering NPC's page for it (the success code has none).
using ReasonKeys = std::pair<std::uint32_t, std::string_view>;

// Enlist answers of 0x04/0x3A.
inline constexpr std::uint32_t ENLIST_OK = 0;
inline constexpr std::uint32_t ENLIST_LEVEL = 1;
inline constexpr std::uint32_t ENLIST_NO_PARTY = 2;
inline constexpr std::uint32_t ENLIST_NO_CANDIDATE = 3;
inline constexpr std::uint32_t ENLIST_FULL = 4;
inline constexpr std::array<ReasonKeys, 4> ENLIST_REASON_KEYS = {{{ENLIST_LEVEL, "level"},
                                                                  {ENLIST_NO_PARTY, "no_party"},
                                                                  {ENLIST_NO_CANDIDATE, "no_candidate"},
                                                                  {ENLIST_FULL, "full"}}};

// Redeem answers of 0x04/0x3C; two codes share the key "empty".
inline constexpr std::uint32_t REDEEM_OK = 0;
inline constexpr std::uint32_t REDEEM_POINTS_SHORT = 1;
inline constexpr std::uint32_t REDEEM_NO_ROOM = 2;
inline constexpr std::uint32_t REDEEM_NO_LUCK = 3;
inline constexpr std::uint32_t REDEEM_POOL_EMPTY = 4;
inline constexpr std::uint32_t REDEEM_NO_POOL = 5;
inline constexpr std::uint32_t REDEEM_NO_PET = 6;
inline constexpr std::uint32_t REDEEM_STEP = 7;
inline constexpr std::uint32_t REDEEM_FULL = 8;
inline constexpr std::array<ReasonKeys, 8> REDEEM_REASON_KEYS = {{{REDEEM_POINTS_SHORT, "points"},
                                                                  {REDEEM_NO_ROOM, "room"},
                                                                  {REDEEM_NO_LUCK, "luck"},
                                                                  {REDEEM_POOL_EMPTY, "empty"},
                                                                  {REDEEM_NO_POOL, "empty"},
                                                                  {REDEEM_NO_PET, "no_pet"},
                                                                  {REDEEM_STEP, "step"},
                                                                  {REDEEM_FULL, "full"}}};

// Prize kinds of a redeem or blessing answer.
inline constexpr std::uint32_t PRIZE_ITEM = 1;
inline constexpr std::uint32_t PRIZE_PET = 2;
inline constexpr std::uint32_t PRIZE_GOLD = 3;
inline constexpr std::uint32_t PRIZE_TALENT = 4;
inline constexpr std::uint32_t PRIZE_EXP = 5;
inline constexpr std::uint32_t PRIZE_PET_EXP = 6;
inline constexpr std::uint32_t PRIZE_INTIMACY = 7;

// Disciple states of the mentor state 0x04/0x3D.
inline constexpr std::uint32_t MENTOR_ACTIVE = 1;
inline constexpr std::uint32_t MENTOR_GRADUATED = 2;

// Quest states of the quest log 0x04/0x31.
inline constexpr std::array<std::pair<std::uint32_t, std::string_view>, 2> QUEST_STATE_NAMES = {
    {{1, "active"}, {2, "done"}}};

// Character rebirth answers of 0x05/0x20.
inline constexpr std::uint32_t CHAR_REBORN_OK = 0;
inline constexpr std::uint32_t CHAR_REBORN_LEVEL = 1;
inline constexpr std::uint32_t CHAR_REBORN_MAX = 2;
inline constexpr std::uint32_t CHAR_REBORN_GEAR = 3;
inline constexpr std::uint32_t CHAR_REBORN_PICK = 4;
inline constexpr std::uint32_t CHAR_REBORN_SKILLS = 5;
inline constexpr std::array<ReasonKeys, 5> CHAR_REBORN_REASON_KEYS = {{{CHAR_REBORN_LEVEL, "level"},
                                                                       {CHAR_REBORN_MAX, "max"},
                                                                       {CHAR_REBORN_GEAR, "gear"},
                                                                       {CHAR_REBORN_PICK, "pick"},
                                                                       {CHAR_REBORN_SKILLS, "skills"}}};

// Pet rebirth answers of 0x05/0x1C.
inline constexpr std::uint32_t REBORN_OK = 0;
inline constexpr std::uint32_t REBORN_NO_PET = 1;
inline constexpr std::uint32_t REBORN_CHAR_TIER = 2;
inline constexpr std::uint32_t REBORN_REPUTATION_SHORT = 3;
inline constexpr std::uint32_t REBORN_LEVEL_SHORT = 4;
inline constexpr std::uint32_t REBORN_INTIMACY_SHORT = 5;
inline constexpr std::uint32_t REBORN_AT_MAX = 6;
inline constexpr std::array<ReasonKeys, 6> REBORN_REASON_KEYS = {{{REBORN_NO_PET, "no_pet"},
                                                                  {REBORN_CHAR_TIER, "tier"},
                                                                  {REBORN_REPUTATION_SHORT, "reputation"},
                                                                  {REBORN_LEVEL_SHORT, "level"},
                                                                  {REBORN_INTIMACY_SHORT, "intimacy"},
                                                                  {REBORN_AT_MAX, "max"}}};

// Skill upgrade answers of 0x05/0x19.
inline constexpr std::uint32_t UP_OK = 0;
inline constexpr std::uint32_t UP_UNKNOWN = 1;    // no such skill
inline constexpr std::uint32_t UP_AT_CAP = 2;     // the skill is at its cap
inline constexpr std::uint32_t UP_NO_TALENT = 3;  // not enough talent
inline constexpr std::uint32_t UP_NO_GOLD = 4;    // not enough gold

// Gifts to an NPC, answered on 0x04/0x36, and the page keys of an accepted gift's outcome.
inline constexpr std::uint32_t GIVE_REFUSED = 0;
inline constexpr std::uint32_t GIVE_ACCEPTED = 1;
inline constexpr std::uint32_t GIVE_NO_ROOM = 2;
inline constexpr std::array<std::pair<std::uint32_t, std::string_view>, 3> GIVE_OUTCOMES = {
    {{1, "win"}, {2, "fail"}, {3, "max"}}};

// The text a code table holds for `code`, or nothing (for VENDOR_WORDS, the reason keys,
// CHAT_NAMES, QUEST_STATE_NAMES and GIVE_OUTCOMES alike).
template <std::size_t N>
constexpr std::optional<std::string_view> lookup(
    const std::array<std::pair<std::uint32_t, std::string_view>, N>& table, std::uint32_t code) {
  for (const auto& [k, v] : table) {
    if (k == code) return v;
  }
  return std::nullopt;
}

// The skill catalog file: skills.json in the table folder (paths::table_dir(): the data
// folder beside the program unless KS2_DATA_DIR names another).
std::filesystem::path skills_path();

}  // namespace ks2::client::net::session
