/*
 * Checks that a save cycle over the character store and a mailbox store answers after both writes
 * were tried, and passes on a failure of either. Each test opens the mailbox, moves 40 gold from
 * purse to letter in memory, then runs the cycle and drives the rig's clock and posted work by
 * hand until the callback has fired.
 */
#include "server/accounts/store/cycle.h"

#include <gtest/gtest.h>

#include "server/accounts/character/growth.h"
#include "server/accounts/character/lifecycle.h"
#include "tests/server/accounts/fixture.h"

namespace ks2::server::accounts {
namespace {

using test_fixture::identity;
using test_fixture::Rig;

// A letter with gold: taken from the sender's purse, filed in a mailbox store of the rules.
struct Cycle : ::testing::Test {
  Rig rig;
  std::string id = identity('a');
  std::unique_ptr<rules::store::Store> mailbox;
  void open_mailbox(bool folder_exists) {
    // With create_dirs off, a path under the absent "gone" folder makes the write fail; the 60 s
    // delay outlasts the 3 s a test advances, so a mailbox write comes from the cycle.
    const fs::path path = rig.dir / (folder_exists ? "data" : "gone") / "mailbox.json";
    mailbox = std::make_unique<rules::store::Store>(
        rules::store::Options{.path = path,
                              .logger = "ks2.mailbox",
                              .save_delay = 60.0,
                              .write = {.create_dirs = false, .sync = false}});
  }
  void send_letter() {
    ASSERT_FALSE(try_spend_gold(*rig, id, 2, 40).refusal);
    mailbox->edit([](Json& doc, bool& changed) {
      doc["letters"] = Json::array({Json{{"gold", 40}}});
      changed = true;
    });
  }
  void SetUp() override {
    create_character(*rig, id, "Ab", 0, 0);
    rig->accounts()[id][0]["gold"] = 100;
    rig->flush();
  }
};

TEST_F(Cycle, AcknowledgedOnlyWhenBothStoresAreOnDisk) {
  open_mailbox(true);
  send_letter();
  std::vector<std::string> seen;
  // The outer optional stays empty until the callback runs; the inner one is empty when no store
  // failed.
  std::optional<std::optional<std::string>> answer;
  SaveCycle cycle;
  cycle.add(save_step(*rig)).add(save_step(*mailbox));
  cycle.run([&](std::optional<std::string> error) {
    answer = error;
    // Read inside the callback, so the figures are those on disk at the moment of the answer: 100
    // - 40 = 60 in the purse, 40 on the letter.
    seen.push_back(rig.file()["accounts"][id][0]["gold"].dump());
    seen.push_back(core::parse_json(core::read_file(mailbox->path()))["letters"][0]["gold"].dump());
  });
  rig.loop.run_posted();
  EXPECT_FALSE(answer);  // the character store's write waits for its delay
  rig.advance(3.0);
  rig.loop.run_posted();
  ASSERT_TRUE(answer);
  EXPECT_FALSE(*answer);
  EXPECT_EQ(seen, (std::vector<std::string>{"60", "40"}));
}

TEST_F(Cycle, AFailedStoreIsReportedAndTheOthersAreStillWritten) {
  open_mailbox(false);
  send_letter();
  std::optional<std::optional<std::string>> answer;
  SaveCycle cycle;
  cycle.add(save_step(*rig)).add(save_step(*mailbox));
  cycle.run([&](std::optional<std::string> error) { answer = error; });
  rig.advance(3.0);
  rig.loop.run_posted();
  ASSERT_TRUE(answer);
  EXPECT_TRUE(answer->has_value());
  EXPECT_EQ(rig.file()["accounts"][id][0]["gold"], 60);
  // The failed write leaves the letter still marked as unsaved, not dropped.
  EXPECT_TRUE(mailbox->pending());
}

}  // namespace
}  // namespace ks2::server::accounts
