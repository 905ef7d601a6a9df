// A whole evening of play across a server restart, with the real program under a virtual
// X server: log in, create a character, enter as it, talk to the guard and win his fight
// with the orders the client sends, the experience and gold shown in the system-message
// box, walk off, quit; then the server is started again on the same state folder and a
// player logs in to find the character, its level and its place as they were.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "client/gfx/surface.h"
#include "tests/tools/devserver_players.h"
#include "tests/tools/devserver_walk.h"

namespace ks2::test {
namespace {

using namespace std::chrono_literals;

// Pixels of the system messages' green lines in their box over the toolbar's right end.
int message_green(SDL_Surface* s) {
  int n = 0;
  for (int y = 380; y < 529; ++y) {
    for (int x = 602; x < 792; ++x) {
      const client::gfx::Rgba p = client::gfx::pixel(s, x, y);
      n += p.r <= 20 && p.g >= 230 && p.b <= 20;
    }
  }
  return n;
}

// Makes `file` once the server's log shows a fight's end sent: the walk's script waits on
// it, for a fight takes as many rounds as it needs.
std::jthread fight_end_file(const LogCapture& log, const fs::path& file) {
  return file_when_logged(log, "-> 0x0c/0x24 fight end", file);
}

TEST(DevServerRun, ANewCharacterWinsAFightWalksOffAndIsAsItWasAfterTheServerRestarts) {
  const fs::path binary = fs::path(KS2_TEST_BINARY_DIR).parent_path() / "ks2";
  if (const auto why = xvfb_missing(binary)) {
    WALK_CANNOT_RUN() << *why;
  }
  DevWalk walk;
  LogCapture log;
  devserver::Options options{{}, {}, 0, std::chrono::milliseconds(60000)};
  options.visitor_after.reset();
  if (std::string why; !walk.start(why, options)) {
    WALK_CANNOT_RUN() << why;
  }
  // The roster's "n" opens the create panel: the name typed and sent; the new character
  // stands last on the roster, Up from the first reaches it. In the world: the guard (160
  // map pixels east and 90 south of the spawn), "Fight the dummy.", the countdown's and
  // gauge's own attacks to the win, the world again with the fight's lines; a click on
  // open ground to the west walks the character off, and the way out saves where it stands.
  const fs::path over = walk.scratch.path() / "fight-over";
  const std::jthread watch = fight_end_file(log, over);
  walk.run(binary,
           R"SH(xdotool key n
sleep 0.5
xdotool type --delay 60 Kestrel
xdotool key Return
sleep 2.0
xdotool key Up
shot 0.3
)SH" + ENTER + R"SH(sleep 3.0
shot 0.2
click_until_said 560 360 'shows page'
sleep 0.5
xdotool mousemove --window "$wid" 200 270 click 1
for i in $(seq 1500); do [ -e ")SH" +
               over.string() + R"SH(" ] && break; sleep 0.1; done
sleep 6.0
xdotool key Escape
shot 0.5
xdotool mousemove --window "$wid" 230 300 click 1
sleep 3.0
)SH",
           "devserver-restart.1");

  EXPECT_EQ(walk.status, 0) << walk.out;
  EXPECT_NE(walk.out.find("entered Amberfield (Map001) at (900, 950)"), std::string::npos) << walk.out;
  EXPECT_NE(walk.out.find("the fight is over: back in Amberfield"), std::string::npos) << walk.out;
  ASSERT_EQ(walk.pics.size(), 3u) << walk.out;
  for (const auto& p : walk.pics) ASSERT_TRUE(p);
  // The roster with the new character picked, the world before the fight, the world after
  // it: the settlement's experience and the level's line in the message box.
  EXPECT_GT(lattice_differences(walk.pics[1].get(), walk.pics[0].get()), 100) << "the world did not open";
  const int before = message_green(walk.pics[1].get()), after = message_green(walk.pics[2].get());
  EXPECT_GT(after, before + 100) << "the fight's experience and gold are not shown: " << before << " against "
                                 << after;
  const std::vector<std::string> expected = {
      "<- 0x03/0x0e create character", "-> 0x03/0x07 character list", "select character",
      "-> 0x0c/0x21 fight start",      "-> 0x0c/0x24 fight end",      "location save"};
  EXPECT_EQ(missing_in_order(log, expected), "") << "missing from the server's log in order";

