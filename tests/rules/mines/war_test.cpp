/*
 * Checks the store behind the Mine War: which file it uses, what it does with absent, damaged or
 * unreadable files, and how the leader is picked from the scores. The store is opened on use and
 * kept, so a test that changes the path or the file behind it reloads before it looks again.
 * Champions are written through the store's own change call or put into the file as raw text.
 */
#include "rules/mines/war.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "core/error.h"
#include "core/files.h"
#include "rules/common/data_dir.h"
#include "tests/support/temp_dir.h"

namespace ks2::rules::mines {
namespace {

namespace fs = std::filesystem;
using core::Json;

class MineWarStore : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("KS2_MINE_WAR_PATH", path.c_str(), 1);
    reload_war();
  }
  void TearDown() override {
    reload_war();
    ::unsetenv("KS2_MINE_WAR_PATH");
  }
  // Counts the files kept under a .bad- name beside the store, which is where a damaged one is
  // moved.
  std::size_t aside() const {
    std::size_t n = 0;
    for (const auto& e : fs::directory_iterator(path.parent_path()))
      n += e.path().filename().string().find(".bad-") != std::string::npos;
    return n;
  }
  // Declared before path, which is built from it.
  test::TempDir dir;
  fs::path path = dir / "sub" / "mine_war.json";
};

// A server keeps the store in a folder of its own; the variable, when set, still names the
// file, and without either the store is the data folder's.
TEST(MineWarPlace, TheVariableWinsOverThePlaceAndThePlaceOverTheDataFolder) {
  test::TempDir dir;
  const fs::path placed = dir / "state" / "mine_war.json", named = dir / "named.json";
  // Takes the variable away for the length of the test, so that a value set outside cannot win
  // over the place.
  test::ScopedEnv unset("KS2_MINE_WAR_PATH", std::nullopt);
  place_war(placed);
  EXPECT_EQ(war_store().path(), placed);
  war_store().change([](Json& d) { d["champion"] = Json{{"guild", 4}, {"name", "Stone"}}; });
  EXPECT_TRUE(fs::exists(placed));
  place_war(placed);  // the same place keeps the store it holds
  ASSERT_TRUE(war_champion());
  EXPECT_EQ(war_champion()->guild, 4);
  {
    // The variable counts from the reload on. The champion belongs to the placed file, so the
    // named one has none.
    test::ScopedEnv variable("KS2_MINE_WAR_PATH", named.string());
    reload_war();
    EXPECT_EQ(war_store().path(), named);
    EXPECT_FALSE(war_champion());
  }
  reload_war();
  EXPECT_EQ(war_store().path(), placed);
  // Taking the place back leaves the data folder's file as the last choice.
  place_war(std::nullopt);
  EXPECT_EQ(war_store().path(), data_dir::file("mine_war.json"));
  reload_war();
}

TEST_F(MineWarStore, Files) {
  struct Case {
    const char* name;
    std::optional<std::string> file;
    bool damaged;
    std::optional<std::int64_t> champion;
  };
  const Case cases[] = {
      {"missing", std::nullopt, false, std::nullopt},
      {"empty object", "{}", false, std::nullopt},
      {"a champion", R"({"champion": {"guild": 12, "name": "Stone", "kills": 3, "at": 5.5}, "extra": 1})",
       false, 12},
      {"not json", "{", true, std::nullopt},
      {"not an object", "3", true, std::nullopt},
      {"wrong-typed champion", R"({"champion": {"guild": "12"}})", true, std::nullopt},
      {"wrong-typed scores", R"({"live": {"start": 1, "scores": {"7": {"kills": "x"}}}})", true,
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts without the folder, so files set aside by the case before are not counted.
    fs::remove_all(path.parent_path());
    reload_war();
    if (c.file) {
      fs::create_directories(path.parent_path());
      core::write_atomic(path, *c.file);
    }
    // This read opens the file, and only then is a damaged one set aside, so it has to come before
    // the count.
    const auto champ = war_champion();
    EXPECT_EQ(champ ? std::optional(champ->guild) : std::nullopt, c.champion);
    // The case without a file may have no folder to look in.
    if (fs::exists(path.parent_path())) {
      EXPECT_EQ(aside(), c.damaged ? 1u : 0u);
    }
    // A change works after every kind of start, folder or none. The written file names the
    // champion even where there is none, and ends with a newline.
    war_store().change([](Json& d) { d["live"] = Json{{"start", 10.0}, {"scores", Json::object()}}; });
    const std::string text = core::read_file(path);
    EXPECT_NE(text.find("\"champion\": "), std::string::npos);
    EXPECT_EQ(text.back(), '\n');
  }
}

TEST_F(MineWarStore, AMomentOfTooManyOpenFilesRefuses) {
  war_store().change([](Json& d) { d["champion"] = Json{{"guild", 4}, {"name", "Caf\xc3\xa9"}}; });
  // Letters outside ASCII are written as escapes and come back as UTF-8.
  EXPECT_NE(core::read_file(path).find("Caf\\u00e9"), std::string::npos);
  reload_war();
  {
    test::NoFreeDescriptors held;
    // Running out of descriptors is an error, not an absent file. Taken as absent, it would show
    // no champion, and the next change could write over the one on disk.
    EXPECT_THROW(war_champion(), core::IoError);
  }
  // The failure is not remembered: the next call reads the file and finds the champion.
  EXPECT_EQ(war_champion()->name, "Caf\xc3\xa9");
}

TEST(MineWarLeader, Ties) {
  struct Case {
    const char* scores;
    std::optional<std::string> want;
  };
  // Most kills lead, and of equal kills the earlier time; a score without a time counts as the
  // earliest. When the times match too, the first entry stays. A score of 0 never leads.
  const Case cases[] = {
      {"{}", std::nullopt},
      {R"({"7": {"kills": 0}, "9": {}})", std::nullopt},
      {R"({"7": {"kills": 3, "at": 100.0}, "9": {"kills": 3, "at": 90.0}})", "9"},
      {R"({"7": {"kills": 3, "at": 100.0}, "9": {"kills": 3, "at": 100.0}})", "7"},
      {R"({"7": {"kills": 3, "at": 100.0}, "9": {"kills": 3}})", "9"},
      {R"({"7": {"kills": 2, "at": 1}, "9": {"kills": 5, "at": 900}})", "9"},
      {R"([1])", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scores);
    const auto l = leader(core::parse_json(c.scores));
    EXPECT_EQ(l ? std::optional(l->first) : std::nullopt, c.want);
  }
}

}  // namespace
}  // namespace ks2::rules::mines
