// The real program under a virtual X server against the development server: the ticker's
// line crawls across the top of the field between the HUD's orb and its map plate, and
// stops short of the mail envelope standing in its strip, also after a zone change, beside
// an open window and with the chat window hidden and shown again.
#include <cstdlib>
#include <string>

#include "client/ui/ticker.h"
#include "core/files.h"
#include "core/json.h"
#include "tests/tools/devserver_walk.h"

namespace ks2::test {
namespace {

// The pixels of the ticker's own ink in rows 2 to 33 of a picture, between x0 and x1: the
// envelope stands at (599, 2, 32, 32); the strip, bound short of it, ends at 595.
int inked(SDL_Surface* s, int x0, int x1) {
  const Rgba ink{client::ui::ticker::INK.r, client::ui::ticker::INK.g, client::ui::ticker::INK.b, 255};
  int n = 0;
  for (int y = 2; y < 34; ++y)
    for (int x = x0; x < x1; ++x) n += client::gfx::pixel(s, x, y) == ink;
  return n;
}

// A step that waits, up to `seconds`, until the server has sent one ticker line more than
// it had when the step began (a line short enough to have crossed the strip before the
// next comes starts at once).
std::string until_next_line(int seconds = 60) {
  return "lines=$(logged_count '0x0f/0x04'); for i in $(seq " + std::to_string(seconds * 10) +
         "); do [ \"$(logged_count '0x0f/0x04')\" -gt \"$lines\" ] && break; sleep 0.1; done\n";
}

// A walk whose server pushes `line` on the ticker every 20 s: its announcements file named
// for the server's start and forgotten after.
struct TickerWalk {
  explicit TickerWalk(const std::string& line) {
    const core::Json texts_json{{"ticker", {{"every_seconds", 20}, {"lines", core::Json::array({line})}}}};
    core::write_atomic(texts.path() / "announcements.json", texts_json.dump());
    ::setenv("KS2_ANNOUNCEMENTS_PATH", (texts.path() / "announcements.json").c_str(), 1);
    walk.visitor = false;
  }
  ~TickerWalk() { ::unsetenv("KS2_ANNOUNCEMENTS_PATH"); }
  TickerWalk(const TickerWalk&) = delete;
  TickerWalk& operator=(const TickerWalk&) = delete;
  TempDir texts;
  DevWalk walk;
};

// A ticker line every 20 s; once the first has come, six pictures while it crawls leftwards
// from the strip's right end, the envelope (the character has letters) at (599, 2, 32, 32).
TEST(DevServerRun, TheTickersLineCrawlsBetweenTheOrbAndTheMapPlate) {
  const fs::path binary = fs::path(KS2_TEST_BINARY_DIR).parent_path() / "ks2";
  if (const auto why = xvfb_missing(binary)) {
    WALK_CANNOT_RUN() << *why;
  }
  LogCapture log;
  TickerWalk ticker("Duels in Brightwater tonight: come and watch the best fighters of the realm");
  DevWalk& walk = ticker.walk;
  if (std::string why; !walk.start(why)) {
    WALK_CANNOT_RUN() << why;
  }
  walk.run(binary, ENTER + R"SH(sleep 3.0
until_logged '0x0f/0x04' 60
shot 1.0
shot 2.0
shot 2.0
shot 2.0
shot 2.0
shot 2.0
)SH",
           "devserver-ticker.1");
  EXPECT_EQ(walk.status, 0) << walk.out;
  ASSERT_EQ(walk.pics.size(), 6u) << walk.out;
  int shown = 0;
  for (const auto& p : walk.pics) {
    ASSERT_TRUE(p);
    shown += inked(p.get(), client::ui::ticker::LEFT, 595);
    EXPECT_EQ(inked(p.get(), 599, 632), 0) << "the line runs over the envelope";
  }
  EXPECT_GT(shown, 0) << "the line never showed";
}

// The steps of a long session with a line in the strip each time: the Scroll of Towns to
// Harrowgate (a zone change, the bag left open beside the strip), then the chat window
// hidden (its box drawn on the field) and shown again. In every picture the line runs
// short of the envelope, which stands there all along.
TEST(DevServerRun, TheTickersLineStopsShortOfTheEnvelopeAcrossAZoneChangeAWindowAndTheChatHidden) {
  const fs::path binary = fs::path(KS2_TEST_BINARY_DIR).parent_path() / "ks2";
  if (const auto why = xvfb_missing(binary)) {
    WALK_CANNOT_RUN() << *why;
  }
  LogCapture log;
  TickerWalk ticker("Duels in Brightwater tonight: come and watch");
  DevWalk& walk = ticker.walk;
  if (std::string why; !walk.start(why)) {
    WALK_CANNOT_RUN() << why;
  }
  // The bag at its own place: the Scroll of Towns in its sixth cell at (471, 370); the
  // scroll's "Where to?" box names Harrowgate second, at (182, 273). The chat window's
  // diamond is the bar's first, at (35, 556); the keys go back to the game window after it.
  // Half a second after its push the line's head has not reached the bound yet (only an
  // unbound strip draws there); a second and a half later it runs left of it.
  const std::string three_shots = "shot 0.5\nshot 1.5\nshot 1.5\n";
  walk.run(binary,
           ENTER + "sleep 3.0\n" + until_next_line() + three_shots + R"SH(xdotool key ctrl+e
sleep 1.0
xdotool mousemove --window "$wid" 471 370 click 3
sleep 1.5
xdotool mousemove --window "$wid" 182 273 click 1
)SH" + until_said("entered Harrowgate") +
               until_next_line() + three_shots + R"SH(xdotool key Escape
sleep 0.5
xdotool mousemove --window "$wid" 35 556 click 1
xdotool windowfocus --sync "$wid"
)SH" + until_next_line() +
               three_shots + R"SH(xdotool mousemove --window "$wid" 35 556 click 1
xdotool windowfocus --sync "$wid"
)SH" + until_next_line() +
               three_shots,
           "devserver-ticker.2");
  EXPECT_EQ(walk.status, 0) << walk.out;
  EXPECT_NE(walk.out.find("entered Harrowgate"), std::string::npos) << walk.out;
  ASSERT_EQ(walk.pics.size(), 12u) << walk.out;
  for (std::size_t i = 0; i < walk.pics.size(); ++i) {
    SDL_Surface* p = walk.pics[i].get();
    ASSERT_TRUE(p);
    EXPECT_EQ(inked(p, 599, 632), 0) << "picture " << i << ": the line runs over the envelope";
  }
  // Each step's second picture holds the line.
  for (std::size_t i = 1; i < walk.pics.size(); i += 3)
    EXPECT_GT(inked(walk.pics[i].get(), client::ui::ticker::LEFT, 595), 0) << "picture " << i;
}

