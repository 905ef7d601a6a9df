// The request families served through the router, each a file of this folder with the
// rows it fills the table with.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "server/serve/router.h"

namespace ks2::server::serve {

// The refusal of a service asked of an NPC that does not offer it, or of none in reach.
inline constexpr std::string_view NOT_WORKED_HERE = "Nobody here does that work.";
// The refusal of a guild clerk's or Secretary's request away from one (guilds.cpp).
inline constexpr std::string_view NO_GUILD_DESK_HERE = "Nobody here keeps the guild rolls.";
// The refusal of a quest item thrown away at an NPC that does not take them (items.cpp).
inline constexpr std::string_view NOT_TAKEN_HERE = "Nobody here takes quest items.";

// The gem master's, the Holy Enchanter's and the forger's services (crafting.cpp).
std::span<const Row> crafting_rows();
// What the client is told of the crafting when the character enters the world: its
// forging state, the Holy lines and the seated gems, from the stored record.
void crafting_entry(Session& s, Context& ctx);

// The Nurse's heal on the stored bars (vitals.cpp).
std::span<const Row> vitals_rows();

// The quest log's give-up on the stored log (quests.cpp).
std::span<const Row> quest_rows();

// An item used from the bag, a stack dropped and a quest item thrown away at a Buyer, on
// the stored bag and bars (items.cpp).
std::span<const Row> item_rows();

// The status and skill tables, the attribute points, the skill upgrades, the Item Mall and
// the rebirth on the stored record (growth.cpp).
std::span<const Row> growth_rows();

// The letters on the stored mailbox, bag and purse (post.cpp), and the mailbox push the
// character is told at its entry into the world.
std::span<const Row> post_rows();
void post_entry(Session& s, Context& ctx);
// The stored mute state a character is told at its entry.
void chat_entry(Session& s, Context& ctx);
// A player's rename, told to every store that keeps the name (names.cpp).
std::span<const Row> name_rows();

// The pet table, point buys, commands, renames and the Defiler's picks on the stored pets
// (pets.cpp), and a title worn (titles.cpp).
std::span<const Row> pet_rows();
std::span<const Row> title_rows();
// A Magical Crystal's roll picked on the pair kept on the stored character (stones.cpp);
// the crystal's box of a rolled pair, with what the stored battle pet and bag allow of it;
// and the box of a roll that still waits for its pick, told at the character's entry.
std::span<const Row> stone_rows();
Answer crystal_box(accounts::CharacterStore& chars, const std::string& identity, std::int64_t char_id,
                   const core::Json& pair);
void crystal_entry(Session& s, Context& ctx);
// A dialogue fight's prize of one Magical Crystal `crystal_type`, dealt and rolled in the
// fighter's stored bag (accounts/prize_crystal): the fighter is told its bag and the roll's box.
Context::Prize crystal_prize(std::int64_t crystal_type);

// The bag's requests and the sacks (bag.cpp), the NPC shops' purchases and the Buyer's
// sale (shop.cpp; the sale rides the disposal's pair, items.cpp), and the Vault (bank.cpp).
std::span<const Row> bag_rows();
std::span<const Row> shop_rows();
void shop_sale(Session& s, Context& ctx, std::int64_t qty, std::int64_t slot);
std::span<const Row> bank_rows();
// The Vault's state push as stored (saved gold, PIN, the visit, the pieces), told at the
// character's entry.
void bank_entry(Session& s, Context& ctx);
// The NPC shops' stock, the own vendor shop and the stalls (market.cpp).
std::span<const Row> market_rows();

// The hello, the log-in by password or token, the registration, the e-mail codes (a code
// that could not be mailed: NOT_MAILED_LINE), the saved log-in's token and the identity
// frame on the account store (door.cpp); the character list, a character
// made, chosen and deleted on the character store (roster.cpp).
inline constexpr std::string_view NOT_MAILED_LINE =
    "The code could not be mailed just now. Please ask again.";
inline constexpr std::string_view NOT_YOURS_LINE = "That character is not on this account.";
std::span<const Row> door_rows();
std::span<const Row> roster_rows();

// The Christmas pieces (christmas.cpp) and the mines' Pickaxe (mines.cpp) used from the bag,
// served on the item use's row (items.cpp): whether a type is theirs, and its use of the
// request's slot. `mines_moved`: the Pickaxe matched to the map the server holds the
// character on (handed on a mine map, taken back off the mines), by the program that owns
// the connection when the map changes; its answers go to `ctx.out`.
bool christmas_piece(std::int64_t type);
void christmas_use(Session& s, Context& ctx, std::int64_t slot);
bool mine_tool(std::int64_t type);
void mine_swing(Session& s, Context& ctx);
void mines_moved(Session& s, Context& ctx);
// A shape whose minutes are over taken off the character in play by `accounts/shapes`'
// `expire_shape` and the shape push sent (items.cpp), by the program that owns the
// connection as its clock runs; nothing while the shape has minutes left or none is worn.
void shape_expired(Session& s, Context& ctx);
// The bars' reserve and the shape worn (none: file 0) as stored, told at the character's
// entry (items.cpp).
void reserve_shape_entry(Session& s, Context& ctx);
// A Carnelian handed to the Workshop's NPC who combines them (crafting.cpp): whether a type
// is one, and the combine of its grade (three of them and the fee into one of the next).
bool carnelian(std::int64_t type);
void carnelian_combine(Session& s, Context& ctx, std::int64_t type);
// A Gem Sack used at a Mine Manager (its target): the gems identified (mine_manager.cpp).
bool mine_manager_use(std::int64_t type, std::int64_t target);
void identify_at_manager(Session& s, Context& ctx, std::int64_t slot, std::int64_t npc);

// A firework (firework.cpp) and a pack (packs.cpp) used from the bag, served on the item use's
// row (items.cpp): whether a type is one, and its use of the request's slot. A firework lit
// is shown to every character in play on the user's map (0x03/0x90) at the spot the server
// holds it on; a pack opens into the stacks it holds.
bool firework_item(std::int64_t type);
void firework_use(Session& s, Context& ctx, std::int64_t slot);
bool pack_item(std::int64_t type);
void pack_use(Session& s, Context& ctx, std::int64_t slot);

// The location request and save, the position tick, the teleport and the NPC talk on the
// world record's held spot (movement.cpp).
std::span<const Row> movement_rows();

// Redeems, stakes and their claims, rumour votes and event requests (events.cpp, events.h).
std::span<const Row> event_rows();
// The Survival Test's start, going on and claim on the stored run (survival.cpp); at the
// world entry, the stored run's state.
std::span<const Row> survival_rows();
void survival_entry(Session& s, Context& ctx);
// A click on a timed event's spawn on the world's board (spawns.cpp); `spawns_look`, the
// board's look at the calendar and its spawns pushed to the players in play whose map or
// view moved, by the program that owns the connections about once a tick.
std::span<const Row> spawn_rows();
void spawns_look(Session& s, Context& ctx);

// The friends window's requests (friends.cpp) and the chat's SAY (chat.cpp), on the friend
// store and the players in play.
std::span<const Row> friend_rows();
std::span<const Row> chat_rows();
// The enlist officer's pact on the stored records (mentor.cpp).
std::span<const Row> mentor_rows();

// The orders and acknowledgements of the battle engine's fights on the fights registry
// (fight.cpp).
std::span<const Row> fight_rows();
// Challenges, the challenge setting and watches of players in play (duel.cpp).
std::span<const Row> duel_rows();

// The guild desks' requests, the Guild War's and the mines' line, and the guild information
// on the guild store (guilds.cpp). `war_look`: the war's look at its clock (its steps due,
// each fighter's phase told, the round's end sending it home), asked by the program that
// owns the connections at each connection's tick: the first ask past a second's wait walks
// the players in play once for everybody, the others do nothing; what it tells goes to
// the players in play.
std::span<const Row> guild_rows();
void war_look(Session& s, Context& ctx);
// The mine rule's refusal of a move of the character into map `map` (a teleport, a winged
// scroll's return), or nothing; a program that keeps no guild rolls keeps the guild mines
// shut (movement.cpp). Inside the loop.
std::optional<std::string> mine_refusal(const Session& s, Context& ctx, std::int64_t map);

// The trades and gives between players in play, and the gift to an NPC (trade.cpp).
std::span<const Row> trade_rows();
// What an NPC hands over as its dialogue opens a page or takes a choice (gifts.cpp).
std::span<const Row> gift_rows();

// The party requests on the parties of the players in play (party.cpp).
std::span<const Row> party_rows();
// `leave`, the character's going out of play (which takes it out of its party, and a
// leader's party apart), and the fresh records of the members whose party flag that changed
// told to the others on their maps (party.cpp). Inside the loop.
void party_left_play(Context& ctx, std::int64_t character, const std::function<void()>& leave);
std::span<const Row> marriage_rows();  // the church's weddings, celebrations and divorces (marriage.cpp)

// The administration requests and the developer character's command lines, behind the
// administration gate (admin.cpp). `admin_command`: a typed line that is one of those
// commands, served (or refused with ADMIN_REFUSED_LINE) and answered with what it changed
// and a System line; nothing for any other line. Inside the loop.
inline constexpr std::string_view ADMIN_REFUSED_LINE = "Only a developer account may do that.";
std::span<const Row> admin_rows();
std::optional<std::vector<Answer>> admin_command(Session& s, Context& ctx, std::string_view text);
// The developer character's /addword WORD and /removeword WORD: the word filter's live list
// edited (rules/chat/filter), told on a System line (a refusal the list's own, a file that
// cannot be written a line of its own); refused with ADMIN_REFUSED_LINE behind the gate;
// nothing for any other line. Outside the loop: the list is a file of its own.
std::optional<std::vector<Answer>> live_word_command(Session& s, Context& ctx, std::string_view text);
// The same commands given by the server's operator for a character of `identity` (no gate:
// the operator's own tools): `verb` without its slash, `numbers_text` its words. What it
// changed (the pushes a player in play reads), the line that says so, whether the player's
// connection is to end (a rebirth), and whether it was done; nothing for an unknown verb.
// Inside the loop.
struct AdminOrder {
  std::vector<Answer> out;
  std::string line;
  bool close = false;
  bool ok = false;
};
std::optional<AdminOrder> admin_order(accounts::CharacterStore& store, std::int64_t character,
                                      std::string_view identity, std::string_view verb,
                                      std::string_view numbers_text);
// Every command's usage line ("/tier <1, 2 or 4>", ...).
std::vector<std::string_view> admin_order_usages();
// The operator's orders over the whole character store, which name no character:
// "holy-upkeep" (every stored Holy piece brought to the current Holy rules,
// accounts/holy_upkeep). What it did, one line each and a count last, and whether it was done
// (false: its change could not be written, and nothing changed); nothing for an unknown verb.
// Inside the loop.
struct StoreOrder {
  std::string text;
  bool ok = false;
};
std::optional<StoreOrder> store_order(accounts::CharacterStore& store, std::string_view verb);
// Every such order's verb.
std::vector<std::string_view> store_order_verbs();

// A request family: the file of this folder that holds its table, and the table.
struct Family {
  std::string_view file;
  std::span<const Row> (*rows)();
};
// Every family, in the order the router adds them (handlers/families.cpp): the one list of
// the tables.
std::span<const Family> families();
// Every family's rows into `router`.
void add_families(Router& router);

}  // namespace ks2::server::serve
