// Other players: the shared pennant and combat mark, the shop plate, the remote player's
// dead reckoning, labels, markers and pet, and the player layer fed with presence tables
// made here (arrive, move, leave, replace), its culling, crowd view, picks and budgets.
#include "client/world/players.h"

#include <gtest/gtest.h>

#include <limits>

#include "client/assets/decoders.h"
#include "client/ui/text.h"
#include "client/world/cover.h"
#include "client/world/shadow.h"
#include "client/world/shopbar.h"
#include "client/world/warteam.h"
#include "rules/stats/stats.h"
#include "tests/support/cell_font.h"
#include "tests/support/golden.h"
#include "tests/support/temp_dir.h"
#include "tests/support/world_sheet.h"

namespace ks2::client::world::players {
namespace {

constexpr double EPS = 1e-9;

class Players : public ::testing::Test {
 protected:
  void SetUp() override {
    reset();
    // The markers: frame n of the icon sheet is (4 + n) x (10 + n), standing on its foot.
    test::WorldSheet icons;
    for (int n = 0; n < 18; ++n) icons.frame("i" + std::to_string(n), test::picture(4 + n, 10 + n, 2, 9 + n));
    dir.write(FLAG_SHEET, icons.bytes());
    write_figure(500);
    write_figure(501);
  }
  void TearDown() override { reset(); }
  static void reset() {
    npc::testing::reset();
    shadow::testing::reset();
    charsprite::testing::reset();
    cover::testing::reset();
    shopbar::testing::reset();
    warteam::testing::reset();
  }
  // A figure sheet: a 4-facing stand and a 4-facing walk of 16 x 30 pictures on their foot.
  void write_figure(std::int64_t file) {
    test::WorldSheet w;
    for (const char* g : {"sne", "ssw", "snw", "sse", "wne", "wsw", "wnw", "wse"})
      w.run(g, 4, 2, 16, 30, 8, 29);
    dir.write(npc::world_sheet(file), w.bytes());
  }
  static PresenceRef rec(std::int64_t id, std::int64_t x, std::int64_t y,
                         std::function<void(Presence&)> edit = {}) {
    auto p = std::make_shared<Presence>();
    p->id = id;
    p->file = 500;
    p->name = "P" + std::to_string(id);
    p->level = 20;
    p->x = x;
    p->y = y;
    if (edit) edit(*p);
    return p;
  }
  std::unique_ptr<RemotePlayer> make(PresenceRef r, DecodeGate* gate = nullptr) {
    return std::make_unique<RemotePlayer>(store, std::move(r), &flag(), &mark(), gate, font);
  }
  LeaderFlag& flag() {
    if (!flag_) flag_ = std::make_unique<LeaderFlag>(store);
    return *flag_;
  }
  CombatMark& mark() {
    if (!mark_) mark_ = std::make_unique<CombatMark>(store);
    return *mark_;
  }

