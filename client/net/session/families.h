// The readers of the mirror's families, one namespace per family file (bag.cpp,
// status.cpp, ...); the frame table (routes.cpp) names each in the row of its message.
// Internal to the session.
#pragma once

#include <vector>

#include "client/net/session.h"
#include "core/peer_log.h"

namespace ks2::client::net::session {

// The log of the frames the session drops (a body that does not read, too many of a
// kind): what the server sent is escaped, and a flood of them is paced.
const core::log::PeerLog& dropped_frames();

// Each reader takes one frame whose row names it and answers whether it took it.

namespace bag_frames {  // 0x07, 0x0a
bool on_inventory(Session& s, const QKFrame& f);
bool on_delta(Session& s, const QKFrame& f);
bool on_shop_stock(Session& s, const QKFrame& f);
bool on_equipment(Session& s, const QKFrame& f);
bool on_equip_refuse(Session& s, const QKFrame& f);
bool on_effects(Session& s, const QKFrame& f);
bool on_lottery(Session& s, const QKFrame& f);
bool on_ingots(Session& s, const QKFrame& f);
bool on_gem_result(Session& s, const QKFrame& f);
bool on_sockets(Session& s, const QKFrame& f);
bool on_holy_lines(Session& s, const QKFrame& f);
bool on_bag_stones(Session& s, const QKFrame& f);
bool on_shape(Session& s, const QKFrame& f);
bool on_container(Session& s, const QKFrame& f);
bool on_reserve(Session& s, const QKFrame& f);
bool on_sack(Session& s, const QKFrame& f);
bool on_bank(Session& s, const QKFrame& f);
bool on_buy(Session& s, const QKFrame& f);
bool on_sell(Session& s, const QKFrame& f);
}  // namespace bag_frames

namespace status_frames {  // 0x05, 0x0d
bool on_status_table(Session& s, const QKFrame& f);
bool on_hp(Session& s, const QKFrame& f);
bool on_mp(Session& s, const QKFrame& f);
bool on_gold(Session& s, const QKFrame& f);
bool on_pet_list(Session& s, const QKFrame& f);
bool on_pet_skill_table(Session& s, const QKFrame& f);
bool on_pet_reborn_ack(Session& s, const QKFrame& f);
bool on_stone_roll(Session& s, const QKFrame& f);
bool on_stone_ack(Session& s, const QKFrame& f);
bool on_char_reborn_ack(Session& s, const QKFrame& f);
bool on_skill_table(Session& s, const QKFrame& f);
bool on_skill_ack(Session& s, const QKFrame& f);
bool on_titles(Session& s, const QKFrame& f);
}  // namespace status_frames

namespace quest_frames {  // 0x04
bool on_give_result(Session& s, const QKFrame& f);
bool on_quest_state(Session& s, const QKFrame& f);
bool on_quit(Session& s, const QKFrame& f);
bool on_reward(Session& s, const QKFrame& f);
bool on_records(Session& s, const QKFrame& f);
bool on_picks(Session& s, const QKFrame& f);
bool on_treasure(Session& s, const QKFrame& f);
bool on_forging(Session& s, const QKFrame& f);
bool on_rumors(Session& s, const QKFrame& f);
bool on_my_rumors(Session& s, const QKFrame& f);
bool on_mute(Session& s, const QKFrame& f);
bool on_forge_result(Session& s, const QKFrame& f);
bool on_mentor(Session& s, const QKFrame& f);
bool on_enlist(Session& s, const QKFrame& f);
bool on_redeem(Session& s, const QKFrame& f);
}  // namespace quest_frames

namespace guild_frames {  // 0x06
bool on_war(Session& s, const QKFrame& f);
bool on_state(Session& s, const QKFrame& f);
bool on_roster(Session& s, const QKFrame& f);
bool on_result(Session& s, const QKFrame& f);
bool on_list(Session& s, const QKFrame& f);
}  // namespace guild_frames

namespace world_frames {  // 0x03: events and the social world
bool on_event_state(Session& s, const QKFrame& f);
bool on_season(Session& s, const QKFrame& f);
bool on_spawns(Session& s, const QKFrame& f);
bool on_vendor_mine(Session& s, const QKFrame& f);
bool on_vendor_stall(Session& s, const QKFrame& f);
bool on_vendor_answer(Session& s, const QKFrame& f);
bool on_deific_board(Session& s, const QKFrame& f);
bool on_zadud(Session& s, const QKFrame& f);
bool on_pvp_board(Session& s, const QKFrame& f);
bool on_pvp_notice(Session& s, const QKFrame& f);
bool on_scroll_mark(Session& s, const QKFrame& f);
bool on_post_result(Session& s, const QKFrame& f);
bool on_post_list(Session& s, const QKFrame& f);
}  // namespace world_frames

namespace event_frames {  // 0x03: the Survival Test (world.cpp)
bool on_survival(Session& s, const QKFrame& f);
}  // namespace event_frames

namespace fight_frames {  // 0x0c
bool on_start(Session& s, const QKFrame& f);
bool on_round(Session& s, const QKFrame& f);
bool on_end(Session& s, const QKFrame& f);
bool on_join(Session& s, const QKFrame& f);
bool on_away(Session& s, const QKFrame& f);
bool on_face(Session& s, const QKFrame& f);
bool on_watch(Session& s, const QKFrame& f);
bool on_watchers(Session& s, const QKFrame& f);
bool on_refuse(Session& s, const QKFrame& f);
}  // namespace fight_frames

namespace chat_frames {  // 0x0f
bool on_line(Session& s, const QKFrame& f);
bool on_link(Session& s, const QKFrame& f);
bool on_notice(Session& s, const QKFrame& f);
bool on_ticker(Session& s, const QKFrame& f);
bool on_time(Session& s, const QKFrame& f);
}  // namespace chat_frames

namespace presence_frames {  // 0x03: other players
bool on_player_here(Session& s, const QKFrame& f);
bool on_player_gone(Session& s, const QKFrame& f);
}  // namespace presence_frames

namespace party_frames {  // 0x03: the party
bool on_party(Session& s, const QKFrame& f);
bool on_party_notice(Session& s, const QKFrame& f);
}  // namespace party_frames

namespace trade_frames {  // 0x03: trades
bool on_trade_notice(Session& s, const QKFrame& f);
bool on_trade_state(Session& s, const QKFrame& f);
}  // namespace trade_frames

// 0x03: friends, marriage, fireworks. Every push of the friend family but the fireworks
// goes through one taker of the family's frames (design: _friend_frame), which drops a
// body that does not read.
namespace friend_frames {
bool on_friend_list(Session& s, const QKFrame& f);
bool on_friend_notice(Session& s, const QKFrame& f);
bool on_friend_mail(Session& s, const QKFrame& f);
bool on_friend_info(Session& s, const QKFrame& f);
bool on_marry_result(Session& s, const QKFrame& f);
bool on_wedding(Session& s, const QKFrame& f);
bool on_spouse(Session& s, const QKFrame& f);
bool on_search_result(Session& s, const QKFrame& f);
bool on_history(Session& s, const QKFrame& f);
bool on_fireworks(Session& s, const QKFrame& f);
}  // namespace friend_frames

}  // namespace ks2::client::net::session
