// The session's mirror of the game: everything the server pushes after the roster, one
// plain field per thing the server says, a `_version` counter beside the fields that
// windows redraw on, and poll lists of one-shot answers that a poll operation hands out
// whole (leaving an empty list).
//
// Every push is kept as a typed record: bodies whose layout belongs to a rules module
// (gems, holy sets, pets, skills, guilds, friends, marriage, the mailbox, quests) are read
// by that module's reader, the others by the session's own (session_bodies.h,
// session_social.h, session_pushes.h).
//
// Every list that grows from server pushes is capped: a hostile server cannot make the
// client hold more than a fixed number of unread answers.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "rules/events/lottery.h"
#include "client/net/session/state.h"
#include "core/bytes.h"
#include "core/capped_list.h"
#include "core/json.h"
#include "rules/chat/mute.h"
#include "rules/friends/wire.h"
#include "rules/guildwar/state.h"
#include "rules/guilds/records.h"
#include "rules/guilds/wire.h"
#include "rules/marriage/wire.h"
#include "rules/pets/record.h"
#include "rules/postbox_wire.h"
#include "rules/quests/wire.h"
#include "rules/rumors/wire.h"
#include "rules/survival/wire.h"
#include "rules/common/servertime.h"
#include "rules/skills/row.h"

namespace ks2::client::net::session {

// ---- Caps ---------------------------------------------------------------------------
inline constexpr std::size_t POLL_LIST_MAX = 1000;      // unread entries of any poll list
inline constexpr std::size_t FIGHT_EVENTS_MAX = 20000;  // unread fight messages
inline constexpr std::size_t PENDING_USES_MAX = 64;     // item uses awaiting the server
inline constexpr std::size_t INVENTORY_SLOTS_MAX = 4096;
inline constexpr std::size_t PLAYERS_MAX = 4096;
inline constexpr std::size_t PLAYERS_BYTES = std::size_t{8} << 20;  // the players' records together
inline constexpr std::size_t PET_SKILL_TABLES_MAX = 256;
inline constexpr std::size_t SPAWN_SETS_MAX = 1024;

// Byte budgets beside the counts: a server that sends the largest bodies cannot make a
// list hold more than this.
inline constexpr std::size_t POLL_LIST_BYTES = std::size_t{1} << 20;      // any poll list
inline constexpr std::size_t FIGHT_EVENTS_BYTES = std::size_t{8} << 20;   // unread fight messages

// A poll list: unread one-shot answers, oldest first.
template <class T>
using PollList = core::CappedList<T, POLL_LIST_MAX, POLL_LIST_BYTES>;

// Appends `entry` to a capped list, dropping the oldest entries past its caps.
template <class T, std::size_t N, std::size_t B>
void push_capped(core::CappedList<T, N, B>& list, std::type_identity_t<T> entry) {
  list.push(std::move(entry));
}

// Appends `entry` to a short list the client keeps of its own requests, dropping the
// oldest entries so that at most `cap` remain.
template <class T>
void push_capped(std::vector<T>& list, std::type_identity_t<T> entry, std::size_t cap) {
  if (cap == 0) return;
  if (list.size() >= cap)
    list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(list.size() - cap + 1));
  list.push_back(std::move(entry));
}

// The poll swap: the whole list, leaving an empty one.
template <class T, std::size_t N, std::size_t B>
std::vector<T> take_all(core::CappedList<T, N, B>& list) {
  return list.take_all();
}
template <class T>
std::vector<T> take_all(std::vector<T>& list) {
  return std::exchange(list, {});
}

// ---- Bag, items and shops ------------------------------------------------------------

using Stack = std::pair<std::uint32_t, std::uint32_t>;  // (item type, quantity)

struct PendingUse {
  std::uint32_t slot = 0;
  std::uint32_t held = 0;
  std::uint32_t item_type = 0;
  std::uint32_t target = 0;  // 0: the character, else a pet's uid
  friend bool operator==(const PendingUse&, const PendingUse&) = default;
};

struct UsedItem {
  std::uint32_t target = 0;
  std::uint32_t item_type = 0;
  friend bool operator==(const UsedItem&, const UsedItem&) = default;
};

struct ShopRow {
  std::uint32_t slot = 0;
  std::uint32_t type = 0;
  std::uint32_t price = 0;
  friend bool operator==(const ShopRow&, const ShopRow&) = default;
};

struct Container {
  std::uint32_t slot = 0;
  std::uint32_t item = 0;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> rows;  // (key, count) in body order
  friend bool operator==(const Container&, const Container&) = default;
};

// The active form; `file` 0 is the empty record (no form).
struct Shape {
  std::uint32_t file = 0;
  std::uint32_t item = 0;
  double until = 0;  // monotonic seconds
  bool reduced = false;
  bool empty() const { return file == 0; }
  friend bool operator==(const Shape&, const Shape&) = default;
};