  std::shared_ptr<test::CellFont> font = std::make_shared<test::CellFont>(6, 12, 12, 10);
  test::TempDir dir;
  assets::loader::AssetStore store{assets::vfs::ArtPath(dir.path()), assets::sheet_and_cursor_decoders()};
  std::unique_ptr<LeaderFlag> flag_;
  std::unique_ptr<CombatMark> mark_;
};

TEST_F(Players, MarkersAnimateInStep) {
  LeaderFlag& f = flag();
  CombatMark& m = mark();
  auto shows = [&](const LeaderFlag& marker, int n) {
    return marker.frames.size() && marker.height() == 9 + n;
  };
  EXPECT_TRUE(shows(f, 10));
  EXPECT_TRUE(shows(m, 15));
  const std::array<std::tuple<double, int, int>, 4> times{
      {{0.125, 11, 15}, {0.5, 14, 15}, {0.625, 10, 15}, {0.2, 11, 16}}};
  for (const auto& [t, flag_frame, mark_frame] : times) {
    f._t = t;
    m._t = t;
    EXPECT_TRUE(shows(f, flag_frame)) << t;
    EXPECT_TRUE(shows(m, mark_frame)) << t;
  }
  // rect is what draw paints.
  f._t = 0.25;  // frame 12: 16 x 22 anchored (2, 21)
  const SDL_Rect r = *f.rect(50, 80);
  EXPECT_EQ(r.x, 48);
  EXPECT_EQ(r.y, 80 - FLAG_LIFT - 21);
  EXPECT_EQ(r.w, 16);
  gfx::Surface field = gfx::make_surface({100, 100}, false);
  f.draw(field.get(), 50, 80);
  EXPECT_NE(gfx::pixel(field.get(), r.x, r.y), (gfx::Rgba{0, 0, 0, 255}));
  EXPECT_EQ(gfx::pixel(field.get(), r.x + r.w, r.y), (gfx::Rgba{0, 0, 0, 255}));
  EXPECT_EQ(gfx::pixel(field.get(), r.x, r.y + r.h), (gfx::Rgba{0, 0, 0, 255}));
}

// The pennant keeps no surface of the store's: once the store has let its frames go (and
// their memory may hold other frames), it draws the same picture, decoded again.
TEST_F(Players, ThePennantDrawsItsArtAgainAfterTheStoreLetsItGo) {
  LeaderFlag& f = flag();
  f._t = 0.25;
  gfx::Surface before = gfx::make_surface({100, 100}, false);
  f.draw(before.get(), 50, 80);
  const std::uint64_t drops = store.dropped();
  store.frame_budget = 1;  // each new frame lets every other go
  for (int n = 0; n < 10; ++n) store.frame(FLAG_SHEET, n, assets::vexa::UI_HUE_ROTATION);
  ASSERT_FALSE(store.cached(FLAG_SHEET, 12, assets::vexa::UI_HUE_ROTATION));
  ASSERT_GT(store.dropped(), drops);
  gfx::Surface after = gfx::make_surface({100, 100}, false);
  f.draw(after.get(), 50, 80);
  int differ = 0;
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 100; ++x) differ += gfx::pixel(before.get(), x, y) != gfx::pixel(after.get(), x, y);
  }
  EXPECT_EQ(differ, 0);
  EXPECT_NE(gfx::pixel(after.get(), 48, 80 - FLAG_LIFT - 21), (gfx::Rgba{0, 0, 0, 255}));
  EXPECT_TRUE(store.cached(FLAG_SHEET, 12, assets::vexa::UI_HUE_ROTATION));
}

TEST_F(Players, ShopPlate) {
  const int tw = ui::text::text_width("Tea", shopbar::SIZE);
  gfx::Surface field = gfx::make_surface({600, 600}, false);
  // Without art: the drawn bar.
  SDL_Rect bar = shopbar::draw(field.get(), 300, 500, "Tea");
  EXPECT_EQ(bar.w, tw + 16);
  EXPECT_EQ(bar.h, 22);
  EXPECT_EQ(bar.y + bar.h, 498);
  EXPECT_EQ(bar.x + bar.w / 2, 300);
  EXPECT_EQ(gfx::pixel(field.get(), bar.x, bar.y), shopbar::RIM);
  EXPECT_EQ(shopbar::plate(100), nullptr);

  // The art: a 162 x 36 plate whose column 70 is told apart from the rest.
  test::WorldSheet sheet;
  for (int i = 0; i < 43; ++i) sheet.frame("m" + std::to_string(i), test::picture(2, 2));
  sheet.frame("plate", test::picture(162, 36));
  dir.write(shopbar::SHEET, sheet.bytes());
  shopbar::load(store);
  EXPECT_EQ(shopbar::plate(10)->w, 162);
  SDL_Surface* wide = shopbar::plate(184);
  EXPECT_EQ(wide->w, 184);
  EXPECT_EQ(shopbar::plate(184), wide);
  const SDL_Rect r = shopbar::draw(field.get(), 300, 500, "");
  EXPECT_EQ((std::array{r.x, r.y, r.w, r.h}), (std::array{219, 462, 162, 36}));

  // Art too small to stretch (an 8 x 8 placeholder has no column 70): the drawn bar.
  shopbar::testing::reset();
  {
    test::WorldSheet small;
    for (int i = 0; i < 43; ++i) small.frame("m" + std::to_string(i), test::picture(2, 2));
    small.frame("plate", test::picture(8, 8));
    test::TempDir other;
    other.write(shopbar::SHEET, small.bytes());
    assets::loader::AssetStore small_store{assets::vfs::ArtPath(other.path()),
                                           assets::sheet_and_cursor_decoders()};
    shopbar::load(small_store);
    EXPECT_EQ(shopbar::plate(100), nullptr);
    const SDL_Rect stub = shopbar::draw(field.get(), 300, 500, "Tea");
    EXPECT_EQ((std::array{stub.w, stub.h}), (std::array{tw + 16, 22}));
  }

  // The cache holds 65 widths at most.
  shopbar::testing::reset();
  shopbar::load(store);
  for (int w = 200; w < 264; ++w) shopbar::plate(w);
  EXPECT_EQ(shopbar::testing::built(), 64u);
  shopbar::plate(300);
  EXPECT_EQ(shopbar::testing::built(), 65u);
  shopbar::plate(301);
  EXPECT_EQ(shopbar::testing::built(), 1u);
}

