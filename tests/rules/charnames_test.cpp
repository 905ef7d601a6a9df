/*
 * Checks the rules for character names: the fixed-width GBK field a name travels in, the shape and
 * wording a new name may have, and the bookkeeping after a rename. Most tests walk a table of
 * cases and print the input on failure. The refusal tests run in a fixture, because refusal
 * depends on list files whose paths come from the environment. The rename tests pass the time in
 * as a number, so no clock is involved. The two halves meet in taken, which compares a wanted name
 * with the list in_use builds.
 */
#include "rules/charnames.h"

#include <gtest/gtest.h>

#include "core/codec.h"
#include "core/error.h"
#include "core/text.h"
#include "rules/chat/chat.h"
#include "rules/chat/filter.h"
#include "tests/support/temp_dir.h"

namespace ks2::rules::charnames {
namespace {

using core::Json;

// Fields hold NUL padding and GBK bytes, so the whole range is copied instead of being read up to
// a first NUL.
std::string str(const core::Bytes& b) {
  return std::string(b.begin(), b.end());
}
core::Bytes bytes(std::string_view s) {
  return core::Bytes(s.begin(), s.end());
}

const std::string ZHONG = "\u4e2d";  // GBK d6 d0
const std::string WEN = "\u6587";    // GBK ce c4

TEST(NameField, EncodeCases) {
  struct Case {
    std::string name;
    std::size_t width;
    bool nul;
    std::string field;
  };
  // With a NUL reserved, a field 16 wide has room for 15 bytes. After 14 letters one byte is left:
  // a letter fits, a two-byte Chinese character does not, and no half character may be written.
  const std::string a14(14, 'a');
  const std::string a15(15, 'a');
  const Case cases[] = {
      {"Abc", 16, true, "Abc" + std::string(13, '\0')},
      {"", 16, true, std::string(16, '\0')},
      // the Chinese character does not fit the room of 15; a later letter is dropped too
      {a14 + ZHONG, 16, true, a14 + std::string(2, '\0')},
      {a14 + ZHONG + "b", 16, true, a14 + std::string(2, '\0')},
      {a15, 15, false, a15},
      {a15 + "x", 16, true, a15 + std::string(1, '\0')},
      // a character outside GBK is "?" on the wire
      {"a\U0001F600b", 16, true, "a?b" + std::string(13, '\0')},
      // the euro sign is no GBK character
      {"a\u20acb", 16, true, "a?b" + std::string(13, '\0')},
      {ZHONG + WEN, 12, true, "\xd6\xd0\xce\xc4" + std::string(8, '\0')},
  };
  for (const auto& c : cases) EXPECT_EQ(str(encode(c.name, c.width, c.nul)), c.field) << c.name;
}

TEST(NameField, DecodeCases) {
  struct Case {
    std::string field;
    std::string name;
  };
  // Decoding ends at the first NUL, and bytes that form no character become U+FFFD. Literals with
  // a NUL inside need the explicit length, or the string would stop at that NUL and the case would
  // test nothing.
  const Case cases[] = {
      {std::string("Abc\0xyz", 7), "Abc"},
      {std::string(15, 'a'), std::string(15, 'a')},
      {"Ab\xd6", "Ab\uFFFD"},  // a lone lead byte at the end
      {std::string("Ab\xd6\0\0", 5), "Ab\uFFFD"},
      {"\x80"
       "Ab",
       "\uFFFD"
       "Ab"},  // 0x80 is no character
      {"\xd6\xd0\xce\xc4", ZHONG + WEN},
      {"", ""},
  };
  // The field is printed as hex because it may not be readable text.
  for (const auto& c : cases) EXPECT_EQ(decode(bytes(c.field)), c.name) << core::text::hex(c.field);
}

TEST(NameField, RoundTripsGbkNamesAt3_15And16Bytes) {
  // 3 bytes: a Chinese character and a letter; 15: seven characters and a letter;
  // 16: eight Chinese characters in a field with no NUL reserved.
  const std::string seven = ZHONG + WEN + ZHONG + WEN + ZHONG + WEN + ZHONG;
  struct Case {
    std::string name;
    std::size_t width;
    bool nul;
  };
  // Seven Chinese characters take 14 bytes, so one more letter makes 15 and still leaves the NUL
  // its place. An eighth character makes 16, which survives the round trip only with nul set to
  // false.
  const Case cases[] = {
      {ZHONG + "a", 16, true},
      {seven + "z", 16, true},
      {seven + WEN, 16, false},
      {"\u00b7\u2014\u2015" + ZHONG, 16, true},  // GBK's odd corners: middle dot, dashes
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decode(encode(c.name, c.width, c.nul)), c.name) << c.name;
  }
  EXPECT_EQ(byte_len(seven + "z"), 15u);
  EXPECT_EQ(byte_len(seven + WEN), 16u);
}

// Length is counted in GBK bytes, not UTF-8 ones. A character outside GBK counts as the one byte
// of its "?", so "a" with an emoji is 2.
TEST(Names, ByteLenAndHanzi) {
  EXPECT_EQ(byte_len(ZHONG + WEN), 4u);
  EXPECT_EQ(byte_len("a\U0001F600"), 2u);
  EXPECT_EQ(byte_len("a\u20ac"), 2u);
  EXPECT_EQ(byte_len(""), 0u);
  // The length is the name's size in the named character set, as core::codec codes it.
  EXPECT_EQ(CODEC, "gbk");
  EXPECT_EQ(byte_len(ZHONG + WEN + "ab"), core::codec::to_gbk(ZHONG + WEN + "ab").size());
  EXPECT_TRUE(is_hanzi("\u4e00"));
  EXPECT_TRUE(is_hanzi("\u9fa5"));
  // U+4E00 and U+9FA5 are the inclusive ends of the accepted range, and the text must be exactly
  // one character: two Chinese characters fail, as does an empty string.
  EXPECT_FALSE(is_hanzi("\u9fa6"));
  EXPECT_FALSE(is_hanzi(ZHONG + WEN));
  EXPECT_FALSE(is_hanzi("a"));
  EXPECT_FALSE(is_hanzi(""));
}

// typable judges one typed character against the name so far, by size and by character. It lets
// through beginnings that refusal would reject: "7" may open an empty name and "-" may end "ab",
// since the name is still being written.
TEST(Names, Typable) {
  const std::string a14(14, 'a');
  struct Case {
    std::string name;
    std::string ch;
    bool ok;
  };
  const Case cases[] = {
      {a14, ZHONG, false},                                                        // 16 bytes
      {a14, "x", true},                                                           // 15 bytes
      {"ab", "", false},       {"ab", "xy", false},     {"ab", "\uff21", false},  // full-width letter
      {"ab", "\u534d", false},                                                    // banned
      {"ab", "-", true},       {"ab", " ", true},       {"ab", "!", false},
      {"ab", "\n", false},     {"ab", "\u00e9", false}, {"", "7", true},  // the shape is refusal's business
  };
  for (const auto& c : cases) EXPECT_EQ(typable(c.name, c.ch), c.ok) << c.name << "+" << c.ch;
}

// Folding lowers case and drops spaces, hyphens and underscores, so "Oak-7", "oak_7" and "Oak 7"
// are one name. An empty entry in the list takes nothing.
TEST(Names, FoldAndTaken) {
  EXPECT_EQ(fold("Game Master"), "gamemaster");
  EXPECT_EQ(fold("Oak-7"), "oak7");
  EXPECT_TRUE(taken("Oak-7", {"oak_7"}));
  EXPECT_TRUE(taken("Oak-7", {"x", "Oak 7"}));
  EXPECT_FALSE(taken("Oak-7", {"Oak-8"}));
  EXPECT_FALSE(taken("Oak-7", {}));
  EXPECT_FALSE(taken("Abc", {""}));
  // A name read off as it stands says what its whole fold says.
  const std::vector<std::string> names = {"Oak-7",   " oak_7 ",     "OAK7",      "Oak",       "Oak78",
                                          "",        "- _",         "\u00c9lan", "\u00e9LAN", "Elan",
                                          "\u0130x", "Stra\u00dfe", "ix"};
  for (const std::string& a : names) {
    // folds_to gets the first name raw and the second already folded, and must agree with
    // comparing two folds for all 169 pairs. "Oak" and "Oak78" catch a comparison that stops too
    // early or ignores a remainder; "- _" folds to nothing, like "".
    for (const std::string& b : names) EXPECT_EQ(folds_to(a, fold(b)), fold(a) == fold(b)) << a << " / " << b;
  }
}

// Points the list paths into a temporary directory for each test. Settings are read once and kept,
// so a change of the environment counts only after reload_settings, and the slur cache has to be
// cleared along with it.
class RefusalTest : public ::testing::Test {
 protected:
  void SetUp() override { reload(); }
  void TearDown() override {
    // The overrides must go before the reload, or the settings would keep paths into this test's
    // directory for the tests that follow.
    env_.clear();
    chat::testing::reload_settings();
    chat::clear_slurs_cache();
  }
  void reload() {
    env_.clear();
    env_.push_back(std::make_unique<test::ScopedEnv>("KS2_SLURS_PATH", (dir_ / "slurs.json").string()));
    env_.push_back(std::make_unique<test::ScopedEnv>("KS2_SLURS_LIVE_PATH", (dir_ / "live.json").string()));
    env_.push_back(std::make_unique<test::ScopedEnv>("KS2_GMS_PATH", (dir_ / "gms.json").string()));
    chat::testing::reload_settings();
    chat::clear_slurs_cache();
  }
  test::TempDir dir_;
  // Declared after dir_, so it is destroyed first and no override outlives the directory it names.
  std::vector<std::unique_ptr<test::ScopedEnv>> env_;
};

// An empty optional means the name may be made. Shape is judged before wording: "GM" has 2 bytes
// and gets the shape line, while "G M" has 3, passes the shape and is then refused as a word.
// Sizes from 3 to 15 bytes pass. Some words are refused only as the whole folded name ("Sys-tem"
// but not "Systems"), others anywhere inside it ("Goodadmin").
TEST_F(RefusalTest, Cases) {
  const std::string shape(SHAPE_LINE), no(NOT_ALLOWED_LINE);
  const std::string seven = ZHONG + WEN + ZHONG + WEN + ZHONG + WEN + ZHONG;
  struct Case {
    std::string name;
    std::optional<std::string> line;
  };
  const Case cases[] = {
      {ZHONG + WEN, std::nullopt},
      {ZHONG, shape},
      {"Ab", shape},
      {seven, std::nullopt},
      {seven + WEN, shape},
      {ZHONG + "a", std::nullopt},
      {"1abc", shape},
      {"-abc", shape},
      {"abc-", shape},
      {"ab--c", shape},
      {"ab -c", shape},
      {"abc!", shape},
      {"abc\n", shape},
      {"a_b-c d", std::nullopt},
      {"ab\u534dc", no},
      {"Game Master", no},
      {"GameMaster", no},
      {"game_master", no},
      {"G-M", no},
      {"G M", no},
      {"GM", shape},
      {"Systems", std::nullopt},
      {"Sys-tem", no},
      {"Goodadmin", no},
      {"Vesper", no},
      {"Ves per", no},
      {"x" + std::string("\u7ba1\u7406"), no},
      {std::string(DEVELOPER_NAME_CJK) + "a", std::nullopt},
      {std::string(DEVELOPER_NAME_CJK), no},
      {"Tobren", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(refusal(c.name), c.line) << c.name;
}

TEST_F(RefusalTest, SlursAndTheDeveloperLookup) {
  // Written after SetUp has set the paths and before the first refusal, which is when the list has
  // to be read. The listed word is found inside a longer name.
  dir_.write("slurs.json", R"({"words": {"snabbo": []}})");
  EXPECT_EQ(refusal("Mysnabbos"), std::string(NOT_ALLOWED_LINE));
  EXPECT_EQ(refusal("Tobren"), std::nullopt);
  EXPECT_EQ(refusal("Ves per"), std::string(NOT_ALLOWED_LINE));
}

TEST_F(RefusalTest, AListedModeratorNameIsAnOrdinaryName) {
  // The moderator list decides who moderates, not which names may be made: only
  // uniqueness keeps a listed name to the character that holds it.
  dir_.write("gms.json", R"({"names": [" Mod Ash "], "accounts": ["dev"]})");
  for (const char* name : {"Mod-Ash", "modash", "Mod Ash"}) EXPECT_EQ(refusal(name), std::nullopt) << name;
  EXPECT_TRUE(taken("modash", {"Mod Ash"}));
}

// The wait is 30 days from "at", rounded up to whole days: one second in still reads 30, and an
// hour past day 29 reads 1. "until" plays no part here. A missing or empty "at" means no wait, but
// text that is no number throws.
TEST(Rename, CooldownLeft) {
  const double at = 1'700'000'000;
  Json renamed = {
      {"id", 1}, {"name", "Abc"}, {"rename", {{"at", at}, {"old", "Oak-7"}, {"until", at + 7 * DAY}}}};
  struct Case {
    Json rec;
    double now;
    std::int64_t left;
  };
  const Case cases[] = {
      {Json{{"id", 1}, {"name", "Abc"}}, at, 0},
      {Json::object(), at, 0},
      {renamed, at + 1, 30},
      {renamed, at + 29 * DAY + 3600, 1},
      {renamed, at + 30 * DAY, 0},
      {Json{{"rename", {{"at", ""}}}}, at, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(cooldown_left(c.rec, c.now), c.left) << c.rec.dump();
  EXPECT_THROW(cooldown_left(Json{{"rename", {{"at", "soon"}}}}, at), core::ValueError);
}

// in_use lists names in record order, with a former name right after the current one while now is
// before "until". At exactly 7 days the old name is free again. A record without a name yields "",
// whereas an empty old name, or one without "until", adds nothing.
TEST(Rename, InUse) {
  const double at = 1'700'000'000;
  Json records = Json::array({
      {{"id", 1}, {"name", "Abc"}, {"rename", {{"at", at}, {"old", "Oak-7"}, {"until", at + 7 * DAY}}}},
      {{"id", 2}},
      {{"id", 3}, {"name", "Def"}, {"rename", {{"at", at}, {"old", ""}, {"until", at + 7 * DAY}}}},
      {{"id", 4}, {"name", "Ghi"}, {"rename", {{"at", at}, {"old", "Jkl"}}}},
  });
  using V = std::vector<std::string>;
  EXPECT_EQ(in_use(records, std::nullopt, at + 4 * DAY), (V{"Abc", "Oak-7", "", "Def", "Ghi"}));
  EXPECT_EQ(in_use(records, std::nullopt, at + 8 * DAY), (V{"Abc", "", "Def", "Ghi"}));
  EXPECT_EQ(in_use(records, std::nullopt, at + 7 * DAY), (V{"Abc", "", "Def", "Ghi"}));
  // Passing an id leaves out that record's current and former names alike, so character 1 may take
  // "Oak-7" back while character 2 may not have it yet.
  EXPECT_EQ(in_use(records, 1, at + 4 * DAY), (V{"", "Def", "Ghi"}));
  EXPECT_FALSE(taken("Oak-7", in_use(records, 1, at)));
  EXPECT_TRUE(taken("oak 7", in_use(records, 2, at)));
  EXPECT_THROW(in_use(Json::array({{{"id", "x"}}}), 1, at), core::ValueError);
}

}  // namespace
}  // namespace ks2::rules::charnames
