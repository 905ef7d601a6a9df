// The real program under a virtual X server against the development server, continued:
// the quest window and the guard's trial, the chat window and a line typed in the world,
// the rebirth sage and a refused deletion, the Join Guild list, the bag's prompt items,
// a skill from the fight's list, a trade with the second player, and the guild windows
// (the applicant accepted, a member promoted).
#include "tests/tools/devserver_walk.h"

namespace ks2::test {
namespace {

// The guard's trial as a player takes it: the world (the road notes came by themselves),
// the guard's page, his trial accepted (his page changes to the trial's, naming the three
// suspects the server rolled), the quest window's Main rows, and in its Branch tab the
// trial's requirement with the same names.
TEST(DevServerRun, TheGuardsTrialIsAcceptedAndShownInThePageAndTheQuestWindow) {
  const fs::path binary = fs::path(KS2_TEST_BINARY_DIR).parent_path() / "ks2";
  if (const auto why = xvfb_missing(binary)) {
    WALK_CANNOT_RUN() << *why;
  }
  LogCapture log;
  DevWalk walk;
  // Sable stays away: in her party the character would walk behind her, off the guard's
  // page, whenever her script takes it in.
  walk.visitor = false;
  if (std::string why; !walk.start(why)) {
    WALK_CANNOT_RUN() << why;
  }
  // Log-in; the world; the guard; "I'll take the trial."; "I'll keep looking."; the
  // toolbar's book; the Branch tab; the trial's row (above the road notes); the book again;
  // Quit from Exit Game.
  walk.run(binary, ENTER + R"SH(shot 3.0
click_until_said 560 360 'shows page'
shot 1.0
click_until_said 200 296 "shows page 'trial'"
shot 1.0
xdotool mousemove --window "$wid" 200 314 click 1
sleep 0.5
xdotool mousemove --window "$wid" 660 570 click 1
shot 1.0
xdotool mousemove --window "$wid" 250 154 click 1
sleep 0.5
xdotool mousemove --window "$wid" 220 175 click 1
shot 1.0
xdotool mousemove --window "$wid" 660 570 click 1
sleep 0.5
)SH",
           "devserver-quest.1");
  const int status = walk.status;
  const std::string& out = walk.out;
  const auto& pics = walk.pics;

  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("quest notice: New quest: Notes of the Road"), std::string::npos) << out;
  EXPECT_NE(out.find("NPC 9002 (Guard Tomas) shows page 'post'"), std::string::npos) << out;
  std::vector<std::string> server_lines;
  for (const auto& l : log.lines()) server_lines.push_back(l.text);
  const auto said = [&](const std::string& text) {
    return std::any_of(server_lines.begin(), server_lines.end(),
                       [&](const std::string& l) { return l.find(text) != std::string::npos; });
  };
  EXPECT_TRUE(said("quest 7 accepted"));
  EXPECT_TRUE(said("quest 2 accepted"));
  // The world, the guard's page, the trial's page, the quest window, the trial's row:
  // drawn, each unlike the one before.
  ASSERT_EQ(pics.size(), 5u) << out;
  for (const auto& p : pics) ASSERT_TRUE(p);
  for (std::size_t i = 0; i < pics.size(); ++i)
    EXPECT_GT(lattice_colours(pics[i].get()), 20u) << "picture " << i;
  for (std::size_t i = 1; i < pics.size(); ++i) {
    EXPECT_GT(lattice_differences(pics[i].get(), pics[i - 1].get()), 20)
        << "picture " << i << " looks like the one before";
  }
}

