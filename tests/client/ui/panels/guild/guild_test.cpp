// The guild windows' shared texts and the Join Guild window on generated art: the list
// taken in from the session's pushes, the scroll clamp, the selection held by guild id
// through new lists and re-checked at Join, the row hits, what it sends, and its golden
// image.
#include "client/ui/panels/guild/guild.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "client/gfx/surface.h"
#include "client/net/session.h"
#include "client/shell/app.h"
#include "client/ui/manager.h"
#include "client/ui/panels/prompts.h"
#include "client/ui/text.h"
#include "rules/guilds/wire.h"
#include "tests/support/golden.h"
#include "tests/support/mirror_frames.h"
#include "tests/support/probe_windows.h"
#include "tests/support/request_recorder.h"
#include "tests/support/screen_kit_art.h"
#include "tests/support/shell_fakes.h"
#include "tests/support/window_art.h"

namespace ks2::client::ui::panels {
namespace {

using test::motion;
using test::press;
using test::release;
using namespace test::art;
namespace ns = net::session;
namespace guilds = rules::guilds;

// "system/MapMenu.MDA" up to the join window's frame 38 (427 x 408): the list well, the
// message well, the arrows and the Join Guild label painted in.
void write_join_art(test::KitArt& art) {
  test::SheetWriter sheet;
  for (int f = 0; f < 38; ++f) sheet.add("pad" + std::to_string(f), block(8, 8, box(8, 8, 5, 6)));
  const int w = 427, h = 408;
  Grid g = box(w, h, 40, 200);
  paint(g, w, 2, 2, w - 4, 28, 90);
  for (const Rect r : {JoinGuildWindow::LIST, JoinGuildWindow::MESSAGE}) paint(g, w, r.x, r.y, r.w, r.h, 12);
  for (const Rect r : {*JoinGuildWindow::TRAITS.up, *JoinGuildWindow::TRAITS.down, JoinGuildWindow::JOIN})
    paint(g, w, r.x, r.y, r.w, r.h, 150);
  sheet.add("join", block(w, h, g));
  art.write_raw("system/MapMenu.MDA", sheet.bytes());
}

guilds::ListedGuild guild(std::uint32_t id, std::string name, bool applied = false,
                          std::string message = {}) {
  return {id, id % 9 + 1, id * 3, applied, std::move(name), "Lead" + std::to_string(id), std::move(message)};
}

std::vector<guilds::ListedGuild> guilds_of(std::initializer_list<std::uint32_t> ids) {
  std::vector<guilds::ListedGuild> out;
  for (const auto id : ids) out.push_back(guild(id, "Guild" + std::to_string(id)));
  return out;
}

class JoinGuildTest : public ::testing::Test {
 protected:
  JoinGuildTest() {
    test::write_window_art(art);
    write_join_art(art);
    app = test::make_kit_app(rig, art);
    rig.probe->session->real_session = &offline.s;
    wm = std::make_unique<WindowManager>(*app, Character{});
  }
  JoinGuildWindow& open() {
    wm->open("joinguild");
    auto& w = dynamic_cast<JoinGuildWindow&>(*wm->get("joinguild"));
    w.open_for(77, "Clerk");
    return w;
  }
  void push(net::Session& s, const std::vector<guilds::ListedGuild>& list) {
    s.update({test::frame(ns::OP_GUILD, ns::SUB_GUILD_LIST, guilds::list_body(list))});
  }
  // A window-local point of the window in interface coordinates.
  Point at(const Window& w, int x, int y) { return {w.rect.x + x, w.rect.y + y}; }
  Point row(const Window& w, int i) {
    return at(w, 40, JoinGuildWindow::LIST.y + i * JoinGuildWindow::ROW_H + 5);
  }
  Point join(const Window& w) { return at(w, JoinGuildWindow::JOIN.x + 5, JoinGuildWindow::JOIN.y + 5); }

