// The development world's NPC spots against the names the client hangs under every
// figure: no NPC's name meets another's on the same map, and in Amberfield none meets the
// names of the two players who stand there as a session starts: the character at the
// spawn and the development server's visitor, on every step of her walk west of it. A
// golden image shows the field round the spawn with both players where the visitor comes
// closest to the character and to the NPCs beside her walk.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "client/assets/decoders.h"
#include "client/assets/loader.h"
#include "client/assets/vfs.h"
#include "client/gfx/surface.h"
#include "client/screens/hud.h"
#include "client/world/charsprite.h"
#include "client/world/mapfile.h"
#include "client/world/namelabel.h"
#include "client/world/npc.h"
#include "client/world/npc_layer.h"
#include "client/world/players.h"
#include "core/files.h"
#include "core/json.h"
#include "rules/charnames.h"
#include "rules/common/data_dir.h"
#include "rules/gm.h"
#include "rules/rank_colors.h"
#include "rules/stats/stats.h"
#include "rules/titles.h"
#include "tests/support/golden.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/walk_world.h"
#include "tools/devkit/devworld.h"
#include "tools/devserver/roster.h"
#include "tools/devserver/visitor.h"

namespace ks2::test {
namespace {

namespace world = devkit::world;
namespace nl = client::world::namelabel;
namespace vfs = client::assets::vfs;
using core::Json;

// Where the visitor stands on each step of her walk: a stretch west and a little north of
// the character's spot, the development server's own path.
constexpr int VISITOR_WEST = 220, VISITOR_NORTH = 40, VISITOR_STRIDE = 10, VISITOR_LEG = 12;
constexpr int VISITOR_LEVEL = 14;
constexpr int VISITOR_TITLE = 3;
constexpr int VISITOR_CLASS = 2, VISITOR_GENDER = 1;

struct Named {
  std::string who;
  std::int64_t x, y;  // the ground point in map pixels
  SDL_Rect box;       // the label's box in map pixels
};

Named placed(std::string who, std::int64_t x, std::int64_t y, nl::NameLabel& label) {
  const nl::NameLabel::Composed& c = label.composed();
  const int w = c.surface ? c.surface->w : 0, h = c.surface ? c.surface->h : 0;
  return {std::move(who), x, y, SDL_Rect{static_cast<int>(x) + c.x, static_cast<int>(y) + c.y, w, h}};
}

bool meet(const SDL_Rect& a, const SDL_Rect& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

std::string where(const Named& n) {
  return n.who + " at (" + std::to_string(n.x) + ", " + std::to_string(n.y) + ")";
}

class DevWorldNames : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The world ctest's walk_world fixture wrote for the run, or, run alone, one written here.
    if (auto shared = fixture_world()) {
      dir_ = new std::filesystem::path(*shared);
    } else {
      out_ = new TempDir();
      world::write_world(out_->path(), {.marks = false});
      dir_ = new std::filesystem::path(out_->path());
    }
    npcs_ = new Json(core::parse_json(core::read_file(*dir_ / "data" / "npcs.json")));
    // The titles the visitor wears come from the world's own table.
    rules::data_dir::set(*dir_ / world::TABLE_DIR);
    rules::titles::invalidate();
  }
  static void TearDownTestSuite() {
    rules::data_dir::reset();
    rules::titles::invalidate();
    delete npcs_;
    npcs_ = nullptr;
    delete dir_;
    dir_ = nullptr;
    delete out_;
    out_ = nullptr;
  }

  // Every NPC of the map, labelled as the world labels an NPC.
  std::vector<Named> npcs_on(const std::string& map) {
    std::vector<Named> out;
    for (const Json& n : (*npcs_)["npcs"]) {
      if (n.value("map", std::string()) != map) continue;
      nl::NameLabel label(n.value("name", std::string()), {}, nl::NPC_COLOR);
      out.push_back(placed(n.value("name", std::string()), n.value("x", 0), n.value("y", 0), label));
    }
    return out;
  }

