// Items owed to a player with a full bag on the development server, over TLS: they land as
// soon as the player makes room, told with the bag that shows the room.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "client/headless/player.h"
#include "core/json.h"
#include "server/accounts/bag.h"
#include "server/accounts/record.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/devserver_players.h"
#include "tests/tools/devserver_rig.h"
#include "tools/devkit/devworld_parts.h"
#include "tools/devserver/server.h"

namespace ks2::test {
namespace {

namespace sa = server::accounts;
using core::Json;

// The Practice Sword: one to a slot, so that enough of them overfill any bag.
constexpr std::int64_t SWORD = devkit::world::detail::DEV_ITEM_FIRST + 2;

std::size_t owed(devserver::DevServer& server) {
  const Json c = stored_record(server, ZAREDIR);
  const Json& queue = core::member(c, "owed_items");
  return queue.is_array() ? queue.size() : 0;
}

TEST(DevServerOwedItems, OwedItemsLandOnceRoomIsMade) {
  TempDir state;
  devserver::DevServer server(players_server(state.path()));
  auto p = dev_player(server, 60.0);
  // More swords than the bag holds: the bag full, the rest waiting in the queue.
  ASSERT_TRUE(on_stored(server, ZAREDIR, [&](sa::CharacterStore& s, const std::string& who) {
    return sa::handed(sa::add_item(s, who, ZAREDIR, SWORD, 200));
  }));
  const std::size_t waiting = owed(server);
  ASSERT_GT(waiting, 0u);
  // The bag as the server tells it: full, nothing landed.
  std::optional<std::uint32_t> slot;
  for (const auto& [at, stack] : p->bag())
    if (stack.first == SWORD) slot = at;
  ASSERT_TRUE(slot);
  EXPECT_EQ(owed(server), waiting);

  ASSERT_TRUE(p->session().drop_item(*slot));
  p->wait_for("an owed sword in the room made", [&] {
    const auto& bag = p->session().inventory;
    const auto it = bag.find(*slot);
    return owed(server) == waiting - 1 && it != bag.end() && it->second.first == SWORD;
  });
  p->quit();
}

}  // namespace
}  // namespace ks2::test