struct Sack {
  std::uint32_t slot = 0;
  std::uint32_t capacity = 0;
  std::uint32_t code = 0;
  std::map<std::uint32_t, Stack> rows;
  friend bool operator==(const Sack&, const Sack&) = default;
};

// One line of a pet-resistance stone: (key, value).
struct StoneLine {
  std::uint32_t key = 0;
  std::int32_t value = 0;
  friend bool operator==(const StoneLine&, const StoneLine&) = default;
};

struct SavedStone {
  std::uint32_t grade = 0;
  std::uint32_t perfect = 0;
  std::array<StoneLine, 2> lines{};
  friend bool operator==(const SavedStone&, const SavedStone&) = default;
};

// Gem item types seated in each piece, by slot.
using GemsBySlot = std::map<std::uint32_t, std::vector<std::uint32_t>>;

// Holy-set lines records by slot, as the holy-set rules read them.
using HolyBySlot = std::map<std::uint32_t, core::Json>;

// The three bodies behind a list of pieces, each read by the rules that own it.
struct PieceTail {
  GemsBySlot gems;
  HolyBySlot holy;
  std::map<std::uint32_t, SavedStone> stones;
  friend bool operator==(const PieceTail&, const PieceTail&) = default;
};

struct Vault {
  std::uint32_t code = 0;
  bool has_pin = false;
  bool open = false;
  std::uint64_t gold = 0;
  std::uint32_t capacity = 0;
  std::map<std::uint32_t, Stack> rows;
  GemsBySlot gems;   // seated gems by vault slot
  HolyBySlot holy;   // holy-set lines by vault slot
  std::map<std::uint32_t, SavedStone> stones;
  friend bool operator==(const Vault&, const Vault&) = default;
};

struct Reserve {
  std::uint32_t hp = 0, hp_cap = 0, mp = 0, mp_cap = 0;
  friend bool operator==(const Reserve&, const Reserve&) = default;
};

struct Ingots {
  std::uint32_t silver = 0, gold = 0;
  friend bool operator==(const Ingots&, const Ingots&) = default;
};

using Lottery = rules::events::Lottery;

// The answer of a gem, holy-set or forge service.
struct ServiceResult {
  std::uint32_t code = 0, service = 0, item = 0, detail = 0;
  std::string text;
  friend bool operator==(const ServiceResult&, const ServiceResult&) = default;
};

struct Notice {
  std::uint32_t code = 0;
  std::string text;
  friend bool operator==(const Notice&, const Notice&) = default;
};

struct BagState {
  std::map<std::uint32_t, Stack> inventory;
  std::map<std::string, std::uint32_t> equipment;
  PollList<std::string> equip_notices;
  GemsBySlot bag_gems;                                     // bag slot -> seated gem types
  std::map<std::string, std::vector<std::uint32_t>> worn_gems;  // worn-slot name -> the same
  std::uint64_t sockets_version = 0;
  PollList<ServiceResult> gem_results;
  HolyBySlot bag_holy;                             // bag slot -> the piece's lines record
  std::map<std::string, core::Json> worn_holy;     // worn-slot name -> the same
  std::uint64_t holy_version = 0;
  std::map<std::uint32_t, SavedStone> bag_stones;
  std::uint64_t stones_version = 0;
  std::vector<PendingUse> _pending_uses;
  PollList<UsedItem> used_items;
  std::uint32_t shop_id = 0;
  std::vector<ShopRow> shop_stock;
  PollList<Notice> shop_notices;
  PollList<Notice> sell_notices;
  // The last dispose sent without confirmation: (bag slot, quantity).
  std::optional<std::pair<std::uint32_t, std::uint32_t>> dispose_pending;
  PollList<Container> containers;
  std::optional<Reserve> reserve;  // nothing before the first push (the empty map)
  std::optional<Sack> sack;
  std::uint64_t sack_version = 0;
  std::optional<Vault> bank;
  std::uint64_t bank_version = 0;
  std::optional<Vault> guild_bank;
  std::uint64_t guild_bank_version = 0;
  // Every state push's answer code, oldest first, per store: two pushes handled in one
  // frame (a refused deposit and the CLOSE behind it) both reach the bank flow.
  PollList<std::uint32_t> bank_codes;
  PollList<std::uint32_t> guild_bank_codes;
  Ingots ingots;
  std::optional<Lottery> lottery;
  std::uint64_t lottery_version = 0;
  std::map<std::uint32_t, double> effects;  // effect id -> monotonic end
  std::uint64_t effects_version = 0;
  Shape shape;
  std::uint64_t shape_version = 0;

