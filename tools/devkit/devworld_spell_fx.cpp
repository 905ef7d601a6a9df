// The spell effects' development art, plain shapes a fresh world shows each one with (the
// developer marks letter every frame with its look's name and number):
//
//   ani/Skl003 .. Skl013   the six status looks (Zs, the stone, the smear, the starburst
//                          and its tall copy, the ring at the feet, the star and its tall
//                          copy)
//   ani/skl001.MDA         the heal sparkle (28 frames) with its tone
//   ani/skl286c, 269, 271  the sheet fireworks (ring burst, sparks, fountain) with tones
//   ani/skl900.MDA         the firework show's sheet: the rising spark, then the burst
//                          clips of the show table, then the show's tone
//   data/status_fx.json    the status tint file
#include <cmath>
#include <numbers>
#include <string>

#include "rules/install/fireshow.h"
#include "tools/devkit/devworld_parts.h"
#include "tools/devkit/sketch.h"
#include "tools/devkit/vexa_writer.h"

namespace ks2::devkit::world::detail {

namespace {

using namespace sketch;

// A looping status sheet (lettered with `name` under the marks); its anchor at the bottom
// middle.
std::string status_sheet(const std::string& name, int h, int hz, Rgba ink) {
  return effect_sheet(name, 8, 64, h, hz, [&](SDL_Surface* s, int i) {
    const int pulse = i < 4 ? i : 7 - i;
    disc(s, 32, h / 2, 10 + 2 * pulse, ink);
    ring(s, 32, h / 2, 16 + 2 * pulse, 2, {255, 255, 255, 255});
  });
}

// The show sheet: SPARK_FRAMES spark frames, every clip's frames, the tone.
std::string show_sheet() {
  SheetWriter writer;
  for (int i = 0; i < rules::install::fireshow::SPARK_FRAMES; ++i) {
    Surface s = canvas(8, 8);
    const std::uint8_t v = static_cast<std::uint8_t>(255 - 50 * i);
    disc(s.get(), 4, 4, i == 0 ? 3 : 2, {v, v, static_cast<std::uint8_t>(v / 2), 255});
    writer.add("spark" + std::to_string(i), block_of(s.get(), Decode::ui, 4, 4));
  }
  const Rgba inks[] = {{255, 200, 60, 255}, {60, 230, 255, 255},  {255, 120, 200, 255}, {255, 220, 120, 255},
                       {90, 255, 90, 255},  {190, 110, 255, 255}, {255, 70, 60, 255}};
  int k = 0;
  for (const auto& clip : rules::install::fireshow::CLIPS) {
    const Rgba ink = inks[k++ % 7];
    for (int f = 0; f < clip.frames; ++f) {
      Surface s = canvas(64, 64);
      const int r = 4 + 26 * f / clip.frames;
      for (int a = 0; a < 12; ++a) {
        const double th = a * std::numbers::pi / 6.0;
        disc(s.get(), 32 + static_cast<int>(r * std::cos(th)), 32 + static_cast<int>(r * std::sin(th)), 2,
             ink);
      }
      writer.add(std::string(clip.name) + std::to_string(f), block_of(s.get(), Decode::ui, 32, 32));
    }
  }
  writer.add("show", effect_tone(700));
  return writer.bytes();
}

}  // namespace

void spell_fx_members(Members& out) {
  out["ani/Skl003.MDA"] = status_sheet("sleep", 96, 300, {120, 120, 255, 255});
  out["ani/Skl004.MDA"] = status_sheet("stun", 96, 310, {150, 150, 170, 255});
  out["ani/Skl005.MDA"] = status_sheet("chaos", 96, 320, {255, 255, 255, 255});
  out["ani/Skl009.MDA"] = status_sheet("protect", 96, 330, {255, 150, 40, 255});
  out["ani/Skl012.MDA"] = status_sheet("protect tall", 140, 340, {255, 150, 40, 255});
  out["ani/Skl010.MDA"] = status_sheet("enhance", 48, 350, {40, 230, 230, 255});
  out["ani/Skl011.MDA"] = status_sheet("haste", 96, 360, {160, 200, 255, 255});
  out["ani/Skl013.MDA"] = status_sheet("haste tall", 132, 370, {160, 200, 255, 255});
  out["ani/skl001.MDA"] = effect_sheet("heal", 28, 72, 96, 900, [](SDL_Surface* s, int i) {
    for (int k = 0; k < 5; ++k) disc(s, 12 + 12 * k, 80 - (2 * i + 9 * k) % 70, 3, {160, 220, 255, 255});
  });
  out["ani/skl286c.MDA"] = effect_sheet("ring", 15, 96, 96, 600, [](SDL_Surface* s, int i) {
    ring(s, 48, 48, 6 + 3 * i, 3, {255, 210, 90, 255});
  });
  out["ani/skl269.MDA"] = effect_sheet("sparks", 15, 96, 96, 650, [](SDL_Surface* s, int i) {
    for (int k = 0; k < 6; ++k) disc(s, 16 + 13 * k, 70 - (5 * i + 7 * k) % 60, 2, {255, 255, 160, 255});
  });
  out["ani/skl271.MDA"] = effect_sheet("fountain", 15, 64, 120, 550, [](SDL_Surface* s, int i) {
    rect(s, 28, 110 - 6 * i, 8, 6 * i + 2, {120, 220, 255, 255});
  });
  out[std::string(rules::install::fireshow::SHEET)] = show_sheet();
}

void status_fx_table(Tables& out) {
  out["status_fx.json"] =
      "{\n  \"_comment\": \"Development world: status tints (red, green, blue, each 0 to 255).\",\n"
      "  \"tints\": {\n    \"chaos\": [160, 40, 160],\n    \"haste\": [200, 220, 255]\n  }\n}\n";
}

}  // namespace ks2::devkit::world::detail
