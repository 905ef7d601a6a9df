// The hover pass: what the pointer lights and which pointer shows, outside and inside the
// click modes; the field point of an interface point; what the interface covers.
#include "client/ui/manager.h"
#include "client/world/mosaic.h"
#include "tests/client/screens/world/crowd_world.h"

namespace ks2::client::screens::world::crowd {
namespace {

// A HUD whose chrome is the strip y >= top.
struct StripHud : WorldHud {
  explicit StripHud(int t = 500) : top(t) {}
  bool covers(Point pos) const override { return pos.y >= top; }
  int top;
};

using Hover = CrowdWorld;

// Figures are 16 x 30 on their foot: one standing on (x, y) covers x-8..x+7, y-29..y.
TEST_F(Hover, OutsideTheModesNpcOverSpawnOverPlayer) {
  auto& w = make({{5, "Elder", 200, 200}});
  put(12, "Bram", 200, 205);  // in front of the NPC
  put(13, "Cora", 600, 200);
  w.spawns = std::make_unique<cwn::NPCLayer>(
      store_, cwn::NPCList{std::make_shared<cwn::NPCDef>(cwn::NPCDef{9, "Wisp", 500, 400, 200})});
  w.hud = std::make_unique<StripHud>();
  struct Row {
    Point at;
    const char* npc;     // the NPC or spawn lit, or nullptr
    const char* player;  // the player lit, or nullptr
    const char* kind;
  };
  const std::vector<Row> rows{
      {{200, 190}, "Elder", nullptr, "talk"},  // an NPC and a player overlap: the NPC
      {{400, 190}, "Wisp", nullptr, "talk"},   // a spawn alone
      {{600, 190}, nullptr, "Cora", "default"},
      {{50, 50}, nullptr, nullptr, "default"},
  };
  for (const auto& r : rows) {
    pointer_ = r.at;
    w._update_hover();
    const cwn::WorldNPC* n = w.npcs->hovered ? w.npcs->hovered : w.spawns->hovered;
    EXPECT_EQ(n ? n->d->name : "", r.npc ? r.npc : "") << r.at.x;
    EXPECT_FALSE(w.npcs->hovered && w.spawns->hovered);  // one thing lit at most
    EXPECT_EQ(lit() ? lit()->rec->name : "", r.player ? r.player : "") << r.at.x;
    EXPECT_EQ(pointer(), r.kind) << r.at.x;
  }
  // The HUD over an NPC: nothing lit, the gem.
  w.hud = std::make_unique<StripHud>(150);
  pointer_ = {200, 190};
  w._update_hover();
  EXPECT_EQ(w.npcs->hovered, nullptr);
  EXPECT_EQ(pointer(), "default");
}

TEST_F(Hover, ATalkBoxTheDissolveOrAWindowTakeThePointer) {
  auto& w = make({{5, "Elder", 200, 200}});
  put(13, "Cora", 600, 200);
  pointer_ = {200, 190};
  w._update_hover();
  ASSERT_NE(w.npcs->hovered, nullptr);
  w.dialog = true;
  w._update_hover();
  EXPECT_EQ(w.npcs->hovered, nullptr);
  EXPECT_EQ(pointer(), "default");
  pointer_ = {600, 190};
  w._update_hover();
  EXPECT_EQ(lit(), nullptr);
  w.dialog = false;
  w._update_hover();
  EXPECT_NE(lit(), nullptr);
  // An open window over a player: nothing lit until it closes.
  w.windows->open("give");
  std::optional<Point> covered;
  for (int y = 40; y < 560 && !covered; y += 20)
    for (int x = 20; x < 780 && !covered; x += 20)
      if (w.windows->covers({x, y})) covered = Point{x, y};
  ASSERT_TRUE(covered);
  put(15, "Eda", covered->x, covered->y + 10);
  pointer_ = *covered;
  w._update_hover();
  EXPECT_EQ(lit(), nullptr);
  w.windows->close_all();
  w._update_hover();
  EXPECT_EQ(lit() ? lit()->rec->name : "", "Eda");
  // The dissolve: the same as a talk box.
  gfx::Surface a = gfx::make_surface({8, 8}, false), b = gfx::make_surface({8, 8}, false);
  w.wipe = std::make_unique<cw::MosaicWipe>(a.get(), b.get());
  w._update_hover();
  EXPECT_EQ(lit(), nullptr);
  w.wipe.reset();
}

TEST_F(Hover, TheModesLightOnlyTheirTargets) {
  auto& w = make({{5, "Elder", 200, 200}});
  cwp::RemotePlayer* lead = put(12, "Bram", 600, 200, true);
  put(14, "Dax", 600, 160);  // behind the pennant over Bram's head
  put(13, "Cora", 300, 200);
  draw_players();
  ASSERT_TRUE(lead->flag_rect);
  const Point flag{lead->flag_rect->x + lead->flag_rect->w / 2, lead->flag_rect->y + lead->flag_rect->h / 2};

  // Before the first motion: nobody lit, the mode's pointer.
  w.modes.enter_give();
  w._update_hover();
  EXPECT_EQ(lit(), nullptr);
  EXPECT_EQ(pointer(), "give");
  // Give: the pennant wins over the sprite under it; over an NPC the red target.
  w._mouse = flag;
  w._update_hover();
  EXPECT_EQ(lit(), lead);
  w._mouse = Point{200, 190};
  w._update_hover();
  EXPECT_EQ(lit(), nullptr);
  EXPECT_EQ(w.npcs->hovered, nullptr);
  ASSERT_NE(w.npcs->targeted, nullptr);
  EXPECT_EQ(w.npcs->targeted->d->npc_id, 5);
  w.modes.exit_give();
  EXPECT_EQ(w.npcs->targeted, nullptr);
  EXPECT_EQ(pointer(), "default");

  // Trade: sprites only, never an NPC; a target left over is cleared.
  w.npcs->set_target(w.npcs->npcs[0].get());
  w.modes.enter_trade();
  w._update_hover();
  EXPECT_EQ(w.npcs->targeted, nullptr);
  EXPECT_EQ(pointer(), "trade");
  w._mouse = Point{300, 190};
  w._update_hover();
  EXPECT_EQ(lit() ? lit()->rec->name : "", "Cora");
  w.modes.exit_trade();

  // Duel: the NPC hover goes, its target stays.
  w.npcs->set_target(w.npcs->npcs[0].get());
  w.npcs->set_hover(w.npcs->npcs[0].get());
  w.modes.enter_pvp();
  w._mouse = Point{200, 190};
  w._update_hover();
  EXPECT_EQ(w.npcs->hovered, nullptr);
  EXPECT_NE(w.npcs->targeted, nullptr);
  EXPECT_EQ(pointer(), "pvp");
  w.modes.exit_pvp();
  w.modes.enter_friend();
  w._update_hover();
  EXPECT_EQ(pointer(), "friend");
  w.modes.exit_friend();
  w.modes.enter_flag();
  w._update_hover();
  EXPECT_EQ(pointer(), "party");
  w.modes.exit_flag();
}

TEST_F(Hover, FieldPointsAndWhatTheInterfaceCovers) {
  auto& w = make();
  w.hud = std::make_unique<StripHud>();
  struct Row {
    double scale;
    Point in, out;
  };
  // Halves go to the even neighbour: 4.5 to 4, 7.5 to 8.
  for (const Row& r :
       std::vector<Row>{{1.0, {3, 5}, {3, 5}}, {1.5, {3, 5}, {4, 8}}, {2.0, {7, 1}, {14, 2}}}) {
    app_->ui_scale = r.scale;
    EXPECT_EQ(w._fp(r.in), r.out) << r.scale;
  }
  app_->ui_scale = 1.0;
  EXPECT_TRUE(w._ui_covers({10, 550}));
  EXPECT_FALSE(w._ui_covers({10, 450}));
  w.modes.flag = true;  // the pick draws no HUD
  EXPECT_FALSE(w._ui_covers({10, 550}));
}

TEST_F(Hover, TheFrameRunsThePassOnlyOutsideAFight) {
  auto& w = make({{5, "Elder", 200, 200}});
  pointer_ = {200, 190};
  w.update(0.016);
  EXPECT_EQ(pointer(), "talk");
}

}  // namespace
}  // namespace ks2::client::screens::world::crowd
