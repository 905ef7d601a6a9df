/*
 * Runs the letter store against real files in temporary folders. Letters are posted, listed,
 * opened, stripped of attachments and deleted, and the tests check both the returned values and
 * the JSON on disk. Times are passed in as arguments, so ageing is tested without waiting. Later
 * tests cover damaged files, two stores sharing one path and a writer killed in the middle of a
 * save.
 */
#include "rules/postbox.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/error.h"
#include "core/files.h"
#include "rules/common/data_dir.h"
#include "tests/support/item_rules_fake.h"
#include "tests/support/temp_dir.h"

namespace ks2::rules::postbox {
namespace {

// The store's own path: the environment's, else the data folder's.
TEST(PostboxPath, TheEnvironmentOrTheDataFolder) {
  test::TempDir dir;
  data_dir::set(dir.path());
  // An empty variable counts the same as an unset one; only a non-empty value replaces the path in
  // the data folder.
  const std::pair<std::optional<std::string>, fs::path> cases[] = {
      {std::nullopt, data_dir::file(FILE_NAME)},
      {"", data_dir::file(FILE_NAME)},
      {(dir.path() / "elsewhere.json").string(), dir.path() / "elsewhere.json"},
  };
  for (const auto& [value, want] : cases) {
    // Lives for one turn of the loop, so each case sets the variable afresh.
    const test::ScopedEnv env(std::string(PATH_ENV), value);
    EXPECT_EQ(postbox_path(), want) << value.value_or("(unset)");
  }
  data_dir::reset();
}

using core::Json;

constexpr double T0 = 1700000000;

// Skips the sync to disk, which these tests do not depend on; the order of the write steps is what
// the crash test looks at.
core::AtomicWriteOptions quick() {
  return {.sync = false};
}

// Leaves out "type" on purpose: the store fills in 0 for gold.
Json gold(std::int64_t qty) {
  return Json{{"kind", GOLD}, {"qty", qty}};
}
Json item(std::int64_t type, std::int64_t qty) {
  return Json{{"kind", ITEM}, {"type", type}, {"qty", qty}};
}

// Keeps the order of the listing, so a comparison checks the sorting as well as the members.
std::vector<std::int64_t> ids_of(const std::vector<Json>& letters) {
  std::vector<std::int64_t> out;
  for (const Json& l : letters) out.push_back(l["id"].get<std::int64_t>());
  return out;
}

// Finds the copies the store sets aside, recognised by ".bad-" in the file name.
std::vector<fs::path> aside_files(const fs::path& dir) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().find(".bad-") != std::string::npos) out.push_back(e.path());
  return out;
}

// Members are initialised in the order declared: path needs dir, and box needs path. Moving them
// would hand the store an unset path.
struct PostboxTest : ::testing::Test {
  test::TempDir dir;
  fs::path path = dir / "postbox.json";
  Postbox box{path, 0.0, quick()};
};

TEST_F(PostboxTest, ANewStoreWritesNothingUntilItsFirstLetter) {
  // Reading an unknown box must not create the file, so these two reads come before the check that
  // it is absent.
  EXPECT_TRUE(box.box(7, T0).empty());
  EXPECT_EQ(box.unopened(7), 0);
  EXPECT_FALSE(fs::exists(path));
  // The extra 0.9 seconds are dropped: "sent" is stored as the whole number 1700000000.
  const Json l = box.post(7, 9, "Aya", "Hi", "Hello \u4f60\u597d", Json::array({gold(500)}), T0 + 0.9);
  EXPECT_EQ(
      l.dump(),
      R"({"id":1,"from_id":9,"from_name":"Aya","subject":"Hi","text":"Hello 你好","sent":1700000000,"opened":0,)"
      R"("attachments":[{"kind":2,"type":0,"qty":500}]})");
  const std::string file = core::read_file(path);
  // Boxes are keyed by the character id as text, since JSON object keys are strings.
  EXPECT_NE(file.find("\n  \"boxes\": {\n    \"7\": ["), std::string::npos) << file;
  // The file escapes non-ASCII characters, while dump above gives them as UTF-8; both stand for
  // the same text.
  EXPECT_NE(file.find("Hello \\u4f60\\u597d"), std::string::npos);
  EXPECT_EQ(file.back(), '\n');
  // The next id is stored in the file, not derived from the letters alone, so a deleted last
  // letter does not free its number.
  EXPECT_NE(file.find("\"next_id\": 2"), std::string::npos);
}

