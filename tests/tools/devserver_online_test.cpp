// Time online on the development server over a real connection, with the store's paying
// hour shortened to one second (KS2_REPUTATION_HOUR): the online report of the server's
// loop pays the character reputation and tells it the status page again, and on the same
// tick tells it what a grant in play could not put into its full bag (the owed-item note).
// The reputation and the owed queue are the store's, kept across a restart.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "client/headless/player.h"
#include "core/json.h"
#include "rules/chat/chat.h"
#include "rules/items/seam.h"
#include "server/accounts/bag/bag.h"
#include "server/accounts/store/record.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/devserver_players.h"
#include "tools/devkit/devworld_parts.h"
#include "tools/devserver/server.h"

namespace ks2::devserver {
namespace {

namespace sa = server::accounts;
using core::Json;

// The Practice Sword: one to a slot, so that enough of them overfill any bag.
constexpr std::int64_t SWORD = devkit::world::detail::DEV_ITEM_FIRST + 2;

TEST(DevOnline, TheOnlineReportPaysReputationAndTellsTheOwedItems) {
  test::ScopedEnv hour("KS2_REPUTATION_HOUR", "1");
  test::TempDir state;
  std::optional<DevServer> server;
  server.emplace(test::players_server(state.path()));
  auto p = test::dev_player(*server, 60.0);
  const std::int64_t id = p->character().id;
  const auto stored = [&] { return test::stored_record(*server, id); };
  const std::int64_t before = sa::int_field(stored(), "reputation");

  // More swords than the bag holds, as a grant in play hands them over.
  const std::size_t lines = p->session().chat_lines.size();
  ASSERT_TRUE(test::on_stored(*server, id, [&](sa::CharacterStore& s, const std::string& who) {
    return sa::handed(sa::add_item(s, who, id, SWORD, 500));
  }));
  // Thirty wait in the queue; the rest are gone, and the player is told so.
  const auto told = [&](std::string_view text) {
    for (std::size_t i = lines; i < p->session().chat_lines.size(); ++i) {
      const auto& l = p->session().chat_lines[i];
      if (l.channel == rules::chat::SYSTEM && l.text.find(text) != std::string::npos) return true;
    }
    return false;
  };
  p->wait_for("the owed items told", [&] { return told("did not fit in your bag"); });
  p->wait_for("the lost items told", [&] { return told(rules::items_seam::BAG_FULL_LOST); });
  p->wait_for("reputation paid", [&] {
    return p->session().vitals && static_cast<std::int64_t>(p->session().vitals->reputation) > before;
  });
  p->quit();
  p.reset();
  server.reset();

  server.emplace(test::players_server(state.path()));
  const Json after = stored();
  EXPECT_GE(sa::int_field(after, "reputation"), before + 2) << "two for each whole second online";
  EXPECT_LT(sa::int_field(after, "online_seconds"), 1);
  const Json& owed = core::member(after, "owed_items");
  ASSERT_TRUE(owed.is_array());
  EXPECT_FALSE(owed.empty()) << "what did not fit waits in the queue";
}

}  // namespace
}  // namespace ks2::devserver
