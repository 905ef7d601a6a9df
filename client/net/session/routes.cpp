// The frame table: a row for each message the session reads, grouped by family, and the
// index the dispatch looks a frame's row up in.
#include "client/net/session/routes.h"

#include <algorithm>
#include <array>
#include <vector>

#include "client/net/session.h"
#include "client/net/session/consts.h"
#include "client/net/session/families.h"
#include "proto/messages.h"

namespace ks2::client::net::session {

namespace {

// A reader that is a member function of the session.
template <bool (Session::*Read)(const QKFrame&)>
bool member(Session& s, const QKFrame& f) {
  return (s.*Read)(f);
}

// The reader of the frames the session takes and does nothing with.
bool ignored(Session&, const QKFrame&) {
  return true;
}

constexpr std::array<std::string_view, TAKERS> TAKER_NAMES{
    "talk",       "quest log",  "rebirth",    "enlist",  "redeem",   "mentor",     "chat",
    "rewards",    "pet stones", "containers", "party",   "equip",    "used items", "scroll marks",
    "trade",      "vendor",     "duel",       "friends", "marriage", "fireworks",  "fight",
    "relocation", "gold",       "ticker",     "field",   "mirror",   "session"};

std::size_t table_min(const Route& row) noexcept {
  if (row.any_length || !row.sub) return 0;
  const proto::Message* m = proto::find_message(row.op, *row.sub);
  return m ? std::size_t{m->min_body} : 0;
}

constexpr std::uint32_t key_of(std::uint16_t op, std::uint16_t sub) {
  return (std::uint32_t{op} << 16) | sub;
}

// The rows by pair, and the whole-family rows by operation, built once.
struct Index {
  std::vector<std::pair<std::uint32_t, Routed>> pairs;
  std::vector<std::pair<std::uint16_t, Routed>> families;
};

const Index& index() {
  static const Index built = [] {
    Index out;
    for (const Route& r : routes()) {
      const Routed routed{&r, table_min(r)};
      if (r.sub) {
        out.pairs.emplace_back(key_of(r.op, *r.sub), routed);
      } else {
        out.families.emplace_back(r.op, routed);
      }
    }
    std::ranges::sort(out.pairs, {}, &std::pair<std::uint32_t, Routed>::first);
    std::ranges::sort(out.families, {}, &std::pair<std::uint16_t, Routed>::first);
    return out;
  }();
  return built;
}

template <typename Key>
const Routed* search(const std::vector<std::pair<Key, Routed>>& rows, Key key) {
  const auto it = std::ranges::lower_bound(rows, key, {}, &std::pair<Key, Routed>::first);
  return it != rows.end() && it->first == key ? &it->second : nullptr;
}

}  // namespace

std::string_view taker_name(Taker taker) noexcept {
  const auto i = static_cast<std::size_t>(taker);
  return i < TAKER_NAMES.size() ? TAKER_NAMES[i] : std::string_view("?");
}

std::span<const Route> routes() {
  using enum Taker;
  using A = AccountState;
  constexpr bool ANY = true;
  static constexpr std::array ROUTES{
      // ---- Getting in: the hello, the log-in, the accounts, the guard and content sync.
      // The hello's echo and the log-in's answer (OP_LOGIN) move the connection's state on;
      // the log-in's answer also asks for the roster and the synced files.
      Route{OP_HELLO, SUB_HELLO_ECHO, member<&Session::on_hello_echo>, Session},
      Route{OP_HELLO, SUB_HELLO_MYSTERY, ignored, Session},
      Route{OP_LOGIN, SUB_MYSTERY_ACK, member<&Session::on_login_answer>, Session},
      Route{OP_AUTH, SUB_AUTH_REGISTER_ACK, member<&Session::on_register_ack>, Session, ANY},
      // The log-in's next step (its request sent), or login_error.
      Route{OP_AUTH, SUB_AUTH_LOGIN_ACK, member<&Session::on_login_ack>, Session, ANY},
      Route{OP_AUTH, SUB_AUTH_VERIFY_ACK, member<&Session::on_auth_result<&A::verify_result>>, Session, ANY},
      Route{OP_AUTH, SUB_AUTH_RESEND_ACK, member<&Session::on_auth_result<&A::resend_result>>, Session, ANY},
      Route{OP_AUTH, SUB_AUTH_RESET_REQ_ACK, member<&Session::on_auth_result<&A::reset_request_result>>,
            Session, ANY},
      Route{OP_AUTH, SUB_AUTH_RESET_ACK, member<&Session::on_auth_result<&A::reset_result>>, Session, ANY},
      // Saves the log-in token to disk, under the account that asked for it.
      Route{OP_AUTH, SUB_AUTH_TOKEN_ACK, member<&Session::on_token_ack>, Session, ANY},
      // The developer flag.
      Route{OP_AUTH, SUB_AUTH_ACCOUNT, member<&Session::on_account_flags>, Session},
      // The family's requests, and any number nobody sends, are taken and ignored.
      Route{OP_AUTH, std::nullopt, ignored, Session, ANY},
      // The anti-cheat guard's frames are its own; the session takes them and does nothing.
      Route{OP_GUARD, std::nullopt, ignored, Session, ANY},
      // The synced NPC file and the other synced files, assembled and applied.
      Route{OP_CONTENT, SUB_CONTENT_DATA, member<&Session::on_npc_data>, Session},
      Route{OP_CONTENT, SUB_CONTENT_FILE, member<&Session::on_file_data>, Session},
      // ---- 0x03 the roster, the character's place.
      // The roster (characters); the delete's answer (deleted).
      Route{OP_WORLD, SUB_CHARLIST, member<&Session::on_char_list>, Session},
      Route{OP_WORLD, SUB_CHAR_DELETE_ACK, member<&Session::on_delete_ack>, Session},
      Route{OP_WORLD, SUB_SELECT_REFUSED, member<&Session::on_select_refused>, Session},
      Route{OP_WORLD, SUB_CREATE_REFUSED, member<&Session::on_create_refused>, Session},
      Route{OP_WORLD, SUB_RENAME_ANSWER, member<&Session::on_rename_answer>, Talk},
      // location, and relocation when the server moved the character unasked.
      Route{OP_WORLD, SUB_LOCATION_STATE, member<&Session::on_location_state>, Relocation},
      // ---- 0x03 the social world.
      // The other players on the map (players).
      Route{OP_WORLD, SUB_PLAYER_HERE, presence_frames::on_player_here, Field},
      Route{OP_WORLD, SUB_PLAYER_GONE, presence_frames::on_player_gone, Field},
      Route{OP_WORLD, SUB_PARTY_STATE, party_frames::on_party, Party},
      Route{OP_WORLD, SUB_PARTY_NOTICE, party_frames::on_party_notice, Party},
      Route{OP_WORLD, SUB_TRADE_NOTICE, trade_frames::on_trade_notice, Trade},
      Route{OP_WORLD, SUB_TRADE_STATE, trade_frames::on_trade_state, Trade},
      Route{OP_WORLD, SUB_EVENT_STATE, world_frames::on_event_state, QuestLog},
      Route{OP_WORLD, SUB_SEASON, world_frames::on_season, Field},
      Route{OP_WORLD, SUB_EVENT_SPAWNS, world_frames::on_spawns, QuestLog},
      // survival, and a survival_states entry.
      Route{OP_WORLD, SUB_SURVIVAL_STATE, event_frames::on_survival, Talk},
      Route{OP_WORLD, SUB_VENDOR_MINE, world_frames::on_vendor_mine, Mirror},
      Route{OP_WORLD, SUB_VENDOR_STALL, world_frames::on_vendor_stall, Mirror},
      Route{OP_WORLD, SUB_VENDOR_ANSWER, world_frames::on_vendor_answer, Vendor},
      Route{OP_WORLD, SUB_DEIFIC_BOARD, world_frames::on_deific_board, Mirror},
      Route{OP_WORLD, SUB_ZADUD_HINT, world_frames::on_zadud, QuestLog},
      Route{OP_WORLD, SUB_PVP_BOARD, world_frames::on_pvp_board, Mirror},
      Route{OP_WORLD, SUB_PVP_NOTICE, world_frames::on_pvp_notice, Duel},
      Route{OP_WORLD, SUB_SCROLL_MARK, world_frames::on_scroll_mark, ScrollMarks},
      Route{OP_WORLD, SUB_POST_RESULT, world_frames::on_post_result, Mirror},
      Route{OP_WORLD, SUB_POST_LIST, world_frames::on_post_list, Friends},
      // friend_server, friend_buddies, friend_guests, friend_blocked.
      Route{OP_WORLD, SUB_FRIEND_LIST, friend_frames::on_friend_list, Mirror},
      Route{OP_WORLD, SUB_FRIEND_NOTICE, friend_frames::on_friend_notice, Friends},
      Route{OP_WORLD, SUB_FRIEND_MAIL, friend_frames::on_friend_mail, Friends},
      Route{OP_WORLD, SUB_FRIEND_INFO, friend_frames::on_friend_info, Mirror},
      Route{OP_WORLD, SUB_MARRY_RESULT, friend_frames::on_marry_result, Marriage},
      Route{OP_WORLD, SUB_WEDDING, friend_frames::on_wedding, Mirror},
      // spouse_id, spouse_name.
      Route{OP_WORLD, SUB_SPOUSE, friend_frames::on_spouse, Mirror},
      Route{OP_WORLD, SUB_FRIEND_SEARCH_RESULT, friend_frames::on_search_result, Mirror},
      Route{OP_WORLD, SUB_FRIEND_HISTORY, friend_frames::on_history, Mirror},
      Route{OP_WORLD, SUB_FIREWORKS, friend_frames::on_fireworks, Fireworks},
      // ---- 0x04 quests and NPC talk.
      Route{OP_QUEST, SUB_GIVE_TO_NPC_RESULT, quest_frames::on_give_result, Talk},
      Route{OP_QUEST, SUB_QUEST_STATE, quest_frames::on_quest_state, QuestLog},
      Route{OP_QUEST, SUB_QUEST_QUIT_ANSWER, quest_frames::on_quit, QuestLog},
      Route{OP_QUEST, SUB_QUEST_REWARD, quest_frames::on_reward, Rewards},
      Route{OP_QUEST, SUB_QUEST_RECORDS, quest_frames::on_records, Mirror},
      Route{OP_QUEST, SUB_QUEST_PICKS, quest_frames::on_picks, QuestLog},
      Route{OP_QUEST, SUB_QUEST_TREASURE, quest_frames::on_treasure, QuestLog},
      // The windows read the forging table and the mute state as they draw; the talk box
      // refreshes an open page that shows their figures.
      Route{OP_QUEST, SUB_QUEST_FORGING, quest_frames::on_forging, Talk},
      Route{OP_QUEST, SUB_RUMORS, quest_frames::on_rumors, Talk},
      Route{OP_QUEST, SUB_RUMORS_MINE, quest_frames::on_my_rumors, QuestLog},
      Route{OP_QUEST, SUB_MUTE_STATE, quest_frames::on_mute, Talk},
      Route{OP_QUEST, SUB_FORGE_RESULT, quest_frames::on_forge_result, Talk},
      Route{OP_QUEST, SUB_MENTOR_STATE, quest_frames::on_mentor, Mentor},
      Route{OP_QUEST, SUB_ENLIST_ACK, quest_frames::on_enlist, Enlist},
      Route{OP_QUEST, SUB_REDEEM_ACK, quest_frames::on_redeem, Redeem},
      // ---- 0x05 status, pets, skills, titles; 0x0d vitals.
      Route{OP_STATUS_TABLE, SUB_STATUS_TABLE, status_frames::on_status_table, Mirror},
      Route{OP_STATUS_TABLE, SUB_PET_LIST, status_frames::on_pet_list, Mirror},
      Route{OP_STATUS_TABLE, SUB_PET_SKILL_TABLE, status_frames::on_pet_skill_table, Mirror},
      Route{OP_STATUS_TABLE, SUB_PET_REBORN_ACK, status_frames::on_pet_reborn_ack, Talk},
      Route{OP_STATUS_TABLE, SUB_STONE_ROLL, status_frames::on_stone_roll, PetStones},
      Route{OP_STATUS_TABLE, SUB_STONE_ACK, status_frames::on_stone_ack, PetStones},
      Route{OP_STATUS_TABLE, SUB_CHAR_REBORN_ACK, status_frames::on_char_reborn_ack, Reborn},
      Route{OP_STATUS_TABLE, SUB_SKILL_TABLE, status_frames::on_skill_table, Mirror},
      Route{OP_STATUS_TABLE, SUB_SKILL_UPGRADE_ACK, status_frames::on_skill_ack, Mirror},
      Route{OP_STATUS_TABLE, SUB_TITLES, status_frames::on_titles, Mirror},
      // vitals; gold, and gold_moves when the figure changed.
      Route{OP_VITALS, SUB_VITALS_HP, status_frames::on_hp, Mirror},
      Route{OP_VITALS, SUB_VITALS_MP, status_frames::on_mp, Mirror},
      Route{OP_VITALS, SUB_VITALS_GOLD, status_frames::on_gold, Gold},
      // ---- 0x06 the guild and its war.
      Route{OP_GUILD, SUB_WAR_STATE, guild_frames::on_war, Field},
      // The windows read the guild as they draw; the talk box refreshes an open page that
      // shows the guild's figures.
      Route{OP_GUILD, SUB_GUILD_STATE, guild_frames::on_state, Talk},
      Route{OP_GUILD, SUB_GUILD_ROSTER, guild_frames::on_roster, Talk},
      Route{OP_GUILD, SUB_GUILD_RESULT, guild_frames::on_result, Talk},
      Route{OP_GUILD, SUB_GUILD_LIST, guild_frames::on_list, Mirror},
      // ---- 0x07 the bag and items; 0x0a the NPC shop.
      Route{OP_STATUS, SUB_INVENTORY, bag_frames::on_inventory, Mirror},
      // inventory, and used_items for the pending uses it consumed.
      // Both pushes read a body of any length; the table's shortest is their asks'.
      Route{OP_STATUS, SUB_INVENTORY_DELTA, bag_frames::on_delta, UsedItems, ANY},
      Route{OP_STATUS, SUB_SHOP_STOCK, bag_frames::on_shop_stock, Talk, ANY},
      Route{OP_STATUS, SUB_EQUIPMENT, bag_frames::on_equipment, Mirror},
      Route{OP_STATUS, SUB_EQUIP_REFUSE, bag_frames::on_equip_refuse, Equip},
      Route{OP_STATUS, SUB_EFFECTS, bag_frames::on_effects, Mirror},
      Route{OP_STATUS, SUB_LOTTERY_RESULT, bag_frames::on_lottery, Mirror},
      Route{OP_STATUS, SUB_INGOTS, bag_frames::on_ingots, Mirror},
      Route{OP_STATUS, SUB_GEM_RESULT, bag_frames::on_gem_result, Talk},
      // bag_gems and worn_gems; bag_holy and worn_holy.
      Route{OP_STATUS, SUB_SOCKETS, bag_frames::on_sockets, Mirror},
      Route{OP_STATUS, SUB_HOLY_LINES, bag_frames::on_holy_lines, Mirror},
      Route{OP_STATUS, SUB_BAG_STONES, bag_frames::on_bag_stones, Mirror},
      Route{OP_STATUS, SUB_SHAPE, bag_frames::on_shape, Mirror},
      Route{OP_STATUS, SUB_CONTAINER, bag_frames::on_container, Containers},
      Route{OP_STATUS, SUB_RESERVE, bag_frames::on_reserve, Mirror},
      Route{OP_STATUS, SUB_SACK_STATE, bag_frames::on_sack, Mirror},
      // bank or guild_bank (and its codes), as the body says.
      Route{OP_STATUS, SUB_BANK_STATE, bag_frames::on_bank, Mirror},
      // shop_notices; sell_notices.
      Route{OP_SHOP, SUB_BUY_RESULT, bag_frames::on_buy, Talk},
      Route{OP_SHOP, SUB_SELL_RESULT, bag_frames::on_sell, Talk},
      // ---- 0x0c fights. Each reader adds to fight_events; an end also opens held_spoils
      // while the spoils are held.
      Route{OP_ACTION, SUB_FIGHT_START, fight_frames::on_start, Fight, ANY},
      Route{OP_ACTION, SUB_FIGHT_ROUND, fight_frames::on_round, Fight, ANY},
      Route{OP_ACTION, SUB_FIGHT_END, fight_frames::on_end, Fight, ANY},
      Route{OP_ACTION, SUB_FIGHT_REFUSE, fight_frames::on_refuse, Fight, ANY},
      Route{OP_ACTION, SUB_FIGHT_JOIN, fight_frames::on_join, Fight, ANY},
      Route{OP_ACTION, SUB_FIGHT_AWAY, fight_frames::on_away, Fight, ANY},
      Route{OP_ACTION, SUB_FIGHT_FACE, fight_frames::on_face, Fight, ANY},
      Route{OP_ACTION, SUB_FIGHT_WATCHERS, fight_frames::on_watchers, Fight, ANY},
      Route{OP_ACTION, SUB_FIGHT_WATCH, fight_frames::on_watch, Fight, ANY},
      // The family's requests, and any number nobody sends, are taken and ignored.
      Route{OP_ACTION, std::nullopt, ignored, Session, ANY},
      // ---- 0x0f chat.
      Route{OP_CHAT, SUB_CHAT_LINE, chat_frames::on_line, Chat},
      Route{OP_CHAT, SUB_CHAT_LINK, chat_frames::on_link, Mirror},
      // gm_notices; ticker_queue; server_time.
      Route{OP_CHAT, SUB_CHAT_NOTICE, chat_frames::on_notice, Friends},
      Route{OP_CHAT, SUB_CHAT_TICKER, chat_frames::on_ticker, Ticker},
      Route{OP_CHAT, SUB_CHAT_TIME, chat_frames::on_time, Mirror},
  };
  return ROUTES;
}

const Routed* route_of(std::uint16_t op, std::uint16_t sub) noexcept {
  const Index& at = index();
  if (const Routed* exact = search(at.pairs, key_of(op, sub))) return exact;
  return search(at.families, op);
}

const Route* find_route(std::uint16_t op, std::uint16_t sub) noexcept {
  const Routed* routed = route_of(op, sub);
  return routed ? routed->row : nullptr;
}

}  // namespace ks2::client::net::session