  std::vector<UsedItem> poll_used_items() { return take_all(used_items); }
  std::vector<Container> poll_containers() { return take_all(containers); }
  std::vector<ServiceResult> poll_gem_results() { return take_all(gem_results); }
  std::vector<Notice> poll_shop_notices() { return take_all(shop_notices); }
  std::vector<Notice> poll_sell_notices() { return take_all(sell_notices); }
  std::vector<std::string> poll_equip_notices() { return take_all(equip_notices); }
};

// ---- Status, pets, skills and titles --------------------------------------------------

// The status record: the figures of the last status table (0x05/0x01); the vitals
// pushes keep `hp` and `mp` current between tables. `int_` is the intellect total. `hp`
// and `mp` are 64-bit and signed: the battle playback writes them from the signed
// figures of fight events and fight ends.
struct Vitals {
  std::uint32_t level = 0;
  std::int64_t hp = 0;
  std::uint32_t max_hp = 0;
  std::int64_t mp = 0;
  std::uint32_t max_mp = 0;
  std::uint32_t atk = 0;
  std::uint32_t spd = 0;
  std::uint64_t exp = 0;        // full width when the table carries its tail
  std::uint64_t level_exp = 0;  // the same
  std::uint32_t points = 0;
  std::uint32_t vit = 0;
  std::uint32_t int_ = 0;
  std::uint32_t str = 0;
  std::uint32_t dex = 0;
  std::uint32_t reborn = 0;
  std::uint32_t reputation = 0;
  std::uint32_t deaths = 0;
  std::uint32_t pk = 0;
  std::uint32_t war_exp = 0;
  friend bool operator==(const Vitals&, const Vitals&) = default;
};

// One row of a skill table (the skill rules' 84-byte record, its name translated).
using SkillRow = rules::skills::SkillRow;

// One row of the pet table, as the pet rules read the 212-byte record.
using Pet = rules::pets::Pet;

struct PetSkills {
  std::uint32_t uid = 0;
  std::uint32_t level = 0;
  std::uint32_t cap = 0;
  std::uint32_t reborn = 0;
  std::vector<SkillRow> rows;
  friend bool operator==(const PetSkills&, const PetSkills&) = default;
};

struct PetRebornAck {
  std::uint32_t reason = 0, uid = 0, reborn = 0;
  friend bool operator==(const PetRebornAck&, const PetRebornAck&) = default;
};

struct RebornAck {
  std::uint32_t reason = 0, reborn = 0, pick = 0;
  friend bool operator==(const RebornAck&, const RebornAck&) = default;
};

struct SkillAck {
  std::uint32_t reason = 0, skill = 0, level = 0, invested = 0;
  friend bool operator==(const SkillAck&, const SkillAck&) = default;
};

struct StoneRoll {
  std::uint32_t pet_uid = 0, grade = 0, perfect = 0, can_add = 0, can_save = 0;
  std::array<StoneLine, 2> lines{};
  std::string refusal;
  friend bool operator==(const StoneRoll&, const StoneRoll&) = default;
};

struct StoneAck {
  std::uint32_t code = 0, action = 0, pet_uid = 0;
  std::string text;
  friend bool operator==(const StoneAck&, const StoneAck&) = default;
};

struct StatusState {
  std::optional<Vitals> vitals;
  std::vector<Pet> pets;
  std::uint32_t active_pet_uid = 0;
  std::vector<SkillRow> skills;
  std::uint32_t talent = 0;
  std::uint32_t skill_tier = 1;
  PollList<SkillAck> skill_acks;
  std::uint32_t bound_skill = 0;
  // pet uid -> table, in the order each pet's first table arrived
  std::vector<std::pair<std::uint32_t, PetSkills>> pet_skills;
  std::uint32_t pet_bound_skill = 0;
  PollList<PetRebornAck> pet_reborn_acks;
  PollList<RebornAck> reborn_acks;
  bool reborn_done = false;
  PollList<StoneRoll> pet_rolls;
  PollList<StoneAck> pet_stone_acks;
  std::vector<std::uint32_t> titles;
  std::uint32_t title = 0;
  std::uint64_t titles_version = 0;

  std::vector<SkillAck> poll_skill_acks() { return take_all(skill_acks); }
  std::vector<PetRebornAck> poll_pet_reborn_acks() { return take_all(pet_reborn_acks); }
  std::vector<RebornAck> poll_reborn_acks() { return take_all(reborn_acks); }
  std::vector<StoneRoll> poll_pet_rolls() { return take_all(pet_rolls); }
  std::vector<StoneAck> poll_pet_stone_acks() { return take_all(pet_stone_acks); }

