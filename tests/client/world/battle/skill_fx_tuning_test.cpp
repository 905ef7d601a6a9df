/*
 * Checks how skill effect tuning is read from skill_fx.json, merged over the defaults, bounded,
 * cached and written back. The path, the cached tables and the parse count outlive a single call,
 * so the fixture resets them around each case and points the path at a temporary folder. Reading
 * cases write a file and query tuning or cast_cues. Saving cases call save_tuning and compare the
 * bytes on disk. The helpers merge, scene_value, strip, section and real_text are fed values
 * directly and need no file.
 */
#include "client/world/battle/skill_fx_tuning.h"

#include <gtest/gtest.h>

#include "core/error.h"
#include "core/files.h"
#include "tests/support/temp_dir.h"

namespace ks2::client::world::battle::skill_fx {
namespace {

class SkillFxTuning : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::reset();
    // This has to follow the reset, which puts the path back to the data folder's file. In the
    // other order the cases would read that file instead of the temporary one.
    set_fx_file(dir.path() / "skill_fx.json");
  }
  // The repointed path is shared state, so it must not carry over into a later test in the same
  // process.
  void TearDown() override { testing::reset(); }
  void write(const std::string& text) { core::write_atomic(dir.path() / "skill_fx.json", text); }
  test::TempDir dir;
};

TEST_F(SkillFxTuning, NoFileGivesTheDefaultsInOrder) {
  const Json rec = tuning(258);
  EXPECT_EQ(rec, DEFAULTS());
  ASSERT_EQ(rec.size(), 22u);
  // The first and last keys hold only while Json keeps insertion order; a sorted object would put
  // bg_dim ahead of gain.
  EXPECT_EQ(rec.begin().key(), "gain");
  EXPECT_EQ(rec["bg_dim"], 0.68);
  EXPECT_EQ(rec["bg_ms"], 250.0);
  EXPECT_EQ(rec["trim"], true);
  EXPECT_EQ((--rec.end()).key(), "single_script");
  EXPECT_FALSE(cast_cues(12));
}

// A field present in the skill replaces the bank's field whole, with no merging inside it: cell 1
// from the skill removes the bank's cells 0 and 2. An empty skill list still counts as present, so
// it clears the bank's layers, while a missing one leaves them.
TEST_F(SkillFxTuning, MergeLaysSkillOverBankWholeAndNormalises) {
  const Json a{{"bank", 231}}, b{{"bank", 232}}, c{{"bank", 233}};
  struct Case {
    const char* what;
    Json bank, skill;
    const char* field;
    Json expected;
  };
  // Tint lists are cut to three parts, truncated to integers and held to 0..255, so 128.9 gives
  // 128, -5 gives 0 and the text "7" gives 7. One word among the parts turns the whole tint to
  // null, but a tint that is no list passes through untouched. Layers and sounds lose their
  // non-object members.
  const Case cases[] = {
      {"skill layers replace", {{"layers", {a, b}}}, {{"layers", {c}}}, "layers", Json::array({c})},
      {"empty skill layers", {{"layers", {a, b}}}, {{"layers", Json::array()}}, "layers", Json::array()},
      {"no skill layers", {{"layers", {a, b}}}, Json::object(), "layers", Json::array({a, b})},
      {"cells replaced whole",
       {{"cells", {{"0", {{"dx", 1}}}, {"2", {{"dx", 2}}}}}},
       {{"cells", {{"1", {{"dx", 4}}}}}},
       "cells",
       Json{{"1", {{"dx", 4}}}}},
      {"tint cut to three",
       {{"bg_tint", {255, 128.9, 0, 40}}},
       Json::object(),
       "bg_tint",
       Json::array({255, 128, 0})},
      {"short tint", {{"bg_tint", {10, 20}}}, Json::object(), "bg_tint", Json::array({10, 20})},
      {"huge tint clamped",
       {{"bg_tint", {1e300, -5, "7"}}},
       Json::object(),
       "bg_tint",
       Json::array({255, 0, 7})},
      {"tint of words", {{"bg_tint", {"red", 1, 2}}}, Json::object(), "bg_tint", nullptr},
      {"tint as text", {{"bg_tint", "red"}}, Json::object(), "bg_tint", "red"},
      {"non-map layers dropped", {{"layers", {a, 5, "x"}}}, Json::object(), "layers", Json::array({a})},
      {"layers not a list", {{"layers", "abc"}}, Json::object(), "layers", Json::array()},
      {"non-map sounds dropped",
       {{"sound", {Json{{"sheet", "s"}}, 3}}},
       Json::object(),
       "sound",
       Json::array({Json{{"sheet", "s"}}})},
      {"skill wins", {{"gain", 1.5}}, {{"gain", 2.0}}, "gain", 2.0},
      {"unknown passes", {{"extra", 1}}, Json::object(), "extra", 1},
  };
  for (const Case& k : cases) EXPECT_EQ(merge(k.bank, k.skill)[k.field], k.expected) << k.what;
}

