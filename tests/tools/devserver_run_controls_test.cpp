// Controls of the real program against the development server, each played through its
// window: the teller's PIN box, the item mall's Buy with the world's one currency, the
// roster's create panel, and a watched fight's seat.
#include <cstdlib>
#include <set>

#include "client/screens/char_select.h"
#include "rules/install/battle_bar.h"
#include "tests/tools/devserver_walk.h"
#include "tools/devserver/characters.h"

namespace ks2::test {
namespace {

fs::path program() {
  return fs::path(KS2_TEST_BINARY_DIR).parent_path() / "ks2";
}

// How many times the program's output holds `words`.
std::size_t said_times(const std::string& out, std::string_view words) {
  std::size_t n = 0;
  for (std::size_t at = out.find(words); at != std::string::npos; at = out.find(words, at + 1)) ++n;
  return n;
}

// The distinct colours inside `area` of `s`.
std::size_t colours_in(SDL_Surface* s, SDL_Rect area) {
  std::set<std::uint32_t> seen;
  for (int y = area.y; y < area.y + area.h; ++y) {
    for (int x = area.x; x < area.x + area.w; ++x) {
      const Rgba p = client::gfx::pixel(s, x, y);
      seen.insert(std::uint32_t{p.r} << 16 | std::uint32_t{p.g} << 8 | p.b);
    }
  }
  return seen.size();
}

// The pixels of `s` inside `area` that are near white (the ink of the panel's text).
int white_in(SDL_Surface* s, SDL_Rect area) {
  int n = 0;
  for (int y = area.y; y < area.y + area.h; ++y) {
    for (int x = area.x; x < area.x + area.w; ++x) {
      const Rgba p = client::gfx::pixel(s, x, y);
      n += p.r >= 200 && p.g >= 200 && p.b >= 200;
    }
  }
  return n;
}

// The development character's Gold Ingots as the stopped server in `state` left them.
std::int64_t gold_ingots(const fs::path& state) {
  devserver::ServerCore core(test_core(state));
  devserver::open_dev_account(core);
  return core.call([&] {
    const std::string id = devserver::dev_identity(core);
    return core.characters().record(id, ZAREDIR)->value("gold_ingots", std::int64_t{-1});
  });
}

// The text of `log`'s first line of `logger` that holds `words`, or empty.
std::string logged_line(const LogCapture& log, std::string_view words, std::string_view logger) {
  for (const auto& l : log.lines()) {
    if (l.logger == logger && l.text.find(words) != std::string::npos) return l.text;
  }
  return {};
}

// Teller Ada (320, 380 from the spawn) and her fourth line, "Add a PIN.": the PIN typed
// twice. Her first line, "Open my Vault.": the server asks for the PIN and "Enter your PIN"
// comes up. While it is up, a press on the teller and one where her first line stood: the
// box is modal and takes every press, so the Vault cannot be chosen again through the
// window, and the box stays the one it was. The PIN typed and Return: the Vault opens.
// Pictures: the PIN box, the box after the presses, the Vault (beside the Equipment
// window: both closed for the way out).
TEST(DevServerRun, TheTellersPinBoxStaysOneAndTheVaultOpensAfterThePin) {
  const fs::path binary = program();
  if (const auto why = xvfb_missing(binary)) {
    WALK_CANNOT_RUN() << *why;
  }
  DevWalk walk;
  walk.visitor = false;
  LogCapture log;
  if (std::string why; !walk.start(why)) {
    WALK_CANNOT_RUN() << why;
  }
  walk.run(binary, ENTER + R"SH(sleep 3.0
xdotool mousemove --window "$wid" 320 380 click 1
sleep 2.5
xdotool mousemove --window "$wid" 200 320 click 1
sleep 1.0
xdotool type --delay 60 1234
xdotool key Return
sleep 0.5
xdotool type --delay 60 1234
xdotool key Return
sleep 1.5
xdotool mousemove --window "$wid" 320 380 click 1
sleep 2.5
xdotool mousemove --window "$wid" 200 248 click 1
xdotool mousemove --window "$wid" 700 560
shot 1.5
xdotool mousemove --window "$wid" 320 380 click 1
sleep 1.5
xdotool mousemove --window "$wid" 200 248 click 1
xdotool mousemove --window "$wid" 700 560
shot 1.5
xdotool type --delay 60 1234
xdotool key Return
shot 2.0
xdotool key Escape
sleep 0.5
xdotool key Escape
sleep 0.5
)SH",
           "devserver-controls.1");
  EXPECT_EQ(walk.status, 0) << walk.out;
  EXPECT_TRUE(log.contains("bank: id=1001 PIN set", "ks2.accounts")) << walk.out;
  // The teller's page opened twice, the Vault chosen once: the presses while the box was
  // up reached neither the teller nor her page.
  EXPECT_EQ(said_times(walk.out, "NPC 216 (Teller Ada) shows page 'desk'"), 2u) << walk.out;
  EXPECT_EQ(said_times(walk.out, "bank job vault at NPC 216"), 1u) << walk.out;
  ASSERT_EQ(walk.pics.size(), 3u) << walk.out;
  for (const auto& p : walk.pics) ASSERT_TRUE(p);
  // The box, then the same box: no talk page came up over the field around it.
  const SDL_Rect box{260, 247, 279, 105}, page_top{100, 185, 600, 55};
  EXPECT_GT(lattice_differences(walk.pics[0].get(), walk.pics[2].get(), box, 5), 100);
  EXPECT_LT(lattice_differences(walk.pics[1].get(), walk.pics[0].get(), page_top, 5), 40);
  EXPECT_LT(lattice_differences(walk.pics[1].get(), walk.pics[0].get(), box, 5), 10);
  // The Vault after the PIN: the server opened the visit on the second of two unlocks.
  EXPECT_GT(lattice_differences(walk.pics[2].get(), walk.pics[1].get(), {0, 80, 260, 300}, 5), 100);
  int unlocks = 0;
  for (const auto& l : log.lines()) unlocks += l.text == "bank action 1 of character 1001";
  EXPECT_EQ(unlocks, 2);
  EXPECT_FALSE(log.contains("the Vault (action 1) of character 1001 refused", "ks2.serve"));
  const std::vector<std::string> expected = {
      "<- 0x07/0x57 bank request", "-> 0x07/0x58 bank state",  // the PIN set
      "<- 0x07/0x57 bank request", "-> 0x07/0x58 bank state",  // the Vault asks for the PIN
      "<- 0x07/0x57 bank request", "-> 0x07/0x58 bank state",  // the PIN: the visit opens
  };
  EXPECT_EQ(missing_in_order(log, expected), "") << "missing from the server's log in order";
}

// The money hex opens the item mall; its first row (the Red Potion) and Buy: the world's
// one currency goes straight to "How many?"; 2 typed and Return buys two, paid in Gold
// Ingots. Pictures: the row picked, the count box, the mall after the purchase.
TEST(DevServerRun, TheMallsBuyGoesStraightToTheCountAndPaysInGoldIngots) {
  const fs::path binary = program();
  if (const auto why = xvfb_missing(binary)) {
    WALK_CANNOT_RUN() << *why;
  }
  DevWalk walk;
  walk.visitor = false;
  LogCapture log;
  if (std::string why; !walk.start(why)) {
    WALK_CANNOT_RUN() << why;
  }
  walk.run(binary, ENTER + R"SH(sleep 3.0
xdotool mousemove --window "$wid" 756 57 click 1
sleep 1.0
xdotool mousemove --window "$wid" 180 185 click 1
xdotool mousemove --window "$wid" 700 560
shot 0.5
xdotool mousemove --window "$wid" 524 434 click 1
xdotool mousemove --window "$wid" 700 560
shot 1.0
xdotool type --delay 60 2
xdotool key Return
shot 1.5
xdotool key Escape
sleep 0.5
)SH",
           "devserver-controls.2");
  EXPECT_EQ(walk.status, 0) << walk.out;
  ASSERT_EQ(walk.pics.size(), 3u) << walk.out;
  for (const auto& p : walk.pics) ASSERT_TRUE(p);
  // The count box over the mall, gone after Return; the balance field changed.
  const SDL_Rect box{260, 247, 279, 105}, balance{137 + 363, 85 + 224, 116, 20};
  EXPECT_GT(lattice_differences(walk.pics[1].get(), walk.pics[0].get(), box, 5), 100);
  EXPECT_GT(lattice_differences(walk.pics[2].get(), walk.pics[1].get(), box, 5), 100);
  EXPECT_GT(lattice_differences(walk.pics[2].get(), walk.pics[0].get(), balance, 1), 0);
  // Two bought, in Gold Ingots; the store holds what the entry's 500 leave.
  const std::string bought = logged_line(log, "buy_mall_item: id=1001 2 x ", "ks2.accounts");
  ASSERT_FALSE(bought.empty()) << walk.out;
  const auto at = bought.find(" for "), end = bought.find(" gold_ingots");
  ASSERT_NE(end, std::string::npos) << bought;
  const std::int64_t paid = std::stoll(bought.substr(at + 5, end - at - 5));
  EXPECT_GT(paid, 0) << bought;
  EXPECT_EQ(gold_ingots(walk.state.path()), 500 - paid) << bought;
}

