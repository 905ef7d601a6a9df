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

constexpr std::array<std::string_view, FEEDS> FEED_NAMES{"state",
                                                         "nothing",
                                                         "auth answers",
                                                         "login answer",
                                                         "token",
                                                         "developer",
                                                         "synced npcs",
                                                         "synced files",
                                                         "characters",
                                                         "delete answer",
                                                         "select refusal",
                                                         "create refusal",
                                                         "rename answers",
                                                         "location",
                                                         "presence",
                                                         "party",
                                                         "party notices",
                                                         "trade notices",
                                                         "trade",
                                                         "events",
                                                         "season flags",
                                                         "spawns",
                                                         "survival states",
                                                         "vendor mine",
                                                         "vendor stall",
                                                         "vendor answers",
                                                         "deific board",
                                                         "zadud hint",
                                                         "pvp board",
                                                         "pvp notices",
                                                         "scroll marks",
                                                         "post results",
                                                         "postbox",
                                                         "friends",
                                                         "friend notices",
                                                         "friend mail",
                                                         "friend info",
                                                         "marriage results",
                                                         "wedding",
                                                         "spouse",
                                                         "friend search",
                                                         "friend history",
                                                         "fireworks",
                                                         "give results",
                                                         "quest state",
                                                         "quest quits",
                                                         "quest rewards",
                                                         "quest records",
                                                         "quest picks",
                                                         "treasure",
                                                         "forging",
                                                         "rumors",
                                                         "my rumors",
                                                         "mute",
                                                         "forge results",
                                                         "mentor",
                                                         "enlist acks",
                                                         "redeem acks",
                                                         "status",
                                                         "pets",
                                                         "pet skills",
                                                         "pet reborn acks",
                                                         "pet rolls",
                                                         "pet stone acks",
                                                         "char reborn acks",
                                                         "skills",
                                                         "skill acks",
                                                         "titles",
                                                         "vitals",
                                                         "gold",
                                                         "war",
                                                         "guild",
                                                         "guild roster",
                                                         "guild results",
                                                         "guild list",
                                                         "inventory",
                                                         "used items",
                                                         "shop stock",
                                                         "equipment",
                                                         "equip notices",
                                                         "effects",
                                                         "lottery",
                                                         "ingots",
                                                         "gem results",
                                                         "sockets",
                                                         "holy lines",
                                                         "bag stones",
                                                         "shape",
                                                         "containers",
                                                         "reserve",
                                                         "sack",
                                                         "bank",
                                                         "shop notices",
                                                         "sell notices",
                                                         "fight events",
                                                         "chat lines",
                                                         "chat links",
                                                         "gm notices",
                                                         "ticker",
                                                         "server time"};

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

std::string_view feed_name(Feed feed) noexcept {
  const auto i = static_cast<std::size_t>(feed);
  return i < FEED_NAMES.size() ? FEED_NAMES[i] : std::string_view("?");
}

