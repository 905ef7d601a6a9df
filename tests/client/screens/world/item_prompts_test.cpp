// The world screen's item prompts with a recording talk link: the boxes they open, what
// a pick sends, and the slot read again at the confirm (emptied or refilled: nothing
// sent); the Windseeker's pages and targets as a table; the system-message box and the
// quest payouts held during a fight.
#include <gtest/gtest.h>

#include "client/gfx/surface.h"
#include "client/screens/world/desks/desks.h"
#include "client/screens/world/desks/rewards.h"
#include "client/screens/world/talk.h"
#include "client/screens/world/world.h"
#include "client/shell/app.h"
#include "client/ui/dialog/box.h"
#include "client/ui/dialog/markup.h"
#include "client/ui/manager.h"
#include "client/ui/panels/prompts.h"
#include "client/ui/text.h"
#include "rules/events/levels.h"
#include "rules/events/table.h"
#include "tests/support/golden.h"
#include "tests/support/item_tables.h"
#include "tests/support/panel_art.h"
#include "tests/support/shell_fakes.h"
#include "tests/support/window_art.h"

namespace ks2::client::screens::world {
namespace {

using core::Json;
namespace talk = client::world::talk;

struct UseLink : talk::TalkLink {
  explicit UseLink(std::vector<std::string>& sent) : sent(sent) {}
  bool connected() const override { return true; }
  std::map<std::int64_t, std::int64_t> bag() const override { return held; }
  bool use_item(std::int64_t slot, std::int64_t target) override {
    sent.push_back("use " + std::to_string(slot) + " " + std::to_string(target));
    return true;
  }
  void event_fight(std::int64_t event_id, std::int64_t spawn_id) override {
    sent.push_back("event fight " + std::to_string(event_id) + " " + std::to_string(spawn_id));
  }
  std::vector<std::string>& sent;
  std::map<std::int64_t, std::int64_t> held;
};

struct RewardLink : WorldLink {
  std::vector<net::session::QuestReward> take_quest_rewards() override { return std::exchange(rewards, {}); }
  void request_status() override { ++status; }
  std::vector<net::session::QuestReward> rewards;
  int status = 0;
};

class StubBattle final : public WorldBattle {
 public:
  void update(double) override {}
  bool finished() const override { return false; }
};

class ItemPromptsTest : public test::ItemTablesTest {
 protected:
  void SetUp() override {
    test::ItemTablesTest::SetUp();
    put_items("items.json", Json::array({entry(49156, "Windseeker"), entry(84045, "Dragon Medal"),
                                         entry(180007, "Convenience Store"), entry(49080, "Teleport Crystal"),
                                         entry(2001, "Tonic")}));
    test::write_window_art(art);
    test::write_panel_art(art);
    app = test::make_kit_app(rig, art);
    auto l = std::make_unique<RewardLink>();
    rewards = l.get();
    screen = std::make_unique<WorldScreen>(*app, PlayCharacter{77, "Ayla", 2, 1, 30, 0}, std::nullopt,
                                           std::pair{1000.0, 760.0}, std::move(l));
    screen->windows = std::make_unique<ui::WindowManager>(*app, ui::Character{}, screen.get());
    auto link = std::make_unique<UseLink>(sent);
    bag = &link->held;
    screen->talk = make_world_talk(*screen, std::move(link));
  }
  void TearDown() override {
    screen.reset();
    app.reset();
    rules::events::testing::reset();
    test::ItemTablesTest::TearDown();
  }
  talk::NpcTalk& conv() { return *screen->talk->conversation; }
  std::vector<std::string> labels() {
    std::vector<std::string> out;
    for (const Json& c : conv().pages().choices()) out.push_back(c.value("label", std::string("?")));
    return out;
  }
  void pick(std::size_t i) {
    conv()._dialog_picked(static_cast<int>(i));
    screen->talk->sync();
  }
  // The Hurricane event with `levels` levels on maps 7, 8, ... and `spots` spots on map 7.
  void put_hurricane(int levels, int spots) {
    Json lv = Json::array();
    for (int i = 1; i <= levels; ++i) lv.push_back({{"n", i}, {"map", 6 + i}});
    put_json("events.json", Json{{"events", {{"hurricane", {{"id", 5}, {"levels", lv}}}}}});
    Json s = Json::array();
    for (int i = 0; i < spots; ++i) s.push_back(Json::array({100 + i, 200}));
    put_json("hurricane_spots.json", Json{{"Map007", s}});
    rules::events::testing::reset();
  }

