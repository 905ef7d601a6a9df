/*
 * Checks the item lookups against files that the tests write and rewrite through the fixture's
 * helpers. A test puts a table in place, then asks get, icon, value or exists, which pick up the
 * change on a later read. Three sources are laid over each other: the authored CATALOG wins over
 * gear.json, which wins over items.json, and a type found in none of them is answered by
 * DEFAULT_ITEM. The loaded tables and the display hook outlive a single call, so the loops over
 * cases call testing::reset before they write the next file.
 */
#include "rules/items/catalog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "rules/common/filewatch.h"
#include "tests/support/item_tables.h"

namespace ks2::rules::items {
namespace {

using core::Json;

class ItemsTest : public test::ItemTablesTest {};

std::vector<ItemType> types(const Catalog& c) {
  std::vector<ItemType> out;
  for (const auto& [type, entry] : c) out.push_back(type);
  return out;
}

TEST_F(ItemsTest, AuthoredEntries) {
  EXPECT_EQ(get(108)->name, "Dragon Scale");
  EXPECT_EQ(icon(108), 108);
  EXPECT_EQ(icon(547), PET_EGG_ICON);
  EXPECT_EQ(icon(541), 492);
  EXPECT_EQ(value(108), 400u);
  EXPECT_EQ(max_stack(123), 99);
  EXPECT_FALSE(is_stackable(93));
  EXPECT_EQ(get(547)->desc, "Contains an Ant Eater");
  EXPECT_EQ(get(548)->desc, "Contains a Bloodpede");
  EXPECT_EQ(get(585)->desc, "Contains an Unknown");
  for (ItemType t : {586, 587, 588}) EXPECT_FALSE(CATALOG().contains(t)) << t;
  std::size_t eggs = 0;
  for (const auto& [type, e] : CATALOG()) {
    // These two ranges must stay out of the authored table, since an authored row would hide the
    // same type in gear.json or items.json.
    EXPECT_FALSE(type >= 600 && type <= 959) << type;
    EXPECT_FALSE(type >= 9100 && type <= 9176) << type;
    EXPECT_FALSE(e->record.contains("id")) << type;
    if (e->name != "Pet Egg") continue;
    ++eggs;
    EXPECT_FALSE(e->stackable);
    EXPECT_EQ(e->max_stack, 1);
    EXPECT_EQ(e->value, 0u);
  }
  EXPECT_EQ(eggs, 40u + 10u);            // the pet eggs, and the named and highest-growth eggs
  // The index counts from zero, so 45 rows come before type 591, the same 45 that opens the sum
  // below.
  EXPECT_EQ(types(CATALOG())[45], 591);  // the families' sections follow, in their order
  EXPECT_EQ(CATALOG().size(), 110u);
  EXPECT_EQ(CATALOG().size(),
            45u + 23u + 22u + 1u + 10u + 2u + 5u + 1u + 1u);  // hand entries and pet eggs, then the families
  EXPECT_EQ(types(CATALOG()).front(), 108);
}

TEST_F(ItemsTest, SourcesInTheirOrder) {
  put_items("items.json",
            Json::array({entry(108, "Imported scale"), entry(2001, "Imported"), entry(700, "Imp 700")}));
  put_items("gear.json", Json::array({entry(700, "Gear 700"), entry(108, "Gear scale")}));
  EXPECT_EQ(get(108)->name, "Dragon Scale");
  EXPECT_EQ(get(700)->name, "Gear 700");
  EXPECT_EQ(get(2001)->name, "Imported");
  const Catalog all = catalog();
  EXPECT_EQ((*all.find(108))->name, "Dragon Scale");
  EXPECT_EQ((*all.find(700))->name, "Gear 700");
  // Types 700 and 2001 are new to the table; 108 overlaps an authored row and adds nothing.
  EXPECT_EQ(all.size(), CATALOG().size() + 2u);
  EXPECT_EQ(types(all).front(), 108);  // the imported table's order, authored laid over it
  // Here the count grows by one: authored() takes in gear.json, where 700 is new, but not
  // items.json.
  EXPECT_EQ(authored().size(), CATALOG().size() + 1u);
  EXPECT_TRUE(exists(700));
  EXPECT_TRUE(exists(2001));
}

TEST_F(ItemsTest, UnknownTypeIsTheDefaultItem) {
  const EntryPtr e = get(424242);
  EXPECT_EQ(e, DEFAULT_ITEM());
  EXPECT_EQ(e->name, "Unknown Item");
  EXPECT_EQ(e->desc, "");
  EXPECT_FALSE(is_stackable(424242));
  EXPECT_EQ(max_stack(424242), 1);
  EXPECT_EQ(value(424242), 0u);
  // With no entry to name an icon, the type number itself is the answer.
  EXPECT_EQ(icon(424242), 424242);
  EXPECT_EQ(icon_frame(424242), 424242);
  // A type no sheet index can be draws no icon, never a wrapped frame (-1 is the last).
  EXPECT_EQ(icon(0xFFFFFFFF), 0xFFFFFFFF);
  EXPECT_EQ(icon_frame(0xFFFFFFFF), std::nullopt);
  // 0x7FFFFFFF is the largest signed 32-bit value and still a frame. One more, 0x80000000, would
  // be negative as a signed index and gives none.
  EXPECT_EQ(icon_frame(0x7FFFFFFF), 0x7FFFFFFF);
  EXPECT_EQ(icon_frame(0x80000000), std::nullopt);
  EXPECT_EQ(icon_frame(-1), std::nullopt);
  EXPECT_FALSE(exists(424242));
  // A type counts as implemented until unimplemented_items.json lists it, even when it has no
  // entry.
  EXPECT_TRUE(is_implemented(424242));
}

TEST_F(ItemsTest, EntryForms) {
  Json text_id = entry(0, "Text id");
  text_id["id"] = "1234";
  Json text_icon = entry(1300, "Text icon");
  text_icon["icon"] = "50";
  Json first = entry(1400, "First");
  Json second = entry(1400, "Second");
  put_items("items.json", Json::array({first, text_id, text_icon, second, entry(1500, "Last")}));
  EXPECT_EQ(get(1234)->name, "Text id");
  EXPECT_EQ(icon(1300), 50);
  EXPECT_EQ(icon(1234), 1234);
  // The later duplicate wins but takes over the first one's place: 1400 stays at the head although
  // its second row comes fourth in the file.
  EXPECT_EQ(get(1400)->name, "Second");
  EXPECT_EQ(types(*imported()), (std::vector<ItemType>{1400, 1234, 1300, 1500}));  // replaced in place
  EXPECT_EQ(get(1400)->record["desc"], "Second.");  // the record keeps every key
}

TEST_F(ItemsTest, BadEntriesAreRefusedAtLoad) {
  struct Case {
    const char* key;
    Json value;  // null: the key removed
    const char* why;
  };
  // 4294967296 is one more than an unsigned 32-bit figure can hold; 4294967295, the widest
  // accepted, is tried after the loop.
  const Case cases[] = {
      {"value", nullptr, "no value"},
      {"value", -1, "value"},
      {"value", 4294967296LL, "value"},
      {"value", "ten", "value"},
      {"max_stack", nullptr, "no max_stack"},
      {"name", 7, "name"},
      {"desc", nullptr, "no desc"},
      {"stackable", nullptr, "no stackable"},
      {"icon", "frame", "icon"},
      {"equip", Json{{"slot", "ring"}, {"class", "elf"}}, "equip class"},
  };
  for (const auto& c : cases) {
    // The cases share type 2002 and one file, so the reset keeps the table of the previous case
    // from answering for this one.
    testing::reset();
    test::LogCapture log;
    Json bad = entry(2002, "Bad");
    if (c.value.is_null()) {
      bad.erase(c.key);
    } else {
      bad[c.key] = c.value;
    }
    // The bad entry sits between two good ones to show that it costs only itself: both neighbours
    // load, in their order.
    put_items("items.json", Json::array({entry(2001, "Good"), bad, entry(2003, "Also good")}));
    EXPECT_EQ(types(*imported()), (std::vector<ItemType>{2001, 2003})) << c.key;
    EXPECT_FALSE(exists(2002)) << c.key;
    EXPECT_TRUE(log.contains("item 2002 refused", "ks2.items")) << c.key;
    EXPECT_TRUE(log.contains(c.why, "ks2.items")) << c.key;
  }
  // The widest figures the wire carries are taken.
  Json wide = entry(2004, "Wide", 4294967295LL);
  put_items("items.json", Json::array({wide}));
  EXPECT_EQ(value(2004), 4294967295u);
}

TEST_F(ItemsTest, BrokenFilesReadAsEmpty) {
  struct Case {
    std::string text;
    bool logged;
  };
  // Broken structure, or an id that is missing or no number, empties the whole table, unlike a bad
  // field, which drops one entry. An object without an items key is empty too but is no error. The
  // \xC3 case is not a raw literal because the escape must become a real byte, the start of a
  // UTF-8 character that the closing quote cuts short.
  const Case cases[] = {
      {R"({"items": [{"name": "no id", "desc": "", "stackable": true, "max_stack": 1, "value": 1}]})", true},
      {R"({"items": [{"id": "x1"}]})", true},
      {R"([{"id": 5}])", true},
      {R"({"items": {"id": 5}})", true},
      {R"({"items": [5]})", true},
      {R"({"items": [)", true},
      {"{\"items\": [], \"x\": \"\xC3\"}", true},
      {R"({"other": 1})", false},
  };
  for (const auto& c : cases) {
    testing::reset();
    test::LogCapture log;
    put("items.json", c.text);
    EXPECT_EQ(imported()->size(), 0u) << c.text;
    EXPECT_EQ(log.contains("unreadable", "ks2.items"), c.logged) << c.text;
    // Logged once per version of the file.
    log.clear();
    (void)imported();
    EXPECT_FALSE(log.contains("unreadable")) << c.text;
  }
}

TEST_F(ItemsTest, ReloadFollowsTheFile) {
  EXPECT_EQ(imported()->size(), 0u);  // missing, never loaded
  put_items("items.json", Json::array({entry(2001, "One")}));
  const CatalogPtr first = imported();
  EXPECT_EQ(imported(), first);  // the same object until the file changes
  EXPECT_EQ(get(2001)->name, "One");

  test::LogCapture log;
  // A file that is present but broken replaces the good table with an empty one, whereas a removed
  // file, further down, leaves the last table standing.
  put("items.json", R"({"items": [}")");
  EXPECT_FALSE(exists(2001));
  EXPECT_FALSE(exists(2001));
  EXPECT_EQ(log.lines().size(), 1u);

  put_items("items.json", Json::array({entry(2001, "Fixed")}));
  EXPECT_EQ(get(2001)->name, "Fixed");

  remove("items.json");
  EXPECT_EQ(get(2001)->name, "Fixed");  // the last table goes on answering

  put_json("unimplemented_items.json", Json{{"ids", {2001, "2002"}}});
  EXPECT_FALSE(is_implemented(2001));
  EXPECT_FALSE(is_implemented(2002));
  EXPECT_TRUE(is_implemented(108));
  remove("unimplemented_items.json");
  EXPECT_TRUE(is_implemented(2001));  // the list reads as empty at once
  // One unreadable id voids the whole list: 1 is listed here, yet it still counts as implemented.
  put("unimplemented_items.json", R"({"ids": [1, "x"]})");
  EXPECT_TRUE(is_implemented(1));
}

TEST_F(ItemsTest, DisplayHook) {
  put_items("items.json", Json::array({entry(2001, "Sword")}));
  set_display([](ItemType type, const EntryPtr& e) {
    // The entry is shared with the catalog, so the hook changes a copy and returns that. The
    // helper's entry is worth 10, which is why value(2001) reads 11 below.
    auto copy = std::make_shared<Entry>(*e);
    copy->name = "[" + std::to_string(type) + "] " + e->name;
    copy->value = e->value + 1;
    return EntryPtr(copy);
  });
  EXPECT_EQ(get(2001)->name, "[2001] Sword");
  EXPECT_EQ(get(108)->name, "[108] Dragon Scale");
  EXPECT_EQ(value(2001), 11u);  // the accessors read the hook's answer
  // The default item does not pass through the hook, or its name would carry a [424242] prefix and
  // the pointers would differ.
  EXPECT_EQ(get(424242), DEFAULT_ITEM());
  EXPECT_EQ((*imported()->find(2001))->name, "Sword");  // the catalog's own is untouched
  set_display(nullptr);
  EXPECT_EQ(get(2001)->name, "Sword");
}

TEST_F(ItemsTest, GearBlock) {
  Json piece = entry(930, "Ring");
  // Gear fields are read leniently: class "3" becomes 3, a null gender means no value and false
  // for str reads as 0. An equip that is not an object leaves the item in place without gear data.
  piece["equip"] = {{"slot", "ring"},
                    {"class", "3"},
                    {"gender", nullptr},
                    {"level", 50},
                    {"bonus", {{"atk", 5}, {"def", "2"}}},
                    {"str", false}};
  Json plain = entry(931, "Not gear");
  plain["equip"] = "ring";
  put_items("gear.json", Json::array({piece, plain}));
  const auto& eq = get(930)->equip;
  ASSERT_TRUE(eq);
  EXPECT_EQ(eq->slot, "ring");
  EXPECT_EQ(eq->class_byte, 3);
  EXPECT_EQ(eq->gender, std::nullopt);
  EXPECT_EQ(eq->level, 50);
  EXPECT_EQ(eq->bonus, (stats::BonusMap{{"atk", 5.0}, {"def", 2.0}}));
  EXPECT_EQ(eq->str, 0);
  EXPECT_FALSE(get(931)->equip);
}

TEST_F(ItemsTest, ABadBonusAmountIsLeftOutAloneAndThePieceStays) {
  struct Case {
    Json amount;
    std::optional<double> adds;  // nothing: left out and logged
  };
  // Fractions are cut toward zero, so -1.5 adds -1 and not -2. Text has to be a whole number: "7"
  // is taken, "1.5" is not.
  const Case cases[] = {
      {1.5, 1.0},
      {-1.5, -1.0},
      {"7", 7.0},
      {1e300, std::nullopt},
      {"ten", std::nullopt},
      {"1.5", std::nullopt},
      {true, std::nullopt},
      {Json::array({1}), std::nullopt},
      {nullptr, std::nullopt},
  };
  for (const Case& c : cases) {
    testing::reset();
    test::LogCapture log;
    Json piece = entry(932, "Charm");
    piece["equip"] = {{"slot", "ring"}, {"bonus", {{"atk", 5}, {"def", c.amount}, {"spd", 3}}}};
    put_items("gear.json", Json::array({piece}));
    ASSERT_TRUE(exists(932)) << c.amount;
    EXPECT_EQ(get(932)->name, "Charm") << c.amount;
    const auto& eq = get(932)->equip;
    ASSERT_TRUE(eq) << c.amount;
    EXPECT_EQ(eq->bonus.find("atk"), 5.0) << c.amount;
    EXPECT_EQ(eq->bonus.find("spd"), 3.0) << c.amount;
    EXPECT_EQ(eq->bonus.find("def"), c.adds) << c.amount;
    EXPECT_EQ(log.contains("item 932 equip bonus def: not a number", "ks2.items"), !c.adds) << c.amount;
  }
}

TEST_F(ItemsTest, LanguageCatalog) {
  put_items("items.json", Json::array({entry(2001, "Sword")}));
  const auto all = language_catalog();
  ASSERT_EQ(all.size(), CATALOG().size() + 1u);
  EXPECT_EQ(all.front().first, 2001);
  EXPECT_EQ(all.front().second, (Json{{"name", "Sword"}, {"desc", "Sword."}}));
}

TEST_F(ItemsTest, TheWatcherBringsAnEditWithinARefresh) {
  test::ScopedEnv env("KS2_FILEWATCH_SECONDS", "0.05");
  put_items("items.json", Json::array({entry(2001, "Before")}));
  filewatch::start();
  EXPECT_EQ(get(2001)->name, "Before");
  // The edit is seen once a refresh has begun after it: one under way as it is written may
  // have looked at the file already, and on a slow machine several may have run before.
  const std::size_t before = filewatch::testing::refreshes();
  put_items("items.json", Json::array({entry(2001, "After")}));
  // If 4 refreshes were counted before the edit, the fifth may have looked at the old file, so the
  // wait is for the sixth. The 60 seconds are a limit, not a delay.
  ASSERT_TRUE(filewatch::testing::wait_refreshes(before + 2, std::chrono::seconds(60)));
  EXPECT_EQ(get(2001)->name, "After");
}

TEST_F(ItemsTest, ReadersFromManyThreadsWhileTheTableChanges) {
  put_items("items.json", Json::array({entry(2001, "v0")}));
  std::atomic<bool> done{false};
  std::atomic<int> odd{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < 4; ++i) {
    readers.emplace_back([&] {
      while (!done) {
        const EntryPtr e = get(2001);
        // The readers only count odd answers and leave the check to the main thread. "Unknown
        // Item" is let through, for a lookup that finds the table without 2001.
        if (e->name.empty() || (e->name[0] != 'v' && e->name != "Unknown Item")) ++odd;
        (void)catalog();
      }
    });
  }
  for (int v = 1; v <= 30; ++v) put_items("items.json", Json::array({entry(2001, "v" + std::to_string(v))}));
  // The flag ends the loops, and the joins must come before odd is checked and before the locals
  // captured by reference go away.
  done = true;
  for (auto& t : readers) t.join();
  EXPECT_EQ(odd, 0);
  EXPECT_EQ(get(2001)->name, "v30");
}

}  // namespace
}  // namespace ks2::rules::items
