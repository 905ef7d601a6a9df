#include "client/i18n/ui.h"

#include <gtest/gtest.h>

#include <string>

#include "client/i18n/language.h"
#include "client/i18n/lookups.h"
#include "core/files.h"
#include "tests/support/i18n_fixture.h"

namespace ks2::client::i18n {
namespace {

using namespace std::chrono_literals;

class UiTest : public test::I18nTest {
 protected:
  void SetUp() override {
    test::I18nTest::SetUp();
    testing::reset_ui();
  }
  void TearDown() override {
    testing::reset_ui();
    test::I18nTest::TearDown();
  }
  void overlay(const std::string& code, const std::string& source, const std::string& body,
               std::chrono::seconds mtime = 10s) {
    put_overlay(own(code, source), body, mtime);
  }
};

TEST_F(UiTest, EnglishClientTouchesNothing) {
  run_in("en");
  overlay("en", "ui", R"({"by_text": {"Level {level}": "X {level}", "Close": "Y"}})");
  EXPECT_EQ(ui("Level 12"), "Level 12");
  EXPECT_EQ(ui("Close"), "Close");
  EXPECT_EQ(testing::overlays_made(), 0u);
  EXPECT_EQ(testing::cached_lines(), 0u);
}

TEST_F(UiTest, WholeLinesThenTemplates) {
  run_in("es");
  overlay(
      "es", "server",
      R"J({"by_text": {"Close": "Cerrar (server)", "Level {level}": "Nivel {level}", "{a} B": "server {a}"}})J");
  overlay("es", "ui",
          R"({"by_text": {"Close": "Cerrar", "Level 12": "Doce", "A {b}": "ui {b}", "{x}": "any {x}"}})");
  struct Case {
    std::string_view line;
    std::string_view want;
  };
  const Case cases[] = {
      {"", ""},
      {"Close", "Cerrar"},                 // both overlays: the ui one
      {"Level 12", "Doce"},                // whole line before any template
      {"Level {level}", "Nivel {level}"},  // a key drawn literally is a whole-line hit
      {"Level 7", "Nivel 7"},
      {"Level 7\n8", "Nivel 7\n8"},
      {"A B", "server A"},  // equal pattern lengths: the server key comes first in the table
      {"Something", "any Something"},
  };
  for (const auto& c : cases) EXPECT_EQ(ui(c.line), c.want) << c.line;
}

TEST_F(UiTest, MissesAreCached) {
  run_in("es");
  overlay("es", "ui", R"({"by_text": {"Level {level}": "Nivel {level}", "Lv {n}": "Nv {n}"}})");
  EXPECT_EQ(ui("Level "), "Level ");  // a slot takes at least one character
  EXPECT_EQ(ui("Nothing here"), "Nothing here");
  EXPECT_EQ(testing::cached_lines(), 2u);
  EXPECT_EQ(ui("Nothing here"), "Nothing here");
  EXPECT_EQ(testing::cached_lines(), 2u);
  EXPECT_EQ(testing::table_builds(), 1u);
}

TEST_F(UiTest, KnownNamesFillSlots) {
  run_in("zh");
  overlay("zh", "server", R"({"by_text": {"Bought {n}x {name}": "{name} x{n}"}})");
  overlay("zh", "items", R"({"by_text": {"Iron Sword": "Tie Jian", "Shared": "from items",
      "A name that is far too long to be a known name of anything": "long",
      "Odd {x}": "odd"}})");
  overlay("zh", "skills", R"({"by_id": {"skill.1.name": "Huo Qiu", "skill.2.name": "by id"},
      "by_text": {"Shared": "from skills", "Ice": "by text"}})");
  core::write_atomic(dir / "repo" / "data" / "skills.json",
                     R"({"skills": [{"id": 1, "name": "Fireball"}, {"id": 2, "name": "Ice"}]})",
                     {.sync = false});
  EXPECT_EQ(ui("Bought 3x Iron Sword"), "Tie Jian x3");
  EXPECT_EQ(ui("Bought 3x Wooden Club"), "Wooden Club x3");
  EXPECT_EQ(ui("Bought 1x Shared"), "from items x1");
  EXPECT_EQ(ui("Bought 1x Fireball"), "Huo Qiu x1");  // through the skill's ".name" id
  EXPECT_EQ(ui("Bought 1x Ice"), "by text x1");       // a by_text name beats a ".name" id
  EXPECT_EQ(ui("Bought 1x A name that is far too long to be a known name of anything"),
            "A name that is far too long to be a known name of anything x1");
  EXPECT_EQ(ui("Bought 1x Odd {x}"), "Odd {x} x1");
  EXPECT_EQ(testing::name_builds(), 1u);
  // A skills table that cannot be read leaves the skills' by_text names.
  core::write_atomic(dir / "repo" / "data" / "skills.json", "{broken", {.sync = false});
  overlay("zh", "skills", R"({"by_id": {"skill.1.name": "Huo Qiu"}, "by_text": {"Ice": "by text"}})", 20s);
  EXPECT_EQ(ui("Bought 2x Fireball"), "Fireball x2");
  EXPECT_EQ(ui("Bought 2x Ice"), "by text x2");
}