  test::KitArt art;
  test::ShellRig rig;
  std::unique_ptr<App> app;
  std::unique_ptr<WorldScreen> screen;
  RewardLink* rewards = nullptr;
  std::vector<std::string> sent;
  std::map<std::int64_t, std::int64_t>* bag = nullptr;
};

TEST_F(ItemPromptsTest, AMedalConfirmAfterTheSlotChangedSendsNothing) {
  (*bag)[4] = 84045;
  ASSERT_TRUE(screen->confirm_medal(4, 84045));
  EXPECT_EQ(labels(), (std::vector<std::string>{"#G20,000 Contribution points#E", "#G20,000 Redeem Points#E",
                                                "Not now"}));
  EXPECT_FALSE(screen->confirm_medal(5, 84045));  // a second prompt while a box is up
  (*bag)[4] = 2001;                               // the medal went, a tonic took its slot
  pick(1);
  EXPECT_TRUE(sent.empty());
  EXPECT_FALSE(conv().open());
  // Still there: the pick goes out.
  (*bag)[4] = 84045;
  ASSERT_TRUE(screen->confirm_medal(4, 84045));
  pick(1);
  EXPECT_EQ(sent, (std::vector<std::string>{"use 4 2"}));
  // Emptied: nothing.
  sent.clear();
  ASSERT_TRUE(screen->confirm_medal(4, 84045));
  bag->erase(4);
  pick(0);
  EXPECT_TRUE(sent.empty());
}

TEST_F(ItemPromptsTest, TheStoreAndItsBankBoxReadTheSlotAgain) {
  (*bag)[8] = 180007;
  ASSERT_TRUE(screen->open_store(8, 180007));
  EXPECT_EQ(labels().front(), "#GBank#E");
  EXPECT_EQ(labels().back(), "Close");
  pick(0);  // Bank: the bank box, nothing sent
  ASSERT_TRUE(conv().open());
  EXPECT_EQ(labels(),
            (std::vector<std::string>{"#GVault#E", "#GDeposit gold#E", "#GWithdraw gold#E", "Close"}));
  EXPECT_TRUE(sent.empty());
  (*bag)[8] = 2001;
  pick(1);
  EXPECT_TRUE(sent.empty());
  EXPECT_FALSE(screen->open_store(8, 2001));  // not a store
}

TEST_F(ItemPromptsTest, WindseekerPagesAndTargets) {
  struct Case {
    int levels, spots;
    std::int64_t page;
    std::vector<std::string> first_box;  // labels after the rows of Hurricanes
    std::size_t hurricane_rows;
  };
  const Case cases[] = {
      {20, 0, 0, {"Next page", "Not now"}, 8},     {20, 0, 1, {"Next page", "Previous page", "Not now"}, 8},
      {20, 0, 2, {"Previous page", "Not now"}, 4}, {20, 0, 9, {"Previous page", "Not now"}, 4},
      {20, 0, -3, {"Next page", "Not now"}, 8},    {8, 0, 0, {"Not now"}, 8},
      {9, 0, 1, {"Previous page", "Not now"}, 1},  {0, 0, 0, {"Not now"}, 0},
  };
  (*bag)[2] = 49156;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.levels) + " levels, page " + std::to_string(c.page));
    put_hurricane(c.levels, c.spots);
    ASSERT_TRUE(screen->confirm_windseeker(2, 49156, c.page));
    const auto got = labels();
    ASSERT_EQ(got.size(), c.hurricane_rows + c.first_box.size());
    EXPECT_EQ(
        std::vector<std::string>(got.begin() + static_cast<std::ptrdiff_t>(c.hurricane_rows), got.end()),
        c.first_box);
    conv()._close_dialog();
    screen->talk->sync();
  }
  // Targets: Hurricane n at spot s is n x 100 + s; a map without spots sends n x 100 at once.
  struct Target {
    int spots;
    std::int64_t n;
    std::size_t row;  // the spot row picked (0-based), or none
    std::optional<std::string> sent;
  };
  const Target targets[] = {
      {12, 1, 4, "use 2 105"},
      {0, 1, 0, "use 2 100"},
      {0, 3, 0, "use 2 300"},  // Hurricane 3 stands on map 9, which lists no spots
  };
  for (const auto& t : targets) {
    sent.clear();
    put_hurricane(3, t.spots);
    ASSERT_TRUE(screen->confirm_windseeker_spot(2, 49156, t.n));
    if (conv().open()) pick(t.row);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], *t.sent);
  }
  // Twelve spots: page 0 holds 8 and "Next page"; page 1 the other 4.
  put_hurricane(1, 12);
  ASSERT_TRUE(screen->confirm_windseeker_spot(2, 49156, 1, 1));
  EXPECT_EQ(labels(), (std::vector<std::string>{"#GSpot 9#E", "#GSpot 10#E", "#GSpot 11#E", "#GSpot 12#E",
                                                "Previous page", "Not now"}));
  // The Windseeker went from the slot: the spot pick sends nothing.
  sent.clear();
  bag->erase(2);
  pick(0);
  EXPECT_TRUE(sent.empty());
  // More than 99 spots: only 99 can be named; a Hurricane past 42,949,671 opens nothing.
  put_hurricane(1, 120);
  (*bag)[2] = 49156;
  ASSERT_TRUE(screen->confirm_windseeker_spot(2, 49156, 1, 20));
  EXPECT_EQ(labels().back(), "Not now");
  EXPECT_EQ(labels()[labels().size() - 3], "#GSpot 99#E");
  conv()._close_dialog();
  screen->talk->sync();
  EXPECT_FALSE(screen->confirm_windseeker_spot(2, 49156, 42949672));
}

