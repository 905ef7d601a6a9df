// The member's guild window on generated art: the information request at each opening,
// the nine fields and their defaults, the out-of-guild view, the board's scroll clamp,
// Manage's press rules and the golden image.
#include <gtest/gtest.h>

#include "client/gfx/surface.h"
#include "rules/guilds/wire.h"
#include "tests/support/golden.h"
#include "tests/support/guild_art.h"
#include "tests/support/request_recorder.h"

namespace ks2::client::ui::panels {
namespace {

using test::motion;
using test::press;
using test::release;
using test::guild::push_state;

// Drives the guild window through a guild state put into an offline session. push_state changes
// that session, wm->update lets the open window read it, and the checks then look at the window's
// fields, so a check made before the update would still see the old state. The request test swaps
// in a recorded session instead.
class GuildWindowTest : public ::testing::Test, public test::guild::GuildRig {
 protected:
  GuildWindow& open() { return GuildRig::open<GuildWindow>("guild"); }
  std::vector<std::string> board(int n) {
    std::vector<std::string> out;
    for (int i = 1; i <= n; ++i) out.push_back("Line " + std::to_string(i));
    return out;
  }
};

TEST_F(GuildWindowTest, FieldsAndTheOutOfGuildView) {
  GuildWindow& w = open();
  EXPECT_EQ(w.rect, (Rect{411, 85, 376, 440}));
  wm->update(0.0);
  EXPECT_FALSE(w.guild);
  EXPECT_EQ(w.field_texts(), (std::array<std::string, 9>{}));
  push_state(offline.s, 7, 3, {"Welcome"});
  wm->update(0.0);
  EXPECT_EQ(w.field_texts(), (std::array<std::string, 9>{"Amber Wardens", "Tomlin", "Tomlin", "1,200,000",
                                                         "3", "50,000", "2000", "4", "1500"}));
  EXPECT_EQ(w.message, (std::vector<std::string>{"Welcome"}));
  // A state of guild 0 is the out-of-guild view, whatever it carries.
  push_state(offline.s, 0);
  wm->update(0.0);
  EXPECT_FALSE(w.guild);
  EXPECT_TRUE(w.message.empty());
}

TEST_F(GuildWindowTest, TheBoardScrollsWithinItsLines) {
  GuildWindow& w = open();
  push_state(offline.s, 7, 3, board(10));
  wm->update(0.0);
  // Ten lines against seven visible rows leave 10 - 7 = 3 as the largest scroll. One notch already
  // reaches it, so the second has nowhere to go.
  EXPECT_EQ(w.scroll_extent(), (std::pair{10, 7}));
  // The wheel event is given no position, so the pointer hook is what puts the cursor over the
  // board.
  wm->pointer = [&] { return at(w, 100, 300); };
  Event wheel;
  wheel.type = EventType::MOUSEWHEEL;
  wheel.wheel = {0, -1};
  wm->handle_event(wheel);
  EXPECT_EQ(w.scroll, 3);
  wm->handle_event(wheel);
  EXPECT_EQ(w.scroll, 3);  // the largest
  // Five lines fit in the seven rows, so the update must pull the old scroll of 3 back to 0.
  push_state(offline.s, 7, 3, board(5));
  wm->update(0.0);
  EXPECT_EQ(w.scroll, 0);
  // Reopening shows the first line and reads the state although nothing moved.
  push_state(offline.s, 7, 3, board(10));
  wm->update(0.0);
  w.scroll = 2;
  open();
  EXPECT_EQ(w.scroll, 0);
  // No update has run since the reopening, so the version still holds the value that makes the
  // next update read the state again.
  EXPECT_EQ(w._version, -1);
}

TEST_F(GuildWindowTest, ManageOpensTheManagementWindowOnAWholeClick) {
  GuildWindow& w = open();
  // No state is pushed here, so Manage is tested in the out-of-guild view.
  wm->update(0.0);
  const Point manage = at(w, 30, 410), away = at(w, 200, 420);
  struct Case {
    Point down, up;
    bool opens;
  };
  const Case cases[] = {{manage, away, false}, {away, manage, false}, {manage, manage, true}};
  for (const Case& c : cases) {
    // Closing first makes is_open tell about this case's click alone.
    wm->close("management");
    wm->handle_event(press(c.down));
    wm->handle_event(release(c.up));
    EXPECT_EQ(wm->is_open("management"), c.opens) << c.down.x << "->" << c.up.x;
  }
}

TEST_F(GuildWindowTest, EachOpeningAsksForTheGuild) {
  test::RequestRecorder rec(2);
  ASSERT_TRUE(rec.ready());
  // The recorded session must be in place before the first opening, or that request would be
  // missed.
  use(rec.session());
  open();
  wm->close("guild");
  open();
  const auto got = rec.frames();
  ASSERT_EQ(got.size(), 2u);
  for (const auto& f : got) {
    EXPECT_EQ(f.key(), std::make_pair(net::session::OP_GUILD, net::session::SUB_GUILD_INFO));
    EXPECT_EQ(f.body, (core::Bytes{0, 0, 0, 0}));
  }
}

TEST_F(GuildWindowTest, GoldenImage) {
  GuildWindow& w = open();
  // Nine lines overflow the seven rows, so the image shows a board cut off after its first seven.
  push_state(offline.s, 7, 0, board(9));
  wm->update(0.0);
  wm->handle_event(motion(at(w, 30, 410)));  // Manage's hover frame
  gfx::Surface s = gfx::make_surface({800, 600}, false);
  wm->draw(s.get());
  EXPECT_TRUE(test::matches_golden(s.get(), "guild_window"));
}

}  // namespace
}  // namespace ks2::client::ui::panels
