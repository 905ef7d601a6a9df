// The star-orb hunt on the development server over a real connection: a Gem Tracker
// used tells where the nearest ball lies, walking onto the ball mounts it and rolls it
// again elsewhere, and the Grey Dragon grants the wish for a full tracker (an egg, which
// this world's pets do not lay, is refused with nothing changed). The tracker, the prize
// and the balls' store are kept across a restart. Beside it the world's hourly Gold
// Treasure, whose prize the finder's believed rumours narrow.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "client/headless/player.h"
#include "core/files.h"
#include "core/json.h"
#include "rules/rumors/rumors.h"
#include "rules/starorbs/starorbs.h"
#include "server/accounts/bag/bag.h"
#include "server/accounts/bag/counts.h"
#include "server/accounts/bag/trackers.h"
#include "server/accounts/store/world_stores.h"
#include "server/world/spawns.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/devserver_players.h"
#include "tools/devkit/devworld_parts.h"
#include "tools/devkit/devworld_talk.h"
#include "tools/devserver/server.h"

namespace ks2::devserver {
namespace {

namespace headless = client::headless;
namespace orbs = rules::starorbs;
namespace sa = server::accounts;
namespace world = devkit::world;
using core::Json;

constexpr std::int64_t EMPTY = orbs::TRACKERS.front();
constexpr std::int64_t FULL = orbs::TRACKERS.back();
constexpr int CELL_W = 16, CELL_H = 8;  // the development maps' walk grid

struct StarOrbHunt : ::testing::Test {
  void SetUp() override { start(); }
  void TearDown() override {
    p.reset();
    server.reset();
  }
  void start() { server = std::make_unique<DevServer>(test::players_server(state.path())); }
  void enter() {
    headless::Options o = test::player_options(*server);
    o.timeout = 60.0;
    p = std::make_unique<headless::Player>(o);
    p->connect();
    p->log_in();
    id = p->enter().id;
  }
  template <class F>
  auto on_store(F&& f) {
    return test::on_stored(*server, id,
                           [&](sa::CharacterStore& s, const std::string& who) { return f(s, who); });
  }
  // The bag slot holding `type`, as the server tells the bag.
  std::optional<std::uint32_t> slot_of(std::int64_t type) {
    for (const auto& [slot, stack] : p->bag())
      if (stack.first == type) return slot;
    return std::nullopt;
  }
  // Waits for the notice box's line, or for a System line of the chat, `text`.
  void notice(const std::string& text) {
    p->wait_for("the notice \"" + text + "\"", [&] {
      for (std::string& n : p->session().poll_equip_notices()) notices.push_back(std::move(n));
      return std::ranges::find(notices, text) != notices.end();
    });
  }
  void line(const std::string& text) {
    p->wait_for("the line \"" + text + "\"", [&] {
      return std::ranges::any_of(p->session().chat_lines,
                                 [&](const auto& l) { return l.from_id == 0 && l.text == text; });
    });
  }
  Json balls() const {
    return core::parse_json(core::read_file(state.path() / server::accounts::STARORBS_FILE))["balls"];
  }
  // Ball 1 ten cells east of `home`, the others in the Copperhill Mine.
  static Json standing_near(const headless::Spot& home) {
    Json standing =
        Json::array({Json{{"n", 1}, {"map", 1}, {"col", home.x / CELL_W + 10}, {"row", home.y / CELL_H}}});
    for (int n = 2; n <= orbs::BALLS; ++n)
      standing.push_back(Json{{"n", n}, {"map", world::COPPERHILL_MAP}, {"col", 20 + n}, {"row", 40}});
    return standing;
  }
  // An empty tracker handed into the bag: the slot the server tells it in.
  std::optional<std::uint32_t> hand_tracker() {
    EXPECT_TRUE(on_store([&](sa::CharacterStore& s, const std::string& who) {
      return sa::handed(sa::add_item(s, who, id, EMPTY, 1));
    }));
    return slot_of(EMPTY);
  }

