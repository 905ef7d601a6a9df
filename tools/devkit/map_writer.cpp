/*
 * Chainable setters record a map's grid, placements, exits and overrides, and bytes() then
 * serialises them into one binary string. layout() works out where each block starts from the
 * stored content alone, and bytes() writes the same blocks in the same order, so a change to one
 * must be mirrored in the other. A count or offset override changes just the number written in its
 * field: no block moves and no record is added or dropped.
 */
#include "tools/devkit/map_writer.h"

#include <stdexcept>

#include "core/bytes.h"

namespace ks2::devkit {

namespace {

// These lengths must equal what bytes() emits: the EVENT head is 16 + 3 * 4 = 28 bytes, a
// placement 72 + 6 * 4 = 96 and an exit 80 + 5 * 4 + 128 = 228. If they drift apart, the offsets
// from layout() point into the wrong record.
constexpr std::uint64_t MAP_HEAD_OFF = 256;
constexpr std::uint64_t MAP_HEAD_LEN = 128;
constexpr std::uint64_t EVENT_HEAD_LEN = 28;
constexpr std::uint64_t CONTROL_HEAD_LEN = 36;
constexpr std::uint64_t PLACEMENT_SIZE = 96;
constexpr std::uint64_t EXIT_SIZE = 228;

}  // namespace

std::vector<std::uint16_t> grid_cells(const std::vector<std::string>& rows) {
  std::vector<std::uint16_t> out;
  for (const std::string& row : rows) {
    // front() is reached only inside the loop, so an empty list gives an empty grid.
    if (row.size() != rows.front().size()) throw std::invalid_argument("grid rows of unequal length");
    for (char ch : row) {
      if (ch == '.') {
        out.push_back(0);
      } else if (ch == '#') {
        // Bit 15 marks blocked, bit 14 marks an exit strip and the low bits hold its number, so
        // '3' becomes 0x4003 and 'c' becomes 0xC003.
        out.push_back(0x8000);
      } else if (ch >= '1' && ch <= '9') {
        out.push_back(static_cast<std::uint16_t>(0x4000 | (ch - '0')));
      } else if (ch >= 'a' && ch <= 'i') {
        out.push_back(static_cast<std::uint16_t>(0xC000 | (ch - 'a' + 1)));
      } else {
        throw std::invalid_argument(std::string("unknown grid character ") + ch);
      }
    }
  }
  return out;
}

MapWriter& MapWriter::grid(std::uint32_t cell_w, std::uint32_t cell_h, std::uint32_t cols, std::uint32_t rows,
                           std::uint16_t fill) {
  cell_w_ = cell_w;
  cell_h_ = cell_h;
  cols_ = cols;
  rows_ = rows;
  cells_.assign(static_cast<std::size_t>(cols) * rows, fill);
  return *this;
}

MapWriter& MapWriter::grid_text(const std::vector<std::string>& rows, std::uint32_t cell_w,
                                std::uint32_t cell_h) {
  cell_w_ = cell_w;
  cell_h_ = cell_h;
  rows_ = static_cast<std::uint32_t>(rows.size());
  cols_ = rows.empty() ? 0 : static_cast<std::uint32_t>(rows.front().size());
  cells_ = grid_cells(rows);
  return *this;
}

MapWriter& MapWriter::cell(std::uint32_t c, std::uint32_t r, std::uint16_t flags) {
  // Cells are stored row by row: with 10 columns, cell (3, 2) is index 23. at() checks just the
  // flat index and throws std::out_of_range past the end, so c must stay below cols_.
  cells_.at(static_cast<std::size_t>(r) * cols_ + c) = flags;
  return *this;
}

MapWriter& MapWriter::rect(std::uint32_t c0, std::uint32_t r0, std::uint32_t c1, std::uint32_t r1,
                           std::uint16_t flags) {
  for (std::uint32_t r = r0; r <= r1; ++r) {
    for (std::uint32_t c = c0; c <= c1; ++c) cell(c, r, flags);
  }
  return *this;
}

MapWriter& MapWriter::scene(std::uint32_t width, std::uint32_t height) {
  scene_ = {width, height};
  return *this;
}

MapWriter& MapWriter::place(std::string asset, std::int32_t x, std::int32_t y) {
  places_.push_back({std::move(asset), x, y});
  return *this;
}

MapWriter& MapWriter::exit(std::string dest, std::uint32_t event_id, std::uint32_t col0, std::uint32_t row0,
                           std::uint32_t col1, std::uint32_t row1) {
  exits_.push_back({std::move(dest), event_id, col0, row0, col1, row1});
  return *this;
}

MapWriter& MapWriter::trailer(std::string bytes) {
  trailer_ = std::move(bytes);
  return *this;
}

MapWriter& MapWriter::raw_cell_size(std::uint32_t w, std::uint32_t h) {
  raw_cell_ = {w, h};
  return *this;
}
MapWriter& MapWriter::event_offset(std::uint32_t off) {
  event_off_ = off;
  return *this;
}
MapWriter& MapWriter::control_offset(std::uint32_t off) {
  control_off_ = off;
  return *this;
}
MapWriter& MapWriter::event_count(std::uint32_t count) {
  event_count_ = count;
  return *this;
}
MapWriter& MapWriter::placement_count(std::uint32_t count) {
  place_count_ = count;
  return *this;
}
MapWriter& MapWriter::placement_start(std::uint32_t off) {
  place_start_ = off;
  return *this;
}
MapWriter& MapWriter::placement_end(std::uint32_t off) {
  place_end_ = off;
  return *this;
}
MapWriter& MapWriter::no_event() {
  event_ = false;
  return *this;
}
MapWriter& MapWriter::no_control() {
  control_ = false;
  return *this;
}
MapWriter& MapWriter::body(std::string bytes) {
  body_ = std::move(bytes);
  return *this;
}

MapWriter& MapWriter::image_head(std::uint32_t width, std::uint32_t height, std::uint32_t cols,
                                 std::uint32_t rows) {
  core::ByteWriter w;
  w.fixed_str("IMG_HEAD", 28).u32(width).u32(height).zeros(16).u32(cols).u32(rows).zeros(4);
  image_head_ = w.take_string();
  return *this;
}

MapWriter& MapWriter::tile(std::string jpeg) {
  // Tiles join one byte run with no separator or count, so call order is file order.
  tiles_ += jpeg;
  return *this;
}

MapWriter::Layout MapWriter::layout() const {
  Layout l;
  l.map_head = MAP_HEAD_OFF;
  std::uint64_t pos = MAP_HEAD_OFF + MAP_HEAD_LEN + body_.size() + image_head_.size() + tiles_.size();
  // With no terrain and no body the EVENT block starts at 256 + 128 = 384; a 10 x 5 grid then
  // takes 28 + 100 bytes, which puts CONTROL at 512.
  if (event_) {
    l.event = pos;
    pos += EVENT_HEAD_LEN + 2 * cells_.size();
  }
  if (control_) {
    l.control = pos;
    pos += CONTROL_HEAD_LEN;
    l.placements = pos;
    pos += PLACEMENT_SIZE * places_.size();
    l.exits = pos;
    pos += EXIT_SIZE * exits_.size() + trailer_.size();
  }
  l.size = pos;
  return l;
}

std::string MapWriter::bytes() const {
  const Layout l = layout();
  core::ByteWriter w;
  w.fixed_str("KS2 test map", MAP_HEAD_OFF);
  // MAP_HEAD
  w.fixed_str("MAP_HEAD", 40);
  auto [cw, ch] = raw_cell_.value_or(std::pair{cell_w_, cell_h_});
  // The default scene uses the grid's real cell size even when raw_cell_size() replaced the
  // written one: 10 x 5 cells of 16 x 8 give 160 x 40.
  auto [sw, sh] = scene_.value_or(std::pair{cols_ * cell_w_, rows_ * cell_h_});
  w.u32(cw).u32(ch).u32(sw).u32(sh).zeros(8);
  w.u32(event_off_.value_or(static_cast<std::uint32_t>(l.event)));
  w.u32(control_off_.value_or(static_cast<std::uint32_t>(l.control)));
  // The fields so far fill 40 + 16 + 8 + 8 = 72 bytes, and zeros complete the head.
  w.zeros(MAP_HEAD_LEN - 72);
  w.bytes(body_);
  w.bytes(image_head_);
  w.bytes(tiles_);
  if (event_) {
    w.fixed_str("EVENT", 16).u32(0x1a000000u);
    w.u32(event_count_.value_or(static_cast<std::uint32_t>(cells_.size())));
    // This points at the first cell from the computed position, so event_offset() does not shift
    // it.
    w.u32(static_cast<std::uint32_t>(l.event + EVENT_HEAD_LEN));
    for (std::uint16_t f : cells_) w.u16(f);
  }
  if (control_) {
    w.fixed_str("CONTROL", 16).u32(0x1a000000u);
    w.u32(place_count_.value_or(static_cast<std::uint32_t>(places_.size())));
    w.u32(2);
    w.u32(place_start_.value_or(static_cast<std::uint32_t>(l.placements)));
    w.u32(place_end_.value_or(static_cast<std::uint32_t>(l.exits)));
    for (const Place& p : places_) {
      // The extension must be all upper or all lower case, so ".Mda" writes 0 in the last two
      // fields. The size test comes first because substr would throw on a name shorter than four
      // bytes.
      bool sprite = p.asset.size() >= 4 && (p.asset.substr(p.asset.size() - 4) == ".MDA" ||
                                            p.asset.substr(p.asset.size() - 4) == ".mda");
      w.fixed_str(p.asset, 72)
          .u32(0)
          .u32(0x77000000u)
          .i32(p.x)
          .i32(p.y)
          .u32(sprite ? 1 : 0)
          .u32(sprite ? 1 : 0);
    }
    for (const Exit& e : exits_) {
      w.fixed_str(e.dest, 80).u32(e.event_id).u32(e.col0).u32(e.row0).u32(e.col1).u32(e.row1).zeros(128);
    }
    w.bytes(trailer_);
  }
  return w.take_string();
}

}  // namespace ks2::devkit
