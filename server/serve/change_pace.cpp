/*
 * Decides whether a request that changes stored state may go ahead, at the cost of one change from
 * its account's bucket, and builds the answer for one held back.
 */
#include "server/serve/change_pace.h"

#include <algorithm>
#include <utility>

#include "proto/messages.h"
#include "server/world/chat.h"

namespace ks2::server::serve {

namespace {

// The reports the client sends on its own clock, never at a click.
bool on_clients_clock(const proto::QKFrame& f) {
  // Charging these would let a client's routine reports use up the changes its player's clicks
  // need.
  return f.key() == std::pair<std::uint16_t, std::uint16_t>{proto::OP_WORLD, proto::SUB_POSITION_TICK} ||
         f.key() == std::pair<std::uint16_t, std::uint16_t>{proto::OP_WORLD, proto::SUB_LOCATION_SAVE} ||
         f.key() == std::pair<std::uint16_t, std::uint16_t>{proto::OP_ACTION, proto::SUB_FIGHT_ACK};
}

}  // namespace

bool ChangePace::let(const Row& row, const Session& s, const proto::QKFrame& f, double now) {
  // Passing here costs nothing; without an account there is no id to keep a bucket under.
  if (!row.changes() || !s.account || on_clients_clock(f)) return true;
  return paces_.take(*s.account, now);
}

std::vector<Answer> busy_refusal(const Row& row, Session& s, Context& ctx, const Request& request) {
  std::vector<Answer> out;
  // `unsaved` goes before `refuse`; a row with neither is answered by the system line alone.
  if (row.unsaved) {
    out = row.unsaved(s, ctx, request);
  } else if (row.refuse) {
    out = row.refuse(Routed::BUSY, request);
  }
  out.push_back(world::chat::system_line(TOO_FAST_LINE));
  return out;
}

}  // namespace ks2::server::serve
