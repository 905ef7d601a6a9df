// What a player was told is done outlives a SIGKILL of the devserver program at once after
// the answer, within the stores' save delay: a letter sent (its stack and gold gone from the
// sender's bag and purse, the letter in the recipient's box), an Item Mall purchase (the
// goods in the bag, the ingots taken), a friend blocked and a letter deleted (in the friend
// store and the mailbox, whose whole-file writes of bookkeeping wait for the save delay),
// each found whole after the restart and never twice; and a kill inside a write of the
// character store (between a whole write's sync and its rename, between a journal record's
// append and its sync) loses no purchase answered before it, and one between a letter's two
// writes leaves the letter whole or the sender holding everything again.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "core/audit.h"
#include "core/files.h"
#include "rules/friends/lists.h"
#include "rules/friends/store.h"
#include "rules/postbox.h"
#include "server/accounts/store/record.h"
#include "server/serve/start.h"
#include "tests/support/temp_dir.h"
#include "tests/support/user_env.h"
#include "tests/tools/devserver_players.h"
#include "tests/tools/devserver_process.h"
#include "tools/devserver/friends.h"
#include "tools/devserver/store_bag.h"

namespace ks2::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using core::Json;

constexpr std::int64_t ZAR = 1001, TOMLIN = 1002;
constexpr std::uint32_t PAPER_SLOT = 60, GIFT_SLOT = 61;  // the letter's paper and what it carries
constexpr std::int64_t GIFT = 7002, GIFT_QTY = 3, LETTER_GOLD = 40;
constexpr std::int64_t MALL_TAB = 1, MALL_ITEM = 7001, MALL_QTY = 2, INGOTS = 1;

// What the test reads of the stored character, and the letter waiting in its box.
struct Held {
  std::int64_t gold = 0, ingots = 0;
  std::uint32_t letter = 0;
  std::int64_t count(std::int64_t type) const { return counts.contains(type) ? counts.at(type) : 0; }
  std::map<std::int64_t, std::int64_t> counts;  // item type -> quantity in the bag
};

Held held(devserver::DevServer& server, std::int64_t id) {
  return on_stored(server, id, [&](server::accounts::CharacterStore& store, const std::string& identity) {
    Held h;
    const Json* c = store.record(identity, id);
    if (!c) return h;
    h.gold = server::accounts::int_field(*c, "gold");
    h.ingots = server::accounts::int_field(*c, "gold_ingots");
    if (c->contains("inventory") && (*c)["inventory"].is_object()) {
      for (const auto& [slot, e] : (*c)["inventory"].items())
        if (e.is_object()) h.counts[e.value("type", std::int64_t{0})] += e.value("qty", std::int64_t{0});
    }
    return h;
  });
}

// A state folder where ZarEdir has entered once (its kit written) and holds a letter's
// paper and a stack to send; answers what it holds then.
Held seed(const fs::path& state) {
  devserver::DevServer server(players_server(state));
  {
    headless::Player p(player_options(server));
    p.connect();
    p.log_in();
    p.enter("ZarEdir");
    p.quit();
  }
  on_stored(server, ZAR, [&](server::accounts::CharacterStore& store, const std::string& identity) {
    return store.edit(identity, ZAR, [&](Json& c) {
      c["inventory"][std::to_string(PAPER_SLOT)] = Json{{"type", rules::postbox::MAIL_ITEM}, {"qty", 1}};
      c["inventory"][std::to_string(GIFT_SLOT)] = Json{{"type", GIFT}, {"qty", GIFT_QTY}};
      return true;
    });
  });
  const auto letter = server.core().call([&] {
    return server.core()
        .postbox()
        .post(ZAR, TOMLIN, "Tomlin", "Old", "Delete me.")
        .value("id", std::int64_t{0});
  });
  server.core().flush();
  Held h = held(server, ZAR);
  h.letter = static_cast<std::uint32_t>(letter);
  return h;
}

enum class Act { Letter, Purchase, Block, Delete };

struct Case {
  Act act;
  int after_ms;
};

class DevServerKills : public testing::TestWithParam<Case> {};

