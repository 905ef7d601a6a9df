// The Party window on generated art: the action tables by mode and role, the version
// rule, row hits, a press on an applicant admitting it, what each button sends
// (through the scripted TLS server), a stale applicant or member getting nothing, Kick and
// Promote saying whom they want, and its golden image.
#include "client/ui/panels/party.h"

#include <gtest/gtest.h>

#include "client/gfx/surface.h"
#include "client/net/session.h"
#include "client/shell/app.h"
#include "client/ui/manager.h"
#include "core/bytes.h"
#include "tests/support/golden.h"
#include "tests/support/mirror_frames.h"
#include "tests/support/panel_art.h"
#include "tests/support/probe_windows.h"
#include "tests/support/request_recorder.h"
#include "tests/support/window_art.h"

namespace ks2::client::ui::panels {
namespace {

namespace ns = net::session;
using test::press;
using test::release;

// The player's own id, compared with a party's leader to give the role. Other members in these
// tests use 11 to 13 and applicants 20 to 27, so an id shows at a glance which list it came from.
constexpr std::uint32_t ME = 10;

ns::PartyMember member(std::uint32_t id, std::string name, std::uint32_t cls = 0, std::uint32_t gender = 0) {
  ns::PartyMember m;
  m.id = id;
  m.name = std::move(name);
  m.cls = cls;
  m.gender = gender;
  m.level = 10 + id;
  return m;
}

// Class and gender come from the id, so the same call gives the same party each run, which the
// golden image relies on. Member 11 gets class 11 % 4 = 3 and gender 1; applicant 21 gets class 21
// % 5 = 1 and gender 1.
ns::PartyState party(std::uint32_t leader, std::vector<std::uint32_t> members,
                     std::vector<std::uint32_t> applicants) {
  ns::PartyState p;
  p.id = 7;
  p.leader_id = leader;
  for (auto id : members) p.members.push_back(member(id, "Mem" + std::to_string(id), id % 4, id % 2));
  for (auto id : applicants) p.applicants.push_back(member(id, "App" + std::to_string(id), id % 5, id % 2));
  return p;
}

// Keeps the table's order, so comparing the result checks the order of the buttons as well as
// which ones are there.
std::vector<std::string> names(std::span<const Action> table) {
  std::vector<std::string> out;
  for (const Action& a : table) out.emplace_back(a.name);
  return out;
}

// Runs a real window manager over a session the test writes directly. The manager is declared last
// and therefore destroyed first, while the app, the art and the offline session it was built on
// still exist.
class PartyWindowTest : public ::testing::Test {
 protected:
  PartyWindowTest() {
    test::write_window_art(art);
    test::write_panel_art(art);
    app = test::make_kit_app(rig, art);
    use(offline.s);
  }
  // Switches the fixture to another session. It replaces the manager and the target of push(), so
  // it must run before the push and the open() that are meant for that session.
  void use(net::Session& s) {
    session = &s;
    rig.probe->session->real_session = &s;
    Character me;
    me.id = ME;
    wm = std::make_unique<WindowManager>(*app, me);
  }
  // Stores a push as the session's reader does.
  void push(const ns::PartyState& p) {
    session->party = p;
    // The window compares this number on update; a party stored without raising it would go
    // unnoticed.
    ++session->party_version;
  }
  // Each test pushes a party before calling this. The zero-length update makes the window take in
  // that push without moving any clock.
  PartyWindow& open(bool list = false) {
    wm->open("party");
    auto& w = dynamic_cast<PartyWindow&>(*wm->get("party"));
    if (list) w.open_list();
    wm->update(0.0);
    return w;
  }
  // Counts rows from the top of the view, not from the start of the list; the two agree only while
  // the scroll is 0.
  Point row(const Window& w, int i) {
    return {w.rect.x + 40, w.rect.y + PartyWindow::LIST.y + i * PartyWindow::ROW_H + 5};
  }
  // The name must be in the table of the current mode and role, because the result is dereferenced
  // unchecked.
  Point button(const PartyWindow& w, std::string_view name) {
    const auto r = w.action_rect(name);
    return {w.rect.x + r->x + 2, w.rect.y + r->y + 2};
  }
  // Buttons act on the release, and only if it lands on the same button, so both events are
  // needed. Rows act on the press alone.
  void click(const PartyWindow& w, std::string_view name) {
    wm->handle_event(press(button(w, name)));
    wm->handle_event(release(button(w, name)));
  }