TEST_F(PostboxTest, IdsRunAcrossBoxesAndListingsGoNewestFirst) {
  // The sent times run against the order of posting: letter 3 is the earliest by time, yet it is
  // listed first.
  box.post(7, 9, "A", "one", "", {}, T0 + 50);
  box.post(8, 9, "A", "two", "", {}, T0);
  box.post(7, 9, "A", "three", "", {}, T0 - 50);
  EXPECT_EQ(ids_of(box.box(7, T0)), (std::vector<std::int64_t>{3, 1})) << "by id, whatever the sent times";
  EXPECT_EQ(ids_of(box.box(8, T0)), (std::vector<std::int64_t>{2}));
  EXPECT_FALSE(box.letter(8, 1)) << "a letter of another box is not reached";
  EXPECT_EQ(box.letter(7, 1)->at("subject"), "one");
}

TEST_F(PostboxTest, AttachmentsAreCleanedAndAtMostTwo) {
  // Six rows go in and two come out. Kinds 0 and 8 are dropped, as are quantities of 0 and -1;
  // gold loses its meaningless type 55, and an empty "entry" disappears.
  const Json rows = clean_attachments(Json::parse(R"([
      {"kind": 2, "type": 55, "qty": 500}, {"kind": 0, "qty": 1}, {"kind": 8, "qty": 1}, {"kind": 3, "qty": 0},
      {"kind": 1, "type": 20001, "qty": 2, "entry": {}}, {"kind": 4, "qty": -1}])"));
  EXPECT_EQ(rows.dump(), R"([{"kind":2,"type":0,"qty":500},{"kind":1,"type":20001,"qty":2}])");
  Json source = Json::array({item(30001, 1)});
  source[0]["entry"] = Json{{"type", 30001}, {"qty", 1}, {"gems", {5, 6}}};
  // Changing the cleaned rows must not reach the caller's data, so nested values have to be copied
  // too.
  Json copied = clean_attachments(source);
  copied[0]["entry"]["gems"] = 0;
  EXPECT_EQ(source[0]["entry"]["gems"], Json({5, 6}));

  // Written as try and catch because the message is checked as well; ADD_FAILURE covers the case
  // where nothing is thrown.
  try {
    box.post(7, 9, "A", "s", "t", Json::array({gold(1), gold(2), item(20001, 1)}), T0);
    ADD_FAILURE();
  } catch (const core::ValueError& e) {
    EXPECT_STREQ(e.what(), "at most 2 attachments a letter");
  }
  EXPECT_FALSE(fs::exists(path)) << "nothing written";
  // The limit applies after cleaning: three rows are passed, the empty gold row is dropped and two
  // remain.
  EXPECT_EQ(box.post(7, 9, "A", "s", "t", Json::array({gold(0), item(20001, 1), gold(3)}), T0)["id"], 1)
      << "the failed post took no id";
}

// Four letters separate the conditions: a is opened and empty, b still holds gold, c is unopened,
// and d was opened a second after a.
TEST_F(PostboxTest, PruneDropsOnlyStaleEmptyOpenedLetters) {
  const auto a = box.post(7, 9, "A", "opened empty", "", {}, T0)["id"].get<std::int64_t>();
  const auto b =
      box.post(7, 9, "A", "opened, holds gold", "", Json::array({gold(5)}), T0)["id"].get<std::int64_t>();
  const auto c = box.post(7, 9, "A", "unopened", "", {}, T0)["id"].get<std::int64_t>();
  const auto d = box.post(7, 9, "A", "opened later", "", {}, T0)["id"].get<std::int64_t>();
  EXPECT_TRUE(box.mark_open(7, a, T0));
  EXPECT_TRUE(box.mark_open(7, b, T0));
  EXPECT_TRUE(box.mark_open(7, d, T0 + 1));
  // Returns false when the letter was already open, and the first time is kept. If a later opening
  // moved it, the seven days would start again.
  EXPECT_FALSE(box.mark_open(7, a, T0 + 99)) << "the first opening stands";
  EXPECT_EQ(box.letter(7, a)->at("opened"), 1700000000);
  EXPECT_EQ(box.unopened(7), 1);

  const double week = 7 * 86400;
  EXPECT_FALSE(box.prune(7, T0 + week - 1));
  EXPECT_TRUE(box.prune(7, T0 + week)) << "exactly seven days";
  // At this moment d has been open for a week less one second, so it stays.
  EXPECT_EQ(ids_of(box.box(7, T0 + week)), (std::vector<std::int64_t>{d, c, b}));
  // No prune call comes before this one: listing the box leaves out d, now stale, by itself. The
  // unopened letter and the one with gold remain after 100 weeks.
  EXPECT_EQ(ids_of(box.box(7, T0 + 100 * week)), (std::vector<std::int64_t>{c, b}));
}

