#include "rules/lang/lang.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "core/files.h"
#include "rules/common/data_dir.h"
#include "tests/support/temp_dir.h"

namespace ks2::rules::lang {
namespace {

using namespace std::chrono_literals;

// Sets a file's modification time to a fixed point, so tests never wait for the clock.
void set_mtime(const fs::path& p, std::chrono::seconds since_epoch) {
  fs::last_write_time(p, fs::file_time_type::clock::from_sys(std::chrono::sys_seconds(since_epoch)));
}

TEST(LangCodes, Normalise) {
  struct Case {
    std::optional<std::string> in;
    std::string out;
  };
  const std::vector<Case> cases = {
      {" ZH \n", "zh"},     {"Es", "es"}, {"fr", "en"},  {"", "en"},
      {std::nullopt, "en"}, {"en", "en"}, {"e s", "en"},
  };
  for (const auto& c : cases) {
    std::optional<std::string_view> in;
    if (c.in) in = *c.in;
    EXPECT_EQ(normalise(in), c.out) << (c.in ? *c.in : "<nothing>");
  }
  EXPECT_EQ(normalise_value(core::Json(" zh")), "zh");
  EXPECT_EQ(normalise_value(core::Json(nullptr)), "en");
  EXPECT_EQ(normalise_value(core::Json(3)), "en");
  EXPECT_EQ(normalise_value(core::Json::array({"zh"})), "en");
}

TEST(LangCodes, TranslatesNames) {
  EXPECT_TRUE(translates_names("zh"));
  EXPECT_TRUE(translates_names(" Zh"));
  for (auto code : {"es", "en", "fr"}) EXPECT_FALSE(translates_names(code)) << code;
  EXPECT_FALSE(translates_names(std::nullopt));
}

TEST(LangCodes, OverlayNames) {
  EXPECT_TRUE(overlay_names("en").empty());
  EXPECT_TRUE(overlay_names("fr").empty());
  EXPECT_TRUE(overlay_names(std::nullopt).empty());
  const auto es = overlay_names("ES");
  ASSERT_EQ(es.size(), 11u);
  EXPECT_EQ(es.front(), "lang/es/npcs.json");
  EXPECT_EQ(es.back(), "lang/es/maps.json");
  for (std::size_t i = 0; i < SOURCES.size(); ++i) EXPECT_EQ(es[i], overlay_name("es", SOURCES[i]));
  EXPECT_EQ(overlay_name("XX", "any"), "lang/XX/any.json");
}

TEST(LangCodes, IsOverlayName) {
  for (auto ok : {"lang/es/ui.json", "lang/zh/wednesday_questions.json"})
    EXPECT_TRUE(is_overlay_name(ok)) << ok;
  for (auto bad : {"lang/en/ui.json", "lang/ES/ui.json", "lang/fr/ui.json", "lang/es/ui.JSON",
                   "lang/es/other.json", "data/lang/es/ui.json", "lang/es/sub/ui.json", "lang/es/.json", "",
                   "lang//ui.json", "lang/es/ui.json/", " lang/es/ui.json", "../lang/es/ui.json"}) {
    EXPECT_FALSE(is_overlay_name(bad)) << bad;
  }
  // Exactly the names overlay_names gives for the translated languages pass.
  int passed = 0;
  for (const auto& l : LANGUAGES) {
    for (const auto& n : overlay_names(l.code)) passed += is_overlay_name(n) ? 1 : 0;
  }
  EXPECT_EQ(passed, 22);
}

TEST(LangCodes, OverlayPath) {
  EXPECT_EQ(overlay_path("ZZ", "ui", fs::path("/x")), fs::path("/x/ZZ/ui.json"));
  testing::set_root(fs::path("/opt/game"));
  EXPECT_EQ(DATA(), fs::path("/opt/game/data"));
  EXPECT_EQ(overlay_path("es", "npcs"), fs::path("/opt/game/data/lang/es/npcs.json"));
  testing::set_root(std::nullopt);
  EXPECT_TRUE(ROOT().is_absolute());
}

// The language tables and the rules' other tables live in one program folder: the one
// the shell names at start-up.
TEST(LangCodes, TheProgramFolderIsTheOneTheShellNames) {
  data_dir::set_program(fs::path("/opt/game/Bin"));
  EXPECT_EQ(ROOT(), fs::path("/opt/game/Bin"));
  EXPECT_EQ(LANG_DIR(), fs::path("/opt/game/Bin/data/lang"));
  EXPECT_EQ(data_dir::get(), DATA());
  data_dir::reset();
  EXPECT_TRUE(ROOT().is_absolute());
}

TEST(LangParse, UnreadableGivesEmptyTables) {
  for (const std::string& raw : {std::string(), std::string("[]"), std::string("null"), std::string("\"x\""),
                                 std::string("{\"by_text\": {\"A\": \"\xff\"}}"), std::string("{not json"),
                                 std::string("\xEF\xBB\xBF"), std::string(100000, '[')}) {
    auto doc = parse(raw);
    EXPECT_TRUE(doc->by_id.empty() && doc->by_text.empty()) << raw.substr(0, 20);
  }
}

// The content sync's check refuses what reads as empty tables only for want of an overlay
// (bytes that are no UTF-8 JSON object); the server's empty overlay and one whose entries
// are all dropped pass.
TEST(LangParse, TroubleNamesWhatIsNoOverlayAtAll) {
  for (const std::string& raw : {std::string(), std::string("[]"), std::string("null"), std::string("\"x\""),
                                 std::string("{\"by_text\": {\"A\": \"\xff\"}}"), std::string("{not json"),
                                 std::string("\xEF\xBB\xBF"), std::string(100000, '[')}) {
    EXPECT_TRUE(trouble(raw)) << raw.substr(0, 20);
  }
  for (const char* raw : {"{}", "\xEF\xBB\xBF{}", R"({"by_id": {"a": 5}})", R"({"by_id": {"a": "A"}})"})
    EXPECT_FALSE(trouble(raw)) << raw;
}

TEST(LangParse, TablesAndEntries) {
  auto doc = parse(R"({"by_id": 3, "by_text": {"A": "B"}})");
  EXPECT_TRUE(doc->by_id.empty());
  ASSERT_NE(doc->by_text.find("A"), nullptr);
  EXPECT_EQ(*doc->by_text.find("A"), "B");

  // Mixed value kinds: only non-empty texts stay, in file order; a BOM is allowed.
  doc = parse(
      "\xEF\xBB\xBF"
      R"({"by_id": {"z": "1", "e": "", "n": 3, "u": null, "l": ["x"], "o": {}, "a": "2"},
                 "by_text": null, "extra": 1})");
  ASSERT_EQ(doc->by_id.size(), 2u);
  EXPECT_EQ(doc->by_id.entries()[0], (Table::Entry{"z", "1"}));
  EXPECT_EQ(doc->by_id.entries()[1], (Table::Entry{"a", "2"}));
  EXPECT_TRUE(doc->by_text.empty());