// The roster's "n" opens the create panel: its description, each line of the role text
// cut to its first characters, none wrapped; Return with the name blank sends nothing,
// says why in the log and nothing on the screen. Escape closes the panel, and the first
// character enters for the way out. Pictures: the panel, the panel after Return.
TEST(DevServerRun, TheCreatePanelShowsItsDescriptionAndABlankNameSaysNothingOnScreen) {
  const fs::path binary = program();
  if (const auto why = xvfb_missing(binary)) {
    WALK_CANNOT_RUN() << *why;
  }
  DevWalk walk;
  walk.visitor = false;
  LogCapture log;
  if (std::string why; !walk.start(why)) {
    WALK_CANNOT_RUN() << why;
  }
  walk.run(binary, R"SH(xdotool key n
shot 1.0
xdotool key Return
shot 1.0
xdotool key Escape
sleep 0.5
)SH" + ENTER + "sleep 1.0\n",
           "devserver-controls.3");
  EXPECT_EQ(walk.status, 0) << walk.out;
  EXPECT_NE(walk.out.find("no character created: the name is blank"), std::string::npos) << walk.out;
  EXPECT_FALSE(log.contains("0x03/0x0e create character", "ks2.devserver"));
  ASSERT_EQ(walk.pics.size(), 2u) << walk.out;
  for (const auto& p : walk.pics) ASSERT_TRUE(p);
  // Under the name field: nothing before Return (no hint), nothing after it (no message).
  using client::screens::charselect::NICK_RECT;
  const SDL_Rect under{NICK_RECT.x - 10, NICK_RECT.y + NICK_RECT.h + 2, 320,
                       600 - NICK_RECT.y - NICK_RECT.h - 2};
  EXPECT_EQ(lattice_differences(walk.pics[1].get(), walk.pics[0].get(), under, 1), 0);
  EXPECT_EQ(white_in(walk.pics[0].get(), under), 0);
  EXPECT_LT(colours_in(walk.pics[1].get(), under), 80u) << "text under the name field";
  // The world's role text: "A development stand-in of this class.", "Strong and steady.",
  // "Role 0 of the generated world.": three rows, the first and the last cut, none wrapped
  // onto a row of its own.
  using client::screens::charselect::DESCRIPTION_STEP;
  using client::screens::charselect::PREVIEW_RECT;
  for (int row = 0; row < 6; ++row) {
    const SDL_Rect band{PREVIEW_RECT.x, PREVIEW_RECT.y + 52 + DESCRIPTION_STEP * row, PREVIEW_RECT.w,
                        DESCRIPTION_STEP};
    if (row < 3) {
      EXPECT_GT(white_in(walk.pics[0].get(), band), 20) << "description row " << row;
    } else {
      EXPECT_EQ(white_in(walk.pics[0].get(), band), 0) << "description row " << row;
    }
  }
}

