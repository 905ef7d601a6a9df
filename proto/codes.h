// The codes carried inside the protocol's bodies: the markers of empty slots and cells,
// the answer codes of each feature, the actions and verdicts of requests, the bit flags
// and channel numbers, and the limits both sides hold a body to. The fight's codes are in
// proto/fight.h, record sizes and layouts in proto/records.h.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ks2::proto {

// ---- Markers and the codes of single requests and answers.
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
inline constexpr std::uint32_t AUTH_OK = 0;  // code of every 0x10 answer: done
// code of 0x10/0x04: refused: the account is not verified yet
inline constexpr std::uint32_t AUTH_REFUSE_UNVERIFIED = 6;
// code of 0x10/0x04: refused: the saved token is not valid
inline constexpr std::uint32_t AUTH_REFUSE_TOKEN = 13;
inline constexpr std::uint32_t EVENT_ENTER = 1;  // 0x03/0x72 event request, action: enter the event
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
// 0x05/0x15 administrator level or experience, target: the character, or a pet by its uid
inline constexpr std::uint32_t ADMIN_TARGET_CHAR = 0;
inline constexpr std::uint32_t ADMIN_TARGET_PET = 1;
inline constexpr std::uint32_t ADMIN_MODE_EXP = 0;    // same, mode: move experience
inline constexpr std::uint32_t ADMIN_MODE_LEVEL = 1;  // same, mode: set the level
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

// ---- Bit flags.
inline constexpr std::uint32_t PRESENCE_LEADER = 1;     // leads a party
inline constexpr std::uint32_t PRESENCE_MEMBER = 2;     // is a party member
inline constexpr std::uint32_t PRESENCE_BATTLE = 4;     // is fighting right now
inline constexpr std::uint32_t PRESENCE_GM = 8;         // is a game master
inline constexpr std::uint32_t PRESENCE_WAR_BLUE = 16;  // guild-war team Blue
inline constexpr std::uint32_t PRESENCE_WAR_RED = 32;   // guild-war team Red
inline constexpr std::uint32_t CHAT_FLAG_BUBBLE = 1;    // show a chat line in a speech bubble

// ---- Limits of a body.
inline constexpr std::size_t MAX_GIFTS = 3;
inline constexpr std::size_t TRADE_MAX_ITEMS = 3;
inline constexpr std::size_t TRADE_MAX_PETS = 3;
inline constexpr std::size_t VENDOR_NAME_MAX = 20;  // letters
inline constexpr std::size_t VENDOR_MAX_ITEMS = 24;
inline constexpr std::uint32_t VENDOR_MAX_PRICE = 2000000000;

// ---- Chat channels.
inline constexpr std::uint32_t CHAT_LOCAL = 1;
inline constexpr std::uint32_t CHAT_PARTY = 2;
inline constexpr std::uint32_t CHAT_WORLD = 3;
inline constexpr std::uint32_t CHAT_MARKET = 4;
inline constexpr std::uint32_t CHAT_GUILD = 5;
inline constexpr std::uint32_t CHAT_PM = 6;  // whisper
inline constexpr std::uint32_t CHAT_GM = 7;
inline constexpr std::uint32_t CHAT_SYSTEM = 8;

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

// Shop answers of 0x03/0xD5.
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

// Enlist answers of 0x04/0x3A.
inline constexpr std::uint32_t ENLIST_OK = 0;
inline constexpr std::uint32_t ENLIST_LEVEL = 1;
inline constexpr std::uint32_t ENLIST_NO_PARTY = 2;
inline constexpr std::uint32_t ENLIST_NO_CANDIDATE = 3;
inline constexpr std::uint32_t ENLIST_FULL = 4;

// Redeem answers of 0x04/0x3C.
inline constexpr std::uint32_t REDEEM_OK = 0;
inline constexpr std::uint32_t REDEEM_POINTS_SHORT = 1;
inline constexpr std::uint32_t REDEEM_NO_ROOM = 2;
inline constexpr std::uint32_t REDEEM_NO_LUCK = 3;
inline constexpr std::uint32_t REDEEM_POOL_EMPTY = 4;
inline constexpr std::uint32_t REDEEM_NO_POOL = 5;
inline constexpr std::uint32_t REDEEM_NO_PET = 6;
inline constexpr std::uint32_t REDEEM_STEP = 7;
inline constexpr std::uint32_t REDEEM_FULL = 8;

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

// Character rebirth answers of 0x05/0x20.
inline constexpr std::uint32_t CHAR_REBORN_OK = 0;
inline constexpr std::uint32_t CHAR_REBORN_LEVEL = 1;
inline constexpr std::uint32_t CHAR_REBORN_MAX = 2;
inline constexpr std::uint32_t CHAR_REBORN_GEAR = 3;
inline constexpr std::uint32_t CHAR_REBORN_PICK = 4;
inline constexpr std::uint32_t CHAR_REBORN_SKILLS = 5;

// Pet rebirth answers of 0x05/0x1C.
inline constexpr std::uint32_t REBORN_OK = 0;
inline constexpr std::uint32_t REBORN_NO_PET = 1;
inline constexpr std::uint32_t REBORN_CHAR_TIER = 2;
inline constexpr std::uint32_t REBORN_REPUTATION_SHORT = 3;
inline constexpr std::uint32_t REBORN_LEVEL_SHORT = 4;
inline constexpr std::uint32_t REBORN_INTIMACY_SHORT = 5;
inline constexpr std::uint32_t REBORN_AT_MAX = 6;

// Skill upgrade answers of 0x05/0x19.
inline constexpr std::uint32_t UP_OK = 0;
inline constexpr std::uint32_t UP_UNKNOWN = 1;    // no such skill
inline constexpr std::uint32_t UP_AT_CAP = 2;     // the skill is at its cap
inline constexpr std::uint32_t UP_NO_TALENT = 3;  // not enough talent
inline constexpr std::uint32_t UP_NO_GOLD = 4;    // not enough gold

// Gifts to an NPC, answered on 0x04/0x36.
inline constexpr std::uint32_t GIVE_REFUSED = 0;
inline constexpr std::uint32_t GIVE_ACCEPTED = 1;
inline constexpr std::uint32_t GIVE_NO_ROOM = 2;

}  // namespace ks2::proto
