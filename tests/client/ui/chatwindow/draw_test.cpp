#include <gtest/gtest.h>

#include "client/gfx/surface.h"
#include "client/ui/tooltip.h"
#include "client/ui/tooltip/pet.h"
#include "rules/pets/crystals.h"
#include "tests/client/ui/chatwindow/fixture.h"
#include "tests/support/golden.h"
#include "tests/support/screen_kit_art.h"

namespace ks2::client::ui::chatwindow {
namespace {

using Draw = ChatFixture;

bool differs(SDL_Surface* a, SDL_Surface* b) {
  return !gfx::same_pixels(a, b);
}

class DrawWithSession : public ChatFixture {
 protected:
  DrawWithSession() {
    session.clock = [] { return 10.0; };
    net::session::ServerTime st;
    st.epoch = 1 * 3600 + 17 * 60;
    st.offset_min = -240;
    st.abbrev = "EDT";
    st.received = 10.0;
    session.server_time = st;
    net::session::ChatLinkSnapshot sword;
    sword.kind = net::session::LinkKind::Item;
    sword.item =
        core::Json{{"type", 1001}, {"qty", 1}, {"gems", core::Json::array()}, {"holy", core::Json::array()}};
    session.chat_links.push({5, sword});
    net::session::ChatLinkSnapshot broken;
    broken.kind = net::session::LinkKind::Item;
    broken.item = core::Json::array({1, 2});
    session.chat_links.push({6, broken});
  }
  void fill() {
    say({line(SYSTEM, "System", "#GWelcome#N to the server", 0),
         line(SYSTEM, "System", "Maintenance at #Y10 PM", 0), line(LOCAL, "Ann", "hello #12 there"),
         line(PARTY, "Bob", "ready when you are"), line(WORLD, "Cy", "#Sselling#N a #L5[Sword]#e cheap"),
         line(PM, "Di", "psst, over here", 9), line(PM, "Di", "on my way", 42, 9),
         line(LOCAL, "Ed", std::string(120, 'a'))});
  }
  net::QKClient client;
  net::Session session{client};
};

TEST_F(DrawWithSession, ThePanelWithFacesAndBlinking) {
  fill();
  ms = 0;  // the blink shows
  chat.render(&session);
  EXPECT_TRUE(test::matches_golden(chat.surface.get(), "chatwindow_panel_blink_on"));
  EXPECT_TRUE(chat._animated);
  EXPECT_TRUE(chat._blinking);
  EXPECT_FALSE(chat._name_rects.empty());
  ASSERT_EQ(chat._link_rects.size(), 1u);
  auto on = gfx::copy_surface(chat.surface.get());
  ms = 600;  // the blink hides, the face moves on
  chat.render(&session);
  EXPECT_TRUE(test::matches_golden(chat.surface.get(), "chatwindow_panel_blink_off"));
  EXPECT_TRUE(differs(on.get(), chat.surface.get()));
}

TEST_F(DrawWithSession, ALinkCardOverThePanel) {
  fill();
  chat.render(&session);
  ASSERT_EQ(chat._link_rects.size(), 1u);
  const SDL_Rect r = chat._link_rects[0].rect;
  Event click;
  click.type = EventType::MOUSEBUTTONDOWN;
  click.button = SDL_BUTTON_LEFT;
  click.pos = Point{r.x + 2, r.y + 2};
  chat.handle(click);
  ASSERT_TRUE(chat.card);
  chat.render(&session);
  EXPECT_TRUE(test::matches_golden(chat.surface.get(), "chatwindow_link_card"));
  // No session: no card, and the card stays open.
  chat.render(nullptr);
  EXPECT_TRUE(chat.card);
  // A link with a malformed record or none at all shows nothing, and never throws.
  EXPECT_EQ(chat.link_card(&session, 6), nullptr);
  EXPECT_EQ(chat.link_card(&session, 77), nullptr);
  chat.card = std::make_pair(6u, SDL_Point{10, 10});
  EXPECT_NO_THROW(chat.render(&session));
}

// A pet link shows the pet card: the pet's picture box beside its detail lines and its
// resistances below, taller than any item or plain card of two rows.
TEST_F(DrawWithSession, APetLinkShowsThePetCard) {
  net::session::ChatLinkSnapshot hare;
  hare.kind = net::session::LinkKind::Pet;
  hare.pet = rules::pets::Pet{};
  hare.pet->name = "Meadow Hare";
  hare.pet->level = 12;
  session.chat_links.push({8, hare});
  net::session::ChatLinkSnapshot empty;
  empty.kind = net::session::LinkKind::Pet;
  session.chat_links.push({9, empty});
  SDL_Surface* card = chat.link_card(&session, 8);
  ASSERT_NE(card, nullptr);
  EXPECT_GE(card->h, tooltip::PET_SPRITE + 2 * tooltip::PAD);
  EXPECT_EQ(chat.link_card(&session, 8), card);  // one card, kept
  EXPECT_EQ(chat.link_card(&session, 9), nullptr);
}

// A linked saved stone reads as the same stone would in the bag: its first two known lines,
// so a snapshot with a third line, or a line under a key no stone has, shows the card of
// the stone without them. The window is the application's, with its item cards.
TEST_F(DrawWithSession, ALinkedStoneShowsAsTheBagWouldShowIt) {
  test::KitArt art;
  test::ShellRig rig;
  auto app = test::make_kit_app(rig, art);
  ChatWindow window(app.get());
  const auto stone_link = [&](std::uint32_t id, core::Json lines) {
    net::session::ChatLinkSnapshot s;
    s.kind = net::session::LinkKind::Item;
    s.item = core::Json{{"type", rules::petres::SAVED_STONE},
                        {"qty", 1},
                        {"stone", core::Json{{"grade", 2}, {"perfect", false}, {"lines", std::move(lines)}}}};
    session.chat_links.push({id, s});
  };
  using J = core::Json;
  stone_link(20, J::array({J::array({"hit", 3}), J::array({"dodge", 4})}));
  stone_link(21, J::array({J::array({"hit", 3}), J::array({"dodge", 4}), J::array({"crit_rate", 5})}));
  stone_link(22, J::array({J::array({"hit", 3}), J::array({"dodge", 4}), J::array({7, 5})}));
  stone_link(23, J::array({J::array({"hit", 3})}));
  SDL_Surface* two = window.link_card(&session, 20);
  ASSERT_NE(two, nullptr);
  SDL_Surface* one = window.link_card(&session, 23);
  ASSERT_NE(one, nullptr);
  ASSERT_TRUE(differs(one, two)) << "the card shows the stone's lines";
  for (const std::uint32_t id : {21u, 22u}) {
    SDL_Surface* card = window.link_card(&session, id);
    ASSERT_NE(card, nullptr) << id;
    EXPECT_FALSE(differs(card, two)) << id;
  }
}

TEST_F(DrawWithSession, TheHistoryStrip) {
  fill();
  chat.toggle_history();
  chat.render(&session);
  ASSERT_EQ(chat._tab_rects.size(), HISTORY_TABS.size());
  EXPECT_TRUE(test::matches_golden(chat.surface.get(), "chatwindow_history"));
  // A click on the PM tab shows the whispers alone.
  const auto pm = std::find_if(chat._tab_rects.begin(), chat._tab_rects.end(),
                               [](const TabRect& t) { return t.tab == PM; });
  Event click;
  click.type = EventType::MOUSEBUTTONDOWN;
  click.button = SDL_BUTTON_LEFT;
  click.pos = Point{pm->rect.x + 2, pm->rect.y + 2};
  chat.handle(click);
  EXPECT_EQ(chat.history_tab, PM);
  EXPECT_EQ(chat._visible().size(), 2u);
}

// The server-time strip is the history view's switch: a left click on it turns the view
// on (the tab strip drawn as above) and off again; a click elsewhere or another button
// leaves the view as it was.
TEST_F(DrawWithSession, AClickOnTheServerTimeStripTurnsTheHistoryViewOver) {
  fill();
  chat.render(&session);
  const SDL_Rect strip = chat._strip_rect;
  ASSERT_GT(strip.w, 0);
  const Point on_strip{strip.x + strip.w / 2, strip.y + strip.h / 2};
  struct Case {
    Point at;
    std::uint8_t button;
    bool history_after;
  };
  const Case cases[] = {
      {on_strip, SDL_BUTTON_LEFT, true},                                     // on
      {on_strip, SDL_BUTTON_RIGHT, true},                                    // another button: kept
      {Point{strip.x + 1, strip.y - 8}, SDL_BUTTON_LEFT, true},              // the System pane: kept
      {on_strip, SDL_BUTTON_LEFT, false},                                    // off
      {Point{strip.x + 4, strip.y + strip.h + 60}, SDL_BUTTON_LEFT, false},  // the main view: kept
  };
  for (const Case& c : cases) {
    Event click;
    click.type = EventType::MOUSEBUTTONDOWN;
    click.button = c.button;
    click.pos = c.at;
    chat.handle(click);
    chat.render(&session);
    EXPECT_EQ(chat.history, c.history_after) << c.at.x << "," << c.at.y;
    EXPECT_EQ(chat._tab_rects.size(), c.history_after ? HISTORY_TABS.size() : 0u);
  }
  // Turned on by the strip, the panel is the one the history view draws.
  Event click;
  click.type = EventType::MOUSEBUTTONDOWN;
  click.button = SDL_BUTTON_LEFT;
  click.pos = on_strip;
  chat.handle(click);
  chat.render(&session);
  EXPECT_TRUE(test::matches_golden(chat.surface.get(), "chatwindow_history"));
}

TEST_F(DrawWithSession, TheTransparentBox) {
  fill();
  auto screen = gfx::make_surface({800, 600}, false);
  gfx::fill(screen.get(), {60, 120, 60, 255});
  chat.own_settings[BOX_EXTRA_SETTING] = 3;
  chat.render(&session);
  const auto names = chat._name_rects.size();
  SDL_Rect clip{1, 2, 3, 4};
  SDL_SetClipRect(screen.get(), &clip);
  chat.draw_mini(screen.get(), {0, 456, 396, 79});
  SDL_Rect after{};
  SDL_GetClipRect(screen.get(), &after);
  EXPECT_EQ(after.x, 1);
  EXPECT_EQ(after.w, 3);
  SDL_SetClipRect(screen.get(), nullptr);
  chat.draw_mini(screen.get(), {0, 456, 396, 79});
  EXPECT_TRUE(test::matches_golden(screen.get(), "chatwindow_box"));
  EXPECT_EQ(chat._name_rects.size(), names);  // the box records nothing
  // Outside the box nothing changed.
  EXPECT_EQ(gfx::pixel(screen.get(), 500, 300), (gfx::Rgba{60, 120, 60, 255}));
  EXPECT_EQ(gfx::pixel(screen.get(), 10, 400), (gfx::Rgba{60, 120, 60, 255}));
}

TEST_F(Draw, TheSelfContainedBox) {
  say({line(LOCAL, "Ann", "one"), line(LOCAL, "Ann", "two"), line(SYSTEM, "System", "three", 0)});
  auto box = mini_box(chat.lines, 200, 8);
  ASSERT_TRUE(box);
  EXPECT_EQ(box->h, 8 * 16 + 8);
  EXPECT_EQ(box->w, 200);
  EXPECT_FALSE(mini_box(chat.lines, 200, 0));
  EXPECT_FALSE(mini_box(chat.lines, 0, 3));
  auto wide = line(LOCAL, "Ann", std::string(200, 'x'));
  wide.bare = true;
  EXPECT_TRUE(mini_box({wide}, 60, 1));
}

// On the least panel (the chat window beside a game window with little room on either
// side) the server-time strip still reads whole: no ink of it runs into the panel's edge.
TEST_F(DrawWithSession, TheServerTimeStripFitsANarrowPanel) {
  for (const int w : {WIDTH, MIN_W}) {
    chat.resize({w, 400});
    SDL_Surface* s = chat.render(&session);
    const SDL_Rect strip = chat._strip_rect;
    int cut = 0, ink = 0;
    const gfx::Rgba header{HEADER_INK.r, HEADER_INK.g, HEADER_INK.b, 255};
    for (int y = strip.y; y < strip.y + strip.h; ++y)
      for (int x = 0; x < w; ++x) {
        if (gfx::pixel(s, x, y) != header) continue;
        ++ink;
        if (x >= w - PAD) ++cut;
      }
    EXPECT_GT(ink, 20) << w;
    EXPECT_EQ(cut, 0) << w;
  }
  EXPECT_EQ(fitted_strip("9:17 PM EDT", 1000), "Server time 9:17 PM EDT");
  EXPECT_EQ(fitted_strip("", 1000), TITLE);
}

TEST_F(Draw, ASmallPanelStillDraws) {
  say({line(SYSTEM, "System", "sys", 0), line(LOCAL, "Ann", "hi")});
  chat.resize({120, 160});
  EXPECT_NO_THROW(chat.render());
  EXPECT_TRUE(chat._name_rects.empty());  // the main view has no room
}

}  // namespace
}  // namespace ks2::client::ui::chatwindow
