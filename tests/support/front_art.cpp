#include "tests/support/front_art.h"

#include <sys/stat.h>

#include <fstream>
#include <map>
#include <sstream>

#include "tests/support/vexa_writer.h"

namespace ks2::test {

namespace {

using Sizes = std::vector<std::pair<int, int>>;

// Built once, on the first call; the order of the sizes is the order of the frames in the sheet.
const std::map<std::string, Sizes>& sheet_sizes() {
  static const std::map<std::string, Sizes> table{
      // Menu: the six captions and the logo.
      {"system/c1meu005b.MDA", {{150, 30}, {75, 30}, {80, 28}, {170, 30}, {180, 32}, {160, 30}, {240, 120}}},
      // Information pages: panel, seven tab words, next, three up and three down arrows.
      {"system/c1meu005c.MDA",
       {{342, 390},
        {96, 26},
        {130, 28},
        {140, 30},
        {128, 28},
        {136, 28},
        {116, 26},
        {64, 26},
        {72, 30},
        {26, 26},
        {26, 26},
        {26, 26},
        {26, 26},
        {26, 26},
        {26, 26}}},
      // Server screen: panel, four tabs, back, next, slot, five load bars.
      {"system/c1meu010.MDA",
       {{501, 344},
        {96, 24},
        {80, 24},
        {84, 24},
        {76, 24},
        {80, 32},
        {80, 32},
        {100, 36},
        {40, 10},
        {40, 10},
        {40, 10},
        {40, 10},
        {40, 10}}},
  };
  return table;
}

std::string sheet(const Sizes& sizes) {
  SheetWriter writer;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    const auto [w, h] = sizes[i];
    // Both entries must fit a byte: the longest sheet ends at i = 14 with 128 and 129, and from i
    // = 33 on the fill would wrap round.
    const auto fill = static_cast<std::uint8_t>(30 + 7 * i);
    const auto edge = static_cast<std::uint8_t>(31 + 7 * i);
    std::vector<Pixel> grid;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const bool border = x < 2 || y < 2 || x >= w - 2 || y >= h - 2;
        grid.emplace_back(std::pair<std::uint8_t, std::uint8_t>(border ? edge : fill, 255));
      }
    }
    BlockSpec b;
    b.width = static_cast<std::uint16_t>(w);
    b.height = static_cast<std::uint16_t>(h);
    b.stream = encode_stream(w, h, grid);
    writer.add("f" + std::to_string(i), image_block(b));
  }
  return writer.bytes();
}

// An 800 x 600 picture: a diagonal gradient tinted by `tint`.
void write_background(const std::filesystem::path& path, int tint) {
  std::filesystem::create_directories(path.parent_path());
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 800, 600, 24, SDL_PIXELFORMAT_RGB24);
  for (int y = 0; y < 600; ++y) {
    // Rows are stepped by pitch, since SDL may pad them beyond 800 * 3 bytes.
    auto* row = static_cast<Uint8*>(s->pixels) + static_cast<std::ptrdiff_t>(y) * s->pitch;
    for (int x = 0; x < 800; ++x) {
      // Only red carries the tint. With tint 90 it wraps at x = 664, where 166 + 90 = 256 becomes
      // 0.
      row[3 * x] = static_cast<Uint8>((x / 4 + tint) % 256);
      row[3 * x + 1] = static_cast<Uint8>((y / 3) % 256);
      row[3 * x + 2] = static_cast<Uint8>((x + y) / 8 % 256);
    }
  }
  SDL_SaveBMP(s, path.c_str());
  SDL_FreeSurface(s);
}

}  // namespace

void write_front_art(KitArt& art) {
  art.write_button_sheet();
  for (const auto& [rel, sizes] : sheet_sizes()) art.write_raw(rel, sheet(sizes));
  write_background(art.root() / "system/c1meu005b.JPG", 0);
  write_background(art.root() / "system/c1meu005c.jpg", 90);
}

// Throws std::out_of_range for an unknown path or index; a negative index becomes a huge one and
// throws as well.
std::pair<int, int> front_frame_size(const std::string& sheet_path, int index) {
  return sheet_sizes().at(sheet_path).at(static_cast<std::size_t>(index));
}

client::gfx::Surface ui_layer() {
  return client::gfx::make_surface({800, 600}, true);
}

std::filesystem::path write_fake_ffmpeg(const std::filesystem::path& dir, const std::string& body) {
  std::filesystem::create_directories(dir);
  const auto path = dir / "ffmpeg";
  // Only the script is rewritten. An `args` file already in the folder stays, so its old calls are
  // read back ahead of the new ones.
  std::ofstream out(path);
  // One append per call (the whole record in one write), so that decoders started at the
  // same moment never interleave their records.
  out << "#!/bin/sh\nrec=$(for a in \"$0\" \"$@\"; do printf '%s\\n' \"$a\"; done)\n"
      << "printf '%s\\n\\n' \"$rec\" >> '" << (dir / "args").string() << "'\n"
      << body << "\n";
  // Flushes the whole script to disk before it can be started.
  out.close();
  ::chmod(path.c_str(), 0755);
  return path;
}

// A blank line closes a call, so arguments must be neither empty nor hold line breaks. If the fake
// never ran there is no file and the list is empty; a record without its closing blank line is
// left out.
std::vector<std::vector<std::string>> fake_ffmpeg_calls(const std::filesystem::path& dir) {
  std::vector<std::vector<std::string>> calls;
  std::ifstream in(dir / "args");
  std::string line;
  std::vector<std::string> call;
  while (std::getline(in, line)) {
    if (line.empty()) {
      calls.push_back(std::move(call));
      call.clear();
    } else {
      call.push_back(line);
    }
  }
  return calls;
}

std::string raw_frames(int count, std::size_t extra_bytes) {
  std::string out;
  const std::size_t frame = 800 * 600 * 3;
  out.reserve(frame * static_cast<std::size_t>(count) + extra_bytes);
  for (int k = 0; k < count; ++k) {
    // Red steps by 10 and wraps: frame 26 gets 260 % 256 = 4. The colours repeat after 128 frames.
    const char px[3] = {static_cast<char>(k * 10 % 256), 100, static_cast<char>(200)};
    // The explicit length matters: red is 0 in frame 0, and a C string append would stop there.
    for (std::size_t i = 0; i < 800 * 600; ++i) out.append(px, 3);
  }
  // A tail shorter than 1,440,000 bytes stands for a cut-off frame. Its value, 127, matches no
  // pixel byte, as red is always even.
  out.append(extra_bytes, '\x7f');
  return out;
}

}  // namespace ks2::test