// A name drawn from what the plate keeps looks as one drawn afresh, also after the face
// or the language changed.
TEST_F(Players, ShopPlateNameKeptPerFaceAndLanguage) {
  const auto drawn = [] {
    gfx::Surface field = gfx::make_surface({300, 100}, false);
    const SDL_Rect r = shopbar::draw(field.get(), 150, 80, "Tea");
    return std::pair{std::array{r.x, r.y, r.w, r.h}, std::move(field)};
  };
  struct Case {
    const char* what;
    const char* face;  // nothing: the normal face
    ui::text::Translator translator;
  };
  const Case cases[] = {
      {"normal", nullptr, nullptr},
      {"front face", "front", nullptr},
      {"another language", nullptr,
       [](std::string_view s) { return s == "Tea" ? "Green tea" : std::string(s); }},
      {"back to English", nullptr, nullptr},
  };
  (void)drawn();
  for (const Case& c : cases) {
    std::optional<ui::text::FaceScope> face;
    if (c.face != nullptr) face.emplace(c.face);
    ui::text::set_translator(c.translator);
    const auto kept = drawn();
    shopbar::testing::reset();
    const auto fresh = drawn();
    EXPECT_EQ(kept.first, fresh.first) << c.what;
    EXPECT_TRUE(gfx::same_pixels(kept.second.get(), fresh.second.get())) << c.what;
  }
  ui::text::set_translator(nullptr);
}

TEST_F(Players, DeadReckoning) {
  auto p = make(rec(1, 100, 100));
  EXPECT_EQ(p->idle, IDLE_BEFORE_HOLD);
  // A fresh sprite waits START_HOLD before it walks to a walkable target.
  p->apply(rec(1, 150, 100));
  EXPECT_EQ(p->hold, START_HOLD);
  p->step_tick(6.25);
  EXPECT_EQ(p->x, 100.0);
  EXPECT_FALSE(p->sprite->moving);
  p->update(0.6);
  EXPECT_EQ(p->hold, 0.0);
  for (int i = 1; i <= 8; ++i) {
    p->step_tick(6.25);
    EXPECT_NEAR(p->x, std::min(150.0, 100 + 6.25 * i), EPS);
  }
  EXPECT_TRUE(p->sprite->moving);
  p->apply(rec(1, 170, 100));  // walking: no new hold
  EXPECT_EQ(p->hold, 0.0);
  p->step_tick(6.25);
  p->update(0.03);
  EXPECT_EQ(p->idle, 0.0);

  // 1.0 px counts as arrived; 400 px is walked, 400.01 jumped.
  auto q = make(rec(2, 0, 0));
  q->apply(rec(2, 1, 0));
  EXPECT_EQ(q->hold, 0.0);
  q->step_tick(6.25);
  EXPECT_EQ(q->x, 1.0);
  EXPECT_FALSE(q->sprite->moving);
  q->apply(rec(2, 401, 0));
  EXPECT_EQ(q->x, 1.0);
  q->hold = 0;
  q->step_tick(6.25);
  EXPECT_NEAR(q->x, 1 + 6.25 * CATCH_UP, EPS);  // catching up beyond 160 px
  auto far = std::make_shared<Presence>(*q->rec);
  far->x = static_cast<std::int64_t>(q->x) + 401;
  q->apply(far);
  EXPECT_EQ(q->x, static_cast<double>(far->x));
  EXPECT_FALSE(q->sprite->moving);

  // The catch-up threshold: 160 px keeps the step, 160.01 does not; 24 for a party mate.
  const struct {
    double dist;
    bool mate;
    double step;
  } cases[] = {{160.0, false, 6.25}, {160.01, false, 8.4375}, {24.0, true, 6.25}, {24.01, true, 8.4375}};
  for (const auto& c : cases) {
    auto m = make(rec(3, 0, 0));
    m->party_mate = c.mate;
    m->tx = c.dist;
    m->step_tick(6.25);
    EXPECT_NEAR(m->x, c.step, EPS) << c.dist;
  }
  auto mate = make(rec(4, 0, 0));
  mate->party_mate = true;
  mate->apply(rec(4, 50, 0));
  EXPECT_EQ(mate->hold, 0.0);
}