// The chat window beside the game window: Sable's lines (a face, an item link, a whisper,
// a long line) and the server's clock show in it; a close request on its frame hides it,
// and the game screen then shows the transparent chat box instead.
TEST(DevServerRun, TheChatWindowStandsBesideTheGameAndHidesIntoTheBox) {
  const fs::path binary = fs::path(KS2_TEST_BINARY_DIR).parent_path() / "ks2";
  if (const auto why = xvfb_missing(binary)) {
    WALK_CANNOT_RUN() << *why;
  }
  if (!on_path("ffmpeg") || !on_path("python3")) {
    WALK_CANNOT_RUN() << "ffmpeg and python3 take the chat window's picture";
  }
  DevWalk walk;
  walk.options.visitor_after = std::chrono::milliseconds(500);
  if (std::string why; !walk.start(why)) {
    WALK_CANNOT_RUN() << why;
  }
  // The close request a window manager sends when the frame's close button is pressed.
  const fs::path close_py = walk.scratch.path() / "close.py";
  core::write_atomic(close_py, R"PY(import ctypes, sys
x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x.XFlush.argtypes = [ctypes.c_void_p]
class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5), ("pad", ctypes.c_long * 12)]
d = x.XOpenDisplay(None)
ev = ClientMessage()
ev.type = 33
ev.window = int(sys.argv[1])
ev.message_type = x.XInternAtom(d, b"WM_PROTOCOLS", 0)
ev.format = 32
ev.data[0] = x.XInternAtom(d, b"WM_DELETE_WINDOW", 0)
x.XSendEvent(d, ev.window, 0, 0, ctypes.byref(ev))
x.XFlush(d)
)PY");
  const fs::path chat_png = walk.scratch.path() / "chat.png";
  walk.run(binary,
           ENTER + R"SH(sleep 7.0
cw=$(xdotool search --name "^Thessil Chat$" | head -1)
echo "chat window: $cw"
eval $(xdotool getwindowgeometry --shell "$cw")
w=$WIDTH; [ $((X + w)) -gt 1280 ] && w=$((1280 - X))
ffmpeg -loglevel error -y -f x11grab -video_size ${w}x${HEIGHT} -i "$DISPLAY+$X,$Y" -frames:v 1 ")SH" +
               chat_png.string() + R"SH("
xdotool windowfocus --sync "$wid" >/dev/null 2>&1 || true
shot 0.5
python3 ")SH" + close_py.string() +
               R"SH(" "$cw"
sleep 1.0
xdotool windowfocus --sync "$wid" >/dev/null 2>&1 || true
shot 0.5
)SH",
           "devserver-chat.1");
  const int status = walk.status;
  const std::string& out = walk.out;
  const auto& pics = walk.pics;

  EXPECT_EQ(status, 0) << out;
  const auto chat = load_picture(chat_png);
  ASSERT_TRUE(chat) << out;
  EXPECT_EQ(chat->h, 600);
  EXPECT_GT(lattice_colours(chat.get()), 5u);
  ASSERT_EQ(pics.size(), 2u) << out;
  for (const auto& p : pics) ASSERT_TRUE(p);
  // The box stands in the lower left of the game screen once the window is hidden.
  EXPECT_GT(lattice_differences(pics[1].get(), pics[0].get(), SDL_Rect{4, 420, 380, 110}, 4), 50);
}

// A line typed in the world with a face goes to the server, comes back on Local with the
// bubble flag, and shows in the chat and in a box over the character.
TEST(DevServerRun, ALineTypedInTheWorldComesBackOverTheCharacter) {
  const fs::path binary = fs::path(KS2_TEST_BINARY_DIR).parent_path() / "ks2";
  if (const auto why = xvfb_missing(binary)) {
    WALK_CANNOT_RUN() << *why;
  }
  LogCapture log;
  DevWalk walk;
  walk.options.round_wait = std::chrono::milliseconds(14000);
  walk.options.visitor_after = std::nullopt;  // nobody else speaks
  if (std::string why; !walk.start(why)) {
    WALK_CANNOT_RUN() << why;
  }
  walk.run(binary, ENTER + R"SH(sleep 4.0
xdotool windowfocus --sync "$wid" >/dev/null 2>&1 || true
shot 0.5
xdotool type --delay 60 'hello #05'
xdotool key Return
shot 1.5
)SH",
           "devserver-say.1");
  const int status = walk.status;
  const std::string& out = walk.out;
  const auto& pics = walk.pics;

  EXPECT_EQ(status, 0) << out;
  ASSERT_EQ(pics.size(), 2u) << out;
  for (const auto& p : pics) ASSERT_TRUE(p);
  for (const auto& p : pics) EXPECT_GT(lattice_colours(p.get()), 20u);
  // The box over the character stands in the middle of the field.
  EXPECT_GT(lattice_differences(pics[1].get(), pics[0].get(), SDL_Rect{250, 150, 300, 200}, 4), 5);
  const std::vector<std::string> lines = exchange(log);
  const auto said = std::find_if(lines.begin(), lines.end(),
                                 [](const std::string& l) { return l.rfind("<- 0x0f/0x01", 0) == 0; });
  ASSERT_NE(said, lines.end()) << "the line never reached the server";
  EXPECT_NE(
      std::find_if(said, lines.end(), [](const std::string& l) { return l.rfind("-> 0x0f/0x02", 0) == 0; }),
      lines.end());
}

}  // namespace
}  // namespace ks2::test

