// The fight's bag: the hosted window, a pick, the bar's item icons and the settling of
// item orders after each closed round.
#include "client/world/battle/bag.h"

#include <gtest/gtest.h>

#include "client/gfx/shapes.h"
#include "client/gfx/surface.h"
#include "client/net/session.h"
#include "client/shell/app.h"
#include "client/ui/panels/bag/battle.h"
#include "client/world/battle/auto_battle.h"
#include "client/world/battle/texts.h"
#include "tests/client/world/battle/battle_fixture.h"
#include "tests/support/item_tables.h"
#include "tests/support/probe_windows.h"
#include "tests/support/storage_art.h"
#include "tests/support/window_art.h"

namespace ks2::client::world::battle {
namespace {

using namespace test_fixture;

constexpr int code(std::uint32_t c) {
  return static_cast<int>(c);
}
struct Window : BattlePanel {
  explicit Window(int& closes) : closes(closes) {}
  bool handle_event(const Event&) override { return false; }
  void draw(SDL_Surface*) override {}
  void on_close() override { ++closes; }
  int& closes;
};

class BagTest : public BattleFixture {
 protected:
  BagTest() { tables.open(); }
  ~BagTest() override {
    bag_window_maker() = nullptr;
    tables.close();
  }
  std::unique_ptr<BattleScene> fight() { return scene(solo(), false, &session, &memory); }
  // Installs a maker that records what the scene asked of it.
  void install_window() {
    bag_window_maker() = [this](BattleScene&, std::function<void(std::int64_t)> p, const std::string& a) {
      pick = std::move(p);
      actor = a;
      return std::make_unique<Window>(closes);
    };
  }