// The guard's fourth line, "Let me watch a bout.": Recruit Ada's fight, watched. Its first
// round waits ten seconds, so that the seat is seen before any blow: no banner asks for a
// command and the bar shows no command buttons. Esc leaves it, before the bout's first
// round, on the server's answer. Pictures: the watched field, the world again.
TEST(DevServerRun, AWatchedFightAsksForNoCommandAndEscLeavesIt) {
  const fs::path binary = program();
  if (const auto why = xvfb_missing(binary)) {
    WALK_CANNOT_RUN() << *why;
  }
  DevWalk walk;
  walk.visitor = false;
  LogCapture log;
  if (std::string why;
      !walk.start(why, [](devserver::Options& o) { o.round_wait = std::chrono::milliseconds(10000); })) {
    WALK_CANNOT_RUN() << why;
  }
  walk.run(binary,
           ENTER + R"SH(sleep 3.0
xdotool mousemove --window "$wid" 560 360 click 1
)SH" + until_said("(Guard Tomas) shows page", 30) +
               R"SH(sleep 1.0
xdotool mousemove --window "$wid" 200 320 click 1
until_logged '-> 0x0c/0x2b'
xdotool mousemove --window "$wid" 700 300
shot 2.5
xdotool key Escape
)SH" + until_said(BACK_FROM_THE_FIGHT, 30) +
               R"SH(shot 1.0
)SH",
           "devserver-controls.4");
  EXPECT_EQ(walk.status, 0) << walk.out;
  EXPECT_NE(walk.out.find("the fight begins: 2 fighters, watched"), std::string::npos) << walk.out;
  ASSERT_EQ(walk.pics.size(), 2u) << walk.out;
  for (const auto& p : walk.pics) ASSERT_TRUE(p);
  SDL_Surface* seat = walk.pics[0].get();
  // No banner over the field: the top strip is the sky alone, without the banner's line.
  int strip_line = 0;
  for (int x = 0; x < 800; ++x) {
    const Rgba p = client::gfx::pixel(seat, x, 25);
    strip_line += std::abs(p.r - 86) < 16 && std::abs(p.g - 62) < 16 && std::abs(p.b - 140) < 16;
  }
  EXPECT_LT(strip_line, 40) << "a banner over the watched field";
  EXPECT_LE(colours_in(seat, {0, 0, 800, 28}), 4u) << "a banner over the watched field";
  // The bar's command buttons, the character's row and the pet's: each covered in one colour.
  namespace bar = rules::install::battle;
  for (const bool pet_row : {false, true}) {
    for (const bar::Button& b : pet_row ? bar::PET_BUTTONS : bar::BUTTONS) {
      const SDL_Rect r{b.x, bar::BAR_Y + (pet_row ? bar::PET_BUTTON_Y : bar::BUTTON_Y), bar::BUTTON_W,
                       bar::BUTTON_H};
      EXPECT_EQ(colours_in(seat, r), 1u) << "a command button at (" << r.x << ", " << r.y << ")";
    }
  }
  // Esc asked the server to stop watching, before the bout's first round, and the world is back.
  EXPECT_NE(walk.out.find(BACK_FROM_THE_FIGHT), std::string::npos) << walk.out;
  EXPECT_EQ(missing_in_order(log, {"-> 0x0c/0x2b watch mark", "-> 0x0c/0x21 fight start",
                                   "<- 0x03/0xa6 SUB_PVP_WATCH", "-> 0x0c/0x2b watch mark"}),
            "")
      << "missing from the server's log in order";
  EXPECT_FALSE(log.contains("-> 0x0c/0x23", "ks2.devserver")) << "a round of the bout played";
  // The server's mark ended the watch: the program did not wait out its own bound.
  EXPECT_NE(walk.out.find("the server ended the watch; leaving the watched fight"), std::string::npos)
      << walk.out;
  EXPECT_EQ(walk.out.find("the server did not end the watched fight"), std::string::npos) << walk.out;
  EXPECT_GT(lattice_differences(walk.pics[1].get(), seat), 100) << "the world is not back";
}

}  // namespace
}  // namespace ks2::test