namespace ks2::test {
namespace {

// The rebirth sage with the character standing just south of him: his page, the rebirth
// asked in the confirm box, Confirm (the server refuses: below the level cap) and the
// sage's page for that refusal, the world again with the live event's three spawns
// before the character, then the delete line, which the server refuses for the main
// character: the character stays in the world, told so.
TEST(DevServerRun, TheRebirthIsAskedAndRefusedAndARefusedDeletionKeepsTheCharacter) {
  const fs::path binary = fs::path(KS2_TEST_BINARY_DIR).parent_path() / "ks2";
  if (const auto why = xvfb_missing(binary)) {
    WALK_CANNOT_RUN() << *why;
  }
  LogCapture log;
  DevWalk walk;
  ASSERT_TRUE(place_before_start(walk.state.path(), 1001, 1, 1550, 1160));
  // Sable stays away: in her party the character would walk behind her, off the sage.
  walk.visitor = false;
  if (std::string why; !walk.start(why)) {
    WALK_CANNOT_RUN() << why;
  }
  // The sage stands 100 map pixels north of the character: his figure is above his feet.
  walk.run(binary, ENTER + R"SH(shot 3.0
xdotool mousemove --window "$wid" 400 160 click 1
shot 1.5
xdotool mousemove --window "$wid" 200 248 click 1
shot 1.0
xdotool mousemove --window "$wid" 336 332 click 1
shot 1.5
xdotool mousemove --window "$wid" 200 272 click 1
shot 1.0
xdotool mousemove --window "$wid" 400 160 click 1
sleep 1.5
xdotool mousemove --window "$wid" 200 296 click 1
sleep 1.0
xdotool mousemove --window "$wid" 200 248 click 1
shot 1.5
)SH",
           "devserver-walk.rebirth");
  if (const char* keep = std::getenv("KS2_KEEP_WALK_PICTURES")) {
    for (const fs::path& p : walk.shots.made())
      fs::copy_file(p, fs::path(keep) / p.filename(), fs::copy_options::overwrite_existing);
  }
  const int status = walk.status;
  const std::string& out = walk.out;
  const auto& pics = walk.pics;

  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("entered Amberfield (Map001) at (1550, 1160)"), std::string::npos) << out;
  EXPECT_NE(out.find("NPC 9012 (Sage Ithel) shows page 'desk'"), std::string::npos) << out;
  EXPECT_NE(out.find("the rebirth was refused (reason 1)"), std::string::npos) << out;
  EXPECT_NE(out.find("NPC 9012 (Sage Ithel) shows page 'young'"), std::string::npos) << out;
  EXPECT_NE(out.find("the server refused to delete character 1001"), std::string::npos) << out;
  EXPECT_EQ(out.find("logging off"), std::string::npos) << out;
  EXPECT_NE(out.find("ks2 exit 0"), std::string::npos) << out;
  // The world, the sage's page, the rebirth box, the refusal's page, the world with the
  // spawns, the world after the refused deletion with its notice.
  ASSERT_EQ(pics.size(), 6u) << out;
  for (const auto& p : pics) ASSERT_TRUE(p);
  for (std::size_t i = 0; i < pics.size(); ++i)
    EXPECT_GT(lattice_colours(pics[i].get()), 20u) << "picture " << i;
  for (std::size_t i = 1; i < pics.size(); ++i) {
    EXPECT_GT(lattice_differences(pics[i].get(), pics[i - 1].get()), 5)
        << "picture " << i << " looks like the one before";
  }
  const std::vector<std::string> expected = {"<- 0x04/0x46", "<- 0x05/0x1f", "-> 0x05/0x20", "<- 0x03/0x43",
                                             "-> 0x03/0x44"};
  const std::vector<std::string> lines = exchange(log);
  std::size_t at = 0;
  for (const std::string& line : lines) {
    if (at < expected.size() && line.rfind(expected[at], 0) == 0) ++at;
  }
  EXPECT_EQ(at, expected.size()) << "missing from the server's log in order: "
                                 << (at < expected.size() ? expected[at] : "");
  // The main character is still on the roster.
  EXPECT_TRUE(stored_character(walk.state.path(), 1001));
}

}  // namespace
}  // namespace ks2::test