TEST_F(PostboxTest, AttachmentsComeOffOnlyAsGranted) {
  const auto id =
      box.post(7, 9, "A", "s", "", Json::array({gold(5), item(20001, 3)}), T0)["id"].get<std::int64_t>();
  // Indexes run from 0 to 1 here, so -1 and 2 are both refused instead of wrapping or throwing.
  EXPECT_FALSE(box.remove_attachment(7, id, -1, gold(5)));
  EXPECT_FALSE(box.remove_attachment(7, id, 2, gold(5)));
  // The caller passes the row it believes is at that index. A mismatch removes nothing, so a stale
  // index cannot take off a different attachment.
  EXPECT_FALSE(box.remove_attachment(7, id, 0, gold(6))) << "a row that differs in qty";
  EXPECT_FALSE(box.remove_attachment(8, id, 0, gold(5))) << "another character's box";
  // The result has three states: empty for no such letter, false for a letter that still holds
  // something, true once deleted.
  EXPECT_EQ(box.delete_letter(7, id), false) << "refused while something remains";
  EXPECT_TRUE(box.remove_attachment(7, id, 0, Json{{"qty", 5}, {"type", 0}, {"kind", GOLD}}))
      << "key order is free";
  EXPECT_EQ(box.letter(7, id)->at("attachments").dump(), R"([{"kind":1,"type":20001,"qty":3}])");
  // The item was at index 1 and moved to 0 when the gold left.
  EXPECT_TRUE(box.remove_attachment(7, id, 0, item(20001, 3)));
  EXPECT_EQ(box.delete_letter(7, 999), std::nullopt);
  EXPECT_EQ(box.delete_letter(7, id), true);
  EXPECT_EQ(Json::parse(core::read_file(path))["boxes"], Json::object()) << "the emptied box goes";
}

TEST_F(PostboxTest, AFullBoxDropsALetterThatHoldsNothingOrRefuses) {
  // 100 letters: 0..49 hold gold, 50..99 hold nothing; letter 60 is opened.
  for (int i = 0; i < 100; ++i)
    box.post(7, 9, "A", std::to_string(i), "", i < 50 ? Json::array({gold(1)}) : Json::array(), T0);
  // Ids start at 1, so the letter with subject "60" has id 61, and the first one without gold,
  // subject "50", has id 51.
  box.mark_open(7, 61, T0);
  box.post(7, 9, "A", "new 1", "", {}, T0);
  auto letters = box.box(7, T0);
  // The box is held at 100: one letter leaves for the one that arrives.
  EXPECT_EQ(letters.size(), 100u);
  EXPECT_FALSE(box.letter(7, 61)) << "the oldest opened letter that holds nothing went first";
  box.post(7, 9, "A", "new 2", "", {}, T0);
  EXPECT_FALSE(box.letter(7, 51)) << "then the oldest letter that holds nothing";
  EXPECT_TRUE(box.letter(7, 1)) << "a letter holding gold stays";

  // A box whose every letter holds something refuses the new letter and keeps them all.
  for (int i = 0; i < 100; ++i) box.post(8, 9, "A", std::to_string(i), "", Json::array({item(20001, 1)}), T0);
  // Kept as text so that the comparison below also covers next_id and not only the letters.
  const std::string before = core::read_file(path);
  EXPECT_THROW(box.post(8, 9, "A", "one too many", "", Json::array({gold(1)}), T0), BoxFullError);
  EXPECT_EQ(core::read_file(path), before) << "nothing written, no id taken";
  EXPECT_EQ(box.box(8, T0).size(), 100u);

  // A full box does not stop the others: 8 is reported in full, 7 makes room by dropping an empty
  // letter, and 12 gets a new box. That makes two posted.
  const GmPosting gm = box.post_gm_many({8, 7, 12}, Json::array({gold(10)}));
  EXPECT_EQ(gm.posted, 2);
  EXPECT_EQ(gm.full, (std::vector<std::int64_t>{8}));
  EXPECT_EQ(box.box(12, T0).at(0).at("from_name"), "GM");
}

