// The client's session: the state machine of one connection to the game server and the
// passive holder of everything the server has said.
//
// The shell builds one Session on a fresh QKClient, calls start() once the connection is
// up and then pump() (or update() with the frames it polled) on every pass of the main
// loop. Screens never touch the socket: they call the request operations, each of which
// builds one frame and sends it through _send, and they read the fields and poll lists.
// Everything runs on the main thread; the transport's reader only queues frames.
//
// Received frames go to _handle, which looks the (operation, sub-operation) pair up in
// the frame table (session/routes.h: a row per message, naming its reader; a row may also
// take every frame of its operation). A frame no row takes is dropped without a trace.
// A frame whose body does not read is logged (operation, sub-operation, reason) and
// dropped; it never ends the client and never stops the rest of the queue.
//
// One class; its core in session.cpp beside this header, then one .cpp per family or
// concern in client/net/session/:
//   session.cpp   the core: dispatch, the send and request paths, the state names, and
//                 the hooks other modules install (seams.h, readers.h)
//   routes.cpp    the frame table: every message read, its reader, what it fills, its taker
//   account.cpp   getting in: the hello and log-in steps (0x00, 0x02), content sync (0x13)
//                 and the accounts (0x10)
//   chars.cpp     the roster and character operations (0x03), the location push and the
//                 position tick, location save and teleport
//   bag.cpp       the bag, item and shop pushes (0x07, 0x0a); items.cpp their requests
//   status.cpp    status, vitals, pets, skills and titles (0x05, 0x0d), and the lookups over
//                 their tables
//   quests.cpp    quests, forging, mentors, rumours, mute, enlisting, redeeming and gifts to
//                 NPCs (0x04)
//   guild.cpp     the guild and the guild war (0x06)
//   world.cpp     family 0x03's timed events, season and Survival Test, vendor stalls,
//                 boards, duel notices, scroll marks and the mailbox, with their requests
//   presence.cpp  the other players on the map (0x03)
//   party.cpp     the party (0x03)
//   trade.cpp     trades and the give to a player (0x03)
//   friends.cpp   friends, the mailbox's requests, marriage and fireworks (0x03)
//   fight.cpp     fights, duels and the heal (0x0c)
//   chat.cpp      chat lines, links, notices, the ticker and the server clock (0x0f)
// Beside them: the mirror of what the server said (mirror.h, one header per family in
// mirror/), the connection's states and the fields a selection resets (state.h), the
// readers of pushed bodies (bodies.cpp, pushes.cpp; social.h for other players, the party
// and trades), the wire's fields and the requests' argument rules (wire.cpp), the
// families' registrations (families.h) and the message constants (consts.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/net/qkclient.h"
#include "client/net/session/bodies.h"
#include "client/net/session/consts.h"
#include "client/net/session/mirror.h"
#include "client/net/session/routes.h"
#include "client/net/session/state.h"
#include "client/net/session/wire.h"
#include "core/bytes.h"
#include "core/seam.h"
#include "proto/qkframe.h"

