// The Christmas pieces used from the bag through the item use's row on a real character
// store: the row stops a short body and a use out of the world, the tokens go to Xmas
// Dodez only while the character talks to him in reach (anywhere else nothing is taken),
// the letters make the Treasure Map only when all fourteen are held, and every answer is
// the System lines and the bag as stored; a rare prize is told to everyone in play.
#include <gtest/gtest.h>

#include <string>

#include "core/bytes.h"
#include "proto/messages.h"
#include "rules/chat/chat.h"
#include "rules/common/rng.h"
#include "rules/common/seasonal_christmas.h"
#include "rules/pets/pets.h"
#include "server/accounts/bag/counts.h"
#include "server/accounts/bag/xmas.h"
#include "server/serve/handlers/families.h"
#include "tests/server/serve/serve_fixture.h"

namespace ks2::server::serve {
namespace {

using namespace test_fixture;
using accounts::test_fixture::CHAR;
using core::Json;
namespace ns = proto;
namespace sa = accounts;
namespace seasonal = rules::seasonal;

constexpr std::int64_t LETTER_M = 43001, LETTER_E = 43002;
constexpr std::int64_t OTHER = 77;  // another character in play
constexpr std::int64_t SNOW_EGG = 88001;

// Every draw at its lowest: every chance fires.
struct Lowest final : rules::rng::Source {
  double random() override { return 0.0; }
  std::uint64_t below(std::uint64_t) override { return 0; }
};

struct Christmas : ServeRig {
  void TearDown() override {
    rules::pets::reset_cache();
    ServeRig::TearDown();
  }
  Router router;
  Lowest dice;
  void SetUp() override {
    ServeRig::SetUp();
    // Xmas Dodez beside the character, and one NPC far away.
    put_json("npcs.json", Json::parse(R"({"npcs": [
      {"id": 462, "map": "Map001", "x": 1700, "y": 1250, "dialogue": {"nodes": {"a": {"choices": []}}}},
      {"id": 500, "map": "Map001", "x": 6000, "y": 6000, "dialogue": {"nodes": {"a": {"choices": []}}}}]})"));
    rules::npcgate::testing::reset();
    // The catalog rows of the tokens and of one Christmas pet's egg, and that pet: the set
    // gift's pools resolve to them (the lowest draws find the egg, a rare prize).
    Json rows = Json::array({entry(SNOW_EGG, "Snow Egg")});
    for (const std::int64_t token : seasonal::XMAS_TOKENS) rows.push_back(entry(token, "Xmas Token"));
    put_items("items.json", rows);
    put_json("pets.json",
             Json::parse(R"({"pets": [{"id": 9, "name": "Snowy", "tier": "christmas", "egg": 88001}]})"));
    rules::pets::reset_cache();
    reopen(&dice);
    router.add(item_rows());
    bag() = Json::object();
    session.talk = seasonal::DODEZ_NPC;
    players.enter({.character = CHAR, .name = "Ab"});
    players.enter({.character = OTHER, .name = "Cy"});
  }
  std::vector<Answer> use(std::int64_t slot, Routed* why = nullptr, std::size_t size = 12) {
    core::Bytes body = core::ByteWriter().u32(0).u32(static_cast<std::uint32_t>(slot)).u32(0).take();
    body.resize(size);
    return ask(router, ns::OP_STATUS, ns::SUB_INVENTORY_USE, body, why);
  }
  // The System lines' texts among the answers.
  static std::vector<std::string> lines(const std::vector<Answer>& out) {
    std::vector<std::string> got;
    for (const Answer& a : out)
      if (a.op == ns::OP_CHAT && a.sub == ns::SUB_CHAT_LINE) got.push_back(said(a.body));
    return got;
  }
  static std::string said(const core::Bytes& body) {
    const auto line = rules::chat::parse_line(body);
    return line ? line->text : std::string("(no line)");
  }
  static bool tells(const std::vector<Answer>& out, std::string_view text) {
    for (const std::string& l : lines(out))
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
  std::int64_t held(std::int64_t type) { return sa::count_items_bag(live(), type); }
  void tokens() {
    std::int64_t slot = 0;
    for (const std::int64_t t : seasonal::XMAS_TOKENS)
      bag()[std::to_string(slot++)] = Json{{"type", t}, {"qty", 1}};
  }
};

TEST_F(Christmas, TheRowStopsShortBodiesAndOtherStages) {
  tokens();
  const Json before = live();
  Routed why{};
  EXPECT_FALSE(tells(use(0, &why, 7), "Christmas gift"));
  EXPECT_EQ(why, Routed::SHORT);
  session.stage = Stage::Roster;
  EXPECT_FALSE(tells(use(0, &why), "Christmas gift"));
  EXPECT_EQ(why, Routed::STAGE);
  EXPECT_EQ(live(), before);
}

TEST_F(Christmas, TokensAwayFromXmasDodezTakeNothing) {
  tokens();
  const Json set = live();
  struct Case {
    const char* name;
    std::optional<std::int64_t> talk;
    std::pair<double, double> at;
  };
  const Case cases[] = {
      {"talking to nobody", std::nullopt, {1650, 1250}},
      {"talking to another NPC", FAR_NPC, {1650, 1250}},
      {"talking to Dodez out of his reach", seasonal::DODEZ_NPC, {4000, 4000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    session.talk = c.talk;
    spot.position = c.at;
    Routed why{};
    const auto out = use(0, &why);
    EXPECT_EQ(why, Routed::SERVED);
    EXPECT_EQ(lines(out).size(), 1u);
    EXPECT_TRUE(tells(out, sa::ONLY_AT_DODEZ));
    EXPECT_EQ(live(), set);
  }
  session.talk = seasonal::DODEZ_NPC;
  spot.position = std::pair{1650.0, 1250.0};
  const auto out = use(0);
  EXPECT_TRUE(tells(out, "Xmas Dodez hands you a Christmas gift: "));
  for (const std::int64_t t : seasonal::XMAS_TOKENS) EXPECT_EQ(held(t), 0) << t;
  // The bag as stored goes with it, and the rare prize the lowest draws find is told to
  // every character in play.
  EXPECT_NE(find(out, ns::OP_STATUS, ns::SUB_INVENTORY), nullptr);
  for (const std::int64_t who : {CHAR, OTHER}) {
    const auto told = players.take(who);
    ASSERT_EQ(told.size(), 1u) << who;
    EXPECT_NE(said(told[0].body).find("Ab found "), std::string::npos) << who;
  }
}

TEST_F(Christmas, TheMapComesOnlyWithAllFourteenLetters) {
  std::int64_t slot = 0;
  for (const auto& [piece, count] : seasonal::letters_needed())
    bag()[std::to_string(slot++)] = Json{{"type", piece}, {"qty", piece == LETTER_M ? count - 1 : count}};
  const Json short_one = live();
  auto out = use(1);
  EXPECT_TRUE(tells(out, std::string(sa::REFUSE_LETTERS_PREFIX) + "M."));
  EXPECT_EQ(live(), short_one);
  EXPECT_EQ(held(seasonal::TREASURE_MAP), 0);
  bag()["0"]["qty"] = 2;
  out = use(1);
  EXPECT_TRUE(tells(out, sa::MAP_MADE));
  EXPECT_EQ(held(seasonal::TREASURE_MAP), 1);
  EXPECT_EQ(held(LETTER_E), 0);
  EXPECT_NE(find(out, ns::OP_STATUS, ns::SUB_INVENTORY), nullptr);
}

}  // namespace
}  // namespace ks2::server::serve
