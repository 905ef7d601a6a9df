// The development world's face sheet, system/phiz.mda: every face a disc in a colour of
// its own with its face number on it and a mark that moves round the rim frame by frame,
// labelled as the game's sheet is: each face's counter rising then starting again, some
// under letter stems, two one-frame stragglers between the faces, face 49's run holding a
// second animation (a 25-frame face then six frames of another whose counter keeps
// rising), and face 62 eight frames long, for the client's bob.
#include <SDL.h>

#include <cmath>
#include <string>

#include "tools/devkit/devworld_parts.h"
#include "tools/devkit/sketch.h"
#include "tools/devkit/vexa_writer.h"

namespace ks2::devkit::world {

namespace {

using namespace sketch;

constexpr int SIDE = 30;    // each frame is SIDE x SIDE, anchored at its bottom centre
constexpr int FACES = 81;   // faces cut straight from the sheet
constexpr int WINGED = 49;  // the face whose run also holds the last face
constexpr int WINGED_KEEP = 25;
constexpr int TAIL = 6;

Rgba colour_of(int face) {
  // Hues spread round the wheel, bright enough for dark lettering.
  const double h = std::fmod(face * 137.508, 360.0) / 60.0;
  const double x = 1.0 - std::fabs(std::fmod(h, 2.0) - 1.0);
  double r = 0, g = 0, b = 0;
  switch (static_cast<int>(h)) {
    case 0:
      r = 1, g = x;
      break;
    case 1:
      r = x, g = 1;
      break;
    case 2:
      g = 1, b = x;
      break;
    case 3:
      g = x, b = 1;
      break;
    case 4:
      r = x, b = 1;
      break;
    default:
      r = 1, b = x;
      break;
  }
  auto c = [](double v) { return static_cast<std::uint8_t>(110 + v * 140); };
  return {c(r), c(g), c(b), 255};
}

// Frame `j` of `frames` of face `face`: the disc, its number and the moving mark.
std::string face_frame(int face, int j, int frames) {
  Surface s = canvas(SIDE, SIDE);
  const int cy = SIDE / 2;
  disc(s.get(), SIDE / 2, cy, SIDE / 2 - 2, colour_of(face));
  ring(s.get(), SIDE / 2, cy, SIDE / 2 - 2, 1, {30, 30, 40, 255});
  text_in(s.get(), {0, cy - SIDE / 2, SIDE, SIDE}, std::to_string(face), {20, 20, 30, 255}, 11);
  const double a = 2.0 * M_PI * j / frames;
  const int mx = SIDE / 2 + static_cast<int>(std::lround(std::cos(a) * (SIDE / 2 - 4)));
  const int my = cy + static_cast<int>(std::lround(std::sin(a) * (SIDE / 2 - 4)));
  disc(s.get(), mx, my, 2, {255, 255, 255, 255});
  return block_of(s.get(), Decode::ui, SIDE / 2, SIDE);
}

std::string counter(int value, int digits) {
  std::string v = std::to_string(value);
  while (static_cast<int>(v.size()) < digits) v.insert(0, 1, '0');
  return v;
}

}  // namespace

void detail::face_members(Members& out) {
  SheetWriter sheet;
  int serial = 0;
  auto add = [&](const std::string& stem, std::string payload) {
    sheet.add(stem + "." + std::to_string(++serial), std::move(payload));
  };
  for (int face = 1; face <= FACES; ++face) {
    if (face == 12 || face == 40) add("pad", face_frame(0, 0, 1));  // stragglers: no face
    if (face == WINGED) {
      for (int j = 0; j < WINGED_KEEP; ++j) add(counter(j, 5), face_frame(face, j, WINGED_KEEP));
      for (int j = 0; j < TAIL; ++j) add(counter(10001 + j, 5), face_frame(FACES + 1, j, TAIL));
      continue;
    }
    const int frames = face == 62 ? 8 : (face % 5 == 0 ? 6 : 3);
    for (int j = 0; j < frames; ++j) {
      const std::string stem = face % 7 == 0    ? "win" + counter(j + 1, 4)
                               : face % 11 == 0 ? "LOOK" + counter(j + 1, 4)
                                                : counter(10001 + j, 5);
      add(stem, face_frame(face, j, frames));
    }
  }
  out["system/phiz.mda"] = sheet.bytes();
}

}  // namespace ks2::devkit::world
