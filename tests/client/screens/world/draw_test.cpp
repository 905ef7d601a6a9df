// The field's drawing: the NPCs' names stay readable over a crowd.
#include "client/screens/hud.h"
#include "client/screens/world/desks/desks.h"
#include "tests/client/screens/world/crowd_world.h"

namespace ks2::client::screens::world::crowd {
namespace {

using Draw = CrowdWorld;

cwn::ScreenRect shown_box(cwn::WorldNPC& n) {
  cwn::ScreenRect b = n.label_box();
  b.y += n.label_dy;
  return b;
}

bool meet(const cwn::ScreenRect& a, const cwn::ScreenRect& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// Two NPCs side by side and a player standing just in front of them, whose name hangs
// over theirs: every pixel of both NPC names shows on the drawn field.
TEST_F(Draw, NoNameHidesAnNpcsName) {
  auto& w = make({{5, "Elder Maren", 200, 200}, {6, "Warden Tobin", 206, 204}});
  cwp::RemotePlayer* bram = put(12, "Bramwell Oakes", 203, 212);
  ASSERT_NE(bram, nullptr);
  gfx::Surface field = gfx::make_surface({800, 600}, false);
  w._draw_world(field.get());

  cwn::WorldNPC& elder = *w.npcs->npcs[0];
  cwn::WorldNPC& warden = *w.npcs->npcs[1];
  EXPECT_FALSE(meet(shown_box(elder), shown_box(warden)));
  // The player's name lies over the place of an NPC's name: the case is a real one.
  const auto& c = bram->label.composed();
  ASSERT_TRUE(c.surface);
  const cwn::ScreenRect name{203 + c.x, 212 + c.y, c.surface->w, c.surface->h};
  EXPECT_TRUE(meet(name, shown_box(elder)) || meet(name, shown_box(warden)));

  const gfx::Rgba yellow{cw::namelabel::NPC_COLOR.r, cw::namelabel::NPC_COLOR.g, cw::namelabel::NPC_COLOR.b,
                         255};
  for (cwn::WorldNPC* n : {&elder, &warden}) {
    gfx::Surface alone = gfx::make_surface({800, 600}, false);
    gfx::fill(alone.get(), {0, 0, 0, 255});
    n->draw_label(alone.get(), 0, 0);
    int ink = 0, hidden = 0;
    for (int y = 0; y < 600; ++y) {
      for (int x = 0; x < 800; ++x) {
        if (gfx::pixel(alone.get(), x, y) != yellow) continue;
        ++ink;
        if (gfx::pixel(field.get(), x, y) != yellow) ++hidden;
      }
    }
    EXPECT_GT(ink, 20) << n->d->name;
    EXPECT_EQ(hidden, 0) << n->d->name;
  }
}

// However a crowd stands, no two names on the field are drawn over each other: the
// character's own, the NPCs', the other players' and their pets'. Each crowd gathers on
// one spot; the names are read where the drawn field puts them.
TEST_F(Draw, NoTwoNamesInACrowdMeet) {
  struct Crowd {
    const char* what;
    std::vector<std::tuple<std::int64_t, std::string, int, int>> npcs;
    std::vector<std::tuple<std::int64_t, std::string, int, int, bool>> players;  // with a pet
  };
  const Crowd crowds[] = {
      {"players on an NPC",
       {{5, "Elder Maren", 300, 300}},
       {{12, "Bramwell", 301, 302, false}, {13, "Ysolde", 299, 305, false}}},
      {"the character among NPCs", {{5, "Elder Maren", 400, 300}, {6, "Warden Tobin", 404, 303}}, {}},
      {"players with their pets",
       {{5, "Gossip Lin", 200, 420}},
       {{12, "Bramwell", 202, 418, true}, {13, "Ysolde", 204, 421, true}, {14, "Corwin", 198, 423, true}}},
      {"everyone on the character's spot",
       {{5, "Elder Maren", 402, 302}},
       {{12, "Bramwell", 398, 301, true}, {13, "Ysolde", 401, 299, false}}},
  };
  for (const Crowd& c : crowds) {
    SCOPED_TRACE(c.what);
    auto& w = make(c.npcs);
    table_ = {};
    std::vector<cwp::RemotePlayer*> others;
    for (const auto& [id, name, x, y, with_pet] : c.players) {
      others.push_back(put(id, name, x, y, false, false, false, {}, with_pet ? name + "'s Hare" : ""));
      ASSERT_NE(others.back(), nullptr);
      if (with_pet) {
        ASSERT_TRUE(others.back()->pet) << name;
        // The pet stands on its owner's spot: its name would lie on the owner's.
        others.back()->pet->place(x, y);
      }
    }
    gfx::Surface field = gfx::make_surface({800, 600}, false);
    w._draw_world(field.get());
    std::vector<std::pair<std::string, cwn::ScreenRect>> names;
    const auto shown = [](double x, double y, cw::namelabel::NameLabel& l, int dy) {
      const auto& k = l.composed();
      return cwn::ScreenRect{static_cast<std::int64_t>(x) + k.x, static_cast<std::int64_t>(y) + k.y + dy,
                             k.surface ? k.surface->w : 0, k.surface ? k.surface->h : 0};
    };
    ASSERT_TRUE(w.label);
    names.emplace_back("own", shown(w.px, w.py, *w.label, 0));
    for (const auto& n : w.npcs->npcs) names.emplace_back(n->d->name, shown_box(*n));
    for (cwp::RemotePlayer* p : others) {
      names.emplace_back(p->rec->name, shown(p->x, p->y, p->label, p->label_dy));
      if (p->pet)
        names.emplace_back(p->rec->name + "'s pet",
                           shown(p->pet->x, p->pet->y, p->pet->label, p->pet->label_dy));
    }
    ASSERT_GE(names.size(), 3u);
    for (std::size_t i = 0; i < names.size(); ++i) {
      EXPECT_GT(names[i].second.w, 0) << names[i].first;
      for (std::size_t j = i + 1; j < names.size(); ++j)
        EXPECT_FALSE(meet(names[i].second, names[j].second)) << names[i].first << " and " << names[j].first;
    }
  }
}

// An NPC and a player standing where the HUD's orb cluster covers the top-left corner of the
// field: both names are drawn below the cluster, where they can be read.
TEST_F(Draw, NamesUnderTheOrbClusterGoBelowIt) {
  auto& w = make({{5, "Messenger Quill", 90, 70}});
  cwp::RemotePlayer* bram = put(12, "Bramwell Oakes", 60, 80);
  ASSERT_NE(bram, nullptr);
  ASSERT_EQ(w.cam_x, 0);
  ASSERT_EQ(w.cam_y, 0);
  gfx::Surface field = gfx::make_surface({800, 600}, false);
  w._draw_world(field.get());
  const auto& cluster = hud::HUD::CHROME_RECTS[0];
  const cwn::ScreenRect plate{cluster.x, cluster.y, cluster.w, cluster.h};
  cwn::WorldNPC& quill = *w.npcs->npcs[0];
  ASSERT_TRUE(meet(quill.label_box(), plate)) << "the name's own place is under the cluster";
  EXPECT_FALSE(meet(shown_box(quill), plate));
  const auto& c = bram->label.composed();
  ASSERT_TRUE(c.surface);
  const cwn::ScreenRect name{60 + c.x, 80 + c.y + bram->label_dy, c.surface->w, c.surface->h};
  EXPECT_FALSE(meet(name, plate));
}

// The yellow ink of an NPC's name, as the name alone draws it, that shows on `field`.
int name_ink_shown(cwn::WorldNPC& n, SDL_Surface* field) {
  const gfx::Rgba yellow{cw::namelabel::NPC_COLOR.r, cw::namelabel::NPC_COLOR.g, cw::namelabel::NPC_COLOR.b,
                         255};
  gfx::Surface alone = gfx::make_surface({800, 600}, false);
  gfx::fill(alone.get(), {0, 0, 0, 255});
  n.draw_label(alone.get(), 0, 0);
  int shown = 0;
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 800; ++x)
      if (gfx::pixel(alone.get(), x, y) == yellow && gfx::pixel(field, x, y) == yellow) ++shown;
  return shown;
}

// The notice box's fill lets the field show through: an NPC's name under it is not drawn,
// whether the field is drawn whole or again in areas, while a name beside it still is; the
// notice's coming has the field drawn again; once the notice is gone the name shows again.
TEST_F(Draw, ANoticeHidesTheNpcNamesUnderIt) {
  auto& w = make({{5, "Elder Maren", 400, 275}, {6, "Warden Tobin", 150, 480}});
  cwn::WorldNPC& elder = *w.npcs->npcs[0];
  cwn::WorldNPC& warden = *w.npcs->npcs[1];
  gfx::Surface shown = gfx::make_surface({800, 600}, false);
  w.draw_field(shown.get());
  ASSERT_TRUE(w.field_damage(shown.get())) << "a field at rest tells what changed";
  w.toast_.show("You got away from the fight.");
  EXPECT_FALSE(w.field_damage(shown.get())) << "the notice's coming changes the field's names: drawn whole";
  const std::optional<SDL_Rect> notice = w._notice_on_field();
  ASSERT_TRUE(notice);
  const cwn::ScreenRect covered{notice->x, notice->y, notice->w, notice->h};
  ASSERT_TRUE(meet(shown_box(elder), covered)) << "the elder's name lies under the notice";
  ASSERT_FALSE(meet(shown_box(warden), covered));

  gfx::Surface whole = gfx::make_surface({800, 600}, false);
  w._draw_world(whole.get());
  EXPECT_EQ(name_ink_shown(elder, whole.get()), 0);
  EXPECT_GT(name_ink_shown(warden, whole.get()), 20);

  // Drawn again in an area around the elder, over a frame that holds nothing.
  gfx::Surface parts = gfx::make_surface({800, 600}, false);
  gfx::fill(parts.get(), {0, 0, 0, 255});
  const cwn::ScreenRect b = shown_box(elder);
  const std::vector<SDL_Rect> areas{
      {static_cast<int>(b.x) - 10, static_cast<int>(b.y) - 10, b.w + 20, b.h + 20}};
  w._draw_world(parts.get(), &areas);
  EXPECT_EQ(name_ink_shown(elder, parts.get()), 0);

  w.toast_.hide();
  EXPECT_FALSE(w._notice_on_field());
  gfx::Surface after = gfx::make_surface({800, 600}, false);
  w._draw_world(after.get());
  EXPECT_GT(name_ink_shown(elder, after.get()), 20);
}

// Nothing drawn under the world's notice box reads through it: the box looks the same over
// a white frame as over a black one.
TEST_F(Draw, NothingUnderTheNoticeShowsThroughIt) {
  auto& w = make({{5, "Gossip Lin", 400, 290}});
  w.toast_.show("Obtained 5000 Gold!");
  const auto drawn = [&](gfx::Rgba under) {
    gfx::Surface s = gfx::make_surface({800, 600}, false);
    gfx::fill(s.get(), under);
    w._draw_toast(s.get());
    return s;
  };
  const gfx::Surface white = drawn({255, 255, 255, 255}), black = drawn({0, 0, 0, 255});
  const SDL_Rect box = *w.toast_.box();
  int through = 0;
  for (int y = box.y; y < box.y + box.h; ++y)
    for (int x = box.x; x < box.x + box.w; ++x)
      if (gfx::pixel(white.get(), x, y) != gfx::pixel(black.get(), x, y)) ++through;
  EXPECT_EQ(through, 0);
}

// The ticker's line lets the field through as the notice does: an NPC's name under the
// line's lettering is not drawn while it runs (the line has no backing: "Gossip Lin" would
// read as a part of it), its coming draws the field again, and once it is gone the name
// shows again; a name beside it is drawn all the while.
TEST_F(Draw, TheTickerHidesTheNpcNamesUnderIt) {
  struct Case {
    const char* what;
    int x, y;  // where the NPC under the piece stands
    std::function<void(WorldScreen&)> show, hide;
  };
  const Case cases[] = {
      {"the ticker's line", 400, 2,
       [](WorldScreen& w) {
         w.ticker.start("Duels in Brightwater tonight");
         w.ticker.update(5.0);  // its lettering over the NPC's name
       },
       [](WorldScreen& w) { w.ticker = ui::Ticker{}; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto& w = make({{5, "Gossip Lin", c.x, c.y}, {6, "Warden Tobin", 150, 300}});
    cwn::WorldNPC& gossip = *w.npcs->npcs[0];
    cwn::WorldNPC& warden = *w.npcs->npcs[1];
    gfx::Surface shown = gfx::make_surface({800, 600}, false);
    w.draw_field(shown.get());
    ASSERT_TRUE(w.field_damage(shown.get())) << "a field at rest tells what changed";
    ASSERT_TRUE(w._interface_on_field().empty());
    c.show(w);
    EXPECT_FALSE(w.field_damage(shown.get())) << "the piece's coming changes the field's names: drawn whole";
    const std::vector<SDL_Rect> covers = w._interface_on_field();
    ASSERT_EQ(covers.size(), 1u);
    const cwn::ScreenRect covered{covers[0].x, covers[0].y, covers[0].w, covers[0].h};
    ASSERT_TRUE(meet(shown_box(gossip), covered)) << "the name lies under the piece";
    ASSERT_FALSE(meet(shown_box(warden), covered));
    gfx::Surface whole = gfx::make_surface({800, 600}, false);
    w._draw_world(whole.get());
    EXPECT_EQ(name_ink_shown(gossip, whole.get()), 0);
    EXPECT_GT(name_ink_shown(warden, whole.get()), 20);
    c.hide(w);
    EXPECT_TRUE(w._interface_on_field().empty());
    gfx::Surface after = gfx::make_surface({800, 600}, false);
    w._draw_world(after.get());
    EXPECT_GT(name_ink_shown(gossip, after.get()), 20);
  }
}

// The system-message box's lines stay for as long as the world runs, so it hides nothing
// under it: with the feed full, the names of the NPCs under the box (the Steward a new
// player is sent to, the Copperhill Miner beside him) are drawn on the field, whole or in
// areas, and the frame the player sees holds them dimmed under the box's fill.
TEST_F(Draw, TheFeedLetsTheNamesUnderItShow) {
  auto& w = make({{5, "Steward Aldous", 690, 495}, {6, "Copperhill Miner", 650, 380}});
  for (int i = 0; i < SYSMSG_LINES; ++i) w.sysmsg.say("Pet gains " + std::to_string(200 + i) + " EXP!");
  const Rect r = w.sysmsg.rect();
  const cwn::ScreenRect feed{r[0], r[1], r[2], r[3]};
  EXPECT_TRUE(w._interface_on_field().empty());
  gfx::Surface field = gfx::make_surface({800, 600}, false);
  w._draw_world(field.get());
  for (const auto& n : w.npcs->npcs) {
    SCOPED_TRACE(n->d->name);
    ASSERT_TRUE(meet(shown_box(*n), feed)) << "the name lies under the box";
    EXPECT_GT(name_ink_shown(*n, field.get()), 20);
    // Drawn again in an area around the name, over a frame that holds nothing.
    gfx::Surface parts = gfx::make_surface({800, 600}, false);
    gfx::fill(parts.get(), {0, 0, 0, 255});
    const cwn::ScreenRect b = shown_box(*n);
    const std::vector<SDL_Rect> areas{
        {static_cast<int>(b.x) - 10, static_cast<int>(b.y) - 10, b.w + 20, b.h + 20}};
    w._draw_world(parts.get(), &areas);
    EXPECT_GT(name_ink_shown(*n, parts.get()), 20);
  }
  // The interface laid over the field, as the shell lays it: the name's letters show under
  // the box, darkened by its fill.
  gfx::Surface ui_layer = gfx::make_surface({800, 600}, true);
  gfx::fill(ui_layer.get(), {0, 0, 0, 0});
  w.sysmsg.draw(ui_layer.get());
  gfx::blit_blend(ui_layer.get(), field.get(), 0, 0);
  cwn::WorldNPC& steward = *w.npcs->npcs[0];
  gfx::Surface alone = gfx::make_surface({800, 600}, false);
  gfx::fill(alone.get(), {0, 0, 0, 255});
  steward.draw_label(alone.get(), 0, 0);
  const gfx::Rgba yellow{cw::namelabel::NPC_COLOR.r, cw::namelabel::NPC_COLOR.g, cw::namelabel::NPC_COLOR.b,
                         255};
  int dimmed = 0;
  for (int y = r[1] + 1; y < r[1] + r[3] - 1; ++y)
    for (int x = r[0] + 1; x < r[0] + r[2] - 1; ++x) {
      if (gfx::pixel(alone.get(), x, y) != yellow) continue;
      const gfx::Rgba p = gfx::pixel(field.get(), x, y);
      if (p.r > 100 && p.g > 100 && p.r < yellow.r && p.b < 60) ++dimmed;
    }
  EXPECT_GT(dimmed, 10);
}

// An NPC's name is drawn with its NPC in the depth order: one standing in front of the NPC
// (the character walking past Forester Ash, another player) is drawn over the name where
// its body meets it, and no letter of the name is drawn over that body.
TEST_F(Draw, NoNpcNameIsDrawnOverABodyInFrontOfIt) {
  struct Case {
    const char* what;
    bool own;  // the character itself, or another player
  };
  for (const Case c : {Case{"the character", true}, Case{"another player", false}}) {
    SCOPED_TRACE(c.what);
    auto& w = make({{5, "Forester Ash", 300, 200}});
    cwn::WorldNPC& ash = *w.npcs->npcs[0];
    // The one in front stands just below the name's place: its body reaches over it.
    const int fx = 300, fy = 200 + 44;
    cwp::RemotePlayer* other = nullptr;
    if (c.own) {
      w.px = fx;
      w.py = fy;
    } else {
      w.px = 700;
      w.py = 500;
      other = put(12, "Bramwell", fx, fy);
      ASSERT_NE(other, nullptr);
    }
    gfx::Surface field = gfx::make_surface({800, 600}, false);
    w._draw_world(field.get());
    // The body alone, on black.
    gfx::Surface body = gfx::make_surface({800, 600}, false);
    gfx::fill(body.get(), {0, 0, 0, 255});
    if (c.own) {
      w.sprite->draw(body.get(), fx, fy);
    } else {
      other->draw(body.get(), 0, 0);
    }
    gfx::Surface alone = gfx::make_surface({800, 600}, false);
    gfx::fill(alone.get(), {0, 0, 0, 255});
    ash.draw_label(alone.get(), 0, 0);
    const gfx::Rgba black{0, 0, 0, 255};
    int shared = 0, over_body = 0;
    for (int y = 0; y < 600; ++y)
      for (int x = 0; x < 800; ++x) {
        if (gfx::pixel(alone.get(), x, y) == black || gfx::pixel(body.get(), x, y) == black) continue;
        ++shared;
        if (gfx::pixel(field.get(), x, y) != gfx::pixel(body.get(), x, y)) ++over_body;
      }
    ASSERT_GT(shared, 10) << "the body meets the name's place: the case is a real one";
    EXPECT_EQ(over_body, 0) << "the name is drawn over the body in front of it";
    EXPECT_GT(name_ink_shown(ash, field.get()), 20) << "the rest of the name shows";
  }
}

// A stall's plate stands over its seller's head, as the design puts it; an NPC's name under
// it (Officer Brann's, under Marlo's Curios) is lowered below it, so that neither covers the
// other, for another player's stall and the character's own.
TEST_F(Draw, NoNpcNameLiesUnderAStallsPlate) {
  for (const bool own : {false, true}) {
    SCOPED_TRACE(own ? "the character's own stall" : "another player's stall");
    // Where a plate stands above its seller's ground point.
    SDL_Rect plate_at_origin{};
    {
      auto& w = make();
      table_ = {};
      cwp::RemotePlayer* marlo = put_seller(12, "Marlo", "Marlo's Curios", 400, 300);
      ASSERT_NE(marlo, nullptr);
      gfx::Surface field = gfx::make_surface({800, 600}, false);
      w._draw_world(field.get());
      ASSERT_TRUE(marlo->shop_rect);
      plate_at_origin = *marlo->shop_rect;
      plate_at_origin.x -= 400;
      plate_at_origin.y -= 300;
    }
    auto& w = make({{5, "Officer Brann", 300, 200}});
    table_ = {};
    cwn::WorldNPC& brann = *w.npcs->npcs[0];
    // The seller stands below the NPC, its plate's middle on the middle of the NPC's name.
    const cwn::ScreenRect name = brann.label_box();
    const int sx = 300;
    const int sy = static_cast<int>(name.y) + name.h / 2 - (plate_at_origin.y + plate_at_origin.h / 2);
    ASSERT_GT(sy, 200) << "the seller stands in front of the NPC";
    if (own) {
      w.px = sx;
      w.py = sy;
      link_->stall = "Marlo's Curios";
    } else {
      w.px = 700;
      w.py = 500;
      ASSERT_NE(put_seller(12, "Marlo", "Marlo's Curios", sx, sy), nullptr);
    }
    gfx::Surface field = gfx::make_surface({800, 600}, false);
    w._draw_world(field.get());
    const std::optional<SDL_Rect> plate = own ? w._own_shop_rect : w.players->get(12)->shop_rect;
    ASSERT_TRUE(plate) << "the plate is drawn";
    const cwn::ScreenRect at{plate->x, plate->y, plate->w, plate->h};
    ASSERT_TRUE(meet(brann.label_box(), at)) << "the name's own place lies under the plate";
    EXPECT_FALSE(meet(shown_box(brann), at)) << "the name is drawn under the plate";
    EXPECT_GT(brann.label_dy, 0);
  }
}

// The pixels of `field` that differ from `bare` inside `box`.
int differing(SDL_Surface* field, SDL_Surface* bare, const SDL_Rect& box) {
  int n = 0;
  for (int y = std::max(0, box.y); y < std::min(field->h, box.y + box.h); ++y)
    for (int x = std::max(0, box.x); x < std::min(field->w, box.x + box.w); ++x)
      if (gfx::pixel(field, x, y) != gfx::pixel(bare, x, y)) ++n;
  return n;
}

// A stall's plate (another seller's, or the player's own) under the ticker's line or the
// notice box is neither drawn nor clicked while the piece shows ("Marlo's Curios" never
// reads through the ticker's line), and is both again once it has gone; under the
// system-message box, whose lines stay, it is drawn and clicked all the while.
TEST_F(Draw, AStallsPlateUnderTheTickerOrTheNoticeIsNotDrawn) {
  struct Case {
    const char* what;
    bool own;
    std::function<void(WorldScreen&)> show, hide;
  };
  const std::function<void(WorldScreen&)> ticker = [](WorldScreen& w) {
    w.ticker.start("Welcome to the development world.");
    w.ticker.update(5.0);  // its lettering in the strip's middle
  };
  const std::function<void(WorldScreen&)> feed = [](WorldScreen& w) { w.sysmsg.exp(120); };
  const std::function<void(WorldScreen&)> notice = [](WorldScreen& w) {
    w.toast_.show("Obtained 5000 Gold!");
  };
  const Case cases[] = {
      {"a seller under the ticker's strip", false, ticker, [](WorldScreen& w) { w.ticker = ui::Ticker{}; }},
      {"a seller under the notice", false, notice, [](WorldScreen& w) { w.toast_.hide(); }},
      {"the own stall under the ticker's strip", true, ticker,
       [](WorldScreen& w) { w.ticker = ui::Ticker{}; }},
  };
  const std::string shop = "Marlo's Curios";
  // Where a plate stands beside its seller's ground point.
  SDL_Rect plate_at_origin{};
  {
    auto& w = make();
    cwp::RemotePlayer* marlo = put_seller(12, "Marlo", shop, 400, 300);
    ASSERT_NE(marlo, nullptr);
    gfx::Surface field = gfx::make_surface({800, 600}, false);
    w._draw_world(field.get());
    ASSERT_TRUE(marlo->shop_rect);
    plate_at_origin = *marlo->shop_rect;
    plate_at_origin.x -= 400;
    plate_at_origin.y -= 300;
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto& w = make();
    table_ = {};
    c.show(w);
    const std::vector<SDL_Rect> covers = w._interface_on_field();
    ASSERT_EQ(covers.size(), 1u);
    // The seller stands so that its plate's middle lies on the piece's middle.
    const int x = covers[0].x + covers[0].w / 2 - (plate_at_origin.x + plate_at_origin.w / 2);
    const int y = covers[0].y + covers[0].h / 2 - (plate_at_origin.y + plate_at_origin.h / 2);
    const SDL_Rect where{x + plate_at_origin.x, y + plate_at_origin.y, plate_at_origin.w, plate_at_origin.h};
    // The same field with no stall open yet: what shows where the plate would stand.
    if (c.own) {
      w.px = x;
      w.py = y;
    }
    gfx::Surface bare = gfx::make_surface({800, 600}, false);
    w._draw_world(bare.get());
    cwp::RemotePlayer* marlo = nullptr;
    if (c.own) {
      link_->stall = shop;
    } else {
      marlo = put_seller(12, "Marlo", shop, x, y);
      ASSERT_NE(marlo, nullptr);
    }
    const auto plate = [&]() { return c.own ? w._own_shop_rect : marlo->shop_rect; };
    gfx::Surface covered = gfx::make_surface({800, 600}, false);
    w._draw_world(covered.get());
    EXPECT_FALSE(plate()) << "a plate that is not drawn is not clicked";
    EXPECT_EQ(differing(covered.get(), bare.get(), where), 0);
    c.hide(w);
    ASSERT_TRUE(w._interface_on_field().empty());
    gfx::Surface after = gfx::make_surface({800, 600}, false);
    w._draw_world(after.get());
    ASSERT_TRUE(plate());
    EXPECT_EQ(plate()->x, where.x);
    EXPECT_EQ(plate()->y, where.y);
    EXPECT_GT(differing(after.get(), bare.get(), where), where.w * where.h / 4);
  }
  // A plate in the ticker's strip but away from its line's lettering (a line just started
  // stands right of the strip) is drawn and clicked as ever.
  auto& w = make();
  table_ = {};
  w.ticker.start("Welcome to the development world.");
  ASSERT_TRUE(w.ticker.band());
  const SDL_Rect strip = *w.ticker.band();
  cwp::RemotePlayer* marlo = put_seller(12, "Marlo", shop, 400 - (plate_at_origin.x + plate_at_origin.w / 2),
                                        strip.y + strip.h / 2 - (plate_at_origin.y + plate_at_origin.h / 2));
  ASSERT_NE(marlo, nullptr);
  gfx::Surface field = gfx::make_surface({800, 600}, false);
  w._draw_world(field.get());
  ASSERT_TRUE(marlo->shop_rect);
  const SDL_Rect plate = *marlo->shop_rect;
  EXPECT_EQ(SDL_HasIntersection(&plate, &strip), SDL_TRUE) << "the case is real: the plate is in the strip";
  // The system-message box hides nothing: its lines stay, and a plate under it is drawn
  // and clicked as ever.
  {
    auto& fw = make();
    table_ = {};
    feed(fw);
    EXPECT_TRUE(fw._interface_on_field().empty());
    const Rect r = fw.sysmsg.rect();
    const int x = r[0] + r[2] / 2 - (plate_at_origin.x + plate_at_origin.w / 2);
    const int y = r[1] + r[3] / 2 - (plate_at_origin.y + plate_at_origin.h / 2);
    cwp::RemotePlayer* seller = put_seller(12, "Marlo", shop, x, y);
    ASSERT_NE(seller, nullptr);
    gfx::Surface under = gfx::make_surface({800, 600}, false);
    fw._draw_world(under.get());
    ASSERT_TRUE(seller->shop_rect) << "a plate under the feed is not drawn";
    const SDL_Rect box{r[0], r[1], r[2], r[3]};
    EXPECT_EQ(SDL_HasIntersection(&*seller->shop_rect, &box), SDL_TRUE) << "the case is real";
  }
}

// The gains stay in the box however long the world runs on: a minute of frames later every
// line is there, the box as tall as it was and drawn, and the name under it drawn all the
// while; only newer lines push the oldest out.
TEST_F(Draw, TheFeedsLinesStayUntilNewerOnesPushThemOut) {
  auto& w = make({{5, "Gossip Lin", 690, 495}});
  cwn::WorldNPC& gossip = *w.npcs->npcs[0];
  w.sysmsg.exp(120);
  w.sysmsg.gold(30);
  w.sysmsg.say("Pet gains 200 EXP!");
  const Rect box = w.sysmsg.rect();
  for (int i = 0; i < 6000; ++i) w.update(0.01);
  ASSERT_EQ(w.sysmsg.lines.size(), 3u);
  EXPECT_EQ(w.sysmsg.rect(), box);
  EXPECT_TRUE(w._interface_on_field().empty());
  gfx::Surface field = gfx::make_surface({800, 600}, false);
  w._draw_world(field.get());
  EXPECT_GT(name_ink_shown(gossip, field.get()), 20);
  gfx::Surface ui = gfx::make_surface({800, 600}, false);
  gfx::fill(ui.get(), {60, 90, 70, 255});
  w.sysmsg.draw(ui.get());
  EXPECT_NE(gfx::pixel(ui.get(), box[0] + box[2] / 2, box[1] + 1), (gfx::Rgba{60, 90, 70, 255}));
  SDL_Surface* second = w.sysmsg.lines[1].get();
  for (int i = 0; i < SYSMSG_LINES - 2; ++i) w.sysmsg.gold(i);
  ASSERT_EQ(static_cast<int>(w.sysmsg.lines.size()), SYSMSG_LINES);
  EXPECT_EQ(w.sysmsg.lines[0].get(), second);
}

// A one-shot effect that paints the whole field one colour.
struct Flood : WorldEffect {
  void update(double) override {}
  bool finished() const override { return false; }
  void draw(SDL_Surface* surface, int, int) override { gfx::fill(surface, {255, 0, 255, 255}); }
};

int off_flood(SDL_Surface* s) {
  int n = 0;
  for (int y = 0; y < s->h; ++y)
    for (int x = 0; x < s->w; ++x)
      if (gfx::pixel(s, x, y) != gfx::Rgba{255, 0, 255, 255}) ++n;
  return n;
}

// Another player's speech box lies over the world's effects at every crowd view step, on
// the field only: the bare pictures of the world (a dissolve's, a fight's) hold none.
TEST_F(Draw, AnotherPlayersSpeechBoxLiesOverTheEffectsAtEveryCrowdStep) {
  auto& w = make();
  ASSERT_NE(put(12, "Bramwell Oakes", 600, 400), nullptr);
  w.speech_boxes.layer.say(12, "Well met, traveller");
  w.desks->effects.running.push_back(std::make_unique<Flood>());
  for (const int crowd : {cwp::CROWD_DEFAULT, cwp::CROWD_SPRITES, cwp::CROWD_ALONE}) {
    app_->crowd_view = crowd;
    gfx::Surface field = gfx::make_surface({800, 600}, false);
    w.draw_field(field.get());
    EXPECT_GT(off_flood(field.get()), 50) << crowd;
    gfx::Surface bare = gfx::make_surface({800, 600}, false);
    w._draw_world(bare.get());
    EXPECT_EQ(off_flood(bare.get()), 0) << crowd;
  }
}

}  // namespace
}  // namespace ks2::client::screens::world::crowd
