// The world figures: the player sheets laid out span by span as the world sprite code
// expects them, and NPC sheets whose banks follow from their labels and directory.
#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "rules/gm.h"
#include "rules/install/world_poses.h"
#include "tools/devkit/devworld_parts.h"
#include "tools/devkit/sketch.h"
#include "tools/devkit/vexa_writer.h"

namespace ks2::devkit::world::detail {

namespace {

using namespace sketch;
using devkit::SheetWriter;

constexpr std::array<std::string_view, 4> FACINGS{"NE", "SW", "NW", "SE"};
// The arrow drawn over a figure's head for each facing: (dx, dy) of its tip.
constexpr std::array<std::pair<int, int>, 4> FACING_TIP{{{1, -1}, {-1, 1}, {-1, -1}, {1, 1}}};

struct Span {
  int start = 0;
  int count = 0;
};
// The stand and walk banks of one sheet, in facing order NE, SW, NW, SE.
struct Layout {
  int file = 0;
  std::array<Span, 4> idle;
  std::optional<std::array<Span, 4>> walk;
};

// The player sheets (the eight bases and their two rebirth tiers), laid out where the
// client's world figures read them.
const std::vector<Layout>& player_layouts() {
  static const std::vector<Layout> rows = [] {
    namespace iw = rules::install::world;
    const auto spans = [](const iw::Runs& runs) {
      std::array<Span, 4> out;
      for (std::size_t f = 0; f < 4; ++f) out[f] = {runs[f].start, runs[f].count};
      return out;
    };
    std::vector<Layout> out;
    for (const iw::WorldSheet& w : iw::WORLD_SHEETS) {
      const bool race = w.sheet % 10 >= 1 && w.sheet % 10 <= 8 && w.sheet <= 28;
      if (!race && w.sheet != rules::gm::SPRITE) continue;
      Layout l{static_cast<int>(w.sheet), spans(w.stand), std::nullopt};
      if (w.walk) l.walk = spans(*w.walk);
      out.push_back(l);
    }
    return out;
  }();
  return rows;
}

std::string two(int n) {
  return (n < 10 ? "0" : "") + std::to_string(n);
}

std::string sheet_name(int file) {
  std::string n = std::to_string(file);
  return "npc/Npc" + std::string(n.size() < 3 ? 3 - n.size() : 0, '0') + n + "a.mda";
}

// One figure frame, 64 x 96 with its feet at (32, 92): a head, a body of `body`, legs
// that stride on a walk; with the marks an arrow for the facing and the bank, facing and
// frame number, without them a face turned the figure's way.
Surface figure(Rgba body, std::string_view tag, bool walk, int facing, int k, int count) {
  Surface s = canvas(64, 96);
  SDL_Surface* p = s.get();
  ellipse(p, 32, 92, 16, 4, {0, 0, 0, 90});  // shadow
  const int stride = walk ? (k % 4 < 2 ? 5 : -5) : 0;
  rect(p, 24 + stride, 66, 6, 26, {50, 40, 30});
  rect(p, 34 - stride, 66, 6, 26, {50, 40, 30});
  rect(p, 20, 38, 24, 30, body);
  outline(p, 20, 38, 24, 30, 1, {0, 0, 0});
  const int bob = walk ? 0 : (k * 2 / std::max(1, count));
  disc(p, 32, 28 - bob, 9, {236, 200, 160});
  const auto [dx, dy] = FACING_TIP[static_cast<std::size_t>(facing)];
  if (!marks()) {
    // Plain: the face turned the way the figure looks, and a belt.
    disc(p, 32 + dx * 4, 28 - bob + (dy > 0 ? 2 : -2), 2, {60, 40, 30});
    rect(p, 20, 56, 24, 3, {60, 40, 30});
    return s;
  }
  for (int t = 0; t < 9; ++t) rect(p, 30 + dx * t, 8 + dy * t / 2 + 4, 4, 3, {255, 240, 60});
  disc(p, 32 + dx * 10, 14 + dy * 5, 3, {230, 40, 40});  // the arrow's head
  text(p, 2, 0, std::string(tag), {255, 255, 255}, 11);
  text(p, 22, 44, std::string(walk ? "W" : "S") + std::string(FACINGS[static_cast<std::size_t>(facing)]),
       {255, 255, 255}, 11);
  text(p, 26, 56, two(k + 1), {255, 255, 0}, 11);
  return s;
}

// A sheet from its layout: every frame of a span drawn and labelled "<Bank><Facing>NN";
// frames no span covers become "Spare" frames.
std::string layout_sheet(const Layout& l, Rgba body, const std::string& tag) {
  int total = 0;
  for (const Span& sp : l.idle) total = std::max(total, sp.start + sp.count);
  if (l.walk) {
    for (const Span& sp : *l.walk) total = std::max(total, sp.start + sp.count);
  }
  struct Slot {
    bool walk = false;
    int facing = -1;
    int k = 0;
    int count = 0;
  };
  std::vector<Slot> slots(static_cast<std::size_t>(total));
  const auto mark = [&](const std::array<Span, 4>& bank, bool walk) {
    for (int f = 0; f < 4; ++f) {
      const Span& sp = bank[static_cast<std::size_t>(f)];
      for (int k = 0; k < sp.count; ++k)
        slots[static_cast<std::size_t>(sp.start + k)] = {walk, f, k, sp.count};
    }
  };
  mark(l.idle, false);
  if (l.walk) mark(*l.walk, true);
  SheetWriter writer;
  int spare = 0;
  for (const Slot& slot : slots) {
    if (slot.facing < 0) {
      Surface s = figure({90, 90, 90}, "spare", true, 0, spare, 1);
      writer.add("Spare" + two(++spare), block_of(s.get(), Decode::ui, 32, 92));
      continue;
    }
    Surface s = figure(body, tag, slot.walk, slot.facing, slot.k, slot.count);
    const std::string label = std::string(slot.walk ? "Walk" : "Stand") +
                              std::string(FACINGS[static_cast<std::size_t>(slot.facing)]) + two(slot.k + 1);
    writer.add(label, block_of(s.get(), Decode::ui, 32, 92));
  }
  // The directory's commands: the stand's first frames as 0..3, the walk's as 8..11.
  for (int f = 0; f < 4; ++f) {
    const std::string facing(FACINGS[static_cast<std::size_t>(f)]);
    writer.group("MainCommand" + std::to_string(f), "Stand" + facing + "01");
    if (l.walk) writer.group("MainCommand" + std::to_string(8 + f), "Walk" + facing + "01");
  }
  return writer.bytes();
}

// A derived layout: the stand's four groups of `idle` frames, then the walk's of `walk`.
Layout derived(int file, int idle, int walk) {
  Layout l{file, {}, std::nullopt};
  for (int f = 0; f < 4; ++f) l.idle[static_cast<std::size_t>(f)] = {f * idle, idle};
  if (walk > 0) {
    std::array<Span, 4> w{};
    for (int f = 0; f < 4; ++f) w[static_cast<std::size_t>(f)] = {4 * idle + f * walk, walk};
    l.walk = w;
  }
  return l;
}

}  // namespace

void character_members(Members& out) {
  const std::array<Rgba, 8> bodies{{{200, 60, 60},
                                    {60, 160, 60},
                                    {60, 90, 200},
                                    {200, 160, 40},
                                    {150, 60, 200},
                                    {40, 170, 170},
                                    {220, 120, 60},
                                    {120, 120, 140}}};
  // The developer character's own sheet, in white and gold.
  constexpr Rgba DEVELOPER_BODY{240, 220, 120};
  for (const Layout& l : player_layouts()) {
    const Rgba body =
        l.file == rules::gm::SPRITE ? DEVELOPER_BODY : bodies[static_cast<std::size_t>(l.file % 10 - 1)];
    out[sheet_name(l.file)] = layout_sheet(l, body, "P" + std::to_string(l.file));
  }
  // NPCs: a villager, a guard and an elder who walk, a smith and the Grey Dragon who only
  // stand; and the pets.
  out[sheet_name(NPC_VILLAGER)] = layout_sheet(derived(NPC_VILLAGER, 4, 8), {230, 220, 120}, "villager");
  out[sheet_name(NPC_GUARD)] = layout_sheet(derived(NPC_GUARD, 4, 8), {90, 90, 110}, "guard");
  out[sheet_name(NPC_SMITH)] = layout_sheet(derived(NPC_SMITH, 6, 0), {130, 70, 40}, "smith");
  out[sheet_name(PET_HARE)] = layout_sheet(derived(PET_HARE, 4, 8), {200, 180, 150}, "hare");
  out[sheet_name(PET_FOX)] = layout_sheet(derived(PET_FOX, 4, 8), {230, 110, 40}, "fox");
  out[sheet_name(NPC_ELDER)] = layout_sheet(derived(NPC_ELDER, 4, 8), {170, 150, 210}, "elder");
  out[sheet_name(NPC_DRAGON)] = layout_sheet(derived(NPC_DRAGON, 4, 0), {120, 130, 140}, "dragon");
}

}  // namespace ks2::devkit::world::detail
