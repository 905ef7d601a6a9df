// The Snowmen of the development world: a player on Brightwater's square is told of the
// three the placement rules put there, fights one to a win through the battle engine and is
// paid the event's gold; the world's entry rolls the Christmas tokens and letters at the
// snowman's chances, doubled by the event rewards for a character whose luck runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <memory>
#include <thread>

#include "client/headless/player.h"
#include "core/files.h"
#include "core/json.h"
#include "rules/common/seasonal_christmas.h"
#include "rules/events/rewards.h"
#include "rules/events/table.h"
#include "server/accounts/character/location.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/devserver_players.h"
#include "tests/tools/devserver_state.h"
#include "tools/devkit/devworld_parts.h"
#include "tools/devserver/server.h"

namespace ks2::test {
namespace {

namespace dw = devkit::world::detail;
namespace sa = server::accounts;
using core::Json;

TEST(DevSnowmen, ASnowmanOnBrightwaterIsFoughtToAWinAndPaid) {
  TempDir state;
  devserver::DevServer server(players_server(state.path()));
  auto p = own_player(server, "snowfield", "Snowfield", true);
  const std::int64_t id = p->character().id;
  p->quit();
  p.reset();
  devserver::ServerCore& core = server.core();
  for (int i = 0; i < 2000 && core.call([&] { return core.players().in_play(id); }); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  on_stored(server, id, [&](sa::CharacterStore& store, const std::string& who) {
    return sa::set_location(store, who, id, dw::DEV_SNOWMAN_MAP, 600, 300) != nullptr;
  });
  p = own_player(server, "snowfield", "Snowfield", false);

  // Told beside the Gold Treasure that may stand on the square too: the set of the event.
  const std::pair key{static_cast<std::uint32_t>(dw::DEV_SNOWMAN_EVENT),
                      static_cast<std::uint32_t>(dw::DEV_SNOWMAN_MAP)};
  p->wait_for("the snowmen", [&] {
    const auto& sets = p->session().event_spawn_sets;
    return sets.contains(key) && sets.at(key).spawns.size() == 3;
  });
  const auto spawns = p->session().event_spawn_sets.at(key).spawns;
  // Each a Snow Dodez, the name the challenge's line asks for, inside the square's region of
  // the event's town.
  const auto line = rules::events::challenge_line(Json(dw::DEV_SNOWMAN_EVENT));
  ASSERT_TRUE(line);
  EXPECT_NE(line->find("the Snow Dodez?"), std::string::npos) << *line;
  EXPECT_TRUE(std::ranges::all_of(spawns, [](const auto& s) {
    return s.name == "Snow Dodez" && s.x >= 100 && s.x <= 380 && s.y >= 400 && s.y <= 540;
  }));
  const std::int64_t before = stored_record(server, id).value("gold", std::int64_t{0});
  // The player beside the Snowman, as the world record holds it.
  core.call([&] {
    core.players().move(id, {dw::DEV_SNOWMAN_MAP, spawns[0].x, spawns[0].y},
                        static_cast<double>(std::time(nullptr)));
  });
  ASSERT_TRUE(p->session().event_fight(dw::DEV_SNOWMAN_EVENT, spawns[0].id));
  const auto won = p->fight_started(p->wait_fight(client::net::session::FightKind::Start));
  ASSERT_TRUE(won.won());
  EXPECT_GE(stored_record(server, id).value("gold", std::int64_t{0}), before + 60);
}

// The world's entry carries the snowman's rolls as its loot and the luck: a character whose
// Xmas Greetings runs rolls them at twice the chances.
TEST(DevSnowmen, TheWorldsSnowmenRollTheSnowmansLootDoubledByTheLuck) {
  const Json entry = core::parse_json(
      core::read_file(world() / "data" / "events.json"))["events"][std::string(dw::DEV_SNOWMAN_KEY)];
  ASSERT_TRUE(entry.is_object());
  EXPECT_EQ(entry["rewards"]["loot"], rules::seasonal::snowman_loot());
  struct Case {
    double luck_until;
    double token, letter;
  };
  for (const Case c :
       {Case{0.0, rules::seasonal::SNOWMAN_TOKEN_CHANCE, rules::seasonal::SNOWMAN_LETTER_CHANCE},
        Case{4'000'000'000.0, 2 * rules::seasonal::SNOWMAN_TOKEN_CHANCE,
             2 * rules::seasonal::SNOWMAN_LETTER_CHANCE}}) {
    Json keyed = entry;
    keyed["key"] = std::string(dw::DEV_SNOWMAN_KEY);
    const Json paid = rules::events::scaled_rewards(
        keyed, Json{{"level", 12}, {std::string(rules::seasonal::LUCK_FIELD), c.luck_until}}, std::nullopt);
    EXPECT_DOUBLE_EQ(paid["loot"][0]["chance"].get<double>(), c.token);
    EXPECT_DOUBLE_EQ(paid["loot"][1]["chance"].get<double>(), c.letter);
  }
}

}  // namespace
}  // namespace ks2::test
