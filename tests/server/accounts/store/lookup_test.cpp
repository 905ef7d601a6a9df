#include <gtest/gtest.h>

#include "core/error.h"
#include "server/accounts/character/lifecycle.h"
#include "server/accounts/character/moderation.h"
#include "server/accounts/store/store.h"
#include "tests/server/accounts/fixture.h"

namespace ks2::server::accounts {
namespace {

using test_fixture::identity;
using test_fixture::Rig;

struct Lookups : ::testing::Test {
  Rig rig;
  void SetUp() override {
    rig->accounts()[identity('a')] =
        Json::array({Json{{"id", 2}, {"name", "Ab\u00c9"}}, Json{{"id", 3}, {"name", "Cd"}}});
    rig->accounts()[identity('b')] = Json::array({Json{{"id", 4}, {"name", "Ef"}}});
  }
};

TEST_F(Lookups, ByIdentityAndId) {
  EXPECT_TRUE(rig->characters_for(identity('z')).empty());
  EXPECT_FALSE(rig->accounts().contains(identity('z')));
  // The roster as stored: not backfilled.
  EXPECT_FALSE(rig->characters_for(identity('a'))[0].contains("level"));
  const std::optional<Json> ab = rig->find_character(identity('a'), 2);
  ASSERT_TRUE(ab);
  EXPECT_EQ((*ab)["hurricane"], 0);                             // backfilled
  EXPECT_FALSE(rig->find_character(identity('a'), Json("2")));  // text is not the id
  EXPECT_FALSE(rig->find_character(identity('a'), 4));          // another identity's
}

TEST_F(Lookups, ByIdThroughTheIndex) {
  const std::optional<Found> ef = rig->find_character_by_id(Json("4"));
  ASSERT_TRUE(ef);
  EXPECT_EQ(ef->identity, identity('b'));
  EXPECT_TRUE(ef->record.contains("pets"));
  EXPECT_THROW(rig->find_character_by_id(Json("four")), core::ValueError);
  // Created after the index was built; then deleted.
  rig->accounts()[identity('b')].push_back(Json{{"id", 5}, {"name", "Gh"}});
  EXPECT_EQ(rig->find_character_by_id(5)->record["name"], "Gh");
  rig->accounts()[identity('b')].erase(1);
  EXPECT_FALSE(rig->find_character_by_id(5));
  EXPECT_FALSE(rig->find_character_by_id(99));
  // A new document object: the index is built again.
  rig->replace_document(
      Json{{"next_id", 9}, {"accounts", Json{{identity('c'), Json::array({Json{{"id", 2}}})}}}});
  EXPECT_EQ(rig->find_character_by_id(2)->identity, identity('c'));
  EXPECT_FALSE(rig->find_character_by_id(4));
}

TEST_F(Lookups, ByNameInAnyCase) {
  const std::optional<Found> ab = rig->find_character_by_name("  ab\u00e9 ");
  ASSERT_TRUE(ab);
  EXPECT_EQ(ab->record["id"], 2);
  EXPECT_TRUE(ab->record.contains("titles"));
  for (const char* none : {"", "   ", "A b", "Ab_"}) EXPECT_FALSE(rig->find_character_by_name(none)) << none;
}

// The indexes by identity, id and name answer as a walk of the whole document would, after
// each way the document changes under them.
TEST_F(Lookups, TheIndexesFollowEveryChange) {
  // A name and the character found by it (nothing: none); an identity and its roster's size.
  using Names = std::vector<std::pair<std::string, std::optional<std::int64_t>>>;
  using Rosters = std::vector<std::pair<char, std::size_t>>;
  const auto check = [&](std::string_view step, const Names& names, const Rosters& rosters) {
    for (const auto& [name, id] : names) {
      const std::optional<Found> hit = rig->find_character_by_name(name);
      EXPECT_EQ(hit ? std::optional(hit->record["id"].get<std::int64_t>()) : std::nullopt, id)
          << step << ": " << name;
      if (id) {
        EXPECT_EQ(rig->find_character_by_id(*id)->record["name"], name) << step;
      }
    }
    for (const auto& [who, count] : rosters) {
      const Json* roster = rig->roster(identity(who));
      EXPECT_EQ(roster ? roster->size() : 0u, count) << step << ": roster " << who;
    }
  };
  check("loaded", {{"Ab\u00c9", 2}, {"Cd", 3}, {"Ef", 4}}, {{'a', 2}, {'b', 1}, {'c', 0}});
  ASSERT_TRUE(rename_character(*rig, identity('a'), 3, "Xy"));
  check("renamed", {{"Cd", std::nullopt}, {"Xy", 3}}, {{'a', 2}});
  ASSERT_TRUE(delete_character(*rig, identity('b'), 4));
  check("deleted", {{"Ef", std::nullopt}, {"Xy", 3}}, {{'a', 2}, {'b', 0}});
  EXPECT_FALSE(rig->find_character_by_id(4));
  // An identity added as another goes: the count of identities is the same.
  const std::int64_t gh = create_character(*rig, identity('c'), "Gh", 1, 0, Json(7))["id"];
  rig->accounts().erase(identity('b'));
  check("one identity for another", {{"Gh", gh}}, {{'a', 2}, {'b', 0}, {'c', 1}});
  EXPECT_TRUE(rig->peek(identity('c'), gh));
  // A document loaded afresh.
  rig->replace_document(Json{
      {"next_id", 9}, {"accounts", Json{{identity('b'), Json::array({Json{{"id", 2}, {"name", "Ij"}}})}}}});
  check("reloaded", {{"Gh", std::nullopt}, {"Xy", std::nullopt}, {"Ij", 2}}, {{'a', 0}, {'b', 1}, {'c', 0}});
  EXPECT_FALSE(rig->peek(identity('a'), 2));
  EXPECT_TRUE(rig->peek(identity('b'), 2));
}

TEST_F(Lookups, AllCharactersMakesTheNextPassFull) {
  Json& held = rig->accounts()[identity('b')][0];  // marks every roster
  rig->encode();
  rig.loop.run_posted();  // the turn of the marks over: the next encode is their last
  rig->encode();
  held["gold"] = 5;  // no mark: through a reference held past its turn
  EXPECT_EQ(rig->encode().find("\"gold\":5"), std::string::npos);
  const std::vector<Found> all = rig->all_characters();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[2].identity, identity('b'));
  EXPECT_FALSE(all[0].record.contains("level"));
  EXPECT_NE(rig->encode().find("\"gold\":5"), std::string::npos);
  Rig empty;
  EXPECT_TRUE(empty->all_characters().empty());
}

TEST_F(Lookups, TheOperatorsSearchReadsEveryRoster) {
  rig->accounts()[identity('b')].push_back(Json{{"id", 5}, {"name", "aDz"}});
  const std::vector<Found> found = find_characters(*rig, " D ");
  ASSERT_EQ(found.size(), 2u);  // by name in small letters, any case, either account
  EXPECT_EQ(found[0].record["name"], "aDz");
  EXPECT_EQ(found[0].identity, identity('b'));
  EXPECT_EQ(found[1].record["name"], "Cd");
  EXPECT_TRUE(find_characters(*rig, "  ").empty());
  EXPECT_TRUE(find_characters(*rig, "zz").empty());
}

}  // namespace
}  // namespace ks2::server::accounts