TEST_F(SkillFxTuning, SceneFieldsAreReadWithinTheirBounds) {
  struct Case {
    const char* key;
    Json value;
    double expected;
  };
  // Each field has its own range: hold_ms stops at 10000 and shake_px at 64. Numeric text and
  // booleans are read as numbers, values that do not read fall back (an array for bg_ms gives
  // 250), and the text "nan" never comes out as a NaN.
  const Case cases[] = {
      {"hold_ms", 300, 300.0},
      {"hold_ms", 1e12, 10000.0},
      {"hold_ms", -5, 0.0},
      {"hold_ms", "abc", 0.0},
      {"hold_ms", nullptr, 0.0},
      {"bg_dim", 2, 1.0},
      {"bg_dim", "0.5", 0.5},
      {"bg_ms", Json::array(), 250.0},
      {"shake_px", 1e300, 64.0},
      {"cam_track", true, 1.0},
      {"shake_light", "nan", 1.0},
      // A tint's strength is taken above 1: (100, 0, 400) at 2.0 adds (200, 0, 255).
      {"bg_tint_a", 2.0, 2.0},
      {"bg_tint_a", 0.5, 0.5},
      {"bg_tint_a", -3, 0.0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(scene_value(merge(Json{{c.key, c.value}}, {}), c.key), c.expected) << c.key << c.value;
  // A record without the field gives the default, so callers need not pass a merged record.
  EXPECT_EQ(scene_value(Json::object(), "bg_dim"), 0.68);
  // gain is a tuning field but not a scene field, and asking for it throws instead of returning a
  // number.
  EXPECT_THROW(scene_value(DEFAULTS(), "gain"), core::ValueError);
}

TEST_F(SkillFxTuning, ReaderTablesFromTheFile) {
  // Ids are text keys in the file and integers in the calls. The entries mix good shapes with
  // wrong ones, so each lookup below also shows that its malformed neighbours do no harm.
  write(R"({"banks": {"258": 5, "260": {"speed": 1.5}, "261": {"bg_tint": "red"}},
            "skills": {"0": {"gain": 3}, "7": {"layers": [{"bank": 233}]}},
            "cast_cues": {"12": [0.0, {"at": 0.35, "blob": "MC12-15-1"}, {"blob": ""}], "13": [], "14": "x"}})");
  // Entry 258 is the number 5 and not an object, so the bank is treated as if it had no entry.
  EXPECT_EQ(tuning(258), DEFAULTS());
  EXPECT_EQ(tuning(260)["speed"], 1.5);
  EXPECT_EQ(tuning(260, 0)["gain"], 1.0) << "skill 0 is never used";
  EXPECT_EQ(tuning(260, 7)["layers"], Json::parse(R"([{"bank": 233}])"));
  EXPECT_EQ(tuning(261)["bg_tint"], "red") << "a tint that is no list is left as the file has it";
  const auto cues = cast_cues(12);
  // Stops the case here if there are no cues, because the next check dereferences the optional.
  ASSERT_TRUE(cues);
  // A bare number is a time with no blob. In an object, a missing "at" means 0.0 and an empty blob
  // name means none, so the third cue equals the first.
  EXPECT_EQ(*cues, (std::vector<Cue>{{0.0, std::nullopt}, {0.35, "MC12-15-1"}, {0.0, std::nullopt}}));
  // An empty list and a value that is no list both give no cues at all, not an empty vector.
  EXPECT_FALSE(cast_cues(13));
  EXPECT_FALSE(cast_cues(14));
}

TEST_F(SkillFxTuning, ABadFileGivesEmptyTables) {
  // Each of these spoils the whole file, not one entry. The last has sound JSON behind a UTF-8
  // byte order mark, and its gain of 2 must still not be used.
  const char* bad[] = {
      "{not json",
      R"([1, 2])",
      R"({"banks": [1]})",
      "\xEF\xBB\xBF{\"banks\": {\"258\": {\"gain\": 2}}}",
  };
  for (const char* text : bad) {
    // A fresh state for each text, so a result cannot come from tables cached for the text before
    // it.
    testing::reset();
    set_fx_file(dir.path() / "skill_fx.json");
    write(text);
    EXPECT_EQ(tuning(258)["gain"], 1.0) << text;
  }
}

// An entry that does not read (a key that is not a number, a cue that is none, a record
// that is no object, cues that are no list) is left out alone; the file's other entries
// stand. Every entry left out is said, in one line for the reading however many there are,
// its texts (the file's, maybe the server's copy) written escaped.
TEST_F(SkillFxTuning, ABadEntryIsLeftOutAloneAndTheOthersStand) {
  // Each string in said must occur somewhere in the single log line. With seven bad entries five
  // are named and the rest counted, hence "and 2 more (7 entries".
  const struct {
    const char* text;
    std::vector<std::string> said;
  } cases[] = {
      {R"({"banks": {"258": {"gain": 2}, "word": {}}})", {"skill_fx.json: banks entry word does not read ("}},
      {R"({"banks": {"258": {"gain": 2}}, "cast_cues": {"1": [[1]]}})",
       {"skill_fx.json: cast_cues entry 1 does not read ("}},
      {R"({"banks": {"258": {"gain": 2}, "3": 5}})",
       {"skill_fx.json: banks entry 3 is not an object (1 entry left out; the others stand)"}},
      {R"({"banks": {"258": {"gain": 2}}, "skills": {"4": [1]}, "cast_cues": {"1": {"at": 1}}})",
       {"skills entry 4 is not an object; cast_cues entry 1 is not a list (2 entries left out"}},
      {R"({"banks": {"258": {"gain": 2}, "1": 1, "2": 2, "3": 3, "4": 4, "5": 5, "6": 6, "7": 7}})",
       {"banks entry 1 is not an object", "banks entry 5 is not an object; and 2 more (7 entries left out"}},
      {R"({"banks": {"258": {"gain": 2}, "x\u001b]0;": {}}})", {"banks entry x\\x1b]0; does not read"}},
  };
  for (const auto& c : cases) {
    testing::reset();
    set_fx_file(dir.path() / "skill_fx.json");
    write(c.text);
    test::LogCapture log;
    // Bank 258 is sound in every text, so its gain of 2 shows that the bad entry did not take the
    // others with it.
    EXPECT_EQ(tuning(258)["gain"], 2) << c.text;
    std::size_t lines = 0;
    for (const auto& line : log.lines()) {
      // The capture may hold lines from other loggers, which must not count towards the single
      // line expected.
      if (line.logger != "ks2.skill_fx") continue;
      ++lines;
      for (const std::string& part : c.said) EXPECT_NE(line.text.find(part), std::string::npos) << line.text;
      // The raw escape byte from a key must not reach the log; it is spelled out as the four
      // characters \x1b.
      EXPECT_EQ(line.text.find('\x1b'), std::string::npos) << c.text;
    }
    EXPECT_EQ(lines, 1u) << c.text;
  }
  // file_trouble reports only what makes the whole file unusable, so a single bad entry gives
  // nullopt here although reading the file logs it.
  EXPECT_TRUE(file_trouble(R"({"banks": {"258": {"gain": 2}, "word": {}}})") == std::nullopt);
  EXPECT_TRUE(file_trouble(R"({"banks": [1]})").has_value());
  EXPECT_TRUE(file_trouble("{not json").has_value());
}

