// A party of two players over real connections meets a wild pack (one rolled for two) on
// the field, or its leader asks the guard for the practice fight: the member is taken into
// the leader's fight, each side files its own orders, both are told the one end, and each is paid in the
// store; the two, friends, gain the friendship of a fight fought together. Captain Hale's
// raiders, a quest the party finishes together, are finished for the member too once the
// leader reports the fight they won side by side. A member still fighting a fight its
// leader fled is left out of the quest the leader then takes for the party.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "client/headless/player.h"
#include "core/json.h"
#include "proto/codes.h"
#include "proto/fight.h"
#include "rules/friends/bonds.h"
#include "rules/friends/lists.h"
#include "rules/quests/wire.h"
#include "server/accounts/bag/counts.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/devserver_company.h"
#include "tests/tools/devserver_players.h"
#include "tests/tools/devserver_state.h"
#include "tools/devkit/devworld_parts.h"
#include "tools/devkit/devworld_talk.h"
#include "tools/devserver/server.h"

namespace ks2::devserver {
namespace {

namespace headless = client::headless;
namespace ns = client::net::session;
namespace fr = rules::friends;
namespace qw = rules::quests;
namespace sa = server::accounts;
using core::Json;

std::int64_t stored_exp(DevServer& server, std::int64_t id) {
  return server.core().call([&] {
    const auto found = server.core().characters().find_character_by_id(core::Json(id));
    return found ? found->record.value("exp", std::int64_t{0}) : -1;
  });
}

// The party's leader asks the guard for the practice fight and flees it at once, its
// member taken in beside it: the member's start, the fight it goes on fighting.
ns::FightEntry lead_flees_practice(headless::Player& lead, headless::Player& member) {
  lead.session().talk(test::PRACTICE_ASK.npc);
  lead.session().request_fight(test::PRACTICE_ASK.fight);
  lead.wait_fight(client::net::session::FightKind::Start);
  ns::FightEntry member_start = member.wait_fight(client::net::session::FightKind::Start);
  EXPECT_TRUE(lead.session().send_fight_action({.cmd = proto::CMD_FLEE}));
  return member_start;
}

TEST(DevPartyFight, TheMemberFightsBesideItsLeaderAndBothArePaid) {
  test::TempDir state;
  const test::WildField field;
  Options options = test::players_server(state.path());
  options.wild_fights = true;
  DevServer server(options);
  const auto own = [&](const std::string& name) {
    return test::own_player(server, "pf", name, 0, true, test::player_options(server).timeout);
  };
  auto lead = own("Fightlead");
  auto member = own("Fightmember");
  const std::int64_t lead_id = lead->character().id, member_id = member->character().id;
  test::form_party(*lead, *member);
  if (testing::Test::HasFatalFailure()) return;
  const std::int64_t lead_exp = stored_exp(server, lead_id), member_exp = stored_exp(server, member_id);
  const auto friendship = [&] {
    return server.core().call(
        [&] { return fr::friendship(server.core().friends().store(), lead_id, member_id); });
  };
  ASSERT_EQ(server.core().call([&] { return fr::add(server.core().friends().store(), member_id, lead_id); }),
            fr::ADDED);

  // The leader walks the field until a pack meets it; the member, behind it, is in the fight.
  const auto start = lead->spot();
  const auto fought = lead->walk({{start.x + 400, start.y}}, 1.0, true);
  ASSERT_TRUE(fought.empty());
  const ns::FightEntry lead_start = lead->wait_fight(client::net::session::FightKind::Start);
  const ns::FightEntry member_start = member->wait_fight(client::net::session::FightKind::Start);
  EXPECT_EQ(lead_start.members.members.size(), member_start.members.members.size());
  // A party of two meets a pack of four to six, whatever the field's lone odds (one).
  std::size_t pack = 0;
  for (const auto& m : lead_start.members.members) pack += m.slot >= 10 ? 1 : 0;
  EXPECT_GE(pack, 4u);
  EXPECT_LE(pack, 6u);
  auto member_fights = std::async(std::launch::async, [&] { return member->fight_started(member_start); });
  const headless::FightOutcome lead_end = lead->fight_started(lead_start);
  const headless::FightOutcome member_end = member_fights.get();

  EXPECT_TRUE(lead_end.won());
  EXPECT_TRUE(member_end.won());
  EXPECT_GT(lead_end.end.exp, 0u);
  EXPECT_GT(member_end.end.exp, 0u);
  EXPECT_GT(stored_exp(server, lead_id), lead_exp);
  EXPECT_GT(stored_exp(server, member_id), member_exp);
  EXPECT_EQ(friendship(), fr::FIGHT_POINTS);
}

// The guard's practice fight asked by a party's leader: the battle engine's party set-up
// takes the member in beside it, as the wild fights do, and both are paid.
TEST(DevPartyFight, TheGuardsPracticeFightTakesTheLeadersParty) {
  test::TempDir state;
  DevServer server(test::players_server(state.path()));
  const auto own = [&](const std::string& name) {
    return test::own_player(server, "pg", name, 0, true, test::player_options(server).timeout);
  };
  auto lead = own("Guardlead");
  auto member = own("Guardmember");
  const std::int64_t lead_id = lead->character().id, member_id = member->character().id;
  test::form_party(*lead, *member);
  if (testing::Test::HasFatalFailure()) return;
  const std::int64_t lead_exp = stored_exp(server, lead_id), member_exp = stored_exp(server, member_id);

  auto lead_fights = std::async(std::launch::async, [&] { return lead->fight(test::PRACTICE_ASK); });
  const ns::FightEntry member_start = member->wait_fight(client::net::session::FightKind::Start);
  const headless::FightOutcome member_end = member->fight_started(member_start);
  const headless::FightOutcome lead_end = lead_fights.get();

  // The leader and the member stand side by side.
  std::set<std::int64_t> side;
  for (const auto& m : member_start.members.members)
    if (m.slot < 10 && m.type == 0) side.insert(m.id);
  EXPECT_EQ(side, (std::set<std::int64_t>{lead_id, member_id}));
  EXPECT_EQ(lead_end.end.mode, member_end.end.mode);
  EXPECT_TRUE(lead_end.won());
  EXPECT_GT(stored_exp(server, lead_id), lead_exp);
  EXPECT_GT(stored_exp(server, member_id), member_exp);
}

// The party's leader escapes the guard's practice fight its member fights on and wins: the
// leader is told it fled, and the practice fight's prize, the crystal's roll, goes to the
// member who stayed to the end (his bag told, the roll's box shown), never to the leader.
TEST(DevPartyFight, TheLeaderWhoFledThePracticeFightIsToldSoAndTakesNoPrize) {
  test::TempDir state;
  Options options = test::players_server(state.path());
  options.crystal_after_fight = true;
  DevServer server(options);
  test::LogCapture log;
  const auto own = [&](const std::string& name) {
    return test::own_player(server, "pe", name, 0, true, test::player_options(server).timeout);
  };
  auto lead = own("Fleelead");
  auto member = own("Fleemember");
  const std::int64_t lead_id = lead->character().id, member_id = member->character().id;
  test::form_party(*lead, *member);
  if (testing::Test::HasFatalFailure()) return;

  lead->session().talk(test::PRACTICE_ASK.npc);
  lead->session().request_fight(test::PRACTICE_ASK.fight);
  lead->wait_fight(client::net::session::FightKind::Start);
  const ns::FightEntry member_start = member->wait_fight(client::net::session::FightKind::Start);
  // Nothing in the fight tells the member his bag, nor the leader his pets: what comes after
  // it is the prize's push, and the settlement's pet table after any prize.
  member->session().inventory.clear();
  lead->session().pets.clear();
  ASSERT_TRUE(lead->session().send_fight_action({.cmd = proto::CMD_FLEE}));
  auto member_fights = std::async(std::launch::async, [&] { return member->fight_started(member_start); });
  const ns::FightEntry lead_end = lead->wait_fight(client::net::session::FightKind::End);
  EXPECT_EQ(lead_end.end.mode, proto::END_FLED);
  EXPECT_TRUE(member_fights.get().won());

  // The member who stayed is told his bag and the crystal's roll.
  std::vector<ns::StoneRoll> member_rolls;
  member->wait_for("the member's crystal roll", [&] {
    std::ranges::move(member->session().poll_pet_rolls(), std::back_inserter(member_rolls));
    return !member_rolls.empty() && !member->session().inventory.empty();
  });
  EXPECT_EQ(member_rolls.size(), 1u);
  const auto dealt = [&](std::int64_t id) {
    return log.contains("prize crystal: char " + std::to_string(id) + " is dealt a Magical Crystal's roll",
                        "ks2.accounts");
  };
  EXPECT_TRUE(dealt(member_id));

  // The leader's program learns the fight's end as its own, fled; the settlement's pushes
  // that go with it (the purse, the pet table) come after any prize its end would deal.
  const auto after_end = [&](const std::string& fragment) {
    bool ended = false;
    for (const auto& line : log.lines()) {
      if (line.text.find("the guard's practice fight is over") != std::string::npos) ended = true;
      if (ended && line.text.find(fragment) != std::string::npos) return true;
    }
    return false;
  };
  for (int i = 0; i < 6000 && !after_end("pet table ("); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(after_end("pet table (")) << "the leader's connection was told the settlement";
  EXPECT_TRUE(log.contains("the guard's practice fight is over (end mode 3)", "ks2.devserver"));
  EXPECT_FALSE(dealt(lead_id));
  lead->wait_for("the leader's pet table", [&] { return !lead->session().pets.empty(); });
  EXPECT_TRUE(lead->session().poll_pet_rolls().empty());
}

// The leader takes Captain Hale's raiders, the party wins his fight side by side, and the
// leader's report of the win finishes the quest for the member too, who never took it:
// each is told the quest done, the leader paid the quest's rewards and the member a
// member's.
TEST(DevPartyFight, TheRaidersWonTogetherAreFinishedForTheWholeParty) {
  namespace world = devkit::world;
  const auto quest = static_cast<std::uint32_t>(world::DEV_RAIDERS_QUEST);
  const auto captain = static_cast<std::uint32_t>(world::CAPTAIN_NPC);
  const auto raiders = static_cast<std::uint32_t>(world::DEV_RAIDERS_FIGHT);
  test::TempDir state;
  DevServer server(test::players_server(state.path()));
  const auto own = [&](const std::string& name) {
    return test::own_player(server, "pr", name, 0, true, test::player_options(server).timeout);
  };
  auto lead = own("Raidlead");
  auto member = own("Raidmember");
  test::form_party(*lead, *member);
  if (testing::Test::HasFatalFailure()) return;
  const auto state_of = [&](headless::Player& p) -> std::optional<ns::QuestState> {
    const auto& log = p.session().quest_state;
    if (!log || !log->contains(quest)) return std::nullopt;
    return log->at(quest).state;
  };
  ns::Session& ls = lead->session();
  ASSERT_TRUE(ls.talk(captain));
  ASSERT_TRUE(ls.send_quest_action(quest, qw::ACTION_ACCEPT));
  lead->wait_for("the accept", [&] { return state_of(*lead) == ns::QuestState::Active; });
  EXPECT_EQ(state_of(*member), std::nullopt);

  auto lead_fights = std::async(std::launch::async, [&] {
    return lead->fight(headless::FightAsk{captain, raiders});
  });
  const ns::FightEntry member_start = member->wait_fight(client::net::session::FightKind::Start);
  const headless::FightOutcome member_end = member->fight_started(member_start);
  const headless::FightOutcome lead_end = lead_fights.get();
  ASSERT_TRUE(lead_end.won());
  ASSERT_TRUE(member_end.won());

  (void)ls.poll_quest_rewards();
  (void)member->session().poll_quest_rewards();
  ASSERT_TRUE(ls.talk(captain));
  ASSERT_TRUE(ls.send_quest_action(quest, qw::ACTION_ADVANCE, raiders));
  std::vector<ns::QuestReward> lead_paid, member_paid;
  lead->wait_for("the leader's receipt", [&] {
    for (auto& r : ls.poll_quest_rewards()) lead_paid.push_back(r);
    return !lead_paid.empty() && state_of(*lead) == ns::QuestState::Done;
  });
  member->wait_for("the member's receipt", [&] {
    for (auto& r : member->session().poll_quest_rewards()) member_paid.push_back(r);
    return !member_paid.empty() && state_of(*member) == ns::QuestState::Done;
  });
  EXPECT_EQ(lead_paid[0].quest, quest);
  EXPECT_EQ(lead_paid[0].gold, 30u);
  EXPECT_EQ(member_paid[0].quest, quest);
  EXPECT_EQ(member_paid[0].gold, 20u);
  // The raiders' banner is the party's: rolled once, it lies in exactly one of the two bags.
  const auto banners = [&](headless::Player& p) {
    const std::int64_t id = p.character().id;
    return test::on_stored(server, id, [&](sa::CharacterStore& store, const std::string& who) {
      return sa::count_items(*store.record(who, id), Json(world::detail::DEV_RAIDERS_BANNER));
    });
  };
  const std::int64_t lead_has = banners(*lead), member_has = banners(*member);
  EXPECT_EQ(lead_has + member_has, 1) << "lead " << lead_has << ", member " << member_has;
}

// The leader flees the practice fight and takes the watch's lanterns, a quest the party
// takes together, from the elder while its member still fights: the member, whose log is
// the fight's, is not handed it.
TEST(DevPartyFight, AMemberStillFightingIsLeftOutOfThePartysQuest) {
  const auto lanterns = static_cast<std::uint32_t>(devkit::world::DEV_PARTY_ERRAND_QUEST);
  constexpr std::int64_t ELDER = 9001;
  test::TempDir state;
  // Rounds wait a minute for orders: the member's fight stands while the leader asks.
  DevServer server(test::players_server(state.path(), std::chrono::milliseconds(60000)));
  const auto own = [&](const std::string& name) {
    return test::own_player(server, "pq", name, 0, true, test::player_options(server).timeout);
  };
  auto lead = own("Lamplead");
  auto member = own("Lampmember");
  test::form_party(*lead, *member);
  if (testing::Test::HasFatalFailure()) return;
  const auto holds = [&](headless::Player& p) {
    const std::int64_t id = p.character().id;
    return test::on_stored(server, id, [&](sa::CharacterStore& store, const std::string& who) {
      return core::member(*store.record(who, id), "quests").contains(std::to_string(lanterns));
    });
  };

  const ns::FightEntry member_start = lead_flees_practice(*lead, *member);
  ASSERT_EQ(lead->wait_fight(client::net::session::FightKind::End).end.mode, proto::END_FLED);
  ASSERT_TRUE(test::talk_seen(server, *lead, ELDER));
  ASSERT_TRUE(lead->session().send_quest_action(lanterns, qw::ACTION_ACCEPT));
  lead->wait_for("the accept", [&] { return holds(*lead); });
  EXPECT_FALSE(holds(*member)) << "taken while the member fights";
  EXPECT_TRUE(member->fight_started(member_start).won());
  EXPECT_FALSE(holds(*member));
}

}  // namespace
}  // namespace ks2::devserver