TEST_F(PostboxTest, GmLettersAndRenamesWriteOnce) {
  // Declared before the store because the callback captures it by reference. Counting the Renamed
  // step gives one per completed save.
  std::atomic<int> writes = 0;
  Postbox counted(path, 0.0, {.sync = false, .on_step = [&](core::WriteStep s) {
                                if (s == core::WriteStep::Renamed) ++writes;
                              }});
  EXPECT_EQ(counted.post_gm_many({}, Json::array({gold(1)})).posted, 0);
  EXPECT_EQ(writes.load(), 0);
  // A repeated id gets a letter each time, so three letters are posted, two of them to 5, all in
  // one save.
  EXPECT_EQ(counted.post_gm_many({5, 6, 5}, Json::array({gold(1)})).posted, 3);
  EXPECT_EQ(writes.load(), 1);
  const auto five = counted.box(5, T0);
  ASSERT_EQ(five.size(), 2u);
  EXPECT_EQ(five[0]["subject"], GM_SUBJECT);
  EXPECT_EQ(five[0]["text"], GM_TEXT);
  EXPECT_EQ(five[0]["from_id"], GM_ID);
  // Three attachments are refused before anything is saved; the count of 2 below includes only the
  // two successful GM posts.
  EXPECT_THROW(counted.post_gm_many({5}, Json::array({gold(1), gold(2), gold(3)})), core::ValueError);
  const Json one = counted.post_gm(7, Json::array({gold(4)}));
  EXPECT_EQ(one["from_name"], GM_NAME);
  EXPECT_EQ(one["subject"], GM_SUBJECT);
  EXPECT_EQ(writes.load(), 2);

  counted.post(6, 42, "Old", "a", "", {}, T0);
  counted.post(5, 42, "Old", "b", "", {}, T0);
  counted.post(5, 42, "Old", "c", "", {}, T0);
  // The three posts above each saved the file, so the count is reset to measure the rename alone.
  writes = 0;
  EXPECT_EQ(counted.rename_character(43, "Nobody"), 0);
  EXPECT_EQ(writes.load(), 0);
  // Letters from 42 lie in two boxes, one in 6 and two in 5, yet a single save covers all three.
  EXPECT_EQ(counted.rename_character(42, "New"), 3);
  EXPECT_EQ(writes.load(), 1);
  EXPECT_EQ(counted.box(6, T0)[0]["from_name"], "New");
  EXPECT_EQ(counted.forget_character(99), 0);
  // Box 5 holds its two GM letters plus "b" and "c".
  EXPECT_EQ(counted.forget_character(5), 4);
  EXPECT_TRUE(counted.box(5, T0).empty());
}

TEST(PostboxStore, ADamagedFileIsKeptAsideAndNeverReplacedByAnEmptyBox) {
  // Three kinds of damage: JSON cut off midway, bytes that are not UTF-8, and valid JSON whose top
  // level is a list instead of an object.
  for (const std::string& bytes :
       {std::string("{\"boxes\": {\"7\": ["), std::string("\xff\xfe"), std::string("[1]")}) {
    test::TempDir dir;
    test::LogCapture log;
    const fs::path path = dir.write("postbox.json", bytes);
    Postbox box(path, 0.0, quick());
    // The first read is what loads the file and moves the bad one aside, so the folder is
    // inspected only after it.
    EXPECT_TRUE(box.box(7, T0).empty());
    const auto aside = aside_files(dir.path());
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(core::read_file(aside[0]), bytes);
    EXPECT_TRUE(log.contains("postbox.json unreadable", "ks2.postbox"));
    // Saving creates a fresh postbox.json next to the copy, which must keep its bytes.
    box.post(7, 9, "A", "after", "", {}, T0);
    EXPECT_EQ(core::read_file(aside[0]), bytes) << "the damaged file is still whole";
  }
}

TEST(PostboxStore, OddPartsOfAReadableFileAreKeptAndIdsStayUnique) {
  test::TempDir dir;
  const fs::path path =
      dir.write("postbox.json", R"({"boxes": {"7": [{"id": 41, "from_id": 2, "from_name": "B",
      "subject": "s", "text": "t", "sent": 1, "opened": 0, "attachments": [{"kind": 1, "type": 24, "qty": 2}]}],
      "8": "not a box"}})");
  // Never used by name, but it has to exist before the letters are read: it provides the item
  // rules that map type 24 to 20000.
  test::FakeItemRules catalog;
  Postbox box(path, 0.0, quick());
  EXPECT_EQ(box.letter(7, 41)->at("attachments")[0]["type"], 20000)
      << "a retired type reads as its replacement";
  EXPECT_NE(core::read_file(path).find("\"type\": 24"), std::string::npos)
      << "the file keeps it until a save";
  // The highest id held is 41, so the next is 42; starting at 1 again could in time collide with a
  // stored letter.
  EXPECT_EQ(box.post(7, 9, "A", "new", "", {}, T0)["id"], 42)
      << "past every id held, though next_id was missing";
  const Json doc = Json::parse(core::read_file(path));
  // The part that could not be read as a box is carried into the saved file under its own key
  // instead of being lost.
  EXPECT_EQ(doc["unreadable"]["box 8"], "not a box");
  EXPECT_EQ(doc["boxes"]["7"][0]["attachments"][0]["type"], 20000);
}

