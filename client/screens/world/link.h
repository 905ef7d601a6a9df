// What the world screen asks of the session: the few fields it reads and the requests it
// sends. The real link speaks through the app's Session; a world built without one (a
// development start, a test) gets a link that sends nothing, and tests pass a fake that
// records what the screen sends.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/net/session/mirror.h"
#include "client/net/session/routes.h"
#include "client/net/session/state.h"
#include "client/world/npc.h"
#include "core/json.h"

namespace ks2::client {
class App;
}
namespace ks2::client::world::players {
struct PresenceTable;
}

namespace ks2::client::screens::world {

// One figure of an event's spawn push, and one push (event id, map number, figures).
struct SpawnFigure {
  std::int64_t id = 0;
  std::int64_t file = 0;
  std::int64_t x = 0, y = 0;
  std::string name;  // empty when the push carried no names
};
struct SpawnSet {
  std::int64_t event = 0;
  std::int64_t map = 0;
  std::vector<SpawnFigure> spawns;
};

// A firework lit on the map: the effect bank and the map point.
struct FireworkRecord {
  std::uint32_t bank = 0;
  double x = 0.0, y = 0.0;
};

// The pet row the server flags to follow the character, as far as the world draws it.
struct FollowRow {
  std::int64_t uid = 0;
  std::int64_t species = 0;
  std::int64_t file = 0;  // its world sheet number
  std::string name;
  std::optional<double> growth;
  std::int64_t reborn = 0;
  friend bool operator==(const FollowRow&, const FollowRow&) = default;
};

// The party: its members' character ids in the party's order and its leader's id.
struct PartyLine {
  std::vector<std::int64_t> ids;
  std::int64_t leader = 0;
};

// The latest guild-war state push with a non-zero team, and when it was stored (the
// session's clock, seconds).
struct WarLine {
  std::int64_t phase = 0, team = 0, left = 0, own = 0, other = 0;
  bool carrying = false;
  std::string own_name, other_name;
  double at = 0.0;
};

class WorldLink {
 public:
  virtual ~WorldLink() = default;

  // ---- What arrived
  // The rows of the frames the session took since the last call, in the order they
  // arrived (client/net/session/routes.h: each names its taker); nothing when the link
  // cannot tell (a link without the session's record, a record that overflowed): then
  // every taker looks for itself.
  virtual std::optional<std::vector<const net::session::Route*>> take_arrivals() { return std::nullopt; }

  // ---- What the session holds
  virtual bool in_party() const { return false; }
  // The player's own shop is open.
  virtual bool vendor_open() const { return false; }
  virtual std::uint32_t season_flags() const { return 0; }
  // The live status table's level and rebirth count; nothing before the first status.
  virtual std::optional<std::int64_t> level() const { return std::nullopt; }
  virtual std::optional<std::int64_t> reborn() const { return std::nullopt; }
  // The sheet of the shapeshift form worn; 0 when none.
  virtual std::int64_t shape_file() const { return 0; }
  // The sum of the skill rows' levels; 0 while there are none.
  virtual std::int64_t skill_total() const { return 0; }
  virtual bool developer_account() const { return false; }
  // The name of the party member with that character id; nothing when the party has no
  // such member or its record carries no name.
  virtual std::optional<std::string> party_member_name(std::uint32_t id) const { return std::nullopt; }

  // ---- What the world draws around the player
  // The session's clock in seconds (monotonic).
  virtual double now() const { return 0.0; }
  // The pet row flagged to follow; nothing without one.
  virtual std::optional<FollowRow> follow_pet() const { return std::nullopt; }
  // The party; nothing outside one.
  virtual std::optional<PartyLine> party() const { return std::nullopt; }
  // The other players' presence records on this map, in first-arrival order, with our
  // own party's id; nothing without a session.
  virtual const ks2::client::world::players::PresenceTable* presence() const { return nullptr; }
  virtual std::optional<WarLine> war() const { return std::nullopt; }
  // The worn title's id (0: none), the guild's and the spouse's names.
  virtual std::int64_t title() const { return 0; }
  virtual std::string guild_name() const { return {}; }
  virtual std::string spouse_name() const { return {}; }
  // The name of the player's own open stall ("" when its record has none).
  virtual std::string vendor_name() const { return {}; }
  bool is_party_leader(std::int64_t id) const {
    const auto p = party();
    return p && p->leader == id;
  }