  BagTables tables;
  net::QKClient client{"127.0.0.1", 1};
  net::Session session{client};
  AutoBattle memory;
  std::function<void(std::int64_t)> pick;
  std::string actor;
  int closes = 0;  // the stand-in windows' on_close calls
};

TEST_F(BagTest, WithoutAWindowBagOpensNothing) {
  auto s = fight();
  probe(*s).log_label() = "Attack";
  probe(*s)._open_bag("player");
  EXPECT_FALSE(s->windows().bag_window());
  EXPECT_EQ(probe(*s).log_label(), "Attack");
  s->_close_bag();
  EXPECT_EQ(probe(*s).log_label(), "Attack") << "closing no bag changes nothing";
}

TEST_F(BagTest, APickOfARestorativeOpensTheAimForIt) {
  install_window();
  session.inventory = {{3, {POTION, 2}}, {4, {SWORD, 1}}};
  auto s = fight();
  s->orders().open_aim();
  probe(*s)._open_bag("pet");
  ASSERT_TRUE(s->windows().bag_window());
  EXPECT_EQ(actor, probe(*s).pet()->name);
  EXPECT_FALSE(s->orders().aiming());
  EXPECT_EQ(probe(*s).log_label(), "Select Item...");

  // A sword and an empty slot cannot be used: the banner, and the window stays up.
  for (std::int64_t slot : {4, 9}) {
    pick(slot);
    EXPECT_TRUE(s->windows().bag_window()) << slot;
    EXPECT_EQ(probe(*s).banner_runs().front().text, "That cannot be used here.") << slot;
    EXPECT_FALSE(s->orders().pet_aiming()) << slot;
  }
  s->orders().set_quick_pot("pet", "hp");
  pick(3);
  EXPECT_FALSE(s->windows().bag_window());
  EXPECT_TRUE(s->orders().pet_aiming());
  EXPECT_TRUE(s->orders().pet_aiming_ally());
  EXPECT_EQ(s->orders().pet_aiming_item(), 3);
  EXPECT_EQ(s->orders().quick_pot().at("pet"), std::nullopt);
  EXPECT_EQ(probe(*s).log_label(), "Item") << "the log line is left to the aim";
  EXPECT_EQ(probe(*s).log_actor(), "") << "with no actor named until the aim is answered";
  EXPECT_EQ(probe(*s).aim_tip(), AIM_PET_TIP) << "an item's aim names the row that picks";
  EXPECT_EQ(rec.sounds, std::vector<std::string>{"Button01"});

  // The pet down: its pick is aimed on the character's row.
  probe(*s).pet()->dead = true;
  probe(*s)._open_bag("pet");
  pick(3);
  EXPECT_TRUE(s->orders().aiming());
  EXPECT_EQ(s->orders().aiming_cmd(), code(CMD_ITEM));
  EXPECT_EQ(s->orders().aiming_item(), 3);
  EXPECT_EQ(probe(*s).aim_tip(), AIM_PLAYER_TIP);
  probe(*s)._open_aim(code(CMD_ATTACK));
  EXPECT_EQ(probe(*s).aim_tip(), AIM_PLAYER_TIP) << "a plain aim asks for the action's target";

  // Closed with nothing chosen, the log line clears; every close runs the window's
  // on_close once (the two picks above, this one).
  probe(*s)._open_bag("player");
  s->_close_bag();
  EXPECT_FALSE(s->windows().bag_window());
  EXPECT_EQ(probe(*s).log_label(), "");
  EXPECT_EQ(closes, 3);
  s->_close_bag();
  EXPECT_EQ(closes, 3);
}

// A bag whose pick closes it is still alive when the pick returns to it (the storage
// window goes on with its own call), and is dropped at the next frame.
TEST_F(BagTest, APickClosesTheBagOnlyAfterTheBagsOwnCall) {
  struct PickingBag : BattlePanel {
    std::function<void(std::int64_t)> pick;
    bool* gone = nullptr;
    bool* gone_in_call = nullptr;
    ~PickingBag() override { *gone = true; }
    bool handle_event(const Event&) override {
      const auto p = pick;
      bool* const seen = gone;
      bool* const verdict = gone_in_call;
      p(3);
      *verdict = *seen;  // read through outside memory: this panel may be gone
      return true;
    }
    void draw(SDL_Surface*) override {}
  };
  bool gone = false;
  bool gone_in_call = false;
  bag_window_maker() = [&](BattleScene&, std::function<void(std::int64_t)> p, const std::string&) {
    auto bag = std::make_unique<PickingBag>();
    bag->pick = std::move(p);
    bag->gone = &gone;
    bag->gone_in_call = &gone_in_call;
    return bag;
  };
  session.inventory = {{3, {POTION, 2}}};
  auto s = fight();
  probe(*s)._open_bag("player");
  ASSERT_TRUE(s->windows().bag_window());
  Event press;
  press.type = EventType::MOUSEBUTTONDOWN;
  press.button = SDL_BUTTON_LEFT;
  press.pos = client::Point{400, 300};
  s->handle_event(press);
  EXPECT_FALSE(s->windows().bag_window());
  EXPECT_TRUE(s->orders().aiming()) << "the pick went through";
  EXPECT_FALSE(gone_in_call);
  s->update(0.0);
  EXPECT_TRUE(gone);
}

TEST_F(BagTest, SettlingGivesBackThePriorOrderOrAutosItem) {
  session.inventory = {{3, {POTION, 2}}};
  auto s = fight();
  // A potion over a standing cast on enemy 7.
  probe(*s)._arm(code(CMD_SKILL), 7, 12);
  probe(*s)._arm(code(CMD_ITEM), ME, 0, 3);
  s->orders().set_quick_pot("player", "hp");
  // A potion with no prior order on the pet's row.
  probe(*s)._arm_pet(code(CMD_ITEM), ME, 0, 3);
  probe(*s)._settle_items();
  EXPECT_EQ(s->orders().armed_cmd(), code(CMD_SKILL));
  EXPECT_EQ(s->orders().armed_target(), 7);
  EXPECT_EQ(s->orders().armed_skill(), 12);
  EXPECT_EQ(s->orders().armed_item(), 0);
  EXPECT_EQ(s->orders().quick_pot().at("player"), std::nullopt);
  EXPECT_EQ(s->orders().pet_armed_cmd(), code(CMD_ATTACK));
  EXPECT_EQ(s->orders().pet_armed_target(), 0);
  EXPECT_TRUE(s->orders().item_prior().empty());

  // Over an escape: the basic attack.
  probe(*s)._arm(code(CMD_FLEE), 0);
  probe(*s)._arm(code(CMD_ITEM), ME, 0, 3);
  probe(*s)._settle_items();
  EXPECT_EQ(s->orders().armed_cmd(), code(CMD_ATTACK));
  EXPECT_EQ(s->orders().armed_target(), 0);

  // AUTO holds the pet's item: it is armed again on the slot that now holds it.
  memory.arm(code(CMD_ATTACK), code(CMD_ITEM), 0, 0, 0, "", POTION, "pet");
  probe(*s)._arm_pet(code(CMD_ITEM), MY_PET, 0, 3);
  s->orders().set_quick_pot("pet", "hp");
  session.inventory = {{8, {POTION, 1}}};
  probe(*s)._settle_items();
  EXPECT_EQ(s->orders().pet_armed_cmd(), code(CMD_ITEM));
  EXPECT_EQ(s->orders().pet_armed_item(), 8);
  EXPECT_EQ(s->orders().pet_armed_target(), MY_PET);
  EXPECT_EQ(s->orders().quick_pot().at("pet"), "hp") << "a re-armed AUTO item keeps its bottle";
  // ... and with the bag emptied of it, the basic attack.
  session.inventory.clear();
  probe(*s)._settle_items();
  EXPECT_EQ(s->orders().pet_armed_cmd(), code(CMD_ATTACK));
  EXPECT_EQ(s->orders().pet_armed_item(), 0);
  EXPECT_EQ(s->orders().quick_pot().at("pet"), std::nullopt);

  // A row not on an item loses its prior entry and its lit bottle.
  s->orders().keep_prior("player", Order{code(CMD_DEFEND), 5, 0, 0});
  s->orders().set_quick_pot("player", "mp");
  probe(*s)._settle_items();
  EXPECT_FALSE(s->orders().item_prior().contains("player"));
  EXPECT_EQ(s->orders().quick_pot().at("player"), std::nullopt);
}

TEST_F(BagTest, TheBarShowsTheArmedItemsIconWhileTheSlotHoldsIt) {
  session.inventory = {{3, {POTION, 2}}};
  auto s = fight();
  SDL_Surface* icon = probe(*s)._item_icon(POTION);
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon, probe(*s)._item_icon(POTION)) << "decoded once, cached";
  EXPECT_EQ(s->art()._item_icons.size(), 1u);
  probe(*s)._arm(code(CMD_ITEM), ME, 0, 3);
  EXPECT_EQ(probe(*s)._armed_item_type("player"), POTION);
  EXPECT_FALSE(probe(*s)._armed_item_type("pet"));
  gfx::Surface bar = gfx::make_surface({800, 600}, true);
  probe(*s)._draw_item_icons(bar.get());
  session.inventory.clear();
  EXPECT_FALSE(probe(*s)._armed_item_type("player")) << "an emptied slot draws nothing";
}

// The bar's BAG opens the storage windows' real fight bag (the window the program
// installs), with its art and the session's bag: a double click on a potion aims it; a
// press on the field closes it, Escape closes it, and a press on ATK closes it and
// presses ATK with the same click.
class RealBagTest : public BagTest {
 protected:
  RealBagTest() {
    ks2::test::write_window_art(art);
    ks2::test::write_storage_art(art);
    app = ks2::test::make_kit_app(rig, art);
    rig.probe->session->real_session = &session;
    install_bag_window();
  }
  std::unique_ptr<BattleScene> fight() {
    BattleHost h = host_of(*app);
    h.assets = store.get();
    h.field_size = gfx::Size{800, 600};
    h.ui_scale = 1.0;
    h.session = &session;
    h.auto_battle = &memory;
    gfx::Surface world = gfx::make_surface({800, 600}, false);
    auto s = std::make_unique<BattleScene>(h, screens::PlayCharacter{.id = ME}, 0, solo(), world.get(),
                                           nullptr, false);
    probe(*s).outlet() = &rec;
    while (probe(*s).wipe()) s->update(1.0);
    return s;
  }
  static Event mouse(EventType type, client::Point at) {
    Event e;
    e.type = type;
    e.button = SDL_BUTTON_LEFT;
    e.pos = at;
    return e;
  }
  static void click(BattleScene& s, client::Point at) {
    s.handle_event(mouse(EventType::MOUSEBUTTONDOWN, at));
    s.handle_event(mouse(EventType::MOUSEBUTTONUP, at));
  }

