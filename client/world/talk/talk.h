// The conversation with an NPC: opening one (a click on an NPC), filling a page's
// placeholders, the talk box's choice dispatch and the NPC's hand-over of items.
//
// An NpcTalk belongs to the world screen. It holds the open talk box and the state
// that goes with it (the NPC spoken to, the shown choice records, the page's raw text and
// its labels, kept in step line for line), and the contexts of requests whose answers come
// later (the fight started from a page). It reaches
//   the session through a TalkLink (the fields it reads and the requests it sends),
//   the world screen through a TalkHost (sounds, notices, the player's walk and figures),
//   rules that other modules own through TalkRules (the dialogue conditions, quiz lines,
//     quest accept and advance, the quest log's placeholders, rumour lines, the guild
//     tables), whose stand-ins answer as plainly as they can until those modules exist,
// so that tests drive it with fakes that record every call.
//
// A choice record is a small action language: its keys are tested in one fixed order,
// some act and let the tests go on, the first ending key acts and ends the dispatch, and a
// record that matches nothing closes the box. A record whose values do not have the form
// their key needs (an id that is no number, a fight spawn that is not a pair) is a data
// fault of the NPC table: it is logged, the box closes, and the client goes on.
//
// One file per concern: talk.cpp (opening, pages, the hand-over, routing, stand-ins),
// pick.cpp (the dispatch), services.cpp, items.cpp and social.cpp (the choice families),
// answers.cpp (the services' answers), text.cpp (page placeholders), ask.cpp (the box
// asked by others than an NPC). screen.h is the world screen's side, in the screens
// library.
//
// Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/ui/npc_window.h"
#include "client/world/npc.h"
#include "client/world/quests/placeholders.h"
#include "core/json.h"
#include "proto/codes.h"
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

struct SDL_Surface;
namespace ks2::client {
struct Event;
}
namespace ks2::client::world::dialog {
class DialogWindow;
}
namespace ks2::client::ui {
class Window;
}

namespace ks2::client::world::talk {

namespace quests = client::world::quests;
using core::Json;
using npc::NPCRef;

// ---- Constants ----------------------------------------------------------------------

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
// The text of the Survival Test's box after a won round: the round, the purse (grouped in
// threes) and what comes next.
std::string survival_offer_text(const rules::survival::State& state);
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

// The title of a guild rank; empty outside the table.
std::string_view rank_name(std::int64_t rank);

// ---- What the conversation reads of the session ---------------------------------------

struct Rumor {
  std::int64_t char_id = 0;
  std::int64_t item = 0;
  std::string name;
};
struct MyRumor {
  std::int64_t item = 0, believers = 0, left = 0;
};
// A timed quest's records: the world record and this character's best, whole seconds (0: none).
struct QuestRecord {
  std::int64_t best = 0;
  std::string name;
  std::int64_t own = 0;
};
// The guild as the placeholders read it: `g` the guild state's figures (level, exp,
// exp_next, balance, major, minor, god_cap, god_losses; absent keys read as their
// defaults), `me` the character's roster row (contribute, service).
struct GuildView {
  bool in_guild = false;
  std::string name;
  std::int64_t rank = 255;
  Json g = Json::object();
  Json me = Json::object();
  std::vector<std::int64_t> gods;  // god indices, in the order won
};

// A hand-over's answer: the outcome code, the NPC that answered, the item and a detail.
struct GiveResult {
  std::int64_t result = 0, npc = 0, item = 0, detail = 0;
};

// The session as the conversation sees it. Every request sends nothing while the
// connection is not up.
class TalkLink {
 public:
  virtual ~TalkLink() = default;

  virtual bool connected() const { return false; }
  virtual std::vector<Rumor> rumors() const { return {}; }
  virtual std::vector<MyRumor> my_rumors() const { return {}; }
  virtual bool in_party() const { return false; }
  virtual bool wedding_live() const { return false; }
  virtual std::int64_t spouse_id() const { return 0; }
  virtual std::string zadud_hint() const { return {}; }
  virtual std::map<std::int64_t, QuestRecord> records() const { return {}; }
  virtual GuildView guild() const { return {}; }
  // What the dialogue conditions test besides the quest log (bag, worn set, forging,
  // mute, mentor, guild), as one record: the conditions' module reads it.
  virtual Json condition_state() const { return Json::object(); }