TEST_F(SkillFxTuning, ReadsAgainWhenTheFileChangesOrAfterInvalidate) {
  EXPECT_EQ(tuning(1)["gain"], 1.0);
  write(R"({"banks": {"1": {"gain": 2}}})");
  EXPECT_EQ(tuning(1)["gain"], 2);
  // The count is compared with this snapshot, so the earlier reads in the case do not matter.
  const std::size_t parsed = testing::parses();
  EXPECT_EQ(tuning(1)["gain"], 2);
  EXPECT_EQ(testing::parses(), parsed) << "an unchanged file is not parsed again";
  invalidate();
  EXPECT_EQ(tuning(1)["gain"], 2);
  // invalidate forces one more parse even though the file on disk is the same.
  EXPECT_EQ(testing::parses(), parsed + 1);
  write("{broken");
  // A changed file that does not parse drops the earlier tuning and gives the default, unlike a
  // file that cannot be opened, where the earlier tuning stays.
  EXPECT_EQ(tuning(1)["gain"], 1.0);
  write(R"({"banks": {"1": {"gain": 3}}})");
  EXPECT_EQ(tuning(1)["gain"], 3);
  std::filesystem::remove(dir.path() / "skill_fx.json");
  EXPECT_EQ(tuning(1)["gain"], 1.0);
}

