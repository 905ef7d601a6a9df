/*
 * Writes and reads the bodies of the fight requests, two of which vary in length. Their optional
 * last word has no marker: its presence shows only in the body's length, so writer and reader must
 * agree on what precedes it.
 */
#include "proto/requests/battle.h"

#include <algorithm>

#include "proto/requests/words.h"

namespace ks2::proto::requests {

core::Bytes fight_ask_body(const FightAsk& ask) {
  return detail::words_body<1>({ask.fight});
}
std::optional<FightAsk> read_fight_ask(core::ByteView body) {
  return detail::read_words_as<FightAsk, 1>(body);
}

core::Bytes fight_order_body(const FightOrder& order) {
  core::ByteWriter w;
  // Clamped so that a larger count cannot index past the order's words.
  const std::size_t fields = std::min(order.fields, ORDER_FIELDS);
  for (std::size_t i = 0; i < fields; ++i) w.u32(order.words[i]);
  // Flags after a partial order would be read back as its next word, so they are dropped.
  if (order.flags && fields == ORDER_FIELDS) w.u32(*order.flags);
  return w.take();
}

std::optional<FightOrder> read_fight_order(core::ByteView body) {
  if (body.size() < FIGHT_ORDER_HEAD) return std::nullopt;
  core::ByteReader r(body);
  FightOrder order;
  // Zeroed because the count doubles as the write index below.
  order.fields = 0;
  while (order.fields < ORDER_FIELDS && r.has(4)) order.words[order.fields++] = r.u32();
  if (order.fields == ORDER_FIELDS && r.has(4)) order.flags = r.u32();
  return order;
}

core::Bytes fight_ack_body(const FightAck& ack) {
  core::ByteWriter w;
  w.u32(ack.round);
  if (ack.segment) w.u32(*ack.segment);
  return w.take();
}

std::optional<FightAck> read_fight_ack(core::ByteView body) {
  if (body.size() < FIGHT_ACK_HEAD) return std::nullopt;
  core::ByteReader r(body);
  FightAck ack{r.u32(), std::nullopt};
  // A 4-byte body leaves the segment unset, which differs from a segment of 0.
  if (r.has(4)) ack.segment = r.u32();
  return ack;
}

}  // namespace ks2::proto::requests