  test::TempDir state;
  std::unique_ptr<DevServer> server;
  std::unique_ptr<headless::Player> p;
  std::int64_t id = 0;
  std::vector<std::string> notices;
};

TEST_F(StarOrbHunt, TheTrackerLeadsToABallAndTheDragonGrantsTheWish) {
  enter();
  const headless::Spot home = p->spot();
  ASSERT_EQ(p->map(), 1u);
  const Json standing = standing_near(home);
  const Json& first = standing[0];
  core::write_atomic(state.path() / server::accounts::STARORBS_FILE, Json{{"balls", standing}}.dump());
  const auto tracker = hand_tracker();
  ASSERT_TRUE(tracker);

  // Used, the tracker points at the ball; nothing is spent.
  ASSERT_TRUE(p->session().use_item(*tracker));
  notice("The tracker hums: a Star Orb lies near, to the east.");
  EXPECT_EQ(slot_of(EMPTY), tracker);

  // Walked onto, the ball is mounted and stands again elsewhere.
  p->walk({{home.x + 10 * CELL_W, home.y}});
  line("You found a Star Orb! Your tracker holds 1 of 7.");
  EXPECT_EQ(slot_of(orbs::TRACKERS[1]), tracker);
  const Json after = balls();
  ASSERT_EQ(after.size(), static_cast<std::size_t>(orbs::BALLS));
  EXPECT_EQ(after[0]["n"], 1);
  EXPECT_NE(after[0], first) << "ball 1 is rolled again";
  EXPECT_EQ(after[1], standing[1]);

  // The full tracker at the Grey Dragon: the egg is refused, the armor granted.
  on_store([&](sa::CharacterStore& s, const std::string& who) {
    return sa::set_slot(s, who, id, *tracker, FULL, 1).has_value();
  });
  p->walk({{world::GREY_DRAGON_SPOT.x, world::GREY_DRAGON_SPOT.y + 20}});
  ASSERT_TRUE(p->session().talk(orbs::DRAGON_NPC));
  ASSERT_TRUE(p->session().use_item(*tracker, orbs::WISH_EGG));
  notice(std::string(sa::REFUSE_WISH_EMPTY));
  EXPECT_EQ(slot_of(FULL), tracker);
  ASSERT_TRUE(p->session().use_item(*tracker, orbs::WISH_ARMOR));
  line("The dragon grants your wish: Armor of Dreams +5.");
  line("Congrats to #Y" + p->character().name + "#E for obtaining an #YArmor of Dreams +5#E!");
  EXPECT_EQ(slot_of(EMPTY), tracker);
  EXPECT_TRUE(slot_of(world::detail::DEV_DREAM_ARMOR));

  // A restart keeps the emptied tracker, the prize and the balls where they stand.
  const Json kept = balls();
  p.reset();
  server.reset();
  start();
  enter();
  EXPECT_EQ(slot_of(EMPTY), tracker);
  EXPECT_TRUE(slot_of(world::detail::DEV_DREAM_ARMOR));
  EXPECT_EQ(server->core().call([] { return Json(orbs::balls()); }), kept);
}

// A state folder an older server kept the hunt in holds it under the file name that server
// gave it: the balls there stand as they stood, and a find is written back there (and no
// other file), so that the older server started again on the folder finds them.
TEST_F(StarOrbHunt, TheBallsAnOlderServerKeptStandAndStayInItsFile) {
  enter();
  const headless::Spot home = p->spot();
  p.reset();
  server.reset();
  std::filesystem::remove(state.path() / sa::STARORBS_FILE);
  const Json standing = standing_near(home);
  const std::filesystem::path earlier = state.path() / sa::EARLIER_HUNT_FILE;
  core::write_atomic(earlier, Json{{"balls", standing}}.dump());
  start();
  enter();
  const auto tracker = hand_tracker();
  ASSERT_TRUE(tracker);
  ASSERT_TRUE(p->session().use_item(*tracker));
  notice("The tracker hums: a Star Orb lies near, to the east.");

  p->walk({{home.x + 10 * CELL_W, home.y}});
  line("You found a Star Orb! Your tracker holds 1 of 7.");
  const Json after = core::parse_json(core::read_file(earlier))["balls"];
  ASSERT_EQ(after.size(), static_cast<std::size_t>(orbs::BALLS));
  EXPECT_NE(after[0], standing[0]) << "ball 1 is rolled again";
  EXPECT_EQ(after[1], standing[1]);
  EXPECT_FALSE(std::filesystem::exists(state.path() / sa::STARORBS_FILE));
}

struct GoldTreasure : StarOrbHunt {
  // The stored record's rumour keys.
  Json rumors() {
    return on_store([&](sa::CharacterStore& s, const std::string& who) {
      return s.record(who, id)->value("rumors", Json::object());
    });
  }
};

// The treasure stands in Brightwater; its finder believes both rumours that narrow a prize:
// a chest pays one of its experience rows, a box a Holy piece (rare, told to everyone in
// play). The rumour that narrowed the find is spent, the other stands, across a restart.
TEST_F(GoldTreasure, TheFindersRumourNarrowsThePrizeOnce) {
  namespace rumor = rules::rumors;
  enter();
  std::vector<server::world::StandingSpawn> standing;
  p->wait_for("the treasure", [&] {
    standing = server->core().call([&] {
      server->core().event_spawns().refresh();
      return server->core().event_spawns().all_spawns("gold_treasure");
    });
    return !standing.empty();
  });
  ASSERT_EQ(standing.size(), 1u);
  const server::world::StandingSpawn prize = standing[0];
  EXPECT_EQ(prize.map, 3);
  const auto now = static_cast<std::int64_t>(std::time(nullptr));
  const Json believed{{"spread", now}, {"heard", Json::array()}, {"believers", 5}, {"believed", true}};
  const std::int64_t exp = on_store([&](sa::CharacterStore& s, const std::string& who) {
    Json& c = *s.record(who, id);
    c["rumors"] = Json{{std::to_string(rumor::EXP_GOD_RUMOR), believed},
                       {std::to_string(rumor::ELITE_ARMOR_RUMOR), believed}};
    s.save(who);
    return c.value("exp", std::int64_t{0});
  });
  // The finder stands on the prize, as the world record holds it.
  server->core().call([&] {
    server->core().players().move(id, {prize.map, prize.x, prize.y}, static_cast<double>(now));
  });
  ASSERT_TRUE(p->session().event_fight(world::detail::DEV_TREASURE_EVENT, prize.id));
  const bool box = prize.kind == "box";
  if (box) {
    line("You found Holy Plate I.");
    line("Congrats to #Y" + p->character().name + "#E for obtaining a #YHoly Plate I#E!");
  } else {
    p->wait_for("the experience", [&] {
      return std::ranges::any_of(p->session().chat_lines, [](const auto& l) {
        return l.from_id == 0 && l.text.starts_with("You gained ") && l.text.ends_with(" experience.");
      });
    });
  }
  const std::string spent = std::to_string(box ? rumor::ELITE_ARMOR_RUMOR : rumor::EXP_GOD_RUMOR);
  const std::string left = std::to_string(box ? rumor::EXP_GOD_RUMOR : rumor::ELITE_ARMOR_RUMOR);
  const auto found = [&] {
    return on_store([&](sa::CharacterStore& s, const std::string& who) {
      const Json& c = *s.record(who, id);
      return std::pair{c.value("exp", std::int64_t{0}) > exp,
                       sa::count_items(c, Json(world::detail::DEV_HOLY_PIECES + 1)) > 0};
    });
  };
  EXPECT_EQ(found(), std::pair(!box, box));
  EXPECT_FALSE(rumors().contains(spent));
  EXPECT_TRUE(rumors().contains(left));

  p.reset();
  server.reset();
  start();
  enter();
  EXPECT_EQ(found(), std::pair(!box, box));
  EXPECT_FALSE(rumors().contains(spent));
}

}  // namespace
}  // namespace ks2::devserver
