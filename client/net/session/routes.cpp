// The routing table's rows, one for each message the session reads, grouped by family.
#include "client/net/session/routes.h"

#include <array>

#include "client/net/session/consts.h"

namespace ks2::client::net::session {

namespace {

using enum Taker;

constexpr std::array ROUTES{
    // ---- Getting in: the hello, the log-in, the accounts, the guard and content sync.
    Route{OP_HELLO, SUB_HELLO_ECHO, "state (the log-in follows)", Session},
    Route{OP_HELLO, SUB_HELLO_MYSTERY, "nothing (ignored)", Session},
    Route{OP_LOGIN, SUB_MYSTERY_ACK, "state (the account step follows)", Session},
    Route{OP_AUTH, SUB_AUTH_REGISTER_ACK, "auth answers", Session},
    Route{OP_AUTH, SUB_AUTH_LOGIN_ACK, "auth answers, the roster's request", Session},
    Route{OP_AUTH, SUB_AUTH_VERIFY_ACK, "auth answers", Session},
    Route{OP_AUTH, SUB_AUTH_RESEND_ACK, "auth answers", Session},
    Route{OP_AUTH, SUB_AUTH_RESET_REQ_ACK, "auth answers", Session},
    Route{OP_AUTH, SUB_AUTH_RESET_ACK, "auth answers", Session},
    Route{OP_AUTH, SUB_AUTH_TOKEN_ACK, "the saved token", Session},
    Route{OP_AUTH, SUB_AUTH_ACCOUNT, "developer", Session},
    Route{OP_GUARD, std::nullopt, "nothing (the guard's frames are taken and ignored)", Session},
    Route{OP_CONTENT, SUB_CONTENT_DATA, "the synced NPC file", Session},
    Route{OP_CONTENT, SUB_CONTENT_FILE, "the synced files", Session},
    // ---- 0x03 the roster, the character's place.
    Route{OP_WORLD, SUB_CHARLIST, "characters", Session},
    Route{OP_WORLD, SUB_CHAR_DELETE_ACK, "the delete answer (the roster, the world's delete wait)", Session},
    Route{OP_WORLD, SUB_SELECT_REFUSED, "the selection's refusal", Session},
    Route{OP_WORLD, SUB_CREATE_REFUSED, "the creation's refusal", Session},
    Route{OP_WORLD, SUB_RENAME_ANSWER, "rename_answers", Talk},
    Route{OP_WORLD, SUB_LOCATION_STATE, "location, the relocation", Relocation},
    // ---- 0x03 the social world.
    Route{OP_WORLD, SUB_PLAYER_HERE, "presence", Field},
    Route{OP_WORLD, SUB_PLAYER_GONE, "presence", Field},
    Route{OP_WORLD, SUB_PARTY_STATE, "party, party_version", Party},
    Route{OP_WORLD, SUB_PARTY_NOTICE, "party_notices", Party},
    Route{OP_WORLD, SUB_TRADE_NOTICE, "trade_notices", Trade},
    Route{OP_WORLD, SUB_TRADE_STATE, "trade, trade_version", Trade},
    Route{OP_WORLD, SUB_EVENT_STATE, "events, events_version", QuestLog},
    Route{OP_WORLD, SUB_SEASON, "season_flags", Field},
    Route{OP_WORLD, SUB_EVENT_SPAWNS, "spawn sets, spawns_version", QuestLog},
    Route{OP_WORLD, SUB_SURVIVAL_STATE, "survival_states", Talk},
    Route{OP_WORLD, SUB_VENDOR_MINE, "vendor (our own stall)", Mirror},
    Route{OP_WORLD, SUB_VENDOR_STALL, "the browsed stall", Mirror},
    Route{OP_WORLD, SUB_VENDOR_ANSWER, "vendor_answers", Vendor},
    Route{OP_WORLD, SUB_DEIFIC_BOARD, "the deific board", Mirror},
    Route{OP_WORLD, SUB_ZADUD_HINT, "the hint, zadud_version", QuestLog},
    Route{OP_WORLD, SUB_PVP_BOARD, "the duel board", Mirror},
    Route{OP_WORLD, SUB_PVP_NOTICE, "pvp_notices", Duel},
    Route{OP_WORLD, SUB_SCROLL_MARK, "scroll_marks, scroll_mark_version", ScrollMarks},
    Route{OP_WORLD, SUB_POST_RESULT, "post_results", Mirror},
    Route{OP_WORLD, SUB_POST_LIST, "postbox, postbox_fresh", Friends},
    Route{OP_WORLD, SUB_FRIEND_LIST, "friends", Mirror},
    Route{OP_WORLD, SUB_FRIEND_NOTICE, "friend_notices", Friends},
    Route{OP_WORLD, SUB_FRIEND_MAIL, "friend_mail", Friends},
    Route{OP_WORLD, SUB_FRIEND_INFO, "friend_info", Mirror},
    Route{OP_WORLD, SUB_MARRY_RESULT, "marriage_results", Marriage},
    Route{OP_WORLD, SUB_WEDDING, "the wedding", Mirror},
    Route{OP_WORLD, SUB_SPOUSE, "the spouse", Mirror},
    Route{OP_WORLD, SUB_FRIEND_SEARCH_RESULT, "friend_search", Mirror},
    Route{OP_WORLD, SUB_FRIEND_HISTORY, "friend_history", Mirror},
    Route{OP_WORLD, SUB_FIREWORKS, "fireworks", Fireworks},
    // ---- 0x04 quests and NPC talk.
    Route{OP_QUEST, SUB_GIVE_TO_NPC_RESULT, "give_results", Talk},
    Route{OP_QUEST, SUB_QUEST_STATE, "the quest snapshot", QuestLog},
    Route{OP_QUEST, SUB_QUEST_QUIT_ANSWER, "quest_quits", QuestLog},
    Route{OP_QUEST, SUB_QUEST_REWARD, "quest_rewards", Rewards},
    Route{OP_QUEST, SUB_QUEST_RECORDS, "quest records", Mirror},
    Route{OP_QUEST, SUB_QUEST_PICKS, "quest picks", QuestLog},
    Route{OP_QUEST, SUB_QUEST_TREASURE, "treasure spots", QuestLog},
    // The windows read the forging table and the mute state as they draw; the talk box
    // refreshes an open page that shows their figures.
    Route{OP_QUEST, SUB_QUEST_FORGING, "the forging table, forging_version", Talk},
    Route{OP_QUEST, SUB_RUMORS, "rumors, rumor_codes", Talk},
    Route{OP_QUEST, SUB_RUMORS_MINE, "my rumors, my_rumors_version", QuestLog},
    Route{OP_QUEST, SUB_MUTE_STATE, "the mute state, mute_version", Talk},
    Route{OP_QUEST, SUB_FORGE_RESULT, "forge results", Talk},
    Route{OP_QUEST, SUB_MENTOR_STATE, "mentor, mentor_version", Mentor},
    Route{OP_QUEST, SUB_ENLIST_ACK, "enlist reasons", Enlist},
    Route{OP_QUEST, SUB_REDEEM_ACK, "redeem reasons", Redeem},
    // ---- 0x05 status, pets, skills, titles; 0x0d vitals.
    Route{OP_STATUS_TABLE, SUB_STATUS_TABLE, "status", Mirror},
    Route{OP_STATUS_TABLE, SUB_PET_LIST, "pets", Mirror},
    Route{OP_STATUS_TABLE, SUB_PET_SKILL_TABLE, "pet skills", Mirror},
    Route{OP_STATUS_TABLE, SUB_PET_REBORN_ACK, "pet rebirth answers", Talk},
    Route{OP_STATUS_TABLE, SUB_STONE_ROLL, "pet_rolls", PetStones},
    Route{OP_STATUS_TABLE, SUB_STONE_ACK, "pet_stone_acks", PetStones},
    Route{OP_STATUS_TABLE, SUB_CHAR_REBORN_ACK, "reborn reasons", Reborn},
    Route{OP_STATUS_TABLE, SUB_SKILL_TABLE, "skills", Mirror},
    Route{OP_STATUS_TABLE, SUB_SKILL_UPGRADE_ACK, "skill answers", Mirror},
    Route{OP_STATUS_TABLE, SUB_TITLES, "titles", Mirror},
    Route{OP_VITALS, SUB_VITALS_HP, "vitals", Mirror},
    Route{OP_VITALS, SUB_VITALS_MP, "vitals", Mirror},
    Route{OP_VITALS, SUB_VITALS_GOLD, "gold, gold_moves", Gold},
    // ---- 0x06 the guild and its war.
    Route{OP_GUILD, SUB_WAR_STATE, "the war line", Field},
    // The windows read the guild as they draw; the talk box refreshes an open page that
    // shows the guild's figures.
    Route{OP_GUILD, SUB_GUILD_STATE, "guild, guild_version", Talk},
    Route{OP_GUILD, SUB_GUILD_ROSTER, "guild_roster, guild_version", Talk},
    Route{OP_GUILD, SUB_GUILD_RESULT, "guild results", Talk},
    Route{OP_GUILD, SUB_GUILD_LIST, "the guild list", Mirror},
    // ---- 0x07 the bag and items; 0x0a the NPC shop.
    Route{OP_STATUS, SUB_INVENTORY, "inventory", Mirror},
    Route{OP_STATUS, SUB_INVENTORY_DELTA, "inventory, used_items", UsedItems},
    Route{OP_STATUS, SUB_SHOP_STOCK, "shop_stock", Talk},
    Route{OP_STATUS, SUB_EQUIPMENT, "equipment", Mirror},
    Route{OP_STATUS, SUB_EQUIP_REFUSE, "equip_notices", Equip},
    Route{OP_STATUS, SUB_EFFECTS, "effects", Mirror},
    Route{OP_STATUS, SUB_LOTTERY_RESULT, "lottery", Mirror},
    Route{OP_STATUS, SUB_INGOTS, "ingots", Mirror},
    Route{OP_STATUS, SUB_GEM_RESULT, "gem results", Talk},
    Route{OP_STATUS, SUB_SOCKETS, "sockets", Mirror},
    Route{OP_STATUS, SUB_HOLY_LINES, "holy lines", Mirror},
    Route{OP_STATUS, SUB_BAG_STONES, "bag stones", Mirror},
    Route{OP_STATUS, SUB_SHAPE, "the shape worn", Mirror},
    Route{OP_STATUS, SUB_CONTAINER, "containers", Containers},
    Route{OP_STATUS, SUB_RESERVE, "the reserve", Mirror},
    Route{OP_STATUS, SUB_SACK_STATE, "sacks", Mirror},
    Route{OP_STATUS, SUB_BANK_STATE, "the bank", Mirror},
    Route{OP_SHOP, SUB_BUY_RESULT, "shop_notices", Talk},
    Route{OP_SHOP, SUB_SELL_RESULT, "sell_notices", Talk},
    // ---- 0x0c fights.
    Route{OP_ACTION, SUB_FIGHT_START, "fight_events", Fight},
    Route{OP_ACTION, SUB_FIGHT_ROUND, "fight_events", Fight},
    Route{OP_ACTION, SUB_FIGHT_END, "fight_events, the held spoils", Fight},
    Route{OP_ACTION, SUB_FIGHT_REFUSE, "fight_events", Fight},
    Route{OP_ACTION, SUB_FIGHT_JOIN, "fight_events", Fight},
    Route{OP_ACTION, SUB_FIGHT_AWAY, "fight_events", Fight},
    Route{OP_ACTION, SUB_FIGHT_FACE, "fight_events", Fight},
    Route{OP_ACTION, SUB_FIGHT_WATCHERS, "fight_events", Fight},
    Route{OP_ACTION, SUB_FIGHT_WATCH, "fight_events", Fight},
    // ---- 0x0f chat.
    Route{OP_CHAT, SUB_CHAT_LINE, "chat_lines", Chat},
    Route{OP_CHAT, SUB_CHAT_LINK, "chat_links", Mirror},
    Route{OP_CHAT, SUB_CHAT_NOTICE, "gm_notices", Friends},
    Route{OP_CHAT, SUB_CHAT_TICKER, "ticker_queue", Ticker},
    Route{OP_CHAT, SUB_CHAT_TIME, "the server clock", Mirror},
};

constexpr std::array<std::string_view, TAKERS> TAKER_NAMES{
    "talk",       "quest log",  "rebirth",    "enlist",  "redeem",   "mentor",     "chat",
    "rewards",    "pet stones", "containers", "party",   "equip",    "used items", "scroll marks",
    "trade",      "vendor",     "duel",       "friends", "marriage", "fireworks",  "fight",
    "relocation", "gold",       "ticker",     "field",   "mirror",   "session"};

}  // namespace

std::string_view taker_name(Taker taker) noexcept {
  const auto i = static_cast<std::size_t>(taker);
  return i < TAKER_NAMES.size() ? TAKER_NAMES[i] : std::string_view("?");
}

std::span<const Route> routes() {
  return ROUTES;
}

const Route* find_route(std::uint16_t op, std::uint16_t sub) noexcept {
  const Route* family = nullptr;
  for (const Route& r : ROUTES) {
    if (r.op != op) continue;
    if (r.sub == sub) return &r;
    if (!r.sub) family = &r;
  }
  return family;
}

}  // namespace ks2::client::net::session
