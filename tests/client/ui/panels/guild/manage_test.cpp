// The rank ladder on generated art: the rung counts, the row hits (drawn rows only), the
// scroll clamp, the selection across pushes, the press rules, the requests' bytes, the
// hand-over behind a question that checks again when answered, the close when no longer
// head, and the golden image.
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

class GuildManageTest : public ::testing::Test, public test::guild::GuildRig {
 protected:
  GuildManageWindow& open() { return GuildRig::open<GuildManageWindow>("guildmanage"); }
  void roster(net::Session& s, int members, std::uint32_t my_rank = 0) {
    push_state(s, 7, my_rank);
    auto ms = soldiers(100, members - 1);
    ms.insert(ms.begin(), member(ME, "Hero", my_rank));
    push_roster(s, 7, ms);
  }
  Rect button(std::string_view name) {
    for (const auto& b : GuildManageWindow::BUTTONS)
      if (b.name == name) return b.box;
    return {};
  }
};

TEST_F(GuildManageTest, RungCountsAndRowHits) {
  GuildManageWindow& w = open();
  EXPECT_EQ(w.rect, (Rect{175, 72, 450, 455}));
  wm->update(0.0);
  EXPECT_EQ(w._rank_lines().front(), "Guild Master  (0)");
  push_state(offline.s, 7, 0);
  auto ms = soldiers(100, 11);
  ms.insert(ms.begin(), member(ME, "Hero", 0));
  ms.push_back(member(300, "Odd", 9));  // a rank off the ladder: counted on no line
  push_roster(offline.s, 7, ms);
  wm->update(0.0);
  EXPECT_EQ(w._rank_lines(),
            (std::vector<std::string>{"Guild Master  (1)", "Leader  (0)", "Commander  (0)", "Senior  (0)",
                                      "Knight  (0)", "Warrior  (0)", "Soldier  (11)"}));
  const auto& rows = w.rows();
  ASSERT_EQ(rows.size(), 13u);
  const std::pair<Point, std::optional<std::uint32_t>> hits[] = {
      {{20, 66}, rows[0].id},    {{404, 84}, rows[1].id},   {{20, 245}, rows[9].id},
      {{20, 246}, std::nullopt}, {{20, 254}, std::nullopt}, {{14, 70}, std::nullopt},
      {{20, 300}, std::nullopt},  // the rank list
  };
  for (const auto& [p, want] : hits) EXPECT_EQ(w._row_at(p), want) << p.x << "," << p.y;
  w.scroll = 5;
  EXPECT_EQ(w._row_at({20, 84}), rows[6].id);
  // A click on the rank list or its arrows changes nothing.
  w.selected = rows[2].id;
  click(w, GuildManageWindow::RUP);
  click(w, GuildManageWindow::RDOWN);
  click(w, 30, 320);
  EXPECT_EQ(w.selected, rows[2].id);
  EXPECT_EQ(w.rank_scroll, 0);
}

TEST_F(GuildManageTest, ScrollClampsAndTheSelectionFollowsItsMember) {
  GuildManageWindow& w = open();
  const std::tuple<int, int, int> cases[] = {{12, 2, 2}, {11, 2, 1}, {10, 2, 0}, {1, 4, 0}};
  for (const auto& [n, scroll, want] : cases) {
    w.scroll = scroll;
    roster(offline.s, n);
    wm->update(0.0);
    EXPECT_EQ(w.scroll, want) << n;
  }
  roster(offline.s, 6);
  wm->update(0.0);
  wm->handle_event(press(at(w, 20, 66 + 3 * 18 + 2)));
  const auto picked = *w.selected;
  auto ms = soldiers(100, 5);
  ms.insert(ms.begin(), member(ME, "Hero", 0));
  for (auto& m : ms)
    if (m.id == picked) m.rank = 2;
  push_roster(offline.s, 7, ms);
  wm->update(0.0);
  EXPECT_EQ(w.selected, picked);
  EXPECT_EQ(w.rows()[1].id, picked);
  ms.erase(std::remove_if(ms.begin(), ms.end(), [&](const auto& m) { return m.id == picked; }), ms.end());
  push_roster(offline.s, 7, ms);
  wm->update(0.0);
  EXPECT_FALSE(w.selected);
}

TEST_F(GuildManageTest, ItClosesWhenNoLongerHead) {
  const std::pair<std::uint32_t, bool> ranks[] = {{0, true}, {1, true}, {2, false}, {6, false}};
  for (const auto& [rank, stays] : ranks) {
    open();
    roster(offline.s, 3, rank);
    wm->update(0.0);
    EXPECT_EQ(wm->is_open("guildmanage"), stays) << rank;
  }
}