  // 0x04/0x46: a conversation with the NPC is open.
  virtual void talk(std::int64_t npc_id) {}
  // 0x06/0x13: u32 action, u32 argument, the text NUL-terminated; false when not sent.
  virtual bool guild_request(std::int64_t action, std::int64_t arg = 0, std::string_view text = {}) {
    return false;
  }
  // 0x04/0x33: the NPC handed this over.
  virtual void give_item(std::int64_t item_type, std::int64_t qty) {}
  virtual void request_heal(bool party) {}
  virtual void request_fight(std::int64_t fight_id) {}
  virtual void quit_quest(std::int64_t quest_id) {}
  // Social, pet and character requests.
  virtual void survival_request(std::int64_t action, std::int64_t npc_id) {}
  virtual void divorce(std::int64_t npc_id, std::int64_t kind) {}
  virtual void marry(std::int64_t npc_id) {}
  virtual void celebrate(std::int64_t npc_id) {}
  // Also drops the voted rumour from the session's list at once.
  virtual void vote_rumor(std::int64_t char_id, std::int64_t item, bool believe, std::int64_t npc_id) {}
  virtual void trade_answer(std::int64_t asker_id, std::int64_t verdict) {}
  virtual void pet_stone_choice(std::int64_t action, std::int64_t pet_uid) {}
  virtual void request_unmute(std::int64_t npc_id) {}
  virtual void request_pet_defile(std::int64_t slot, std::int64_t row, std::int64_t part) {}
  // Service requests.
  virtual void dom_double(std::int64_t npc_id, std::int64_t hours) {}
  virtual void buy_gold_ingots(std::int64_t npc_id, std::int64_t count) {}
  // 0x04/0x40: u32 service, u32 NPC id, u32 argument; false when not sent.
  virtual bool forge_request(std::int64_t service, std::int64_t npc_id, std::int64_t arg) { return false; }
  // Items: the bag (slot -> item type); a use (false when not sent); a disposal.
  virtual std::map<std::int64_t, std::int64_t> bag() const { return {}; }
  virtual bool use_item(std::int64_t slot, std::int64_t target = 0) { return false; }
  virtual void dispose(std::int64_t slot, std::int64_t qty, bool confirm) {}
  // Events: the state record (with its `id`) of a live event by its key; nothing when
  // the server named none.
  virtual std::optional<Json> event_state(std::string_view key) const { return std::nullopt; }
  virtual void event_fight(std::int64_t event_id, std::int64_t spawn_id) {}
  virtual void event_request(std::int64_t event_id, std::int64_t action) {}
  virtual void gamble(std::int64_t stake, std::int64_t npc_id) {}
  virtual void claim_ticket(std::int64_t slot) {}
  virtual bool request_pet_reborn(std::int64_t uid) { return false; }