namespace ks2::test {
namespace {

// The Join Guild window against the server: Clerk Odile's "Join a guild" opens it, its
// request for the list goes out, and the server's two guilds, listed as the guild rules
// list stored guilds, fill its rows.
TEST(DevServerRun, TheJoinGuildWindowListsTheServersGuilds) {
  const fs::path binary = fs::path(KS2_TEST_BINARY_DIR).parent_path() / "ks2";
  if (const auto why = xvfb_missing(binary)) {
    WALK_CANNOT_RUN() << *why;
  }
  LogCapture log;
  DevWalk walk;
  if (std::string why; !walk.start(why)) {
    WALK_CANNOT_RUN() << why;
  }
  // The world; a click on Clerk Odile (250 map pixels west and 70 south of the spawn); her
  // second line, "Join a guild"; the window with its rows; its close box.
  walk.run(binary, ENTER + R"SH(shot 3.0
xdotool mousemove --window "$wid" 150 345 click 1
sleep 1.5
xdotool mousemove --window "$wid" 190 272 click 1
shot 2.0
xdotool mousemove --window "$wid" 591 109 click 1
sleep 1.0
)SH",
           "devserver-walk.9");
  const int status = walk.status;
  const std::string& out = walk.out;
  const auto& pics = walk.pics;
  EXPECT_EQ(status, 0) << out;
  ASSERT_EQ(pics.size(), 2u) << out;
  for (const auto& p : pics) ASSERT_TRUE(p);
  const std::vector<std::string> lines = exchange(log);
  const auto has = [&](std::string_view mark) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.rfind(mark, 0) == 0; });
  };
  EXPECT_TRUE(has("<- 0x06/0x13")) << out;
  EXPECT_TRUE(has("-> 0x06/0x15")) << out;
  // The window stands over the world, and its first two rows carry their names' text.
  EXPECT_GT(lattice_differences(pics[0].get(), pics[1].get(), {186, 96, 427, 408}, 4), 3000);
  // Text in the first two rows: more change between neighbouring points there than in the
  // two empty rows below them.
  const auto busy = [&](SDL_Rect r) {
    SDL_Rect shifted = r;
    shifted.x += 1;
    int n = 0;
    for (int y = r.y; y < r.y + r.h; ++y)
      for (int x = r.x; x < r.x + r.w; ++x) {
        const auto a = client::gfx::pixel(pics[1].get(), x, y),
                   b = client::gfx::pixel(pics[1].get(), x + 1, y);
        n += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 90;
      }
    return n;
  };
  const SDL_Rect first_rows{186 + 29, 96 + 69, 349, 36}, empty_rows{186 + 29, 96 + 69 + 54, 349, 36};
  EXPECT_GT(busy(first_rows), busy(empty_rows) + 100) << busy(first_rows) << " vs " << busy(empty_rows);
}

}  // namespace
}  // namespace ks2::test

namespace ks2::test {
namespace {

// The bag's prompt items in the real program: the Equipment window (Ctrl+E) on the first
// page, the card of the socketed blade under the pointer, the Warden Flask used (its
// contents box, or its confirm box), then the Windseeker used (its Hurricane box). Each
// picture is drawn and unlike the one before.
TEST(DevServerRun, TheBagsPromptItemsShowTheirCardAndBoxes) {
  const fs::path binary = fs::path(KS2_TEST_BINARY_DIR).parent_path() / "ks2";
  if (const auto why = xvfb_missing(binary)) {
    WALK_CANNOT_RUN() << *why;
  }
  LogCapture log;
  DevWalk walk;
  if (std::string why; !walk.start(why)) {
    WALK_CANNOT_RUN() << why;
  }
  // Bag slots 8 (Windseeker), 10 (flask) and 11 (blade): the second row of the page, the
  // window at (210, 85), its grid at (43, 267) with a pitch of 40.
  walk.run(binary, ENTER + R"SH(shot 3.0
xdotool key ctrl+e
shot 1.0
xdotool mousemove --window "$wid" 471 410
shot 1.0
xdotool mousemove --window "$wid" 431 410 click 3
shot 1.5
xdotool key Escape
sleep 0.5
xdotool mousemove --window "$wid" 351 410 click 3
shot 1.0
xdotool key Escape
sleep 0.5
xdotool key ctrl+e
sleep 0.5
)SH",
           "devserver-items.1");
  const int status = walk.status;
  const std::string& out = walk.out;
  const auto& pics = walk.pics;

