// The world family's request readers (proto/requests/world.h) over arbitrary bytes: they never
// throw, read nothing under a request's body and something from any body that long, and what
// they read writes again into a body that reads the same.
#include <cstdint>

#include "core/bytes.h"
#include "fuzz/check.h"
#include "proto/requests/world.h"

using namespace ks2;
namespace rq = proto::requests;

namespace {

// Reads, writes and reads again for one request. `shortest` is an exact boundary: with a shortest
// of 8, a body of 7 bytes must give nothing, and one of 8 or more must give a value whatever its
// bytes are. A reader that starts refusing bad field values would break the first check, even if
// the refusal is right for the server.
template <class T>
void round(core::ByteView body, std::size_t shortest, std::optional<T> (*read)(core::ByteView),
           core::Bytes (*write)(const T&)) {
  const std::optional<T> got = read(body);
  check(!got == (body.size() < shortest));
  // A refused body leaves no value to write, and dereferencing the empty optional below would be
  // undefined.
  if (!got) return;
  const core::Bytes again = write(*got);
  // Tells a writer that drops bytes apart from a reader that loses a value; without it both would
  // fail at the next check.
  check(again.size() >= shortest);
  // Values are compared, not bytes, since the first body may carry a tail that the reader ignored.
  check(read(core::ByteView(again)) == got);
}

}  // namespace

// Every request is tried on the same body, and none depends on the one before, so the order of the
// calls is free. T comes from both the reader and the writer, but nothing ties the constant to
// them except the check inside round.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const core::ByteView body(data, size);
  round(body, rq::POSITION_TICK_BODY, rq::read_position_tick, rq::position_tick_body);
  round(body, rq::CHAR_SELECT_BODY, rq::read_char_select, rq::char_select_body);
  round(body, rq::CHAR_DELETE_BODY, rq::read_char_delete, rq::char_delete_body);
  round(body, rq::PARTY_APPLY_BODY, rq::read_party_apply, rq::party_apply_body);
  round(body, rq::PARTY_DECIDE_BODY, rq::read_party_decide, rq::party_decide_body);
  round(body, rq::PARTY_KICK_BODY, rq::read_party_kick, rq::party_kick_body);
  round(body, rq::PARTY_TRANSFER_BODY, rq::read_party_transfer, rq::party_transfer_body);
  round(body, rq::EVENT_REQUEST_BODY, rq::read_event_request, rq::event_request_body);
  round(body, rq::EVENT_FIGHT_BODY, rq::read_event_fight, rq::event_fight_body);
  round(body, rq::TRADE_ASK_BODY, rq::read_trade_ask, rq::trade_ask_body);
  round(body, rq::TRADE_ANSWER_BODY, rq::read_trade_answer, rq::trade_answer_body);
  round(body, rq::TRADE_ACTION_BODY, rq::read_trade_action, rq::trade_action_body);
  round(body, rq::PVP_CHALLENGE_BODY, rq::read_pvp_challenge, rq::pvp_challenge_body);
  round(body, rq::PVP_SETTING_BODY, rq::read_pvp_setting, rq::pvp_setting_body);
  round(body, rq::PVP_WATCH_BODY, rq::read_pvp_watch, rq::pvp_watch_body);
  round(body, rq::FRIEND_ADD_BODY, rq::read_friend_add, rq::friend_add_body);
  round(body, rq::FRIEND_REMOVE_BODY, rq::read_friend_remove, rq::friend_remove_body);
  round(body, rq::FRIEND_READ_BODY, rq::read_friend_read, rq::friend_read_body);
  round(body, rq::FRIEND_INFO_REQUEST_BODY, rq::read_friend_info_request, rq::friend_info_request_body);
  round(body, rq::FRIEND_SETTING_BODY, rq::read_friend_setting, rq::friend_setting_body);
  round(body, rq::FRIEND_BLOCK_BODY, rq::read_friend_block, rq::friend_block_body);
  round(body, rq::FRIEND_HISTORY_REQUEST_BODY, rq::read_friend_history_request,
        rq::friend_history_request_body);
  round(body, rq::MARRY_BODY, rq::read_marry, rq::marry_body);
  round(body, rq::CELEBRATE_BODY, rq::read_celebrate, rq::celebrate_body);
  round(body, rq::DIVORCE_BODY, rq::read_divorce, rq::divorce_body);
  round(body, rq::VENDOR_BROWSE_BODY, rq::read_vendor_browse, rq::vendor_browse_body);
  round(body, rq::VENDOR_BUY_BODY, rq::read_vendor_buy, rq::vendor_buy_body);
  return 0;
}
