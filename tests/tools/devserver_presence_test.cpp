// Two players on one map over real connections see each other arrive, walk and log off
// (their clients' own other-players tables), while a third player on another map hears of
// neither, nor of what they say on Local. (The records' make-up and the cases of who is told what: the
// world's tests.)
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "client/headless/player.h"
#include "rules/chat/chat.h"
#include "server/accounts/character/location.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/devserver_company.h"
#include "tests/tools/devserver_players.h"
#include "tools/devserver/core.h"
#include "tools/devserver/roster.h"
#include "tools/devserver/server.h"

namespace ks2::devserver {
namespace {

namespace headless = client::headless;
using namespace std::chrono_literals;

// The duel square, a map of its own inside the home town's arena.
constexpr std::int64_t OTHER_MAP = 3;

bool sees(headless::Player& p, std::uint32_t other) {
  return p.session().players.contains(other);
}

bool said(headless::Player& p, std::string_view from, std::string_view text) {
  for (const auto& l : p.session().chat_lines)
    if (l.channel == rules::chat::LOCAL && l.from_name == from && l.text == text) return true;
  return false;
}

TEST(DevPresence, TwoPlayersOnAMapSeeEachOtherWalkAndLeaveAndAPlayerElsewhereSeesNothing) {
  test::TempDir state;
  DevServer server(test::players_server(state.path()));
  // Cy was saved standing on another map before the others come.
  std::int64_t cy_id = 0;
  {
    auto cy = test::own_player(server, "seen", "Seency");
    cy_id = cy->character().id;
    cy->quit();
  }
  ServerCore& core = server.core();
  core.call([&] {
    const auto found = core.characters().find_character_by_id(core::Json(cy_id));
    ASSERT_TRUE(found);
    ASSERT_TRUE(
        server::accounts::set_location(core.characters(), found->identity, cy_id, OTHER_MAP, 300, 300));
  });
  auto cy = test::own_player(server, "seen", "Seency", 0, false);
  ASSERT_EQ(cy->map(), OTHER_MAP);

  auto ash = test::own_player(server, "seen", "Seenash");
  auto bo = test::own_player(server, "seen", "Seenbo");
  const std::uint32_t ash_id = ash->character().id, bo_id = bo->character().id;
  ASSERT_EQ(ash->map(), bo->map());
  // Ash sees Bo arrive; Bo is shown Ash, who was there first.
  ash->wait_for("Bo's arrival", [&] { return sees(*ash, bo_id); });
  bo->wait_for("Ash, already there", [&] { return sees(*bo, ash_id); });
  EXPECT_EQ(ash->session().players.find(bo_id)->name, "Seenbo");
  EXPECT_EQ(ash->session().players.find(bo_id)->map, devserver::SPAWN_MAP);

  // A line said on Local reaches the other on the map, and nobody elsewhere.
  ASSERT_TRUE(ash->session().say(rules::chat::LOCAL, "hello there"));
  bo->wait_for("Ash's line", [&] { return said(*bo, "Seenash", "hello there"); });

  // Bo walks a little east: Ash sees the new spot.
  const headless::Spot to{bo->spot().x + 60, bo->spot().y};
  bo->walk({to});
  ash->wait_for("Bo's walk", [&] {
    const auto* seen = ash->session().players.find(bo_id);
    return seen && seen->x == to.x && seen->y == to.y;
  });

  // One who comes now is shown both where they stand.
  auto dee = test::own_player(server, "seen", "Seendee");
  dee->wait_for("the two already there", [&] {
    const auto* seen = dee->session().players.find(bo_id);
    return sees(*dee, ash_id) && seen && seen->x == to.x && seen->y == to.y;
  });

  // Bo walks back and logs off at once: Ash sees it gone, and no step of it told before
  // comes after that.
  bo->walk({{to.x - 60, to.y}});
  bo->quit();
  ash->wait_for("Bo gone", [&] { return !sees(*ash, bo_id); });
  ash->pump_for(500ms);
  EXPECT_FALSE(sees(*ash, bo_id));

  cy->pump_for(500ms);
  EXPECT_FALSE(said(*cy, "Seenash", "hello there"));
  EXPECT_FALSE(sees(*cy, ash_id));
  EXPECT_FALSE(sees(*cy, bo_id));
  EXPECT_FALSE(sees(*ash, static_cast<std::uint32_t>(cy_id)));
}

}  // namespace
}  // namespace ks2::devserver
