#include "client/world/bank.h"

#include <gtest/gtest.h>

#include "client/net/session/consts.h"
#include "client/shell/app.h"
#include "client/ui/manager.h"
#include "client/ui/panels/prompts.h"
#include "core/json.h"
#include "core/log.h"
#include "rules/bank.h"
#include "tests/support/request_recorder.h"
#include "tests/support/screen_kit_art.h"
#include "tests/support/session_harness.h"
#include "tests/support/shell_fakes.h"
#include "tests/support/temp_dir.h"
#include "tests/support/window_art.h"

namespace ks2::client::world::bank {
namespace {

namespace rb = rules::bank;
namespace ns = net::session;
using core::Json;

// The bank flow over a session connected to the scripted server, with the real window
// manager (its PIN and amount boxes) and a notice list.
class BankFlowTest : public ::testing::Test {
 protected:
  explicit BankFlowTest(std::size_t frames = 64) : rec(frames) {
    test::write_window_art(art);
    app = test::make_kit_app(rig, art);
    wm = std::make_unique<ui::WindowManager>(*app, ui::Character{}, nullptr);
    flow =
        std::make_unique<BankFlow>(BankWorld{[this] { return &rec.session(); }, [this] { return wm.get(); },
                                             [this](std::string_view l) { notices.emplace_back(l); }});
  }
  // The server's state push: code, open or not, items as slot text -> {"type", "qty"}.
  void push(std::uint32_t code, bool open, Json items = Json::object(), bool guild = false) {
    const std::uint32_t flags = rb::FLAG_HAS_PIN | (open ? rb::FLAG_OPEN : 0) | (guild ? rb::FLAG_GUILD : 0);
    rec.session().update(
        {test::frame(ns::OP_STATUS, ns::SUB_BANK_STATE, rb::state_body(code, flags, 900, items))});
  }
  // Types into the box of `key` and confirms.
  void answer(std::string_view key, std::string typed) {
    auto* box = dynamic_cast<ui::panels::GuildNameWindow*>(wm->get(key));
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(wm->is_open(key));
    box->name = std::move(typed);
    box->_confirm();
    wm->update(0.0);
  }
  std::string prompt(std::string_view key) {
    auto* box = dynamic_cast<ui::panels::AskWindow*>(wm->get(key));
    return box && wm->is_open(key) ? box->prompt : std::string();
  }
  // The requests the server got, read back.
  std::vector<rb::Request> sent(std::size_t n) {
    std::vector<rb::Request> out;
    for (const auto& f : rec.frames()) {
      EXPECT_EQ(f.key(), std::make_pair(ns::OP_STATUS, ns::SUB_BANK_REQUEST));
      out.push_back(rb::parse_request(f.body));
    }
    EXPECT_EQ(out.size(), n);
    return out;
  }

  test::RequestRecorder rec;
  test::KitArt art;
  test::ShellRig rig;
  std::unique_ptr<App> app;
  std::unique_ptr<ui::WindowManager> wm;
  std::unique_ptr<BankFlow> flow;
  std::vector<std::string> notices;
};

struct Want {
  std::uint32_t action, a = 0, b = 0, c = 0;
  std::string pin = {}, new_pin = {};
};
void expect_requests(const std::vector<rb::Request>& got, const std::vector<Want>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].action, want[i].action);
    EXPECT_EQ(got[i].a, want[i].a);
    EXPECT_EQ(got[i].b, want[i].b);
    EXPECT_EQ(got[i].c, want[i].c);
    EXPECT_EQ(got[i].pin, want[i].pin);
    EXPECT_EQ(got[i].new_pin, want[i].new_pin);
  }
}

class BankVisit : public BankFlowTest {
 protected:
  BankVisit() : BankFlowTest(14) {}
};

