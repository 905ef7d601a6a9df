// What the windows ask of the world screen: the mall's currency box and count box, whose confirm looks
// the row up again and checks the count before the purchase goes out (bodies through the
// scripted TLS server), and the quest quit's confirm box, whose Yes looks the quest up
// again in the log; and the toolbar banner's party window.
#include <gtest/gtest.h>

#include "client/net/session.h"
#include "client/screens/world/talk.h"
#include "client/screens/world/world.h"
#include "client/shell/app.h"
#include "client/ui/dialog/box.h"
#include "client/ui/manager.h"
#include "client/ui/panels/mall.h"
#include "client/ui/panels/party.h"
#include "client/ui/panels/prompts.h"
#include "core/bytes.h"
#include "rules/items/mall.h"
#include "tests/support/item_tables.h"
#include "tests/support/mirror_frames.h"
#include "tests/support/panel_art.h"
#include "tests/support/probe_windows.h"
#include "tests/support/request_recorder.h"
#include "tests/support/screen_kit_art.h"
#include "tests/support/shell_fakes.h"
#include "tests/support/window_art.h"

namespace ks2::client::screens::world {
namespace {

using core::Json;
namespace ns = net::session;
namespace talk = client::world::talk;

std::span<const MallCurrency> items_currencies() {
  return rules::items::MALL_CURRENCY_NAMES;
}

struct QuitLink : talk::TalkLink {
  explicit QuitLink(std::vector<std::int64_t>& quits) : quits(quits) {}
  bool connected() const override { return true; }
  void quit_quest(std::int64_t id) override { quits.push_back(id); }
  std::vector<std::int64_t>& quits;
};

class BranchLog final : public QuestLogApi {
 public:
  std::vector<QuestRow> window_rows(std::string_view category) const override {
    return category == "branch" ? rows : std::vector<QuestRow>{};
  }
  std::vector<QuestRow> rows;
};

class WorldAsksTest : public test::ItemTablesTest {
 protected:
  void SetUp() override {
    test::ItemTablesTest::SetUp();
    put_items("items.json", Json::array({entry(2001, "Tonic"), entry(2002, "Charm"), entry(2003, "Rope")}));
    put_mall(true);
    test::write_window_art(art);
    test::write_panel_art(art);
    app = test::make_kit_app(rig, art);
    auto l = std::make_unique<BranchLog>();
    log = l.get();
    app->quest_log = std::move(l);
    screen = std::make_unique<WorldScreen>(*app, PlayCharacter{77, "Ayla", 2, 1, 30, 0}, std::nullopt,
                                           std::pair{1000.0, 760.0});
    screen->windows = std::make_unique<ui::WindowManager>(*app, ui::Character{}, screen.get());
    screen->talk = make_world_talk(*screen, std::make_unique<QuitLink>(quits));
  }
  void TearDown() override {
    screen.reset();
    app.reset();
    test::ItemTablesTest::TearDown();
  }
  void put_mall(bool with_tonic) {
    Json rows = Json::array({{{"type", 2002}, {"gold", 9}, {"soon", true}}, {{"type", 2003}}});
    if (with_tonic) rows.push_back({{"type", 2001}, {"gold", 5}});
    put_json("mall.json", Json{{"tabs", {{"new", rows}}}});
  }
  ui::panels::BankAmountWindow& box() {
    return dynamic_cast<ui::panels::BankAmountWindow&>(*screen->windows->get("bankamount"));
  }
  void type_and_confirm(const std::string& digits) {
    box().name = digits;
    box()._confirm();
  }

  test::KitArt art;
  test::ShellRig rig;
  std::unique_ptr<App> app;
  BranchLog* log = nullptr;
  std::vector<std::int64_t> quits;
  std::unique_ptr<WorldScreen> screen;
};

TEST_F(WorldAsksTest, TheMallCountBoxLooksTheRowUpAgain) {
  test::RequestRecorder rec(2);
  ASSERT_TRUE(rec.ready());
  rig.probe->session->real_session = &rec.session();
  // Rows that open no box: not yet sold, priced in nothing, not on the tab, a tab past 4.
  for (const auto& [tab, item] :
       {std::pair{0, 2002}, std::pair{0, 2003}, std::pair{1, 2001}, std::pair{7, 2001}})
    EXPECT_FALSE(screen->ask_mall_currency(tab, item)) << tab << "/" << item;
  screen->dialog = true;
  EXPECT_FALSE(screen->ask_mall_currency(0, 2001));
  screen->dialog = false;
  ASSERT_TRUE(screen->ask_mall_currency(0, 2001));
  EXPECT_TRUE(screen->windows->is_open("bankamount"));
  EXPECT_EQ(box().prompt, "How many?");
  type_and_confirm("3");  // 1: three tonics
  // The row leaves the mall while the box is up: nothing goes out.
  ASSERT_TRUE(screen->ask_mall_currency(0, 2001));
  put_mall(false);
  type_and_confirm("2");
  EXPECT_EQ(screen->toast()->line(), "That item is no longer sold here.");
  put_mall(true);
  // Counts outside 1 to 4,294,967,295 are refused before sending.
  for (const std::int64_t n : {0LL, -1LL, 4294967296LL}) {
    screen->_buy_mall_row({0, 2001, 1}, n);
    EXPECT_EQ(screen->toast()->line(), "Buy from 1 to 4,294,967,295 at a time.") << n;
  }
  screen->_buy_mall_row({0, 2001, 1}, 4294967295LL);  // 2: the largest count
  const auto got = rec.frames();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].key(), std::make_pair(ns::OP_STATUS, ns::SUB_MALL_BUY));
  EXPECT_EQ(got[0].body, core::ByteWriter().u32(0).u32(2001).u32(3).u32(1).take());
  EXPECT_EQ(got[1].body, core::ByteWriter().u32(0).u32(2001).u32(0xFFFFFFFFu).u32(1).take());
  screen->windows->close_all();
  rig.probe->session->real_session = nullptr;
}

