// A quest's whole payout as a headless player earns it from the development server: the
// tanner's hides taken at the elder, the character's own journals sold, one bought at the
// general store, refused at Gossip Lin, handed in at the elder, the receipt and the week's
// Deific board pushed; after the server is gone and its stores are read again, the
// contribution and the Deific points are as paid. The elder's call to arms ends when the
// server sees the sword it asks for put on; the guard's bounty ear drops from a won wild
// fight.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "rules/quests/wire.h"
#include "tests/support/user_env.h"
#include "tests/tools/devserver_players.h"
#include "tools/devserver/core.h"

namespace ks2::test {
namespace {

using namespace std::chrono_literals;
namespace qw = rules::quests;

constexpr std::int64_t ELDER = 9001, GOSSIP = 154, SHOPKEEPER = 9020, BUYER = 9021, GENERAL_STORE = 1;
constexpr std::int64_t TANNERS_HIDES = 3;
constexpr std::uint32_t JOURNAL = 7002, PRACTICE_SWORD = 7003;
constexpr std::int64_t ARMS_FOR_THE_ROAD = 15;
constexpr std::int64_t GUARD = 9002, EARS_FOR_THE_GUARD = 16;
constexpr std::uint32_t GOBLIN_EAR = 7025;

bool holds(headless::Player& p, std::uint32_t type) {
  const auto bag = p.bag();
  return std::any_of(bag.begin(), bag.end(), [&](const auto& s) { return s.second.first == type; });
}

using client::net::session::QuestState;

// The state the quest table tells for `quest` (nothing when it holds none).
std::optional<QuestState> state_of(const client::net::session::Session& s, std::uint32_t quest) {
  if (!s.quest_state || !s.quest_state->contains(quest)) return std::nullopt;
  return s.quest_state->at(quest).state;
}

// One of `type` bought at the general store, waited for in the bag.
void buy_at_general_store(headless::Player& p, std::uint32_t type) {
  auto& s = p.session();
  ASSERT_TRUE(s.talk(SHOPKEEPER));
  ASSERT_TRUE(s.request_shop(GENERAL_STORE));
  p.wait_for("the store's stock", [&] { return !s.shop_stock.empty(); });
  const auto row =
      std::find_if(s.shop_stock.begin(), s.shop_stock.end(), [&](const auto& r) { return r.type == type; });
  ASSERT_NE(row, s.shop_stock.end());
  ASSERT_TRUE(s.buy(row->slot));
  p.wait_for("the bought item in the bag", [&] { return holds(p, type); });
}

TEST(DevServerQuestPayout, TheContributionAndDeificPointsArePaidAndKeptAfterARestart) {
  IsolatedUser user;
  TempDir state;
  std::int64_t char_id = 0;
  {
    devserver::DevServer server(players_server(state.path()));
    headless::Player p(player_options(server));
    p.connect();
    p.log_in();
    char_id = p.enter().id;
    auto& s = p.session();
    const auto stage_of = [&](std::uint32_t quest) -> std::optional<client::net::session::QuestEntry> {
      if (!s.quest_state || !s.quest_state->contains(quest)) return std::nullopt;
      return s.quest_state->at(quest);
    };

    ASSERT_TRUE(s.talk(ELDER));
    ASSERT_TRUE(s.send_quest_action(TANNERS_HIDES, qw::ACTION_ACCEPT));
    p.wait_for("the accept", [&] { return stage_of(TANNERS_HIDES).has_value(); });

    // The character's own journals go to the Buyer; handing in without one changes nothing.
    ASSERT_TRUE(s.talk(BUYER));
    for (const auto& [slot, stack] : p.bag()) {
      if (stack.first == JOURNAL) {
        ASSERT_TRUE(s.sell(slot, stack.second));
      }
    }
    p.wait_for("the journals sold", [&] { return !holds(p, JOURNAL); });
    ASSERT_TRUE(s.talk(ELDER));
    ASSERT_TRUE(s.send_quest_action(TANNERS_HIDES, qw::ACTION_ADVANCE));
    p.pump_for(300ms);
    EXPECT_TRUE(s.poll_quest_rewards().empty());
    // Bought at the general store, the journal is not taken at Gossip Lin.
    buy_at_general_store(p, JOURNAL);
    if (testing::Test::HasFatalFailure()) return;
    ASSERT_TRUE(s.talk(GOSSIP));
    ASSERT_TRUE(s.send_quest_action(TANNERS_HIDES, qw::ACTION_ADVANCE));
    p.pump_for(300ms);
    EXPECT_TRUE(s.poll_quest_rewards().empty());
    EXPECT_EQ(stage_of(TANNERS_HIDES)->state, QuestState::Active);

    ASSERT_TRUE(s.talk(ELDER));
    ASSERT_TRUE(s.send_quest_action(TANNERS_HIDES, qw::ACTION_ADVANCE));
    std::vector<client::net::session::QuestReward> paid;
    p.wait_for("the receipt and the week's board", [&] {
      for (auto& r : s.poll_quest_rewards()) paid.push_back(r);
      // The board pushed at entry stands until the week's new one follows the receipt.
      return !paid.empty() && s.deific_board && s.deific_board->points != 0;
    });
    EXPECT_EQ(paid.front().quest, static_cast<std::uint32_t>(TANNERS_HIDES));
    EXPECT_EQ(paid.front().gold, 40u);
    EXPECT_EQ(s.deific_board->points, 6u);
    EXPECT_EQ(s.deific_board->place, 1u);
    EXPECT_EQ(stage_of(TANNERS_HIDES)->state, QuestState::Done);
    p.wait_for("the journal handed in", [&] { return !holds(p, JOURNAL); });
    p.quit();
  }
  // The stores read again, as the next start reads them.
  devserver::ServerCore core({.state = state.path(), .iterations = TEST_ITERATIONS});
  const auto contribution = core.call([&] {
    const auto found = core.characters().record_by_id(core::Json(char_id));
    return found ? found->second->value("contribution", std::int64_t{-1}) : std::int64_t{-2};
  });
  EXPECT_EQ(contribution, 15);
  EXPECT_EQ(core.deific_board().place_of(char_id), (std::pair<std::int64_t, std::int64_t>{6, 1}));
}

TEST(DevServerQuestPayout, PuttingOnTheSwordTheElderAsksForEndsHerQuestAndPays) {
  IsolatedUser user;
  TempDir state;
  devserver::DevServer server(players_server(state.path()));
  headless::Player p(player_options(server));
  p.connect();
  p.log_in();
  p.enter();
  auto& s = p.session();
  ASSERT_TRUE(s.talk(ELDER));
  ASSERT_TRUE(s.send_quest_action(ARMS_FOR_THE_ROAD, qw::ACTION_ACCEPT));
  p.wait_for("the accept", [&] { return state_of(s, ARMS_FOR_THE_ROAD) == QuestState::Active; });
  // A talk at the elder does not leave the stage.
  ASSERT_TRUE(s.send_quest_action(ARMS_FOR_THE_ROAD, qw::ACTION_ADVANCE));
  p.pump_for(300ms);
  EXPECT_EQ(state_of(s, ARMS_FOR_THE_ROAD), QuestState::Active);

  buy_at_general_store(p, PRACTICE_SWORD);
  if (testing::Test::HasFatalFailure()) return;
  for (const auto& [slot, stack] : p.bag())
    if (stack.first == PRACTICE_SWORD) {
      ASSERT_TRUE(s.equip_item(slot));
    }
  std::vector<client::net::session::QuestReward> paid;
  p.wait_for("the quest done and paid", [&] {
    for (auto& r : s.poll_quest_rewards()) paid.push_back(r);
    return state_of(s, ARMS_FOR_THE_ROAD) == QuestState::Done && !paid.empty();
  });
  EXPECT_EQ(paid.front().quest, static_cast<std::uint32_t>(ARMS_FOR_THE_ROAD));
  EXPECT_EQ(paid.front().gold, 10u);
  p.quit();
}

TEST(DevServerQuestPayout, AWonWildFightDropsTheEarTheGuardAsksFor) {
  IsolatedUser user;
  const WildField field(FIELD_MAP);
  TempDir state;
  devserver::Options options = players_server(state.path());
  options.wild_fights = true;
  devserver::DevServer server(options);
  headless::Options o = player_options(server);
  o.timeout = 60.0;
  std::int64_t char_id = 0;
  headless::Spot home;
  {
    headless::Player p(o);
    p.connect();
    p.log_in();
    char_id = p.enter().id;
    auto& s = p.session();
    ASSERT_TRUE(s.talk(GUARD));
    ASSERT_TRUE(s.send_quest_action(EARS_FOR_THE_GUARD, qw::ACTION_ACCEPT));
    p.wait_for("the accept", [&] { return state_of(s, EARS_FOR_THE_GUARD) == QuestState::Active; });
    EXPECT_FALSE(holds(p, GOBLIN_EAR));
    home = p.spot();
    p.quit();
  }
  // Out on the fields beside the town and back until a fight is won.
  ASSERT_TRUE(set_down(server, char_id, FIELD_MAP, FIELD_SPOT));
  {
    headless::Player p(o);
    p.connect();
    p.log_in();
    p.enter();
    ASSERT_EQ(p.map(), static_cast<std::uint32_t>(FIELD_MAP));
    bool won = false;
    for (int i = 0; i < 20 && !won; ++i)
      for (const headless::FightOutcome& f : p.walk({{FIELD_SPOT.x + 60, FIELD_SPOT.y}, FIELD_SPOT}))
        won = won || f.won();
    ASSERT_TRUE(won);
    p.wait_for("the ear in the bag", [&] { return holds(p, GOBLIN_EAR); });
    p.wait_for("the drop told", [&] {
      return std::ranges::any_of(p.session().chat_lines,
                                 [](const auto& l) { return l.text == "A quest item drops: Goblin Ear."; });
    });
    p.quit();
  }
  ASSERT_TRUE(set_down(server, char_id, 1, home));
  headless::Player p(o);
  p.connect();
  p.log_in();
  p.enter();
  auto& s = p.session();
  ASSERT_TRUE(s.talk(GUARD));
  ASSERT_TRUE(s.send_quest_action(EARS_FOR_THE_GUARD, qw::ACTION_ADVANCE));
  p.wait_for("the bounty done", [&] { return state_of(s, EARS_FOR_THE_GUARD) == QuestState::Done; });
  p.quit();
}

}  // namespace
}  // namespace ks2::test