namespace ks2::client::net::session {

// One fight order (0x0C/0x22): both rows of a member.
struct FightAction {
  std::uint32_t cmd = 0;
  std::uint32_t target_id = 0;
  std::uint32_t pet_cmd = 0;
  std::uint32_t pet_target_id = 0;
  std::uint32_t skill_id = 0;
  std::uint32_t pet_skill_id = 0;
  std::uint32_t item_slot = 0;
  std::uint32_t pet_item_slot = 0;
  std::uint32_t flags = 0;  // FIGHT_PER_UNIT
};

// Attribute points to spend, in the order the window staged them.
using StatAllocation = std::vector<std::pair<std::string, std::int64_t>>;

// The acknowledgement body of family 0x10: (code, account id, reason). A body shorter
// than 8 bytes reads as (-1, 0, ""); a reason that runs past the end takes what is there.
struct AuthAck {
  std::int64_t code = -1;
  std::uint32_t account_id = 0;
  std::string reason;
  friend bool operator==(const AuthAck&, const AuthAck&) = default;
};
AuthAck parse_auth_ack(core::ByteView body);

// The character list 0x03/0x07: u32 count, then 28-byte records. Stops at the first
// record that is not whole; never fails.
using proto::CHAR_NAME_FIELD;
using proto::CHAR_RECORD;  // proto/records.h
std::vector<Character> parse_char_list(core::ByteView body);

// The 36-byte body of a create request.
core::Bytes create_body(std::string_view name, int cls, int gender);

// The fallback texts of refusals with an empty reason.
inline constexpr std::string_view LOGIN_REFUSED = "Login refused.";
inline constexpr std::string_view SELECT_REFUSED_TEXT = "Still in battle, awaiting finish.";
inline constexpr std::string_view CREATE_REFUSED_TEXT = "That name is not allowed.";

// The caps that keep a hostile server from growing the session without bound are
// state.h's and session/mirror/caps.h's.

class Session : public ConnectionState,
                public AccountState,
                public RosterState,
                public SyncState,
                public ChatState,
                public GoldState,
                public PartyFields,
                public MirrorState {
 public:
  // Sends nothing. `client` must outlive the session; it need not be connected.
  explicit Session(QKClient& client, const Identity& identity = DEV_IDENTITY);
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  QKClient& client;

  // ---- Core --------------------------------------------------------------------------
  // Begins the handshake: HANDSHAKING, "handshaking…", the hello.
  void start();
  // The per-loop feed: notes a transport error once (state ERROR), then hands every
  // frame to _handle in order, in every state.
  void update(const std::vector<QKFrame>& frames);
  // One pass of the shell: update() with the transport's queue while it is connected or
  // has failed; once after a clean close by the server, a last update() with what the
  // reader queued before the close (the rename answer, the rebirth acknowledgement).
  void pump();
  // Builds one frame and sends it. A connection that is closed or fails is logged and
  // answered false; nothing is thrown to the caller and nothing is queued. While the
  // session is not connected each kind of frame is logged once, not on every try.
  bool _send(std::uint16_t opcode, std::uint16_t subop, core::ByteView body = {});
  // One request: nothing goes out while not connected; `body` checks the arguments and
  // builds the frame's body (a bad argument throws a core::Error). False, and logged,
  // when it is not connected, for a bad argument and for a failed send.
  bool _request(std::string_view what, std::uint16_t opcode, std::uint16_t subop,
                const std::function<core::Bytes()>& body);
  // Appends msg to the log and makes it the status.
  void _note(std::string msg);
  // The dispatcher of one received frame; never throws.
  void _handle(const QKFrame& f);
  // True exactly in AWAITING_LOGIN.
  bool can_login() const { return state == State::AWAITING_LOGIN; }
  // The server's developer flag, else the developer-account list for `account`.
  bool is_developer_account() const;

  // ---- Accounts (family 0x10) ------------------------------------------------------------
  void login(std::string_view account, std::string_view password = {}, bool remember = false);
  void login_with_token(std::string_view account, std::string_view token);
  void register_account(std::string_view account, std::string_view email, std::string_view password);
  void submit_verify(std::string_view account, std::string_view code);
  void resend_code(std::string_view account);
  void request_reset(std::string_view identifier);
  void submit_reset(std::string_view account, std::string_view code, std::string_view new_password);

  // ---- Characters --------------------------------------------------------------------
  void request_char_list();
  void select(const Character& ch);
  void create_character(std::string_view name, int cls, int gender);
  void rename_character(std::string_view name);
  std::vector<RenameAnswer> poll_rename_answers();
  void delete_character(std::uint32_t char_id);
  // The spot the server moved the character to, once.
  std::optional<Location> take_relocation();

  // ---- The mirror's families (session/mirror.h) and their requests -------------------
  // 0x05/0x1D for one pet (0: the battle pet) while connected.
  bool request_pet_skills(std::uint32_t uid);
  // ---- Fights (family 0x0c) -----------------------------------------------------------
  // Each sends while connected and answers whether a frame went out.
  // 0x0C/0x20: start the fight an NPC choice names.
  bool request_fight(std::uint32_t monster_id);
  // 0x0C/0x22: the round's orders of the character's and the pet's rows; the flags word
  // goes only when it is not 0.
  bool send_fight_action(const FightAction& action);
  // 0x0C/0x26: the round played to its end, or (with a segment, 0 included) up to the
  // pause on another member's unit.
  bool send_fight_ack(std::uint32_t round_no, std::optional<std::uint32_t> segment = std::nullopt);
  // 0x0D/0x03: heal the character (and, with party, every party member on the map).
  bool request_heal(bool party = false);
  // ---- Pets (family 0x05) ---------------------------------------------------------------
  // Each sends while connected and answers whether a frame went out.
  bool request_pets();
  // A pet's whole staged point buy (0x05/0x12): u32 uid, then u16 counts in
  // PET_POINT_ORDER; a name not among them is ignored, a count below 0 sends 0. A count
  // above what the field carries refuses the buy whole (logged, nothing sent, false).
  bool spend_pet_points(std::uint32_t uid, const StatAllocation& allocation);
  // 0x05/0x13 with a PET_CMD_ command.
  bool pet_command(std::uint32_t uid, std::uint32_t cmd);
  // 0x05/0x27: u32 uid, the name as ASCII ("?" for any other character), cut to 15
  // bytes and NUL-padded to 16.
  bool rename_pet(std::uint32_t uid, std::string_view name);
  // 0x05/0x1B; 0 names the Battle pet.
  bool request_pet_reborn(std::uint32_t uid = 0);
  // 0x05/0x26: u32 pet uid (0 the Battle pet), slot (0 Major, 1 Minor), row, part (0
  // rate, 1 damage).
  bool request_pet_defile(std::uint32_t slot, std::uint32_t row, std::uint32_t part, std::uint32_t uid = 0);
  // 0x05/0x24: the choice on a crystal's roll (add 1, save 2, discard 3); 0 names the
  // pet the roll was for.
  bool pet_stone_choice(std::uint32_t action, std::uint32_t pet_uid = 0);
  // 0x05/0x14: an administrator hatches a species onto the character (an administration
  // tool's request: no window of the client sends it).
  KS2_TEST_SEAM bool grant_pet(std::uint32_t species_id);

  // Duels: challenge a player (0x03/0xA0), watch a player's fight or leave the one
  // watched with 0 (0x03/0xA6), allow challenges or not (0x03/0xA2). A watch of a player
  // sent (and an NPC's fight asked for) makes the next watch mark an asked one.
  bool challenge(std::uint32_t char_id);
  bool watch(std::uint32_t char_id);
  bool set_allow_challenge(bool allow);

  // The skill table (0x05/0x16), one Upgrade click (0x05/0x18, u32 skill id) and the
  // administrators' skill request (0x05/0x1A, u32 mode, i32 value), while connected;
  // false when nothing was sent. An id or mode outside a u32, or a value outside an i32,
  // throws core::ValueError before anything is sent.
  bool request_skills();
  // The status table (0x05/0x01), while connected.
  bool request_status();
  // One 0x05/0x02 frame per attribute ("vit", "int", "str", "dex") given points, in the
  // allocation's order; other names and amounts of 0 or less are skipped. True when a
  // frame went out. An allocation with more points for one attribute than a request
  // carries is refused whole (logged, nothing sent, false): see stat_points_refusal.
  bool spend_stat_points(const StatAllocation& allocation);
  // The line the status window shows for an allocation spend_stat_points refuses.
  static std::optional<std::string> stat_points_refusal(const StatAllocation& allocation);
  // 0x05/0x15, an administrator's level or experience: target (ADMIN_TARGET_*), mode
  // (ADMIN_MODE_*), i32 value, pet uid. Throws core::ValueError for an argument outside its
  // field before anything is sent. An administration tool's request: no window sends it.
  KS2_BY_DESIGN bool admin_level_exp(std::int64_t target, std::int64_t mode, std::int64_t value,
                                     std::int64_t pet_uid = 0);
  KS2_BY_DESIGN static constexpr std::uint32_t ADMIN_TARGET_CHAR = 0;
  KS2_BY_DESIGN static constexpr std::uint32_t ADMIN_TARGET_PET = 1;
  KS2_BY_DESIGN static constexpr std::uint32_t ADMIN_MODE_EXP = 0;
  KS2_BY_DESIGN static constexpr std::uint32_t ADMIN_MODE_LEVEL = 1;
  // 0x05/0x1F with the rebirth pick code (0 keeps class and gender).
  bool request_reborn(std::int64_t pick = 0);
  bool upgrade_skill(std::int64_t skill_id);
  // The administrators' skill request (mode: proto ADMIN_SKILL_*): no window sends it.
  KS2_BY_DESIGN bool admin_skill(std::int64_t mode, std::int64_t value);
  // The item-use request's bookkeeping: when the slot holds something, notes the pending
  // use (slot, quantity and item type held now, target) that the bag pushes resolve.
  void _note_use(std::uint32_t slot, std::uint32_t target = 0);
  // ---- Item requests (session/items.cpp) ----------------------------------------------
  // Each checks the connection first: down, it sends nothing, changes nothing and answers
  // false. Then every argument is checked against its field (a u32 from 0 to 4294967295,
  // a u16 slot to 65535, a quantity from 1 to 65535 where the wire has 16 bits); one
  // that does not fit is logged and answered false before any local effect or send. A
  // send that fails is answered false too, and then nothing is noted as pending. True
  // only says the frame went to the transport; the answer is a later push.
  //
  // The bag (0x07): the dump; one use of a slot's item on the character (0) or a pet,
  // noted as pending when the slot holds something; a lottery ticket (clears `lottery`
  // first, even while down); the claim of an opened ticket's (or GAMBLE_SLOT's) prize;
  // drop, move (false when source and destination are one slot), sort, split, wear and
  // take off (false for a name that is no worn slot); an administrator's grant (nothing
  // for any slot, SLOT_ANY on the wire).
  bool request_inventory();
  bool use_item(std::int64_t slot, std::int64_t target = 0);
  bool open_ticket(std::int64_t slot);
  bool claim_ticket(std::int64_t slot);
  bool drop_item(std::int64_t slot);
  bool move_item(std::int64_t src, std::int64_t dst);
  bool sort_bag();
  bool split_item(std::int64_t slot, std::int64_t qty, std::int64_t item_type);
  bool equip_item(std::int64_t slot);
  bool unequip_item(std::string_view slot_name);
  // An administrator puts items in the bag (an administration tool's request, as grant_pet).
  KS2_TEST_SEAM bool grant_item(std::int64_t item_type, std::int64_t qty = 1,
                                std::optional<std::int64_t> slot = std::nullopt);
  // Crafting: a gambler's stake (clears `lottery` once connected), the gem, holy-set and
  // forge services through the crafting rules' bodies.
  bool gamble(std::int64_t stake, std::int64_t npc_id = 0);
  bool gem_request(std::int64_t service, std::int64_t npc_id, std::span<const std::int64_t> slots);
  bool holy_roll(std::int64_t npc_id, std::int64_t piece_slot, std::span<const std::int64_t> item_slots,
                 std::int64_t service = 0);
  bool forge_request(std::int64_t service, std::int64_t npc_id, std::int64_t arg);
  // NPC shops (0x07/0x0e, 0x0a): the stock asked for (sets `shop_id`, empties
  // `shop_stock`), buy, sell, and a quest item's dispose (`dispose_pending` set to the
  // pair, or to nothing once confirmed).
  bool request_shop(std::int64_t shop_id);
  bool buy(std::int64_t shop_slot, std::int64_t qty = 1);
  bool sell(std::int64_t bag_slot, std::int64_t qty = 1);
  bool dispose(std::int64_t bag_slot, std::int64_t qty = 1, bool confirm = false);
  // Sacks, the bank (PIN texts cut to 255 bytes, never kept), ingots, the mall and a
  // master's experience bonus.
  bool sack_request(std::int64_t action, std::int64_t sack_slot, std::int64_t other = 0,
                    std::int64_t qty = 0);
  bool bank_request(std::int64_t action, std::int64_t a = 0, std::int64_t b = 0, std::string_view pin = {},
                    std::string_view new_pin = {}, bool guild = false);
  bool buy_gold_ingots(std::int64_t npc_id, std::int64_t count);
  bool buy_mall_item(std::int64_t tab, std::int64_t item_type, std::int64_t qty, std::int64_t currency);
  bool dom_double(std::int64_t npc_id, std::int64_t hours);
  std::uint64_t poll_gold_moves();
  void release_spoils();
  void forget_players();
  // Sends a chat line after cleaning its text; false when nothing was sent.
  bool say(std::uint32_t channel, std::string_view text, std::string_view target = {});

  // ---- Position, events, party, trade and gifts (chars.cpp, world.cpp ...) -------------
  // Each sends one frame while connected and answers whether it went out. Down, or with
  // an argument that does not fit its field, it sends nothing, logs and answers false;
  // nothing is thrown. Figures follow session/wire.h's argument rules: the tick
  // clamps its position, a save or teleport raises a negative spot to 0 and refuses a
  // spot that is not finite or passes 32 bits, and every id, slot and verdict is refused
  // outside 0..4294967295.
  //
  // 0x03/0x01: u32 id twice, u16 x, u16 y, u32 0.
  bool report_position(std::uint32_t char_id, double x, double y);
  // 0x03/0x40 and 0x03/0x45: u32 map, x, y; nothing for a map number of 0 or less.
  bool save_location(std::int64_t map_no, double x, double y);
  bool request_teleport(std::int64_t map_no, double x, double y);
  // 0x03/0x72 (ACTION_ENTER, _OPEN, _CLOSE) and 0x03/0x73.
  bool event_request(std::int64_t event_id, std::int64_t action);
  bool event_fight(std::int64_t event_id, std::int64_t spawn_id);
  // 0x03/0x74, the survival rules' body.
  bool survival_request(std::int64_t action, std::int64_t npc_id = 0);
  // The party requests 0x03/0x60 to 0x64 and 0x67; the verdicts are DECIDE_*.
  bool party_create();
  bool party_apply(std::int64_t leader_id);
  bool party_decide(std::int64_t applicant_id, std::int64_t verdict);
  bool party_kick(std::int64_t member_id);
  bool party_leave();
  bool party_transfer(std::int64_t member_id);
  // The party predicates: `in_party` is false both before any push and for the id-0
  // state; the others answer 0 or false outside a party.
  bool in_party() const;
  std::uint32_t party_leader_id() const;
  bool is_party_leader(std::uint32_t char_id) const;
  std::uint32_t follow_target_id(std::uint32_t char_id) const;
  // Trades: ask (0x82), answer (0x83, TRADE_ACCEPT or TRADE_REFUSE), offer (0x84: gold
  // raised to 0, the first three gifts with quantities raised to 1, the first three pet
  // uids), action (0x85, TRADE_LOCK ... TRADE_CANCEL).
  bool trade_ask(std::int64_t char_id);
  bool trade_answer(std::int64_t asker_id, std::int64_t verdict);
  bool trade_offer(std::int64_t gold, const std::vector<Gift>& gifts,
                   const std::vector<std::int64_t>& pets = {});
  bool trade_action(std::int64_t action);
  // A trade runs: the last trade push says it is open, and no cancel of ours went out
  // since (the cancel ends our side of it).
  bool in_trade() const;
  // 0x03/0x80: the id, then the trade's 28-byte offer body; false for an id of 0 or less
  // and when there is neither gold nor a gift.
  bool give_to_player(std::int64_t char_id, std::int64_t gold, const std::vector<Gift>& gifts);
  // 0x04/0x35: the NPC, then three (bag slot, quantity) pairs, quantities raised to 1 and
  // (GIFT_EMPTY, 0) behind the first three gifts; false with no gift.
  bool give_gifts(std::int64_t npc_id, const std::vector<Gift>& gifts);
  // One of the stack in `slot` to the NPC: give_gifts(npc_id, {{slot, 1}}). The Give window
  // sends its list through give_gifts, so nothing calls this.
  KS2_BY_DESIGN bool give_to_npc(std::int64_t npc_id, std::int64_t slot);

  // ---- Stalls, friends, mail, marriage, guild, quests and the NPC services ---------------
  // (session/world.cpp, friends.cpp, guild.cpp, quests.cpp.) Each sends one frame while
  // connected and answers whether it went out; down, or with an argument that does not fit
  // its u32 field, it sends nothing, logs and answers false.
  // Nothing is thrown into the caller.
  //
  // Vendor stalls (0x03/0xD0 to 0xD4): open (the body of vendor_open_body: 24 listings at
  // most, the quantities only when every kept listing has one), close, browse a seller's
  // shop, buy (kind VENDOR_KIND_ITEM or _PET, a quantity below 1 sent as 1).
  bool vendor_open(std::string_view name, const std::vector<VendorListing>& listed,
                   const std::vector<VendorPet>& pets);
  bool vendor_close();
  bool vendor_browse(std::int64_t seller_id);
  bool vendor_buy(std::int64_t seller_id, std::int64_t kind, std::int64_t key, std::int64_t qty = 1);
  // Friends (0x03/0xB0 to 0xCC): the friend rules' bodies, or one u32.
  bool friend_add(std::int64_t char_id);
  bool friend_remove(std::int64_t char_id);
  bool friend_send(std::int64_t char_id, std::string_view text);
  bool friend_read(std::int64_t mail_id);
  bool friend_info_request(std::int64_t char_id);
  bool friend_settings(bool allow_add, bool refuse_msg);  // 0x03/0xB9: u32 1 or 0 each
  bool friend_block(std::int64_t char_id, bool on = true);
  bool friend_search(std::int64_t char_id = 0, std::string_view name = {});
  bool friend_history_request(std::int64_t char_id);
  // The mailbox (0x03/0xC7, 0xC8): the mailbox rules' bodies; no item slot attaches nothing.
  bool post_request(std::int64_t action, std::int64_t letter_id, std::int64_t index = 0);
  bool send_letter(std::int64_t mail_slot, std::int64_t to_id, std::string_view to_name,
                   std::optional<std::int64_t> item_slot, std::int64_t gold, std::string_view subject,
                   std::string_view text);
  // Marriage at the church's NPCs (0x03/0xBB, 0xC0, 0xBD).
  bool marry(std::int64_t npc_id);
  bool divorce(std::int64_t npc_id, std::int64_t kind);
  bool celebrate(std::int64_t npc_id);
  // True while a wedding's celebration runs by the session's monotonic clock.
  bool wedding_live() const;
  // The guild queries, read afresh from `guild`, `guild_roster` and `my_char_id`.
  bool in_guild() const;
  std::string guild_name() const;
  std::uint32_t guild_rank() const;  // 255 out of a guild
  bool is_guild_head() const;
  bool guild_applicants_waiting() const;
  std::vector<std::uint32_t> guild_gods() const;
  // The playing character's own guild roster record, or nothing.
  std::optional<GuildMember> guild_me() const;
  std::optional<GuildView> guild_view() const;
  // One guild action (0x06/0x13, the body of rules/guilds) and the information request
  // (0x06/0x10, a u32 0).
  bool guild_request(std::int64_t action, std::int64_t arg = 0, std::string_view text = {});
  bool guild_info();
  // Quests (family 0x04): the table, an NPC conversation opened (clears the event hint
  // first, connected or not), an accept or advance (8, 12 or 16 bytes), a quit, an item an
  // NPC handed over (a quantity below 1 sent as 1).
  bool request_quests();
  bool talk(std::int64_t npc_id);
  bool send_quest_action(std::int64_t quest_id, std::int64_t action, std::int64_t fight_id = 0,
                         std::int64_t answer = 0);
  bool quit_quest(std::int64_t quest_id);
  bool give_item(std::int64_t item_type, std::int64_t qty = 1);
  // A listener's vote on a rumour (0x04/0x44): once it goes out, the voted rows leave
  // `rumors`; down, the list stays as it is.
  bool vote_rumor(std::int64_t char_id, std::int64_t item, bool believe, std::int64_t npc_id = 0);
  // The Unmute NPC (0x04/0x42), the Master's pact (0x04/0x39), a roll at a redeem pool
  // (0x04/0x3B: the pool's name as Latin-1 cut to 15 bytes and NUL-filled to 16, then the
  // amount clamped to 0..4294967295 when one is given) and wearing a title (0x05/0x22; 0
  // takes it off).
  bool request_unmute(std::int64_t npc_id);
  bool request_enlist();
  bool request_redeem(std::string_view pool, std::optional<std::int64_t> amount = std::nullopt);
  bool wear_title(std::int64_t title_id);

  // ---- What arrived (client/net/session/routes.h says who takes each) ----------------
  using Pair = std::pair<std::uint16_t, std::uint16_t>;
  // The rows of the frames a reader took since the last take, in the order they arrived.
  // Nothing when more than ARRIVALS_MAX came in between (the oldest were let go, so a
  // reader cannot tell what it missed and should look at everything).
  static constexpr std::size_t ARRIVALS_MAX = 4096;
  std::optional<std::vector<const Route*>> take_arrivals();

 private:
  // The rows (routes.cpp) name the session's own readers below.
  friend std::span<const Route> routes();

  // The row that took the frame, or null.
  const Route* dispatch(const QKFrame& f);

  // Hello, log-in steps and content sync (account.cpp).
  bool on_hello_echo(const QKFrame& f);
  bool on_login_answer(const QKFrame& f);
  bool on_npc_data(const QKFrame& f);
  bool on_file_data(const QKFrame& f);
  // The store's line for a file it did not keep for room, put in the chat once a
  // connection; nothing for none.
  void _sync_notice(std::optional<std::string> line);

  // Accounts (account.cpp): an answer of each kind.
  bool on_account_flags(const QKFrame& f);
  bool on_login_ack(const QKFrame& f);
  bool on_token_ack(const QKFrame& f);
  bool on_register_ack(const QKFrame& f);
  // The verify, resend, reset-request and reset answers: (code, reason) into their field.
  template <std::optional<AuthResult> AccountState::*Field>
  bool on_auth_result(const QKFrame& f) {
    const AuthAck ack = parse_auth_ack(f.body);
    this->*Field = AuthResult{ack.code, ack.reason};
    return true;
  }
  void on_login_ack(const AuthAck& ack);
  void on_token_ack(const AuthAck& ack);
  void begin_login(std::string_view account, bool remember, bool with_token);

  // Characters (chars.cpp).
  bool on_char_list(const QKFrame& f);
  bool on_delete_ack(const QKFrame& f);
  bool on_select_refused(const QKFrame& f);
  bool on_create_refused(const QKFrame& f);
  bool on_rename_answer(const QKFrame& f);
  bool on_location_state(const QKFrame& f);

  std::vector<const Route*> arrived_;  // at most ARRIVALS_MAX
  bool arrivals_lost_ = false;
  bool seen_live_ = false;  // started, or pump() has seen the connection up or failed
  // The kinds of frame (opcode, sub-operation) already logged as not sent for want of a
  // connection; emptied by the next send that goes out.
  std::set<std::pair<std::uint16_t, std::uint16_t>> offline_logged_;
  bool drained_after_close_ = false;
};

}  // namespace ks2::client::net::session

namespace ks2::client::net {
using session::Session;
}  // namespace ks2::client::net