// Both stores stay open on one path. Each must notice the other's save before it reads or writes;
// otherwise b would reuse id 1 and overwrite the letter from a.
TEST(PostboxStore, AnotherWritersChangeIsSeen) {
  test::TempDir dir;
  const fs::path path = dir / "postbox.json";
  Postbox a(path, 0.0, quick());
  Postbox b(path, 0.0, quick());
  a.post(7, 9, "A", "from a", "", {}, T0);
  EXPECT_EQ(b.box(7, T0).size(), 1u);
  b.post(7, 9, "B", "from b", "", {}, T0);
  EXPECT_EQ(ids_of(a.box(7, T0)), (std::vector<std::int64_t>{2, 1}));
  fs::remove(path);
  EXPECT_TRUE(a.box(7, T0).empty()) << "a file deleted under a held document";
}

// Repeats one save in a child process that is killed at a chosen step, then opens the store again
// as a restarted program would.
TEST(PostboxStore, ACrashBetweenWriteAndRenameLeavesTheOldFile) {
  for (core::WriteStep kill_at :
       {core::WriteStep::TempCreated, core::WriteStep::Written, core::WriteStep::Renamed}) {
    test::TempDir dir;
    const fs::path path = dir / "postbox.json";
    {
      // Kept in its own scope so this store is gone before the fork.
      Postbox first(path, 0.0, quick());
      first.post(7, 9, "A", "old", "", {}, T0);
    }
    const std::string old_text = core::read_file(path);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      Postbox box(path, 0.0, {.sync = true, .on_step = [kill_at](core::WriteStep s) {
                                // SIGKILL cannot be caught, so no destructor or cleanup code runs
                                // in the child, much as in a real crash.
                                if (s == kill_at) ::raise(SIGKILL);
                              }});
      box.post(7, 9, "A", "new", "", {}, T0);
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // Also catches a step that was never reported: the child would then leave through _exit and
    // not by a signal.
    ASSERT_TRUE(WIFSIGNALED(status));
    Postbox again(path, 0.0, quick());
    // The rename puts the new file in place, so a kill after it leaves both letters; at the two
    // earlier steps only the old one is there.
    const std::size_t want = kill_at == core::WriteStep::Renamed ? 2 : 1;
    EXPECT_EQ(again.box(7, T0).size(), want) << static_cast<int>(kill_at);
    if (want == 1) {
      EXPECT_EQ(core::read_file(path), old_text);
    }
    // An interrupted save must not count as damage, so nothing is set aside.
    EXPECT_TRUE(aside_files(dir.path()).empty());
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) ++files;
    EXPECT_EQ(files, 1u) << "the killed writer's temporary file is removed at the next load";
  }
}

TEST(PostboxCards, DescribeAmounts) {
  struct Case {
    std::int64_t kind, qty;
    const char* name;
    const char* desc;
  };
  // Amounts get thousands separators. A kind without a description here, whether ITEM or the
  // unknown 99, yields "?" and the bare number instead of an error.
  const Case cases[] = {
      {GOLD, 1234567, "Gold", "1,234,567 gold"},
      {EXP, 1000, "Exp", "1,000 exp"},
      {SILVER, 2, "Silver Ingots", "2 Silver Ingots"},
      {CONTRIBUTION, 5, "Contribution", "5 Contribution points"},
      {ITEM, 5, "?", "5"},
      {99, 3, "?", "3"},
  };
  for (const Case& c : cases) {
    const auto [name, desc] = describe(c.kind, c.qty);
    EXPECT_EQ(name, c.name);
    EXPECT_EQ(desc, c.desc);
  }
  // The results are dereferenced unchecked, so only kinds known to have an entry may be used here.
  EXPECT_TRUE(kind_info(SILVER)->grey);
  EXPECT_FALSE(kind_info(GOLD_INGOTS)->grey);
  EXPECT_EQ(kind_info(TALENT)->frame, 112);
}

}  // namespace
}  // namespace ks2::rules::postbox