  // The answer queues, each taken whole (the session's list is emptied), oldest first,
  // and the counters of the pushes behind page placeholders.
  virtual std::vector<std::pair<bool, std::string>> take_rename_answers() { return {}; }
  virtual std::vector<ui::ServiceAnswer> take_guild_results() { return {}; }
  virtual std::vector<ui::ServiceAnswer> take_forge_results() { return {}; }
  virtual std::vector<ui::ServiceAnswer> take_gem_results() { return {}; }
  virtual std::vector<std::pair<std::int64_t, std::string>> take_shop_notices() { return {}; }
  virtual std::vector<std::pair<std::int64_t, std::string>> take_sell_notices() { return {}; }
  virtual std::vector<GiveResult> take_give_results() { return {}; }
  virtual std::vector<std::int64_t> take_pet_reborn_reasons() { return {}; }
  // The rumour answers' codes and the Survival Test's states received since the last take.
  virtual std::vector<std::uint32_t> take_rumor_codes() { return {}; }
  virtual std::vector<rules::survival::State> take_survival() { return {}; }
  virtual std::int64_t guild_version() const { return 0; }
  virtual std::int64_t forging_version() const { return 0; }
  virtual std::int64_t mute_version() const { return 0; }
};

// What the lottery ticket box (a talk box with a grid of faces revealed a row per pick)
// offers the dispatch.
class LotteryBox {
 public:
  virtual ~LotteryBox() = default;
  virtual bool done() const = 0;    // the third row is out and the outcome shown
  virtual bool answer() const = 0;  // the server's answer has landed
  virtual std::int64_t tier() const = 0;
  virtual bool won() const = 0;
  virtual std::int64_t slot() const = 0;
  virtual std::vector<Json> choices() const = 0;
  // Reveals the next row once the answer has landed; false (nothing changed) before.
  virtual bool next() = 0;
  virtual void clear_result() = 0;
};

// What the conversation asks of the world screen.
class TalkHost {
 public:
  virtual ~TalkHost() = default;
  virtual void play_effect(std::string_view name) {}
  // The notice box; nothing: its default hold.
  virtual void notice(std::string_view line, std::optional<double> seconds = std::nullopt) {}
  // Drops the walk goal and its path.
  virtual void clear_target() {}
  // Ends hold-to-walk.
  virtual void end_hold() {}
  // The world screen's own sprite stands (when there is one).
  virtual void stand() {}
  // Sets the click-to-move goal at a map point.
  virtual void walk_to(double x, double y) {}
  virtual std::pair<double, double> position() const { return {0.0, 0.0}; }
  virtual std::int64_t level() const { return 0; }
  virtual std::int64_t reborn() const { return 0; }
  virtual std::int64_t cls() const { return 0; }
  virtual std::int64_t gender() const { return 0; }
  // Following a party leader.
  virtual bool following() const { return false; }
  // Whether a fight holds the screen (boxes that wait for a quiet moment stay shut).
  virtual bool fighting() const { return false; }
  // Whether a click mode holds the screen's input (boxes that wait stay shut too).
  virtual bool picking() const { return false; }
  // The live events and the moderator flag the event conditions test.
  virtual Json event_view() const { return Json::object(); }
  // The heal sparkle on the player.
  virtual void heal_effect() {}
  // The item jingle.
  virtual void obtained_item() {}
  // The world screen's flows a choice hands its record to: the enlist and redeem pages
  // (held for their answers), the character's deletion and rebirth; a host without a
  // world screen leaves them alone.
  virtual void request_enlist(const Json& record) {}
  virtual void request_redeem(const Json& record) {}
  virtual void begin_delete() {}
  virtual void ask_reborn(const Json& record) {}
  // The bank teller's job at an NPC ("vault", "deposit", "withdraw" ...).
  virtual void bank_start(std::string_view kind, std::int64_t npc_id);
  // The window of `key`, built on first ask but not opened; null without a window manager
  // or for a key that names no window.
  virtual ui::Window* window(std::string_view key) { return nullptr; }
  virtual bool window_open(std::string_view key) const { return false; }
  // The throw-away confirm box with the server's question.
  virtual void confirm_dispose(std::string_view words);
  // The zone's NPCs in the layer's order; nothing before the zone's NPCs are built.
  virtual std::optional<std::vector<NPCRef>> zone_npcs() const { return std::nullopt; }
  // Puts the window of `key` on screen through the window manager (its opening hook runs)
  // and gives it; null when there is no window manager or the key names no window.
  virtual ui::Window* open_window(std::string_view key) { return nullptr; }
  // The boxes of the item-use flows: the mall count, the spot-teleport pages, the store's
  // bank box, a lottery ticket's box, and the teleport to a spot.
  virtual void ask_mall_count(const Json& buy);
  virtual void confirm_windseeker(std::int64_t slot, std::int64_t item_type, std::int64_t page);
  virtual void confirm_windseeker_spot(std::int64_t slot, std::int64_t item_type, std::int64_t level,
                                       std::optional<std::int64_t> page);
  virtual void store_bank_box(std::int64_t slot, std::int64_t item_type);
  virtual void open_ticket(std::int64_t slot);
  virtual void request_teleport(const Json& spot);
  // The lottery box (a DialogWindow that is a LotteryBox); null while it is not built.
  virtual std::unique_ptr<dialog::DialogWindow> make_lottery_box(std::int64_t slot, std::string_view title);
  // A new talk box for the NPC (nothing: a box without NPC), the filled text and the labels.
  virtual std::unique_ptr<dialog::DialogWindow> make_box(const NPCRef& npc, std::string_view text,
                                                         const std::vector<std::string>& labels,
                                                         std::optional<std::string> title) = 0;
};

// The values the dialogue conditions are tested against, collected afresh for each test.
struct TalkContext {
  std::int64_t cls = 0, gender = 0, level = 0, reborn = 0, npc_id = 0;
  Json state = Json::object();   // TalkLink::condition_state()
  Json events = Json::object();  // TalkHost::event_view()
};

// The quest log's part of each placeholder filling, in the order the page filling calls them.
enum class Expander {
  suspects,
  errand,
  treasure,
  hunt,
  fetch,
  events,
  mentor,
  forging,
  mute,
  pet_bond,
  pet_defile,
  pvp,
  deific,
  deific_board
};

// Rules other modules own: the dialogue conditions and the quiz (evaluated over quest_log()),
// quest accept and advance (refused here: no quest log takes them), the placeholders,
// rumour lines and the guild tables.
class TalkRules {
 public:
  virtual ~TalkRules() = default;
  // The `node` of the first start rule whose conditions hold; nothing when none holds or
  // the first that holds names no page.
  virtual std::optional<std::string> resolve_start(const Json& dialogue, const TalkContext& ctx);
  // The page's choices whose conditions hold, in page order.
  virtual std::vector<Json> visible_choices(const Json& node, const TalkContext& ctx);
  // Each `quiz` choice becomes one choice per answer of its quest's question.
  virtual std::vector<Json> expand_quiz(std::vector<Json> choices);
  // Each says whether the step was taken (or asked of the server); false while nothing
  // can take it, so that no success line follows.
  virtual bool accept(std::int64_t quest_id);
  virtual bool advance(std::int64_t quest_id, std::int64_t answer);
  // One quest-log placeholder step: the text with that step's placeholders filled from
  // quest_log() and session().
  virtual std::string expand(Expander which, std::string text);
  // The quest log the conditions, quiz lines and placeholders read (an empty one here) and
  // the session the placeholders read (none here).
  virtual const quests::QuestLog& quest_log() const;
  virtual const net::Session* session() const { return nullptr; }
  // What a listener says of a rumour: the rumour table's line, else the general line.
  virtual std::string rumor_line(std::int64_t item, std::string_view name);
  // The shown name of an item type.
  virtual std::string item_name(std::int64_t item_type);
  // Display names of the blessing rows and of the gods, by index.
  virtual std::vector<std::string> row_names() const;
  // The gods' names from the guild rules' table ("God of War"), by index.
  virtual std::vector<std::string> god_names() const;
};

// ---- Placeholders ---------------------------------------------------------------------

// `n` in decimal with a comma between each group of three digits from the right.
std::string commas(std::int64_t n);
// Whole seconds as minutes ":" two-digit seconds (no hour field).
std::string clock(std::int64_t seconds);
// A page text with every placeholder it knows filled from the link and the rules.
std::string expand_records(std::string text, const TalkLink& link, TalkRules& rules);

// ---- The conversation --------------------------------------------------------------------

// The held context of a fight started from a page: its end opens win_goto or lose_goto.
// The held context of a page whose request is answered later: the NPC and the pages
// its answer opens.
struct PageContext {
  NPCRef npc;
  std::optional<Json> accept_goto, refuse_goto;
  Json reason_goto = Json::object();
};
// The hand-over window's context: the pages of the hand-over's answer.
struct GiveContext {
  NPCRef npc;
  std::optional<Json> accept_goto, refuse_goto, full_goto, outcome_goto;
};

struct FightContext {
  NPCRef npc;
  std::int64_t fight = 0;
  std::optional<Json> win_advance_quest, win_goto, lose_goto;
};

// The test a choice key is tested with: present (there, whatever its value) or set
// (there with a value that counts as true).
bool present(const Json& record, std::string_view key);
bool is_set(const Json& record, std::string_view key);
// Whether a value counts as true: not nothing, false, 0, or an empty text, list or map.
bool truth(const Json& value);

class NpcTalk {
 public:
  NpcTalk(TalkHost& host, TalkLink& link, TalkRules& rules);
  ~NpcTalk();
  NpcTalk(const NpcTalk&) = delete;
  NpcTalk& operator=(const NpcTalk&) = delete;