  EXPECT_EQ(status, 0) << out;
  ASSERT_EQ(pics.size(), 5u) << out;
  for (const auto& p : pics) ASSERT_TRUE(p);
  for (std::size_t i = 0; i < pics.size(); ++i)
    EXPECT_GT(lattice_colours(pics[i].get()), 20u) << "picture " << i;
  for (std::size_t i = 1; i < pics.size(); ++i) {
    EXPECT_GT(lattice_differences(pics[i].get(), pics[i - 1].get()), 100)
        << "picture " << i << " looks like the one before";
  }
  if (const char* keep = std::getenv("KS2_KEEP_WALK_SHOTS")) {
    for (const fs::path& p : walk.shots.made())
      fs::copy_file(p, fs::path(keep) / p.filename(), fs::copy_options::overwrite_existing);
  }
}

}  // namespace
}  // namespace ks2::test

namespace ks2::test {
namespace {

// The real program picks a skill from the fight's list and aims it at the dummy: the
// list shows, and the order goes out as a cast of Spark.
TEST(DevServerRun, APracticeFightIsFoughtWithASkillFromTheList) {
  const fs::path binary = fs::path(KS2_TEST_BINARY_DIR).parent_path() / "ks2";
  if (const auto why = xvfb_missing(binary)) {
    WALK_CANNOT_RUN() << *why;
  }
  LogCapture log;
  DevWalk walk;
  walk.options.round_wait = std::chrono::milliseconds(60000);
  walk.visitor = false;
  if (std::string why; !walk.start(why)) {
    WALK_CANNOT_RUN() << why;
  }
  // Log-in; the guard; "Fight the dummy."; SKILL; the first row; the dummy; a round.
  walk.run(binary, ENTER + R"SH(sleep 3.0
click_until_said 560 360 'shows page'
sleep 0.5
xdotool mousemove --window "$wid" 200 270 click 1
sleep 4.0
xdotool mousemove --window "$wid" 655 470 click 1
sleep 0.5
xdotool mousemove --window "$wid" 380 160 
shot 0.5
xdotool mousemove --window "$wid" 340 133 click 1
sleep 0.5
xdotool mousemove --window "$wid" 110 230 click 1
shot 8.0
sleep 45.0
xdotool key Escape
sleep 1.0
)SH",
           "devserver-skill.1");
  const int status = walk.status;
  const std::string& out = walk.out;
  const auto& pics = walk.pics;

  EXPECT_EQ(status, 0) << out;
  ASSERT_EQ(pics.size(), 2u) << out;
  for (const auto& p : pics) ASSERT_TRUE(p);
  for (std::size_t i = 0; i < pics.size(); ++i)
    EXPECT_GT(lattice_colours(pics[i].get()), 20u) << "picture " << i;
  EXPECT_GT(lattice_differences(pics[1].get(), pics[0].get()), 100) << "the cast round looks like the list";
  // The cast of the list's first skill on the dummy (the pack's first), which the battle
  // engine takes and plays.
  bool cast = false, refused = false, played = false;
  for (const std::string& line : exchange(log)) {
    cast = cast || (line.rfind("<- 0x0c/0x22", 0) == 0 && line.find(": command 6 at ") != std::string::npos &&
                    line.find(" skill 1,") != std::string::npos);
    refused = refused || line.rfind("-> 0x0c/0x25", 0) == 0;
    played = played ||
             (cast && line.rfind("-> 0x0c/0x23", 0) == 0 && line.find(", 0 event(s)") == std::string::npos);
  }
  EXPECT_TRUE(cast) << "no cast in the server's log";
  EXPECT_FALSE(refused) << "the cast was refused";
  EXPECT_TRUE(played) << "no round played the cast";
}

}  // namespace
}  // namespace ks2::test

