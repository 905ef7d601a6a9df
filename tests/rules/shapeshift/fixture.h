// The shapes table the shapeshifting tests share, written into a scratch data folder.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "core/json.h"
#include "rules/common/data_dir.h"
#include "rules/shapeshift/table.h"
#include "tests/support/temp_dir.h"

namespace ks2::rules::shapeshift {

// Gives each test its own data folder and an empty table cache. Nothing is written by default, so
// a test that needs potions calls write first, usually with table() or an edited copy of it.
class ShapesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder is set before the reset, so whatever is loaded next comes from this test's folder
    // and not from a table an earlier test left behind.
    data_dir::set(dir.path());
    testing::reset();
  }
  void TearDown() override {
    testing::reset();
    data_dir::reset();
  }
  // The file time is set by hand, so two writes in one test differ in time however fast they
  // follow each other. A test that writes again passes a different number of seconds.
  void write(const std::string& text, int seconds = 1) {
    dir.write("shapes.json", text);
    std::filesystem::last_write_time(
        dir / "shapes.json", std::filesystem::file_time_type(std::chrono::seconds(1'700'000'000 + seconds)));
  }
  void write(const core::Json& doc, int seconds = 1) { write(doc.dump(), seconds); }

  // Potions 5001 to 5005 and 5200, 5201 (live), 5100 to 5103 (no sheet or half a pair).
  static core::Json table() {
    using core::Json;
    // Builds a full row with both halves of the sheet pair. Rows written out by hand below leave
    // members out on purpose: 5004 and 5005 have no grade and no "files".
    const auto row = [](const char* form, Json file, int grade, Json stats = Json::object(),
                        Json bonus = Json::object()) {
      return Json{{"form", form},   {"file", file},   {"files", "ab"},
                  {"grade", grade}, {"stats", stats}, {"bonus", bonus}};
    };
    Json potions{
        {"5001", row("Revavid Ezede", 301, 2, Json{{"hp_pct", 5}, {"atk_pct", 3}}, Json{{"atk", 200}})},
        {"5002", row("Zezar Odove", 302, 2)},
        {"5003", row("Holy Dragon", 303, 1)},
        {"5004", Json{{"form", "Vivaz Urivu"}, {"species", "Sea Serpent"}, {"file", 304}}},
        {"5005", Json{{"form", "Aquarius"}, {"file", 305}}},
        {"5100", row("Fighter", nullptr, 0)},
        {"5101", Json{{"form", "Half"}, {"file", 306}, {"files", "a"}}},
        {"5102", Json{{"form", "Half"}, {"file", 307}, {"files", "b"}}},
        {"5103", Json{{"form", "None"}, {"file", 308}, {"files", ""}}},
        {"5200", row("Zezar Odove", 320, 4)},
        {"5201", row("Zezar Odove", 321, 1)}};
    // The saints mix a number, a text id, a potion without a sheet and a duplicate, so that
    // conversion, filtering and kept repeats all show in one list.
    return Json{{"potions", potions},
                {"race", Json{{"5100", Json::array({2, 1})}}},
                {"saints", Json::array({5005, "5004", 5100, 5005})},
                {"knobs", Json{{"tripod_charges", 7}}},
                {"gifts", Json::object()},
                {"forms", Json::object()}};
  }

  test::TempDir dir;
  // Keeps a duration set in the surrounding environment from reaching the tests. A test that wants
  // one opens a narrower scope of its own.
  test::ScopedEnv minutes{"KS2_SHAPE_MINUTES", std::nullopt};
};

}  // namespace ks2::rules::shapeshift