TEST_F(UiTest, AValueIsWrittenInOnce) {
  run_in("es");
  overlay("es", "ui", R"({"by_text": {"{who} reached level {level}": "{who} llega al nivel {level}"}})");
  EXPECT_EQ(ui("{level} reached level 9"), "{level} llega al nivel 9");
  EXPECT_EQ(ui("Ann {level} reached level 9"), "Ann {level} llega al nivel 9");
}

TEST_F(UiTest, ChangedOverlaysRebuild) {
  run_in("es");
  overlay("es", "server", R"({"by_text": {"Got {name}": "Tienes {name}"}})");
  overlay("es", "items", R"({"by_text": {"Sword": "Espada"}})");
  EXPECT_EQ(ui("Got Sword"), "Tienes Espada");
  EXPECT_EQ(testing::table_builds(), 1u);

  // A new items overlay: the lines already cached keep their names; the next template
  // match builds the known names again.
  overlay("es", "items", R"({"by_text": {"Sword": "Sable", "Axe": "Hacha"}})", 20s);
  EXPECT_EQ(ui("Got Sword"), "Tienes Espada");
  EXPECT_EQ(ui("Got Axe"), "Tienes Hacha");
  EXPECT_EQ(testing::table_builds(), 1u);
  EXPECT_EQ(testing::name_builds(), 2u);

  // A new server overlay drops every cached line.
  overlay("es", "server", R"({"by_text": {"Got {name}": "Recibes {name}"}})", 30s);
  EXPECT_EQ(ui("Got Sword"), "Recibes Sable");
  EXPECT_EQ(testing::table_builds(), 2u);
  EXPECT_EQ(testing::cached_lines(), 1u);

  // A synced copy put in place is a new overlay too.
  const auto copy = put_overlay(dir / "sync" / "ui.json", R"({"by_text": {"Got Sword": "Copia"}})", 10s);
  use_path("ui", copy);
  EXPECT_EQ(ui("Got Sword"), "Copia");
  EXPECT_EQ(testing::table_builds(), 3u);
}

TEST_F(UiTest, TheLineCacheIsBounded) {
  run_in("es");
  overlay("es", "ui", R"({"by_text": {"Close": "Cerrar"}})");
  for (std::size_t i = 0; i <= LINE_CACHE_MAX; ++i) ui("line " + std::to_string(i));
  EXPECT_EQ(testing::cached_lines(), LINE_CACHE_MAX + 1);
  EXPECT_EQ(ui("line 0"), "line 0");  // still cached: nothing new stored
  EXPECT_EQ(testing::cached_lines(), LINE_CACHE_MAX + 1);
  ui("one more");
  EXPECT_EQ(testing::cached_lines(), 1u);
}

TEST_F(UiTest, HostileLines) {
  run_in("es");
  const std::string long_key(rules::lang::MAX_MATCH_BYTES + 10, 'k');
  overlay("es", "ui", R"({"by_text": {"{a} and {b}": "{b} y {a}", ")" + long_key + R"(": "largo"}})");
  // Too long for a template: unchanged, and not kept in the line cache.
  std::string huge = "x and ";
  huge += std::string(rules::lang::MAX_MATCH_BYTES, 'y');
  EXPECT_EQ(ui(huge), huge);
  EXPECT_EQ(testing::cached_lines(), 0u);
  EXPECT_EQ(ui(long_key), "largo");  // a whole-line hit still counts
  // Braces, bad UTF-8 and many repeats of a piece.
  EXPECT_EQ(ui("{{{ and }}}"), "}}} y {{{");
  EXPECT_EQ(ui("\xFF and \xC3"), "\xC3 y \xFF");
  std::string many;
  for (int i = 0; i < 500; ++i) many += " and ";
  EXPECT_EQ(ui("a" + many + "b"), many.substr(5) + "b y a");
}

}  // namespace
}  // namespace ks2::client::i18n
