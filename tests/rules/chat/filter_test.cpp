/*
 * Checks the chat word filter from its text helpers up to the edits of the live list. The plain
 * tests call the helpers that reduce text, build patterns and split a line into candidates. The
 * fixture tests write JSON into a temporary folder, which two environment variables name, and then
 * ask has_slur, name_has_slur or word_list. The tracked file gives the base list, and the live
 * file adds to it or takes from it. Several tests rewrite a file between questions, so they also
 * depend on the filter noticing the change.
 */
#include "rules/chat/filter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "core/error.h"
#include "core/files.h"
#include "core/json.h"
#include "rules/chat/chat.h"
#include "tests/support/temp_dir.h"

namespace ks2::rules::chat {
namespace {

using V = std::vector<std::string>;

class FilterTest : public ::testing::Test {
 protected:
  FilterTest()
      : slurs_env_("KS2_SLURS_PATH", (dir_ / "slurs.json").string()),
        live_env_("KS2_SLURS_LIVE_PATH", (dir_ / "slurs_live.json").string()) {
    testing::reload_settings();
    clear_slurs_cache();
  }
  ~FilterTest() override {
    testing::reload_settings();
    clear_slurs_cache();
  }
  void tracked(const std::string& json) { dir_.write("slurs.json", json); }
  void live_file(const std::string& json) { dir_.write("slurs_live.json", json); }
  std::filesystem::path live_path() const { return dir_ / "slurs_live.json"; }

