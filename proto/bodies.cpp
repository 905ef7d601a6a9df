/*
 * Packs small push structs into byte bodies and unpacks them, each builder paired with a reader
 * that takes the fields in the same order. Readers compare the length with the fixed head before
 * loading anything, and the three bodies of sixteen bytes share four_body and read_four. Counted
 * rows pass through whole(), so a stated count never drives a loop past the data. Bytes after the
 * last field or row are ignored.
 */
#include "proto/bodies.h"

#include <algorithm>
#include <array>
#include <limits>

namespace ks2::proto {

namespace {

// Saturates rather than wraps: a plain cast would turn 2^32 rows into a count of 0.
std::uint32_t count_of(std::size_t n) {
  return static_cast<std::uint32_t>(std::min<std::size_t>(n, std::numeric_limits<std::uint32_t>::max()));
}

// How many whole rows of `row` bytes a count claims and the bytes from `offset` hold.
std::size_t whole(core::ByteView body, std::size_t offset, std::uint64_t count, std::size_t row) {
  // Without this guard the unsigned subtraction below would wrap to a huge row count.
  if (body.size() < offset) return 0;
  // A container body of 30 bytes claiming 1000 rows gives min(1000, (30 - 12) / 8) = 2; the last 2
  // bytes are dropped.
  return static_cast<std::size_t>(std::min<std::uint64_t>(count, (body.size() - offset) / row));
}

// The bodies of four u32 fields: written in order, read only whole.
core::Bytes four_body(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
  return core::ByteWriter().u32(a).u32(b).u32(c).u32(d).take();
}

std::optional<std::array<std::uint32_t, 4>> read_four(core::ByteView body) {
  if (body.size() < 16) return std::nullopt;
  const std::uint8_t* p = body.data();
  return std::array{core::load_u32(p), core::load_u32(p + 4), core::load_u32(p + 8), core::load_u32(p + 12)};
}

// Checks no length itself, so callers must make sure 12 bytes remain.
Mark read_mark(core::ByteReader& r) {
  Mark m;
  m.map = r.u32();
  m.x = r.u32();
  m.y = r.u32();
  return m;
}

}  // namespace

core::Bytes party_notice_body(const PartyNotice& notice) {
  return core::ByteWriter().u32(notice.code).u32(notice.argument).take();
}

std::optional<PartyNotice> read_party_notice(core::ByteView body) {
  if (body.size() < PARTY_NOTICE_BODY) return std::nullopt;
  return PartyNotice{core::load_u32(body.data()), core::load_u32(body.data() + 4)};
}

// read_four hardcodes 16, so a size changed in the header must fail here.
static_assert(FIREWORK_BODY == 16 && SHAPE_BODY == 16 && RESERVE_BODY == 16);

core::Bytes firework_body(const Firework& f) {
  return four_body(f.char_id, f.bank, f.x, f.y);
}

std::optional<Firework> read_firework(core::ByteView body) {
  const auto v = read_four(body);
  if (!v) return std::nullopt;
  return Firework{(*v)[0], (*v)[1], (*v)[2], (*v)[3]};
}

core::Bytes shape_body(const Shape& s) {
  return four_body(s.file, s.item, s.seconds, s.reduced ? 1 : 0);
}

std::optional<Shape> read_shape(core::ByteView body) {
  const auto v = read_four(body);
  if (!v) return std::nullopt;
  // Any nonzero value reads as true but is written back as 1.
  return Shape{(*v)[0], (*v)[1], (*v)[2], (*v)[3] != 0};
}

core::Bytes reserve_body(const Reserve& r) {
  return four_body(r.hp, r.hp_cap, r.mp, r.mp_cap);
}

std::optional<Reserve> read_reserve(core::ByteView body) {
  const auto v = read_four(body);
  if (!v) return std::nullopt;
  return Reserve{(*v)[0], (*v)[1], (*v)[2], (*v)[3]};
}

core::Bytes container_body(const Container& c) {
  core::ByteWriter w;
  w.u32(c.slot).u32(c.item).u32(count_of(c.rows.size()));
  for (const auto& [choice, left] : c.rows) w.u32(choice).u32(left);
  return w.take();
}

std::optional<Container> read_container(core::ByteView body) {
  if (body.size() < CONTAINER_HEAD) return std::nullopt;
  core::ByteReader r(body);
  Container out;
  out.slot = r.u32();
  out.item = r.u32();
  const std::size_t n = whole(body, CONTAINER_HEAD, r.u32(), 8);
  for (std::size_t i = 0; i < n; ++i) {
    // Read into a local first, since the evaluation order of two r.u32() arguments in one call is
    // unspecified and could swap the pair.
    const std::uint32_t choice = r.u32();
    out.rows.emplace_back(choice, r.u32());
  }
  return out;
}

core::Bytes scroll_marks_body(const ScrollMarks& marks) {
  core::ByteWriter w;
  w.u32(marks.single.map).u32(marks.single.x).u32(marks.single.y);
  if (!marks.by_slot) return w.take();
  w.u32(count_of(marks.by_slot->size()));
  for (const auto& [slot, m] : *marks.by_slot) w.u32(slot).u32(m.map).u32(m.x).u32(m.y);
  return w.take();
}

std::optional<ScrollMarks> read_scroll_marks(core::ByteView body) {
  if (body.size() < SCROLL_MARKS_HEAD) return std::nullopt;
  core::ByteReader r(body);
  ScrollMarks out;
  out.single = read_mark(r);
  if (!r.has(4)) return out;
  // Set before the rows are read, so a count of 0 gives an empty list, distinct from the nullopt
  // of a body without a count.
  out.by_slot.emplace();
  const std::size_t n = whole(body, SCROLL_MARKS_HEAD + 4, r.u32(), 16);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t slot = r.u32();
    out.by_slot->emplace_back(slot, read_mark(r));
  }
  return out;
}

core::Bytes code_text_body(const CodeText& answer, bool closed) {
  core::ByteWriter w;
  w.u32(answer.code).bytes(answer.text);
  if (closed) w.u8(0);
  return w.take();
}

std::optional<CodeText> read_code_text(core::ByteView body) {
  if (body.size() < CODE_TEXT_HEAD) return std::nullopt;
  CodeText out{.code = core::load_u32(body.data()), .text = {}};
  for (const std::uint8_t b : body.subspan(CODE_TEXT_HEAD)) {
    if (b == 0) break;
    if (b < 0x80) {
      out.text.push_back(static_cast<char>(b));
    } else {
      // One byte becomes three in UTF-8, so such text does not rebuild to the original body.
      out.text += "\uFFFD";
    }
  }
  return out;
}

}  // namespace ks2::proto
