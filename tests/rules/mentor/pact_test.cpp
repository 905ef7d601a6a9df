/*
 * Checks the mentor pact from its level and roster gates to the bytes of its replies and redeem
 * requests. The gates and the state body read character JSON, and expected bodies are put together
 * from u32s and 16-byte name fields. The redeem tests also need a pool file: they point the data
 * directory at a temporary one, reset the module, write the file before the first parse, and undo
 * both settings at the end.
 */
#include "rules/mentor/pact.h"

#include <gtest/gtest.h>

#include "rules/common/data_dir.h"
#include "rules/mentor/pools.h"
#include "rules/mentor/titles.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wire_bytes.h"

namespace ks2::rules::mentor {
namespace {

using core::Bytes;
using core::Json;
using test::wire::cat;
using test::wire::name_field;
using test::wire::u32s;

// Active ids start at 100 and graduated ones at 200, so the two groups stay distinct for the small
// counts used here.
Json disciples(int active, int graduated) {
  Json all = Json::array();
  for (int i = 0; i < active; ++i) all.push_back({{"id", 100 + i}, {"state", "active"}});
  for (int i = 0; i < graduated; ++i) all.push_back({{"id", 200 + i}, {"state", "graduated"}});
  return all;
}

TEST(MentorPact, TheOfficerAndTheFamilies) {
  EXPECT_EQ(MENTOR_QUEST_NPC, 164);
  EXPECT_EQ(OP_DIALOG, proto::OP_QUEST);
  EXPECT_EQ(OP_TABLE_05, proto::OP_STATUS_TABLE);
}

TEST(MentorPact, TheGates) {
  // Levels 6 to 21 pass, both ends included, and a missing level fails. An active disciple or a
  // master bars the newcomer; a graduated disciple or an empty master object does not.
  const std::pair<Json, bool> newcomers[] = {
      {{{"level", 5}}, false},
      {{{"level", 6}}, true},
      {{{"level", 21}}, true},
      {{{"level", 22}}, false},
      {Json::object(), false},
      {{{"level", 10}, {"disciples", disciples(1, 0)}}, false},
      {{{"level", 10}, {"disciples", disciples(0, 1)}}, true},
      {{{"level", 10}, {"master", {{"id", 5}, {"name", "M"}}}}, false},
      {{{"level", 10}, {"master", Json::object()}}, true},
  };
  for (const auto& [ch, ok] : newcomers) EXPECT_EQ(can_take_disciple(ch), ok) << ch.dump();
  // Level is tested before room: level 29 with four active disciples gives ENLIST_LEVEL, not
  // ENLIST_FULL. Only active ones fill places, so three active and two graduated still pass.
  const std::pair<Json, std::uint32_t> masters[] = {
      {{{"level", 29}, {"disciples", disciples(4, 0)}}, ENLIST_LEVEL},
      {{{"level", 30}, {"disciples", disciples(4, 0)}}, ENLIST_FULL},
      {{{"level", 30}, {"disciples", disciples(3, 2)}}, ENLIST_OK},
      {Json::object(), ENLIST_LEVEL},
  };
  for (const auto& [ch, reason] : masters) EXPECT_EQ(master_refusal(ch), reason) << ch.dump();
  EXPECT_TRUE(is_master(Json{{"disciples", disciples(1, 0)}}));
  EXPECT_FALSE(is_master(Json{{"disciples", disciples(0, 3)}}));
  EXPECT_EQ(active_disciples(Json{{"disciples", disciples(2, 1)}}).size(), 2u);
}

TEST(MentorPact, Bodies) {
  const Json lone{{"redeem_points", 250}, {"contribution", 40}};
  const Json master{
      {"redeem_points", 10},
      {"master", {{"id", 3}, {"name", "Old"}}},
      {"disciples",
       {{{"id", 7}, {"name", "Ann"}, {"level", 8}, {"fights", 2}, {"state", "active"}, {"points", 120}},
        {{"id", 8}, {"name", "Bo"}, {"level", 9}, {"state", "retired"}},
        {{"id", 9}, {"name", "Cy"}, {"level", 30}, {"state", "graduated"}, {"points", 400}}}}};
  // Gives a level for id 7 only. The body must then carry 12 for Ann instead of her stored 8,
  // while Bo and Cy keep their stored 9 and 30.
  const auto level_of = [](std::int64_t id) -> std::optional<std::int64_t> {
    return id == 7 ? std::optional<std::int64_t>(12) : std::nullopt;
  };
  struct Case {
    const char* name;
    Bytes built, want;
  };
  // A disciple is written as id, level, fights, state and points, then the name; absent fights or
  // points become 0. Bo's "retired" is written as 1 like "active", and "graduated" as 2.
  // Contribution closes the body. A redeem reply without stacks ends after its fourth number, with
  // no zero count.
  const Case cases[] = {
      {"no pact", state_body(lone, level_of), cat({u32s({250, 0}), name_field(""), u32s({0, 40})})},
      {"three Disciples", state_body(master, level_of),
       cat({u32s({10, 3}), name_field("Old"), u32s({3}), u32s({7, 12, 2, 1, 120}), name_field("Ann"),
            u32s({8, 9, 0, 1, 0}), name_field("Bo"), u32s({9, 30, 0, 2, 400}), name_field("Cy"), u32s({0})})},
      {"enlisted", enlist_ack_body(ENLIST_OK, {"Ann", "Bo"}),
       cat({u32s({0, 2}), name_field("Ann"), name_field("Bo")})},
      {"refused", enlist_ack_body(ENLIST_FULL, {}), u32s({4, 0})},
      {"a negative id", redeem_ack_body(REDEEM_OK, PRIZE_ITEM, -1, 5), u32s({0, 1, 0xFFFFFFFF, 5})},
      {"two stacks", redeem_ack_body(REDEEM_OK, PRIZE_ITEM, 7, 5, {{7, 1}, {8, 2}}),
       u32s({0, 1, 7, 5, 2, 7, 1, 8, 2})},
  };
  for (const Case& c : cases) EXPECT_EQ(c.built, c.want) << c.name;
  // With no disciples a null level lookup is accepted. The size is four u32s and one name field:
  // 16 + 16 = 32.
  EXPECT_EQ(state_body(lone, nullptr).size(), 32u);
}

TEST(MentorPact, TheRedeemRequest) {
  test::TempDir dir;
  data_dir::set(dir.path());
  testing::reset();
  dir.write("redeem.json", R"({"pools": {"eggs_of_tier_one": {}}})");
  // The pool name has 16 characters, but the field keeps 15 and a NUL, so the reader completes it
  // from the pool file. A body shorter than the field is read as a name, and two stray bytes after
  // it are too few for an amount, which stays 0.
  const std::pair<Bytes, std::pair<std::string, std::uint32_t>> cases[] = {
      {Bytes{}, {"", 0}},
      {name_field("toll"), {"toll", 0}},
      {cat({name_field("toll"), u32s({50})}), {"toll", 50}},
      {cat({name_field("toll"), Bytes{1, 2}}), {"toll", 0}},
      {Bytes{'a', 'b'}, {"ab", 0}},
      {cat({test::wire::text("eggs_of_tier_on"), Bytes{0}, u32s({3})}), {"eggs_of_tier_one", 3}},
  };
  for (const auto& [body, want] : cases) EXPECT_EQ(parse_redeem_request(body), want) << body.size();
  // Bytes that do not decode leave a U+FFFD mark in the name instead of making the parse throw.
  EXPECT_NE(parse_redeem_request(Bytes{0x81, 0x20}).first.find("\xEF\xBF\xBD"), std::string::npos);
  testing::reset();
  data_dir::reset();
}

// What the client writes is the 16-byte name field and the amount it gives, which the
// server reads back (a name cut to 15 bytes completed to its pool's).
TEST(MentorPact, TheRedeemRequestWrites) {
  test::TempDir dir;
  data_dir::set(dir.path());
  testing::reset();
  dir.write("redeem.json", R"({"pools": {"eggs_of_tier_one": {}}})");
  struct Case {
    std::string pool;
    std::optional<std::uint32_t> amount;
    Bytes layout;
    std::pair<std::string, std::uint32_t> read;
  };
  // Without an amount the body is the name field alone and reads back as 0, so the reader cannot
  // tell a missing amount from a zero one.
  const Case cases[] = {
      {"toll", std::nullopt, name_field("toll"), {"toll", 0}},
      {"toll", 50, cat({name_field("toll"), u32s({50})}), {"toll", 50}},
      {"eggs_of_tier_one",
       3,
       cat({test::wire::text("eggs_of_tier_on"), Bytes{0}, u32s({3})}),
       {"eggs_of_tier_one", 3}},
  };
  for (const Case& c : cases) {
    const Bytes body = redeem_request_body(c.pool, c.amount);
    EXPECT_EQ(body, c.layout) << c.pool;
    EXPECT_EQ(parse_redeem_request(body), c.read) << c.pool;
  }
  // A name is written in Latin-1, NUL-padded.
  Bytes latin(16, 0);
  // The last letter is two bytes in UTF-8 but the single byte 0xE9 here.
  latin[0] = 'c', latin[1] = 'a', latin[2] = 'f', latin[3] = 0xE9;
  EXPECT_EQ(redeem_request_body("caf\u00e9", std::nullopt), latin);
  testing::reset();
  data_dir::reset();
}

}  // namespace
}  // namespace ks2::rules::mentor
