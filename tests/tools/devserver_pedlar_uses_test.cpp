// What Pedlar Nim sells, used from the bag on the development server over real connections,
// with a second player of Amberwatch beside the development character (its head): a Hero
// Medal gives its gold to the guild, the purse untouched, and both players read the Guild
// Announcer's line and the guild's new purse; a donation at the clerk is told the same way;
// a Firework lights its show for the other player on the map; a Supply Pack opens into the
// rations it holds. Each change is read back from the stores.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "client/headless/player.h"
#include "core/text.h"
#include "rules/announcements.h"
#include "rules/guilds/membership.h"
#include "rules/guilds/records.h"
#include "rules/guilds/store.h"
#include "rules/guilds/wire.h"
#include "rules/items/chests.h"
#include "rules/items/containers.h"
#include "rules/items/grants.h"
#include "server/accounts/bag/bag.h"
#include "server/accounts/bag/counts.h"
#include "server/accounts/character/growth.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/devserver_players.h"
#include "tools/devserver/guild.h"
#include "tools/devserver/server.h"

namespace ks2::devserver {
namespace {

namespace headless = client::headless;
namespace guilds = rules::guilds;
namespace items = rules::items;
namespace sa = server::accounts;
using core::Json;

constexpr std::int64_t CLERK = 9003;
constexpr double PATIENCE = 60.0;

struct PedlarUses : ::testing::Test {
  void SetUp() override {
    head = test::dev_player(server, PATIENCE);
    head->wait_for("the head's guild", [&] { return head->session().is_guild_head(); });
    other = std::make_unique<headless::Player>(test::own_account_options(server, "bestow", PATIENCE));
    other->connect();
    other->register_account();
    other->log_in();
    other->enter("Bestowa");
    other_id = other->character().id;
    ServerCore& core = server.core();
    ASSERT_TRUE(core.call([&] {
      const auto found = core.characters().find_character_by_id(Json(other_id));
      return found && sa::admin_set_level(core.characters(), found->identity, other_id, guilds::JOIN_LEVEL);
    }));
    // The other joins Amberwatch: it applies at the clerk and the head accepts it.
    ASSERT_EQ(answer(*other, CLERK, guilds::ACTION_APPLY, head->session().guild->id), "Done.");
    ASSERT_EQ(answer(*head, 0, guilds::ACTION_ACCEPT, other_id), "Done.");
    other->wait_for("the other in Amberwatch", [&] { return other->session().in_guild(); });
  }
  static std::string answer(headless::Player& p, std::int64_t npc, std::uint32_t action, std::int64_t arg) {
    auto& s = p.session();
    (void)s.poll_guild_results();
    if (npc != 0) {
      EXPECT_TRUE(s.talk(npc));
    }
    EXPECT_TRUE(s.guild_request(action, arg));
    std::string out;
    p.wait_for("the answer to guild request " + std::to_string(action), [&] {
      for (const auto& r : s.poll_guild_results())
        if (r.action == action) out = r.text;
      return !out.empty();
    });
    return out;
  }
  // Puts one of `type` in the head's stored bag and answers its slot.
  std::int64_t give(std::int64_t type) {
    const std::int64_t id = head->character().id;
    return test::on_stored(server, id, [&](sa::CharacterStore& s, const std::string& who) {
      const auto added = sa::add_item(s, who, id, type, 1, false);
      EXPECT_TRUE(sa::handed(added));
      return added && !added->changed_slots.empty() ? added->changed_slots.front() : std::int64_t{-1};
    });
  }
  std::int64_t held(std::int64_t type) {
    return sa::count_items(test::stored_record(server, head->character().id), Json(type));
  }
  guilds::Guild amberwatch() {
    return *server.core().call([&] { return guilds::by_name(server.core().guilds(), DEV_GUILD_NAME); });
  }
  // Whether `p` read the Guild Announcer's `line`.
  static bool told(headless::Player& p, const std::string& line) {
    const auto& lines = p.session().chat_lines;
    return std::any_of(lines.begin(), lines.end(),
                       [&](const auto& l) { return l.from_name == "Guild Announcer" && l.text == line; });
  }

