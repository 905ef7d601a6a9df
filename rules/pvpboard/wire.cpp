// The board push: built by the server from the board, read by the client.
#include "rules/pvpboard/wire.h"

#include <algorithm>

#include "core/error.h"
#include "core/text.h"
#include "rules/pvpboard/board.h"
#include "rules/pvpboard/internal.h"
#include "rules/pvpboard/week.h"

namespace ks2::rules::pvpboard {

using core::Json;

namespace {

std::uint32_t u32_of(std::int64_t v) {
  return static_cast<std::uint32_t>(std::clamp<std::int64_t>(v, 0, 0xFFFFFFFF));
}

// A name field's text: `len` bytes from the reader, clipped at the body's end.
std::string clipped_name(core::ByteReader& r, std::size_t len) {
  return core::text::to_valid_utf8(r.str(std::min(len, r.remaining())));
}

[[noreturn]] void cut_short(const char* what) {
  throw core::DecodeError(std::string("board push cut short: ") + what);
}

}  // namespace

std::string name_field(std::string_view name) {
  const std::string text = core::text::prefix(core::text::to_valid_utf8(name), NAME_CHARS);
  return std::string(1, static_cast<char>(text.size())) + text;  // at most 32 x 4 bytes
}

core::Bytes push_body(std::int64_t left, std::pair<std::int64_t, std::int64_t> own,
                      const std::vector<std::pair<std::int64_t, std::string>>& top,
                      const std::vector<std::pair<std::uint8_t, std::string>>& last) {
  core::ByteWriter w;
  w.u32(u32_of(left)).u32(u32_of(own.first)).u32(u32_of(own.second));
  const std::size_t shown = std::min(top.size(), TOP_SHOWN);
  w.u32(static_cast<std::uint32_t>(shown));
  for (std::size_t i = 0; i < shown; ++i) w.u32(u32_of(top[i].first)).bytes(name_field(top[i].second));
  w.u32(u32_of(static_cast<std::int64_t>(last.size())));  // last_count
  for (const auto& [byte, name] : last) w.u8(byte).bytes(name_field(name));
  return w.take();
}

core::Bytes Board::body(std::optional<std::int64_t> char_id, std::optional<double> now) {
  const std::int64_t left = seconds_left(now);
  return store_.read([&](const Json& doc) {
    const std::vector<Row> ranked = detail::ranking_of(doc);
    const auto own = char_id ? detail::place_in(ranked, *char_id) : std::pair<std::int64_t, std::int64_t>{};
    std::vector<std::pair<std::int64_t, std::string>> top;
    for (std::size_t i = 0; i < std::min(ranked.size(), TOP_SHOWN); ++i)
      top.emplace_back(ranked[i].points, ranked[i].name);
    std::vector<std::pair<std::uint8_t, std::string>> last;
    for (const Json& e : doc["last"]) {
      const King k = detail::king_of(e);
      last.emplace_back(static_cast<std::uint8_t>(std::clamp<std::int64_t>(k.place, 0, 255)), k.name);
    }
    return push_body(left, own, top, last);
  });
}

BoardPush parse(core::ByteView body) {
  if (body.size() < 16) cut_short("under 16 bytes");
  core::ByteReader r(body);
  BoardPush out;
  out.left = r.u32();
  out.points = r.u32();
  out.place = r.u32();
  const std::uint32_t top = r.u32();
  // Every top row holds at least its points and its length byte.
  if (top > r.remaining() / 5) cut_short("more top rows than bytes");
  for (std::uint32_t i = 0; i < top; ++i) {
    if (!r.has(5)) cut_short("inside a top row");
    const std::uint32_t points = r.u32();
    const std::size_t len = r.u8();
    out.top.emplace_back(points, clipped_name(r, len));
  }
  // A body that ends right after the top rows is refused, as the Deific board's reading
  // refuses it, though the Kung Fu board's own reading would take it with no kings: one
  // reader answers both boards, every body the server builds carries the kings' count, so
  // such a body was cut short, and refusing it keeps the board shown before instead of
  // showing a week without kings.
  if (!r.has(4)) cut_short("no count of the kings");
  const std::uint32_t last = r.u32();
  if (last > r.remaining() / 2) cut_short("more king rows than bytes");
  for (std::uint32_t i = 0; i < last; ++i) {
    if (!r.has(2)) cut_short("inside a king row");
    const std::uint32_t place = r.u8();
    const std::size_t len = r.u8();
    out.last.emplace_back(place, clipped_name(r, len));
  }
  return out;
}

}  // namespace ks2::rules::pvpboard