  // ---- Opening (a click on an NPC, a page link, a follow-up page)
  void _open_dialog(NPCRef npc);
  // The NPC is taken by value: callers pass _dialog_npc, which this resets.
  void _open_node(NPCRef npc, const std::string& node_key);
  void _open_rumor(NPCRef npc, const Rumor& rumor);
  // The reveal box of the ticket in `slot` (GAMBLE_SLOT: a gamble) in place of the open
  // box; false when the host has none.
  bool show_lottery(std::int64_t slot, std::string_view title);
  // A page without an NPC (a teleport scroll's box), titled `title`.
  void open_page(const std::string& title, const Json& page);
  std::string _messenger_node(const NPCRef& npc) const;
  // Seconds of a monotonic clock.
  static double _now_s();
  void _close_dialog();
  bool open() const { return dialog != nullptr; }
  // A box of no NPC titled `title`, asking `text`, with a line per choice record (its
  // "label"); a pick is dispatched like any page's.
  void ask(std::string title, std::string text, std::vector<Json> choices);
  // The same with a speaker (nothing: none) and a title (nothing: the speaker's name).
  // Escape never picks a choice that must not be taken by mistake (see escape_guard).
  void open_box(NPCRef npc, std::optional<std::string> title, std::string text, std::vector<Json> choices);