  // ---- Season, events and spawns, battle sheets, feeds
  // The events the server reports: event key -> running now.
  virtual const ::ks2::client::world::npc::LiveEvents& live_events() const {
    static const ::ks2::client::world::npc::LiveEvents none;
    return none;
  }
  // Every spawn push kept, in ascending order of (event id, map number).
  virtual std::vector<SpawnSet> spawn_sets() const { return {}; }
  virtual std::uint64_t spawns_version() const { return 0; }
  // The battle pet's sheet number; nothing without a battle pet.
  virtual std::optional<std::int64_t> battle_pet_file() const { return std::nullopt; }
  // The party's members as (character id, battle sheet number; 0 when unknown), in the
  // push's order; empty outside a party.
  virtual std::vector<std::pair<std::uint32_t, std::int64_t>> party_sheets() const { return {}; }
  // The fireworks lit since the last call (the list is emptied).
  virtual std::vector<FireworkRecord> take_fireworks() { return {}; }
  // Takes the oldest waiting server notice for the ticker.
  virtual std::optional<std::string> take_ticker_line() { return std::nullopt; }
  // The chat's version counter and its last line (nothing without lines).
  virtual std::uint64_t chat_version() const { return 0; }
  virtual std::optional<net::session::ChatLine> last_chat_line() const { return std::nullopt; }
  // Where the server holds the character (map number, x, y), as it said before entry;
  // nothing when it has not said.
  virtual std::optional<std::array<std::int64_t, 3>> server_location() const { return std::nullopt; }
  // The spot the server moved the character to (map number, x, y), taken once.
  virtual std::optional<std::array<std::int64_t, 3>> take_relocation() { return std::nullopt; }
  // The fight messages that arrived since the last call, in order (the list is emptied).
  virtual std::vector<net::session::FightEntry> take_fight_events() { return {}; }
  // The fights the session gave up, their starts not kept, since the last call.
  virtual std::size_t take_fights_given_up() { return 0; }
  // From a fight's start the System lines of its end wait; released once the scene is gone.
  virtual void hold_spoils() {}
  virtual void release_spoils() {}
  // The server's newest quest-log snapshot, taken (nothing when none arrived).
  virtual std::optional<net::session::QuestLog> take_quest_state() { return std::nullopt; }
  // The quest picks and treasure spots, when a push arrived since the last call.
  virtual std::optional<std::map<std::uint32_t, net::session::QuestPick>> take_quest_picks() {
    return std::nullopt;
  }
  virtual std::optional<std::map<std::uint32_t, net::session::TreasureSpot>> take_quest_treasure() {
    return std::nullopt;
  }

  // ---- NPC answers, the mentor bond, quests and events (answers.cpp, quest_state.cpp)
  virtual bool connected() const { return false; }
  // The enlist and redeem requests (false: not sent) and the reasons of their answers
  // since the last call, oldest first (the lists are emptied).
  virtual bool request_enlist() { return false; }
  virtual bool request_redeem(std::string_view pool, std::optional<std::int64_t> amount) { return false; }
  virtual std::vector<std::int64_t> take_enlist_reasons() { return {}; }
  virtual std::vector<std::int64_t> take_redeem_reasons() { return {}; }
  // The character's rebirth with a pick code 1 to 8 (false: not sent) and its answers.
  virtual bool request_reborn(std::int64_t pick) { return false; }
  virtual std::vector<std::int64_t> take_reborn_reasons() { return {}; }
  virtual std::uint64_t mentor_version() const { return 0; }
  virtual net::session::MentorState mentor() const { return {}; }
  // The quest give-up answers waiting, taken oldest first (the list is emptied).
  virtual std::vector<net::session::QuestQuit> take_quest_quits() { return {}; }
  virtual std::uint64_t events_version() const { return 0; }
  virtual std::uint64_t zadud_version() const { return 0; }
  virtual std::uint64_t my_rumors_version() const { return 0; }
  virtual bool has_my_rumors() const { return false; }
  // The guild's Resistance Gods, in the order won; empty out of a guild.
  virtual std::vector<std::int64_t> guild_gods() const { return {}; }
  // The event state and the moderator flag the dialogue's event tests read.
  virtual core::Json event_view() const {
    return core::Json{{"events", core::Json::object()}, {"is_gm", false}};
  }
  // The delete answer: true deleted, false refused; nothing before one arrived.
  virtual std::optional<bool> delete_answer() const { return std::nullopt; }

