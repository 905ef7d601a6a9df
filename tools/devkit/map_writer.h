// Writes zone terrain files (.map) field by field from the format: the MAP_HEAD block at
// offset 256, the EVENT walk grid, the CONTROL block with its 96-byte placement records
// and its 228-byte exit records. Every count, offset and size can be overridden to make
// hostile maps. No test framework: the development world writes its zones with it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ks2::devkit {

// Flag words of a grid drawn as text, one string a row: '.' walkable, '#' blocked,
// '1'..'9' a walkable cell of that exit strip, 'a'..'i' a blocked one of strip 1..9.
std::vector<std::uint16_t> grid_cells(const std::vector<std::string>& rows);

class MapWriter {
 public:
  struct Layout {
    std::uint64_t map_head = 0;
    std::uint64_t event = 0;       // 0 when there is no EVENT block
    std::uint64_t control = 0;     // 0 when there is no CONTROL block
    std::uint64_t placements = 0;  // the first placement record
    std::uint64_t exits = 0;       // the first exit record (the placement table's end)
    std::uint64_t size = 0;
  };

  // A grid of cols x rows cells of cell_w x cell_h map pixels, every cell `fill`; the
  // scene is cols x cell_w by rows x cell_h unless scene() says otherwise.
  MapWriter& grid(std::uint32_t cell_w, std::uint32_t cell_h, std::uint32_t cols, std::uint32_t rows,
                  std::uint16_t fill = 0);
  // A grid drawn as text (see grid_cells), 16 x 8 cells unless given.
  MapWriter& grid_text(const std::vector<std::string>& rows, std::uint32_t cell_w = 16,
                       std::uint32_t cell_h = 8);
  MapWriter& cell(std::uint32_t c, std::uint32_t r, std::uint16_t flags);
  // Sets every cell of the rectangle, both corners included.
  MapWriter& rect(std::uint32_t c0, std::uint32_t r0, std::uint32_t c1, std::uint32_t r1,
                  std::uint16_t flags);
  // The scene size as written (the grid stays as it is).
  MapWriter& scene(std::uint32_t width, std::uint32_t height);

  // A placement record (name up to 72 bytes, raw).
  MapWriter& place(std::string asset, std::int32_t x, std::int32_t y);
  // An exit record (name up to 80 bytes, raw).
  MapWriter& exit(std::string dest, std::uint32_t event_id, std::uint32_t col0, std::uint32_t row0,
                  std::uint32_t col1, std::uint32_t row1);
  // Bytes after the last exit record (a short trailing piece).
  MapWriter& trailer(std::string bytes);

  // ---- Hostile fields: each replaces the value the writer would compute ----
  MapWriter& raw_cell_size(std::uint32_t w, std::uint32_t h);
  MapWriter& event_offset(std::uint32_t off);
  MapWriter& control_offset(std::uint32_t off);
  MapWriter& event_count(std::uint32_t count);
  MapWriter& placement_count(std::uint32_t count);
  MapWriter& placement_start(std::uint32_t off);
  MapWriter& placement_end(std::uint32_t off);
  MapWriter& no_event();
  MapWriter& no_control();
  // Bytes placed between the MAP_HEAD block and the EVENT block (tiles, other blocks).
  MapWriter& body(std::string bytes);

  // ---- Terrain ----
  // An IMG_HEAD block (magic, the grid's width and height at +28 and +32, cols and rows
  // at +52 and +56), written before the tiles.
  MapWriter& image_head(std::uint32_t width, std::uint32_t height, std::uint32_t cols, std::uint32_t rows);
  // A JPEG stream (or any bytes) appended after the IMG_HEAD block, in order.
  MapWriter& tile(std::string jpeg);

  std::string bytes() const;
  Layout layout() const;

 private:
  std::uint32_t cell_w_ = 16;
  std::uint32_t cell_h_ = 8;
  std::uint32_t cols_ = 0;
  std::uint32_t rows_ = 0;
  std::vector<std::uint16_t> cells_;
  std::optional<std::pair<std::uint32_t, std::uint32_t>> scene_;
  std::optional<std::pair<std::uint32_t, std::uint32_t>> raw_cell_;
  struct Place {
    std::string asset;
    std::int32_t x;
    std::int32_t y;
  };
  std::vector<Place> places_;
  struct Exit {
    std::string dest;
    std::uint32_t event_id, col0, row0, col1, row1;
  };
  std::vector<Exit> exits_;
  std::string trailer_;
  std::string body_;
  std::string image_head_;
  std::string tiles_;
  std::optional<std::uint32_t> event_off_, control_off_, event_count_, place_count_, place_start_, place_end_;
  bool event_ = true;
  bool control_ = true;
};

}  // namespace ks2::devkit
