/*
 * Writes and reads the rumour frames as words in one fixed order, so an encoder and its decoder
 * must change together. The encoders pass their 64-bit figures through a range check before
 * writing them, and a figure that fails throws out of the call. The decoders test for the fixed
 * head first, then limit the row count by the bytes that are really there.
 */
#include "rules/rumors/wire.h"

#include <algorithm>
#include <tuple>

#include "core/error.h"
#include "rules/charnames.h"

namespace ks2::rules::rumors {

namespace {

// Whole rows of `row` bytes from `head` on, at most `count`.
std::size_t rows_present(std::size_t size, std::size_t head, std::uint32_t count, std::size_t row) {
  // This test comes before the subtraction because sizes are unsigned: 4 - 8 would wrap round to a
  // huge number. A 60-byte list claiming 100 rows gives (60 - 8) / 24 = 2, and the 4 bytes left
  // over are ignored.
  if (size < head) return 0;
  return std::min<std::size_t>(count, (size - head) / row);
}

}  // namespace

core::Bytes request_body(std::int64_t char_id, std::int64_t item, bool believe, std::int64_t npc) {
  core::ByteWriter w;
  w.u32(ACTION_VOTE)
      .u32(core::checked_u32(char_id, "rumour vote spreader"))
      .u32(core::checked_u32(item, "rumour vote item"))
      .u32(believe ? 1 : 0)
      .u32(core::checked_u32(npc, "rumour vote npc"));
  return w.take();
}

std::optional<Vote> parse_request(core::ByteView data) {
  if (data.size() < VOTE_SIZE) return std::nullopt;
  core::ByteReader r(data);
  Vote v;
  v.action = r.u32();
  v.char_id = r.u32();
  v.item = r.u32();
  v.believe = r.u32() != 0;
  v.npc = r.u32();
  return v;
}

core::Bytes body(std::int64_t code,
                 const std::vector<std::tuple<std::int64_t, std::int64_t, std::string>>& rows) {
  core::ByteWriter w;
  w.u32(core::checked_u32(code, "rumour list code"))
      .u32(core::checked_u32(static_cast<std::int64_t>(rows.size()), "rumour list count"));
  for (const auto& [id, item, name] : rows) {
    w.u32(core::checked_u32(id, "rumour spreader")).u32(core::checked_u32(item, "rumour item"));
    // Two words and this 16-byte field make up the 24 bytes of LIST_ROW, the figure parse divides
    // by.
    w.bytes(core::ByteView(charnames::encode(name, NAME_FIELD)));
  }
  return w.take();
}

std::pair<std::uint32_t, std::vector<Hearable>> parse(core::ByteView data) {
  if (data.size() < LIST_HEAD)
    throw core::DecodeError("rumour list: " + std::to_string(data.size()) + " bytes, not 8");
  core::ByteReader r(data);
  const std::uint32_t code = r.u32();
  // The capped count also bounds the reserve and keeps the loop's reads inside the body, however
  // many rows the sender claims.
  const std::size_t n = rows_present(data.size(), LIST_HEAD, r.u32(), LIST_ROW);
  std::vector<Hearable> rows;
  rows.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    Hearable row;
    row.char_id = r.u32();
    row.item = r.u32();
    row.name = charnames::decode(r.bytes(NAME_FIELD));
    rows.push_back(std::move(row));
  }
  return {code, std::move(rows)};
}

core::Bytes mine_body(const std::vector<std::tuple<std::int64_t, std::int64_t, std::int64_t>>& rows) {
  core::ByteWriter w;
  w.u32(core::checked_u32(static_cast<std::int64_t>(rows.size()), "own rumours count"));
  for (const auto& [item, believers, left] : rows) {
    w.u32(core::checked_u32(item, "own rumour item"))
        .u32(core::checked_u32(believers, "own rumour believers"))
        .u32(core::checked_u32(left, "own rumour still needed"));
  }
  return w.take();
}

std::vector<Mine> parse_mine(core::ByteView data) {
  if (data.size() < MINE_HEAD) return {};
  core::ByteReader r(data);
  const std::size_t n = rows_present(data.size(), MINE_HEAD, r.u32(), MINE_ROW);
  std::vector<Mine> rows;
  rows.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    Mine row;
    row.item = r.u32();
    row.believers = r.u32();
    row.left = r.u32();
    rows.push_back(row);
  }
  return rows;
}

}  // namespace ks2::rules::rumors
