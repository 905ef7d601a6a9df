/*
 * Writes and reads the body of the war state message: seven 32-bit numbers, then two fixed-width
 * Latin-1 names. `state_body` throws on values that do not fit, while `parse_state` answers
 * nothing for a short body; the field order must stay the same in both.
 */
#include "rules/guildwar/state.h"

#include <cmath>
#include <cstring>

#include "core/codec.h"
#include "core/error.h"

namespace ks2::rules::guildwar {

namespace {

std::string read_name(core::ByteView field) {
  const auto* p = reinterpret_cast<const char*>(field.data());
  const void* nul = std::memchr(p, 0, field.size());
  // A name that fills its field has no zero byte, so the whole width is taken.
  const std::size_t n = nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - p) : field.size();
  return core::codec::from_latin1(std::string_view(p, n));
}

}  // namespace

core::Bytes name16(std::string_view name) {
  std::string latin = core::codec::to_latin1(name, core::codec::Errors::Replace);
  // Cut after conversion, when each character is one byte, so no character is split; one byte
  // stays free for the terminating zero.
  if (latin.size() > NAME_FIELD - 1) latin.resize(NAME_FIELD - 1);
  core::ByteWriter w;
  w.fixed_str(latin, NAME_FIELD);
  return w.take();
}

core::Bytes state_body(std::int64_t phase_no, std::int64_t team, double left, std::int64_t own,
                       std::int64_t other, std::int64_t round_no, bool carrying, std::string_view own_name,
                       std::string_view other_name) {
  // Must come first: NaN would pass both comparisons below and make the cast undefined.
  if (!std::isfinite(left)) throw core::ValueError("war state: left is not a finite number");
  // 59.9 is sent as 59, and a negative time as 0.
  double whole = std::trunc(left);
  if (whole < 0) whole = 0;
  if (whole > 4294967295.0)
    throw core::ValueError("war state: left " + std::to_string(whole) + " does not fit");
  core::ByteWriter w;
  w.u32(core::checked_u32(phase_no, "war state phase"))
      .u32(core::checked_u32(team, "war state team"))
      .u32(static_cast<std::uint32_t>(whole))
      .u32(core::checked_u32(own, "war state own points"))
      .u32(core::checked_u32(other, "war state other points"))
      .u32(core::checked_u32(round_no, "war state round"))
      .u32(carrying ? 1 : 0)
      .bytes(core::ByteView(name16(own_name)))
      .bytes(core::ByteView(name16(other_name)));
  return w.take();
}

std::optional<State> parse_state(core::ByteView body) {
  if (body.size() < STATE_BODY) return std::nullopt;
  // Bytes beyond STATE_BODY are ignored.
  core::ByteReader r(body.first(STATE_BODY));
  State s;
  s.phase = r.u32();
  s.team = r.u32();
  s.left = r.u32();
  s.own = r.u32();
  s.other = r.u32();
  s.round = r.u32();
  s.carrying = r.u32() != 0;
  // The seven numbers take 28 bytes, and the second name starts 16 later, at 44.
  s.own_name = read_name(body.subspan(28, NAME_FIELD));
  s.other_name = read_name(body.subspan(44, NAME_FIELD));
  return s;
}

}  // namespace ks2::rules::guildwar