  test::KitArt art;
  test::ShellRig rig;
  std::unique_ptr<App> app;
  test::OfflineSession offline;
  net::Session* session = nullptr;
  std::unique_ptr<WindowManager> wm;
};

TEST_F(PartyWindowTest, ActionsByModeAndRole) {
  struct Case {
    std::uint32_t leader;
    bool list;
    std::vector<std::string> actions;
  };
  // Only the party mode depends on the role; the applicants' list offers the same three buttons to
  // the leader and to a member.
  const Case cases[] = {{ME, false, {"list", "promote", "kick", "leave"}},
                        {11, false, {"leave"}},
                        {ME, true, {"confirm", "refuse", "clear"}},
                        {11, true, {"confirm", "refuse", "clear"}}};
  for (const Case& c : cases) {
    // The second member is whichever of the two is not the leader: {10, 11} or {11, 10}. The
    // player is thus in the party in both roles.
    push(party(c.leader, {c.leader, ME == c.leader ? 11u : ME}, {}));
    PartyWindow& w = open(c.list);
    EXPECT_EQ(names(w.traits().actions), c.actions) << c.leader << " " << c.list;
    if (c.actions == std::vector<std::string>{"leave"}) {
      EXPECT_EQ(w.action_rect("leave")->x, 236);
    }
    wm->close("party");
  }
}

TEST_F(PartyWindowTest, TheVersionRule) {
  push(party(ME, {ME, 11, 12}, {20, 21}));
  PartyWindow& w = open();
  EXPECT_EQ(w._version, static_cast<std::int64_t>(session->party_version));
  wm->handle_event(press(row(w, 2)));
  EXPECT_EQ(w.selected, 12u);
  // A push that keeps the member keeps the selection wherever the member now stands.
  push(party(ME, {ME, 12}, {}));
  // Member 12 has moved from row 2 to row 1; the selection holds an id, not a row number.
  wm->update(0.0);
  EXPECT_EQ(w.selected, 12u);
  // The leader hands over: the member's table, the mode kept.
  push(party(12, {12, ME}, {}));
  wm->update(0.0);
  EXPECT_EQ(names(w.traits().actions), (std::vector<std::string>{"leave"}));
  EXPECT_EQ(w.mode, "party");
  EXPECT_EQ(w.selected, 12u);
  // Nothing changes without a new version.
  w.selected = 99;
  // 99 is no member's id, which makes it a mark to look for: it is still there because the version
  // has not moved.
  wm->update(0.0);
  EXPECT_EQ(w.selected, 99u);
  // The party ends: the window closes on the same frame.
  push(ns::PartyState{});
  wm->update(0.0);
  EXPECT_FALSE(wm->is_open("party"));
}

TEST_F(PartyWindowTest, RowHitsAndScroll) {
  push(party(ME, {ME}, {20, 21, 22, 23, 24, 25, 26, 27}));
  PartyWindow& w = open(true);
  EXPECT_EQ(w.scroll_extent(), (std::pair{8, 6}));
  // The points sit on the edges: x 18 and 275 are inside, 17 and 276 outside, and y 175 is the
  // last line of the sixth row.
  const std::pair<Point, std::optional<int>> hits[] = {{{18, 68}, 0},
                                                       {{275, 175}, 5},
                                                       {{17, 70}, std::nullopt},
                                                       {{276, 70}, std::nullopt},
                                                       {{20, 176}, std::nullopt}};
  for (const auto& [p, want] : hits) EXPECT_EQ(w._row_at(p), want) << p.x << "," << p.y;
  w.scroll = 2;
  // The hit is an index into the whole list: the top visible row plus a scroll of 2.
  EXPECT_EQ(w._row_at({20, 68}), 2);
  // A shorter list pulls the view back when drawn.
  push(party(ME, {ME}, {20, 21, 22}));
  wm->update(0.0);
  gfx::Surface s = gfx::make_surface({800, 600}, false);
  wm->draw(s.get());
  // Three rows fit in a view of six, so the largest scroll left is 0.
  EXPECT_EQ(w.scroll, 0);
}

// The numbers in the comments are positions in the recorded frames. Steps that must send nothing
// are proved by the total of seven, so adding a sending step shifts the numbers and the expected
// table.
TEST_F(PartyWindowTest, WhatItSends) {
  test::RequestRecorder rec(7);
  ASSERT_TRUE(rec.ready());
  use(rec.session());
  push(party(ME, {ME, 11, 12}, {20, 21, 22}));
  PartyWindow& w = open(true);
  auto& played = test::effect_audio(*app).played;
  played.clear();
  // A press on an applicant admits that applicant at once.
  wm->handle_event(press(row(w, 1)));  // 1: admit 21
  EXPECT_EQ(played, (std::vector<std::string>{"Button01"}));
  EXPECT_EQ(w.selected, 20u);  // the next one still listed
  click(w, "refuse");          // 2: refuse 20
  // 21 is still listed although already admitted, because only a push changes the list. The
  // selection goes to the first applicant other than the one just decided.
  EXPECT_EQ(w.selected, 21u);
  // The chosen applicant leaves before Confirm: nothing is sent for them.
  w.selected = 22;
  // No update runs before the click, so Confirm meets a selection that the session's party no
  // longer holds.
  push(party(ME, {ME, 11, 12}, {20}));
  click(w, "confirm");
  click(w, "confirm");  // 3: nothing chosen: the first, 20
  click(w, "clear");    // 4: clear
  w.open_list();
  wm->handle_event(press(button(w, "confirm")));  // released elsewhere: nothing
  wm->handle_event(release(row(w, 0)));
  // Returns the window to the member list, so the row presses below pick members instead of
  // admitting applicants.
  w.on_open();
  wm->update(0.0);
  wm->handle_event(press(row(w, 0)));  // the leader's own row
  click(w, "kick");
  wm->handle_event(press(row(w, 2)));
  push(party(ME, {ME, 11}, {}));  // 12 left before the click
  click(w, "promote");
  wm->handle_event(press(row(w, 1)));
  click(w, "kick");  // 5: kick 11
  push(party(ME, {ME, 11}, {}));
  wm->update(0.0);
  wm->handle_event(press(row(w, 1)));
  click(w, "promote");  // 6: transfer to 11
  click(w, "leave");    // 7: leave
  const auto got = rec.frames();
  // Must stop the test on a mismatch: the loop below indexes the expected table by the number of
  // frames received.
  ASSERT_EQ(got.size(), 7u);
  const auto body = [](std::initializer_list<std::uint32_t> words) {
    core::ByteWriter b;
    for (auto v : words) b.u32(v);
    return b.take();
  };
  const std::pair<std::pair<std::uint16_t, std::uint16_t>, core::Bytes> want[] = {
      {{ns::OP_WORLD, ns::SUB_PARTY_DECIDE}, body({21, ns::DECIDE_ACCEPT})},
      {{ns::OP_WORLD, ns::SUB_PARTY_DECIDE}, body({20, ns::DECIDE_REFUSE})},
      {{ns::OP_WORLD, ns::SUB_PARTY_DECIDE}, body({20, ns::DECIDE_ACCEPT})},
      {{ns::OP_WORLD, ns::SUB_PARTY_DECIDE}, body({0, ns::DECIDE_CLEAR})},
      {{ns::OP_WORLD, ns::SUB_PARTY_KICK}, body({11})},
      {{ns::OP_WORLD, ns::SUB_PARTY_TRANSFER}, body({11})},
      {{ns::OP_WORLD, ns::SUB_PARTY_LEAVE}, {}}};
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].key(), want[i].first) << i;
    EXPECT_EQ(got[i].body, want[i].second) << i;
  }
}