// The currency box: one choice per currency that prices the row, its price grouped, and
// Cancel; a pick goes on to the count box and buys in that currency. The mall's one
// currency goes straight to the count box.
TEST_F(WorldAsksTest, TheCurrencyBoxAsksWhichIngotsPay) {
  test::RequestRecorder rec(1);
  ASSERT_TRUE(rec.ready());
  rig.probe->session->real_session = &rec.session();
  put_json("mall.json", Json{{"tabs", {{"new", Json::array({{{"type", 2001}, {"gold", 12000}}})}}}});
  EXPECT_EQ(mall_currency_choices(0, 2001, items_currencies()),
            (std::vector<Json>{{{"label", "#GGold Ingots: 12,000 each#E"},
                                {"mall_buy", {{"tab", 0}, {"type", 2001}, {"currency", 1}}}}}));
  EXPECT_TRUE(mall_currency_choices(0, 2002, items_currencies()).empty());
  // Two currencies pricing the row: the box, then the count.
  const MallCurrency two[] = {{1, "Gold Ingots"}, {1, "Ingot Bars"}};
  ASSERT_TRUE(screen->_ask_mall_currency(0, 2001, two));
  EXPECT_FALSE(screen->windows->is_open("bankamount"));
  auto& conv = *screen->talk->conversation;
  ASSERT_TRUE(conv.open());
  EXPECT_EQ(conv.pages().title(), "Tonic");
  EXPECT_EQ(conv.pages().text_raw(), "Pay with which ingots?");
  ASSERT_EQ(conv.pages().choices().size(), 3u);
  EXPECT_EQ(conv.pages().choices()[1].at("label"), "#GIngot Bars: 12,000 each#E");
  EXPECT_EQ(conv.pages().choices()[2], (Json{{"label", "Cancel"}}));
  conv._dialog_picked(1);
  screen->talk->sync();
  EXPECT_FALSE(conv.open());
  EXPECT_FALSE(screen->dialog);
  ASSERT_TRUE(screen->windows->is_open("bankamount"));
  EXPECT_EQ(box().prompt, "How many?");
  type_and_confirm("5");
  // The mall's own currency list holds one: the Buy goes straight to the count box.
  ASSERT_TRUE(screen->ask_mall_currency(0, 2001));
  EXPECT_FALSE(conv.open());
  EXPECT_TRUE(screen->windows->is_open("bankamount"));
  const auto got = rec.frames();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].body, core::ByteWriter().u32(0).u32(2001).u32(5).u32(1).take());
  screen->windows->close_all();
  rig.probe->session->real_session = nullptr;
}

// A currency picked in the box goes through the same count box as the mall's Buy: its
// confirm looks the row up again in that currency and says why nothing was bought.
TEST_F(WorldAsksTest, APickedCurrencyIsCountedAndCheckedLikeTheBuy) {
  test::RequestRecorder rec(1);
  ASSERT_TRUE(rec.ready());
  const MallCurrency two[] = {{1, "Gold Ingots"}, {1, "Ingot Bars"}};
  auto pick = [&] {
    ASSERT_TRUE(screen->_ask_mall_currency(0, 2001, two));
    screen->talk->conversation->_dialog_picked(1);
    screen->talk->sync();
    ASSERT_TRUE(screen->windows->is_open("bankamount"));
    EXPECT_EQ(box().prompt, "How many?");
  };
  // No session: nothing goes out, and the toast says so.
  rig.probe->session->real_session = nullptr;
  pick();
  type_and_confirm("2");
  EXPECT_EQ(screen->toast()->line(), "Not connected: nothing was bought. Log in again and retry.");
  rig.probe->session->real_session = &rec.session();
  // The row leaves the mall while the box is up.
  pick();
  put_mall(false);
  type_and_confirm("2");
  EXPECT_EQ(screen->toast()->line(), "That item is no longer sold here.");
  put_mall(true);
  // A pick record for a currency the row is not sold in.
  screen->talk->host->ask_mall_count(Json{{"tab", 0}, {"type", 2001}, {"currency", 2}});
  ASSERT_TRUE(screen->windows->is_open("bankamount"));
  type_and_confirm("2");
  EXPECT_EQ(screen->toast()->line(), "That item is no longer sold here.");
  // Online with the row for sale: bought in the picked currency.
  pick();
  type_and_confirm("7");
  const auto got = rec.frames();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].body, core::ByteWriter().u32(0).u32(2001).u32(7).u32(1).take());
  screen->windows->close_all();
  rig.probe->session->real_session = nullptr;
}