TEST_P(DevServerKills, AnAnsweredChangeOutlivesAKillWithinTheSaveDelay) {
  const Case c = GetParam();
  if (!fs::exists(devserver_binary())) GTEST_SKIP() << devserver_binary() << " is not built";
  IsolatedUser user;
  TempDir state;
  const Held before = seed(state.path());
  ASSERT_GE(before.count(GIFT), GIFT_QTY);
  {
    // The default save delay: the whole-file writes wait half a second.
    ServerProcess server(devserver_binary(), world(), state.path(), {"--save-delay", "0.5"});
    ASSERT_GT(server.port(), 0) << "the devserver program did not start";
    headless::Player p(player_options(server.port(), state.path()));
    p.connect();
    p.log_in();
    p.enter("ZarEdir");
    auto& s = p.session();
    if (c.act == Act::Letter) {
      ASSERT_TRUE(s.send_letter(PAPER_SLOT, 0, "Tomlin", GIFT_SLOT, LETTER_GOLD, "Kept", "Three of them."));
      p.wait_for("the letter's answer", [&] { return !s.post_results.empty(); });
      ASSERT_TRUE(s.post_results.front().ok) << s.post_results.front().line;
    } else if (c.act == Act::Purchase) {
      const auto ingots = s.ingots;
      ASSERT_TRUE(s.buy_mall_item(MALL_TAB, MALL_ITEM, MALL_QTY, INGOTS));
      p.wait_for("the purchase's answer", [&] { return s.ingots != ingots; });
    } else if (c.act == Act::Block) {
      ASSERT_TRUE(s.friend_block(TOMLIN));
      // The development world's friends hold a block already: the answer is Tomlin's row.
      p.wait_for("the block's answer", [&] {
        return std::ranges::any_of(s.friend_blocked, [](const auto& e) { return e.id == TOMLIN; });
      });
    } else {
      const std::uint64_t told = s.postbox_version;
      ASSERT_TRUE(s.post_request(rules::postbox::DELETE, before.letter));
      // The box told after the request and without the letter: the delete's answer.
      p.wait_for("the delete's answer", [&] {
        return s.postbox_version != told &&
               std::ranges::none_of(s.postbox, [&](const auto& l) { return l.id == before.letter; });
      });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(c.after_ms));
    server.kill();
  }
  devserver::DevServer server(players_server(state.path()));
  const Held after = held(server, ZAR);
  if (c.act == Act::Letter) {
    EXPECT_EQ(after.count(GIFT), before.count(GIFT) - GIFT_QTY);
    EXPECT_EQ(after.count(rules::postbox::MAIL_ITEM), before.count(rules::postbox::MAIL_ITEM) - 1);
    EXPECT_LE(after.gold, before.gold - LETTER_GOLD);
    rules::postbox::Postbox box(state.path() / std::string(devserver::LETTERS_FILE));
    std::int64_t carried = 0, letters = 0;
    for (const Json& l : box.box(TOMLIN)) {
      if (l.value("subject", std::string()) != "Kept") continue;
      ++letters;
      for (const Json& a : l.value("attachments", Json::array()))
        if (a.value("type", std::int64_t{0}) == GIFT) carried += a.value("qty", std::int64_t{0});
    }
    EXPECT_EQ(letters, 1);
    EXPECT_EQ(carried, GIFT_QTY);
  } else if (c.act == Act::Purchase) {
    EXPECT_EQ(after.count(MALL_ITEM), before.count(MALL_ITEM) + MALL_QTY);
    EXPECT_LT(after.ingots, before.ingots);
  } else if (c.act == Act::Delete) {
    rules::postbox::Postbox box(state.path() / std::string(devserver::LETTERS_FILE));
    EXPECT_FALSE(box.letter(ZAR, before.letter).has_value());
  } else {
    rules::friends::FriendStore friends(
        {.path = state.path() / std::string(devserver::FRIENDS_FILE), .save_delay = 0});
    EXPECT_TRUE(rules::friends::blocks(friends, ZAR, TOMLIN));
  }
}