TEST_F(SkillFxTuning, AFileThatCannotBeOpenedForAMomentChangesNothing) {
  write(R"({"banks": {"1": {"gain": 2}}})");
  EXPECT_EQ(tuning(1)["gain"], 2);
  // The file changes before the descriptors run out, so an answer of 2 below can only be the
  // earlier reading and 3 the new one.
  write(R"({"banks": {"1": {"gain": 3}}, "_comment": ["kept"]})");
  {
    test::NoFreeDescriptors busy;
    EXPECT_EQ(tuning(1)["gain"], 2) << "the tuning read before stays";
    // Saving keeps the other parts of the existing file, so it has to read it first. When it
    // cannot, it must throw and not write a file without the "_comment".
    EXPECT_THROW(save_tuning({{1, Json{{"gain", 5}}}}), core::Error);
  }
  EXPECT_EQ(tuning(1)["gain"], 3) << "and the file is read once it can be";
  EXPECT_EQ(core::read_file(dir.path() / "skill_fx.json"),
            R"({"banks": {"1": {"gain": 3}}, "_comment": ["kept"]})");
}

// A file that is there but cannot be read is said once however many casts ask, and
// again after it has read once more.
TEST_F(SkillFxTuning, AnUnreadableFileIsLoggedOnceNotAtEveryCast) {
  const auto said = [](const test::LogCapture& log) {
    int n = 0;
    // The comparison adds 1 for a line that holds the message and 0 for the rest.
    for (const auto& line : log.lines()) n += line.text.find("cannot be read now") != std::string::npos;
    return n;
  };
  test::LogCapture log;
  std::filesystem::create_directory(dir.path() / "skill_fx.json");  // there, but no file to read
  for (int cast = 0; cast < 5; ++cast) {
    EXPECT_EQ(tuning(1)["gain"], 1.0);
    EXPECT_EQ(cast_cues(3), std::nullopt);
  }
  // Five casts with two queries each make ten failed readings but one message.
  EXPECT_EQ(said(log), 1);
  std::filesystem::remove(dir.path() / "skill_fx.json");
  write(R"({"banks": {"1": {"gain": 2}}})");
  EXPECT_EQ(tuning(1)["gain"], 2);
  std::filesystem::remove(dir.path() / "skill_fx.json");
  std::filesystem::create_directory(dir.path() / "skill_fx.json");
  // This time a good reading came before, so its gain of 2 stays; in the first loop nothing had
  // been read and the default was given.
  for (int cast = 0; cast < 3; ++cast) EXPECT_EQ(tuning(1)["gain"], 2);
  EXPECT_EQ(said(log), 2);
}

