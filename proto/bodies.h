// The small pushes whose fields are plain figures, one builder and one reader each, so that
// the server that writes them and the client that reads them share one layout (a body with
// names, items or pets is its rules module's `wire`). Little-endian u32 throughout.
//
//   0x03/0x66 PARTY_NOTICE  u32 code, u32 a figure
//   0x03/0x90 FIREWORKS     u32 the character, u32 the sound bank, u32 x, u32 y
//   0x07/0x51 SHAPE         u32 the worn form's sheet (0: none), u32 its potion, u32 the
//                           seconds it has left, u32 reduced (0 or 1)
//   0x07/0x54 RESERVE       u32 the HP reserve, u32 its cap, u32 the MP reserve, u32 its cap
//   0x07/0x52 CONTAINER     u32 bag slot, u32 item type, u32 row count, per row
//                           (u32 choice, u32 what is left of it)
//   0x03/0x46 SCROLL_MARK   the single mark (u32 map, x, y; map 0: none), then u32 a count
//                           and per marked scroll (u32 bag slot, u32 map, x, y)
//   0x0A/0x02 BUY_RESULT    a code followed by a text: u32 the result code, then the
//   0x0A/0x04 SELL_RESULT   text's ASCII bytes to the body's end or its first NUL (the bag's
//   0x07/0x44 EQUIP_REFUSE  refusal line: code 0, its text closed by a NUL)
//
// Every reader answers nothing for a body under its fixed head, reads counted rows only as
// far as whole ones remain (never more than the count) and never throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/bytes.h"

namespace ks2::proto {

struct PartyNotice {
  std::uint32_t code = 0, argument = 0;
  friend bool operator==(const PartyNotice&, const PartyNotice&) = default;
};
inline constexpr std::size_t PARTY_NOTICE_BODY = 8;
core::Bytes party_notice_body(const PartyNotice& notice);
std::optional<PartyNotice> read_party_notice(core::ByteView body);

struct Firework {
  std::uint32_t char_id = 0, bank = 0, x = 0, y = 0;
  friend bool operator==(const Firework&, const Firework&) = default;
};
inline constexpr std::size_t FIREWORK_BODY = 16;
core::Bytes firework_body(const Firework& firework);
std::optional<Firework> read_firework(core::ByteView body);

struct Shape {
  std::uint32_t file = 0, item = 0, seconds = 0;
  bool reduced = false;
  friend bool operator==(const Shape&, const Shape&) = default;
};
inline constexpr std::size_t SHAPE_BODY = 16;
core::Bytes shape_body(const Shape& shape);
std::optional<Shape> read_shape(core::ByteView body);

struct Reserve {
  std::uint32_t hp = 0, hp_cap = 0, mp = 0, mp_cap = 0;
  friend bool operator==(const Reserve&, const Reserve&) = default;
};
inline constexpr std::size_t RESERVE_BODY = 16;
core::Bytes reserve_body(const Reserve& reserve);
std::optional<Reserve> read_reserve(core::ByteView body);

struct Container {
  std::uint32_t slot = 0;
  std::uint32_t item = 0;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> rows;  // (choice, left) in body order
  friend bool operator==(const Container&, const Container&) = default;
};
inline constexpr std::size_t CONTAINER_HEAD = 12;
// What one held in memory, its rows included (a capped list weighs its entries by this).
inline std::size_t entry_bytes(const Container& c) {
  return sizeof(c) + c.rows.size() * sizeof(c.rows[0]);
}
core::Bytes container_body(const Container& container);
std::optional<Container> read_container(core::ByteView body);

struct Mark {
  std::uint32_t map = 0, x = 0, y = 0;
  friend auto operator<=>(const Mark&, const Mark&) = default;
};
struct ScrollMarks {
  Mark single;  // map 0: no single mark
  std::optional<std::vector<std::pair<std::uint32_t, Mark>>>
      by_slot;  // nothing: a body of the single mark alone
  friend bool operator==(const ScrollMarks&, const ScrollMarks&) = default;
};
inline constexpr std::size_t SCROLL_MARKS_HEAD = 12;
// The count and the rows are written only when `by_slot` is set.
core::Bytes scroll_marks_body(const ScrollMarks& marks);
std::optional<ScrollMarks> read_scroll_marks(core::ByteView body);

struct CodeText {
  std::uint32_t code = 0;
  std::string text;
  friend bool operator==(const CodeText&, const CodeText&) = default;
};
inline constexpr std::size_t CODE_TEXT_HEAD = 4;
// The text's bytes as they are, and a NUL after them when `closed`.
core::Bytes code_text_body(const CodeText& answer, bool closed = false);
// The text up to the first NUL, each byte outside ASCII read as U+FFFD.
std::optional<CodeText> read_code_text(core::ByteView body);

}  // namespace ks2::proto