  test::KitArt art;
  test::ShellRig rig;
  std::unique_ptr<App> app;
  test::OfflineSession offline;
  std::unique_ptr<WindowManager> wm;
};

TEST(GuildTexts, PresenceRankAndRace) {
  const std::pair<std::int64_t, Colour> inks[] = {{0, ONLINE}, {-5, ONLINE}, {1, OFFLINE}, {86400, OFFLINE}};
  for (const auto& [offline, want] : inks) EXPECT_EQ(_presence_colour(offline), want) << offline;
  EXPECT_EQ(ONLINE, (Colour{0, 247, 0}));
  EXPECT_EQ(OFFLINE, (Colour{110, 110, 110}));
  const std::tuple<std::int64_t, bool, std::string> ranks[] = {{0, false, "Guild Master"},
                                                               {0, true, "Master"},
                                                               {1, true, "Leader"},
                                                               {6, false, "Soldier"},
                                                               {7, false, ""},
                                                               {7, true, ""},
                                                               {-1, true, ""}};
  for (const auto& [rank, short_form, want] : ranks) EXPECT_EQ(_rank_name(rank, short_form), want) << rank;
  const std::tuple<std::int64_t, std::int64_t, std::string> races[] = {
      {0, 0, "M Human"}, {3, 1, "F Rode"}, {1, 2, "F Centaur"}, {9, 0, "M ?"}, {-1, 1, "F ?"}};
  for (const auto& [cls, gender, want] : races) EXPECT_EQ(_race(cls, gender), want) << cls << "," << gender;
}

TEST_F(JoinGuildTest, AnEmptyListAndItsFrame) {
  JoinGuildWindow& w = open();
  EXPECT_EQ(w.rect, (Rect{186, 96, 427, 408}));
  wm->update(0.0);
  EXPECT_TRUE(w.list.empty());
  EXPECT_EQ(w.scroll_extent(), (std::pair{0, 7}));
  // Join with nothing selected: the click sound, nothing else.
  auto& played = test::effect_audio(*app).played;
  played.clear();
  wm->handle_event(press(join(w)));
  wm->handle_event(release(join(w)));
  EXPECT_EQ(played, (std::vector<std::string>{"Button01"}));
}

TEST_F(JoinGuildTest, ScrollClampsToTheList) {
  JoinGuildWindow& w = open();
  push(offline.s, guilds_of({1, 2, 3, 4, 5, 6, 7, 8, 9}));
  wm->update(0.0);
  ASSERT_EQ(w.list.size(), 9u);
  wm->pointer = [&] { return row(w, 2); };
  Event wheel;
  wheel.type = EventType::MOUSEWHEEL;
  wheel.wheel = {0, -1};
  wm->handle_event(wheel);
  EXPECT_EQ(w.scroll, 2);                    // three rows a notch, held at 9 - 7
  wm->handle_event(press(at(w, 390, 160)));  // the up arrow
  EXPECT_EQ(w.scroll, 1);
  w.scroll = 2;
  push(offline.s, guilds_of({1, 2, 3, 4, 5, 6, 7, 8}));
  wm->update(0.0);
  EXPECT_EQ(w.scroll, 1);
  push(offline.s, guilds_of({1, 2}));
  wm->update(0.0);
  EXPECT_EQ(w.scroll, 0);
}

TEST_F(JoinGuildTest, TheSelectionFollowsItsGuildAndIsCheckedAtJoin) {
  JoinGuildWindow& w = open();
  auto list = guilds_of({1, 2, 3, 4, 5, 6, 7, 8});
  list[2].message = "We raid at nine.\nBring potions.";
  push(offline.s, list);
  wm->update(0.0);
  // Hits: the seven drawn rows only; the strip under the seventh is no row.
  EXPECT_EQ(w._row_at({40, 69}), 0);
  EXPECT_EQ(w._row_at({40, 69 + 7 * 18 - 1}), 6);
  EXPECT_EQ(w._row_at({40, 69 + 7 * 18}), std::nullopt);
  EXPECT_EQ(w._row_at({40, 206}), std::nullopt);
  EXPECT_EQ(w._row_at({28, 80}), std::nullopt);
  wm->handle_event(press(row(w, 2)));
  EXPECT_EQ(w.selected, 3u);
  EXPECT_EQ(w._lines, (std::vector<std::string>{"We raid at nine.", "Bring potions."}));
  // The guild moves in a new list: the selection goes with it.
  push(offline.s, guilds_of({9, 3, 1}));
  wm->update(0.0);
  EXPECT_EQ(w.selected, 3u);
  EXPECT_TRUE(w._lines.empty());  // its new record has no message
  // Gone from a new list: no selection.
  push(offline.s, guilds_of({9, 1}));
  wm->update(0.0);
  EXPECT_FALSE(w.selected);
  // Reopened at the NPC: selection and scroll reset, the list read again.
  w.selected = 9;
  w.scroll = 1;
  open();
  EXPECT_FALSE(w.selected);
  EXPECT_EQ(w.scroll, 0);
  EXPECT_EQ(w._version, -1);
}

TEST_F(JoinGuildTest, WhatItSends) {
  test::RequestRecorder rec(3);
  ASSERT_TRUE(rec.ready());
  rig.probe->session->real_session = &rec.session();
  JoinGuildWindow& w = open();  // the list request
  push(rec.session(), {guild(5, "Oak", true), guild(6, "Fen")});
  wm->update(0.0);
  // A press on Join released elsewhere sends nothing.
  wm->handle_event(press(row(w, 0)));
  wm->handle_event(press(join(w)));
  wm->handle_event(release(at(w, 100, 300)));
  EXPECT_FALSE(w.pressed_join);
  // An applied guild may be applied to again.
  wm->handle_event(press(join(w)));
  wm->handle_event(release(join(w)));
  // The selected guild leaves the session's list before the window takes the list in:
  // Join sends nothing for it.
  wm->handle_event(press(row(w, 1)));
  push(rec.session(), {guild(5, "Oak", true)});
  wm->handle_event(press(join(w)));
  wm->handle_event(release(join(w)));
  wm->update(0.0);
  EXPECT_FALSE(w.selected);
  // Gone too: the application for the guild still listed.
  wm->handle_event(press(row(w, 0)));
  wm->handle_event(press(join(w)));
  wm->handle_event(release(join(w)));
  const auto got = rec.frames();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].key(), std::make_pair(ns::OP_GUILD, ns::SUB_GUILD_REQUEST));
  EXPECT_EQ(got[0].body, guilds::request_body(guilds::ACTION_LIST, 0));
  EXPECT_EQ(got[1].body, guilds::request_body(guilds::ACTION_APPLY, 5));
  EXPECT_EQ(got[2].body, guilds::request_body(guilds::ACTION_APPLY, 5));
}