TEST_F(Players, PetsFollowTheRecord) {
  write_figure(600);  // the pet's sheet
  auto p = make(rec(1, 300, 300, [](Presence& r) {
    r.pet_file = 600;
    r.pet_name = "Rex";
  }));
  ASSERT_TRUE(p->pet);
  const auto station = *p->trail.point_back(petfollow::FOLLOW_GAP);
  EXPECT_EQ(p->pet->x, station.x);  // placed, not walked out
  petfollow::FollowPet* first = p->pet.get();
  p->apply(rec(1, 300, 300, [](Presence& r) {
    r.pet_file = 600;
    r.pet_name = "Rex";
    r.pet_shiny = true;
  }));
  EXPECT_EQ(p->pet.get(), first);
  EXPECT_TRUE(p->pet->shiny);
  p->apply(rec(1, 300, 300, [](Presence& r) {
    r.pet_file = 600;
    r.pet_name = "Max";
  }));
  ASSERT_TRUE(p->pet);
  EXPECT_EQ(p->pet->label.text().second, "Max");
  EXPECT_EQ(p->pet->x, 300.0);  // walks out of its owner
  p->apply(rec(1, 300, 300, [](Presence& r) { r.pet_file = 0; }));
  EXPECT_FALSE(p->pet);
  EXPECT_TRUE(p->trail.points().empty());
  // A pet sheet that does not build: no pet, and the same key is not tried again.
  p->apply(rec(1, 300, 300, [](Presence& r) { r.pet_file = 777; }));
  EXPECT_FALSE(p->pet);
}

TEST_F(Players, LabelsMarkersAndCrowd) {
  auto gm = make(rec(1, 100, 100, [](Presence& r) {
    r.is_gm = true;
    r.reborn = 2;
  }));
  EXPECT_EQ(gm->label.text().second, GM_RANK);
  EXPECT_EQ(gm->_label_colors(), (std::pair{GM_NAME_COLOR, GM_RANK_COLOR}));
  auto plain = make(rec(2, 100, 100, [](Presence& r) { r.reborn = 1; }));
  EXPECT_EQ(plain->_label_colors().first, namelabel::reborn_color(1));

  gfx::Surface field = gfx::make_surface({400, 400}, false);
  auto seller = make(rec(3, 200, 300, [](Presence& r) {
    r.is_leader = true;
    r.in_battle = true;
    r.shop = "Tea";
  }));
  for (int crowd : {CROWD_DEFAULT, CROWD_SPRITES}) {
    seller->draw(field.get(), 0, 0, 0.0, crowd);
    ASSERT_TRUE(seller->flag_rect) << crowd;
    ASSERT_TRUE(seller->shop_rect) << crowd;
    const int top = 300 - 29;
    EXPECT_EQ(seller->flag_rect->y, top - FLAG_LIFT - flag().height());
    EXPECT_EQ(seller->shop_rect->y + seller->shop_rect->h, top - flag().height() - FLAG_LIFT - shopbar::LIFT);
  }
  seller->draw(field.get(), 0, 0, 0.0, CROWD_ALONE);
  EXPECT_FALSE(seller->flag_rect);
  EXPECT_FALSE(seller->shop_rect);

  // Hover tints red and wins over the war look.
  auto fighter = make(rec(4, 100, 100, [](Presence& r) { r.war_team = warteam::RED; }));
  fighter->hovered = true;
  fighter->draw(field.get(), 0, 0);
  EXPECT_EQ(fighter->label.colors().first, HOVER_LABEL);
  EXPECT_EQ(warteam::testing::cached(), 0u);
  fighter->hovered = false;
  fighter->draw(field.get(), 0, 0);
  EXPECT_EQ(warteam::testing::cached(), 1u);

  // Hits: pad 3 reaches 3 px left of the frame, 4 misses.
  const SDL_Rect r = plain->screen_rect(0, 0);
  EXPECT_TRUE(plain->hit(r.x - 3, r.y + 5, 0, 0));
  EXPECT_FALSE(plain->hit(r.x - 4, r.y + 5, 0, 0));

  // Positions far beyond the 32-bit range are drawn and hit-tested without harm.
  auto lost = make(rec(5, std::int64_t{1} << 40, -(std::int64_t{1} << 40)));
  EXPECT_NO_THROW(lost->draw(field.get(), 0, 0));
  EXPECT_FALSE(lost->hit(10, 10, 0, 0));
}