TEST_F(ItemPromptsTest, TheCrystalsAmountBoxReadsTheSlotAtItsConfirm) {
  (*bag)[3] = 49080;
  ASSERT_TRUE(screen->confirm_crystal(3, 49080));
  auto& box = dynamic_cast<ui::panels::RedeemAmountWindow&>(*screen->windows->get("redeemamount"));
  (*bag)[3] = 2001;
  box.name = "123";
  box._confirm();
  EXPECT_TRUE(sent.empty());
  (*bag)[3] = 49080;
  ASSERT_TRUE(screen->confirm_crystal(3, 49080));
  box.name = "123";
  box._confirm();
  EXPECT_EQ(sent, (std::vector<std::string>{"use 3 123"}));
}

TEST_F(ItemPromptsTest, ASpawnsChallengeAsksFirst) {
  put_hurricane(1, 0);
  ASSERT_TRUE(screen->confirm_spawn(5, 90, "Gale #Rlord"));
  EXPECT_EQ(labels(), (std::vector<std::string>{"#GYes#E", "#YNo#E"}));
  pick(1);  // No: nothing sent
  EXPECT_TRUE(sent.empty());
  ASSERT_TRUE(screen->confirm_spawn(5, 90, "Gale"));
  pick(0);
  EXPECT_EQ(sent, (std::vector<std::string>{"event fight 5 90"}));
  EXPECT_FALSE(screen->confirm_spawn(6, 90, "Gale"));  // an event without a challenge line
}

// An event table whose walk fails on an earlier entry (an id that does not read) asks
// nothing at a spawn's click: the fight is asked at once, never an error out of the click.
TEST_F(ItemPromptsTest, ASpawnOfADamagedEventTableAsksNothing) {
  put_json("events.json", Json{{"events", {{"first", {{"id", "x"}}}, {"robbers", {{"id", 4}}}}}});
  rules::events::testing::reset();
  screen->_spawn_events[90] = 4;
  EXPECT_FALSE(screen->confirm_spawn(4, 90, "Robber"));
  screen->_spawn_clicked(90, "Robber");
  EXPECT_FALSE(conv().open());
  EXPECT_EQ(sent, (std::vector<std::string>{"event fight 4 90"}));
}