  // The level and experience the battle engine's settlement of the win left in the store.
  const auto settled = [&] {
    devserver::ServerCore store(test_core(walk.state.path()));
    std::optional<std::pair<std::int64_t, std::int64_t>> out;
    for (const devserver::Hero& h : devserver::dev_characters(store)) {
      if (h.name != "Kestrel") continue;
      const core::Json c =
          store.call([&] { return store.characters().find_character_by_id(core::Json(h.id))->record; });
      out = std::pair(c.value("level", std::int64_t{0}), c.value("exp", std::int64_t{0}));
    }
    return out;
  };
  const auto won = settled();
  ASSERT_TRUE(won.has_value());
  EXPECT_GT(won->second, 0) << "the win's experience";
  // The server again on the same state: the character stands where the program left it,
  // at the level and with the experience the win gave.
  auto server = std::make_unique<devserver::DevServer>(walk.options);
  headless::Player p(player_options(*server));
  p.connect();
  p.log_in();
  const client::net::session::Character kestrel = p.enter("Kestrel");
  EXPECT_EQ(kestrel.level, static_cast<std::uint32_t>(won->first));
  EXPECT_EQ(p.map(), devserver::SPAWN_MAP);
  EXPECT_NE(p.spot(), (headless::Spot{devserver::SPAWN_X, devserver::SPAWN_Y})) << "the walk was not kept";
  const headless::Spot spot = p.spot();
  p.quit();
  server.reset();
  EXPECT_EQ(settled(), won);
  const auto kept = stored_character(walk.state.path(), kestrel.id);
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(spot, (headless::Spot{kept->x, kept->y}));
}

// The last spot the program saved, from the server's log ("<- 0x03/0x40 location save
// (12 bytes): map 1 at (x, y)"), or nothing.
std::optional<std::array<std::uint32_t, 3>> last_save(const LogCapture& log) {
  std::optional<std::array<std::uint32_t, 3>> out;
  for (const std::string& line : exchange(log)) {
    if (line.rfind("<- 0x03/0x40", 0) != 0) continue;
    std::array<std::uint32_t, 3> at{};
    if (std::sscanf(line.c_str() + line.find("map "), "map %u at (%u, %u)", &at[0], &at[1], &at[2]) == 3)
      out = at;
  }
  return out;
}

// The whole way through the program's own windows: the log-in screen's Register (account,
// e-mail, password twice), the log-in that follows refused until the e-mail is verified (its
// message box over the verification form dismissed with a key, as a player would), the
// code the server mailed (read from its outbox) typed into the form, the password typed again, the empty
// roster's create panel, the world, a walk into a wild pack that the battle engine fights to a win with the
// countdown's own attack, the fight's experience and gold in the message box, the way out. The server again
// on the same state: the account logs in and its character has the level, gold and place the store held when
// the program quit, the place being the last one the program saved.
TEST(DevServerRun, ARegisteredAccountsNewCharacterWinsAWildFightAndIsAsItWasAfterTheServerRestarts) {
  const fs::path binary = fs::path(KS2_TEST_BINARY_DIR).parent_path() / "ks2";
  if (const auto why = xvfb_missing(binary)) {
    WALK_CANNOT_RUN() << *why;
  }
  const WildField field;
  DevWalk walk;
  LogCapture log;
  if (std::string why; !start_wild_walk(walk, why)) {
    WALK_CANNOT_RUN() << why;
  }
  const fs::path over = walk.scratch.path() / "fight-over";
  const std::jthread watch = fight_end_file(log, over);
  // The menu's Start, the information and server screens; Register (104, 500) and its
  // four fields; the verification form that follows, the code and the password; the empty roster's
  // create panel, the roster once the name is sent; the one character entered; a click 230 map pixels
  // north-east on open grass (the pack is met after 100); the end awaited; the world.
  walk.status =
      run_walk(walk.scratch.path(), binary, walk.shots,
               R"SH(xdotool mousemove --window "$wid" 700 314 click 1
sleep 1.0
xdotool key Return
sleep 1.0
xdotool key Return
until_logged '-> 0x00/0x03 hello echo'
sleep 1.5
xdotool mousemove --window "$wid" 104 500 click 1
sleep 0.8
xdotool type --delay 40 kestrel1
xdotool key Return
xdotool type --delay 40 kestrel1@example.com
xdotool key Return
xdotool type --delay 40 Kestrel-road-1
xdotool key Return
xdotool type --delay 40 Kestrel-road-1
xdotool key Return
until_logged '-> 0x10/0x02'
sleep 2.0
xdotool key BackSpace
sleep 0.5
xdotool type --delay 60 "$(sed -n 's/^Code: *//p' ')SH" +
                   (walk.state.path() / devserver::OUTBOX_DIR).string() +
                   R"SH('/*-verify.txt | tail -n 1)"
xdotool key Return
until_logged '-> 0x10/0x06'
sleep 1.0
xdotool type --delay 40 Kestrel-road-1
xdotool key Return
until_logged '-> 0x03/0x07 character list'
sleep 2.5
xdotool type --delay 60 Kestrel
xdotool key Return
sleep 2.0
shot 0.5
)SH" + ENTER + R"SH(sleep 3.0
shot 0.2
xdotool mousemove --window "$wid" 560 100 click 1
for i in $(seq 1500); do [ -e ")SH" +
                   over.string() + R"SH(" ] && break; sleep 0.1; done
shot 6.0
)SH" + QUIT,
               walk.out,
               walk_env(walk.world.path(), *walk.server, walk.scratch.path(), "devserver-register.1"),
               {"--server", "dev"});
  for (const fs::path& pic : walk.shots.made()) walk.pics.push_back(load_picture(pic));
  walk.server.reset();