  // The table last received for `uid` (0: the battle pet), or nothing.
  const PetSkills* pet_skill_table(std::uint32_t uid = 0) const;
  // That table's rows, or an empty list.
  std::vector<SkillRow> pet_skill_rows(std::uint32_t uid = 0) const;
  // Lookups: the first match in table order, or nothing.
  std::optional<SkillRow> skill_row(std::uint32_t skill_id) const;
  std::optional<Pet> pet(std::uint32_t uid) const;
  std::optional<Pet> follow_pet() const;
  // The Battle pet's row: pet(active_pet_uid), nothing while there is no Battle pet.
  std::optional<Pet> battle_pet() const {
    return active_pet_uid != 0 ? pet(active_pet_uid) : std::nullopt;
  }
  std::optional<SkillRow> pet_bound_row() const;
  // The Alt+1 default as a row of the current table, or nothing.
  std::optional<SkillRow> bound_row() const { return skill_row(bound_skill); }
  // The character's row, then the pets' tables in arrival order, then the catalog.
  std::optional<SkillRow> any_skill_row(std::uint32_t skill_id) const;
};

// ---- Quests, forging, mentors, rumors, mute -----------------------------------------------

// One quest of the table: an active quest's stage, or a done streak quest's last paid
// round while its run is under way.
struct QuestEntry {
  std::string state;  // "active" or "done"
  std::optional<std::uint32_t> stage;  // active entries only
  std::optional<std::uint32_t> round;  // done entries whose record's stage is not 0
  friend bool operator==(const QuestEntry&, const QuestEntry&) = default;
};
using QuestLog = std::map<std::uint32_t, QuestEntry>;

// A reward receipt (items as (type, quantity) in wire order; the pet's share and the
// Forging EXP 0 when the body stops before them).
using QuestReward = rules::quests::Reward;

// A timed quest's record: its best time and holder, and this character's own best (0: none).
struct QuestRecord {
  std::uint32_t best = 0;
  std::string name;
  std::uint32_t own = 0;
  friend bool operator==(const QuestRecord&, const QuestRecord&) = default;
};
using QuestPick = rules::quests::Pick;    // target and suspects (an errand's route)
using TreasureSpot = rules::quests::Spot;  // map, walk-grid column and row

struct Disciple {
  std::uint32_t id = 0, level = 0, fights = 0, state = 0, points = 0;
  std::string name;
  friend bool operator==(const Disciple&, const Disciple&) = default;
};

// The Master and Disciple standing (0x04/0x3D).
struct MentorState {
  std::uint32_t redeem_points = 0;
  std::uint32_t master_id = 0;
  std::string master_name;
  std::vector<Disciple> disciples;  // wire order
  std::uint32_t contribution = 0;
  friend bool operator==(const MentorState&, const MentorState&) = default;
};

struct GiveResult {
  std::uint32_t result = 0, npc = 0, item = 0, detail = 0;
  friend bool operator==(const GiveResult&, const GiveResult&) = default;
};

struct QuestQuit {
  std::uint32_t quest = 0, code = 0;
  friend bool operator==(const QuestQuit&, const QuestQuit&) = default;
};

struct Forging {
  std::uint32_t exp = 0;
  std::uint32_t type_code = 0;  // 0: no trade
  std::uint32_t level = 1;
  friend bool operator==(const Forging&, const Forging&) = default;
};

// The rumour rows as the rumour rules read them: {char_id, item, name} and
// {item, believers, left}.
using Rumor = rules::rumors::Hearable;
using MyRumor = rules::rumors::Mine;

struct EnlistAck {
  std::uint32_t reason = 0;
  std::vector<std::string> names;
  friend bool operator==(const EnlistAck&, const EnlistAck&) = default;
};

struct Prize {
  std::uint32_t kind = 0, prize = 0;
  std::vector<Stack> stacks;
  friend bool operator==(const Prize&, const Prize&) = default;
};

struct RedeemAck {
  std::uint32_t reason = 0, kind = 0, prize = 0, balance = 0;
  std::vector<Stack> stacks;
  friend bool operator==(const RedeemAck&, const RedeemAck&) = default;
};

struct QuestState {
  std::optional<QuestLog> quest_state;
  PollList<QuestQuit> quest_quits;      // taken from the front by the world screen
  PollList<QuestReward> quest_rewards;
  std::map<std::uint32_t, QuestRecord> records;
  std::uint64_t records_version = 0;
  std::map<std::uint32_t, QuestPick> picks;
  std::uint64_t picks_version = 0;
  std::map<std::uint32_t, TreasureSpot> treasure;
  std::uint64_t treasure_version = 0;
  std::uint32_t forging_exp = 0;
  Forging forging;
  std::uint64_t forging_version = 0;
  PollList<ServiceResult> forge_results;
  PollList<GiveResult> give_results;
  MentorState mentor;  // all zero until the first push
  std::uint64_t mentor_version = 0;
  PollList<EnlistAck> enlist_acks;
  std::vector<std::string> last_enlisted;
  PollList<RedeemAck> redeem_acks;
  std::optional<Prize> last_prize;
  rules::chat::MuteState mute;
  std::uint64_t mute_version = 0;
  std::vector<Rumor> rumors;
  PollList<std::uint32_t> rumor_codes;
  std::vector<MyRumor> my_rumors;
  std::uint64_t my_rumors_version = 0;