TEST_F(Players, NamesOfPlayersStandingCloseAreSpreadApart) {
  // The label's box on the field as drawn (its place, lowered by the spread).
  const auto label_box = [](RemotePlayer& p) {
    const auto& c = p.label.composed();
    return SDL_Rect{static_cast<int>(p.x) + c.x, static_cast<int>(p.y) + p.label_dy + c.y, c.surface->w,
                    c.surface->h};
  };
  struct Case {
    std::string what;
    std::int64_t second_x, second_y;
    bool lowered;
  };
  const Case cases[] = {
      {"one spot", 200, 200, true},
      {"a step apart", 206, 203, true},
      {"far apart", 320, 200, false},
  };
  for (const Case& c : cases) {
    PlayerLayer layer(store, font);
    PresenceTable t;
    t.players = {{1, rec(1, 200, 200, [](Presence& r) { r.name = "Zar"; })},
                 {2, rec(2, c.second_x, c.second_y, [](Presence& r) { r.name = "Edar"; })}};
    layer.sync(t);
    gfx::Surface field = gfx::make_surface({400, 400}, false);
    for (auto& e : layer.entries(0, 0, nullptr, std::pair{400, 400})) e.second(field.get());
    RemotePlayer& first = *layer.get(1);
    RemotePlayer& second = *layer.get(2);
    const SDL_Rect a = label_box(first), b = label_box(second);
    EXPECT_EQ(SDL_HasIntersection(&a, &b), SDL_FALSE) << c.what;
    EXPECT_EQ(first.label_dy, 0) << c.what << ": the one nearer the top keeps its place";
    EXPECT_EQ(second.label_dy > 0, c.lowered) << c.what;
    // The character's own name keeps its place over both: theirs move below it.
    layer.kept_clear = {npc::ScreenRect{a.x, a.y - first.label_dy, a.w, a.h}};
    for (auto& e : layer.entries(0, 0, nullptr, std::pair{400, 400})) e.second(field.get());
    const SDL_Rect own{a.x, a.y, a.w, a.h}, a2 = label_box(first), b2 = label_box(second);
    EXPECT_EQ(SDL_HasIntersection(&own, &a2), SDL_FALSE) << c.what;
    EXPECT_EQ(SDL_HasIntersection(&own, &b2), SDL_FALSE) << c.what;
    EXPECT_EQ(SDL_HasIntersection(&a2, &b2), SDL_FALSE) << c.what;
    layer.kept_clear.clear();
    // The lowered name is on the surface where its box now stands.
    if (c.lowered) {
      const gfx::Rgba ground = gfx::pixel(field.get(), 0, 0);
      bool inked = false;
      for (int y = b.y; y < b.y + b.h && !inked; ++y)
        for (int x = b.x; x < b.x + b.w && !inked; ++x) inked = gfx::pixel(field.get(), x, y) != ground;
      EXPECT_TRUE(inked) << c.what;
    }
  }
}