  // The character at the spawn, labelled as the developer's own character is.
  static nl::NameLabel own_label() {
    nl::NameLabel label(std::string(rules::charnames::DEVELOPER_NAME), client::world::players::GM_RANK);
    return label;
  }
  static nl::NameLabel visitor_label() {
    nl::NameLabel label(std::string(devserver::VISITOR_NAME),
                        std::string(rules::rank_colors::rank_for(VISITOR_LEVEL, 0)),
                        rules::rank_colors::reborn_color(0), rules::rank_colors::skill_color(12));
    label.set_title(rules::titles::title_line(VISITOR_TITLE, devserver::VISITOR_GUILD),
                    rules::titles::title_color(VISITOR_TITLE));
    return label;
  }
  static std::int64_t visitor_x(int along) {
    return std::int64_t{devserver::SPAWN_X} - VISITOR_WEST + along * VISITOR_STRIDE;
  }
  static std::int64_t visitor_y() { return std::int64_t{devserver::SPAWN_Y} - VISITOR_NORTH; }

  static inline TempDir* out_ = nullptr;
  static inline std::filesystem::path* dir_ = nullptr;
  static inline Json* npcs_ = nullptr;
};

TEST_F(DevWorldNames, NoTwoNpcNamesMeetOnAMap) {
  std::map<std::string, int> maps;
  for (const Json& n : (*npcs_)["npcs"]) ++maps[n.value("map", std::string())];
  ASSERT_GT(maps.size(), 1U);
  for (const auto& [map, count] : maps) {
    const std::vector<Named> all = npcs_on(map);
    for (std::size_t i = 0; i < all.size(); ++i)
      for (std::size_t k = i + 1; k < all.size(); ++k)
        EXPECT_FALSE(meet(all[i].box, all[k].box))
            << map << ": " << where(all[i]) << " and " << where(all[k]);
  }
}

TEST_F(DevWorldNames, NoNpcNameMeetsThePlayersAtTheSpawn) {
  nl::NameLabel own = own_label(), visitor = visitor_label();
  ASSERT_FALSE(visitor.title().first.empty()) << "the visitor wears no title";
  const Named me = placed("the character", devserver::SPAWN_X, devserver::SPAWN_Y, own);
  const std::vector<Named> npcs = npcs_on("Map001");
  ASSERT_FALSE(npcs.empty());
  for (int along = 0; along <= VISITOR_LEG; ++along) {
    const Named her = placed("the visitor", visitor_x(along), visitor_y(), visitor);
    EXPECT_FALSE(meet(her.box, me.box)) << where(her) << " and " << where(me);
    for (const Named& n : npcs) EXPECT_FALSE(meet(her.box, n.box)) << where(her) << " and " << where(n);
  }
  for (const Named& n : npcs) EXPECT_FALSE(meet(me.box, n.box)) << where(me) << " and " << where(n);
}

// The field round the spawn as the world draws it: the terrain, the figures back to front
// with the players' names, and the NPCs' names over them; the visitor at the end of her
// walk nearest the character.
TEST_F(DevWorldNames, TheSpawnWithBothPlayersShowsEveryName) {
  auto packs = std::make_shared<vfs::PackFS>(*dir_ / "Data");
  client::assets::loader::AssetStore store(vfs::ArtPath(vfs::PackNode(packs)),
                                           client::assets::sheet_and_cursor_decoders());
  const std::string map = core::read_file(*dir_ / "map" / "Map001.map");
  const auto terrain = client::world::mapfile::load_map_bytes(core::as_bytes(map), "Map001");
  const std::string table = core::read_file(*dir_ / "data" / "npcs.json");
  client::world::npc::NPCList defs;
  for (const auto& d : client::world::npc::_parse(table))
    if (d->map_stem == "Map001") defs.push_back(d);
  client::world::npc::NPCLayer npcs(store, defs);
  ASSERT_FALSE(npcs.npcs.empty());

  constexpr int W = 480, H = 360;
  const int cam_x = static_cast<int>(devserver::SPAWN_X) - 330,
            cam_y = static_cast<int>(devserver::SPAWN_Y) - 150;
  client::gfx::Surface field = client::gfx::make_surface({W, H}, false);
  client::gfx::blit_rect(terrain.surface.get(), SDL_Rect{cam_x, cam_y, W, H}, field.get(), 0, 0);

  client::world::charsprite::CharacterSprite me(store, rules::stats::sprite_file(0, 0, 0));
  client::world::charsprite::CharacterSprite her(store,
                                                 rules::stats::sprite_file(VISITOR_CLASS, VISITOR_GENDER, 0));
  nl::NameLabel my_label = own_label(), her_label = visitor_label();
  my_label.set_colors(rules::gm::NAME_COLOR, rules::gm::RANK_COLOR);
  struct Entry {
    std::int64_t y;
    std::function<void()> draw;
  };
  std::vector<Entry> entries;
  const auto player = [&](client::world::charsprite::CharacterSprite& sprite, nl::NameLabel& label,
                          std::int64_t x, std::int64_t y) {
    entries.push_back({y, [&, x, y] {
                         const int sx = static_cast<int>(x) - cam_x, sy = static_cast<int>(y) - cam_y;
                         sprite.draw(field.get(), sx, sy);
                         label.draw(field.get(), sx, sy);
                       }});
  };
  player(me, my_label, devserver::SPAWN_X, devserver::SPAWN_Y);
  player(her, her_label, visitor_x(VISITOR_LEG), visitor_y());
  for (const auto& n : npcs.npcs)
    entries.push_back({n->d->y, [&, n] { n->draw(field.get(), cam_x, cam_y, 0.0, false); }});
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.y < b.y; });
  for (auto& e : entries) e.draw();
  std::vector<client::world::npc::WorldNPC*> named;
  for (const auto& n : npcs.npcs) named.push_back(n.get());
  client::world::npc::spread_labels(named);
  for (auto* n : named) {
    EXPECT_EQ(n->label_dy, 0) << n->d->name << " had to move out of another name's way";
    n->draw_label(field.get(), cam_x, cam_y);
  }
  EXPECT_TRUE(matches_golden(field.get(), "devworld_spawn_names"));
}

