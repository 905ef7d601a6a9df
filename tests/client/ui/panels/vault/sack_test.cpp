// The sack window on generated art: the page counts of a sack's capacity (server figures
// up to 4e9 are only counted), a put and a take through the scripted TLS server, a refusal
// announced once, and a late answer for another sack that changes nothing.
#include "client/ui/panels/vault/sack.h"

#include <gtest/gtest.h>

#include "client/net/session.h"
#include "client/shell/app.h"
#include "client/ui/manager.h"
#include "client/ui/tooltip.h"
#include "core/bytes.h"
#include "core/json.h"
#include "rules/items/sacks.h"
#include "rules/pets/crystals.h"
#include "tests/support/mirror_frames.h"
#include "tests/support/panel_art.h"
#include "tests/support/probe_windows.h"
#include "tests/support/request_recorder.h"
#include "tests/support/storage_art.h"
#include "tests/support/window_art.h"

namespace ks2::client::ui::panels {
namespace {

namespace ns = net::session;
namespace items = rules::items;
using test::press;

constexpr std::uint32_t GRIPESACK = 49196;  // 96 slots, takes anything

class SackWindowTest : public ::testing::Test {
 protected:
  SackWindowTest() {
    test::write_window_art(art);
    test::write_storage_art(art);
    app = test::make_kit_app(rig, art);
    use(offline.s);
  }
  void use(net::Session& s) {
    session = &s;
    rig.probe->session->real_session = &s;
    s.inventory = {{2, {GRIPESACK, 1}}, {5, {100, 4}}, {7, {GRIPESACK, 1}}};
    wm = std::make_unique<WindowManager>(*app, Character{}, &world);
  }
  SackWindow& open(std::int64_t slot) {
    wm->open("sack");
    auto& w = dynamic_cast<SackWindow&>(*wm->get("sack"));
    w.open_for(slot);
    return w;
  }
  void push(std::uint32_t slot, std::uint32_t capacity, std::uint32_t code,
            std::map<std::uint32_t, ns::Stack> rows = {}) {
    session->sack = ns::Sack{slot, capacity, code, std::move(rows)};
    ++session->sack_version;
    wm->update(0.0);
  }
  Point cell(const Window& w, int i) { return test::bag_cell(w, i); }
  Point at(const Window& w, Rect local) { return {w.rect.x + local.x + 2, w.rect.y + local.y + 2}; }

