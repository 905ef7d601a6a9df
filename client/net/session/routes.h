// The client's frame table: one row for every message the session reads. A row names the
// message (operation, sub-operation), the session's reader of its body, the state of the
// session that the reader fills (the feed), and the taker: one of the world screen's
// controllers (the talk box among them), the field's own inputs, the windows that read the
// mirror as they draw, or the session alone (getting in, the roster). The session's
// dispatch runs on these rows and nothing else.
//
// The session records the row of every frame a reader took, in the order the frames
// arrived (Session::take_arrivals); the world screen runs the taker of each, so that two
// frames of one pass are shown in the order they came.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "core/seam.h"
#include "proto/qkframe.h"

namespace ks2::client::net::session {

class Session;

// Who takes a message once the session has read it.
enum class Taker : std::uint8_t {
  // The world screen's controllers, in the order a pass runs them when it cannot tell
  // which frames arrived.
  Talk,         // the NPC talk box's own answers (shops, forging, guild, rumours, Survival Test ...)
  QuestLog,     // the quest snapshot, picks, treasure, give-up answers, event and hint pages, spawns
  Reborn,       // the character's rebirth answer
  Enlist,       // the Master's pact answer
  Redeem,       // the redeem pool's answer
  Mentor,       // the mentor bond
  Chat,         // chat lines with speech boxes
  Rewards,      // quest payouts (held while a fight is on screen)
  PetStones,    // the crystal's roll and the pet stone answers
  Containers,   // a container's choice box
  Party,        // party notices and whom the character walks behind
  Equip,        // the equip refusals
  UsedItems,    // the consumed items' sparkle and notices
  ScrollMarks,  // a teleport scroll's new mark
  Trade,        // trade notices, the trade ask and the Trade window
  Vendor,       // shop answers
  Duel,         // duel notices
  Friends,      // friend notices, new mail, announcements
  Marriage,     // the wedding's answers
  Fireworks,    // fireworks lit on the map
  Fight,        // the fight's messages: the battle scene's entry and feed
  Relocation,   // the spot the server moved the character to
  Gold,         // the purse's chime
  // Takers outside the world screen's controllers.
  Ticker,  // the HUD's ticker, which takes a waiting line whenever it is idle
  Field,   // the field's inputs, read each frame (other players, season, live events)
  Mirror,  // the windows, which read the session's mirror as they draw
  Session  // the session alone: the hello, the log-in, the accounts, the roster
};
// How many takers there are (the last one's number plus one).
inline constexpr std::size_t TAKERS = static_cast<std::size_t>(Taker::Session) + 1;
KS2_TEST_SEAM std::string_view taker_name(Taker taker) noexcept;

// What a row's reader fills: one field of the session (or its mirror), named after it, or
// the step of the connection the reader moves on.
enum class Feed : std::uint8_t {
  // Getting in.
  State,        // the connection's state (the hello's echo, the log-in step)
  Nothing,      // nothing: the frame is taken and ignored
  AuthAnswers,  // the account answers (register, verify, resend, reset results)
  LoginAnswer,  // the log-in's answer, then the roster's request
  Token,        // the saved log-in token
  Developer,    // the developer flag
  SyncedNpcs,   // the synced NPC file
  SyncedFiles,  // the other synced files
  // The roster and the character's place.
  Characters,     // the roster
  DeleteAnswer,   // the delete answer (the roster, the world's delete wait)
  SelectRefusal,  // the selection's refusal
  CreateRefusal,  // the creation's refusal
  RenameAnswers,  // rename_answers
  Location,       // location and the relocation
  // Family 0x03's social world.
  Presence,         // the other players on the map
  Party,            // party, party_version
  PartyNotices,     // party_notices
  TradeNotices,     // trade_notices
  Trade,            // trade, trade_version
  Events,           // events, events_version
  SeasonFlags,      // season_flags
  Spawns,           // the spawn sets, spawns_version
  SurvivalStates,   // survival, survival_states
  VendorMine,       // vendor (our own stall)
  VendorStall,      // the browsed stall
  VendorAnswers,    // vendor_answers
  DeificBoard,      // the deific board
  ZadudHint,        // the event hint, zadud_version
  PvpBoard,         // the duel board
  PvpNotices,       // pvp_notices
  ScrollMarks,      // scroll_marks, scroll_mark_version
  PostResults,      // post_results
  Postbox,          // postbox, postbox_fresh
  Friends,          // friend_server, friend_buddies, friend_guests, friend_blocked
  FriendNotices,    // friend_notices
  FriendMail,       // friend_mail, friend_mail_version
  FriendInfo,       // friend_info, friend_info_version
  MarriageResults,  // marriage_results
  Wedding,          // wedding
  Spouse,           // spouse_id, spouse_name
  FriendSearch,     // friend_search_result, friend_search_version
  FriendHistory,    // friend_history, friend_history_version
  Fireworks,        // fireworks
  // Family 0x04: quests and NPC talk.
  GiveResults,   // give_results
  QuestState,    // the quest snapshot
  QuestQuits,    // quest_quits
  QuestRewards,  // quest_rewards
  QuestRecords,  // the quest records, records_version
  QuestPicks,    // the quest picks, picks_version
  Treasure,      // the treasure spots, treasure_version
  Forging,       // the forging table, forging_version
  Rumors,        // rumors, rumor_codes
  MyRumors,      // my_rumors, my_rumors_version
  Mute,          // the mute state, mute_version
  ForgeResults,  // forge_results
  Mentor,        // mentor, mentor_version
  EnlistAcks,    // enlist_acks
  RedeemAcks,    // redeem_acks
  // Families 0x05 and 0x0d: status, pets, skills, titles, vitals.
  Status,          // the status table
  Pets,            // the pet list
  PetSkills,       // the pet skill tables
  PetRebornAcks,   // the pet rebirth answers
  PetRolls,        // pet_rolls
  PetStoneAcks,    // pet_stone_acks
  CharRebornAcks,  // the character's rebirth answers
  Skills,          // the skill table
  SkillAcks,       // the skill answers
  Titles,          // title, titles, titles_version
  Vitals,          // the vitals
  Gold,            // gold, gold_moves
  // Family 0x06: the guild and its war.
  War,           // the war line
  Guild,         // guild, guild_version
  GuildRoster,   // guild_roster, guild_version
  GuildResults,  // guild_results
  GuildList,     // the guild list
  // Families 0x07 and 0x0a: the bag, items and the NPC shop.
  Inventory,     // inventory, inventory_order
  UsedItems,     // inventory, used_items
  ShopStock,     // shop_stock
  Equipment,     // equipment
  EquipNotices,  // equip_notices
  Effects,       // effects, effects_version
  Lottery,       // lottery, lottery_version
  Ingots,        // ingots
  GemResults,    // gem_results
  Sockets,       // bag_gems, worn_gems, sockets_version
  HolyLines,     // bag_holy, worn_holy, holy_version
  BagStones,     // bag_stones, stones_version
  Shape,         // the shape worn, shape_version
  Containers,    // containers
  Reserve,       // the reserve
  Sack,          // sack, sack_version
  Bank,          // bank or guild_bank, their codes and versions
  ShopNotices,   // shop_notices
  SellNotices,   // sell_notices
  // Family 0x0c: fights.
  FightEvents,  // fight_events (an end: the held spoils too)
  // Family 0x0f: chat.
  ChatLines,   // chat_lines
  ChatLinks,   // chat_links
  GmNotices,   // gm_notices
  Ticker,      // ticker_queue
  ServerTime,  // the server clock
};
// How many feeds there are (the last one's number plus one).
inline constexpr std::size_t FEEDS = static_cast<std::size_t>(Feed::ServerTime) + 1;
KS2_TEST_SEAM std::string_view feed_name(Feed feed) noexcept;

// A row's reader: takes the frame's body into the session and answers whether it took it.
using Reader = bool (*)(Session&, const proto::QKFrame&);

struct Route {
  std::uint16_t op = 0;
  // Nothing: every sub-operation of the operation that no other row names.
  std::optional<std::uint16_t> sub;
  Reader reader = nullptr;
  Feed feed = Feed::Nothing;
  Taker taker = Taker::Session;
  // The reader takes a body of any length. Otherwise a body shorter than the protocol
  // table's shortest for the pair (proto/messages.def) reaches no reader.
  bool any_length = false;
};

// Every row, grouped by message family.
std::span<const Route> routes();
// The row of a pair (an exact row first, else its operation's whole-family row); null for
// a pair no row names.
KS2_TEST_SEAM const Route* find_route(std::uint16_t op, std::uint16_t sub) noexcept;
// A row as the dispatch takes it: with the shortest body its reader takes (0 for a row of
// any length, else the protocol table's for its pair).
struct Routed {
  const Route* row = nullptr;
  std::size_t min_len = 0;
};
// The same lookup as find_route's, with the row's shortest body.
const Routed* route_of(std::uint16_t op, std::uint16_t sub) noexcept;

}  // namespace ks2::client::net::session