// The mall's Buy on the world screen itself: one click as the count box opens (the box's
// own opening sound aside).
TEST_F(WorldAsksTest, TheMallsBuyClicksOnce) {
  screen->windows->open("mall");
  auto& mall = dynamic_cast<ui::panels::ItemMallWindow&>(*screen->windows->get("mall"));
  const auto at = [&](ui::Rect r) { return test::Point{mall.rect.x + r.x + 2, mall.rect.y + r.y + 2}; };
  screen->windows->handle_event(test::press(at(ui::panels::ItemMallWindow::_slot_rect(2))));
  ASSERT_EQ(mall.selected_row()->first, 2001);
  auto& played = test::effect_audio(*app).played;
  played.clear();
  screen->windows->handle_event(test::press(at(ui::panels::ItemMallWindow::BUY)));
  EXPECT_TRUE(screen->windows->is_open("bankamount"));
  EXPECT_EQ(std::count(played.begin(), played.end(), "Button02"), 1) << ::testing::PrintToString(played);
  screen->windows->close_all();
}

TEST_F(WorldAsksTest, TheQuitBoxLooksTheQuestUpAgain) {
  log->rows = {{"Herbs", "", "", 5, "active", 0}, {"Rounds", "", "", 6, "done", 2}};
  ASSERT_TRUE(screen->confirm_quit_quest(5, "Herbs"));
  EXPECT_TRUE(screen->dialog);
  auto& conv = *screen->talk->conversation;
  ASSERT_TRUE(conv.pages().box());
  EXPECT_EQ(conv.pages().labels(), (std::vector<std::string>{"#GYes#E", "No"}));
  // Another box is up: refused.
  EXPECT_FALSE(screen->confirm_quit_quest(6, "Rounds"));
  conv._dialog_picked(0);
  EXPECT_EQ(quits, (std::vector<std::int64_t>{5}));
  EXPECT_FALSE(screen->dialog);
  // No sends nothing.
  ASSERT_TRUE(screen->confirm_quit_quest(6, "Rounds"));
  conv._dialog_picked(1);
  screen->talk->sync();  // the frame's look at the box
  EXPECT_FALSE(conv.pages().box());
  // The quest is finished while the box is up: Yes sends nothing.
  ASSERT_TRUE(screen->confirm_quit_quest(6, "Rounds"));
  log->rows = {{"Rounds", "", "", 6, "done", 0}};
  conv._dialog_picked(0);
  EXPECT_EQ(quits, (std::vector<std::int64_t>{5}));
  EXPECT_EQ(screen->toast()->line(), "That quest is no longer in your log.");
  // The level-up report goes to the feed of gains: two texts (the second wraps in the box).
  const std::uint64_t said = screen->sysmsg.seq;
  screen->msg_skill_level("Spark II", 3, 600);
  EXPECT_EQ(screen->sysmsg.seq, said + 2);
}

// The toolbar's banner: outside a party the party flag's pick (every window closed); in
// one it toggles the party window, on its applicant list when the character leads with
// applicants waiting.
TEST_F(WorldAsksTest, TheBannerOpensThePartyWindowOnItsList) {
  test::OfflineSession offline;
  rig.probe->session->real_session = &offline.s;
  screen->windows->open("inventory");
  screen->_hud_action("party");
  EXPECT_FALSE(screen->windows->is_open("party"));
  EXPECT_FALSE(screen->windows->is_open("inventory"));
  EXPECT_TRUE(screen->modes.flag);
  screen->modes.exit_flag();
  ns::PartyState p;
  p.id = 3;
  p.leader_id = 77;
  p.members.resize(1);
  p.members[0].id = 77;
  offline.s.party = p;
  screen->_hud_action("party");
  ASSERT_TRUE(screen->windows->is_open("party"));
  auto& w = dynamic_cast<ui::panels::PartyWindow&>(*screen->windows->get("party"));
  EXPECT_EQ(w.mode, "party");
  screen->_hud_action("party");
  EXPECT_FALSE(screen->windows->is_open("party"));
  offline.s.party->applicants.resize(1);
  screen->_hud_action("party");
  EXPECT_EQ(w.mode, "list");
  screen->windows->close_all();
  rig.probe->session->real_session = nullptr;
}

}  // namespace
}  // namespace ks2::client::screens::world