namespace ks2::test {
namespace {

// A trade with Sable in the real program: her ask comes up in the talk box, Trade opens
// the trade window with her Gripesack and gold, a click stages the Red Potions, the
// check box offers and locks, she confirms and Confirm settles it: the window closes and
// the bag holds the Gripesack. Each picture is drawn and unlike the one before it.
TEST(DevServerRun, ATradeWithSableGoesThrough) {
  const fs::path binary = fs::path(KS2_TEST_BINARY_DIR).parent_path() / "ks2";
  if (const auto why = xvfb_missing(binary)) {
    WALK_CANNOT_RUN() << *why;
  }
  LogCapture log;
  DevWalk walk;
  walk.visitor = false;
  walk.options.trade_after = std::chrono::milliseconds(1500);
  if (std::string why; !walk.start(why)) {
    WALK_CANNOT_RUN() << why;
  }
  // The world with her ask (its box under the character's own name); Trade (the first
  // choice); the potions (bag cell 0 of the window at (256, 92)); the check box; Confirm.
  walk.run(binary, ENTER + R"SH(shot 4.0
xdotool mousemove --window "$wid" 190 418 click 1
shot 1.5
xdotool mousemove --window "$wid" 291 157 click 1
sleep 0.5
xdotool mousemove --window "$wid" 412 349 click 1
shot 1.5
xdotool mousemove --window "$wid" 470 370 click 1
xdotool mousemove --window "$wid" 700 500
shot 1.5
)SH",
           "devserver-trade.1");
  const int status = walk.status;
  const std::string& out = walk.out;
  const auto& pics = walk.pics;

  EXPECT_EQ(status, 0) << out;
  ASSERT_EQ(pics.size(), 4u) << out;
  for (const auto& p : pics) {
    ASSERT_TRUE(p);
    EXPECT_GT(lattice_colours(p.get()), 20u);
  }
  const SDL_Rect window{256, 92, 287, 400};
  EXPECT_GT(lattice_differences(pics[1].get(), pics[0].get(), window, 2), 100);
  EXPECT_GT(lattice_differences(pics[2].get(), pics[1].get(), window, 1), 0);
  EXPECT_GT(lattice_differences(pics[3].get(), pics[2].get(), window, 2), 100);
  EXPECT_TRUE(log.contains("Sable asks to trade", "ks2.devserver")) << out;
  EXPECT_TRUE(log.contains("the trade with Sable is settled", "ks2.devserver")) << out;
}

// A click mode and a social box in the real program: Ctrl+T turns trade mode on (the
// toolbar goes), Sable's trade ask arrives meanwhile and waits while the mode is on;
// Escape leaves the mode and the ask is posed in the talk box; Escape again says no.
TEST(DevServerRun, ATradeAskWaitsForTheClickModeToEnd) {
  const fs::path binary = fs::path(KS2_TEST_BINARY_DIR).parent_path() / "ks2";
  if (const auto why = xvfb_missing(binary)) {
    WALK_CANNOT_RUN() << *why;
  }
  LogCapture log;
  DevWalk walk;
  const auto tune = [](devserver::Options& o) {
    o.visitor_after.reset();
    o.trade_after = std::chrono::milliseconds(6000);
  };
  if (std::string why; !walk.start(why, tune)) {
    WALK_CANNOT_RUN() << why;
  }
  walk.run(binary, ENTER + R"SH(shot 3.0
xdotool mousemove --window "$wid" 400 200
xdotool key ctrl+t
shot 0.8
shot 5.0
xdotool key Escape
shot 1.0
xdotool key Escape
sleep 0.8
)SH",
           "devserver-trade-mode.1");
  const auto& pics = walk.pics;
  EXPECT_EQ(walk.status, 0) << walk.out;
  ASSERT_EQ(pics.size(), 4u) << walk.out;
  for (const auto& p : pics) {
    ASSERT_TRUE(p);
    EXPECT_GT(lattice_colours(p.get()), 20u);
  }
  // The toolbar goes with the mode; the ask waits while it is on, then its box shows.
  const SDL_Rect bottom{0, 400, 800, 200};
  EXPECT_GT(lattice_differences(pics[1].get(), pics[0].get(), bottom, 2), 100);
  const int waiting = lattice_differences(pics[2].get(), pics[1].get(), bottom, 2);
  const int posed = lattice_differences(pics[3].get(), pics[2].get(), bottom, 2);
  EXPECT_GT(posed, 100);
  EXPECT_LT(waiting * 4, posed);
  EXPECT_TRUE(log.contains("Sable asks to trade", "ks2.devserver")) << walk.out;
}

