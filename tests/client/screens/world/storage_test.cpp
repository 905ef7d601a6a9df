// The world screen's sack: when a used sack opens the sack window, and what the use
// answers (taken in hand also when no sack window can be had).
#include <gtest/gtest.h>

#include "client/screens/world/world.h"
#include "client/shell/app.h"
#include "client/ui/manager.h"
#include "client/ui/panels/vault/sack.h"
#include "client/ui/window_types.h"
#include "rules/items/sacks.h"
#include "tests/support/item_tables.h"
#include "tests/support/panel_art.h"
#include "tests/support/shell_fakes.h"
#include "tests/support/window_art.h"

namespace ks2::client::screens::world {
namespace {

// Stands in for a running fight: it does nothing on update and never reports itself finished, so
// only its presence on the screen can affect the result.
class StubBattle final : public WorldBattle {
 public:
  void update(double) override {}
  bool finished() const override { return false; }
};

class SackUseTest : public test::ItemTablesTest {
 protected:
  void SetUp() override {
    test::ItemTablesTest::SetUp();
    test::write_window_art(art);
    test::write_panel_art(art);
    app = test::make_kit_app(rig, art);
    screen = std::make_unique<WorldScreen>(*app, PlayCharacter{77, "Ayla", 2, 1, 30, 0}, std::nullopt,
                                           std::pair{1000.0, 760.0}, std::make_unique<WorldLink>());
  }
  // The screen was built on a reference to the app, so it goes first; the base fixture is torn
  // down last, mirroring SetUp.
  void TearDown() override {
    screen.reset();
    app.reset();
    test::ItemTablesTest::TearDown();
  }

  test::KitArt art;
  test::ShellRig rig;
  std::unique_ptr<App> app;
  std::unique_ptr<WorldScreen> screen;
};

TEST_F(SackUseTest, ASackOpensItsWindowOrIsTakenInHandWithoutOne) {
  const std::int64_t sack = rules::items::SACKS[0].type;
  // With no window types registered, a manager can exist and still have no sack window to open.
  const ui::WindowTypes none({});
  // Each later row changes one condition of the first. Only the second separates the two results:
  // the use answers true though nothing is shown. In the last row, 1LL << 40 has 32 zero low bits,
  // so cutting it to 32 bits would turn it into 0.
  const struct {
    const char* what;
    bool fight, manager, registry;
    std::int64_t type;
    bool answer, shown;
  } cases[] = {
      {"a sack", false, true, true, sack, true, true},
      {"no sack window to be had", false, true, false, sack, true, false},
      {"in a fight", true, true, true, sack, false, false},
      {"no window manager", false, false, true, sack, false, false},
      {"not a sack", false, true, true, 2001, false, false},
      {"a type outside 32 bits", false, true, true, 1LL << 40, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Dropping the previous manager keeps a sack window opened by one case from counting as shown
    // in the next.
    screen->windows.reset();
    if (c.manager) {
      screen->windows = c.registry
                            ? std::make_unique<ui::WindowManager>(*app, ui::Character{}, screen.get())
                            : std::make_unique<ui::WindowManager>(*app, ui::Character{}, screen.get(), none);
    }
    if (c.fight) {
      screen->battle = std::make_unique<StubBattle>();
    } else {
      screen->battle.reset();
    }
    EXPECT_EQ(screen->open_sack(6, c.type), c.answer);
    // The null check covers the row that runs without a manager.
    const bool shown = screen->windows && screen->windows->is_open("sack");
    EXPECT_EQ(shown, c.shown);
    if (shown) {
      auto* w = dynamic_cast<ui::panels::SackWindow*>(screen->windows->get("sack"));
      // A fatal check, because the next line dereferences the cast result.
      ASSERT_NE(w, nullptr);
      // The window must carry the slot given to open_sack, here 6.
      EXPECT_EQ(w->sack_slot, std::optional<std::uint32_t>(6));
    }
  }
  screen->battle.reset();
}

}  // namespace
}  // namespace ks2::client::screens::world
