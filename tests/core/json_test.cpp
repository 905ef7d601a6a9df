/*
 * Pins down the JSON helpers from text to value and back: what parsing refuses, what it keeps of
 * member order and repeated keys, how loosely typed values are read, and how they are dumped. The
 * throwing file reader reports a missing file as NotFoundError, while the try form answers empty
 * for missing and malformed files alike.
 */
#include "core/json.h"

#include <gtest/gtest.h>

#include "core/error.h"
#include "tests/support/temp_dir.h"

namespace ks2::core {
namespace {

TEST(Json, AByteOrderMarkDoesNotParse) {
  EXPECT_THROW(parse_json("\xEF\xBB\xBF{\"a\": 1}"), DecodeError);
}

TEST(Json, BadTextIsADecodeError) {
  EXPECT_THROW(parse_json("{"), DecodeError);
  EXPECT_THROW(parse_json("{\"a\": \"\xff\"}"), DecodeError);  // not UTF-8
  EXPECT_THROW(parse_json(""), DecodeError);
}

TEST(Json, FilesKeepMemberOrder) {
  test::TempDir dir;
  auto p = dir.write("t.json", R"({"z": 1, "a": 2, "m": 3})");
  Json j = read_json_file(p);
  std::vector<std::string> keys;
  for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"z", "a", "m"}));
  EXPECT_THROW(read_json_file(dir / "missing.json"), NotFoundError);
  EXPECT_FALSE(try_read_json_file(dir / "missing.json").has_value());
  EXPECT_FALSE(try_read_json_file(dir.write("bad.json", "[1,")).has_value());
}

TEST(Json, Truthiness) {
  const char* falsy[] = {"null", "false", "0", "0.0", "\"\"", "[]", "{}"};
  // A string or container counts by being non-empty, not by what it holds, so "0", [0] and a
  // member that is null are all true.
  const char* truthy_[] = {"true", "1", "-1", "0.5", "\"0\"", "[0]", "{\"a\":null}"};
  for (const char* t : falsy) EXPECT_FALSE(truthy(Json::parse(t))) << t;
  for (const char* t : truthy_) EXPECT_TRUE(truthy(Json::parse(t))) << t;
}

TEST(Json, MembersOfRecords) {
  const Json record = Json::parse(R"({"a": 1, "b": null})");
  EXPECT_EQ(member(record, "a"), 1);
  EXPECT_TRUE(member(record, "b").is_null());
  // An absent member and a null one look the same to the caller, and a value that is no object
  // answers null instead of throwing.
  EXPECT_TRUE(member(record, "c").is_null());
  EXPECT_TRUE(member(Json::array({1}), "a").is_null());
  EXPECT_TRUE(member(Json(), "a").is_null());
}

TEST(Json, WholeNumbers) {
  EXPECT_EQ(as_whole(Json::parse("7")), 7);
  EXPECT_EQ(as_whole(Json::parse("-7")), -7);
  EXPECT_EQ(as_whole(Json::parse("7.0")), 7);
  EXPECT_EQ(as_whole(Json::parse("7.5")), std::nullopt);
  EXPECT_EQ(as_whole(Json::parse("\"7\"")), std::nullopt);
  EXPECT_EQ(as_whole(Json::parse("true")), std::nullopt);
  EXPECT_EQ(as_whole(Json::parse("1e300")), std::nullopt);
  // This is the largest unsigned 64-bit number; a plain cast to a signed one would give -1, so it
  // must be refused.
  EXPECT_EQ(as_whole(Json::parse("18446744073709551615")), std::nullopt);
}

TEST(Json, DumpSortedAsciiIndented) {
  Json j = Json::parse(R"({"b": {"y": 1, "x": "\u00e9"}, "a": []})");
  // Sorting reaches nested objects, as x comes before y inside b, and an empty array stays on one
  // line.
  EXPECT_EQ(dump_json(j, {.indent = 2, .ascii = true, .sort_keys = true}),
            "{\n  \"a\": [],\n  \"b\": {\n    \"x\": \"\\u00e9\",\n    \"y\": 1\n  }\n}");
  EXPECT_EQ(dump_json(j, {.indent = -1, .ascii = false, .sort_keys = false}),
            "{\"b\":{\"y\":1,\"x\":\"\u00e9\"},\"a\":[]}");
}

}  // namespace
}  // namespace ks2::core

namespace ks2::core {
namespace {

TEST(Json, LargeAndNestedDocumentsKeepOrderAndLastValue) {
  std::string text = "{";
  // Keys run down while values run up: k4999 holds 0 and k0 holds 4999. So k10 is written at i =
  // 4989, the position checked below.
  for (int i = 0; i < 5000; ++i)
    text += "\"k" + std::to_string(4999 - i) + "\": [" + std::to_string(i) + ", {\"x\": 1}],";
  text += "\"k10\": \"again\", \"small\": {\"a\": 1, \"b\": 2, \"a\": 3}}";
  Json j = parse_json(text);
  // 5000 numbered keys plus "small"; the second k10 adds no member.
  ASSERT_EQ(j.size(), 5001u);
  EXPECT_EQ(j.begin().key(), "k4999");
  EXPECT_EQ(j["k10"], "again");  // a repeated key keeps its first place and its last value
  EXPECT_EQ(std::next(j.begin(), 4989).key(), "k10");
  EXPECT_EQ(j["k0"], Json::parse("[4999, {\"x\": 1}]"));
  EXPECT_EQ(j["small"].dump(), R"({"a":3,"b":2})");
  EXPECT_EQ(parse_json("[1, [2, [3]], {}]").dump(), "[1,[2,[3]],{}]");
  EXPECT_EQ(parse_json("\"x\""), "x");
  EXPECT_THROW(parse_json("{\"a\": 1} x"), DecodeError);
  EXPECT_THROW(parse_json("{\"a\" 1}"), DecodeError);
}

}  // namespace
}  // namespace ks2::core

namespace ks2::core {
namespace {

TEST(Json, DeeplyNestedDocumentsAreRefused) {
  // Depth counts the containers alone; the number in the middle adds no level.
  auto nested = [](std::size_t depth, bool objects) {
    std::string s;
    for (std::size_t i = 0; i < depth; ++i) s += objects ? "{\"a\":" : "[";
    s += "1";
    for (std::size_t i = 0; i < depth; ++i) s += objects ? "}" : "]";
    return s;
  };
  for (bool objects : {false, true}) {
    EXPECT_NO_THROW(parse_json(nested(MAX_JSON_DEPTH, objects)));
    // One level past the bound tests the exact edge; 100000 levels would strain the stack of a
    // parser that recursed without a limit.
    for (std::size_t depth : {MAX_JSON_DEPTH + 1, std::size_t{100000}}) {
      try {
        parse_json(nested(depth, objects));
        ADD_FAILURE() << depth;
      } catch (const DecodeError& e) {
        EXPECT_STREQ(e.what(), "JSON nested deeper than 256 levels");
      }
    }
  }
  EXPECT_THROW(parse_json(std::string(100000, '[')), DecodeError);  // unclosed as well
}

}  // namespace
}  // namespace ks2::core