TEST_F(BankVisit, PinsVaultStacksGoldAndEveryRefusal) {
  test::LogCapture log;
  ASSERT_TRUE(rec.ready());
  // Add a PIN: two entries; a mismatch sends nothing.
  flow->start("add_pin", 7);
  EXPECT_EQ(prompt("bankpin"), "Choose a 4 to 6 digit PIN");
  answer("bankpin", "1234");
  EXPECT_EQ(prompt("bankpin"), "Enter the PIN again");
  answer("bankpin", "1243");
  EXPECT_EQ(notices, std::vector<std::string>{std::string(NO_MATCH)});
  flow->start("add_pin", 7);
  answer("bankpin", "1234");
  answer("bankpin", "1234");  // 1: SET_PIN
  flow->start("change_pin", 7);
  answer("bankpin", "1234");
  answer("bankpin", "5678");
  answer("bankpin", "5678");  // 2: CHANGE_PIN
  // The Vault: the server wants the PIN, then opens the visit.
  flow->start("vault", 7);  // 3: UNLOCK
  push(rb::CODE_NEED_PIN, false);
  flow->update();
  EXPECT_EQ(prompt("bankpin"), "Enter your PIN");
  answer("bankpin", "5678");  // 4: UNLOCK + PIN
  push(rb::CODE_OK, true, Json{{"2", {{"type", 2001}, {"qty", 5}}}});
  flow->update();
  EXPECT_TRUE(wm->is_open("vault"));
  EXPECT_TRUE(wm->is_open("inventory"));
  EXPECT_FALSE(flow->pending);
  // Stacks: one of 1 goes at once; one of 7 asks, and 10 typed sends 7.
  rec.session().inventory = {{3, {2001, 1}}, {4, {2002, 7}}};
  flow->put(3);  // 5: PUT 3 x1
  flow->put(4);
  EXPECT_EQ(prompt("bankamount"), "How many?");
  rec.session().inventory[4] = {2009, 7};  // the stack changed while the box was up
  answer("bankamount", "10");
  EXPECT_EQ(notices.back(), SLOT_CHANGED);
  rec.session().inventory[4] = {2002, 7};
  flow->put(4);
  answer("bankamount", "10");  // 6: PUT 4 x7
  flow->take(2);
  answer("bankamount", "2");  // 7: TAKE 2 x2
  flow->put(99);              // an empty slot: nothing
  flow->ask_gold(true);
  answer("bankamount", "500");  // 8: DEPOSIT 500
  flow->_gold(0, false);
  flow->_gold(MAX_AMOUNT + 1, false);
  EXPECT_EQ(notices.back(), BAD_AMOUNT);
  flow->sort();  // 9: SORT
  // The player closes the Vault: one CLOSE.
  wm->close("vault");
  flow->update();        // 10: CLOSE
  flow->vault_closed();  // a second end of the visit sends nothing
  EXPECT_FALSE(flow->_vault_shown);
  // A teller deposit refused for lack of gold, sent with the CLOSE behind it: both pushes
  // land in one frame and the refusal is still said.
  flow->start("deposit", 7);  // 11: UNLOCK
  push(rb::CODE_OK, true);
  flow->update();
  EXPECT_EQ(prompt("bankamount"), ASK_DEPOSIT);
  answer("bankamount", "100000");  // 12, 13: DEPOSIT, CLOSE
  notices.clear();
  push(rb::CODE_NO_GOLD, true);
  push(rb::CODE_OK, false);
  flow->update();
  EXPECT_EQ(notices, std::vector<std::string>{std::string(*rb::line(rb::CODE_NO_GOLD))});
  // A wrong PIN ends the job; the server ending a visit closes the Vault quietly.
  flow->start("vault", 7);  // 14: UNLOCK
  push(rb::CODE_WRONG_PIN, false);
  flow->update();
  EXPECT_FALSE(flow->pending);
  expect_requests(sent(14), {
                                {rb::ACTION_SET_PIN, 7, 0, 0, "", "1234"},
                                {rb::ACTION_CHANGE_PIN, 7, 0, 0, "1234", "5678"},
                                {rb::ACTION_UNLOCK, 7},
                                {rb::ACTION_UNLOCK, 7, 0, 0, "5678"},
                                {rb::ACTION_PUT, 3, 1},
                                {rb::ACTION_PUT, 4, 7},
                                {rb::ACTION_TAKE, 2, 2},
                                {rb::ACTION_DEPOSIT, 500},
                                {rb::ACTION_SORT},
                                {rb::ACTION_CLOSE},
                                {rb::ACTION_UNLOCK, 7},
                                {rb::ACTION_DEPOSIT, 100000},
                                {rb::ACTION_CLOSE},
                                {rb::ACTION_UNLOCK, 7},
                            });
  // No PIN ever reaches the log.
  for (const auto& l : log.lines()) {
    EXPECT_EQ(l.text.find("1234"), std::string::npos) << l.text;
    EXPECT_EQ(l.text.find("5678"), std::string::npos) << l.text;
  }
}