INSTANTIATE_TEST_SUITE_P(, DevServerKills,
                         testing::Values(Case{Act::Letter, 5}, Case{Act::Letter, 50}, Case{Act::Letter, 250},
                                         Case{Act::Purchase, 5}, Case{Act::Purchase, 50},
                                         Case{Act::Purchase, 250}, Case{Act::Block, 5}, Case{Act::Block, 50},
                                         Case{Act::Delete, 5}, Case{Act::Delete, 50}),
                         [](const testing::TestParamInfo<Case>& i) {
                           return std::string(i.param.act == Act::Letter     ? "Letter"
                                              : i.param.act == Act::Purchase ? "Purchase"
                                              : i.param.act == Act::Block    ? "Block"
                                                                             : "Delete") +
                                  "After" + std::to_string(i.param.after_ms) + "ms";
                         });

// The kill falls inside a write of the character store, where the store's own test seam
// stops the program once the test arms it: between a whole write's sync of its temporary
// file and its rename, or between a journal record's append and its sync. Every purchase
// answered before is there after the restart, and the one in flight is there whole or not
// at all.
class DevServerKillsInAWrite : public testing::TestWithParam<std::string> {};

TEST_P(DevServerKillsInAWrite, TheAnsweredChangesAreAllThereAfterTheRestart) {
  if (!fs::exists(devserver_binary())) GTEST_SKIP() << devserver_binary() << " is not built";
  IsolatedUser user;
  TempDir state;
  TempDir marks;
  const fs::path armed = marks.path() / "armed";
  const Held before = seed(state.path());
  constexpr std::int64_t ANSWERED = 2;
  std::int64_t spent = 0;  // the ingots of one purchase
  {
    ServerProcess server(devserver_binary(), world(), state.path(), {"--save-delay", "0.5"},
                         {"KS2_TEST_PAUSE_AT=" + GetParam(), "KS2_TEST_PAUSE_WHEN=" + armed.string()});
    ASSERT_GT(server.port(), 0) << "the devserver program did not start";
    headless::Player p(player_options(server.port(), state.path()));
    p.connect();
    p.log_in();
    p.enter("ZarEdir");
    auto& s = p.session();
    for (std::int64_t k = 0; k < ANSWERED; ++k) {
      const auto ingots = s.ingots;
      ASSERT_TRUE(s.buy_mall_item(MALL_TAB, MALL_ITEM, MALL_QTY, INGOTS));
      p.wait_for("the purchase's answer", [&] { return s.ingots != ingots; });
      spent = static_cast<std::int64_t>(ingots.gold) - static_cast<std::int64_t>(s.ingots.gold);
    }
    // Armed: the next write that reaches the point stops there; one more purchase makes one.
    { std::ofstream(armed.string()) << "now\n"; }
    ASSERT_TRUE(s.buy_mall_item(MALL_TAB, MALL_ITEM, MALL_QTY, INGOTS));
    ASSERT_TRUE(server.wait_stopped(std::chrono::seconds(30))) << "no write reached " << GetParam();
    server.kill();
  }
  ASSERT_GT(spent, 0);
  devserver::DevServer server(players_server(state.path()));
  const Held after = held(server, ZAR);
  const std::int64_t bought = (after.count(MALL_ITEM) - before.count(MALL_ITEM)) / MALL_QTY;
  EXPECT_TRUE(bought == ANSWERED || bought == ANSWERED + 1) << bought << " purchases kept";
  EXPECT_EQ(after.count(MALL_ITEM) - before.count(MALL_ITEM), bought * MALL_QTY) << "none kept in part";
  EXPECT_EQ(before.ingots - after.ingots, bought * spent);
}

INSTANTIATE_TEST_SUITE_P(, DevServerKillsInAWrite, testing::Values("store-rename", "journal-sync"),
                         [](const testing::TestParamInfo<std::string>& i) {
                           return i.param == "store-rename" ? std::string("BetweenTheSyncAndTheRename")
                                                            : std::string("BetweenTheAppendAndTheSync");
                         });

// The kill falls between the two writes of a letter with gold and a stack, where the store's
// test seam stops the program: the sender's side on disk with its note of the crossing, the
// mailbox not yet written ("crossing-given"), or both written and the note not yet dropped
// ("crossing-taken"). After the restart the letter is there whole with the sender paid, or
// not at all with the sender holding everything again; never paid and lost.
class DevServerKillsInACrossing : public testing::TestWithParam<std::string> {};