TEST_F(Players, LayerFollowsThePresenceTable) {
  PlayerLayer layer(store, font);
  PresenceTable t;
  t.version = 0;
  t.players = {
      {7, rec(7, 100, 100)}, {3, rec(3, 120, 100)}, {9, rec(9, 140, 100, [](Presence& r) { r.file = 999; })}};
  test::LogCapture log;
  layer.sync(t);  // the first sync runs even at version 0
  ASSERT_EQ(layer.players.size(), 3u);
  EXPECT_EQ(layer.players[0].first, 7);
  EXPECT_EQ(layer.players[1].first, 3);
  // A figure that does not build: the fallback figure in its place, said.
  EXPECT_EQ(layer.players[2].first, 9);
  EXPECT_EQ(layer.get(9)->sprite->file, FALLBACK_FIGURE);
  EXPECT_TRUE(layer._unbuildable.empty());
  EXPECT_TRUE(log.contains("player 9 (", "ks2.world"));
  EXPECT_TRUE(log.contains(") has a figure this client cannot build (999: ", "ks2.world"));
  t.players.pop_back();

  // A replacement keeps its place; an unchanged version reads nothing.
  t.players[0].second = rec(7, 130, 100);
  layer.sync(t);
  EXPECT_EQ(layer.get(7)->tx, 100.0);
  t.version = 1;
  layer.sync(t);
  EXPECT_EQ(layer.get(7)->tx, 130.0);
  EXPECT_EQ(layer.players[0].first, 7);
  const PresenceRef same = t.players[0].second;
  t.version = 2;
  layer.sync(t);
  EXPECT_EQ(layer.get(7)->rec, same);

  // A party mate never waits; departures drop the sprite.
  t.party_id = 55;
  t.players[1].second = rec(3, 160, 100, [](Presence& r) { r.party_id = 55; });
  t.players.erase(t.players.begin());
  t.version = 3;
  layer.sync(t);
  ASSERT_EQ(layer.players.size(), 1u);
  EXPECT_TRUE(layer.get(3)->party_mate);
  EXPECT_EQ(layer.get(3)->hold, 0.0);
  EXPECT_EQ(layer.get(7), nullptr);

  layer.clear();
  EXPECT_TRUE(layer.players.empty());
  EXPECT_TRUE(layer._unbuildable.empty());
  layer.sync(t);
  EXPECT_EQ(layer.players.size(), 1u);
}

// A player whose figure this client cannot build (a class it has no sheet for) is drawn,
// hit and followed with the fallback figure, said once in full for a run of them; its
// records do not try the sheet again, and a figure of its own that builds takes over.
TEST_F(Players, AFigureThatDoesNotBuildIsDrawnWithTheFallback) {
  EXPECT_EQ(FALLBACK_FIGURE, rules::stats::sprite_file(0, 0));
  // The fallback's sheet as its listed spans read it: 156 pictures of 16 x 30 on their foot.
  test::WorldSheet w;
  w.run("a", 156, 2, 16, 30, 8, 29);
  dir.write(npc::world_sheet(FALLBACK_FIGURE), w.bytes());
  PlayerLayer layer(store, font);
  PresenceTable t;
  const auto of = [](std::int64_t file) { return [file](Presence& r) { r.file = file; }; };
  t.players = {{7, rec(7, 100, 100)}, {9, rec(9, 200, 100, of(999))}, {8, rec(8, 300, 100, of(-4))}};
  test::LogCapture log;
  layer.sync(t);
  ASSERT_EQ(layer.players.size(), 3u);
  for (const std::int64_t id : {9, 8}) {
    SCOPED_TRACE(id);
    RemotePlayer* p = layer.get(id);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->sprite->file, FALLBACK_FIGURE);
    EXPECT_TRUE(p->fallback);
    gfx::Surface field = gfx::make_surface({400, 200}, false);
    p->draw(field.get(), 0, 0);
    EXPECT_NE(gfx::pixel(field.get(), static_cast<int>(p->x), static_cast<int>(p->y) - 10),
              (gfx::Rgba{0, 0, 0, 255}))
        << "the figure is drawn";
    EXPECT_TRUE(p->hit(static_cast<std::int64_t>(p->x), static_cast<std::int64_t>(p->y) - 10, 0, 0));
  }
  EXPECT_FALSE(layer.get(7)->fallback);
  std::vector<std::string> levels;
  for (const auto& line : log.lines())
    if (line.text.find("cannot build") != std::string::npos) levels.push_back(line.level);
  EXPECT_EQ(levels, std::vector<std::string>{"warning"})
      << "the second of the run is said below the log's level";
  // The next record of the same figure keeps the fallback; one that builds replaces it.
  charsprite::CharacterSprite* stand_in = layer.get(9)->sprite.get();
  layer.get(9)->apply(rec(9, 210, 100, of(999)));
  EXPECT_EQ(layer.get(9)->sprite.get(), stand_in);
  layer.get(9)->apply(rec(9, 210, 100, of(501)));
  EXPECT_EQ(layer.get(9)->sprite->file, 501);
  EXPECT_FALSE(layer.get(9)->fallback);
}