  // ---- Pages and picks
  std::string _expand_records(const std::string& text) { return expand_records(text, link_, rules_); }
  // Acts on the picked line. A data fault of the record is logged and closes the box.
  void _dialog_picked(int index);
  // The NPC's hand-over of an item spec: a {"type", "qty"} map or a list of them.
  void _give_item(const Json& spec);

  // ---- The world screen's routing: while a box is open every event it gets is the
  // box's (the answer is true), and a picked line is dispatched.
  bool handle_event(const Event& event);
  void draw(SDL_Surface* surface);

  // ---- State
  std::unique_ptr<dialog::DialogWindow> dialog;
  NPCRef _dialog_npc;
  std::vector<Json> _dialog_choices;
  std::string _dialog_text_raw;
  std::vector<std::string> _dialog_labels;
  // The open box's own title (nothing: the speaker's name).
  std::optional<std::string> _dialog_title;
  std::optional<FightContext> _fight_ctx;
  std::optional<GiveContext> _give_ctx;
  std::optional<PageContext> _forge_ctx;
  // The messenger NPC and the time of the last item handed to him.
  std::optional<std::pair<NPCRef, double>> _rumor_give_npc;
  // A gamble's follow-up pages.
  struct GambleContext {
    NPCRef npc;
    std::optional<Json> win_goto, lose_goto;
  };
  std::optional<GambleContext> _gamble_ctx;
  std::optional<PageContext> _reborn_ctx;
  // The session counters last acted on (-1: never looked).
  std::int64_t _guild_seen = -1, _forging_seen = -1, _mute_seen = -1;
  // Boxes waiting for a moment with no talk box and no fight: the Messenger's, and the
  // Survival Test's after a won round (the latest state replaces an earlier one).
  bool _messenger_due = false;
  std::optional<rules::survival::State> _survival_offer;
  // The page an answer named while another box was up: it opens once that box is
  // answered, so the box that came in the meantime keeps its own choice.
  struct DuePage {
    NPCRef npc;
    Json page;
  };
  std::optional<DuePage> _answer_due;
  // A crystal's roll whose box was closed without a pick (the server keeps the roll): the
  // box is offered again `roll_again_s` seconds later, until a pick or the next roll.
  struct KeptBox {
    std::optional<std::string> title;
    std::string text;
    std::vector<Json> choices;
    double due = 0.0;
  };
  std::optional<KeptBox> _kept_roll;
  double roll_again_s = ROLL_AGAIN_SECONDS;

  // ---- Answers, taken when the talk box's frames arrive: the hand-over and pet-rebirth
  // answers first, then the shop, sale, gem, forge, guild and rename answers, in that order.
  void take_hand_over_answers();
  void take_service_answers();
  void _take_give_results();
  void _take_pet_reborn();
  void _take_shop_notices();
  void _take_sell_notices();
  void _take_gem_results();
  void _take_forge_results();
  void _take_guild_results();
  void _take_rename_answers();
  void _take_rumor_codes();
  void _take_survival();
  void _open_waiting_box();
  void _request_pet_reborn(const Json& choice);
  // The name of an NPC of the zone by id; "The NPC" when there is none.
  std::string _npc_name(std::int64_t npc_id) const;
  // Takes the held context and opens the page its answer names.
  void _answer_page(std::optional<PageContext>& slot, bool ok, std::optional<std::string_view> reason);
  // Opens an answer's page now, or holds it while a box is open (the latest answer wins).
  void _open_answer(const NPCRef& npc, const std::optional<Json>& page);
  // Rebuilds the open NPC page from its raw text when the text holds one of `keys`.
  void _refresh_page(std::span<const std::string_view> keys);

