/*
 * Covers the lookup of quiz questions and the check of answers, both read from JSON files that may
 * change, break or be missing. A question is named by its row number or by a code, BASE plus the
 * row, and its answer sits in the same row of the other file, so rows must keep their numbers even
 * when some are unusable. The fixture points the data directory at a temporary one; the lookups
 * then notice a rewritten file by themselves, except while the file watcher answers for the disk.
 */
#include "rules/quiz.h"

#include <gtest/gtest.h>

#include "core/files.h"
#include "rules/common/data_dir.h"
#include "rules/common/filewatch.h"
#include "rules/npcsync.h"
#include "tests/support/temp_dir.h"

namespace ks2::rules::quiz {
namespace {

using core::Json;

struct Quiz : ::testing::Test {
  test::TempDir dir;
  // Members are built before the constructor body and destroyed after the destructor body, so the
  // directory exists for as long as data_dir points to it. Clearing the variable keeps a path from
  // the surrounding environment out of the tests.
  test::ScopedEnv no_env{"KS2_QUIZ_ANSWERS_PATH", std::nullopt};
  Quiz() {
    data_dir::set(dir.path());
    testing::reset();
  }
  ~Quiz() override {
    data_dir::reset();
    testing::reset();
  }
  void write(const std::string& name, const std::string& text) {
    core::write_atomic(dir / name, text, {.sync = false});
  }
};

TEST_F(Quiz, CodesAndQuestions) {
  write("wednesday_questions.json", R"({"questions": [{"id": "q0"}, {"id": "q1"}, {"id": "q2"}]})");
  // is_code looks at the range and not at the file: BASE + 3 counts although the rows end at 2.
  // Numbers as text and fractions are accepted too.
  const std::pair<Json, bool> codes[] = {
      {Json(BASE), true},      {Json(BASE - 1), false}, {Json(std::to_string(BASE + 3)), true},
      {Json(), false},         {Json("abc"), false},    {Json(-5), false},
      {Json(1000000.7), true},
  };
  for (const auto& [value, want] : codes) EXPECT_EQ(is_code(value), want) << value.dump();
  EXPECT_EQ(code(0), 1000000);
  EXPECT_EQ(code(12), BASE + 12);
  EXPECT_EQ(count(), 3);
  EXPECT_EQ(questions().size(), 3u);
  EXPECT_EQ(question(Json(BASE + 2))->at("id"), "q2");
  EXPECT_EQ(question(Json(2))->at("id"), "q2");
  for (const Json& none : {Json(BASE + 3), Json(3), Json(-1), Json("x")})
    EXPECT_FALSE(question(none)) << none.dump();
}

TEST_F(Quiz, Answers) {
  // The file counts choices from 0 and the pick counts from 1: answer 2 makes pick 3 right, and
  // "0" as text makes pick 1 right. Pick 0 is wrong, and so is a pick for row 2, which has no
  // answer.
  write("wednesday_answers.json", R"({"answers": [2, "0"]})");
  struct Case {
    std::int64_t value, pick;
    bool right;
  };
  const Case cases[] = {{BASE, 3, true},      {BASE, 2, false}, {BASE + 1, 1, true},
                        {BASE + 2, 1, false}, {BASE, 0, false}, {1, 1, true}};
  for (const Case& c : cases)
    EXPECT_EQ(correct(Json(c.value), Json(c.pick)), c.right) << c.value << " " << c.pick;
}

TEST_F(Quiz, MissingAndBrokenFilesHoldNoRows) {
  EXPECT_EQ(count(), 0);
  EXPECT_EQ(questions(), core::Json::array());
  EXPECT_FALSE(correct(Json(BASE), Json(1)));
  for (const char* text : {R"({"questions": null})", R"({})", "{", R"({"questions": 5})", R"([1])"}) {
    write("wednesday_questions.json", text);
    EXPECT_EQ(count(), 0) << text;
  }
  write("wednesday_questions.json", R"({"questions": [{"id": "fixed"}]})");
  EXPECT_EQ(count(), 1) << "a mended file is read again";
}

// A question that cannot be asked (no object, choices that are no list) is left out in its
// place, said once for the reading: the others keep their numbers, and so their answers.
TEST_F(Quiz, ARowThatCannotBeAskedIsLeftOutInItsPlace) {
  test::LogCapture log;
  write(
      "wednesday_questions.json",
      R"({"questions": [{"id": "q0"}, 7, {"id": "q2", "choices": "yes"}, {"id": "q3", "choices": ["a"]}]})");
  // The two bad rows still count, so BASE + 3 remains the code of q3 and matches the fourth
  // answer.
  EXPECT_EQ(count(), 4);
  EXPECT_EQ(question(Json(BASE))->at("id"), "q0");
  EXPECT_FALSE(question(Json(BASE + 1)));
  EXPECT_FALSE(question(Json(BASE + 2)));
  EXPECT_EQ(question(Json(BASE + 3))->at("id"), "q3");
  EXPECT_TRUE(log.contains("wednesday_questions.json: question 1 does not read (it is not an object)"));
  EXPECT_TRUE(log.contains("2 questions do not read and are left out; the others keep their numbers"));
  // The content sync's check: what is no question file at all.
  EXPECT_FALSE(questions_trouble(R"({"questions": [7]})"));
  // A missing "questions" key passes, as a bad row does; trouble is text that does not parse, a
  // list at the top, or a "questions" that is no list.
  EXPECT_FALSE(questions_trouble(R"({})"));
  for (const char* bad : {"{", R"({"questions": 5})", R"([1])"}) EXPECT_TRUE(questions_trouble(bad)) << bad;
}

// The rows a reading leaves out are said in one line, the first few by number; a file of
// nothing but such rows says it holds no question.
TEST_F(Quiz, TheRowsLeftOutAreSaidInOneLine) {
  // `said` holds parts of the expected line. In the last case rows 0 to 6 are bad: the first five,
  // 0 to 4, are named and the other 2 are only counted.
  const struct {
    const char* text;
    std::vector<std::string> said;
  } cases[] = {
      {R"({"questions": [7]})",
       {"wednesday_questions.json: question 0 does not read (it is not an object): no row can be asked, so "
        "the "
        "file holds no question"}},
      {R"({"questions": [7, "x", {"id": "q2", "choices": 5}]})",
       {"question 2 does not read (its choices are not a list): no row can be asked, so the file holds no "
        "question"}},
      {R"({"questions": [{"id": "q0"}, 1]})",
       {"question 1 does not read (it is not an object); it is left out, the others keep their numbers"}},
      {R"({"questions": [1, 2, 3, 4, 5, 6, 7, {"id": "q7"}]})",
       {"question 4 does not read (it is not an object); and 2 more: 7 questions do not read and are left "
        "out"}},
  };
  for (const auto& c : cases) {
    test::LogCapture log;
    write("wednesday_questions.json", c.text);
    (void)count();
    std::size_t lines = 0;
    for (const auto& line : log.lines()) {
      if (line.logger != "ks2.quests") continue;
      ++lines;
      for (const std::string& part : c.said) EXPECT_NE(line.text.find(part), std::string::npos) << line.text;
    }
    EXPECT_EQ(lines, 1u) << c.text;
  }
}

TEST_F(Quiz, AFileThatCannotBeOpenedForAMomentKeepsItsRows) {
  write("wednesday_questions.json", R"({"questions": [{"id": "q0"}]})");
  write("wednesday_answers.json", R"({"answers": [2]})");
  EXPECT_EQ(count(), 1);
  EXPECT_TRUE(correct(Json(BASE), Json(3)));
  // Changed before the descriptors run out, so the next lookup has a reason to open the file and
  // fails at it.
  write("wednesday_questions.json", R"({"questions": [{"id": "q0"}, {"id": "q1"}]})");
  {
    test::LogCapture log;
    test::NoFreeDescriptors none;
    EXPECT_EQ(count(), 1) << "the rows read before, not an empty file";
    EXPECT_TRUE(correct(Json(BASE), Json(3)));
    EXPECT_TRUE(log.contains("cannot be read just now", "ks2.quests"));
  }
  // A failed reading must not mark the new stamp as seen, or the count would stay at 1.
  EXPECT_EQ(count(), 2) << "read again once it opens, though its stamp has not moved since";
}

TEST_F(Quiz, TheSyncedCopyReplacesTheLocalFile) {
  write("wednesday_questions.json", R"({"questions": [{"id": "a"}]})");
  EXPECT_EQ(count(), 1);
  write("synced.json", R"({"questions": [{"id": "b"}, {"id": "c"}]})");
  set_questions_path(dir / "synced.json");
  EXPECT_EQ(count(), 2);
  // An empty path drops the synced copy, and the local file is used again.
  set_questions_path({});
  EXPECT_EQ(count(), 1);
}

TEST_F(Quiz, TheAnswerKeyStaysOnTheServer) {
  EXPECT_TRUE(npcsync::served("wednesday_questions.json"));
  EXPECT_FALSE(npcsync::served("wednesday_answers.json")) << "the content sync never carries the answer key";
  EXPECT_EQ(answers_path(), dir / "wednesday_answers.json");
  write("elsewhere.json", R"({"answers": [0]})");
  // The path was already asked for above, so this also shows that the variable takes effect
  // without a reset.
  test::ScopedEnv env("KS2_QUIZ_ANSWERS_PATH", (dir / "elsewhere.json").string());
  EXPECT_EQ(answers_path(), dir / "elsewhere.json");
  EXPECT_TRUE(correct(Json(BASE), Json(1)));
}

// With the file watcher running a lookup asks the watcher, never the disk: an edit is seen
// at the watcher's next refresh, not at the next lookup.
TEST_F(Quiz, LookupsAskTheWatcherNotTheDisk) {
  // Set before start(), so that refreshes lie an hour apart and none falls inside the test.
  test::ScopedEnv slow("KS2_FILEWATCH_SECONDS", "3600");
  filewatch::testing::reset();
  filewatch::start();
  write("wednesday_questions.json", R"({"questions": [{"id": "q0"}]})");
  write("wednesday_answers.json", R"({"answers": [0]})");
  ASSERT_TRUE(question(Json(BASE)));
  ASSERT_TRUE(correct(Json(BASE), Json(1)));
  // Taken after the first lookups, which have to read the files. From here on the old rows must
  // answer: under the new key pick 1 would be wrong, since answer 1 means pick 2.
  const std::size_t looked = filewatch::testing::queries();
  write("wednesday_questions.json", R"({"questions": [{"id": "q0"}, {"id": "q1"}]})");
  write("wednesday_answers.json", R"({"answers": [1]})");
  for (int i = 0; i < 1000; ++i) {
    EXPECT_TRUE(question(Json(BASE)));
    EXPECT_TRUE(correct(Json(BASE), Json(1)));
  }
  EXPECT_EQ(count(), 1);
  EXPECT_EQ(filewatch::testing::queries(), looked);
  filewatch::testing::reset();
  EXPECT_EQ(count(), 2) << "read again once the file is looked at";
}

}  // namespace
}  // namespace ks2::rules::quiz