TEST_F(SkillFxTuning, TheFileFollowsTheDataFolderUntilRepointed) {
  // Undoes the repointing done in SetUp, so that the default path can be seen.
  testing::reset();
  EXPECT_EQ(fx_file().filename(), "skill_fx.json");
  EXPECT_TRUE(fx_file().is_absolute() || fx_file().parent_path().filename() == "data");
  const auto copy = dir.write("copy.json", R"({"banks": {"4": {"gain": 4}}})");
  EXPECT_EQ(tuning(4)["gain"], 1.0);
  set_fx_file(copy);
  EXPECT_EQ(tuning(4)["gain"], 4);
}

TEST_F(SkillFxTuning, ChangingAReturnedRecordLeavesTheCache) {
  write(R"({"banks": {"1": {"layers": [{"bank": 2}]}}})");
  Json rec = tuning(1);
  // The edit goes into a nested layer as well as a top-level field, so a copy that shared its
  // inner arrays would be caught by the next call.
  rec["layers"][0]["bank"] = 99;
  rec["gain"] = 7;
  EXPECT_EQ(tuning(1)["layers"][0]["bank"], 2);
  EXPECT_EQ(tuning(1)["gain"], 1.0);
}

TEST_F(SkillFxTuning, WritesTheElevenLineLayout) {
  Json rec = DEFAULTS();
  rec["gain"] = 1.4;
  rec["speed"] = 1.2;
  // The record holds all 22 fields, but only the two that differ from the defaults are written.
  // With no file there yet, the version, the empty comment list and the empty skills are filled
  // in.
  save_tuning({{258, rec}});
  EXPECT_EQ(core::read_file(dir.path() / "skill_fx.json"),
            "{\n"
            "  \"version\": 1,\n"
            "  \"_comment\": [],\n"
            "  \"banks\": {\n"
            "    \"258\": {\n"
            "      \"gain\": 1.4,\n"
            "      \"speed\": 1.2\n"
            "    }\n"
            "  },\n"
            "  \"skills\": {}\n"
            "}\n");
  EXPECT_EQ(tuning(258)["gain"], 1.4) << "the save is read back at once";
}

TEST_F(SkillFxTuning, RealsAndTextAsTheWriterSpellsThem) {
  // Whole numbers keep ".0" so that they read back as reals. The exponent form starts at 1e16 and
  // is used for 1e-05 but not for 0.0001, and digits are kept until the value reads back the same,
  // as for 0.1 + 0.2.
  const std::pair<double, const char*> reals[] = {{1.0, "1.0"},
                                                  {250.0, "250.0"},
                                                  {0.68, "0.68"},
                                                  {1e15, "1000000000000000.0"},
                                                  {1e16, "1e+16"},
                                                  {1.5e16, "1.5e+16"},
                                                  {1e-05, "1e-05"},
                                                  {0.0001, "0.0001"},
                                                  {-2.5, "-2.5"},
                                                  {123456.789, "123456.789"},
                                                  {0.1 + 0.2, "0.30000000000000004"}};
  for (const auto& [x, text] : reals) EXPECT_EQ(real_text(x), text);
  EXPECT_EQ(_document_text(Json{{"a", "é\"\\\n\x01"}, {"b", Json::array()}, {"c", Json::object()}}, false),
            "{\n  \"a\": \"é\\\"\\\\\\n\\u0001\",\n  \"b\": [],\n  \"c\": {}\n}\n");
  // JSON has no spelling for NaN, so it is refused here before it could spoil a file.
  EXPECT_THROW(real_text(std::nan("")), core::ValueError);
}

TEST_F(SkillFxTuning, StripKeepsOnlyWhatDiffersByKindAndValue) {
  Json rec = DEFAULTS();
  rec["gain"] = 1;  // equals 1.0
  rec["trim"] = 1;  // not true
  rec["bg_tint"] = {20, 0, 40};
  rec["bg_tint_a"] = 0.5;
  rec["sound"] = Json::array();
  rec["note"] = "";
  rec["other"] = 5;
  // The empty note and the unknown key are dropped. The empty sound list stays, since it is a
  // setting different from the default.
  EXPECT_EQ(strip(rec).dump(), R"({"trim":1,"bg_tint":[20,0,40],"bg_tint_a":0.5,"sound":[]})");
  // With false the scene field hold_ms is left out although it is set, while the note is kept.
  EXPECT_EQ(strip(Json{{"note", "keep"}, {"hold_ms", 100}}, false).dump(), R"({"note":"keep"})");
}

