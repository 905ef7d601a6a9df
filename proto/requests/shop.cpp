/*
 * Packs a purchase or a sale as two u16 figures, count first, and loads them from offsets 0 and 2
 * once the size is checked.
 */
#include "proto/requests/shop.h"

namespace ks2::proto::requests {

core::Bytes buy_body(const Buy& buy) {
  return core::ByteWriter().u16(buy.qty).u16(buy.row).take();
}

std::optional<Buy> read_buy(core::ByteView body) {
  if (body.size() < BUY_SIZE) return std::nullopt;
  return Buy{core::load_u16(body.data()), core::load_u16(body.data() + 2)};
}

core::Bytes sell_body(const Sell& sell) {
  core::ByteWriter w;
  w.u16(sell.qty).u16(sell.slot);
  // Tests presence and not value, so a step of 0 is still sent.
  if (sell.step) w.u8(*sell.step);
  return w.take();
}

std::optional<Sell> read_sell(core::ByteView body) {
  if (body.size() < SELL_SIZE) return std::nullopt;
  Sell sell{core::load_u16(body.data()), core::load_u16(body.data() + 2), std::nullopt};
  // A fifth byte becomes the step, whatever its value.
  if (body.size() > SELL_SIZE) sell.step = body[SELL_SIZE];
  return sell;
}

}  // namespace ks2::proto::requests
