// Generated art and a rig for the pet windows' tests: the frames of "system/MapMenu.MDA"
// the pet windows and their prompts draw (2 the Pet status panel, 19 the confirm box, 35
// the one-line prompt, 44 the resistance page, 46 the pet skill plate, 47 the growth
// plate), the lock sheet, a two-species pet table and a pet sheet whose stand faces
// south-east in its third group; a window manager over a session the test chooses (an
// offline one it fills by hand, or one on the scripted TLS server), in a world with a
// notice box, with the world's portrait art installed.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "client/net/session.h"
#include "client/shell/app.h"
#include "client/ui/manager.h"
#include "client/ui/panels/pet/pet.h"
#include "client/world/npc.h"
#include "client/world/pet_portrait.h"
#include "client/world/shadow.h"
#include "rules/common/data_dir.h"
#include "rules/pets/pets.h"
#include "tests/support/mirror_frames.h"
#include "tests/support/probe_windows.h"
#include "tests/support/screen_kit_art.h"
#include "tests/support/status_art.h"
#include "tests/support/temp_dir.h"
#include "tests/support/window_art.h"
#include "tests/support/world_sheet.h"

namespace ks2::test {

// The pet sheet's number, and its stand: four groups of three frames 24 wide anchored at
// their feet, the south-east ones 40 high and the others 30; the directory files them
// NE, SW, SE, NW, so the south-east stand is storage group 2.
inline constexpr int PET_SHEET = 300;

inline void write_pet_art(KitArt& art) {
  using namespace art;
  namespace p = client::ui::panels;
  using P = p::PetStatusWindow;
  SheetWriter menu;
  const auto pad = [&](int i) { menu.add("pad" + std::to_string(i), block(8, 8, box(8, 8, 5, 6))); };
  const auto frame = [&](int i, int w, int h, const std::function<void(Grid&)>& fill) {
    Grid g = box(w, h, 40, 200);
    fill(g);
    menu.add("f" + std::to_string(i), block(w, h, g));
  };
  for (int i = 0; i < 48; ++i) {
    switch (i) {
      case 2:
        frame(i, 372, 450, [&](Grid& g) {
          paint(g, 372, P::LIST.x, P::LIST.y, P::LIST.w, P::LIST.h, 12);
          paint(g, 372, P::PORTRAIT.x, P::PORTRAIT.y, P::PORTRAIT.w, P::PORTRAIT.h, 30);
          for (int f = 0; f < 9; ++f) {
            const auto r = P::_field(f);
            paint(g, 372, r.x, r.y, r.w, r.h, 12);
          }
          for (const auto& [key, r] : P::TEXT_BUTTONS) paint(g, 372, r.x, r.y, r.w, r.h, 170);
          paint(g, 372, 172, 150, 19, 19, 150);
          paint(g, 372, 172, 177, 19, 19, 150);
        });
        break;
      case 19:
        frame(i, 298, 129, [](Grid& g) {
          paint(g, 298, 57, 92, 56, 10, 170);
          paint(g, 298, 181, 92, 45, 10, 170);
        });
        break;
      case 35:
        frame(i, 279, 105, [](Grid& g) { paint(g, 279, 57, 39, 159, 23, 12); });
        break;
      case 44:
        frame(i, 361, 305, [](Grid& g) {
          for (const auto r : p::ResistanceWindow::BOXES) paint(g, 361, r.x, r.y, r.w, r.h, 3);
        });
        break;
      case 46:
        frame(i, 265, 303, [](Grid& g) {
          paint(g, 265, 18, 73, 224, 114, 12);
          paint(g, 265, 16, 197, 226, 84, 20);
        });
        break;
      case 47:
        frame(i, 291, 191, [](Grid& g) {
          for (int y : p::PetGrowthWindow::BOX_Y) paint(g, 291, 88, y, 174, 19, 12);
        });
        break;
      default:
        pad(i);
    }
  }
  art.write_raw("system/MapMenu.MDA", menu.bytes());
  SheetWriter lock;
  lock.add("closed", block(20, 24, box(20, 24, 140, 230)));
  lock.add("open", block(20, 24, box(20, 24, 90, 230)));
  art.write_raw("system/lock.MDA", lock.bytes());
  // The pet's stand, filed NE, SW, SE, NW.
  WorldSheet sheet;
  const std::array<std::string, 4> names{"ne", "sw", "se", "nw"};
  std::array<int, 4> firsts{};
  for (int g = 0; g < 4; ++g) {
    for (int i = 0; i < 3; ++i) {
      // The south-east frames stand 40 high, the others 30: the facing shows in the size.
      const int h = g == 2 ? 40 : 30;
      const int at = sheet.frame(names[static_cast<std::size_t>(g)] + "_" + std::to_string(i * 2),
                                 picture(24, h, 12, h - 2));
      if (i == 0) firsts[static_cast<std::size_t>(g)] = at;
    }
  }
  sheet.command_on(0, firsts[0]).command_on(1, firsts[1]).command_on(3, firsts[2]).command_on(2, firsts[3]);
  art.write_raw(client::world::npc::world_sheet(PET_SHEET), sheet.bytes());
}

// Two species: 1 "Meadow Hare" (sheet PET_SHEET) and 2 "Ember Fox" (a sheet that does not
// exist), with rates, fight figures and resistances.
inline constexpr std::string_view PET_SPECIES = R"({"pets": [
  {"id": 1, "name": "Meadow Hare", "file": 300, "rates": {"str": 1, "vit": 2, "dex": 3, "int": 1},
   "growth": [1.0, 1.2]},
  {"id": 2, "name": "Ember Fox", "file": 301, "rates": {"str": 4, "vit": 1, "dex": 2, "int": 2},
   "growth": [1.1, 1.3], "combat": {"critical_rate": 5, "combo_rate": 10, "combo_hit": 2},
   "resist": {"fire": 25, "water": -10}}]})";