  test::KitArt art;
  test::ShellRig rig;
  std::unique_ptr<App> app;
  test::OfflineSession offline;
  test::PanelWorld world;
  net::Session* session = nullptr;
  std::unique_ptr<WindowManager> wm;
};

TEST_F(SackWindowTest, PagesOfTheSackSide) {
  SackWindow& w = open(2);
  EXPECT_EQ(w.pages(), 4);  // the bag side
  w._switch();
  const std::pair<std::uint32_t, int> cases[] = {
      {60, 3}, {96, 4}, {100, 5}, {300, 13}, {600, 25}, {24, 1}, {4000000000u, 166666667}};
  for (const auto& [capacity, pages] : cases) {
    push(2, capacity, 0);
    EXPECT_EQ(w.pages(), pages) << capacity;
  }
  // A capacity of 0 falls back to the sack's own (96), and a slot past it is not shown.
  push(2, 0, 0, {{3, {100, 1}}, {200, {101, 1}}});
  EXPECT_EQ(w.capacity(), 96);
  EXPECT_EQ(w._entries().size(), 1u);
  // Back and Next: dead at the ends, live between.
  auto& played = test::effect_audio(*app).played;
  played.clear();
  wm->handle_event(press(at(w, SackWindow::BACK)));
  EXPECT_EQ(w.page_state.page, 0);
  EXPECT_TRUE(played.empty());
  wm->handle_event(press(at(w, SackWindow::NEXT)));
  EXPECT_EQ(w.page_state.page, 1);
  EXPECT_EQ(played, (std::vector<std::string>{"Button02"}));
}

// The bag side's card is the bag's own: a saved stone's lines and a scroll's saved spot
// are on it as on the bag window's card of the same slot.
TEST_F(SackWindowTest, TheBagSidesCardCarriesTheStoneAndTheMark) {
  session->inventory[8] = {static_cast<std::uint32_t>(rules::petres::SAVED_STONE), 1};
  // A piece carrying a saved spot (a type the test's catalog knows, which a card needs).
  session->inventory[9] = {static_cast<std::uint32_t>(rules::petres::SAVED_STONE), 1};
  session->bag_stones[8] = rules::petres::StoneRow{3, 1, {{{2, 7}, {}}}};
  session->scroll_marks[9] = ns::Mark{1, 160, 80};
  SackWindow& w = open(2);
  const auto cards = item_cards(*app);
  gfx::Surface screen = gfx::make_surface({800, 600}, true);
  for (const std::uint32_t slot : {8u, 9u}) {
    SCOPED_TRACE(slot);
    const tooltip::ItemTip want = bag_tip(*app, slot, session->inventory[slot].first);
    ASSERT_TRUE(core::truthy(want.stone) || core::truthy(want.mark));
    wm->handle_event(test::motion(cell(w, static_cast<int>(slot))));
    ASSERT_TRUE(w.tooltip);
    w.tooltip->draw_at(screen.get(), *app, cell(w, static_cast<int>(slot)));
    EXPECT_TRUE(cards->cache().find(cards->card_key(want)));
  }
}

TEST_F(SackWindowTest, PutTakeAndALateAnswer) {
  test::RequestRecorder rec(5);
  ASSERT_TRUE(rec.ready());
  use(rec.session());
  SackWindow& w = open(2);  // 1: open sack 2
  push(2, 96, 0);           // its answer
  auto& played = test::effect_audio(*app).played;
  played.clear();
  wm->handle_event(press(cell(w, 2)));  // the sack itself: refused here
  EXPECT_EQ(played, (std::vector<std::string>{"Button02"}));
  wm->handle_event(press(cell(w, 5)));  // 2: put slot 5, all 4
  EXPECT_EQ(played.back(), "Button01");
  push(2, 96, 0, {{30, {100, 7}}});
  wm->handle_event(press(at(w, {SackWindow::SIDE.x + 2, SackWindow::SIDE.y + 217, 4, 4})));
  EXPECT_EQ(w.side, SackWindow::Side::sack);
  EXPECT_TRUE(w.set_page(1));
  wm->handle_event(press(cell(w, 6)));  // 3: take sack slot 30, all 7
  // A refusal is said once.
  push(2, 96, static_cast<std::uint32_t>(items::SACK_FULL), {{30, {100, 7}}});
  EXPECT_EQ(world.notices.text(), "The sack is full.");
  world.notices.hide();
  wm->update(0.0);
  EXPECT_FALSE(world.notices.visible());
  // Another sack opened before the first's answer came: the late answer retargets nothing.
  open(2);          // 4
  open(7);          // 5
  push(17, 96, 0);  // answers the open of sack 2
  EXPECT_EQ(w.sack_slot, 7u);
  push(17, 96, 0);  // answers the open of sack 7: it moved to 17
  EXPECT_EQ(w.sack_slot, 17u);
  push(40, 96, 0);  // no request waits: nothing moves
  EXPECT_EQ(w.sack_slot, 17u);

  const auto got = rec.frames();
  ASSERT_EQ(got.size(), 5u);
  const auto body = [](std::initializer_list<std::uint32_t> words) {
    core::ByteWriter b;
    for (auto v : words) b.u32(v);
    return b.take();
  };
  const core::Bytes want[] = {body({1, 2, 0, 0}), body({2, 2, 5, 4}), body({3, 2, 30, 7}), body({1, 2, 0, 0}),
                              body({1, 7, 0, 0})};
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].key(), (std::pair{ns::OP_STATUS, ns::SUB_SACK_REQUEST})) << i;
    EXPECT_EQ(got[i].body, want[i]) << i;
  }
}

}  // namespace
}  // namespace ks2::client::ui::panels