TEST_F(PartyWindowTest, KickAndPromoteSayWhomTheyWant) {
  test::PanelWorld world;
  Character me;
  me.id = ME;
  // The notices are read from a world, which the fixture's own manager is not given, so this one
  // replaces it before the window opens.
  wm = std::make_unique<WindowManager>(*app, me, &world);
  push(party(ME, {ME, 11}, {}));
  PartyWindow& w = open();
  struct Case {
    std::optional<int> row;
    std::string_view button, notice;
  };
  // The cases without a row come first: the window stays open throughout, and a row once pressed
  // would still be chosen for them.
  const Case cases[] = {{std::nullopt, "kick", PartyWindow::PICK_MEMBER},
                        {std::nullopt, "promote", PartyWindow::PICK_MEMBER},
                        {0, "kick", PartyWindow::NOT_YOURSELF},
                        {0, "promote", PartyWindow::NOT_YOURSELF}};
  for (const Case& c : cases) {
    // Overwrites the line left by the case before, which could otherwise pass for this one's
    // notice.
    world.notices.show("-");
    if (c.row) wm->handle_event(press(row(w, *c.row)));
    click(w, c.button);
    EXPECT_EQ(world.notices.line(), c.notice) << c.button << "," << c.row.value_or(-1);
  }
}

TEST_F(PartyWindowTest, GoldenImage) {
  push(party(ME, {ME, 11, 12, 13}, {20}));
  PartyWindow& w = open();
  wm->handle_event(press(row(w, 1)));
  // Member 11 is chosen and the pointer rests on 13, so the image covers a selected row and a
  // hovered one apart.
  wm->handle_event(test::motion(row(w, 3)));
  gfx::Surface s = gfx::make_surface({800, 600}, false);
  wm->draw(s.get());
  EXPECT_TRUE(test::matches_golden(s.get(), "party_window"));
}

}  // namespace
}  // namespace ks2::client::ui::panels