// Messenger Quill stands where no player talking to another NPC of Amberfield sees its
// figure under the HUD's top plates (the pet bars, the minimap), where a click reaches the
// HUD and not the Messenger.
TEST_F(DevWorldNames, TheMessengerNeverStandsUnderTheHudsTopPlates) {
  auto packs = std::make_shared<vfs::PackFS>(*dir_ / "Data");
  client::assets::loader::AssetStore store(vfs::ArtPath(vfs::PackNode(packs)),
                                           client::assets::sheet_and_cursor_decoders());
  const std::string map = core::read_file(*dir_ / "map" / "Map001.map");
  const auto terrain = client::world::mapfile::load_map_bytes(core::as_bytes(map), "Map001");
  client::world::npc::NPCList defs;
  for (const auto& d : client::world::npc::_parse(core::read_file(*dir_ / "data" / "npcs.json")))
    if (d->map_stem == "Map001") defs.push_back(d);
  client::world::npc::NPCLayer npcs(store, defs);
  client::world::npc::WorldNPC* quill = nullptr;
  for (const auto& n : npcs.npcs)
    if (n->d->name == "Messenger Quill") quill = n.get();
  ASSERT_NE(quill, nullptr);
  constexpr int FW = 800, FH = 600;  // the field the camera shows
  for (const auto& at : npcs.npcs) {
    if (at.get() == quill) continue;
    const std::int64_t cam_x = std::clamp<std::int64_t>(at->d->x - FW / 2, 0, terrain.width - FW);
    const std::int64_t cam_y = std::clamp<std::int64_t>(at->d->y - FH / 2, 0, terrain.height - FH);
    const client::world::npc::ScreenRect r = quill->screen_rect(cam_x, cam_y);
    const SDL_Rect figure{static_cast<int>(r.x), static_cast<int>(r.y), r.w, r.h};
    for (const std::size_t plate : {std::size_t{0}, std::size_t{1}}) {
      const auto& c = client::screens::hud::HUD::CHROME_RECTS[plate];
      EXPECT_FALSE(meet(figure, SDL_Rect{c.x, c.y, c.w, c.h}))
          << "beside " << at->d->name << " the Messenger stands under plate " << plate;
    }
  }
}

}  // namespace
}  // namespace ks2::test