inline client::net::session::Pet test_pet(std::uint32_t uid, std::string name, std::uint32_t species = 1) {
  client::net::session::Pet p;
  p.uid = uid;
  p.species = species;
  p.name = std::move(name);
  p.level = 10;
  p.file = species == 1 ? PET_SHEET : 301;
  p.hp = 50;
  p.mp = 20;
  p.max_hp = 100;
  p.max_mp = 40;
  p.atk = 30;
  p.spd = 12;
  p.exp = 1234;
  p.level_exp = 5000;
  p.lifespan = 300;
  p.loyalty = 60;
  p.points = 3;
  p.vit = p.int_ = p.str_ = p.dex = 10;
  p.growth = 1.15;
  return p;
}

struct PetRig {
  PetRig() {
    dir.write("pets.json", std::string(PET_SPECIES));
    rules::data_dir::set(dir.path());
    rules::pets::reset_cache();
    client::world::shadow::testing::reset();
    client::world::npc::testing::reset();
    client::world::pet_portrait::install();
    write_window_art(art);
    write_pet_art(art);
    app = make_kit_app(rig, art);
    use(offline.s);
  }
  ~PetRig() {
    client::ui::panels::set_portrait_art({});
    rules::data_dir::reset();
    rules::pets::reset_cache();
  }
  // Builds the manager over `s`.
  void use(client::net::Session& s) {
    session = &s;
    rig.probe->session->real_session = &s;
    character.id = 7;
    character.name = "Aria";
    wm = std::make_unique<client::ui::WindowManager>(*app, character, &world);
  }
  template <class T>
  T& open(std::string_view key) {
    wm->open(key);
    return dynamic_cast<T&>(*wm->get(key));
  }
  client::Point at(const client::ui::Window& w, int x, int y) const { return {w.rect.x + x, w.rect.y + y}; }
  void click(const client::ui::Window& w, int x, int y, int button = 1) {
    wm->handle_event(press(at(w, x, y), button));
    wm->handle_event(release(at(w, x, y), button));
  }
  std::vector<std::string>& played() { return effect_audio(*app).played; }

  TempDir dir;
  KitArt art;
  ShellRig rig;
  std::unique_ptr<client::App> app;
  OfflineSession offline;
  client::net::Session* session = nullptr;
  client::ui::Character character;
  StatusWorld world;
  std::unique_ptr<client::ui::WindowManager> wm;
};

}  // namespace ks2::test
