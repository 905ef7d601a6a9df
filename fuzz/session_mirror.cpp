// Arbitrary frames of the mirror's families fed to Session::update, with every reader
// installed, then every poll and lookup read: no crash, no hang, and the mirror stays
// within its caps (a fresh session per input).
//
// Input: one byte picks the starting state, then frames as (u8 family index, u16 sub-
// operation, u16 body length, body), the length cut to what is left; the family index
// picks one of the mirror's families (0x03 0x04 0x05 0x06 0x07 0x0a 0x0c 0x0d 0x0f).
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "client/net/qkclient.h"
#include "client/net/session.h"
#include "client/net/session/readers.h"
#include "core/log.h"
#include "fuzz/frame_feed.h"

using namespace ks2::client::net;
using namespace ks2::client::net::session;

namespace {

constexpr std::array<std::uint16_t, 9> FAMILIES = {0x03, 0x04, 0x05, 0x06, 0x07, 0x0A, 0x0C, 0x0D, 0x0F};

std::uint32_t first_u32(ks2::core::ByteView b) {
  return b.size() >= 4 ? ks2::core::load_u32(b.data()) : 0;
}

QKClient& offline_client() {
  static QKClient* client = [] {
    ks2::core::log::set_level(spdlog::level::off);
    return new QKClient("127.0.0.1", 1);
  }();
  return *client;
}

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  Session s(offline_client());
  s.state = static_cast<State>(1 + data[0] % 8);
  s.hold_spoils = (data[0] & 0x80) != 0;
  s.update(frame_feed(data, size, [](std::uint8_t op) { return FAMILIES[op % FAMILIES.size()]; }));

  check(s.chat_lines.size() <= CHAT_MAX_LINES && s.chat_from <= s.chat_lines.size());
  check(s.chat_links.size() <= CHAT_LINKS_MAX && s.ticker_queue.size() <= TICKER_QUEUE_MAX);
  check(s.inventory.size() <= INVENTORY_SLOTS_MAX && s.players.size() <= PLAYERS_MAX);
  check(s.pet_skills.size() <= PET_SKILL_TABLES_MAX && s.fight_events.size() <= FIGHT_EVENTS_MAX);
  for (const auto& [slot, stack] : s.inventory) check(stack.second != 0 && stack.first != EMPTY_ITEM_TYPE);

  // Reading what the frames left must be safe too.
  s.my_char_id = first_u32({data, size});
  s.pet_bound_skill = s.my_char_id;
  (void)s.guild_me();
  (void)s.guild_view();
  (void)s.guild_applicants_waiting();
  (void)s.wedding_live();
  (void)s.any_skill_row(s.my_char_id);
  (void)s.pet_bound_row();
  (void)s.follow_pet();
  (void)s.skill_row(1);
  if (s.party) (void)s.party->member(s.my_char_id);
  (void)s.follow_target_id(s.my_char_id);
  (void)s.in_trade();
  s.release_spoils();
  (void)s.poll_used_items();
  (void)s.poll_fight_events();
  (void)s.poll_quest_state();
  (void)s.poll_gold_moves();
  return 0;
}