class PinAgain : public BankFlowTest {
 protected:
  PinAgain() : BankFlowTest(5) {}
};

// The same job chosen again while "Enter your PIN" is up: the one box takes the new
// job's callbacks, the PIN opens the Vault; closing a box unanswered still ends its job.
TEST_F(PinAgain, TheJobChosenAgainKeepsTheBoxAndOpensTheVault) {
  ASSERT_TRUE(rec.ready());
  flow->start("vault", 7);  // 1: UNLOCK
  push(rb::CODE_NEED_PIN, false);
  flow->update();
  flow->start("vault", 7);  // 2: UNLOCK
  push(rb::CODE_NEED_PIN, false);
  flow->update();
  EXPECT_EQ(prompt("bankpin"), "Enter your PIN");
  EXPECT_EQ(flow->pending, "vault");
  answer("bankpin", "5678");  // 3: UNLOCK + PIN
  push(rb::CODE_OK, true);
  flow->update();
  EXPECT_TRUE(wm->is_open("vault"));
  wm->close("vault");
  flow->update();           // 4: CLOSE
  flow->start("vault", 7);  // 5: UNLOCK
  push(rb::CODE_NEED_PIN, false);
  flow->update();
  wm->close("bankpin");
  EXPECT_FALSE(flow->pending);
  push(rb::CODE_OK, true);
  flow->update();
  EXPECT_FALSE(wm->is_open("vault"));
  expect_requests(sent(5), {{rb::ACTION_UNLOCK, 7},
                            {rb::ACTION_UNLOCK, 7},
                            {rb::ACTION_UNLOCK, 7, 0, 0, "5678"},
                            {rb::ACTION_CLOSE},
                            {rb::ACTION_UNLOCK, 7}});
}

class GuildBank : public BankFlowTest {
 protected:
  GuildBank() : BankFlowTest(4) {}
};

TEST_F(GuildBank, GuildJobsCarryTheGuildFlagAndCloseQuietlyWhenTheServerEnds) {
  ASSERT_TRUE(rec.ready());
  flow->start("guild_add_pin", 3);                 // not a Guild Bank job: nothing
  flow->start("guild_log", 3);                     // 1: LOG
  flow->start("guild_vault", 3);                   // 2: UNLOCK
  push(rb::CODE_OK, true, Json::object(), false);  // the personal bank's push: not acted on
  flow->update();
  EXPECT_FALSE(wm->is_open("vault"));
  push(rb::CODE_OK, true, Json::object(), true);
  flow->update();
  EXPECT_TRUE(wm->is_open("vault"));
  flow->sort();                                    // 3: SORT
  push(rb::CODE_OK, false, Json::object(), true);  // the server ended the visit
  flow->update();
  EXPECT_FALSE(wm->is_open("vault"));
  flow->update();
  flow->start("vault", 3);  // 4: UNLOCK, personal
  expect_requests(sent(4), {{rb::ACTION_LOG, 3, 0, rb::REQ_GUILD},
                            {rb::ACTION_UNLOCK, 3, 0, rb::REQ_GUILD},
                            {rb::ACTION_SORT, 0, 0, rb::REQ_GUILD},
                            {rb::ACTION_UNLOCK, 3}});
}

}  // namespace
}  // namespace ks2::client::world::bank