TEST_F(ItemPromptsTest, PrizeWordsAreEscapedInTheBoxMarkup) {
  EXPECT_EQ(client::world::dialog::escape_markup("Mi#Ge#Ek #46 #"), "Mi# Ge# Ek #46 #");
  EXPECT_EQ(client::world::dialog::strip_markup(client::world::dialog::escape_markup("#Rred")), "# Rred");
}

TEST_F(ItemPromptsTest, PayoutsWaitForTheFightAndAskOneStatus) {
  net::session::QuestReward a;
  a.gold = 500;
  a.exp = 20;
  net::session::QuestReward b;
  b.levels = 2;
  b.level = 14;
  rewards->rewards = {a};
  screen->battle = std::make_unique<StubBattle>();
  screen->desks->rewards.take(net::session::Taker::Rewards, 0.0);
  rewards->rewards = {b};
  screen->desks->rewards.take(net::session::Taker::Rewards, 0.0);
  EXPECT_EQ(screen->desks->rewards.held.size(), 2u);
  EXPECT_TRUE(screen->sysmsg.lines.empty());
  EXPECT_EQ(rewards->status, 0);
  screen->battle.reset();
  screen->desks->rewards.take(net::session::Taker::Rewards, 0.0);
  EXPECT_TRUE(screen->desks->rewards.held.empty());
  EXPECT_EQ(screen->sysmsg.lines.size(), 3u);  // gold, exp, one level line
  EXPECT_EQ(rewards->status, 0);               // the fight's end asked for the status they changed
  // Payouts outside a fight: one status request for all those of the frame.
  rewards->rewards = {a, b};
  screen->desks->rewards.take(net::session::Taker::Rewards, 0.0);
  EXPECT_EQ(rewards->status, 1);
  // Held payouts are capped.
  screen->battle = std::make_unique<StubBattle>();
  rewards->rewards.assign(RewardsDesk::HELD_REWARDS_MAX + 5, a);
  screen->desks->rewards.take(net::session::Taker::Rewards, 0.0);
  EXPECT_EQ(screen->desks->rewards.held.size(), RewardsDesk::HELD_REWARDS_MAX);
}

TEST_F(ItemPromptsTest, TheSystemMessageBoxGrowsUpFromTheToolbar) {
  EXPECT_EQ(screen->sysmsg.rect(), (Rect{602, 519, 190, 10}));
  screen->sysmsg.say("Obtained 5 Gold!");
  EXPECT_EQ(screen->sysmsg.rect(), (Rect{602, 505, 190, 24}));
  for (int i = 0; i < 12; ++i) screen->sysmsg.say("Gained " + std::to_string(i) + " EXP!");
  EXPECT_EQ(screen->sysmsg.lines.size(), 10u);
  EXPECT_EQ(screen->sysmsg.rect(), (Rect{602, 379, 190, 150}));
}

TEST_F(ItemPromptsTest, GoldenSystemMessageBox) {
  ui::text::reset();
  screen->sysmsg.say("Obtained 1200 Gold!");
  screen->sysmsg.say("Gained 35 EXP!");
  screen->sysmsg.say("Leveled up! Hit Level 14!");
  gfx::Surface view = gfx::make_surface({VIEW_W, VIEW_H}, false);
  gfx::fill(view.get(), {40, 70, 40, 255});
  screen->sysmsg.draw(view.get());
  const Rect r = screen->sysmsg.rect();
  gfx::Surface box = gfx::make_surface({r[2] + 8, r[3] + 8}, false);
  gfx::blit_rect(view.get(), SDL_Rect{r[0] - 4, r[1] - 4, r[2] + 8, r[3] + 8}, box.get(), 0, 0);
  EXPECT_TRUE(test::matches_golden(box.get(), "world_sysmsg_box"));
  ui::text::reset();
}

}  // namespace
}  // namespace ks2::client::screens::world
