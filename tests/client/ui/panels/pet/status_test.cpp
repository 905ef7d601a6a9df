// The Pet status window on generated art: the press regions a to g, seven pets scrolled,
// a table that shrinks, the preview and the steps, the nickname field by code points, the
// commands and the lock, the body medians and the portrait's layouts and clock, the
// request bodies through the scripted TLS server (a pet gone before Confirm sends
// nothing), the battle's picker and the golden image with a portrait.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "client/gfx/surface.h"
#include "client/net/session/consts.h"
#include "client/ui/npc_window.h"
#include "client/ui/panels/prompts.h"
#include "client/ui/tooltip/pet.h"
#include "core/bytes.h"
#include "core/text.h"
#include "rules/bank.h"
#include "rules/pets/stats.h"
#include "tests/support/golden.h"
#include "tests/support/pet_art.h"
#include "tests/support/request_recorder.h"

namespace ks2::client::ui::panels {
namespace {

namespace ns = net::session;
using test::motion;
using test::press;
using test::release;
using test::test_pet;
using W = PetStatusWindow;

std::vector<Pet> seven() {
  std::vector<Pet> out;
  for (std::uint32_t i = 1; i <= 7; ++i) out.push_back(test_pet(i, "Pet" + std::to_string(i)));
  return out;
}

class PetStatus : public ::testing::Test {
 protected:
  W& open() { return rig.open<W>("pet"); }
  Point mid(const W& w, Rect r) { return rig.at(w, r.x + r.w / 2, r.y + r.h / 2); }
  void click_rect(const W& w, Rect r) {
    rig.wm->handle_event(press(mid(w, r)));
    rig.wm->handle_event(release(mid(w, r)));
  }
  void button(const W& w, std::string_view name) {
    for (const auto& [n, r] : w._buttons())
      if (n == name) click_rect(w, r);
  }
  void text_button(const W& w, std::string_view name) { click_rect(w, W::_text_rect(name)); }
  ns::Session& s() { return *rig.session; }
  test::PetRig rig;
};

// The window with its press routing in reach.
struct Routed final : W {
  using W::W;
  bool route(Point local) {
    Event e = press({rect.x + local.x, rect.y + local.y});
    return content_event(e, local);
  }
};

TEST_F(PetStatus, PressRegionsInTheirOrder) {
  s().pets = {test_pet(1, "Tiger"), test_pet(2, "Lion")};
  auto w = make_window<Routed>(*rig.app, rig.character);
  w->manager = rig.wm.get();
  struct Case {
    Point pos;
    bool consumed;
    std::string what;
  };
  const Case cases[] = {
      {{100, 215}, true, "a: the name field starts a rename"},
      {{40, 105}, true, "c: the second row selects it"},
      {{40, 125}, false, "c: a third row that does not exist is not a row"},
      {{310, 312}, true, "d: +vit"},
      {{215, 238}, true, "e: Battle"},
      {{175, 125}, true, "f: the lock"},
      {{10, 440}, false, "g: nothing"},
  };
  for (const Case& c : cases) {
    w->editing_uid.reset();
    EXPECT_EQ(w->route(c.pos), c.consumed) << c.what;
    rig.wm->close("confirm");
  }
  EXPECT_EQ(w->selected, 1);
  // a took the press and began the edit; any other press (b) drops it.
  EXPECT_TRUE(w->route({100, 215}));
  EXPECT_EQ(w->editing_uid, 2u);
  EXPECT_TRUE(w->route({310, 312}));
  EXPECT_FALSE(w->editing_uid);
  // Alt on a row links (no chat line here) and never moves the selection.
  Event alt = press({w->rect.x + 40, w->rect.y + 85});
  alt.mod = KMOD_LALT;
  w->selected = 1;
  EXPECT_TRUE(dynamic_cast<W&>(*w).handle_event(alt));
  EXPECT_EQ(w->selected, 1);
  // The lock with no pet is not consumed; the name field always is.
  s().pets.clear();
  EXPECT_FALSE(w->route({175, 125}));
  EXPECT_TRUE(w->route({100, 215}));
  EXPECT_FALSE(w->editing_uid);
}

TEST_F(PetStatus, HoverTargets) {
  s().pets = {test_pet(1, "Tiger")};
  W& w = open();
  const std::tuple<Point, std::optional<std::string>, std::optional<std::string>> cases[] = {
      {{330, 328}, "-int", std::nullopt},       {{327, 330}, std::nullopt, std::nullopt},
      {{306, 306}, std::nullopt, std::nullopt}, {{207, 231}, std::nullopt, "battle"},
      {{206, 231}, std::nullopt, std::nullopt}, {{243, 395}, std::nullopt, "apply"},
  };
  for (const auto& [p, hot, text] : cases) {
    rig.wm->handle_event(motion(rig.at(w, p.x, p.y)));
    EXPECT_EQ(w.hot, hot) << p.x << "," << p.y;
    EXPECT_EQ(w.hot_text, text) << p.x << "," << p.y;
  }
  rig.wm->handle_event(motion(rig.at(w, 180, 130)));
  EXPECT_TRUE(w.hot_lock);
  rig.wm->handle_event(motion(rig.at(w, 80, 212)));
  EXPECT_TRUE(w.hot_name);
}

// A list row under the pointer shows that pet's card; off the rows, none.
TEST_F(PetStatus, AListRowShowsItsPetCard) {
  s().pets = {test_pet(1, "Tiger"), test_pet(2, "Lion")};
  W& w = open();
  struct Case {
    Point pos;
    bool card;
  };
  for (const Case& c :
       {Case{{40, 105}, true}, Case{{40, 125}, false}, Case{{10, 440}, false}, Case{{40, 85}, true}}) {
    rig.wm->handle_event(motion(rig.at(w, c.pos.x, c.pos.y)));
    EXPECT_EQ(w.tooltip != nullptr, c.card) << c.pos.x << "," << c.pos.y;
  }
  // The card of the first row: a black box at least as tall as the pet's picture box.
  ASSERT_TRUE(w.tooltip);
  gfx::Surface screen = gfx::make_surface({800, 600}, false);
  gfx::fill(screen.get(), {255, 0, 255, 255});
  w.tooltip->draw_at(screen.get(), *rig.app, {400, 500});
  int top = 600, bottom = -1;
  for (int y = 0; y < 600; ++y) {
    if (gfx::pixel(screen.get(), 400, y) != gfx::Rgba{255, 0, 255, 255}) {
      top = std::min(top, y);
      bottom = y;
    }
  }
  EXPECT_GE(bottom - top + 1, tooltip::PET_SPRITE);
}

TEST_F(PetStatus, SevenPetsScrollAndAShrinkingTableClamps) {
  s().pets = seven();
  W& w = open();
  EXPECT_EQ(w.scroll_extent(), (std::pair{7, 6}));
  const Point down = rig.at(w, 180, 185);
  const std::pair<int, int> clicks[] = {{1, 1}, {1, 1}};
  for (const auto& [n, want] : clicks) {
    for (int i = 0; i < n; ++i) rig.wm->handle_event(press(down));
    EXPECT_EQ(w.scroll, want);
  }
  // The first visible row is now pet 2; the sixth is pet 7.
  rig.wm->handle_event(press(rig.at(w, 40, 82 + 5 * 20 + 5)));
  EXPECT_EQ(w.selected, 6);
  w.pending = {{"vit", 2}};
  // The table shrinks to three pets: the selection and the view come back into range,
  // and the staging of a pet no longer selected is gone.
  s().pets.resize(3);
  const auto pet = w.selected_pet();
  ASSERT_TRUE(pet);
  EXPECT_EQ(pet->uid, 3u);
  EXPECT_EQ(w.selected, 2);
  EXPECT_EQ(w.scroll, 0);
  EXPECT_TRUE(w.pending.empty());
  // The same pet at the same row keeps its staging.
  w.pending = {{"dex", 1}};
  s().pets[2].points = 9;
  w.selected_pet();
  EXPECT_EQ(w.pending.at("dex"), 1);
}

TEST_F(PetStatus, FieldTexts) {
  Pet p = test_pet(1, "Tiger", 3);  // a species the table lacks: the record's own figures
  p.level = 50;
  p.reborn = 0;
  s().pets = {p};
  W& w = open();
  const auto t = w.field_texts(p);
  const std::array<std::string, 9> want{"Tiger", "300", "50", "60/100",   "50/100",
                                        "20/40", "30",  "12", "1234/5000"};
  EXPECT_EQ(t, want);
  p.level = 1;
  p.reborn = 2;
  EXPECT_EQ(w.field_texts(p)[2], "2-1");
  EXPECT_EQ(W::_field(8), (Rect{72, 393, 173, 15}));
  EXPECT_EQ(W::_field(4), (Rect{72, 309, 109, 15}));
}

TEST_F(PetStatus, PreviewAndSteps) {
  Pet p = test_pet(1, "Tiger");
  p.points = 3;
  s().pets = {p};
  W& w = open();
  const auto before = w._derived(p);
  // The preview is the pet rules over the totals less the level.
  const auto spec = petmod::species(1);
  ASSERT_TRUE(spec);
  const auto rules_figures =
      petmod::compute_stats(*spec, 10, core::Json{{"vit", 0}, {"int", 0}, {"str", 0}, {"dex", 0}}, p.growth);
  EXPECT_EQ(before.at("max_hp"), rules_figures.max_hp);
  const std::pair<std::string_view, bool> steps[] = {{"+vit", true},  {"+vit", true},  {"+vit", true},
                                                     {"+vit", false}, {"-str", false}, {"-vit", true},
                                                     {"-vit", true},  {"-vit", true},  {"-vit", false}};
  for (const auto& [name, did] : steps) EXPECT_EQ(w._step(name), did) << name;
  EXPECT_EQ(w.pending, (std::map<std::string, std::int64_t>{{"vit", 0}}));
  EXPECT_EQ(w.unspent(), 3);
  for (int i = 0; i < 3; ++i) w._step("+vit");
  EXPECT_EQ(w._effective(p).at("vit"), 13);
  EXPECT_GT(w._derived(p).at("max_hp"), before.at("max_hp"));
  // A species the table lacks: the record's own figures.
  Pet odd = p;
  odd.species = 77;
  EXPECT_EQ(w._derived(odd).at("max_hp"), 100);
  // Change Status with a zero entry and nothing else sends nothing and plays nothing.
  w.pending = {{"vit", 0}};
  rig.played().clear();
  w._commit(1);
  EXPECT_TRUE(rig.played().empty());
}

TEST_F(PetStatus, HoldRepeatsAndALongFrameNeverSpins) {
  Pet p = test_pet(1, "Tiger");
  p.points = 10;
  s().pets = {p};
  W& w = open();
  w._hold().left_down = [] { return std::optional<bool>(true); };
  const Rect plus = w._buttons()[4].second;  // +str
  rig.wm->handle_event(motion(mid(w, plus)));
  rig.wm->handle_event(press(mid(w, plus)));
  for (double dt : {0.40, 0.08, 0.08, 0.08, 0.06}) rig.wm->update(dt);
  EXPECT_EQ(w.pending.at("str"), 4);  // the press and repeats at 0.48, 0.56, 0.64
  rig.wm->handle_event(release(mid(w, plus)));
  // A long, infinite or not-a-number frame: a few steps at most, and the clocks stay finite.
  w.pending.clear();
  rig.wm->handle_event(press(mid(w, plus)));
  for (double dt : {1e9, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
    rig.wm->update(dt);
    EXPECT_TRUE(std::isfinite(w._portrait_clock)) << dt;
    EXPECT_LT(w._portrait_clock, W::PORTRAIT_TICK) << dt;
  }
  EXPECT_LE(w.pending.at("str"), 1 + 2 * HoldRepeat::MAX_PER_TICK);
}

TEST_F(PetStatus, PortraitClockSteps) {
  s().pets = {test_pet(1, "Tiger")};
  W& w = open();
  IdleSprite* sprite = w._portrait_sprite(test::PET_SHEET);
  ASSERT_NE(sprite, nullptr);
  w._portrait_clock = 0.0;
  rig.wm->update(0.1);
  EXPECT_NEAR(w._portrait_clock, 0.01, 1e-9);
  // The same sheet is one sprite; a sheet that does not build is remembered as none.
  EXPECT_EQ(w._portrait_sprite(test::PET_SHEET), sprite);
  EXPECT_EQ(w._portrait_sprite(301), nullptr);
  EXPECT_TRUE(w._portraits.contains(301));
}

// A loop of chosen frames, for the body and the layout.
class Frames final : public IdleSprite {
 public:
  explicit Frames(std::vector<std::pair<Rect, std::pair<int, int>>> boxes, std::int64_t file = 9)
      : file_(file) {
    for (const auto& [r, anchor] : boxes) {
      gfx::Surface s = gfx::make_surface({r.x + r.w + 2, r.y + r.h + 2}, true);
      for (int y = r.y; y < r.y + r.h; ++y)
        for (int x = r.x; x < r.x + r.w; ++x) gfx::set_pixel(s.get(), x, y, {200, 100, 50, 255});
      // A faint halo past the body does not count.
      gfx::set_pixel(s.get(), 0, 0, {255, 255, 255, 100});
      anchors_.push_back(anchor);
      surfaces_.push_back(std::move(s));
    }
  }
  std::int64_t file() const override { return file_; }
  void step_tick() override {}
  Frame current() override { return {0, surfaces_[0].get(), anchors_[0]}; }
  std::vector<Frame> frames() override {
    std::vector<Frame> out;
    for (std::size_t i = 0; i < surfaces_.size(); ++i)
      out.push_back({static_cast<int>(i), surfaces_[i].get(), anchors_[i]});
    return out;
  }
  int shadow_canvas() override { return 60; }

 private:
  std::int64_t file_;
  std::vector<gfx::Surface> surfaces_;
  std::vector<std::pair<int, int>> anchors_;
};

TEST_F(PetStatus, BodyMediansAndLayouts) {
  // Left extents 10, 12, 40 and 11 (anchor x 50, box lefts 40, 38, 10, 39): the upper median 12.
  Frames loop({{{40, 20, 20, 30}, {50, 50}},
               {{38, 20, 20, 30}, {50, 50}},
               {{10, 20, 60, 30}, {50, 50}},
               {{39, 20, 20, 30}, {50, 50}}});
  const W::Body b = W::_body(loop.frames());
  EXPECT_EQ(b.left, 12.0);
  EXPECT_EQ(b.up, 30.0);
  EXPECT_EQ(b.down, 0.0);
  EXPECT_EQ(W::_body({}), (W::Body{}));
  s().pets = {test_pet(1, "Tiger")};
  W& w = open();
  struct Case {
    Rect box;
    std::pair<int, int> anchor;
    W::Layout want;
  };
  const Case cases[] = {
      // Fits the 149 x 137 room: native size, the body centred.
      {{0, 0, 100, 80}, {50, 80}, {1.0, 82.5, 76.5 + 40.0}},
      // 298 wide and 100 high: half size.
      {{0, 0, 298, 100}, {149, 100}, {0.5, 82.5, 76.5 + 25.0}},
  };
  std::int64_t file = 20;
  for (const Case& c : cases) {
    Frames one({{c.box, c.anchor}}, file++);
    EXPECT_EQ(w._portrait_layout(one, {165, 153}), c.want) << c.box.w;
  }
  // A loop with no solid pixel: k 1 and the anchor in the middle of the well.
  Frames empty({{{0, 0, 0, 0}, {3, 3}}}, 40);
  EXPECT_EQ(w._portrait_layout(empty, {165, 153}), (W::Layout{1.0, 82.5, 76.5}));
}

TEST_F(PetStatus, ScaledFramesAreKeyedByValueAndCapped) {
  s().pets = {test_pet(1, "Tiger")};
  W& w = open();
  gfx::Surface screen = gfx::make_surface({800, 600}, false);
  // A sheet too big for the well is drawn from a scaled copy the window owns.
  Pet big = test_pet(1, "Tiger");
  big.file = 77;
  w._portraits[77] = std::make_unique<Frames>(
      std::vector<std::pair<Rect, std::pair<int, int>>>{{{0, 0, 298, 100}, {149, 100}}}, 77);
  w._draw_portrait(screen.get(), big);
  ASSERT_EQ(w._portrait_scaled.size(), 1u);
  EXPECT_EQ(w._portrait_scaled.begin()->first, (std::tuple<std::int64_t, int, std::int64_t>{77, 0, 5000}));
  EXPECT_EQ(w._portrait_scaled.begin()->second.get()->w, 150);
  // Endless new sheet numbers never grow the caches past their bounds.
  for (std::int64_t f = 1000; f < 1000 + 3 * static_cast<std::int64_t>(W::PORTRAITS_MAX); ++f)
    w._portrait_sprite(f);
  EXPECT_LE(w._portraits.size(), W::PORTRAITS_MAX);
}

TEST_F(PetStatus, RenameWorksOnCodePoints) {
  s().pets = {test_pet(1, "Tiger")};
  W& w = open();
  rig.click(w, 100, 215);
  ASSERT_EQ(w.editing_uid, 1u);
  EXPECT_TRUE(w.wants_keys());
  EXPECT_EQ(w.edit_text, "Tiger");
  const auto typed = [&](std::int32_t code, std::string text = {}) {
    Event e = test::key(code);
    e.unicode = std::move(text);
    rig.wm->handle_event(e);
  };
  typed(SDLK_BACKSPACE);
  typed(SDLK_BACKSPACE);
  EXPECT_EQ(w.edit_text, "Tig");
  // Accented letters, symbols and keys that type nothing are taken but add nothing.
  for (const auto& t : {std::string("\xC3\xA9"), std::string("!"), std::string()}) typed('x', t);
  EXPECT_EQ(w.edit_text, "Tig");
  for (int i = 0; i < 20; ++i) typed('a', "a");
  EXPECT_EQ(w.edit_text.size(), 15u);
  // A name the server holds with a character outside ASCII: the cut and Backspace never
  // split it.
  s().pets[0].name =
      "Gr\xC3\xBC\xC3\x9F"
      "e Bunny Rabbit!";  // 17 code points
  w.editing_uid.reset();
  rig.click(w, 100, 215);
  EXPECT_EQ(core::text::length(w.edit_text), 15u);
  EXPECT_TRUE(core::text::valid_utf8(w.edit_text));
  w.edit_text = "Gr\xC3\xBC";
  typed(SDLK_BACKSPACE);
  EXPECT_EQ(w.edit_text, "Gr");
  // Escape ends the edit, the window stays; Enter with a two-letter name shows the shape line.
  typed(SDLK_ESCAPE);
  EXPECT_FALSE(w.editing_uid);
  EXPECT_TRUE(rig.wm->is_open("pet"));
  rig.click(w, 100, 215);
  w.edit_text = "Ab";
  typed(SDLK_RETURN);
  EXPECT_FALSE(w.editing_uid);
  EXPECT_EQ(rig.world.box.text().substr(0, 16), "A pet's name is ");
  // The battle picker never starts an edit; moving the selection ends one.
  w.battle_pick = [](const Pet&) {};
  rig.click(w, 100, 215);
  EXPECT_FALSE(w.editing_uid);
  w.battle_pick = nullptr;
  s().pets.push_back(test_pet(2, "Lion"));
  rig.click(w, 100, 215);
  w.selected = 1;
  gfx::Surface screen = gfx::make_surface({800, 600}, false);
  rig.wm->draw(screen.get());
  EXPECT_FALSE(w.editing_uid);
}

TEST_F(PetStatus, CommandsWithoutAConnection) {
  Pet retired = test_pet(1, "Old");
  retired.flags = rules::pets::FLAG_RETIRED;
  s().pets = {retired};
  W& w = open();
  rig.played().clear();
  text_button(w, "battle");  // retired and not fighting: nothing at all
  text_button(w, "item");
  EXPECT_EQ(rig.played(), (std::vector<std::string>{"Button01"}));
  // The pages open on the selected pet.
  text_button(w, "resist");
  text_button(w, "growth");
  EXPECT_TRUE(rig.wm->is_open("petresistance"));
  EXPECT_EQ(dynamic_cast<PetGrowthWindow*>(rig.wm->get("petgrowth"))->uid, 1u);
  // Dismiss asks first.
  text_button(w, "dismiss");
  EXPECT_TRUE(rig.wm->is_open("confirm"));
  rig.wm->close("confirm");
  // The picker: Battle picks, the others only click, the lock is inert.
  std::vector<std::uint32_t> picked;
  auto picker = make_pet_picker(
      *rig.app, rig.character, [&](const Pet& p) { picked.push_back(p.uid); }, 0);
  EXPECT_EQ(picker->manager, nullptr);
  picker->_activate("battle");
  picker->_activate("dismiss");
  picker->_toggle_lock(1);
  EXPECT_EQ(picked, (std::vector<std::uint32_t>{1}));
  // It opens on the row it is given (the fight's pet out), not on the row the table
  // marks active; a row the list does not hold opens the first.
  Pet active = test_pet(2, "Lion");
  active.flags = rules::pets::FLAG_ACTIVE;
  s().pets = {retired, active, test_pet(3, "Tiger")};
  for (const auto& [row, want] :
       {std::pair{std::size_t{2}, 2}, std::pair{std::size_t{0}, 0}, std::pair{std::size_t{3}, 0}}) {
    EXPECT_EQ(make_pet_picker(
                  *rig.app, rig.character, [](const Pet&) {}, row)
                  ->selected,
              want)
        << row;
  }
}

// The frames the scripted server kept, as (sub, body).
std::vector<std::pair<std::uint16_t, core::Bytes>> bodies(test::RequestRecorder& rec) {
  std::vector<std::pair<std::uint16_t, core::Bytes>> out;
  for (const auto& f : rec.frames()) out.emplace_back(f.subop, f.body);
  return out;
}

TEST_F(PetStatus, RequestBodiesByteForByte) {
  test::LogCapture log;
  test::RequestRecorder rec(7);
  ASSERT_TRUE(rec.ready());
  rig.use(rec.session());
  Pet seven_pet = test_pet(7, "Tiger");
  seven_pet.points = 70000;
  Pet locked = test_pet(9, "Lion");
  locked.flags = rules::pets::FLAG_LOCKED;
  s().pets = {seven_pet, locked};
  W& w = open();  // 1: the pet list request
  // 2: points for uid 7, two on vit and one on dex.
  w.selected_pet();
  w.pending = {{"vit", 2}, {"dex", 1}};
  rig.played().clear();
  text_button(w, "apply");
  EXPECT_TRUE(w.pending.empty());
  EXPECT_EQ(rig.played(), (std::vector<std::string>{"Button01"}));
  // 3: a staging above the field's top goes out as 65535.
  w.pending = {{"str", 70000}};
  text_button(w, "apply");
  // 4: the lock of uid 7 through the confirm box.
  rig.wm->handle_event(press(rig.at(w, 180, 130)));
  ASSERT_TRUE(rig.wm->is_open("confirm"));
  auto& box = dynamic_cast<ConfirmWindow&>(*rig.wm->get("confirm"));
  rig.click(box, 80, 96);
  // A pet gone before Confirm: nothing is sent for it.
  rig.wm->handle_event(press(rig.at(w, 180, 130)));
  s().pets = {locked};
  rig.click(box, 80, 96);
  s().pets = {seven_pet, locked};
  w.selected_pet();
  w.pending = {{"vit", 1}};
  s().pets = {locked};
  w._commit(7);
  EXPECT_TRUE(w.pending.empty());
  // 5: the unlock of uid 9 with the PIN, through the PIN box.
  s().pets = {seven_pet, locked};
  w.selected = 1;
  w._toggle_lock(9);
  ASSERT_TRUE(rig.wm->is_open("bankpin"));
  auto* pin = dynamic_cast<PinWindow*>(rig.wm->get("bankpin"));
  ASSERT_NE(pin, nullptr);
  dynamic_cast<BankPinWindow&>(*rig.wm->get("bankpin")).name = "2468";
  dynamic_cast<BankPinWindow&>(*rig.wm->get("bankpin"))._confirm();
  rig.wm->update(0.0);
  // 6 and 7: the skill page's two requests, u32 0 (the page's first uid) then u32 7.
  w.selected = 0;
  text_button(w, "skill");
  const auto got = bodies(rec);
  ASSERT_EQ(got.size(), 7u);
  const auto hex = [](std::initializer_list<int> b) {
    core::Bytes out;
    for (int v : b) out.push_back(static_cast<std::uint8_t>(v));
    return out;
  };
  EXPECT_EQ(got[0], (std::pair{ns::SUB_PET_LIST_REQUEST, core::Bytes{}}));
  EXPECT_EQ(got[1], (std::pair{ns::SUB_PET_POINTS, hex({0x07, 0, 0, 0, 0x02, 0, 0, 0, 0, 0, 0x01, 0})}));
  EXPECT_EQ(got[2], (std::pair{ns::SUB_PET_POINTS, hex({0x07, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 0, 0})}));
  EXPECT_EQ(got[3],
            (std::pair{ns::SUB_BANK_REQUEST, hex({9, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})}));
  EXPECT_EQ(got[4], (std::pair{ns::SUB_BANK_REQUEST, hex({10, 0, 0, 0, 9, 0, 0,   0,   0,   0,   0,
                                                          0,  0, 0, 0, 0, 4, '2', '4', '6', '8', 0})}));
  EXPECT_EQ(got[5], (std::pair{ns::SUB_PET_SKILL_REQUEST, hex({0, 0, 0, 0})}));
  EXPECT_EQ(got[6], (std::pair{ns::SUB_PET_SKILL_REQUEST, hex({7, 0, 0, 0})}));
  // The PIN went out in the lock body and nowhere else: no log line holds it.
  EXPECT_FALSE(log.contains("2468"));
}

TEST_F(PetStatus, ALongPinIsRefusedNotWrapped) {
  s().pets = {[] {
    Pet p = test_pet(9, "Lion");
    p.flags = rules::pets::FLAG_LOCKED;
    return p;
  }()};
  W& w = open();
  // The box's own callback: a PIN of 256 bytes gets a line and sends nothing (offline
  // here, so a send would only be noted by the session).
  w._toggle_lock(9);
  auto& box = dynamic_cast<BankPinWindow&>(*rig.wm->get("bankpin"));
  ASSERT_TRUE(box.on_confirm);
  box.on_confirm(std::string(256, '1'));
  EXPECT_EQ(rig.world.box.text(), "That PIN is too long.");
}

TEST_F(PetStatus, GoldenImageWithAPortrait) {
  Pet a = test_pet(1, "Tiger");
  a.flags = rules::pets::FLAG_ACTIVE;
  Pet b = test_pet(2, "Lion");
  b.flags = rules::pets::FLAG_FOLLOW | rules::pets::FLAG_LOCKED;
  s().pets = {a, b, test_pet(3, "Bear")};
  W& w = open();
  rig.wm->handle_event(press(rig.at(w, 40, 105)));  // Lion
  button(w, "+int");
  rig.wm->handle_event(motion(rig.at(w, 180, 130)));  // over the lock
  for (int i = 0; i < 5; ++i) rig.wm->update(0.03);
  gfx::Surface screen = gfx::make_surface({800, 600}, false);
  rig.wm->draw(screen.get());
  EXPECT_TRUE(test::matches_golden(screen.get(), "pet_status_window"));
}

}  // namespace
}  // namespace ks2::client::ui::panels