TEST_F(GuildManageTest, PromoteDemoteAndTheHandOver) {
  test::RequestRecorder rec(4);
  ASSERT_TRUE(rec.ready());
  use(rec.session());
  net::Session& s = rec.session();
  GuildManageWindow& w = open();
  roster(s, 4);
  wm->update(0.0);
  const std::uint32_t target = w.rows()[2].id, other = w.rows()[3].id;
  // Nothing selected: the click sounds and nothing goes.
  click(w, button("promote"));
  w.selected = target;
  // Pressed on Promote, released on Demote: nothing; off and back again: sent.
  wm->handle_event(press(at(w, 255, 330)));
  wm->handle_event(release(at(w, 362, 330)));
  wm->handle_event(press(at(w, 255, 330)));
  wm->handle_event(motion(at(w, 100, 100)));
  wm->handle_event(release(at(w, 256, 331)));  // 1: promote
  click(w, button("demote"));                  // 2: demote
  // Transfer: the question names the member; Cancel sends nothing.
  click(w, button("transfer"));
  ASSERT_TRUE(wm->is_open("confirm"));
  auto& box = dynamic_cast<ConfirmWindow&>(*wm->get("confirm"));
  std::string asked;
  for (const auto& line : box._lines) asked += (asked.empty() ? "" : " ") + line;
  EXPECT_EQ(asked, "Hand the guild to " + w._selected_row()->name + "? You step down.");
  click(box, ConfirmWindow::CANCEL);
  wm->update(0.0);
  // Asked again, the selection moves before the answer: the asked member gets it.
  click(w, button("transfer"));
  w.selected = other;
  click(box, ConfirmWindow::CONFIRM);  // 3: transfer to target
  wm->update(0.0);
  // Asked for `other`; the member leaves before the answer: nothing goes.
  click(w, button("transfer"));
  auto ms = w.rows();
  ms.erase(std::remove_if(ms.begin(), ms.end(), [&](const auto& m) { return m.id == other; }), ms.end());
  push_roster(s, 7, ms);
  click(box, ConfirmWindow::CONFIRM);
  wm->update(0.0);
  // Asked again; the character is no longer head when it is answered: nothing goes.
  w.selected = target;
  click(w, button("transfer"));
  push_state(s, 7, 2);
  click(box, ConfirmWindow::CONFIRM);
  // Asked once more and answered after the session is gone: nothing, and no crash.
  push_state(s, 7, 0);
  open();
  wm->update(0.0);
  w.selected = target;
  click(w, button("transfer"));
  rig.probe->session->real_session = nullptr;
  click(box, ConfirmWindow::CONFIRM);
  use(s);
  EXPECT_TRUE(s.guild_request(guilds::ACTION_LIST, 0));  // 4: the end mark
  const auto got = rec.frames();
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].body, guilds::request_body(guilds::ACTION_PROMOTE, target));
  EXPECT_EQ(got[1].body, guilds::request_body(guilds::ACTION_DEMOTE, target));
  EXPECT_EQ(got[2].body, guilds::request_body(guilds::ACTION_TRANSFER, target));
  EXPECT_EQ(got[3].body, guilds::request_body(guilds::ACTION_LIST, 0));
}

TEST_F(GuildManageTest, GoldenImage) {
  GuildManageWindow& w = open();
  push_state(offline.s, 7, 0);
  std::vector<test::guild::Member> ms{member(ME, "Hero", 0), member(120, "Brannoch", 2, 7200),
                                      member(121, "Ysolde", 5), member(122, "Quill", 6, 90000)};
  ms[1].service = 12345;
  push_roster(offline.s, 7, ms);
  wm->update(0.0);
  wm->handle_event(press(at(w, 20, 66 + 3 + 1 * 18)));
  wm->handle_event(motion(at(w, 20, 66 + 3 + 2 * 18)));
  gfx::Surface s = gfx::make_surface({800, 600}, false);
  wm->draw(s.get());
  EXPECT_TRUE(test::matches_golden(s.get(), "guild_manage_window"));
  push_roster(offline.s, 7, {});
  wm->update(0.0);
  gfx::Surface e = gfx::make_surface({800, 600}, false);
  wm->draw(e.get());
  EXPECT_TRUE(test::matches_golden(e.get(), "guild_manage_window_empty"));
}

}  // namespace
}  // namespace ks2::client::ui::panels