// Figures no class could have, from a server's absurd class numbers: each player is drawn
// with the fallback figure; one whose own figure stood keeps it when a record names such a
// figure, and one drawn with the fallback keeps it through a record of another such figure.
TEST_F(Players, AbsurdFiguresAreEachDrawn) {
  test::WorldSheet w;
  w.run("a", 156, 2, 16, 30, 8, 29);
  dir.write(npc::world_sheet(FALLBACK_FIGURE), w.bytes());
  const auto of = [](std::int64_t file) { return [file](Presence& r) { r.file = file; }; };
  const std::int64_t absurd[] = {std::numeric_limits<std::int64_t>::min(),
                                 std::numeric_limits<std::int64_t>::max(),
                                 0,
                                 -1,
                                 std::int64_t{1} << 40,
                                 0xFFFFFFFF};
  PlayerLayer layer(store, font);
  PresenceTable t;
  std::int64_t id = 20;
  for (const std::int64_t file : absurd)
    t.players.emplace_back(id, rec(id, 40 * (id - 19), 100, of(file))), ++id;
  layer.sync(t);
  ASSERT_EQ(layer.players.size(), std::size(absurd));
  const auto drawn = [](RemotePlayer& p) {
    gfx::Surface field = gfx::make_surface({400, 200}, false);
    p.draw(field.get(), 0, 0);
    return gfx::pixel(field.get(), static_cast<int>(p.x), static_cast<int>(p.y) - 10) !=
           gfx::Rgba{0, 0, 0, 255};
  };
  for (auto& [pid, p] : layer.players) {
    SCOPED_TRACE(p->file);
    EXPECT_EQ(p->sprite->file, FALLBACK_FIGURE);
    EXPECT_TRUE(drawn(*p));
    // Another absurd figure: the fallback stays.
    p->apply(rec(pid, p->rec->x, 100, of(p->file == 0 ? -1 : 0)));
    EXPECT_EQ(p->sprite->file, FALLBACK_FIGURE);
    EXPECT_TRUE(drawn(*p));
  }
  // A player of a figure of its own, then a record of an absurd one: its own walks on.
  auto own = make(rec(30, 100, 100, of(501)));
  own->apply(rec(30, 100, 100, of(std::numeric_limits<std::int64_t>::min())));
  EXPECT_EQ(own->sprite->file, 501);
  EXPECT_TRUE(drawn(*own));
}

