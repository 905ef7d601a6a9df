// The Guild War's battleground in the real program against the development server: in the
// Finals' battle the development character enters through the battleground's keeper and
// stands in Blue's prep area on map 250, Blue's herald lets it into the arena, and a click
// on its own statue, out of reach, walks it closer, where the next click asks the server,
// which answers with its own statue's refusal.
#include <fmt/format.h>

#include "rules/guilds/records.h"
#include "rules/guildwar/arena.h"
#include "rules/guildwar/bracket.h"
#include "rules/guildwar/calendar.h"
#include "rules/guildwar/store.h"
#include "rules/mines/war.h"
#include "server/accounts/store/world_stores.h"
#include "tests/tools/devserver_walk.h"
#include "tools/devserver/guild.h"

namespace ks2::test {
namespace {

namespace war = rules::guildwar;

// Amberwatch and Road Wardens registered, the bracket drawn and formed so that the two
// meet in the Finals with Amberwatch on Blue, and the war's clock in the Finals' battle.
void blue_in_the_finals(devserver::ServerCore& core, const fs::path& state, const fs::path& clock) {
  const war::Times times = war::times("2026-01-09");
  const auto at = [&](double epoch) { core::write_atomic(clock, fmt::format("{:.3f}\n", epoch)); };
  server::accounts::place_war_stores(state);
  at(times.reg_open + 60);
  for (const std::string_view name : {devserver::DEV_GUILD_NAME, std::string_view("Road Wardens")}) {
    const auto g = core.call([&] { return rules::guilds::by_name(core.guilds(), name); });
    ASSERT_TRUE(g);
    ASSERT_TRUE(war::register_guild(*g).first);
  }
  for (std::uint64_t seed = 1;; ++seed) {
    ASSERT_LT(seed, 64u);
    rules::rng::Pcg64Source rng(seed);
    ASSERT_TRUE(war::draw(times.reg_close + 1, &rng));
    for (std::int64_t r = 1; r < war::ROUNDS; ++r) {
      ASSERT_TRUE(war::form_round(r, &rng, times.rounds[static_cast<std::size_t>(r)].start + 1));
    }
    const core::Json d = war::doc(times.rounds[3].start + 1);
    if (d["rounds"][3][0].value("blue_name", std::string()) == devserver::DEV_GUILD_NAME) break;
  }
  at(times.rounds[3].battle + 60);
}

// Log-in; the world, beside Warden Ilsa: "Take me to the battleground." sets the character
// down in Blue's prep area (the view's centre at 400, 300) beside its herald (460, 240):
// "Into the arena." (the page's second line of text puts it at 196, 266) puts it at Blue's
// arena spawn, its own statue's feet at (764, 500) on the screen; a click on the ground at
// (704, 450) walks it within the statue's reach (a walk of two seconds, given six on a
// loaded machine), where the statue stands at (460, 350) beside it and a click on it asks
// for the statue. Pictures: the prep area, the arena, the statue reached.
TEST(DevServerRun, TheBattlegroundIsEnteredAndItsStatueAnswers) {
  const fs::path binary = fs::path(KS2_TEST_BINARY_DIR).parent_path() / "ks2";
  if (const auto why = xvfb_missing(binary)) {
    WALK_CANNOT_RUN() << *why;
  }
  TempDir clock_dir;
  const fs::path clock = clock_dir.path() / "clock";
  ScopedEnv clock_env("KS2_GUILD_WAR_CLOCK", clock.string());
  war::reset_clock();
  war::reset_arena();
  DevWalk walk;
  LogCapture log;
  walk.visitor = false;
  walk.place = DevWalk::Place{1, 1850, 1150};
  if (std::string why; !walk.start(why)) {
    WALK_CANNOT_RUN() << why;
  }
  ASSERT_NO_FATAL_FAILURE(blue_in_the_finals(walk.server->core(), walk.state.path(), clock));
  walk.run(binary, ENTER + R"SH(sleep 3.0
xdotool mousemove --window "$wid" 500 160 click 1
sleep 1.5
xdotool mousemove --window "$wid" 200 254 click 1
xdotool mousemove --window "$wid" 700 560
shot 3.0
xdotool mousemove --window "$wid" 460 200 click 1
sleep 1.5
xdotool mousemove --window "$wid" 196 266 click 1
xdotool mousemove --window "$wid" 700 560
shot 3.0
xdotool mousemove --window "$wid" 704 450 click 1
sleep 6.0
xdotool mousemove --window "$wid" 460 325 click 1
xdotool mousemove --window "$wid" 700 560
shot 1.5
)SH",
           "devserver-war.1");
  war::reload();
  rules::mines::reload_war();
  war::reset_clock();

  EXPECT_EQ(walk.status, 0) << walk.out;
  ASSERT_EQ(walk.pics.size(), 3u) << walk.out;
  for (const auto& p : walk.pics) ASSERT_TRUE(p);
  EXPECT_GT(lattice_differences(walk.pics[1].get(), walk.pics[0].get()), 5);
  const std::vector<std::string> expected = {
      "guild war request war_enter (0) of character 1001: Done.",
      "guild war request war_arena (0) of character 1001: Done.",
      "guild war request war_statue (1) of character 1001: " + std::string(war::REFUSE_OWN_STATUE),
  };
  for (const std::string& line : expected) EXPECT_TRUE(log.contains(line, "ks2.world")) << line;
}

}  // namespace
}  // namespace ks2::test