TEST_F(SkillFxTuning, SectionsWriteLayersCellsAndNumericOrder) {
  // In the first layer the bank text "260" becomes a number, the scene field bg_dim and the
  // default gain go, and the delay stays. The second layer names no bank and is dropped. Cell 1
  // keeps only dx, and cell 2, left with nothing, disappears.
  const Json rec{
      {"layers",
       {Json{{"bank", "260"}, {"delay_ms", 300}, {"bg_dim", 0.5}, {"gain", 1.0}}, Json{{"gain", 2}}}},
      {"cells", {{"1", {{"dx", 12}, {"dy", 0}, {"scale", 1.0}, {"x", 3}}}, {"2", {{"dx", 0}}}}}};
  // Id 5 holds nothing but defaults and gets no entry. The rest come out as 9, 10, 100; sorted as
  // text they would be 10, 100, 9.
  const Json out = section({{9, rec}, {10, Json{{"gain", 2}}}, {100, Json{{"gain", 3}}}, {5, DEFAULTS()}});
  EXPECT_EQ(
      out.dump(),
      R"({"9":{"layers":[{"bank":260,"delay_ms":300}],"cells":{"1":{"dx":12}}},"10":{"gain":2},"100":{"gain":3}})");
  // Bad input to a save throws, where the same kind of fault in a file being read is only skipped.
  EXPECT_THROW(section({{1, 5}}), core::ValueError);
  EXPECT_THROW(section({{1, Json{{"layers", {Json{{"bank", "x"}}}}}}}), core::ValueError);
}

TEST_F(SkillFxTuning, SaveKeepsTheRestOfTheFileAndItsLineEnds) {
  write(
      "{\r\n  \"version\": 1,\r\n  \"_comment\": [\"keep me\"],\r\n  \"banks\": {\"1\": {\"gain\": 2}},\r\n"
      "  \"cast_cues\": {\"12\": [0.2]},\r\n  \"extra\": 1.50\r\n}\r\n");
  // The banks given replace the whole section, so bank 1 goes. Other keys keep their values and
  // places, a missing skills section is added at the end, and the CRLF line ends are kept. Numbers
  // are written anew, which turns 1.50 into 1.5.
  save_tuning({{262, Json{{"gain", 0.6}}}});
  EXPECT_EQ(
      core::read_file(dir.path() / "skill_fx.json"),
      "{\r\n  \"version\": 1,\r\n  \"_comment\": [\r\n    \"keep me\"\r\n  ],\r\n  \"banks\": {\r\n"
      "    \"262\": {\r\n      \"gain\": 0.6\r\n    }\r\n  },\r\n  \"cast_cues\": {\r\n    \"12\": [\r\n"
      "      0.2\r\n    ]\r\n  },\r\n  \"extra\": 1.5,\r\n  \"skills\": {}\r\n}\r\n");
}

TEST_F(SkillFxTuning, SaveOverAFileThatDoesNotParseFailsAndKeepsIt) {
  write("{\"_comment\": [\"notes\"], oops");
  EXPECT_THROW(save_tuning({{1, Json{{"gain", 2}}}}), core::Error);
  EXPECT_EQ(core::read_file(dir.path() / "skill_fx.json"), "{\"_comment\": [\"notes\"], oops");
  // This text is valid JSON but no object, so there is nowhere to put the sections, and the save
  // is refused just the same.
  write("[1]");
  EXPECT_THROW(save_tuning({{1, Json{{"gain", 2}}}}), core::Error);
  EXPECT_EQ(core::read_file(dir.path() / "skill_fx.json"), "[1]");
}

}  // namespace
}  // namespace ks2::client::world::battle::skill_fx
