// The quest module's tests: a data folder with quests.json and npcs.json written per test.
#pragma once

#include <gtest/gtest.h>

#include "client/world/npc.h"
#include "client/world/quests/defs.h"
#include "client/world/quests/log.h"
#include "tests/support/item_tables.h"

namespace ks2::test {

class QuestsTest : public ItemTablesTest {
 protected:
  void SetUp() override {
    ItemTablesTest::SetUp();
    client::world::quests::testing::reset();
    client::world::npc::set_npcs_path(dir / "data" / "npcs.json");
  }
  void TearDown() override {
    client::world::quests::testing::reset();
    client::world::npc::invalidate();
    ItemTablesTest::TearDown();
  }
  // Writes quests.json holding these quest records.
  void quests(const core::Json& records) { put_json("quests.json", core::Json{{"quests", records}}); }
  void npcs(const core::Json& records) { put_json("npcs.json", core::Json{{"npcs", records}}); }

  // Every report the log makes: (quest, action, fight, answer).
  std::vector<std::array<std::int64_t, 4>> sent;
  client::world::quests::QuestLog::Report recorder() {
    return [this](std::int64_t q, std::int64_t a, std::int64_t f, std::int64_t n) {
      sent.push_back({q, a, f, n});
    };
  }
};

}  // namespace ks2::test