  std::optional<QuestLog> poll_quest_state() { return std::exchange(quest_state, std::nullopt); }
  std::vector<QuestReward> poll_quest_rewards() { return take_all(quest_rewards); }
  std::vector<std::uint32_t> poll_rumor_codes() { return take_all(rumor_codes); }
  std::vector<EnlistAck> poll_enlist_acks() { return take_all(enlist_acks); }
  std::vector<RedeemAck> poll_redeem_acks() { return take_all(redeem_acks); }
  std::vector<ServiceResult> poll_forge_results() { return take_all(forge_results); }
  std::vector<GiveResult> poll_give_results() { return take_all(give_results); }
};

// ---- Guild and guild war -------------------------------------------------------------

using GuildMember = rules::guilds::Member;
using GuildInfo = rules::guilds::GuildState;  // id 0: the character is in no guild
using GuildRoster = rules::guilds::Roster;
using GuildResult = rules::guilds::Result;
using ListedGuild = rules::guilds::ListedGuild;

// What the NPC dialogue and the windows read of the player's guild.
struct GuildView {
  std::uint32_t id = 0;
  std::string name;
  std::uint32_t rank = 255;
  bool head = false;
  std::vector<std::uint32_t> gods;
  friend bool operator==(const GuildView&, const GuildView&) = default;
};

// The war state as the session keeps it: the last 0x06/0x16 push read by the rules.
using WarState = rules::guildwar::State;

struct GuildState {
  std::optional<GuildInfo> guild;
  std::optional<GuildRoster> guild_roster;
  std::uint64_t guild_version = 0;
  std::vector<ListedGuild> guild_list;
  std::uint64_t guild_list_version = 0;
  PollList<GuildResult> guild_results;
  std::optional<WarState> war;
  double war_at = 0.0;
  std::uint64_t war_version = 0;

  std::vector<GuildResult> poll_guild_results() { return take_all(guild_results); }
};

// ---- Events, season, survival, clock and chat -------------------------------------------

// One timed event as the last state push tells it. `seconds` counts from `received`
// (the monotonic clock when the push was read): to the closing while live, else to the
// next opening.
struct EventRecord {
  std::uint32_t id = 0;
  bool live = false;
  std::uint32_t seconds = 0;
  std::uint32_t map = 0;
  std::string label;
  double received = 0;
  friend bool operator==(const EventRecord&, const EventRecord&) = default;
};
using EventTable = std::map<std::string, EventRecord, std::less<>>;  // by the event's key

struct SpawnRecord {
  std::uint32_t id = 0, file = 0, x = 0, y = 0;
  std::string name;  // empty: the push named nothing
  friend bool operator==(const SpawnRecord&, const SpawnRecord&) = default;
};

// The spawns of one event on one map.
struct EventSpawns {
  std::uint32_t event = 0;
  std::uint32_t map = 0;
  std::vector<SpawnRecord> spawns;
  friend bool operator==(const EventSpawns&, const EventSpawns&) = default;
};

// A link snapshot: an item's JSON as decoded, or one pet record.
struct ChatLinkSnapshot {
  std::string kind;  // "item" or "pet"
  core::Json item;
  std::optional<Pet> pet;
  friend bool operator==(const ChatLinkSnapshot&, const ChatLinkSnapshot&) = default;
};

// The server's clock and zone, and when (monotonic seconds) the push was read.
struct ServerTime : rules::servertime::TimeRecord {
  double received = 0;
  friend bool operator==(const ServerTime&, const ServerTime&) = default;
};

struct EventState {
  EventTable events;
  std::uint64_t events_version = 0;
  std::optional<EventSpawns> event_spawns;
  std::map<std::pair<std::uint32_t, std::uint32_t>, EventSpawns> event_spawn_sets;
  std::uint64_t spawns_version = 0;
  std::optional<rules::survival::State> survival;  // the last survival state; nothing until the first
  PollList<rules::survival::State> survival_states;
  std::uint32_t season_flags = 0;
  std::optional<ServerTime> server_time;  // the last clock record
  std::uint64_t time_version = 0;
  // link id -> snapshot, in order of arrival
  core::CappedList<std::pair<std::uint32_t, ChatLinkSnapshot>, CHAT_LINKS_MAX, CHAT_BYTES> chat_links;
  core::CappedList<std::string, TICKER_QUEUE_MAX, CHAT_BYTES> ticker_queue;
  core::CappedList<std::string, TICKER_QUEUE_MAX, CHAT_BYTES> gm_notices;
  bool hold_spoils = false;
  std::optional<ChatLines> held_spoils;

