// Recorded frames for the session's mirror: body builders, and a session on a transport
// that never connects, whose monotonic clock the test sets.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

#include "client/net/qkclient.h"
#include "client/net/session.h"
#include "core/bytes.h"
#include "rules/charnames.h"
#include "rules/quests/wire.h"
#include "tests/support/session_harness.h"

namespace ks2::test {

inline core::Bytes cat(std::initializer_list<core::Bytes> parts) {
  core::Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

inline core::Bytes text_bytes(std::string_view s) {
  return core::Bytes(s.begin(), s.end());
}

inline core::Bytes name_field(std::string_view name, std::size_t width = 16) {
  return rules::charnames::encode(name, width);
}

// The timed quests' records push (0x04/0x37) of (quest id, record) rows: u32 count, then
// per row u32 quest, u32 best, u32 own, u8 n and n bytes of the holder's name.
inline core::Bytes quest_records_body(
    const std::vector<std::pair<std::uint32_t, rules::quests::Record>>& rows) {
  core::ByteWriter w;
  w.u32(static_cast<std::uint32_t>(rows.size()));
  for (const auto& [quest, rec] : rows)
    w.u32(quest).u32(rec.best).u32(rec.own).u8(static_cast<std::uint8_t>(rec.name.size())).bytes(rec.name);
  return w.take();
}

// One 84-byte skill row: id, slot 1, rank, level, next click 100 talent and 52 gold,
// icon 3, bank 4, side, one target, the name, then MP 40, invested 400, threshold 900.
inline core::Bytes skill_row(std::uint32_t id, std::uint32_t rank = 1, std::string_view name = "",
                             std::uint32_t level = 1, std::uint32_t side = 0) {
  core::ByteWriter w;
  w.u32(id).u32(1).u32(rank).u32(level).u32(100).u32(52).u32(3).u32(4).u32(side).u32(1);
  w.fixed_str(name, 32);
  w.u32(40).u32(400).u32(900);
  return w.take();
}

inline core::Bytes cut(core::Bytes b, std::size_t n) {
  b.resize(n);
  return b;
}

struct OfflineSession {
  OfflineSession() {
    s.clock = [this] { return now; };
  }
  void feed(std::uint16_t op, std::uint16_t sub, core::Bytes body = {}) {
    s.update({frame(op, sub, std::move(body))});
  }

  double now = 100.0;
  client::net::QKClient offline{"127.0.0.1", 1};
  client::net::Session s{offline};
};

// Every version counter of the mirror, in a fixed order.
inline std::vector<std::uint64_t> counters(const client::net::Session& s) {
  return {s.sockets_version,      s.holy_version,        s.stones_version,        s.sack_version,
          s.bank_version,         s.guild_bank_version,  s.lottery_version,       s.effects_version,
          s.shape_version,        s.titles_version,      s.records_version,       s.picks_version,
          s.treasure_version,     s.forging_version,     s.mentor_version,        s.mute_version,
          s.my_rumors_version,    s.guild_version,       s.guild_list_version,    s.war_version,
          s.events_version,       s.spawns_version,      s.time_version,          s.chat_version,
          s.players_version,      s.party_version,       s.trade_version,         s.vendor_mine_version,
          s.vendor_stall_version, s.zadud_version,       s.scroll_mark_version,   s.postbox_version,
          s.friend_mail_version,  s.friend_info_version, s.friend_search_version, s.friend_history_version};
}

// How many entries wait in the poll lists and queues.
inline std::size_t waiting(const client::net::Session& s) {
  return s.used_items.size() + s.containers.size() + s.gem_results.size() + s.shop_notices.size() +
         s.sell_notices.size() + s.equip_notices.size() + s.skill_acks.size() + s.pet_reborn_acks.size() +
         s.reborn_acks.size() + s.pet_rolls.size() + s.pet_stone_acks.size() + s.quest_quits.size() +
         s.quest_rewards.size() + s.forge_results.size() + s.give_results.size() + s.enlist_acks.size() +
         s.redeem_acks.size() + s.rumor_codes.size() + s.guild_results.size() + s.survival_states.size() +
         s.party_notices.size() + s.trade_notices.size() + s.vendor_answers.size() + s.fireworks.size() +
         s.pvp_notices.size() + s.post_results.size() + s.friend_notices.size() + s.marriage_results.size() +
         s.fight_events.size() + s.ticker_queue.size() + s.gm_notices.size() + s.chat_links.size();
}

}  // namespace ks2::test
