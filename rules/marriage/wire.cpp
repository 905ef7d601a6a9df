/*
 * Converts the marriage messages between byte bodies and structs. Each reader checks the length of
 * the fixed leading numbers before loading them, then takes the names by fixed offset. The writers
 * lay out the same fields in the same order, so a change to one side must be matched in the other.
 */
#include "rules/marriage/wire.h"

#include <algorithm>

#include "core/error.h"
#include "proto/requests/world.h"
#include "rules/charnames.h"

namespace ks2::rules::marriage {

namespace {

void need(core::ByteView body, std::size_t n, std::string_view what) {
  if (body.size() < n) throw core::DecodeError(std::string(what) + " body is too short");
}

// The name field at `off`, from the bytes of it that the body holds (design name: _unname).
std::string name_at(core::ByteView body, std::size_t off) {
  // Both sizes are unsigned: with an offset past the end, the subtraction below would wrap to a
  // huge length.
  if (off >= body.size()) return {};
  return charnames::decode(body.subspan(off, std::min(NAME_WIDTH, body.size() - off)));
}

}  // namespace

Result parse_result(core::ByteView body) {
  need(body, 8, "marriage result");
  Result out{core::load_u32(body.data()), core::load_u32(body.data() + 4), {}};
  // 24 is two u32 values plus the 16-byte name. A 23-byte body gives no name at all, not a cut
  // one.
  if (body.size() >= 24) out.partner_name = name_at(body, 8);
  return out;
}

std::pair<std::uint32_t, std::string> parse_spouse(core::ByteView body) {
  need(body, 4, "spouse");
  return {core::load_u32(body.data()), body.size() >= 20 ? name_at(body, 4) : std::string()};
}

// Here a cut name is still read: a 30-byte body gives the second name from its 10 remaining bytes.
Wedding parse_wedding(core::ByteView body) {
  need(body, 4, "wedding");
  return {core::load_u32(body.data()), name_at(body, 4), name_at(body, 20)};
}

core::Bytes divorce_body(std::uint32_t npc_id, std::uint32_t kind) {
  return proto::requests::divorce_body({npc_id, kind});
}

core::Bytes result_body(const Result& result) {
  core::ByteWriter w;
  w.u32(result.code).u32(result.partner_id).bytes(charnames::encode(result.partner_name, NAME_WIDTH));
  return w.take();
}

core::Bytes spouse_body(std::uint32_t spouse_id, std::string_view name) {
  core::ByteWriter w;
  w.u32(spouse_id).bytes(charnames::encode(name, NAME_WIDTH));
  return w.take();
}

core::Bytes wedding_body(const Wedding& wedding) {
  core::ByteWriter w;
  w.u32(wedding.left)
      .bytes(charnames::encode(wedding.a, NAME_WIDTH))
      .bytes(charnames::encode(wedding.b, NAME_WIDTH));
  return w.take();
}

core::Bytes wedding_body(std::int64_t seconds_left, std::string_view a, std::string_view b) {
  // Clamped before narrowing, so -5 becomes 0 and 2^32 becomes 4294967295 instead of wrapping to
  // 0.
  const auto left = static_cast<std::uint32_t>(std::clamp<std::int64_t>(seconds_left, 0, UINT32_MAX));
  return wedding_body(Wedding{left, std::string(a), std::string(b)});
}

}  // namespace ks2::rules::marriage