  std::vector<rules::survival::State> poll_survival() { return take_all(survival_states); }
  const ChatLinkSnapshot* chat_link(std::uint32_t link_id) const;
};

// ---- The social world -------------------------------------------------------------------

struct PartyNotice {
  std::uint32_t code = 0, argument = 0;
  friend bool operator==(const PartyNotice&, const PartyNotice&) = default;
};

struct TradeNotice {
  std::uint32_t code = 0, other_id = 0, argument = 0;
  std::string name;
  friend bool operator==(const TradeNotice&, const TradeNotice&) = default;
};

struct VendorAnswer {
  std::uint32_t code = 0, argument = 0;
  std::string text;
  friend bool operator==(const VendorAnswer&, const VendorAnswer&) = default;
};

struct Firework {
  std::uint32_t char_id = 0, bank = 0, x = 0, y = 0;
  friend bool operator==(const Firework&, const Firework&) = default;
};

struct PvpNotice {
  std::uint32_t code = 0, value = 0;
  std::string name;
  friend bool operator==(const PvpNotice&, const PvpNotice&) = default;
};

struct BoardRow {
  std::uint32_t points = 0;  // this week's rows
  std::uint32_t place = 0;   // last week's rows: place or tier
  std::string name;
  friend bool operator==(const BoardRow&, const BoardRow&) = default;
};

struct Board {
  std::uint32_t left = 0, points = 0, place = 0;
  std::vector<BoardRow> top;
  std::vector<BoardRow> last;
  friend bool operator==(const Board&, const Board&) = default;
};

struct Mark {
  std::uint32_t map = 0, x = 0, y = 0;
  friend auto operator<=>(const Mark&, const Mark&) = default;
};

struct PostResult {
  bool ok = false;
  std::string line;
  friend bool operator==(const PostResult&, const PostResult&) = default;
};

// A letter of the mailbox listing, as the mailbox rules read it.
using Attachment = rules::postbox::ListedAttachment;
using Letter = rules::postbox::ListedLetter;

// The character's own stall as the server mirrors it. `items` (bag slot -> unit price)
// and `pets` (pet uid -> price) keep the wire order, a repeated key its first place and
// its last value. `qtys` is nothing before the first push; a listed slot without a
// quantity offers its whole stack.
struct VendorMine {
  bool open = false;
  std::string name;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> items;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> pets;
  std::optional<std::map<std::uint32_t, std::uint32_t>> qtys;
  friend bool operator==(const VendorMine&, const VendorMine&) = default;
};

// One item row of another player's stall: (bag slot, item type, quantity, unit price).
using StallItem = std::tuple<std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t>;

// Another player's stall as a buyer sees it; a closed shop has no listings.
struct VendorStall {
  std::uint32_t seller = 0;
  std::string name;
  std::vector<StallItem> items;
  std::vector<std::pair<Pet, std::uint32_t>> pets;  // (pet, price)
  PieceTail pieces;  // gems, holy lines and stones by bag slot
  friend bool operator==(const VendorStall&, const VendorStall&) = default;
};

struct WorldState {
  PlayerTable players;  // at most PLAYERS_MAX, PLAYERS_BYTES of records
  std::size_t _players_bytes = 0;
  std::uint64_t players_version = 0;
  PollList<PartyNotice> party_notices;
  // The last trade push; a trade that ended stays (open false) until the next, through
  // zone changes and a dropped link alike.
  std::optional<TradeState> trade;
  std::uint64_t trade_version = 0;
  PollList<TradeNotice> trade_notices;
  VendorMine vendor_mine;
  std::uint64_t vendor_mine_version = 0;
  std::optional<VendorStall> vendor_stall;  // the stall last browsed
  std::uint64_t vendor_stall_version = 0;
  PollList<VendorAnswer> vendor_answers;
  PollList<Firework> fireworks;
  PollList<PvpNotice> pvp_notices;
  std::optional<Board> pvp_board;
  std::optional<Board> deific_board;
  std::string zadud_hint;
  std::uint64_t zadud_version = 0;
  std::optional<Mark> scroll_mark;
  std::map<std::int64_t, Mark> scroll_marks;  // bag slot (-1: the single mark) -> spot
  std::uint64_t scroll_mark_version = 0;
  std::vector<Letter> postbox;
  std::uint64_t postbox_version = 0;
  bool postbox_fresh = false;
  PollList<PostResult> post_results;  // taken from the front by the mail composer