// The pixels of a stall's plate (its navy field: far bluer than red or green, and dark) in
// `box` of a picture.
int plate_ink(SDL_Surface* s, const SDL_Rect& box) {
  int n = 0;
  for (int y = std::max(0, box.y); y < std::min(s->h, box.y + box.h); ++y)
    for (int x = std::max(0, box.x); x < std::min(s->w, box.x + box.w); ++x) {
      const Rgba c = client::gfx::pixel(s, x, y);
      n += c.b > c.r + 25 && c.b > c.g + 15 && c.r + c.g + c.b < 250;
    }
  return n;
}

// The character stands at the top of Amberfield, so that Marlo (who walks in 320 east of it
// and opens her stall) stands with her plate in the ticker's strip: while the line's
// lettering crosses the plate, the plate is not drawn (no picture holds both there), and
// once the lettering has passed the plate is drawn again. Pictures every 1.5 s from the
// line's start.
TEST(DevServerRun, TheTickersLineNeverRunsThroughAStallsPlate) {
  const fs::path binary = fs::path(KS2_TEST_BINARY_DIR).parent_path() / "ks2";
  if (const auto why = xvfb_missing(binary)) {
    WALK_CANNOT_RUN() << *why;
  }
  LogCapture log;
  TickerWalk ticker("Welcome to the development world. #YElder Maren#E waits in Amberfield.");
  DevWalk& walk = ticker.walk;
  walk.place = DevWalk::Place{1, 80, 120};
  if (std::string why; !walk.start(why)) {
    WALK_CANNOT_RUN() << why;
  }
  std::string shots;
  for (int i = 0; i < 10; ++i) shots += "shot 1.5\n";
  walk.run(binary, ENTER + "sleep 3.0\nuntil_logged '0x0f/0x04' 60\n" + shots, "devserver-ticker.3");
  EXPECT_EQ(walk.status, 0) << walk.out;
  EXPECT_TRUE(log.contains("shop 'Marlo's Curios'", "ks2.accounts"));
  ASSERT_EQ(walk.pics.size(), 10u) << walk.out;
  for (const auto& p : walk.pics) ASSERT_TRUE(p);
  // The plate as the last picture shows it, the line's lettering gone past it to the left.
  SDL_Surface* last = walk.pics.back().get();
  SDL_Rect plate{800, 40, 0, 0};
  int right = -1, bottom = -1;
  // Right of the HUD's orb cluster (its bars are navy too) and short of the envelope.
  for (int y = 0; y < 40; ++y)
    for (int x = 200; x < 595; ++x)
      if (plate_ink(last, SDL_Rect{x, y, 1, 1}) > 0) {
        plate.x = std::min(plate.x, x);
        plate.y = std::min(plate.y, y);
        right = std::max(right, x);
        bottom = std::max(bottom, y);
      }
  ASSERT_GE(right, plate.x) << "no stall plate in the strip";
  plate.w = right - plate.x + 1;
  plate.h = bottom - plate.y + 1;
  EXPECT_GT(plate_ink(last, plate), plate.w * plate.h / 3);
  int crossed = 0;
  for (std::size_t i = 0; i + 1 < walk.pics.size(); ++i) {
    SDL_Surface* p = walk.pics[i].get();
    if (inked(p, plate.x, plate.x + plate.w) == 0) continue;
    ++crossed;
    EXPECT_EQ(plate_ink(p, plate), 0) << "picture " << i << ": the line runs through the plate";
  }
  EXPECT_GT(crossed, 0) << "the line never crossed the plate";
}

}  // namespace
}  // namespace ks2::test