  test::TempDir state;
  DevServer server{test::players_server(state.path())};
  std::unique_ptr<headless::Player> head, other;
  std::int64_t other_id = 0;
};

TEST_F(PedlarUses, AHeroMedalAndADonationAreToldToTheGuild) {
  const std::int64_t me = head->character().id;
  const guilds::Guild before = amberwatch();
  const std::int64_t purse = test::stored_record(server, me)["gold"].get<std::int64_t>();
  const std::int64_t slot = give(items::HERO_MEDALS[0]);
  ASSERT_GE(slot, 0);
  ASSERT_TRUE(head->session().use_item(slot));
  const std::string bestowed = rules::announcements::line(
      "announcer_bestow",
      {{"name", head->character().name}, {"gold", core::text::grouped(items::HERO_MEDAL_GOLD)}});
  other->wait_for("the other told of the medal", [&] { return told(*other, bestowed); });
  head->wait_for("the head told of the medal", [&] { return told(*head, bestowed); });
  const std::uint64_t gold = static_cast<std::uint64_t>(before.gold + items::HERO_MEDAL_GOLD);
  head->wait_for("the head's guild purse", [&] { return head->session().guild->gold == gold; });
  other->wait_for("the other's guild purse", [&] { return other->session().guild->gold == gold; });
  const guilds::Guild after = amberwatch();
  EXPECT_EQ(after.gold, before.gold + items::HERO_MEDAL_GOLD);
  EXPECT_EQ(after.member(me)->contribute, before.member(me)->contribute + items::HERO_MEDAL_GOLD);
  EXPECT_EQ(held(items::HERO_MEDALS[0]), 0);
  EXPECT_EQ(test::stored_record(server, me)["gold"], purse) << "the medal is the gold";

  // The clerk's donation, from the purse.
  ASSERT_EQ(answer(*head, CLERK, guilds::ACTION_DONATE, 250), "Done.");
  const std::string donated =
      rules::announcements::line("announcer_donate", {{"name", head->character().name}, {"gold", "250"}});
  other->wait_for("the other told of the donation", [&] { return told(*other, donated); });
  EXPECT_EQ(amberwatch().gold, after.gold + 250);
  EXPECT_EQ(test::stored_record(server, me)["gold"], purse - 250);
}

TEST_F(PedlarUses, AFireworkLightsForTheMapAndASupplyPackOpens) {
  const std::int64_t me = head->character().id;
  const std::int64_t firework = items::FIREWORKS[0].first;
  const std::int64_t slot = give(firework);
  ASSERT_GE(slot, 0);
  (void)other->session().poll_fireworks();
  ASSERT_TRUE(head->session().use_item(slot));
  std::vector<client::net::session::Firework> lit;
  other->wait_for("the firework on the other's map", [&] {
    for (const auto& f : other->session().poll_fireworks()) lit.push_back(f);
    return !lit.empty();
  });
  EXPECT_EQ(lit.front().char_id, static_cast<std::uint32_t>(me));
  EXPECT_EQ(lit.front().bank, static_cast<std::uint32_t>(items::FIREWORKS[0].second));
  EXPECT_EQ(held(firework), 0);

  const std::int64_t pack = items::UNPACKS().front().first;
  const items::Stack inside = items::unpack_stacks(items::UNPACKS().front().second).front();
  const std::int64_t pack_slot = give(pack);
  ASSERT_GE(pack_slot, 0);
  ASSERT_TRUE(head->session().use_item(pack_slot));
  head->wait_for("the pack opened", [&] { return held(inside.first) == inside.second; });
  EXPECT_EQ(held(pack), 0);
}

}  // namespace
}  // namespace ks2::devserver