std::span<const Route> routes() {
  using enum Taker;
  using F = Feed;
  using A = AccountState;
  constexpr bool ANY = true;
  static constexpr std::array ROUTES{
      // ---- Getting in: the hello, the log-in, the accounts, the guard and content sync.
      Route{OP_HELLO, SUB_HELLO_ECHO, member<&Session::on_hello_echo>, F::State, Session},
      Route{OP_HELLO, SUB_HELLO_MYSTERY, ignored, F::Nothing, Session},
      Route{OP_LOGIN, SUB_MYSTERY_ACK, member<&Session::on_login_answer>, F::State, Session},
      Route{OP_AUTH, SUB_AUTH_REGISTER_ACK, member<&Session::on_register_ack>, F::AuthAnswers, Session, ANY},
      Route{OP_AUTH, SUB_AUTH_LOGIN_ACK, member<&Session::on_login_ack>, F::LoginAnswer, Session, ANY},
      Route{OP_AUTH, SUB_AUTH_VERIFY_ACK, member<&Session::on_auth_result<&A::verify_result>>, F::AuthAnswers,
            Session, ANY},
      Route{OP_AUTH, SUB_AUTH_RESEND_ACK, member<&Session::on_auth_result<&A::resend_result>>, F::AuthAnswers,
            Session, ANY},
      Route{OP_AUTH, SUB_AUTH_RESET_REQ_ACK, member<&Session::on_auth_result<&A::reset_request_result>>,
            F::AuthAnswers, Session, ANY},
      Route{OP_AUTH, SUB_AUTH_RESET_ACK, member<&Session::on_auth_result<&A::reset_result>>, F::AuthAnswers,
            Session, ANY},
      Route{OP_AUTH, SUB_AUTH_TOKEN_ACK, member<&Session::on_token_ack>, F::Token, Session, ANY},
      Route{OP_AUTH, SUB_AUTH_ACCOUNT, member<&Session::on_account_flags>, F::Developer, Session},
      // The family's requests, and any number nobody sends, are taken and ignored.
      Route{OP_AUTH, std::nullopt, ignored, F::Nothing, Session, ANY},
      // The anti-cheat guard's frames are its own; the session takes them and does nothing.
      Route{OP_GUARD, std::nullopt, ignored, F::Nothing, Session, ANY},
      Route{OP_CONTENT, SUB_CONTENT_DATA, member<&Session::on_npc_data>, F::SyncedNpcs, Session},
      Route{OP_CONTENT, SUB_CONTENT_FILE, member<&Session::on_file_data>, F::SyncedFiles, Session},
      // ---- 0x03 the roster, the character's place.
      Route{OP_WORLD, SUB_CHARLIST, member<&Session::on_char_list>, F::Characters, Session},
      Route{OP_WORLD, SUB_CHAR_DELETE_ACK, member<&Session::on_delete_ack>, F::DeleteAnswer, Session},
      Route{OP_WORLD, SUB_SELECT_REFUSED, member<&Session::on_select_refused>, F::SelectRefusal, Session},
      Route{OP_WORLD, SUB_CREATE_REFUSED, member<&Session::on_create_refused>, F::CreateRefusal, Session},
      Route{OP_WORLD, SUB_RENAME_ANSWER, member<&Session::on_rename_answer>, F::RenameAnswers, Talk},
      Route{OP_WORLD, SUB_LOCATION_STATE, member<&Session::on_location_state>, F::Location, Relocation},
      // ---- 0x03 the social world.
      Route{OP_WORLD, SUB_PLAYER_HERE, presence_frames::on_player_here, F::Presence, Field},
      Route{OP_WORLD, SUB_PLAYER_GONE, presence_frames::on_player_gone, F::Presence, Field},
      Route{OP_WORLD, SUB_PARTY_STATE, party_frames::on_party, F::Party, Party},
      Route{OP_WORLD, SUB_PARTY_NOTICE, party_frames::on_party_notice, F::PartyNotices, Party},
      Route{OP_WORLD, SUB_TRADE_NOTICE, trade_frames::on_trade_notice, F::TradeNotices, Trade},
      Route{OP_WORLD, SUB_TRADE_STATE, trade_frames::on_trade_state, F::Trade, Trade},
      Route{OP_WORLD, SUB_EVENT_STATE, world_frames::on_event_state, F::Events, QuestLog},
      Route{OP_WORLD, SUB_SEASON, world_frames::on_season, F::SeasonFlags, Field},
      Route{OP_WORLD, SUB_EVENT_SPAWNS, world_frames::on_spawns, F::Spawns, QuestLog},
      Route{OP_WORLD, SUB_SURVIVAL_STATE, event_frames::on_survival, F::SurvivalStates, Talk},
      Route{OP_WORLD, SUB_VENDOR_MINE, world_frames::on_vendor_mine, F::VendorMine, Mirror},
      Route{OP_WORLD, SUB_VENDOR_STALL, world_frames::on_vendor_stall, F::VendorStall, Mirror},
      Route{OP_WORLD, SUB_VENDOR_ANSWER, world_frames::on_vendor_answer, F::VendorAnswers, Vendor},
      Route{OP_WORLD, SUB_DEIFIC_BOARD, world_frames::on_deific_board, F::DeificBoard, Mirror},
      Route{OP_WORLD, SUB_ZADUD_HINT, world_frames::on_zadud, F::ZadudHint, QuestLog},
      Route{OP_WORLD, SUB_PVP_BOARD, world_frames::on_pvp_board, F::PvpBoard, Mirror},
      Route{OP_WORLD, SUB_PVP_NOTICE, world_frames::on_pvp_notice, F::PvpNotices, Duel},
      Route{OP_WORLD, SUB_SCROLL_MARK, world_frames::on_scroll_mark, F::ScrollMarks, ScrollMarks},
      Route{OP_WORLD, SUB_POST_RESULT, world_frames::on_post_result, F::PostResults, Mirror},
      Route{OP_WORLD, SUB_POST_LIST, world_frames::on_post_list, F::Postbox, Friends},
      Route{OP_WORLD, SUB_FRIEND_LIST, friend_frames::on_friend_list, F::Friends, Mirror},
      Route{OP_WORLD, SUB_FRIEND_NOTICE, friend_frames::on_friend_notice, F::FriendNotices, Friends},
      Route{OP_WORLD, SUB_FRIEND_MAIL, friend_frames::on_friend_mail, F::FriendMail, Friends},
      Route{OP_WORLD, SUB_FRIEND_INFO, friend_frames::on_friend_info, F::FriendInfo, Mirror},
      Route{OP_WORLD, SUB_MARRY_RESULT, friend_frames::on_marry_result, F::MarriageResults, Marriage},
      Route{OP_WORLD, SUB_WEDDING, friend_frames::on_wedding, F::Wedding, Mirror},
      Route{OP_WORLD, SUB_SPOUSE, friend_frames::on_spouse, F::Spouse, Mirror},
      Route{OP_WORLD, SUB_FRIEND_SEARCH_RESULT, friend_frames::on_search_result, F::FriendSearch, Mirror},
      Route{OP_WORLD, SUB_FRIEND_HISTORY, friend_frames::on_history, F::FriendHistory, Mirror},
      Route{OP_WORLD, SUB_FIREWORKS, friend_frames::on_fireworks, F::Fireworks, Fireworks},
      // ---- 0x04 quests and NPC talk.
      Route{OP_QUEST, SUB_GIVE_TO_NPC_RESULT, quest_frames::on_give_result, F::GiveResults, Talk},
      Route{OP_QUEST, SUB_QUEST_STATE, quest_frames::on_quest_state, F::QuestState, QuestLog},
      Route{OP_QUEST, SUB_QUEST_QUIT_ANSWER, quest_frames::on_quit, F::QuestQuits, QuestLog},
      Route{OP_QUEST, SUB_QUEST_REWARD, quest_frames::on_reward, F::QuestRewards, Rewards},
      Route{OP_QUEST, SUB_QUEST_RECORDS, quest_frames::on_records, F::QuestRecords, Mirror},
      Route{OP_QUEST, SUB_QUEST_PICKS, quest_frames::on_picks, F::QuestPicks, QuestLog},
      Route{OP_QUEST, SUB_QUEST_TREASURE, quest_frames::on_treasure, F::Treasure, QuestLog},
      // The windows read the forging table and the mute state as they draw; the talk box
      // refreshes an open page that shows their figures.
      Route{OP_QUEST, SUB_QUEST_FORGING, quest_frames::on_forging, F::Forging, Talk},
      Route{OP_QUEST, SUB_RUMORS, quest_frames::on_rumors, F::Rumors, Talk},
      Route{OP_QUEST, SUB_RUMORS_MINE, quest_frames::on_my_rumors, F::MyRumors, QuestLog},
      Route{OP_QUEST, SUB_MUTE_STATE, quest_frames::on_mute, F::Mute, Talk},
      Route{OP_QUEST, SUB_FORGE_RESULT, quest_frames::on_forge_result, F::ForgeResults, Talk},
      Route{OP_QUEST, SUB_MENTOR_STATE, quest_frames::on_mentor, F::Mentor, Mentor},
      Route{OP_QUEST, SUB_ENLIST_ACK, quest_frames::on_enlist, F::EnlistAcks, Enlist},
      Route{OP_QUEST, SUB_REDEEM_ACK, quest_frames::on_redeem, F::RedeemAcks, Redeem},
      // ---- 0x05 status, pets, skills, titles; 0x0d vitals.
      Route{OP_STATUS_TABLE, SUB_STATUS_TABLE, status_frames::on_status_table, F::Status, Mirror},
      Route{OP_STATUS_TABLE, SUB_PET_LIST, status_frames::on_pet_list, F::Pets, Mirror},
      Route{OP_STATUS_TABLE, SUB_PET_SKILL_TABLE, status_frames::on_pet_skill_table, F::PetSkills, Mirror},
      Route{OP_STATUS_TABLE, SUB_PET_REBORN_ACK, status_frames::on_pet_reborn_ack, F::PetRebornAcks, Talk},
      Route{OP_STATUS_TABLE, SUB_STONE_ROLL, status_frames::on_stone_roll, F::PetRolls, PetStones},
      Route{OP_STATUS_TABLE, SUB_STONE_ACK, status_frames::on_stone_ack, F::PetStoneAcks, PetStones},
      Route{OP_STATUS_TABLE, SUB_CHAR_REBORN_ACK, status_frames::on_char_reborn_ack, F::CharRebornAcks,
            Reborn},
      Route{OP_STATUS_TABLE, SUB_SKILL_TABLE, status_frames::on_skill_table, F::Skills, Mirror},
      Route{OP_STATUS_TABLE, SUB_SKILL_UPGRADE_ACK, status_frames::on_skill_ack, F::SkillAcks, Mirror},
      Route{OP_STATUS_TABLE, SUB_TITLES, status_frames::on_titles, F::Titles, Mirror},
      Route{OP_VITALS, SUB_VITALS_HP, status_frames::on_hp, F::Vitals, Mirror},
      Route{OP_VITALS, SUB_VITALS_MP, status_frames::on_mp, F::Vitals, Mirror},
      Route{OP_VITALS, SUB_VITALS_GOLD, status_frames::on_gold, F::Gold, Gold},
      // ---- 0x06 the guild and its war.
      Route{OP_GUILD, SUB_WAR_STATE, guild_frames::on_war, F::War, Field},
      // The windows read the guild as they draw; the talk box refreshes an open page that
      // shows the guild's figures.
      Route{OP_GUILD, SUB_GUILD_STATE, guild_frames::on_state, F::Guild, Talk},
      Route{OP_GUILD, SUB_GUILD_ROSTER, guild_frames::on_roster, F::GuildRoster, Talk},
      Route{OP_GUILD, SUB_GUILD_RESULT, guild_frames::on_result, F::GuildResults, Talk},
      Route{OP_GUILD, SUB_GUILD_LIST, guild_frames::on_list, F::GuildList, Mirror},
      // ---- 0x07 the bag and items; 0x0a the NPC shop.
      Route{OP_STATUS, SUB_INVENTORY, bag_frames::on_inventory, F::Inventory, Mirror},
      Route{OP_STATUS, SUB_INVENTORY_DELTA, bag_frames::on_delta, F::UsedItems, UsedItems},
      Route{OP_STATUS, SUB_SHOP_STOCK, bag_frames::on_shop_stock, F::ShopStock, Talk},
      Route{OP_STATUS, SUB_EQUIPMENT, bag_frames::on_equipment, F::Equipment, Mirror},
      Route{OP_STATUS, SUB_EQUIP_REFUSE, bag_frames::on_equip_refuse, F::EquipNotices, Equip},
      Route{OP_STATUS, SUB_EFFECTS, bag_frames::on_effects, F::Effects, Mirror},
      Route{OP_STATUS, SUB_LOTTERY_RESULT, bag_frames::on_lottery, F::Lottery, Mirror},
      Route{OP_STATUS, SUB_INGOTS, bag_frames::on_ingots, F::Ingots, Mirror},
      Route{OP_STATUS, SUB_GEM_RESULT, bag_frames::on_gem_result, F::GemResults, Talk},
      Route{OP_STATUS, SUB_SOCKETS, bag_frames::on_sockets, F::Sockets, Mirror},
      Route{OP_STATUS, SUB_HOLY_LINES, bag_frames::on_holy_lines, F::HolyLines, Mirror},
      Route{OP_STATUS, SUB_BAG_STONES, bag_frames::on_bag_stones, F::BagStones, Mirror},
      Route{OP_STATUS, SUB_SHAPE, bag_frames::on_shape, F::Shape, Mirror},
      Route{OP_STATUS, SUB_CONTAINER, bag_frames::on_container, F::Containers, Containers},
      Route{OP_STATUS, SUB_RESERVE, bag_frames::on_reserve, F::Reserve, Mirror},
      Route{OP_STATUS, SUB_SACK_STATE, bag_frames::on_sack, F::Sack, Mirror},
      Route{OP_STATUS, SUB_BANK_STATE, bag_frames::on_bank, F::Bank, Mirror},
      Route{OP_SHOP, SUB_BUY_RESULT, bag_frames::on_buy, F::ShopNotices, Talk},
      Route{OP_SHOP, SUB_SELL_RESULT, bag_frames::on_sell, F::SellNotices, Talk},
      // ---- 0x0c fights.
      Route{OP_ACTION, SUB_FIGHT_START, fight_frames::on_start, F::FightEvents, Fight, ANY},
      Route{OP_ACTION, SUB_FIGHT_ROUND, fight_frames::on_round, F::FightEvents, Fight, ANY},
      Route{OP_ACTION, SUB_FIGHT_END, fight_frames::on_end, F::FightEvents, Fight, ANY},
      Route{OP_ACTION, SUB_FIGHT_REFUSE, fight_frames::on_refuse, F::FightEvents, Fight, ANY},
      Route{OP_ACTION, SUB_FIGHT_JOIN, fight_frames::on_join, F::FightEvents, Fight, ANY},
      Route{OP_ACTION, SUB_FIGHT_AWAY, fight_frames::on_away, F::FightEvents, Fight, ANY},
      Route{OP_ACTION, SUB_FIGHT_FACE, fight_frames::on_face, F::FightEvents, Fight, ANY},
      Route{OP_ACTION, SUB_FIGHT_WATCHERS, fight_frames::on_watchers, F::FightEvents, Fight, ANY},
      Route{OP_ACTION, SUB_FIGHT_WATCH, fight_frames::on_watch, F::FightEvents, Fight, ANY},
      // The family's requests, and any number nobody sends, are taken and ignored.
      Route{OP_ACTION, std::nullopt, ignored, F::Nothing, Session, ANY},
      // ---- 0x0f chat.
      Route{OP_CHAT, SUB_CHAT_LINE, chat_frames::on_line, F::ChatLines, Chat},
      Route{OP_CHAT, SUB_CHAT_LINK, chat_frames::on_link, F::ChatLinks, Mirror},
      Route{OP_CHAT, SUB_CHAT_NOTICE, chat_frames::on_notice, F::GmNotices, Friends},
      Route{OP_CHAT, SUB_CHAT_TICKER, chat_frames::on_ticker, F::Ticker, Ticker},
      Route{OP_CHAT, SUB_CHAT_TIME, chat_frames::on_time, F::ServerTime, Mirror},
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