// Players' own words (guild names, leaders, boards, a typed name) are drawn as they
// stand; the window's own lines go through the language lookup.
TEST_F(JoinGuildTest, PlayersWordsSkipTheLanguageLookup) {
  std::vector<std::string> asked;
  text::set_translator([&](std::string_view s) {
    asked.emplace_back(s);
    return std::string(s);
  });
  JoinGuildWindow& w = open();
  push(offline.s, {guild(4, "Confirm", false, "Cancel")});
  wm->update(0.0);
  wm->handle_event(press(row(w, 0)));
  wm->open("guildname");
  dynamic_cast<GuildNameWindow&>(*wm->get("guildname")).name = "Message";
  gfx::Surface s = gfx::make_surface({800, 600}, false);
  wm->draw(s.get());
  text::set_translator(nullptr);
  for (const std::string_view own : {"Confirm", "Cancel", "Lead4", "Message|"}) {
    EXPECT_EQ(std::count(asked.begin(), asked.end(), own), 0) << own;
  }
  EXPECT_GT(std::count(asked.begin(), asked.end(), "Name your guild"), 0);
}

TEST_F(JoinGuildTest, GoldenImage) {
  JoinGuildWindow& w = open();
  auto list = guilds_of({1, 2, 3, 4, 5, 6, 7, 8, 9});
  list[1] = guild(2, "Iron Wolves of the North Wind", true,
                  "Raids every night at nine. Bring potions, bring "
                  "friends, and never leave a wounded member behind.");
  push(offline.s, list);
  wm->update(0.0);
  wm->handle_event(press(row(w, 1)));
  wm->handle_event(motion(row(w, 3)));
  gfx::Surface s = gfx::make_surface({800, 600}, false);
  wm->draw(s.get());
  EXPECT_TRUE(test::matches_golden(s.get(), "join_guild_window"));
}

}  // namespace
}  // namespace ks2::client::ui::panels