  // ---- Service windows at the NPC
  void _open_give_window(const Json& choice);
  void _open_buy_window(const Json& choice);
  void _open_sell_window(bool dispose = false);
  void _open_gem_window(const Json& choice);
  void _open_gear_making();
  void _open_holy_window(std::int64_t service = HOLY_ROLL);
  void _open_forge_window(std::optional<Json> line = std::nullopt);
  void _open_guild_window(std::string_view key);
  void _request_forge_join(const Json& choice);
  // Holds the page context of `choice` at the NPC talked to and closes the box; false
  // (nothing changed) without an NPC.
  bool _hold_page(std::optional<PageContext>& slot, const Json& choice);
  static std::int64_t _held_npc_id(const std::optional<PageContext>& ctx);

  // The rows of the dispatch that later modules fill: (key family) -> handler. A family
  // whose handler is not installed logs that it is not built yet and closes the box.
  using Family = std::function<void(const Json& record)>;
  std::map<std::string, Family, std::less<>> families;

 private:
  TalkContext context(const NPCRef& npc) const;
  // The families built here, installed into `families` at construction.
  void install_social();
  void survival(const Json& r);
  void divorce(const Json& r);
  void wedding(const Json& r);
  void rumor_vote(const Json& r);
  void rumor_then(const Json& r);
  void trade_answer(const Json& r);
  void pet_stone(const Json& r);
  void unmute(const Json& r);
  void pet_defile(const Json& r);
  void install_services();
  void install_items();
  void tell_window(std::string_view key, const ui::ServiceAnswer& answer);
  void show_words(const std::string& text);
  void open_page(const NPCRef& npc, const std::optional<Json>& key);
  // The box of the open page, built from the NPC, the filled text and the labels.
  void build_box(const std::string& filled);
  void use_wanted(const Json& r);
  // Whether bag slot `slot` still holds the record's `item_type` (the type it held when the
  // box opened); logs `what` and answers false when it is empty, holds another type, or
  // the record names no type.
  bool still_held(const Json& r, std::int64_t slot, std::string_view what) const;
  void store_pick(const Json& r);
  void lottery_next();
  void timed_event(const Json& r);
  bool gamble_follow_up();
  void holy(const Json& r);
  void guild_action(std::int64_t action, std::int64_t arg = 0);
  void guild_gods(const Json& r);
  void guild_war(const Json& r);
  void bank(const Json& r);
  void ingot_buy(const Json& r);
  // Steps shared by the window openers: the NPC noted, the box closed, the window put on
  // screen and told its NPC.
  void open_service_window(std::string_view key, ui::NpcService service, bool tell = true);
  void stop_player();
  // The dispatch proper; throws for a value that does not have its key's form.
  void pick(const Json& record);
  void family(std::string_view name, const Json& record);
  // Its steps, in order: the social, pet and character families (true: one took the
  // record), a solo quest asked for in a party (true: refused), the quest's accept and
  // advance with the choice's notice (true: what it asked for cannot happen), the heal
  // and the hand-over, the service families, a fight, the page link.
  bool _route_social(const Json& r);
  bool _refuse_solo_in_party(const Json& r);
  bool _take_quest_choice(const Json& r);
  void _heal_and_give(const Json& r);
  bool _route_service(const Json& r);
  bool _start_fight(const Json& r);
  void _follow_page_link(const Json& r, bool failed);
  std::int64_t npc_id() const;

  TalkHost& host_;
  TalkLink& link_;
  TalkRules& rules_;
};

// A value of a choice record as an integer (a number or numeric text); throws
// core::ValueError naming the key for anything else.
std::int64_t int_of(const Json& record, std::string_view key);

}  // namespace ks2::client::world::talk