  // ---- What the world screen tells the session
  virtual void set_my_char_id(std::uint32_t id) {}
  virtual void forget_players() {}

  // How many times the purse changed since the last call (the count is reset).
  virtual std::uint64_t take_gold_moves() { return 0; }
  // The quest payouts and the consumed items reported since the last call, oldest first
  // (the lists are emptied).
  virtual std::vector<net::session::QuestReward> take_quest_rewards() { return {}; }
  virtual std::vector<net::session::UsedItem> take_used_items() { return {}; }

  // ---- Requests (each sends nothing while the connection is not up)
  // Deletes the character in play (0x03/0x43); forgets an earlier answer.
  virtual void delete_character(std::uint32_t char_id) {}
  // The position tick 0x03/0x01: u32 id, u32 id, u16 x, u16 y (each clamped to
  // 0..65535), u32 0.
  virtual void report_position(std::uint32_t char_id, std::int64_t x, std::int64_t y) {}
  // The location save 0x03/0x40: u32 map number, u32 x, u32 y.
  virtual void save_location(std::int64_t map_number, std::int64_t x, std::int64_t y) {}
  virtual void request_inventory() {}
  virtual void request_status() {}
  virtual void request_pets() {}
  virtual void set_allow_challenge(bool allow) {}
  virtual void friend_settings(bool allow_add, bool refuse_msg) {}
  virtual void request_skills() {}
  virtual void request_quests() {}

  // ---- The party's answers and whom the character walks behind (follow.cpp)
  // Grows by one with every party record the server pushes.
  virtual std::uint64_t party_version() const { return 0; }
  // The member `char_id` walks behind: the one that joined just before it; 0 for the
  // leader, outside a party and for a character missing from the roster.
  virtual std::uint32_t follow_target_id(std::uint32_t char_id) const { return 0; }
  // The party notices and the equip refusals that arrived since the last call, in order
  // (each list is emptied).
  virtual std::vector<net::session::PartyNotice> take_party_notices() { return {}; }
  virtual std::vector<std::string> take_equip_notices() { return {}; }

  // ---- The click modes' requests and what the toolbar reads (modes.cpp, hud.cpp)
  // A trade is running (the last trade push said it is open).
  virtual bool in_trade() const { return false; }
  // Unread friend mail is waiting; applicants wait for this character's guild (its
  // head's), or for the party it leads.
  virtual bool friend_mail_waiting() const { return false; }
  virtual bool guild_applicants_waiting() const { return false; }
  virtual bool party_applicants_waiting() const { return false; }
  // Each sends nothing (and answers false) while the connection is down: 0x03/0x60,
  // 0x03/0x61, 0x03/0x82, 0x03/0xA0, 0x03/0xA6, 0x03/0xB0.
  virtual bool party_create() { return false; }
  virtual bool party_apply(std::int64_t leader_id) { return false; }
  virtual bool trade_ask(std::int64_t char_id) { return false; }
  virtual bool challenge(std::int64_t char_id) { return false; }
  virtual bool watch(std::int64_t char_id) { return false; }
  virtual bool friend_add(std::int64_t char_id) { return false; }

  // ---- The chat bar and the fight entry
  // The session's chat log (its lines and version; the client's own lines are appended
  // here); nothing without a session.
  virtual net::session::ChatState* chat_log() { return nullptr; }
  // Sends one SAY (0x0f/0x01); false when nothing went out.
  virtual bool say(std::uint32_t channel, std::string_view text, std::string_view target) { return false; }
  // The server's last clock push says this character is a Game Moderator.
  virtual bool is_gm() const { return false; }
  // The battle pet's uid; 0 without one.
  virtual std::uint32_t active_pet_uid() const { return 0; }
};

// The link over the app's session (a link that sends nothing when the app has no real
// session).
std::unique_ptr<WorldLink> session_link(App& app);

}  // namespace ks2::client::screens::world
