// A Magical Crystal's pick through the router on a real character store: the pair is the
// one the stored character keeps, whichever connection rolled it; an add puts it on the
// stored pet and answers the pet table, a discard throws it away, and a pick with no roll
// waiting, or one that is no pick, is not answered and changes nothing.
#include <gtest/gtest.h>

#include "core/bytes.h"
#include "proto/messages.h"
#include "rules/items/named.h"
#include "rules/pets/crystals.h"
#include "rules/pets/pets.h"
#include "server/accounts/pets/pets.h"
#include "server/serve/handlers/families.h"
#include "tests/server/accounts/pet_record.h"
#include "tests/server/serve/serve_fixture.h"

namespace ks2::server::serve {
namespace {

using namespace test_fixture;
using core::Json;
namespace ns = proto;
namespace pr = rules::petres;

constexpr std::uint32_t IMP = 1;
const std::string ROLL_FIELD(accounts::CRYSTAL_ROLL_FIELD);

struct StonePicks : ServeRig {
  Router router;
  void SetUp() override {
    ServeRig::SetUp();
    put_json("pets.json", Json::parse(R"({"pets": [
      {"id": 1, "name": "Imp", "file": 203, "tier": "tier1", "growth": [1.1, 1.3], "lifespan": [1000, 2000]}]})"));
    rules::pets::reset_cache();
    router.add(stone_rows());
    live()["pets"] = Json::array({accounts::test_fixture::plain_pet(IMP)});
    live()["active_pet"] = IMP;
    live()["next_pet_uid"] = 2;
    live()[ROLL_FIELD] = pair;
  }
  void TearDown() override {
    ServeRig::TearDown();
    rules::pets::reset_cache();
  }
  std::vector<Answer> pick(std::uint32_t action, std::uint32_t uid, Routed* why = nullptr) {
    return ask(router, ns::OP_STATUS_TABLE, ns::SUB_STONE_CHOICE, pr::choice_body(action, uid), why);
  }
  std::size_t stones() { return core::member(live()["pets"][0], "stones").size(); }
  const Json pair{{"grade", 2},
                  {"name", "Magical Crystal 2"},
                  {"lines", Json::array({Json::array({"fire", 5}), Json::array({"water", 3})})},
                  {"perfect", false}};
};

TEST_F(StonePicks, AnAddPutsTheStoredPairOnThePetOnce) {
  Routed why{};
  const std::vector<Answer> out = pick(pr::CHOICE_ADD, IMP, &why);
  EXPECT_EQ(why, Routed::SERVED);
  const Answer* ack = find(out, ns::OP_STATUS_TABLE, ns::SUB_STONE_ACK);
  ASSERT_NE(ack, nullptr);
  const auto a = pr::parse_ack(ack->body);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->code, pr::ACK_OK);
  EXPECT_EQ(a->pet_uid, IMP);
  EXPECT_NE(find(out, ns::OP_STATUS_TABLE, ns::SUB_PET_LIST), nullptr);
  EXPECT_EQ(stones(), 1u);
  EXPECT_FALSE(live().contains(ROLL_FIELD));
  // The same pick again finds no roll: nothing is answered and the pet keeps one stone.
  EXPECT_TRUE(pick(pr::CHOICE_ADD, IMP).empty());
  EXPECT_EQ(stones(), 1u);
}

// A save keeps the pair in the bag's blank stone and tells the client which slot holds it.
TEST_F(StonePicks, ASaveTellsTheBagsSavedStones) {
  live()["inventory"] = Json{{"4", Json{{"type", rules::items::BLANK_STONES[0]}, {"qty", 1}}}};
  const std::vector<Answer> out = pick(pr::CHOICE_SAVE, 0);
  ASSERT_NE(find(out, ns::OP_STATUS, ns::SUB_INVENTORY), nullptr);
  const Answer* saved = find(out, ns::OP_STATUS, ns::SUB_BAG_STONES);
  ASSERT_NE(saved, nullptr) << "the bag's saved stones are told with the bag";
  const auto stones = pr::parse_stones(saved->body);
  ASSERT_EQ(stones.count(4), 1u);
  EXPECT_EQ(stones.at(4)["grade"], 2);
  EXPECT_EQ(stones.at(4)["lines"], pair["lines"]);

  // A stored stone the block cannot carry leaves the block empty, and the bag is still told.
  live()["inventory"]["9"] =
      Json{{"type", 972}, {"qty", 1}, {"stone", {{"grade", -1}, {"lines", Json::array()}}}};
  live()[ROLL_FIELD] = pair;
  live()["inventory"]["5"] = Json{{"type", rules::items::BLANK_STONES[0]}, {"qty", 1}};
  const std::vector<Answer> again = pick(pr::CHOICE_SAVE, 0);
  ASSERT_NE(find(again, ns::OP_STATUS, ns::SUB_INVENTORY), nullptr);
  const Answer* none = find(again, ns::OP_STATUS, ns::SUB_BAG_STONES);
  ASSERT_NE(none, nullptr);
  EXPECT_TRUE(pr::parse_stones(none->body).empty());
}

TEST_F(StonePicks, ADiscardOrANonPickOrAShortBody) {
  struct Case {
    const char* name;
    core::Bytes body;
    Routed want;
    bool answered;
    bool kept;  // the stored pair still waits
  };
  core::Bytes short_body = pr::choice_body(pr::CHOICE_DISCARD, 0);
  short_body.resize(7);
  const Case cases[] = {
      {"no pick", pr::choice_body(9, IMP), Routed::SERVED, false, true},
      {"a body of 7 bytes", short_body, Routed::SHORT, false, true},
      {"a discard", pr::choice_body(pr::CHOICE_DISCARD, 0), Routed::SERVED, true, false},
      {"a discard with nothing waiting", pr::choice_body(pr::CHOICE_DISCARD, 0), Routed::SERVED, false,
       false},
  };
  for (const Case& c : cases) {
    Routed why{};
    const std::vector<Answer> out = ask(router, ns::OP_STATUS_TABLE, ns::SUB_STONE_CHOICE, c.body, &why);
    EXPECT_EQ(why, c.want) << c.name;
    EXPECT_EQ(!out.empty(), c.answered) << c.name;
    EXPECT_EQ(live().contains(ROLL_FIELD), c.kept) << c.name;
    EXPECT_EQ(stones(), 0u) << c.name;
  }
}

// The entry tells the box of the roll that still waits, and nothing once it is picked.
TEST_F(StonePicks, TheEntryTellsAWaitingRollsBox) {
  ctx->out.take();
  crystal_entry(session, *ctx);
  std::vector<Answer> out = ctx->out.take();
  ASSERT_EQ(out.size(), 1u);
  const auto box = pr::parse_roll(out[0].body);
  ASSERT_TRUE(box);
  EXPECT_EQ(box->grade, 2u);
  EXPECT_EQ(box->pet_uid, IMP);
  pick(pr::CHOICE_DISCARD, 0);
  crystal_entry(session, *ctx);
  EXPECT_TRUE(ctx->out.take().empty());
}

}  // namespace
}  // namespace ks2::server::serve
