#include "client/i18n/lookups.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/i18n/language.h"
#include "tests/support/i18n_fixture.h"

namespace ks2::client::i18n {
namespace {

using core::Json;
using namespace std::chrono_literals;

// A catalog entry as a table writes it: "name" and "desc" shown when they are texts.
ItemEntry entry(const Json& j) {
  auto e = std::make_shared<rules::items::Entry>();
  if (j.contains("name") && j["name"].is_string()) e->name = j["name"];
  if (j.contains("desc") && j["desc"].is_string()) e->desc = j["desc"];
  e->record = j;
  return e;
}

class LookupsTest : public test::I18nTest {};

TEST_F(LookupsTest, EnglishClientReadsNothing) {
  run_in("en");
  put_overlay(own("en", "items"), R"({"by_id": {"item.5.name": "X"}, "by_text": {"Sword": "Y", "Map": "Z"}})",
              10s);
  int targets = 0;
  hooks::set_item_display_target([&](ItemDisplay) { ++targets; });
  hooks::set_map_display_target([&](MapDisplay) { ++targets; });

  EXPECT_EQ(text("items", "item.5.name", "Sword"), "Sword");
  EXPECT_EQ(named("items", "Sword"), "Sword");
  EXPECT_EQ(map_label("Map001", "Map"), "Map");
  install();
  EXPECT_EQ(targets, 0);
  EXPECT_EQ(testing::overlays_made(), 0u);
}

TEST_F(LookupsTest, TextById_ThenByEnglish_ThenEnglish) {
  run_in("zh");
  put_overlay(own("zh", "items"), R"({"by_id": {"item.5.name": "by id"}, "by_text": {"Sword": "by text"}})",
              10s);
  EXPECT_EQ(text("items", "item.5.name", "Sword"), "by id");
  EXPECT_EQ(text("items", "item.6.name", "Sword"), "by text");
  EXPECT_EQ(text("items", "item.6.name", "Shield"), "Shield");
  EXPECT_EQ(text("items", "item.5.name", ""), "");
  EXPECT_EQ(text("nosuchsource", "x", "Shield"), "Shield");  // a file that is not there reads empty
}

TEST_F(LookupsTest, NamedByEnglishOnly) {
  run_in("zh");
  put_overlay(own("zh", "pets"), R"({"by_id": {"Fluffy": "by id"}, "by_text": {"Slime": "translated"}})",
              10s);
  EXPECT_EQ(named("pets", ""), "");
  EXPECT_EQ(named("pets", "Slime"), "translated");
  EXPECT_EQ(named("pets", "Slime King"), "Slime King");
  EXPECT_EQ(named("pets", "Fluffy"), "Fluffy");  // by_id plays no part
}

TEST_F(LookupsTest, MapLabelOnlyWhereNamesAreTranslated) {
  const std::string body = R"({"by_id": {"map.Map321": "by id"}, "by_text": {"Harbour": "by text"}})";
  run_in("es");
  put_overlay(own("es", "maps"), body, 10s);
  EXPECT_EQ(map_label("Map321", "Harbour"), "Harbour");

  testing::reset_lookups();
  run_in("zh");
  put_overlay(own("zh", "maps"), body, 10s);
  EXPECT_EQ(map_label("Map321", "Harbour"), "by id");
  EXPECT_EQ(map_label("Map001", "Harbour"), "by text");
  EXPECT_EQ(map_label("Map001", "Forest"), "Forest");
  EXPECT_EQ(map_label("Map321", ""), "");
}

TEST_F(LookupsTest, UsePathServesTheSyncedCopy) {
  run_in("es");
  put_overlay(own("es", "ui"), R"({"by_text": {"Close": "own"}})", 10s);
  const auto first = put_overlay(dir / "sync" / "a.json", R"({"by_text": {"Close": "first copy"}})", 10s);
  const auto second = put_overlay(dir / "sync" / "b.json", R"({"by_text": {"Close": "second copy"}})", 10s);
  use_path("ui", first);  // before any lookup: the program's own file is never read
  EXPECT_EQ(text("ui", "x", "Close"), "first copy");
  use_path("ui", second);
  EXPECT_EQ(text("ui", "x", "Close"), "second copy");

  // A copy brought up to date in place is seen without a new use_path.
  put_overlay(second, R"({"by_text": {"Close": "updated copy"}})", 20s);
  EXPECT_EQ(text("ui", "x", "Close"), "updated copy");
}

TEST_F(LookupsTest, UsePathTellsTheReadersOfItsSource) {
  run_in("zh");
  std::vector<std::string> dropped;
  for (std::string source : {"npcs", "quests", "titles"}) {
    hooks::on_overlay_replaced(source, [&dropped, source] { dropped.push_back(source); });
  }
  const auto copy = put_overlay(dir / "sync" / "x.json", "{}", 10s);
  use_path("titles", copy);
  use_path("skills", copy);
  use_path("npcs", copy);
  use_path("quests", copy);
  EXPECT_EQ(dropped, (std::vector<std::string>{"titles", "npcs", "quests"}));
}

TEST_F(LookupsTest, ItemEntries) {
  run_in("zh");
  const auto file =
      put_overlay(own("zh", "items"),
                  R"({"by_id": {"item.5.name": "Sword zh"}, "by_text": {"Sharp.": "Sharp zh"}})", 10s);
  const ItemEntry sword = entry({{"name", "Sword"}, {"desc", "Sharp."}, {"price", 10}});
  const ItemEntry shown = item(5, sword);
  EXPECT_EQ(shown->record, Json({{"name", "Sword zh"}, {"desc", "Sharp zh"}, {"price", 10}}));
  EXPECT_EQ(sword->record,
            Json({{"name", "Sword"}, {"desc", "Sharp."}, {"price", 10}}));  // the catalog's own is untouched
  EXPECT_EQ(item(5, sword), shown);  // the very object handed out before

  // Neither a text name nor a text desc: the entry itself, cached so.
  const ItemEntry plain = entry({{"name", 3}, {"price", 1}});
  EXPECT_EQ(item(7, plain), plain);
  EXPECT_EQ(testing::cached_items(), 2u);

  // The overlay file changed: a new copy against the new document.
  put_overlay(file, R"({"by_id": {"item.5.name": "Sword zh 2"}})", 20s);
  const ItemEntry again = item(5, sword);
  EXPECT_NE(again, shown);
  EXPECT_EQ(again->record["name"], "Sword zh 2");
  EXPECT_EQ(again->record["desc"], "Sharp.");
  EXPECT_EQ(again->name, "Sword zh 2");

  // Any use_path empties the cache.
  use_path("skills", put_overlay(dir / "sync" / "skills.json", "{}", 10s));
  EXPECT_EQ(testing::cached_items(), 0u);
}

TEST_F(LookupsTest, ItemCacheSeesAReloadOfTheItemTables) {
  run_in("zh");
  put_overlay(own("zh", "items"), R"({"by_id": {"item.5.name": "Sword zh"}})", 10s);
  const ItemEntry before = entry({{"name", "Sword"}, {"price", 10}});
  const ItemEntry shown = item(5, before);
  EXPECT_EQ(shown->record["price"], 10);

  // The item tables are reloaded with new figures while the overlay stays the same.
  const ItemEntry reloaded = entry({{"name", "Sword"}, {"price", 12}});
  const ItemEntry after = item(5, reloaded);
  EXPECT_EQ(after->record["price"], 12);
  EXPECT_EQ(after->record["name"], "Sword zh");

  // An equal entry from another load gives back what was handed out.
  EXPECT_EQ(item(5, entry({{"name", "Sword"}, {"price", 12}})), after);
}

TEST_F(LookupsTest, InstallSetsTheHooks) {
  run_in("zh");
  put_overlay(own("zh", "items"), R"({"by_id": {"item.5.name": "Sword zh"}})", 10s);
  put_overlay(own("zh", "maps"), R"({"by_text": {"Harbour": "Harbour zh"}})", 10s);
  ItemDisplay item_hook;
  hooks::set_item_display_target([&](ItemDisplay d) { item_hook = std::move(d); });
  install();
  ASSERT_TRUE(item_hook);
  EXPECT_EQ(item_hook(5, entry({{"name", "Sword"}}))->name, "Sword zh");

  // A registry that comes after install is hooked at once.
  MapDisplay map_hook;
  hooks::set_map_display_target([&](MapDisplay d) { map_hook = std::move(d); });
  ASSERT_TRUE(map_hook);
  EXPECT_EQ(map_hook("Map001", "Harbour"), "Harbour zh");
}

TEST_F(LookupsTest, FileChangedUnderARunningLookup) {
  run_in("es");
  const auto file = put_overlay(own("es", "npcs"), R"({"by_text": {"Hello": "Hola"}})", 10s);
  EXPECT_EQ(text("npcs", "npc.1.greet", "Hello"), "Hola");
  put_overlay(file, R"({"by_text": {"Hello": "Buenas"}})", 10s);  // same time, other size
  EXPECT_EQ(text("npcs", "npc.1.greet", "Hello"), "Buenas");
  put_overlay(file, "\xEF\xBB\xBF{\"by_text\": {\"Hello\": \"\xC2\xA1Hola!\"}}",
              5s);  // older copy, with a BOM
  EXPECT_EQ(text("npcs", "npc.1.greet", "Hello"), "\xC2\xA1Hola!");
  put_overlay(file, "{\"by_text\": {\"Hello\": \"\xFF\"}}", 30s);  // damaged: English again
  EXPECT_EQ(text("npcs", "npc.1.greet", "Hello"), "Hello");
  fs::remove(file);
  EXPECT_EQ(text("npcs", "npc.1.greet", "Hello"), "Hello");
  put_overlay(file, R"({"by_text": {"Hello": "Hola"}})", 40s);
  EXPECT_EQ(text("npcs", "npc.1.greet", "Hello"), "Hola");
}

}  // namespace
}  // namespace ks2::client::i18n
