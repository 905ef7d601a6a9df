// The Vault window on generated art, served by a recording bank visit: drops between the
// bag and the Vault, the drag threshold, a motion without the left button ending a drag,
// tabs and the wheel, the buttons and Sort, the close that ends the visit, slots outside
// the Vault ignored, and a golden image with a drag ghost.
#include "client/ui/panels/vault/vault.h"

#include <gtest/gtest.h>

#include "client/gfx/surface.h"
#include "client/net/session.h"
#include "client/shell/app.h"
#include "client/ui/manager.h"
#include "tests/support/golden.h"
#include "tests/support/mirror_frames.h"
#include "tests/support/panel_art.h"
#include "tests/support/probe_windows.h"
#include "tests/support/storage_art.h"
#include "tests/support/window_art.h"

namespace ks2::client::ui::panels {
namespace {

namespace ns = net::session;
using test::press;
using test::release;

class RecordingVisit final : public VaultFlow {
 public:
  const ns::Vault* vault_state() const override { return &vault; }
  bool guild_mode() const override { return guild; }
  void put(std::int64_t slot) override { calls.push_back("put " + std::to_string(slot)); }
  void take(std::int64_t slot) override { calls.push_back("take " + std::to_string(slot)); }
  void ask_gold(bool deposit) override { calls.push_back(deposit ? "deposit" : "withdraw"); }
  void sort() override { calls.push_back("sort"); }
  void vault_closed() override { calls.push_back("closed"); }
  ns::Vault vault;
  bool guild = false;
  std::vector<std::string> calls;
};

class VaultWindowTest : public ::testing::Test {
 protected:
  VaultWindowTest() {
    test::write_window_art(art);
    test::write_storage_art(art);
    app = test::make_kit_app(rig, art);
    rig.probe->session->real_session = &offline.s;
    visit.vault.open = true;
    visit.vault.gold = 100000;
    visit.vault.rows = {{0, {1, 3}}, {7, {2, 1}}, {40, {3, 12}}, {90, {4, 1}}};
    wm = std::make_unique<WindowManager>(*app, Character{}, &world);
    wm->open("vault");
    w = dynamic_cast<VaultWindow*>(wm->get("vault"));
    w->flow = &visit;
  }
  Point cell(int i, int dx = 3, int dy = 3) {
    const Rect r = VaultWindow::_slot_rect(i);
    return {w->rect.x + r.x + dx, w->rect.y + r.y + dy};
  }
  Event held_motion(Point p) {
    Event e = test::motion(p);
    e.buttons = SDL_BUTTON_LMASK;
    return e;
  }

  test::KitArt art;
  test::ShellRig rig;
  test::OfflineSession offline;
  std::unique_ptr<App> app;
  test::PanelWorld world;
  RecordingVisit visit;
  std::unique_ptr<WindowManager> wm;
  VaultWindow* w = nullptr;
};

TEST_F(VaultWindowTest, DropsBetweenBagAndVault) {
  struct Case {
    const char* what;
    Carry payload;
    Point pos;  // window-local
    bool flow;
    bool taken;
  };
  const Case cases[] = {
      {"a bag stack on an empty cell", {"bag", 14}, {22 + 40 * 2 + 5, 76 + 5}, true, true},
      {"a bag stack on an occupied cell", {"bag", 3}, {22 + 5, 76 + 5}, true, true},
      {"on the gap between cells", {"bag", 3}, {22 + 37, 76 + 5}, true, false},
      {"outside the grid", {"bag", 3}, {150, 360}, true, false},
      {"a Vault stack on the Vault", {"vault", 0}, {22 + 5, 76 + 5}, true, false},
      {"without a bank visit", {"bag", 3}, {22 + 5, 76 + 5}, false, false},
  };
  for (const Case& c : cases) {
    visit.calls.clear();
    w->flow = c.flow ? &visit : nullptr;
    EXPECT_EQ(w->accept_drop(c.payload, c.pos), c.taken) << c.what;
    ASSERT_EQ(visit.calls.size(), c.taken ? 1u : 0u) << c.what;
    if (c.taken) {
      EXPECT_EQ(visit.calls[0], "put " + std::to_string(c.payload.slot)) << c.what;
    }
  }
}

TEST_F(VaultWindowTest, DragsAndButtons) {
  wm->handle_event(press(cell(7)));
  wm->handle_event(held_motion(cell(7, 5, 6)));  // 2 right, 3 down: no drag
  EXPECT_FALSE(w->carrying());
  wm->handle_event(held_motion(cell(7, 6, 6)));  // 3 and 3: the drag runs
  EXPECT_EQ(w->carrying(), (Carry{"vault", 7}));
  EXPECT_EQ(w->tooltip, nullptr);
  EXPECT_TRUE(w->scroll_by(3));  // a wheel turn keeps the drag
  EXPECT_EQ(w->carrying(), (Carry{"vault", 7}));
  EXPECT_FALSE(w->scroll_by(3));
  wm->handle_event(test::motion(cell(8)));  // a motion without the left button: released
  EXPECT_FALSE(w->carrying());
  EXPECT_TRUE(w->scroll_by(-3));
  // Tab II shows Vault slots 36 to 71; slot 90 is past the Vault and never shown.
  wm->handle_event(press({w->rect.x + 70, w->rect.y + 55}));
  EXPECT_EQ(w->page, 1);
  EXPECT_EQ(w->_slot(4), 40);
  // Buttons act on a release over the pressed one; Sort needs a stack.
  const Point withdraw{w->rect.x + 45, w->rect.y + 395}, save{w->rect.x + 160, w->rect.y + 395};
  wm->handle_event(press(withdraw));
  wm->handle_event(release(save));
  EXPECT_TRUE(visit.calls.empty());
  wm->handle_event(press(save));
  wm->handle_event(release(save));
  wm->handle_event(press({w->rect.x + 200, w->rect.y + 55}));
  EXPECT_EQ(visit.calls, (std::vector<std::string>{"deposit", "sort"}));
  // The close ends the visit.
  wm->close("vault");
  EXPECT_EQ(visit.calls.back(), "closed");
}

TEST_F(VaultWindowTest, GoldenImageWithADragGhost) {
  visit.guild = true;
  wm->handle_event(press(cell(0)));
  wm->handle_event(held_motion({w->rect.x + 200, w->rect.y + 200}));
  ASSERT_TRUE(w->carrying());
  gfx::Surface s = gfx::make_surface({800, 600}, false);
  wm->draw(s.get());
  EXPECT_TRUE(test::matches_golden(s.get(), "vault_window_drag"));
}

}  // namespace
}  // namespace ks2::client::ui::panels
