/*
 * Turns trade notices and a trade's state into bytes and back. The fixed parts fill their unused
 * places, so fields keep set offsets, and a writer and its reader must change together. A state
 * may carry two pet lists after its fixed part, mine and then theirs, the second found through the
 * length the first claims.
 */
#include "rules/trade_wire.h"

#include <algorithm>
#include <utility>

#include "rules/charnames.h"

namespace ks2::rules::trade {

namespace {

constexpr std::size_t NAME_FIELD = 16;
constexpr std::size_t TAIL_HEAD = 8;  // u32 battle pet, u32 count

std::uint32_t flag(bool v) {
  return v ? 1 : 0;
}

// One pet tail at `off`: its pets and the length it claims (8 + PET_RECORD times its count,
// in 64 bits), or nothing when its head does not fit.
std::optional<std::pair<std::vector<pets::Pet>, std::uint64_t>> pet_tail(core::ByteView body,
                                                                         std::uint64_t off) {
  // The offset is compared first because the unsigned difference would wrap for one past the end,
  // which happens when the first tail claims more than the body holds.
  if (off > body.size() || body.size() - off < TAIL_HEAD) return std::nullopt;
  const std::uint64_t count = core::load_u32(body.data() + off + 4);
  const std::uint64_t length = TAIL_HEAD + pets::PET_RECORD * count;
  // The read is clipped to the bytes present, but the claimed length is returned. A cut-off first
  // tail thus puts the next offset past the end, and no second list is read from its middle.
  const std::uint64_t have = std::min<std::uint64_t>(length, body.size() - off);
  auto list =
      pets::read_list_body(body.subspan(static_cast<std::size_t>(off), static_cast<std::size_t>(have)));
  return std::pair{std::move(list.second), length};
}

}  // namespace

core::Bytes notice_body(const NoticeBody& notice) {
  core::ByteWriter w;
  w.u32(notice.code).u32(notice.other_id).u32(notice.argument);
  w.bytes(core::ByteView(charnames::encode(notice.name, NAME_FIELD, false)));
  return w.take();
}

std::optional<NoticeBody> read_notice(core::ByteView body) {
  if (body.size() < 12) return std::nullopt;
  core::ByteReader r(body);
  NoticeBody out;
  out.code = r.u32();
  out.other_id = r.u32();
  out.argument = r.u32();
  // A body with the three numbers but no full name is still answered, with the name left at its
  // default.
  if (body.size() >= NOTICE_BODY) out.name = charnames::decode(r.bytes(NAME_FIELD));
  return out;
}

core::Bytes state_body(const State& state, const std::vector<core::Json>& my_pet_records,
                       const std::vector<core::Json>& their_pet_records) {
  core::ByteWriter w;
  w.u32(flag(state.open)).u32(state.partner_id);
  w.bytes(core::ByteView(charnames::encode(state.partner_name, NAME_FIELD, false)));
  w.u32(flag(state.my_locked))
      .u32(flag(state.my_confirmed))
      .u32(flag(state.their_locked))
      .u32(flag(state.their_confirmed));
  w.u32(state.my_gold);
  for (std::size_t i = 0; i < MAX_ITEMS; ++i) {
    if (i < state.my_items.size()) {
      const MyCell& c = state.my_items[i];
      w.u32(c.slot).u32(c.type).u32(c.qty);
    } else {
      w.u32(static_cast<std::uint32_t>(EMPTY_SLOT)).u32(0).u32(0);
    }
  }
  w.u32(state.their_gold);
  for (std::size_t i = 0; i < MAX_ITEMS; ++i) {
    if (i < state.their_items.size()) {
      const TheirCell& c = state.their_items[i];
      w.u32(c.type).u32(c.qty);
    } else {
      w.u32(0).u32(0);
    }
  }
  // The reader reaches the partner's list by way of mine, so both are written as soon as either
  // has a pet, an empty one included.
  if (!my_pet_records.empty() || !their_pet_records.empty()) {
    w.bytes(core::ByteView(pets::list_body(my_pet_records, std::nullopt)));
    w.bytes(core::ByteView(pets::list_body(their_pet_records, std::nullopt)));
  }
  return w.take();
}

std::optional<State> read_state(core::ByteView body) {
  if (body.size() < STATE_RECORD) return std::nullopt;
  // The fixed reads take 8 + 16 + 16 + 4 + 36 + 4 + 24 = 108 bytes.
  core::ByteReader r(body);
  State t;
  t.open = r.u32() != 0;
  t.partner_id = r.u32();
  t.partner_name = charnames::decode(r.bytes(NAME_FIELD));
  t.my_locked = r.u32() != 0;
  t.my_confirmed = r.u32() != 0;
  t.their_locked = r.u32() != 0;
  t.their_confirmed = r.u32() != 0;
  t.my_gold = r.u32();
  for (std::size_t i = 0; i < MAX_ITEMS; ++i) {
    // Braces make the reads run from left to right, matching the order written; function arguments
    // in parentheses would have no such guarantee.
    MyCell cell{r.u32(), r.u32(), r.u32()};
    // Skipped cells close up: with the first place empty and the second filled, the second becomes
    // my_items[0].
    if (cell.slot != EMPTY_SLOT && cell.qty > 0) t.my_items.push_back(cell);
  }
  t.their_gold = r.u32();
  for (std::size_t i = 0; i < MAX_ITEMS; ++i) {
    TheirCell cell{r.u32(), r.u32()};
    if (cell.type != 0 && cell.qty > 0) t.their_items.push_back(cell);
  }
  std::uint64_t off = STATE_RECORD;
  if (auto mine = pet_tail(body, off)) {
    t.my_pets = std::move(mine->first);
    off += mine->second;
    if (auto theirs = pet_tail(body, off)) t.their_pets = std::move(theirs->first);
  }
  return t;
}

}  // namespace ks2::rules::trade