  EXPECT_EQ(walk.status, 0) << walk.out;
  EXPECT_EQ(missing_in_order(log, {"<- 0x10/0x01", "-> 0x10/0x02", "<- 0x10/0x05", "-> 0x10/0x06",
                                   "<- 0x10/0x03 log-in by password", "<- 0x03/0x0e create character",
                                   "select character", "-> 0x0c/0x21 fight start",
                                   "-> 0x0c/0x24 fight end (64 bytes): mode 1", "-> 0x0d/0x04 gold"}),
            "")
      << walk.out;
  ASSERT_EQ(walk.pics.size(), 3u) << walk.out;
  for (const auto& pic : walk.pics) ASSERT_TRUE(pic);
  const int before = message_green(walk.pics[1].get()), after = message_green(walk.pics[2].get());
  EXPECT_GT(after, before + 100) << "the fight's experience and gold are not shown: " << before << " against "
                                 << after;

  // What the store held when the program quit.
  std::optional<devserver::Hero> kept;
  std::int64_t gold = 0;
  {
    devserver::ServerCore core(test_core(walk.state.path()));
    core.call([&] {
      if (const auto found = core.characters().find_character_by_name("Kestrel")) {
        kept = devserver::stored_hero(core.characters(), found->identity, found->record);
        gold = found->record.value("gold", std::int64_t{0});
      }
    });
  }
  ASSERT_TRUE(kept.has_value()) << "Kestrel is not in the store";
  EXPECT_GT(gold, 0) << "the fight's gold is not in the store";
  const auto saved = last_save(log);
  ASSERT_TRUE(saved.has_value()) << "the program saved no spot";
  EXPECT_EQ((std::array<std::uint32_t, 3>{kept->map, kept->x, kept->y}), *saved);
  EXPECT_NE(*saved,
            (std::array<std::uint32_t, 3>{devserver::SPAWN_MAP, devserver::SPAWN_X, devserver::SPAWN_Y}));

  // The server again: the account logs in; the character comes back as it was.
  devserver::DevServer server(walk.options);
  headless::Options who = player_options(server);
  who.account = "kestrel1";
  who.password = "Kestrel-road-1";
  headless::Player p(who);
  p.connect();
  p.log_in();
  const client::net::session::Character back = p.enter("Kestrel");
  EXPECT_EQ(back.level, kept->level);
  EXPECT_EQ((std::array<std::uint32_t, 3>{p.map(), p.spot().x, p.spot().y}), *saved);
  p.wait_for("the purse", [&] { return p.session().gold != 0; });
  EXPECT_EQ(p.session().gold, static_cast<std::uint32_t>(gold));
  p.quit();
}

}  // namespace
}  // namespace ks2::test
