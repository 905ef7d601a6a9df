// The head's guild management window on generated art: the row hits (drawn rows only),
// both scroll clamps and the wheel under the pointer, the one selection across pushes and
// lists, the buttons' press rules, the requests' bytes, the last member's Quit behind a
// question, the portrait's frame index, the HUD's guild button and the golden image.
#include <gtest/gtest.h>

#include "client/gfx/surface.h"
#include "client/ui/panels/status/status.h"
#include "rules/guilds/wire.h"
#include "tests/support/golden.h"
#include "tests/support/guild_art.h"
#include "tests/support/request_recorder.h"

namespace ks2::client::ui::panels {
namespace {

using test::motion;
using test::press;
using test::release;
using test::guild::member;
using test::guild::push_roster;
using test::guild::push_state;
using test::guild::soldiers;
namespace guilds = rules::guilds;
using List = GuildManagementWindow::List;
using Key = GuildManagementWindow::Key;

class GuildManagementTest : public ::testing::Test, public test::guild::GuildRig {
 protected:
  GuildManagementWindow& open() { return GuildRig::open<GuildManagementWindow>("management"); }
  // A head with `members` members (the character first) and `applicants` applicants.
  void roster(net::Session& s, int members, int applicants, std::uint32_t my_rank = 0) {
    push_state(s, 7, my_rank);
    auto ms = soldiers(100, members - 1);
    ms.insert(ms.begin(), member(ME, "Hero", my_rank));
    push_roster(s, 7, ms, soldiers(900, applicants));
  }
  Point wheel_at(GuildManagementWindow& w, Point local, int notches) {
    wm->pointer = [&w, local] { return at(w, local.x, local.y); };
    Event e;
    e.type = EventType::MOUSEWHEEL;
    e.wheel = {0, notches};
    wm->handle_event(e);
    return local;
  }
};

TEST_F(GuildManagementTest, ItsFrameAndRegistryEntry) {
  GuildManagementWindow& w = open();
  EXPECT_EQ(w.rect, (Rect{175, 72, 450, 455}));
  EXPECT_EQ(w.scroll_extent(), (std::pair{0, 10}));
  EXPECT_EQ(w._app_extent(), (std::pair{0, 7}));
}

TEST_F(GuildManagementTest, RowHitsCoverTheDrawnRowsOnly) {
  GuildManagementWindow& w = open();
  roster(offline.s, 12, 3);
  wm->update(0.0);
  const auto& ms = w.rows(List::members);
  const auto& as = w.rows(List::applicants);
  ASSERT_EQ(ms.size(), 12u);
  EXPECT_EQ(ms.front().id, ME);  // the Guild Master heads the ladder
  const std::pair<Point, std::optional<Key>> hits[] = {
      {{230, 66}, Key{List::members, ms[0].id}},
      {{404, 83}, Key{List::members, ms[0].id}},
      {{230, 84}, Key{List::members, ms[1].id}},
      {{230, 245}, Key{List::members, ms[9].id}},
      {{230, 246}, std::nullopt},  // the strip under the tenth row
      {{230, 254}, std::nullopt},
      {{224, 70}, std::nullopt},
      {{405, 70}, std::nullopt},
      {{230, 294}, Key{List::applicants, as[0].id}},
      {{230, 330}, Key{List::applicants, as[2].id}},
      {{230, 348}, std::nullopt},  // below the last applicant
      {{230, 420}, std::nullopt},  // the strip under the seventh row
      {{100, 100}, std::nullopt},
  };
  for (const auto& [p, want] : hits) EXPECT_EQ(w._row_at(p), want) << p.x << "," << p.y;
  w.scroll = 2;
  EXPECT_EQ(w._row_at({230, 66}), (Key{List::members, ms[2].id}));
  EXPECT_EQ(w._row_at({230, 245}), (Key{List::members, ms[11].id}));
  // A press in the well under the last row selects nothing and is not consumed.
  push_roster(offline.s, 7, {member(ME, "Hero", 0)}, {});
  wm->update(0.0);
  w.selected = Key{List::members, ME};
  wm->handle_event(press(at(w, 230, 120)));
  EXPECT_EQ(w.selected, (Key{List::members, ME}));
}

TEST_F(GuildManagementTest, ScrollsClampToTheirLists) {
  GuildManagementWindow& w = open();
  struct Case {
    int members, applicants, scroll, app_scroll, want_scroll, want_app;
  };
  const Case cases[] = {
      {12, 9, 2, 2, 2, 2}, {11, 8, 2, 2, 1, 1},      {10, 7, 2, 2, 0, 0},
      {1, 0, 5, 5, 0, 0},  {30, 20, 99, 99, 20, 13},
  };
  for (const Case& c : cases) {
    w.scroll = c.scroll;
    w.app_scroll = c.app_scroll;
    roster(offline.s, c.members, c.applicants);
    wm->update(0.0);
    EXPECT_EQ(w.scroll, c.want_scroll) << c.members;
    EXPECT_EQ(w.app_scroll, c.want_app) << c.applicants;
  }
}

TEST_F(GuildManagementTest, TheWheelScrollsTheListUnderThePointer) {
  GuildManagementWindow& w = open();
  roster(offline.s, 30, 20);
  wm->update(0.0);
  const std::tuple<Point, int, int, int> turns[] = {
      // (window-local pointer, notches, member scroll, applicant scroll) after the turn
      {{300, 300}, -1, 0, 3},  // over the approval well
      {{412, 375}, -1, 0, 6},  // over AUP
      {{412, 399}, -1, 0, 9},  // over ADOWN
      {{300, 100}, -1, 3, 9},  // over the member well
      {{50, 200}, -1, 6, 9},   // over the value boxes
      {{80, 405}, -1, 9, 9},   // over Quit
      {{300, 300}, 5, 9, 0},   // back up, held at the top
  };
  for (const auto& [p, notches, want_scroll, want_app] : turns) {
    wheel_at(w, p, notches);
    EXPECT_EQ(w.scroll, want_scroll) << p.x << "," << p.y;
    EXPECT_EQ(w.app_scroll, want_app) << p.x << "," << p.y;
  }
  // The approval arrows take a press each, consumed at the top as well.
  EXPECT_TRUE(wm->handle_event(press(at(w, 412, 375))));
  EXPECT_EQ(w.app_scroll, 0);
  EXPECT_TRUE(wm->handle_event(press(at(w, 412, 399))));
  EXPECT_EQ(w.app_scroll, 1);
}

TEST_F(GuildManagementTest, OneSelectionAcrossPushesAndLists) {
  GuildManagementWindow& w = open();
  roster(offline.s, 5, 2);
  wm->update(0.0);
  auto& played = test::effect_audio(*app).played;
  played.clear();
  wm->handle_event(press(at(w, 230, 66 + 2 * 18 + 3)));
  const Key picked = *w.selected;
  EXPECT_EQ(picked.list, List::members);
  wm->handle_event(press(at(w, 230, 66 + 2 * 18 + 3)));  // again: selected again, sounded again
  EXPECT_EQ(played, (std::vector<std::string>{"Button01", "Button01"}));
  // Promoted elsewhere: the same character stays selected at its new place.
  auto ms = soldiers(100, 4);
  ms.insert(ms.begin(), member(ME, "Hero", 0));
  for (auto& m : ms)
    if (m.id == picked.id) m.rank = 2;
  push_roster(offline.s, 7, ms, soldiers(900, 2));
  wm->update(0.0);
  EXPECT_EQ(w.selected, picked);
  EXPECT_EQ(w._selected_row()->rank, 2u);
  // Now an applicant under the same id: not the member any more, so nothing is selected.
  ms.erase(std::remove_if(ms.begin(), ms.end(), [&](const auto& m) { return m.id == picked.id; }), ms.end());
  push_roster(offline.s, 7, ms, {member(picked.id, "Again")});
  EXPECT_EQ(w._selected_row(), nullptr);  // looked up in the selected list only
  wm->update(0.0);
  EXPECT_FALSE(w.selected);
  // open_approval picks the first applicant in push order; without applicants, nothing.
  w.app_scroll = 3;
  w.open_approval();
  EXPECT_EQ(w.selected, (Key{List::applicants, picked.id}));
  EXPECT_EQ(w.app_scroll, 0);
  push_roster(offline.s, 7, ms, {});
  w.open_approval();
  EXPECT_FALSE(w.selected);
  // Reopening clears the selection and both scrolls.
  w.selected = Key{List::members, ME};
  w.scroll = 1;
  open();
  EXPECT_FALSE(w.selected);
  EXPECT_EQ(w.scroll, 0);
  EXPECT_EQ(w._version, -1);
}

TEST_F(GuildManagementTest, TheRosterIsSortedOncePerVersion) {
  GuildManagementWindow& w = open();
  roster(offline.s, 40, 5);
  const std::size_t before = w.roster_.sorts();
  gfx::Surface s = gfx::make_surface({800, 600}, false);
  for (int i = 0; i < 5; ++i) {
    wm->update(0.0);
    wm->draw(s.get());
    w._row_at({230, 70});
  }
  EXPECT_EQ(w.roster_.sorts(), before + 1);
  push_roster(offline.s, 7, soldiers(100, 3));
  wm->update(0.0);
  wm->draw(s.get());
  EXPECT_EQ(w.roster_.sorts(), before + 2);
}

TEST_F(GuildManagementTest, LeavingTheGuildClosesIt) {
  open();
  roster(offline.s, 3, 0);
  wm->update(0.0);
  EXPECT_TRUE(wm->is_open("management"));
  push_state(offline.s, 0);
  wm->update(0.0);
  EXPECT_FALSE(wm->is_open("management"));
  // No session at all: the first update closes it too.
  rig.probe->session->real_session = nullptr;
  open();
  wm->update(0.0);
  EXPECT_FALSE(wm->is_open("management"));
}

TEST_F(GuildManagementTest, WhatEachButtonSends) {
  test::RequestRecorder rec(6);
  ASSERT_TRUE(rec.ready());
  use(rec.session());
  net::Session& s = rec.session();
  GuildManagementWindow& w = open();
  roster(s, 4, 3);
  wm->update(0.0);
  const auto& B = GuildManagementWindow::BUTTONS;
  const auto box = [&](std::string_view name) {
    for (const auto& b : B)
      if (b.name == name) return b.box;
    return Rect{};
  };
  const auto& ms = w.rows(List::members);
  const std::uint32_t member_id = ms[1].id, other_member = ms[2].id;
  const std::uint32_t applicant = w.rows(List::applicants)[0].id, applicant2 = w.rows(List::applicants)[1].id;
  // Press on Accept, release on Reject: nothing, and the release is not consumed.
  w.selected = Key{List::applicants, applicant};
  wm->handle_event(press(at(w, box("accept").x + 3, box("accept").y + 3)));
  EXPECT_EQ(w.pressed, "accept");
  EXPECT_TRUE(w._button_at({box("reject").x + 3, box("reject").y + 3}) == "reject");
  wm->handle_event(release(at(w, box("reject").x + 3, box("reject").y + 3)));
  EXPECT_FALSE(w.pressed);
  // A release with no press before it sends nothing.
  wm->handle_event(release(at(w, box("accept").x + 3, box("accept").y + 3)));
  // Accept and Remove on the wrong list send nothing and keep the selection.
  click(w, box("remove"));
  click(w, box("demote"));
  EXPECT_EQ(w.selected, (Key{List::applicants, applicant}));
  click(w, box("accept"));  // 1: accept
  EXPECT_FALSE(w.selected);
  w.selected = Key{List::applicants, applicant2};
  click(w, box("reject"));  // 2: reject
  EXPECT_FALSE(w.selected);
  w.selected = Key{List::members, member_id};
  click(w, box("accept"));
  click(w, box("demote"));  // 3: demote, selection kept
  EXPECT_EQ(w.selected, (Key{List::members, member_id}));
  // The member leaves before the window takes the push in: Remove sends nothing.
  auto gone = w.rows(List::members);
  gone.erase(std::remove_if(gone.begin(), gone.end(), [&](const auto& m) { return m.id == member_id; }),
             gone.end());
  push_roster(s, 7, gone, soldiers(900, 3));
  click(w, box("remove"));
  w.selected = Key{List::members, other_member};
  click(w, box("remove"));  // 4: remove
  EXPECT_FALSE(w.selected);
  click(w, box("quit"));  // 5: quit, one click while others remain
  EXPECT_FALSE(wm->is_open("confirm"));
  // An id past what the request holds is refused by the session, not thrown.
  EXPECT_FALSE(s.guild_request(guilds::ACTION_ACCEPT, -1));
  EXPECT_NO_THROW(s.guild_request(guilds::ACTION_ACCEPT, std::int64_t{1} << 40));
  EXPECT_TRUE(s.guild_request(guilds::ACTION_LIST, 0));  // 6: the recorder's end mark
  const auto got = rec.frames();
  ASSERT_EQ(got.size(), 6u);
  const core::Bytes want[] = {guilds::request_body(guilds::ACTION_ACCEPT, applicant),
                              guilds::request_body(guilds::ACTION_REJECT, applicant2),
                              guilds::request_body(guilds::ACTION_DEMOTE, member_id),
                              guilds::request_body(guilds::ACTION_REMOVE, other_member),
                              guilds::request_body(guilds::ACTION_QUIT, 0),
                              guilds::request_body(guilds::ACTION_LIST, 0)};
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].key(), std::make_pair(net::session::OP_GUILD, net::session::SUB_GUILD_REQUEST)) << i;
    EXPECT_EQ(got[i].body, want[i]) << i;
  }
}