  std::vector<PartyNotice> poll_party_notices() { return take_all(party_notices); }
  std::vector<TradeNotice> poll_trade_notices() { return take_all(trade_notices); }
  std::vector<VendorAnswer> poll_vendor_answers() { return take_all(vendor_answers); }
  std::vector<Firework> poll_fireworks() { return take_all(fireworks); }
  std::vector<PvpNotice> poll_pvp_notices() { return take_all(pvp_notices); }
};

// Friends and marriage, as the friend and marriage rules read their pushes.
using FriendEntry = rules::friends::Entry;
using FriendNotice = rules::friends::Notice;
using FriendMail = rules::friends::Message;
using FriendInfo = rules::friends::Info;
using FriendHistory = rules::friends::History;
using MarriageResult = rules::marriage::Result;

// A running wedding celebration: it ends at `until` (the session's monotonic clock, so a
// change of the wall clock neither ends nor stretches it).
struct Wedding {
  double until = 0;
  std::string a, b;
  friend bool operator==(const Wedding&, const Wedding&) = default;
};

struct FriendState {
  std::uint32_t friend_server = 1;
  std::vector<FriendEntry> friend_buddies;
  std::vector<FriendEntry> friend_guests;
  std::vector<FriendEntry> friend_blocked;
  PollList<FriendNotice> friend_notices;
  std::vector<FriendMail> friend_mail;  // unread, oldest first
  std::uint64_t friend_mail_version = 0;
  std::optional<FriendInfo> friend_info;
  std::uint64_t friend_info_version = 0;
  std::optional<FriendInfo> friend_search_result;  // nothing: nobody was found
  std::uint64_t friend_search_version = 0;
  std::optional<FriendHistory> friend_history;
  std::uint64_t friend_history_version = 0;
  PollList<MarriageResult> marriage_results;
  std::optional<Wedding> wedding;  // nothing: no celebration known
  std::uint32_t spouse_id = 0;     // 0: not married
  std::string spouse_name;

  std::vector<FriendNotice> poll_friend_notices() { return take_all(friend_notices); }
  std::vector<MarriageResult> poll_marriage_results() { return take_all(marriage_results); }
};

// ---- Fights ----------------------------------------------------------------------------------

struct Watcher {
  std::uint32_t char_id = 0, sheet = 0, reborn = 0;
  std::string name;
  friend bool operator==(const Watcher&, const Watcher&) = default;
};

struct FightRefusal {
  std::uint32_t reason = 0, row = 0, cmd = 0, skill = 0;
  friend bool operator==(const FightRefusal&, const FightRefusal&) = default;
};

// What a fight left the pet that fought beside the character; uid 0: no pet fought.
struct PetOutcome {
  std::uint32_t uid = 0, exp = 0, levels = 0, level = 0;
  std::int32_t hp = 0, mp = 0;
  std::uint32_t lifespan = 0;
  friend bool operator==(const PetOutcome&, const PetOutcome&) = default;
};

// A fight's end for this character (0x0C/0x24): its 28-byte part, then the pet's part,
// the gold and the talent as far as the body holds them.
struct FightEnd {
  std::uint32_t mode = 0, exp = 0, levels = 0, level = 0;
  std::int32_t hp = 0, mp = 0;
  std::uint32_t unspent = 0;
  std::optional<PetOutcome> pet;
  std::uint32_t gold = 0;
  std::uint32_t talent = 0;
  friend bool operator==(const FightEnd&, const FightEnd&) = default;
};

// One fighter of a fight start or join: an 80-byte record. Monsters' and pets' names
// come through the language's name tables.
struct FightMember {
  std::uint32_t slot = 0;  // 0 to 9 the receiving window's own side, 10 to 19 the other
  std::uint32_t id = 0;
  std::string name;
  std::int32_t hp = 0;
  std::int32_t max_hp = 0;
  std::uint32_t file = 0;
  std::uint32_t type = 0;  // 0 a character, 1 a monster, 2 a pet
  std::uint32_t level = 0;
  std::int32_t mp = 0;
  std::int32_t max_mp = 0;
  std::uint32_t speed = 1;
  std::uint32_t reborn = 0;
  std::uint32_t marks = 0;
  friend bool operator==(const FightMember&, const FightMember&) = default;
};

// A fight start (head: the background) or join (head: the round the units first appear
// in) and its fighters.
struct FightMembers {
  std::uint32_t head = 0;
  std::vector<FightMember> members;
  friend bool operator==(const FightMembers&, const FightMembers&) = default;
};

