// The quest table: the record's fields and defaults, the cache and a broken or replaced file.
#include "client/world/quests/defs.h"

#include <gtest/gtest.h>

#include "core/error.h"
#include "tests/client/world/quests/fixture.h"
#include "tests/support/temp_dir.h"

namespace ks2::test {
namespace {

using client::world::quests::invalidate;
using client::world::quests::load_quests;
using client::world::quests::parse_quests;
using core::Json;

using QuestDefsTest = QuestsTest;

TEST_F(QuestDefsTest, RecordsKeepTheirFieldsDefaultsAndExtraBlocks) {
  quests(Json::array({
      {{"id", "12"},
       {"name", "Twelve"},
       {"min_level", nullptr},
       {"notice", nullptr},
       {"pick", {{"show", 3}}},
       {"stages", Json::array({Json::object(), {{"objective", "Go"}}})}},
      {{"id", 13}, {"name", "Old"}, {"category", "branch"}},
      {{"id", 13},
       {"name", "New"},
       {"category", "side"},
       {"max_level", 40},
       {"requires_done", {"12", 3.0}},
       {"repeatable", 1},
       {"auto_accept", ""}},
  }));
  const auto table = load_quests();
  ASSERT_EQ(table->size(), 2u);
  const auto& q12 = table->at(12);
  EXPECT_EQ(q12.name, "Twelve");
  EXPECT_EQ(q12.category, "main");
  EXPECT_EQ(q12.min_level, 0);
  EXPECT_EQ(q12.notice, "");
  EXPECT_EQ(q12.extra, (Json{{"pick", {{"show", 3}}}}));
  EXPECT_EQ(q12.objective(0), "");
  EXPECT_EQ(q12.objective(1), "Go");
  EXPECT_EQ(q12.objective(-1), "");
  EXPECT_EQ(q12.objective(2), "");
  const auto& q13 = table->at(13);
  EXPECT_EQ(q13.name, "New");  // the later record wins
  EXPECT_EQ(q13.category, "side");
  EXPECT_EQ(q13.max_level, 40);
  EXPECT_EQ(q13.requires_done, (std::vector<std::int64_t>{12, 3}));
  EXPECT_TRUE(q13.repeatable);
  EXPECT_FALSE(q13.auto_accept);
  EXPECT_TRUE(q13.extra.empty());
}

TEST_F(QuestDefsTest, DocumentsThatAreNoTableAreRefused) {
  EXPECT_TRUE(parse_quests(Json::object()).empty());
  EXPECT_TRUE(parse_quests(Json{{"quests", Json::array()}}).empty());
  for (const Json& bad :
       {Json::array(), Json{{"quests", 3}}, Json{{"quests", {1}}}, Json{{"quests", {{{"name", "x"}}}}},
        Json{{"quests", {{{"id", nullptr}}}}}, Json{{"quests", {{{"id", 1}, {"min_level", "high"}}}}},
        Json{{"quests", {{{"id", 1}, {"rewards", {1, 2}}}}}},
        Json{{"quests", {{{"id", 1}, {"requires_done", {{1}}}}}}}}) {
    EXPECT_THROW(parse_quests(bad), core::Error) << bad.dump();
  }
}

// A broken or half-written file keeps the last good table, logged once per version; a
// mended file is read again; a missing file reads as empty and the table comes back with it.
TEST_F(QuestDefsTest, ABrokenFileKeepsTheLastGoodTable) {
  LogCapture log;
  quests(Json::array({{{"id", 1}, {"name", "One"}}}));
  const auto first = load_quests();
  ASSERT_EQ(first->size(), 1u);
  EXPECT_EQ(load_quests(), first);  // the same table until the file moves

  put("quests.json", R"({"quests": [{"id": 1, "name": "On)");
  EXPECT_EQ(load_quests(), first);
  EXPECT_EQ(load_quests(), first);
  invalidate();
  EXPECT_EQ(load_quests(), first);
  std::size_t told = 0;
  for (const auto& l : log.lines()) told += l.text.find("unreadable") != std::string::npos;
  EXPECT_EQ(told, 1u);

  quests(Json::array({{{"id", 2}, {"name", "Two"}}}));
  const auto mended = load_quests();
  EXPECT_EQ(mended->count(2), 1u);
  EXPECT_EQ(first->at(1).name, "One");  // a reader holding the old table keeps it whole

  remove("quests.json");
  EXPECT_TRUE(load_quests()->empty());
  quests(Json::array({{{"id", 3}}}));
  EXPECT_EQ(load_quests()->count(3), 1u);
}

}  // namespace
}  // namespace ks2::test