TEST_F(GuildManagementTest, TheLastMembersQuitIsAskedFirst) {
  test::RequestRecorder rec(2);
  ASSERT_TRUE(rec.ready());
  use(rec.session());
  GuildManagementWindow& w = open();
  roster(rec.session(), 1, 0);
  wm->update(0.0);
  EXPECT_TRUE(w._quit_disbands());
  const Rect quit = GuildManagementWindow::BUTTONS[4].box;
  click(w, quit);
  ASSERT_TRUE(wm->is_open("confirm"));
  auto& box = dynamic_cast<ConfirmWindow&>(*wm->get("confirm"));
  // Cancel sends nothing; asked again and confirmed, the Quit goes out once.
  click(box, ConfirmWindow::CANCEL);
  wm->update(0.0);
  EXPECT_FALSE(wm->is_open("confirm"));
  click(w, quit);
  click(box, ConfirmWindow::CONFIRM);
  wm->update(0.0);
  EXPECT_FALSE(wm->is_open("confirm"));
  // A Leader with a member beside: one click.
  roster(rec.session(), 2, 0, 1);
  EXPECT_FALSE(w._quit_disbands());
  click(w, quit);
  EXPECT_FALSE(wm->is_open("confirm"));
  const auto got = rec.frames();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].body, guilds::request_body(guilds::ACTION_QUIT, 0));
  EXPECT_EQ(got[1].body, guilds::request_body(guilds::ACTION_QUIT, 0));
}