// One event of a round: a 32-byte record.
struct FightEvent {
  std::uint32_t src = 0;
  std::uint32_t tgt = 0;
  std::uint32_t cmd = 0;
  std::int32_t damage = 0;
  std::uint32_t flags = 0;
  std::int32_t tgt_hp = 0;
  std::uint32_t skill = 0;
  std::uint16_t status = 0;
  std::uint16_t status_rounds = 0;
  friend bool operator==(const FightEvent&, const FightEvent&) = default;
};

// A round frame (0x0C/0x23): the round number, its events, and the trailer (phase
// ROUND_DONE or ROUND_WAIT, the unit waited on, the segment's index).
struct RoundFrame {
  std::uint32_t round = 0;
  std::vector<FightEvent> events;
  std::uint32_t phase = 0;
  std::uint32_t unit = 0;
  std::uint32_t seq = 0;
  friend bool operator==(const RoundFrame&, const RoundFrame&) = default;
};

// One entry of fight_events: its kind ("start", "round", "end", "join", "away", "face",
// "watch", "watchers", "refused") and the member its kind fills.
struct FightEntry {
  std::string kind;
  FightMembers members;  // start, join
  RoundFrame round;      // round
  FightEnd end;
  std::pair<std::uint32_t, std::uint32_t> unit{};  // away, face: (unit id, flag or face)
  bool watch = false;
  std::vector<Watcher> watchers;
  FightRefusal refused;
  friend bool operator==(const FightEntry&, const FightEntry&) = default;
};

// The entries of poll lists that hold texts or rows count them too.
inline std::size_t entry_bytes(const Container& c) { return sizeof(c) + c.rows.size() * sizeof(c.rows[0]); }
inline std::size_t entry_bytes(const EnlistAck& a) {
  std::size_t n = sizeof(a);
  for (const std::string& name : a.names) n += sizeof(name) + name.size();
  return n;
}
inline std::size_t entry_bytes(const RedeemAck& a) { return sizeof(a) + a.stacks.size() * sizeof(Stack); }
inline std::size_t entry_bytes(const Notice& n) { return sizeof(n) + n.text.size(); }
inline std::size_t entry_bytes(const PostResult& r) { return sizeof(r) + r.line.size(); }
inline std::size_t entry_bytes(const PvpNotice& n) { return sizeof(n) + n.name.size(); }
inline std::size_t entry_bytes(const ServiceResult& r) { return sizeof(r) + r.text.size(); }
inline std::size_t entry_bytes(const StoneAck& a) { return sizeof(a) + a.text.size(); }
inline std::size_t entry_bytes(const StoneRoll& r) { return sizeof(r) + r.refusal.size(); }
inline std::size_t entry_bytes(const TradeNotice& n) { return sizeof(n) + n.name.size(); }
inline std::size_t entry_bytes(const VendorAnswer& a) { return sizeof(a) + a.text.size(); }
inline std::size_t entry_bytes(const ChatLinkSnapshot& l) {
  return sizeof(l) + l.kind.size() + (l.item.is_null() ? 0 : l.item.dump().size());
}


// A fight message counts its records and texts.
inline std::size_t entry_bytes(const FightEntry& e) {
  std::size_t n = sizeof(FightEntry) + e.kind.size() + e.round.events.size() * sizeof(FightEvent);
  for (const FightMember& m : e.members.members) n += sizeof(FightMember) + m.name.size();
  for (const Watcher& w : e.watchers) n += sizeof(Watcher) + w.name.size();
  return n;
}

struct FightState {
  core::CappedList<FightEntry, FIGHT_EVENTS_MAX, FIGHT_EVENTS_BYTES> fight_events;
  std::vector<FightEntry> poll_fight_events() { return take_all(fight_events); }
};

// ---- The whole mirror -------------------------------------------------------------------------

struct MirrorState : BagState,
                     StatusState,
                     QuestState,
                     GuildState,
                     EventState,
                     WorldState,
                     FriendState,
                     FightState {
  // The session's monotonic clock in seconds; tests may replace it.
  std::function<double()> clock = [] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  };
};

}  // namespace ks2::client::net::session

// The records that the rules read for the session's poll lists count their rows and texts
// (found beside their types by the capped lists).
namespace ks2::rules::quests {
inline std::size_t entry_bytes(const Reward& r) { return sizeof(r) + r.items.size() * sizeof(r.items[0]); }
}  // namespace ks2::rules::quests
namespace ks2::rules::guilds {
inline std::size_t entry_bytes(const Result& r) { return sizeof(r) + r.text.size(); }
}  // namespace ks2::rules::guilds
namespace ks2::rules::friends {
inline std::size_t entry_bytes(const Notice& n) { return sizeof(n) + n.name.size(); }
}  // namespace ks2::rules::friends
namespace ks2::rules::marriage {
inline std::size_t entry_bytes(const Result& r) { return sizeof(r) + r.partner_name.size(); }
}  // namespace ks2::rules::marriage