// The crystal's box in the real program: the practice fight's end brings a Magical
// Crystal's roll, which waits for the guard's page to close and then shows in the talk
// box; Escape closes it and sends no pick (only "Discard it." throws the roll away).
TEST(DevServerRun, TheFightsCrystalRollShowsAfterTheGuardsPageAndEscapeSendsNothing) {
  const fs::path binary = fs::path(KS2_TEST_BINARY_DIR).parent_path() / "ks2";
  if (const auto why = xvfb_missing(binary)) {
    WALK_CANNOT_RUN() << *why;
  }
  LogCapture log;
  DevWalk walk;
  const auto tune = [](devserver::Options& o) {
    o.visitor_after.reset();
    o.crystal_after_fight = true;
  };
  if (std::string why; !walk.start(why, tune)) {
    WALK_CANNOT_RUN() << why;
  }
  walk.run(binary,
           std::string(ENTER + R"SH(sleep 3.0
click_until_said 560 360 'shows page'
sleep 0.5
xdotool mousemove --window "$wid" 200 270 click 1
xdotool mousemove --window "$wid" 700 80
)SH") + until_said(BACK_FROM_THE_FIGHT, 90) +
               R"SH(shot 1.5
xdotool key Escape
shot 1.5
xdotool key Escape
shot 1.0
)SH",
           "devserver-crystal.1");
  const auto& pics = walk.pics;
  EXPECT_EQ(walk.status, 0) << walk.out;
  EXPECT_NE(walk.out.find("the fight is over: back in Amberfield"), std::string::npos) << walk.out;
  ASSERT_EQ(pics.size(), 3u) << walk.out;
  for (const auto& p : pics) {
    ASSERT_TRUE(p);
    EXPECT_GT(lattice_colours(p.get()), 20u);
  }
  const SDL_Rect box{100, 180, 600, 200};
  EXPECT_GT(lattice_differences(pics[1].get(), pics[0].get(), box, 2), 100);
  EXPECT_GT(lattice_differences(pics[2].get(), pics[1].get(), box, 2), 100);
  EXPECT_TRUE(log.contains("is dealt a Magical Crystal's roll", "ks2.accounts")) << walk.out;
  EXPECT_FALSE(log.contains("the crystal's roll is answered", "ks2.devserver")) << walk.out;
}

// The friends and mail windows as a player uses them: the toolbar's chat button shows
// Sable's waiting message first, then opens the friends panel (Sable online on the Buddy tab); her row opens
// the Send box and a typed line goes to her; the envelope opens the inbox; the gift letter opens and its
// Mails are taken; Reply opens the composer at her, and the letter is sent with one of them.
TEST(DevServerRun, FriendsAndMailAreUsedThroughTheirWindows) {
  const fs::path binary = fs::path(KS2_TEST_BINARY_DIR).parent_path() / "ks2";
  if (const auto why = xvfb_missing(binary)) {
    WALK_CANNOT_RUN() << *why;
  }
  LogCapture log;
  DevWalk walk;
  walk.visitor = false;
  if (std::string why; !walk.start(why)) {
    WALK_CANNOT_RUN() << why;
  }
  // The world; the chat button (her message), Escape and the button again (the panel at
  // (625, 80)); Sable's row; a line and Return;
  // the envelope (the inbox at (491, 90)); the first letter (the reader at (198, 90)); its
  // second slot; Reply (the composer at (8, 90)); a subject; Send; the windows closed.
  walk.run(binary, ENTER + R"SH(shot 4.0
xdotool mousemove --window "$wid" 777 572 click 1
shot 1.0
xdotool key Escape
sleep 0.4
xdotool mousemove --window "$wid" 777 572 click 1
shot 1.0
xdotool mousemove --window "$wid" 660 160 click 1
sleep 0.5
xdotool type --delay 40 "on my way"
shot 0.5
xdotool key Return
sleep 0.5
xdotool mousemove --window "$wid" 615 18 click 1
shot 1.0
xdotool mousemove --window "$wid" 531 165 click 1
shot 1.0
xdotool mousemove --window "$wid" 410 424 click 1
sleep 1.5
xdotool mousemove --window "$wid" 406 466 click 1
sleep 1.0
xdotool type --delay 40 "Thanks"
shot 0.5
xdotool mousemove --window "$wid" 206 438 click 1
sleep 1.5
xdotool mousemove --window "$wid" 700 300
shot 0.5
for k in 1 2 3 4 5 6; do xdotool key Escape; sleep 0.4; done
sleep 0.5
)SH",
           "devserver-mail.1");
  const int status = walk.status;
  const std::string& out = walk.out;
  const auto& pics = walk.pics;

  EXPECT_EQ(status, 0) << out;
  EXPECT_TRUE(log.contains("a friend message of character 1001 to Sable", "ks2.world")) << out;
  EXPECT_TRUE(log.contains("takes attachment 1 of letter 2", "ks2.serve")) << out;
  EXPECT_TRUE(log.contains("sends a letter to", "ks2.serve")) << out;
  EXPECT_TRUE(log.contains(": Re: For the road", "ks2.serve")) << out;
  // The world, Sable's waiting message (the chat button shows unread mail first), the
  // panel, the Send box, the inbox, the letter, the composer, the end: drawn, each unlike
  // the one before.
  ASSERT_EQ(pics.size(), 8u) << out;
  for (const auto& p : pics) ASSERT_TRUE(p);
  for (std::size_t i = 0; i < pics.size(); ++i)
    EXPECT_GT(lattice_colours(pics[i].get()), 20u) << "picture " << i;
  for (std::size_t i = 1; i < pics.size(); ++i) {
    EXPECT_GT(lattice_differences(pics[i].get(), pics[i - 1].get()), 20)
        << "picture " << i << " looks like the one before";
  }
}

}  // namespace
}  // namespace ks2::test