TEST_F(Players, EntriesCullingCrowdAndPicks) {
  PlayerLayer layer(store, font);
  PresenceTable t;
  // The view is 800 x 600 at camera (1000, 1000); the bounds are inclusive.
  t.players = {{1, rec(1, 1000 - 220, 1000)},       {2, rec(2, 1000 - 221, 1000)},
               {3, rec(3, 1000 + 800 + 220, 1500)}, {4, rec(4, 1200, 1000 - 90)},
               {5, rec(5, 1200, 1000 - 91)},        {6, rec(6, 1300, 1000 + 600 + 360)},
               {7, rec(7, 1300, 1000 + 600 + 361)}};
  layer.sync(t);
  auto kept = [&] {
    std::vector<double> ys;
    for (const auto& e : layer.entries(1000, 1000, nullptr, std::pair{800, 600})) ys.push_back(e.first);
    return ys;
  };
  EXPECT_EQ(kept(), (std::vector<double>{1000, 1500, 910, 1960}));
  EXPECT_EQ(layer.entries(1000, 1000).size(), 7u);  // no view: nothing culled

  // Crowd view: players still listed at level 1 (no pets), nothing at level 2.
  layer.crowd = CROWD_ALONE;
  EXPECT_TRUE(layer.entries(1000, 1000).empty());
  layer.crowd = CROWD_DEFAULT;

  // The decode gate: three grants a draw.
  DecodeGate gate;
  EXPECT_EQ(gate.per_draw, 3);
  EXPECT_TRUE(gate() && gate() && gate());
  EXPECT_FALSE(gate());
  gate.refill();
  EXPECT_TRUE(gate());

  // Picks: nearest the camera first, ties to the first built.
  PlayerLayer two(store, font);
  PresenceTable u;
  u.players = {{1, rec(1, 100, 100)}, {2, rec(2, 100, 105)}, {3, rec(3, 100, 105)}};
  two.sync(u);
  EXPECT_EQ(two.at(100, 90, 0, 0)->id, 2);
  two.crowd = CROWD_SPRITES;
  EXPECT_EQ(two.at(100, 90, 0, 0), nullptr);
  two.crowd = CROWD_DEFAULT;

  // Pennants and plates pick by their last drawn rectangles.
  gfx::Surface field = gfx::make_surface({400, 400}, false);
  PlayerLayer shops(store, font);
  PresenceTable v;
  v.players = {{1, rec(1, 100, 300, [](Presence& r) {
                  r.is_leader = true;
                  r.shop = "Tea";
                })}};
  shops.sync(v);
  for (auto& e : shops.entries(0, 0, nullptr, std::pair{400, 400})) e.second(field.get());
  RemotePlayer* p = shops.get(1);
  const SDL_Rect f = *p->flag_rect;
  EXPECT_EQ(shops.flag_at(f.x - 4, f.y), p);
  EXPECT_EQ(shops.flag_at(f.x - 5, f.y), nullptr);
  const SDL_Rect s = *p->shop_rect;
  EXPECT_EQ(shops.shop_at(s.x, s.y), p);
  EXPECT_EQ(shops.shop_at(s.x + s.w, s.y), nullptr);
  shops.entries(0, 2000, nullptr, std::pair{400, 400});  // culled: its rectangles go
  EXPECT_EQ(shops.flag_at(f.x, f.y), nullptr);
  EXPECT_EQ(shops.shop_at(s.x, s.y), nullptr);
}

TEST_F(Players, PetsWarmInTurns) {
  write_figure(600);
  double now = 0;
  PlayerLayer layer(store, font, [&] { return now; });
  PresenceTable t;
  for (int id = 1; id <= 3; ++id) {
    t.players.emplace_back(id, rec(id, 100 * id, 100, [](Presence& r) {
                             r.pet_file = 600;
                             r.pet_name = "Rex";
                           }));
  }
  layer.sync(t);
  // A clock that never moves: every pet is served whole in one tick, the turn moves on one.
  layer.step_tick(6.25);
  for (const auto& [id, p] : layer.players) EXPECT_TRUE(p->pet->whole);
  EXPECT_EQ(layer._warm_turn, 1u);
  layer.step_tick(6.25);
  EXPECT_EQ(layer._warm_turn, 1u);  // nothing left to warm

  PlayerLayer slow(store, font, [&] { return now += 0.002; });
  slow.sync(t);
  slow.step_tick(6.25);  // the first pet spends the budget: the next tick starts with the second
  EXPECT_EQ(slow._warm_turn, 1u);
  EXPECT_FALSE(slow.players[1].second->pet->whole);
}

}  // namespace
}  // namespace ks2::client::world::players

namespace ks2::client::world::players {
namespace {

// A leading seller in a fight with a pet behind it, in the default lettering: label,
// pennant, swords, the drawn shop bar and the pet with its two-line label.
TEST_F(Players, GoldenSellerWithPet) {
  write_figure(600);
  PlayerLayer layer(store);
  PresenceTable t;
  t.players = {{1, rec(1, 140, 110, [](Presence& r) {
                  r.name = "Ann";
                  r.level = 60;
                  r.reborn = 1;
                  r.is_leader = true;
                  r.in_battle = true;
                  r.shop = "Tea House";
                  r.pet_file = 600;
                  r.pet_name = "Rex";
                })}};
  layer.sync(t);
  layer.step_tick(6.25);
  gfx::Surface field = gfx::make_surface({320, 240}, false);
  gfx::fill(field.get(), {40, 60, 40, 255});
  auto entries = layer.entries(0, 0, nullptr, std::pair{320, 240});
  std::stable_sort(entries.begin(), entries.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& e : entries) e.second(field.get());
  EXPECT_TRUE(test::matches_golden(field.get(), "players_seller_with_pet"));
}

}  // namespace
}  // namespace ks2::client::world::players