TEST(GuildManagementPortrait, TheFrameIndexIsClampedIn64Bits) {
  struct Case {
    std::uint32_t cls, gender, reborn;
    std::int64_t frames;
    std::optional<std::int64_t> want;
  };
  const Case cases[] = {
      {0, 0, 0, 16, 0},
      {3, 1, 0, 16, 7},
      {3, 1, 1, 16, 15},
      {3, 1, 1, 8, 7},
      {2, 0, 2, 15, 4},
      {9, 0, 0, 16, 15},
      {0xFFFFFFFFu, 0xFFFFFFFFu, 1, 16, 15},
      {1, 0, 0, 1, 0},
      {1, 0, 0, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    GuildManagementWindow::Member m;
    m.cls = c.cls;
    m.gender = c.gender;
    m.reborn = c.reborn;
    EXPECT_EQ(GuildManagementWindow::head_index(m, c.frames), c.want)
        << c.cls << "," << c.gender << "," << c.frames;
  }
}

TEST_F(GuildManagementTest, TheGuildButtonOpensTheApprovalWhileApplicantsWait) {
  roster(offline.s, 3, 2);
  guild_button(*wm, offline.s.guild_applicants_waiting());
  ASSERT_EQ(wm->order(), (std::vector<std::string>{"guild", "management"}));
  auto& w = dynamic_cast<GuildManagementWindow&>(*wm->get("management"));
  EXPECT_EQ(w.selected, (Key{List::applicants, 900}));
  wm->close_all();
  // Nobody waiting: the button toggles the guild window alone.
  roster(offline.s, 3, 0);
  guild_button(*wm, offline.s.guild_applicants_waiting());
  EXPECT_EQ(wm->order(), (std::vector<std::string>{"guild"}));
  guild_button(*wm, offline.s.guild_applicants_waiting());
  EXPECT_TRUE(wm->order().empty());
}

TEST_F(GuildManagementTest, GoldenImage) {
  GuildManagementWindow& w = open();
  push_state(offline.s, 7, 0);
  std::vector<test::guild::Member> ms{member(ME, "Hero", 0), member(120, "Brannoch", 2, 7200),
                                      member(121, "Ysolde", 5), member(122, "Quill", 6, 90000)};
  ms[1].contribute = 1234567;
  ms[1].service = 12345;
  push_roster(offline.s, 7, ms, {member(900, "Wren"), member(901, "Tamsin")});
  wm->update(0.0);
  wm->handle_event(press(at(w, 230, 66 + 3 + 1 * 18)));  // Brannoch, a Commander
  wm->handle_event(motion(at(w, 230, 66 + 3 + 2 * 18)));
  gfx::Surface s = gfx::make_surface({800, 600}, false);
  wm->draw(s.get());
  EXPECT_TRUE(test::matches_golden(s.get(), "guild_management_window"));
  // An empty roster: "Nobody." and "No applicants.".
  push_roster(offline.s, 7, {}, {});
  wm->update(0.0);
  gfx::Surface e = gfx::make_surface({800, 600}, false);
  wm->draw(e.get());
  EXPECT_TRUE(test::matches_golden(e.get(), "guild_management_window_empty"));
}

}  // namespace
}  // namespace ks2::client::ui::panels
