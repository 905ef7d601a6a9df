// The party window in the real program under a virtual X server: the account's second
// character leads Sable's party with Wren waiting to join; Alt+T opens the window on the
// applicant list, and a press on Wren's row admits her at once.
#include "tests/tools/devserver_walk.h"
#include "tools/devserver/visitor.h"

namespace ks2::test {
namespace {

// The roster's second character; the party window (Alt+T, at (235, 120)) on its list;
// the press on the first applicant's row (window-local (40, 73)); the list after it.
// Pictures: the list with Wren, the list once the server has taken her in.
TEST(DevServerRun, APressOnAnApplicantAdmitsHer) {
  const fs::path binary = fs::path(KS2_TEST_BINARY_DIR).parent_path() / "ks2";
  if (const auto why = xvfb_missing(binary)) {
    WALK_CANNOT_RUN() << *why;
  }
  DevWalk walk;
  LogCapture log;
  if (std::string why;
      !walk.start(why, [](devserver::Options& o) { o.visitor_after = std::chrono::milliseconds(1000); })) {
    WALK_CANNOT_RUN() << why;
  }
  walk.run(binary, R"SH(xdotool key Down
sleep 0.3
xdotool key Return
sleep 4.0
xdotool key alt+t
shot 1.0
xdotool mousemove --window "$wid" 275 193 click 1
xdotool mousemove --window "$wid" 600 300
shot 1.5
xdotool key Escape
sleep 0.5
)SH",
           "devserver-party.1");
  EXPECT_EQ(walk.status, 0) << walk.out;
  ASSERT_EQ(walk.pics.size(), 2u) << walk.out;
  for (const auto& p : walk.pics) ASSERT_TRUE(p);
  EXPECT_GT(lattice_differences(walk.pics[1].get(), walk.pics[0].get(), SDL_Rect{253, 188, 258, 18}, 1), 20)
      << "Wren's row is gone from the list";
  EXPECT_EQ(missing_in_order(log, {"<- 0x03/0x62"}), "") << walk.out;
  EXPECT_TRUE(log.contains("character " + std::to_string(devserver::APPLICANT_ID) + " joins the party of"))
      << walk.out;
}

}  // namespace
}  // namespace ks2::test