  // Declared before the two environment settings because members are initialized in this order,
  // and both settings take their paths from this folder.
  test::TempDir dir_;
  test::ScopedEnv slurs_env_;
  test::ScopedEnv live_env_;
};

TEST(Words, Normalize) {
  struct Case {
    std::string in;
    std::string out;
  };
  // Look-alikes become letters, and what has no letter is dropped: in "abc123" the 1 turns into i,
  // the 2 vanishes and the 3 turns into e. An exclamation mark counts as i only between other
  // characters, so "a!c" gives "aic" while "!abc" and "abc!" both give "abc". Non-ASCII characters
  // are dropped.
  const Case cases[] = {
      {"B00T!", "boot"},    {"(4bc)", "abc"}, {"a!c", "aic"},         {"$ab", "sab"},
      {"abc123", "abcie"},  {"abc!", "abc"},  {"!abc", "abc"},        {"a!bc", "aibc"},
      {"\u4e2dabc", "abc"}, {"...", ""},      {"\u00c9t\u00e9", "t"},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize(c.in), c.out) << c.in;
  // Unlike normalize, letters keeps the non-ASCII character and drops the 1 instead of reading it
  // as i.
  EXPECT_EQ(letters("A-b C1\u4e2d!"), "abc\u4e2d");
}

TEST(Words, SpellingPatterns) {
  EXPECT_EQ(spelling_pattern("abc"), "a+b+c+");
  // The length of a run in the listed word is the least the text must have. The double b asks for
  // two or more, so "snabo" fails and "snabbbbo" matches.
  EXPECT_EQ(spelling_pattern("snabbo"), "s+n+a+b{2,}o+");
  EXPECT_EQ(spelling_pattern("abca"), "a+b+c+a+");
  EXPECT_EQ(spelling_pattern("\u4e2d\u4e2d"), "\u4e2d{2,}");
}

TEST(Words, Spellings) {
  // Keys and their variants are reduced to letters, merged and put longest first. "A-B-C" repeats
  // "abc", "4bc" loses its digit and becomes "bc", and a null variant list means no variants.
  EXPECT_EQ(spellings(core::parse_json(R"({"words": {"abc": ["A-B-C", "4bc"], "snabbo": null, "x1": []}})")),
            (V{"snabbo", "abc", "bc", "x"}));
  // The plain array form is accepted too. "123" has no letters left and is dropped, as an empty
  // spelling has nothing to match.
  EXPECT_EQ(spellings(core::parse_json(R"({"words": ["Abc", "abc", "123"]})")), (V{"abc"}));
  EXPECT_EQ(spellings(core::parse_json(R"({})")), V{});
  EXPECT_THROW(spellings(core::parse_json(R"({"words": 5})")), core::DecodeError);
  EXPECT_THROW(spellings(core::parse_json(R"([1])")), core::DecodeError);
}

TEST(Words, Candidates) {
  // After the words themselves come the joined run of single letters, "abc", and then joined
  // neighbours. Neighbours as short as "ab" and "bc" are not offered.
  EXPECT_EQ(candidates("hello a b c there"), (V{"hello", "a", "b", "c", "there", "abc", "helloa", "cthere"}));
  EXPECT_EQ(candidates("a , b c"), (V{"a", "b", "c", "abc"}));
  EXPECT_EQ(candidates(""), V{});
  EXPECT_EQ(candidates("!!! ... ,"), V{});
  EXPECT_EQ(candidates("x\u00a0y\u3000z"), (V{"x", "y", "z", "xyz"}));
}

TEST_F(FilterTest, HasSlur) {
  tracked(R"({"words": {"abc": [], "snabbo": []}})");
  struct Case {
    std::string line;
    bool slur;
  };
  // A candidate must match as a whole, apart from an ending such as s, es or z: "abces" counts,
  // "abcez", "abcd" and "xabc" do not. "a#Ybc" counts because the "#Y" is passed over. "sna bbo"
  // is caught through its joined pair, while "ab c" is too short a pair to be joined.
  const Case cases[] = {
      {"ABC!", true},     {"aabbbc", true}, {"abcs", true},      {"abces", true},
      {"abczz", true},    {"4bc", true},    {"a8c", true},       {"a b c", true},
      {"xabc", false},    {"abcd", false},  {"ac", false},       {"a#Ybc", true},
      {"sna bbo", true},  {"ab c", false},  {"aaabbbccc", true}, {"snabo", false},
      {"snabbbbo", true}, {"abcsss", true}, {"abcz", true},      {"abcez", false},
      {"", false},        {"!!!", false},   {"\u4e2dabc", true}, {"hello abc there", true},
      {"a , b c", true},  {"abc!", true},   {"!abc", true},      {"a!bc", false},
  };
  for (const auto& c : cases) EXPECT_EQ(has_slur(c.line), c.slur) << c.line;
}

TEST_F(FilterTest, NameHasSlur) {
  tracked(R"({"words": {"abc": [], "snabbo": [], "\u574f\u86cb": []}})");
  struct Case {
    std::string name;
    bool slur;
  };
  // A name has no word breaks to rely on, so the longer "snabbo" is found inside "Mysnabbos". The
  // short "abc" must still be the whole name, give or take an ending, which lets "Xabc" pass. The
  // two-character non-ASCII word is found inside a name as well.
  const Case cases[] = {
      {"Abc", true},   {"ABCS", true},           {"Abc 9", true},    {"Snabbo", true},
      {"Xabc", false}, {"Mysnabbos", true},      {"Sn4bbo_x", true}, {"99", false},
      {"--", false},   {"a\u574f\u86cbz", true}, {"Tobren", false},
  };
  for (const auto& c : cases) EXPECT_EQ(name_has_slur(c.name), c.slur) << c.name;
  // A word under names_whole_only is no longer searched for inside names. "Snabbos" still counts,
  // since the ending belongs to the whole match, but "Mysnabbo" now passes.
  tracked(R"({"words": {"abc": [], "snabbo": []}, "names_whole_only": ["SNABBO", "sn4bbo!"]})");
  EXPECT_TRUE(name_has_slur("Snabbo"));
  EXPECT_TRUE(name_has_slur("Snabbos"));
  EXPECT_FALSE(name_has_slur("Mysnabbo"));
}

TEST_F(FilterTest, AVeryLongRunStillListsEveryWord) {
  // A run longer than the engine's largest counted repeat must not cost the whole list.
  const std::string stretched = "x" + std::string(1001, 'o') + "y";
  tracked(R"({"words": ["abc", ")" + stretched + R"("]})");
  EXPECT_TRUE(has_slur("abc"));
  EXPECT_TRUE(has_slur(stretched));
  EXPECT_TRUE(has_slur("x" + std::string(1500, 'o') + "y"));
  // The listed spelling has 1001 o's, so 1000 is one too few. The minimum must hold exactly and
  // not be lowered to what one counted repeat can express.
  EXPECT_FALSE(has_slur("x" + std::string(1000, 'o') + "y"));
}

TEST_F(FilterTest, NothingListed) {
  EXPECT_FALSE(has_slur("abc"));  // both files missing
  tracked(R"({"words": {}})");
  EXPECT_FALSE(has_slur("abc"));
  EXPECT_FALSE(name_has_slur("abc"));
  tracked(R"({"words": ["abc"]})");
  // A live removal cancels a tracked word, whatever the case it is written in.
  live_file(R"({"added": [], "removed": ["ABC"]})");
  EXPECT_FALSE(has_slur("abc"));
}

TEST_F(FilterTest, BrokenTrackedFileIsLoggedOnceAndPasses) {
  test::LogCapture log;
  tracked("{not json");
  EXPECT_FALSE(has_slur("abc"));
  EXPECT_FALSE(name_has_slur("abcde"));
  EXPECT_TRUE(log.contains("slurs.json unreadable", "ks2.chat"));
  EXPECT_EQ(log.lines().size(), 1u);
  tracked("\xff\xfe");
  EXPECT_FALSE(has_slur("abc"));
  tracked(R"({"words": 7})");
  EXPECT_FALSE(has_slur("abc"));
  // Three broken contents give three lines in all. The name check above adds none, because it
  // meets the same content has_slur has already reported.
  EXPECT_EQ(log.lines().size(), 3u);
  EXPECT_THROW(word_list(), core::DecodeError);  // a wrong shape reaches the editor
  tracked("{not json");
  EXPECT_EQ(word_list().tracked, V{});  // unreadable text: empty, no log
  EXPECT_EQ(log.lines().size(), 3u);
}

TEST_F(FilterTest, ReloadsOnSizeAndLiveChanges) {
  tracked(R"({"words": ["abc"]})");
  EXPECT_TRUE(has_slur("abc"));
  // Putting this time back leaves only the size, one byte more, to tell the two versions apart. A
  // cache that compared times alone would go on matching "abc".
  auto t = std::filesystem::last_write_time(dir_ / "slurs.json");
  tracked(R"({"words": ["abcd"]})");  // same time, other size
  std::filesystem::last_write_time(dir_ / "slurs.json", t);
  EXPECT_FALSE(has_slur("abc"));
  EXPECT_TRUE(has_slur("abcd"));
  // The tracked file deleted: the live additions alone count.
  live_file(R"({"added": ["wxyz"], "removed": []})");
  std::filesystem::remove(dir_ / "slurs.json");
  EXPECT_TRUE(has_slur("wxyz"));
  EXPECT_FALSE(has_slur("abcd"));
  std::filesystem::remove(live_path());
  EXPECT_FALSE(has_slur("wxyz"));
}

TEST_F(FilterTest, LiveListEdits) {
  tracked(R"({"words": {"snabbo": ["snabbos"]}})");
  // Length is judged after reduction to letters: "a-b!" leaves two and "1234" none. Two of the
  // non-ASCII characters further down are enough.
  EXPECT_EQ(add_live_word("a-b!"), std::string(LIVE_TOO_SHORT));
  EXPECT_EQ(add_live_word("1234"), std::string(LIVE_TOO_SHORT));
  EXPECT_EQ(add_live_word("W.i.Z.z"), std::nullopt);
  EXPECT_TRUE(has_slur("wizz"));
  EXPECT_EQ(add_live_word("\u574f\u86cb"), std::nullopt);
  EXPECT_EQ(add_live_word("\u574fab"), std::nullopt);
  EXPECT_EQ(add_live_word("Snab-bo"), "\"snabbo\" is already on the list.");
  // The word comes from the tracked file, so the edit records a removal in the live file.
  // "snabbos" stays listed because it is a spelling of its own.
  EXPECT_EQ(remove_live_word("SNABBO"), std::nullopt);
  EXPECT_FALSE(has_slur("snabbo"));
  EXPECT_TRUE(has_slur("snabbos"));
  EXPECT_EQ(remove_live_word("snabbo"), "\"snabbo\" is not on the list.");
  EXPECT_EQ(add_live_word("snabbo"), std::nullopt);  // leaves the removals, not into the additions
  auto l = word_list();
  EXPECT_EQ(l.added, (V{"wizz", "\u574fab", "\u574f\u86cb"}));
  EXPECT_EQ(l.removed, V{});
  // A word that exists only as a live addition is simply taken out of the additions. No removal is
  // recorded, as there is no tracked word to cancel.
  EXPECT_EQ(remove_live_word("wizz"), std::nullopt);
  EXPECT_EQ(word_list().added, (V{"\u574fab", "\u574f\u86cb"}));
  EXPECT_EQ(word_list().removed, V{});
  EXPECT_EQ(remove_live_word("nothing"), "\"nothing\" is not on the list.");

  // The file's form: three keys, sorted lists, non-ASCII escaped, a final line break.
  std::string text = core::read_file(live_path());
  EXPECT_EQ(
      text,
      "{\n  \"_comment\": \"" + std::string(LIVE_COMMENT) +
          "\",\n  \"added\": [\n    \"\\u574fab\",\n    \"\\u574f\\u86cb\"\n  ],\n  \"removed\": []\n}\n");
}

// An edit writes the whole list anew, so older entries come out in lower case and sorted, and the
// short "x" is kept.
TEST_F(FilterTest, LiveEditRewritesUpperCaseEntries) {
  live_file(R"({"added": ["ABCD", "x"], "removed": []})");
  EXPECT_EQ(add_live_word("efgh"), std::nullopt);
  EXPECT_EQ(live().added, (V{"abcd", "efgh", "x"}));
}

// Treating an unreadable file as empty would make the next edit overwrite it and lose "keepme".
// The edit therefore throws and leaves the bytes as they were.
TEST_F(FilterTest, LiveEditRefusesOverAnUnreadableFile) {
  test::LogCapture log;
  live_file("{\"added\": [\"keepme\"");  // cut short
  EXPECT_THROW(add_live_word("abcd"), core::Error);
  EXPECT_THROW(remove_live_word("keepme"), core::Error);
  EXPECT_EQ(core::read_file(live_path()), "{\"added\": [\"keepme\"");
  EXPECT_TRUE(log.contains("slurs_live.json unreadable", "ks2.chat"));
  // A readable file of another shape is refused as well.
  live_file("[1, 2]");
  EXPECT_THROW(add_live_word("abcd"), core::Error);
  EXPECT_EQ(core::read_file(live_path()), "[1, 2]");
}

TEST_F(FilterTest, ConcurrentEditsAreNotLost) {
  std::vector<std::string> words;
  // The words run from "worda" to "wordp", already in the sorted order word_list returns, so the
  // two lists can be compared directly.
  for (int i = 0; i < 16; ++i) words.push_back(std::string("word") + static_cast<char>('a' + i));
  {
    // The inner block ends by joining the threads, so the list is read after the last edit. Each
    // edit reads, changes and writes the same file, and two that overlapped would drop a word.
    std::vector<std::jthread> threads;
    for (const auto& w : words) threads.emplace_back([w] { EXPECT_EQ(add_live_word(w), std::nullopt); });
  }
  EXPECT_EQ(word_list().added, words);
}

}  // namespace
}  // namespace ks2::rules::chat