TEST_P(DevServerKillsInACrossing, TheLetterIsWholeOrTheSenderHasItAllBack) {
  if (!fs::exists(devserver_binary())) GTEST_SKIP() << devserver_binary() << " is not built";
  IsolatedUser user;
  TempDir state;
  TempDir marks;
  const fs::path armed = marks.path() / "armed";
  const Held before = seed(state.path());
  {
    ServerProcess server(devserver_binary(), world(), state.path(), {"--save-delay", "0.5"},
                         {"KS2_TEST_PAUSE_AT=" + GetParam(), "KS2_TEST_PAUSE_WHEN=" + armed.string()});
    ASSERT_GT(server.port(), 0) << "the devserver program did not start";
    headless::Player p(player_options(server.port(), state.path()));
    p.connect();
    p.log_in();
    p.enter("ZarEdir");
    { std::ofstream(armed.string()) << "now\n"; }
    ASSERT_TRUE(
        p.session().send_letter(PAPER_SLOT, 0, "Tomlin", GIFT_SLOT, LETTER_GOLD, "Kept", "Three of them."));
    ASSERT_TRUE(server.wait_stopped(std::chrono::seconds(30))) << "no letter reached " << GetParam();
    server.kill();
  }
  const fs::path audit = state.path() / std::string(server::serve::AUDIT_FILE);
  const auto letter_lines = [&] {
    std::vector<std::string> out;
    std::istringstream in(fs::exists(audit) ? core::read_file(audit) : std::string());
    for (std::string l; std::getline(in, l);)
      if (l.find("post_letter: char=1001 spent a Mail") != std::string::npos) out.push_back(l);
    return out;
  };
  EXPECT_TRUE(letter_lines().empty()) << "the kill fell before the change's own line";
  server::serve::keep_audit(state.path());  // as the program's start keeps it
  const struct Stop {
    ~Stop() { core::log::stop_audit_file(); }
  } stop;
  devserver::DevServer server(players_server(state.path()));
  // The start that settled the crossing wrote its line: what moved, from whom, to whom.
  const std::vector<std::string> lines = letter_lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(GetParam() == "crossing-taken" ? "was whole on disk and stands"
                                                         : "what it moved is back on the character"),
            std::string::npos)
      << lines[0];
  EXPECT_NE(lines[0].find(std::to_string(LETTER_GOLD) + " gold to character 1002"), std::string::npos)
      << lines[0];
  const Held after = held(server, ZAR);
  std::int64_t carried = 0, gold = 0, letters = 0;
  {
    rules::postbox::Postbox box(state.path() / std::string(devserver::LETTERS_FILE));
    for (const Json& l : box.box(TOMLIN)) {
      if (l.value("subject", std::string()) != "Kept") continue;
      ++letters;
      for (const Json& a : l.value("attachments", Json::array())) {
        if (a.value("type", std::int64_t{0}) == GIFT) carried += a.value("qty", std::int64_t{0});
        if (a.value("kind", std::int64_t{0}) == rules::postbox::GOLD) gold += a.value("qty", std::int64_t{0});
      }
    }
  }
  EXPECT_EQ(letters, GetParam() == "crossing-taken" ? 1 : 0);
  EXPECT_EQ(after.count(GIFT) + carried, before.count(GIFT));
  EXPECT_EQ(after.gold + gold, before.gold);
  EXPECT_EQ(after.count(rules::postbox::MAIL_ITEM), before.count(rules::postbox::MAIL_ITEM) - letters);
  const bool noted =
      on_stored(server, ZAR, [&](server::accounts::CharacterStore& store, const std::string& identity) {
        const Json* c = store.record(identity, ZAR);
        return c && c->contains("crossings");
      });
  EXPECT_FALSE(noted);
}

INSTANTIATE_TEST_SUITE_P(, DevServerKillsInACrossing, testing::Values("crossing-given", "crossing-taken"),
                         [](const testing::TestParamInfo<std::string>& i) {
                           return i.param == "crossing-given" ? std::string("BeforeTheMailboxIsWritten")
                                                              : std::string("AfterTheMailboxIsWritten");
                         });

}  // namespace
}  // namespace ks2::test