namespace ks2::test {
namespace {

// The guild windows against the server, where the character heads a guild with an
// applicant waiting: the toolbar's shield opens the guild window and the management
// window in front of it on the applicant; Accept takes her in; the Secretary's "Manage
// the ranks." opens the rank ladder; a Soldier picked and Promoted. Each picture is drawn
// and unlike the one before, and the server works both requests.
TEST(DevServerRun, TheGuildWindowsAcceptAnApplicantAndPromoteAMember) {
  const fs::path binary = fs::path(KS2_TEST_BINARY_DIR).parent_path() / "ks2";
  if (const auto why = xvfb_missing(binary)) {
    WALK_CANNOT_RUN() << *why;
  }
  LogCapture log;
  DevWalk walk;
  walk.options.visitor_after.reset();  // the character stays where it stands
  if (std::string why; !walk.start(why)) {
    WALK_CANNOT_RUN() << why;
  }
  // The shield at (703, 568); the management window at (175, 72): Accept at (238, 410);
  // two Escapes close both windows; the Secretary 130 map pixels north of the spawn, her
  // first line; the ladder at (175, 72): its fourth row (240, 201), Promote
  // (455, 409); Escape closes it.
  walk.run(binary, ENTER + R"SH(shot 3.0
xdotool mousemove --window "$wid" 703 568 click 1
shot 1.5
xdotool mousemove --window "$wid" 238 410 click 1
shot 1.5
xdotool key Escape
sleep 0.4
xdotool key Escape
sleep 0.4
xdotool mousemove --window "$wid" 400 140 click 1
sleep 2.5
xdotool mousemove --window "$wid" 190 254 click 1
shot 1.5
xdotool mousemove --window "$wid" 240 201 click 1
sleep 0.4
xdotool mousemove --window "$wid" 455 409 click 1
shot 1.5
xdotool key Escape
sleep 0.5
)SH",
           "devserver-guild.1");
  EXPECT_EQ(walk.status, 0) << walk.out;
  EXPECT_NE(walk.out.find("ks2 exit 0"), std::string::npos) << walk.out;
  const auto& pics = walk.pics;
  ASSERT_EQ(pics.size(), 5u) << walk.out;
  for (const auto& p : pics) ASSERT_TRUE(p);
  for (const auto& p : pics) EXPECT_GT(lattice_colours(p.get()), 20u);
  const SDL_Rect management{175, 72, 450, 455};
  EXPECT_GT(lattice_differences(pics[1].get(), pics[0].get(), management, 2), 100) << "no management window";
  EXPECT_GT(lattice_differences(pics[2].get(), pics[1].get(), management, 1), 0)
      << "the accept changed nothing";
  EXPECT_GT(lattice_differences(pics[3].get(), pics[2].get(), management, 2), 100) << "no rank ladder";
  EXPECT_GT(lattice_differences(pics[4].get(), pics[3].get(), management, 1), 0)
      << "the promotion changed nothing";
  EXPECT_TRUE(log.contains("guild request accept (9105) of character 1001: done", "ks2.serve")) << walk.out;
  EXPECT_TRUE(log.contains("guild request promote", "ks2.serve")) << walk.out;
}

}  // namespace
}  // namespace ks2::test
