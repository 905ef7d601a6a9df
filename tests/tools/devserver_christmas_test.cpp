// Christmas on the development server, as a headless player uses its pieces: a letter
// piece puts the Treasure Map together only once all fourteen letters are held, the map is
// spent for a gift, the five tokens are taken for a gift only at Xmas Dodez and only as a
// whole set, and Xmas Greetings writes an hour of luck on the stored character. Each use
// is told on the System line; what it changed is in the store.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "client/headless/player.h"
#include "rules/common/seasonal.h"
#include "rules/common/seasonal_christmas.h"
#include "server/accounts/bag/bag.h"
#include "server/accounts/bag/counts.h"
#include "server/accounts/bag/xmas.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/devserver_players.h"
#include "tools/devserver/server.h"

namespace ks2::devserver {
namespace {

namespace headless = client::headless;
namespace ns = client::net::session;
namespace sa = server::accounts;
namespace seasonal = rules::seasonal;
using core::Json;

constexpr std::int64_t LETTER_R = 43003;

struct DevChristmas : ::testing::Test {
  void SetUp() override {
    headless::Options o = test::player_options(server);
    o.timeout = 60.0;
    p = std::make_unique<headless::Player>(o);
    p->connect();
    p->log_in();
    char_id = p->enter().id;
  }
  template <class F>
  auto on_store(F&& f) {
    return test::on_stored(server, char_id, std::forward<F>(f));
  }
  void give(std::int64_t type, std::int64_t qty = 1) {
    ASSERT_TRUE(on_store([&](sa::CharacterStore& s, const std::string& id) {
      return sa::handed(sa::add_item(s, id, char_id, type, qty, false));
    }));
  }
  std::int64_t held(std::int64_t type) {
    return on_store([&](sa::CharacterStore& s, const std::string& id) {
      return sa::count_items(*s.record(id, char_id), Json(type));
    });
  }
  std::int64_t slot_of(std::int64_t type) {
    return on_store([&](sa::CharacterStore& s, const std::string& id) -> std::int64_t {
      const Json& inv = (*s.record(id, char_id))["inventory"];
      for (auto it = inv.begin(); it != inv.end(); ++it) {
        if (it.value().value("type", std::int64_t{0}) == type) return std::stoll(it.key());
      }
      return -1;
    });
  }
  // Uses the stack of `type` and waits for the System line that answers it: its text.
  std::string use(std::int64_t type) {
    ns::Session& s = p->session();
    const std::size_t seen = s.chat_lines.size();
    const std::int64_t slot = slot_of(type);
    EXPECT_GE(slot, 0) << type;
    EXPECT_TRUE(s.use_item(slot));
    p->wait_for("the answer to the use of item " + std::to_string(type),
                [&] { return s.chat_lines.size() > seen; });
    return s.chat_lines.back().text;
  }

  test::TempDir state;
  DevServer server{test::players_server(state.path())};
  std::unique_ptr<headless::Player> p;
  std::int64_t char_id = 0;
};

TEST_F(DevChristmas, TheLettersMakeTheMapAndTheMapPaysAGift) {
  // Every letter but the third R.
  for (const auto& [piece, count] : seasonal::letters_needed()) {
    ASSERT_NO_FATAL_FAILURE(give(piece, piece == LETTER_R ? count - 1 : count));
  }
  EXPECT_EQ(use(LETTER_R), std::string(sa::REFUSE_LETTERS_PREFIX) + "R.");
  EXPECT_EQ(held(seasonal::TREASURE_MAP), 0);
  ASSERT_NO_FATAL_FAILURE(give(LETTER_R));
  EXPECT_EQ(use(LETTER_R), sa::MAP_MADE);
  EXPECT_EQ(held(seasonal::TREASURE_MAP), 1);
  for (const auto& [piece, count] : seasonal::letters_needed()) EXPECT_EQ(held(piece), 0) << piece;
  EXPECT_TRUE(use(seasonal::TREASURE_MAP).starts_with("The map leads you to a Christmas gift: "));
  EXPECT_EQ(held(seasonal::TREASURE_MAP), 0);
}

TEST_F(DevChristmas, TheTokensGoToXmasDodezAsOneSet) {
  for (const std::int64_t token : seasonal::XMAS_TOKENS) ASSERT_NO_FATAL_FAILURE(give(token));
  const std::int64_t first = seasonal::XMAS_TOKENS.front();
  EXPECT_EQ(use(first), sa::ONLY_AT_DODEZ);
  for (const std::int64_t token : seasonal::XMAS_TOKENS) EXPECT_EQ(held(token), 1) << token;
  ASSERT_TRUE(p->session().talk(seasonal::DODEZ_NPC));
  EXPECT_TRUE(use(first).starts_with("Xmas Dodez hands you a Christmas gift: "));
  for (const std::int64_t token : seasonal::XMAS_TOKENS) EXPECT_EQ(held(token), 0) << token;
  // One token alone is no set: it stays.
  ASSERT_NO_FATAL_FAILURE(give(first));
  EXPECT_EQ(use(first), sa::NO_TOKEN_SET);
  EXPECT_EQ(held(first), 1);
}

TEST_F(DevChristmas, XmasGreetingsStartsAnHourOfLuck) {
  ASSERT_NO_FATAL_FAILURE(give(seasonal::XMAS_GREETINGS));
  const double before = on_store([](sa::CharacterStore& s, const std::string&) { return s.now(); });
  EXPECT_EQ(use(seasonal::XMAS_GREETINGS), sa::LUCK_STARTED);
  EXPECT_EQ(held(seasonal::XMAS_GREETINGS), 0);
  const double until = on_store([&](sa::CharacterStore& s, const std::string& id) {
    return (*s.record(id, char_id)).value(std::string(seasonal::LUCK_FIELD), 0.0);
  });
  EXPECT_GE(until, before + static_cast<double>(seasonal::LUCK_SECONDS));
  EXPECT_TRUE(on_store([&](sa::CharacterStore& s, const std::string& id) {
    return seasonal::lucky(*s.record(id, char_id), s.now());
  }));
}

}  // namespace
}  // namespace ks2::devserver