  doc = parse(R"({"by_text": {"#YClose#E": "#YCerrar#E", "Level {level}": "Nivel {level}"}})");
  EXPECT_EQ(*doc->by_text.find("#YClose#E"), "#YCerrar#E");
  EXPECT_EQ(doc->by_text.size(), 2u);
}

TEST(LangParse, RepeatedKeysAndNesting) {
  // A repeated key keeps its first place and takes its last value; a last value that is
  // no text drops the entry. A repeated table member starts afresh.
  auto doc = parse(R"({"by_text": {"A": "1", "B": "2", "A": "3", "B": "", "C": {"x": "y"}, "D": ["z"]},
                      "by_id": {"gone": "x"}, "by_id": {"k": "v", "n": {"k2": "deep"}}})");
  ASSERT_EQ(doc->by_text.size(), 1u);
  EXPECT_EQ(doc->by_text.entries()[0], (Table::Entry{"A", "3"}));
  ASSERT_EQ(doc->by_id.size(), 1u);
  EXPECT_EQ(*doc->by_id.find("k"), "v");
  doc = parse(R"({"by_id": {"k": "v"}, "by_id": 3})");
  EXPECT_TRUE(doc->by_id.empty());
  // Nested members elsewhere are ignored; a text that ends early gives nothing.
  doc = parse(R"({"other": {"by_id": {"k": "v"}}, "by_text": {"A": "B"}})");
  EXPECT_TRUE(doc->by_id.empty());
  EXPECT_EQ(doc->by_text.size(), 1u);
  EXPECT_TRUE(parse(R"({"by_text": {"A": "B"})")->by_text.empty());
  EXPECT_TRUE(parse(R"({"by_text": {"A": "B"}} trailing)")->by_text.empty());
}

TEST(LangTranslate, Order) {
  auto doc = parse(R"({"by_id": {"npc.1.greet": "por id"}, "by_text": {"Hello": "por texto"}})");
  EXPECT_EQ(translate(*doc, "npc.1.greet", "Hello"), "por id");
  EXPECT_EQ(translate(*doc, "npc.2.greet", "Hello"), "por texto");
  EXPECT_EQ(translate(*doc, "npc.2.greet", "Bye"), "Bye");
  EXPECT_EQ(translate(*doc, "npc.1.greet", ""), "");
}

class LangOverlay : public ::testing::Test {
 protected:
  test::TempDir dir;
  fs::path file = dir / "es" / "ui.json";

