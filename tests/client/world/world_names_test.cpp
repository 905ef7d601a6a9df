// The NPC, quest and title tables name their records in the language of the run, and
// read again when the content sync hands over another overlay.
#include <gtest/gtest.h>

#include "client/i18n/lookups.h"
#include "client/net/session/readers.h"
#include "client/startup.h"
#include "client/ui/text.h"
#include "client/world/npc.h"
#include "client/world/quests/defs.h"
#include "rules/common/data_dir.h"
#include "rules/common/table_file.h"
#include "rules/titles.h"
#include "tests/support/i18n_fixture.h"
#include "tests/support/titles_path.h"

namespace ks2::client::world {
namespace {

using namespace std::chrono_literals;

// Fixture for the name lookups. The loaders keep what they read between calls, so each test begins
// and ends with their state reset, and the base fixture is set up first and torn down last.
class WorldNames : public test::I18nTest {
 protected:
  void SetUp() override {
    test::I18nTest::SetUp();
    npc::testing::reset();
    quests::testing::reset();
    rules::titles::testing::reset();
    quests::testing::reset();
    startup::connect_modules();
    // The table goes into the test's own directory, with a single record, so index 0 of all_npcs()
    // is the nurse.
    npc::set_npcs_path(dir.write("tables/npcs.json", R"({"npcs": [{"id": 5, "name": "Nurse"}]})"));
  }
  void TearDown() override {
    npc::testing::reset();
    quests::testing::reset();
    rules::titles::testing::reset();
    quests::testing::reset();
    rules::data_dir::reset();
    ui::text::set_translator(nullptr);
    net::session::readers().ui = nullptr;
    test::I18nTest::TearDown();
  }
  // A member rather than a step in SetUp, so it is built before SetUp runs and destroyed after
  // TearDown, while the base's dir still exists.
  test::TitlesAt titles_path{dir / "tables/titles.json"};
};

TEST_F(WorldNames, TranslatedAsReadAndAgainForANewOverlay) {
  run_in("zh");
  dir.write("tables/titles.json", R"({"titles": [{"id": 1, "name": "Elder"}]})");
  put_overlay(own("zh", "npcs"), R"({"by_id": {"npc.5.name": "N-zh"}})", 10s);
  put_overlay(own("zh", "titles"), R"({"by_id": {"title.1.name": "T-zh"}})", 10s);
  // This refers to a record of the first read. After the overlay changes, the test calls
  // all_npcs() again instead of reusing it.
  const auto& nurse = *(*npc::all_npcs())[0];
  EXPECT_EQ(nurse.name, "N-zh");
  EXPECT_EQ(nurse.name_en, "Nurse");
  EXPECT_EQ(rules::titles::title_name(1), "T-zh");
  rules::data_dir::set(dir / "tables");
  dir.write("tables/quests.json", R"({"quests": [{"id": 7, "name": "Lost Cat"}]})");
  put_overlay(own("zh", "quests"), R"({"by_id": {"quest.7.name": "Q-zh"}})", 10s);
  EXPECT_EQ(quests::load_quests()->at(7).name, "Q-zh");

  i18n::use_path("quests",
                 put_overlay(dir / "synced/quests.json", R"({"by_id": {"quest.7.name": "Q2"}})", 20s));
  EXPECT_EQ(quests::load_quests()->at(7).name, "Q2");
  i18n::use_path("npcs", put_overlay(dir / "synced/npcs.json", R"({"by_id": {"npc.5.name": "N2"}})", 20s));
  // This overlay is keyed by the English text instead of the id, so title 1 is found through
  // "Elder" and becomes "T2".
  i18n::use_path("titles", put_overlay(dir / "synced/titles.json", R"({"by_text": {"Elder": "T2"}})", 20s));
  EXPECT_EQ((*npc::all_npcs())[0]->name, "N2");
  EXPECT_EQ(rules::titles::title_name(1), "T2");
}

// With no overlay written, the name from the table itself comes through.
TEST_F(WorldNames, EnglishKeepsTheNames) {
  run_in("en");
  EXPECT_EQ((*npc::all_npcs())[0]->name, "Nurse");
}

}  // namespace
}  // namespace ks2::client::world
