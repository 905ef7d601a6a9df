// The development skills' cast art, ranks I to IV, and their tuning file: plain, legible
// stand-ins (every sheet carrying a short tone; with the developer marks each frame is
// lettered with its rank and number), laid out on a stage like the real effect scripts'
// (anchor at (810, 635)).
//
//   rank I    bank 231  a bare sheet: a growing disc
//   rank II   bank 230  a script of seven single sparkles in a diagonal band (the ally
//                       formation the battle snaps onto its fighters)
//   rank III  bank 202  a rightward script of three flame columns with a glow each
//   rank IV   bank 250  a leftward script of a ringed burst; its tuning composes bank 231
//                       after 0.3 s and dims and tints the ground
#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "rules/install/skill_fx_text.h"
#include "tools/devkit/ani_writer.h"
#include "tools/devkit/devworld_parts.h"
#include "tools/devkit/sketch.h"
#include "tools/devkit/vexa_writer.h"

namespace ks2::devkit::world::detail {

namespace {

using namespace sketch;
using core::Json;

constexpr int STAGE_X = 810;
constexpr int STAGE_Y = 635;

AniLayerSpec layer(int sheet, int frame, int order, int x, int y, int depth = 0) {
  return {.sheet_id = sheet, .frame = frame, .order = order, .x = x, .y = y, .depth = depth};
}

// A script of `frames` frames; `at(i)` gives frame i's layers.
template <class Layers>
std::string effect_script(const std::vector<std::string>& sheets, int frames, int frame_ms, Layers at) {
  AniSpec spec;
  spec.head[2] = frame_ms;
  for (std::size_t k = 0; k < sheets.size(); ++k)
    spec.sheets.push_back({sheets[k], static_cast<std::int32_t>(k + 1)});
  for (int i = 0; i < frames; ++i) {
    AniFrameSpec f{.x = STAGE_X, .y = STAGE_Y};
    f.layers = at(i);
    spec.maxlayers = std::max<std::int32_t>(spec.maxlayers, static_cast<std::int32_t>(f.layers.size()));
    spec.frames.push_back(std::move(f));
  }
  return ani_bytes(spec);
}

}  // namespace

// A short rising tone, different for each sheet.
std::string effect_tone(int hz) {
  std::vector<std::int16_t> samples;
  constexpr int RATE = 8000;
  constexpr int LENGTH = RATE / 6;  // samples
  for (int i = 0; i < LENGTH; ++i) {
    const double env = 1.0 - static_cast<double>(i) / LENGTH;
    samples.push_back(static_cast<std::int16_t>(
        9000.0 * env * std::sin(2.0 * std::numbers::pi * (hz + i / 4.0) * i / RATE)));
  }
  return wav_bytes(samples, RATE);
}

// A sheet of `count` frames drawn by `paint(surface, i)` on w x h, anchored at its
// bottom middle (with the marks lettered "<rank> <i + 1>"), then its tone.
std::string effect_sheet(const std::string& rank, int count, int w, int h, int hz,
                         const std::function<void(SDL_Surface*, int)>& paint) {
  SheetWriter writer;
  for (int i = 0; i < count; ++i) {
    Surface s = canvas(w, h);
    paint(s.get(), i);
    if (marks())
      text_in(s.get(), SDL_Rect{0, h - 16, w, 14}, rank + " " + std::to_string(i + 1), {255, 255, 255}, 11);
    writer.add(rank + std::to_string(i), block_of(s.get(), Decode::ui, w / 2, h - 2));
  }
  writer.add("tone", effect_tone(hz));
  return writer.bytes();
}

void skill_fx_members(Members& out) {
  // Rank I: a bare sheet of a disc growing and fading.
  out["ani/skl231.MDA"] = effect_sheet("I", 8, 72, 72, 520, [](SDL_Surface* s, int i) {
    disc(s, 36, 34, 8 + 3 * i, {255, static_cast<std::uint8_t>(200 - 18 * i), 60, 255});
    ring(s, 36, 34, 10 + 3 * i, 2, {255, 255, 200, 255});
  });
  // Rank II: seven sparkles standing in a two-column diagonal band, starting in turn.
  out["ani/skl230a.MDA"] = effect_sheet("II", 6, 40, 48, 880, [](SDL_Surface* s, int i) {
    disc(s, 20, 20, 4 + 2 * (i < 3 ? i : 5 - i), {120, 220, 255, 255});
    rect(s, 19, 6, 2, 28, {220, 250, 255, 255});
    rect(s, 6, 19, 28, 2, {220, 250, 255, 255});
  });
  out["ani/skl230R.ani"] = effect_script({"skl230a.MDA"}, 18, 60, [](int i) {
    std::vector<AniLayerSpec> layers;
    for (int k = 0; k < 7; ++k) {
      const int age = i - 2 * k;
      if (age < 0 || age >= 6) continue;
      const int col = k % 2, row = k / 2;
      layers.push_back(layer(1, age, k + 1, 560 + 70 * col + 90 * row, 560 + 30 * col + 45 * row));
    }
    return layers;
  });
  // Rank III: three flame columns, each with a glow on the ground, started in turn.
  out["ani/skl202a.MDA"] = effect_sheet("III", 8, 44, 96, 330, [](SDL_Surface* s, int i) {
    const int top = 80 - 9 * i;
    rect(s, 14, std::max(4, top), 16, 80 - std::max(4, top),
         {255, static_cast<std::uint8_t>(90 + 15 * i), 20, 255});
    outline(s, 12, std::max(2, top - 2), 20, 84 - std::max(2, top - 2), 2, {255, 230, 120, 255});
  });
  out["ani/SKL202b.MDA"] = effect_sheet("III", 4, 64, 40, 250, [](SDL_Surface* s, int i) {
    ellipse(s, 32, 16, 14 + 4 * i, 6 + i, {160, 60, 10, 255});
  });
  out["ani/skl202R.ani"] = effect_script({"skl202a.MDA", "skl202b.MDA"}, 20, 60, [](int i) {
    std::vector<AniLayerSpec> layers;
    for (int k = 0; k < 3; ++k) {
      const int age = i - 4 * k;
      if (age < 0 || age >= 8) continue;
      const int x = 650 + 150 * k;
      layers.push_back(layer(2, std::min(age, 3), 10 * k + 1, x, 700));
      layers.push_back(layer(1, age, 10 * k + 2, x, 700, 4));
    }
    return layers;
  });
  // Rank IV: a ringed burst, authored leftward (its art lies left of the anchor).
  out["ani/skl250a.MDA"] = effect_sheet("IV", 10, 120, 120, 196, [](SDL_Surface* s, int i) {
    ring(s, 60, 56, 12 + 5 * i, 4, {200, 80, 255, 255});
    disc(s, 60, 56, std::max(2, 20 - 2 * i), {255, 240, 255, 255});
  });
  out["ani/skl250L.ani"] = effect_script({"skl250a.MDA", "skl231.MDA"}, 16, 70, [](int i) {
    std::vector<AniLayerSpec> layers;
    if (i < 10) layers.push_back(layer(1, i, 1, 640, 680, 20));
    if (i >= 4 && i < 12) layers.push_back(layer(2, i - 4, 2, 600, 700));
    if (i >= 6) layers.push_back(layer(2, i - 6, 3, 690, 700));
    return layers;
  });
}

void skill_fx_table(Tables& out) {
  Json doc = Json::object();
  doc["version"] = 1;
  doc["_comment"] = Json::array({"Development world: how the development skills' cast art plays.",
                                 "Ranks I to IV are banks 231, 230, 202 and 250."});
  doc["banks"] = Json{
      {"202", Json{{"gain", 1.25}, {"note", "rank III: three flame columns, a little brighter"}}},
      {"230", Json{{"note", "rank II: sparkles snapped onto the fighters"}, {"bg_dim", 0.8}}},
      {"250",
       Json{{"note", "rank IV: the burst with the rank I disc after 0.3 s"},
            {"bg_dim", 0.45},
            {"bg_tint", Json::array({40, 0, 80})},
            {"bg_tint_a", 0.3},
            {"hold_ms", 400.0},
            {"shake_px", 4.0},
            {"layers", Json::array({Json{{"bank", 231}, {"delay_ms", 300.0}, {"sprite_scale", 1.5}}})}}}};
  doc["skills"] =
      Json{{"3", Json{{"speed", 1.2}, {"note", "Ward plays its rank II sparkles a little faster"}}}};
  doc["cast_cues"] = Json{{"1", Json::array({0.2, Json{{"at", 0.4}, {"blob", "cast"}}})}};
  out["skill_fx.json"] = rules::install::skill_fx::_document_text(doc, false);
}

}  // namespace ks2::devkit::world::detail