  void put(const std::string& body, std::chrono::seconds mtime) {
    dir.write("es/ui.json", body);
    set_mtime(file, mtime);
  }
};

TEST_F(LangOverlay, ReadsOnceAndRereadsOnChange) {
  Overlay overlay(file);
  auto missing = overlay.doc();  // the file is not there yet
  EXPECT_TRUE(missing->by_text.empty());
  EXPECT_EQ(overlay.doc(), missing);  // the same empty document while it stays missing

  put(R"({"by_text": {"A": "1"}})", 1000s);
  auto first = overlay.doc();
  EXPECT_EQ(*first->by_text.find("A"), "1");
  EXPECT_EQ(overlay.doc(), first);  // nothing moved: the same document

  // Same modification time, other size: read again.
  put(R"({"by_text": {"A": "22"}})", 1000s);
  auto second = overlay.doc();
  EXPECT_NE(second, first);
  EXPECT_EQ(*second->by_text.find("A"), "22");

  // Replaced by an older copy of the same size: read again.
  put(R"({"by_text": {"A": "33"}})", 500s);
  auto third = overlay.doc();
  EXPECT_EQ(*third->by_text.find("A"), "33");

  // Deleted: empty at the next call, and that same empty document while it stays missing.
  fs::remove(file);
  auto gone = overlay.doc();
  EXPECT_TRUE(gone->by_text.empty());
  EXPECT_EQ(overlay.doc(), gone);

  // Back with the very same stamp as before: read again all the same.
  put(R"({"by_text": {"A": "33"}})", 500s);
  EXPECT_EQ(*overlay.doc()->by_text.find("A"), "33");
}

TEST_F(LangOverlay, DamagedFilesReadAsEmpty) {
  Overlay overlay(file);
  put("\xEF\xBB\xBF{\"by_text\": {\"A\": \"\xC3\"}}", 10s);  // bad UTF-8
  EXPECT_TRUE(overlay.doc()->by_text.empty());
  put(R"(["not", "an", "object"])", 20s);
  EXPECT_TRUE(overlay.doc()->by_text.empty());
  put("\xEF\xBB\xBF{\"by_text\": {\"A\": \"\xC3\xB1\"}}", 30s);
  EXPECT_EQ(*overlay.doc()->by_text.find("A"), "\xC3\xB1");

  // A folder in the file's place: its status reads, its bytes do not.
  Overlay folder(dir.path());
  EXPECT_TRUE(folder.doc()->by_id.empty());
}

// A file that cannot be read hands out empty tables, never the translations read before,
// whether its status fails or only its bytes; the same empty document at every call, and
// the file read again once it can be (its bytes: once its stamp moves).
TEST_F(LangOverlay, AFileThatCannotBeReadGivesEmptyTablesNotTheOldOnes) {
  struct Case {
    const char* what;
    std::function<void()> spoil;
  };
  const Case cases[] = {
      {"a folder in its place: its status reads, its bytes do not",
       [&] {
         fs::remove(file);
         fs::create_directory(file);
         set_mtime(file, 2000s);
       }},
      {"a link to itself: its status does not read",
       [&] {
         fs::remove(file);
         fs::create_symlink(file.filename(), file);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Overlay overlay(file);
    put(R"({"by_text": {"A": "1"}})", 1000s);
    ASSERT_EQ(*overlay.doc()->by_text.find("A"), "1");
    c.spoil();
    const DocumentPtr empty = overlay.doc();
    EXPECT_TRUE(empty->by_text.empty());
    EXPECT_TRUE(empty->by_id.empty());
    EXPECT_EQ(overlay.doc(), empty);
    fs::remove(file);
    put(R"({"by_text": {"A": "2"}})", 3000s);
    EXPECT_EQ(*overlay.doc()->by_text.find("A"), "2");
    fs::remove(file);
  }
}

// Bytes that could not be read are not read again while the file's stamp stands: a file
// put in the folder's place with the folder's very stamp still reads as empty, and is read
// once its time moves.
TEST_F(LangOverlay, BytesThatCannotBeReadAreNotReadAgainUntilTheStampMoves) {
  Overlay overlay(file);
  put(R"({"by_text": {"A": "1"}})", 1000s);
  ASSERT_EQ(*overlay.doc()->by_text.find("A"), "1");
  fs::remove(file);
  fs::create_directory(file);
  set_mtime(file, 2000s);
  const auto folder = core::file_stamp(file);
  ASSERT_TRUE(folder);
  const std::string body = R"({"by_text": {"A": "2"}})";
  if (folder->size < static_cast<std::int64_t>(body.size())) GTEST_SKIP() << "a folder's size too small here";
  EXPECT_TRUE(overlay.doc()->by_text.empty());
  fs::remove(file);
  dir.write("es/ui.json", body + std::string(static_cast<std::size_t>(folder->size) - body.size(), ' '));
  fs::last_write_time(
      file, fs::file_time_type::clock::from_sys(
                std::chrono::sys_time<std::chrono::nanoseconds>(std::chrono::nanoseconds(folder->mtime_ns))));
  ASSERT_EQ(core::file_stamp(file), folder);
  EXPECT_TRUE(overlay.doc()->by_text.empty()) << "the same stamp: not read again";
  set_mtime(file, 2500s);
  EXPECT_EQ(*overlay.doc()->by_text.find("A"), "2");
}

}  // namespace
}  // namespace ks2::rules::lang
