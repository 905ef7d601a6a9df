// The development world with and without the marks that help a developer: by default the
// figures and the effect sheets carry no frame codes and the ground no coordinate crosses
// or file names; asked for (the option or the variable), they are drawn and the stamp says
// so.
#include "tools/devkit/devworld.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "client/assets/loader.h"
#include "client/assets/vexa/vexa.h"
#include "client/assets/vfs.h"
#include "client/world/mapfile.h"
#include "core/files.h"
#include "tests/support/temp_dir.h"

namespace ks2::test {
namespace {

namespace world = devkit::world;
namespace vfs = client::assets::vfs;

// Pixels of white lettering: every channel at least 235 and not see-through.
int white_pixels(const client::assets::loader::PixelBytes& rgba) {
  int n = 0;
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
    if (rgba[i] >= 235 && rgba[i + 1] >= 235 && rgba[i + 2] >= 235 && rgba[i + 3] > 0) ++n;
  }
  return n;
}

int white_pixels(SDL_Surface* s) {
  int n = 0;
  SDL_LockSurface(s);
  for (int y = 0; y < s->h; ++y)
    for (int x = 0; x < s->w; ++x) {
      const auto px = *reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(s->pixels) +
                                                              y * s->pitch + x * 4);
      std::uint8_t r, g, b;
      SDL_GetRGB(px, s->format, &r, &g, &b);
      if (r >= 235 && g >= 235 && b >= 235) ++n;
    }
  SDL_UnlockSurface(s);
  return n;
}

struct Written {
  std::string stamp;
  int figure_white = 0;  // in the first stand frame of the first player sheet
  int ground_white = 0;  // on the Smithy's terrain
  int effect_white = 0;  // in the first frame of a skill's cast art
};

Written written(const world::WorldOptions& options) {
  TempDir dir;
  world::write_world(dir.path(), options);
  Written w;
  w.stamp = core::read_file(dir.path() / world::STAMP_FILE);
  vfs::PackFS packs(dir.path() / "Data");
  client::assets::vexa::MDAFile sheet(packs.read(vfs::key_of("npc/Npc001a.mda")));
  w.figure_white = white_pixels(sheet.decode(0, client::assets::vexa::UI_HUE_ROTATION).rgba);
  client::assets::vexa::MDAFile effect(packs.read(vfs::key_of("ani/skl231.MDA")));
  w.effect_white = white_pixels(effect.decode(0, client::assets::vexa::UI_HUE_ROTATION).rgba);
  const std::string map = core::read_file(dir.path() / "map" / "Map038.map");
  w.ground_white =
      white_pixels(client::world::mapfile::load_map_bytes(core::as_bytes(map), "Map038").surface.get());
  return w;
}

TEST(DevWorldMarks, PlainByDefaultAndMarkedWhenAsked) {
  const ScopedEnv unset{std::string(world::MARKS_VARIABLE), std::nullopt};
  const Written plain = written({});
  EXPECT_EQ(plain.stamp, std::string(world::VERSION) + "\n");
  EXPECT_EQ(plain.figure_white, 0) << "the figure carries lettering";
  EXPECT_LE(plain.ground_white, 4) << "the ground carries lettering";
  EXPECT_EQ(plain.effect_white, 0) << "the effect frame carries its number";
  const Written marked = written({.marks = true});
  EXPECT_EQ(marked.stamp, std::string(world::VERSION) + std::string(world::MARKS_SUFFIX) + "\n");
  EXPECT_GT(marked.figure_white, 20) << "the frame code is missing";
  EXPECT_GT(marked.ground_white, 100) << "the crosses and the zone's file name are missing";
  EXPECT_GT(marked.effect_white, 20) << "the effect frame's number is missing";
}

TEST(DevWorldMarks, TheVariableAsksWhenTheOptionIsUnset) {
  struct Case {
    std::optional<std::string> variable;
    std::optional<bool> option;
    bool marks;
  };
  for (const Case& c : {Case{std::nullopt, std::nullopt, false}, Case{"1", std::nullopt, true},
                        Case{"0", std::nullopt, false}, Case{"", std::nullopt, false},
                        Case{"yes", false, false}, Case{std::nullopt, true, true}}) {
    const ScopedEnv env{std::string(world::MARKS_VARIABLE), c.variable};
    EXPECT_EQ(world::marks_wanted({.marks = c.option}), c.marks)
        << c.variable.value_or("(unset)") << " / " << (c.option ? (*c.option ? "on" : "off") : "unset");
  }
}

}  // namespace
}  // namespace ks2::test