  ks2::test::KitArt art;
  ks2::test::ShellRig rig;
  std::unique_ptr<App> app;
};

TEST_F(RealBagTest, BagOpensTheRealWindowAndItsPickAimsThePotion) {
  session.inventory = {{0, {POTION, 2}}};
  const client::Point bag{682, 484}, atk{633, 484}, field{300, 200};
  auto s = fight();
  click(*s, bag);
  ASSERT_TRUE(s->windows().bag_window());
  EXPECT_EQ(probe(*s).log_label(), "Select Item...");
  // The potion's cell, where the window stands when it opens.
  auto twin = ui::make_window<ui::panels::BattleBagWindow>(*app, ui::Character{});
  const client::Point potion = ks2::test::bag_cell(*twin, 0);
  EXPECT_TRUE(s->windows().bag_window()->covers(potion));
  gfx::Surface frame = gfx::make_surface({800, 600}, false);
  s->draw(frame.get());
  click(*s, potion);
  click(*s, potion);
  EXPECT_FALSE(s->windows().bag_window());
  EXPECT_TRUE(s->orders().aiming());
  EXPECT_EQ(s->orders().aiming_cmd(), code(CMD_ITEM));
  EXPECT_EQ(s->orders().aiming_item(), 0);
  EXPECT_EQ(probe(*s).log_label(), "Item");
  // Closed by a press on the field, by Escape, and by ATK, which the same click presses.
  click(*s, bag);
  ASSERT_TRUE(s->windows().bag_window());
  click(*s, field);
  EXPECT_FALSE(s->windows().bag_window());
  EXPECT_EQ(probe(*s).log_label(), "");
  click(*s, bag);
  Event escape;
  escape.type = EventType::KEYDOWN;
  escape.key = SDLK_ESCAPE;
  s->handle_event(escape);
  EXPECT_FALSE(s->windows().bag_window());
  click(*s, bag);
  click(*s, atk);
  EXPECT_FALSE(s->windows().bag_window());
  EXPECT_TRUE(s->orders().aiming());
  EXPECT_EQ(s->orders().aiming_cmd(), code(CMD_ATTACK));
  EXPECT_EQ(probe(*s).log_label(), "Attack");
}

// The bag's hover card is drawn apart from the layer: a card shown above a lower cell
// stands whole over the fight's notice, as it stands drawn alone.
TEST_F(RealBagTest, TheBagsCardStandsWholeOverTheNotice) {
  constexpr int LOWER = 18;  // the bottom row's first cell: its card rises over the notice
  session.inventory = {{LOWER, {POTION, 1}}};
  auto s = fight();
  click(*s, {682, 484});
  ASSERT_TRUE(s->windows().bag_window());
  auto twin = ui::make_window<ui::panels::BattleBagWindow>(*app, ui::Character{});
  s->handle_event(mouse(EventType::MOUSEMOTION, ks2::test::bag_cell(*twin, LOWER)));
  probe(*s).notice().show("No potions left!");
  const SDL_Rect notice = *probe(*s).notice().box();
  gfx::Surface frame = gfx::make_surface({800, 600}, false);
  s->draw_ui(frame.get());
  s->draw_tip(frame.get());
  // The card alone over black and over white: the pixels alike on both are its own.
  gfx::Surface dark = gfx::make_surface({800, 600}, false), light = gfx::make_surface({800, 600}, false);
  gfx::fill_rect(light.get(), {0, 0, 800, 600}, {255, 255, 255, 255});
  s->draw_tip(dark.get());
  s->draw_tip(light.get());
  int over_notice = 0, cut = 0;
  for (int y = 0; y < 600; ++y) {
    for (int x = 0; x < 800; ++x) {
      const gfx::Rgba own = gfx::pixel(dark.get(), x, y);
      if (own != gfx::pixel(light.get(), x, y)) continue;
      const SDL_Point p{x, y};
      if (SDL_PointInRect(&p, &notice) == SDL_TRUE) ++over_notice;
      if (gfx::pixel(frame.get(), x, y) != own) ++cut;
    }
  }
  EXPECT_GT(over_notice, 0) << "the card reaches over the notice";
  EXPECT_EQ(cut, 0);
}

}  // namespace
}  // namespace ks2::client::world::battle
