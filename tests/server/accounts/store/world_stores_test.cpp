// The check of the world's stores at the start: each file read by its own store's reader,
// so that a file that parses but holds the wrong content stops the start naming the file
// and what is wrong there, and an operator's set-aside moves it out of the way on purpose.
#include "server/accounts/store/world_stores.h"

#include <gtest/gtest.h>

#include <string>

#include "core/error.h"
#include "core/files.h"
#include "rules/dailyblessing/dailyblessing.h"
#include "rules/guildwar/store.h"
#include "rules/mines/war.h"
#include "rules/starorbs/starorbs.h"
#include "tests/support/temp_dir.h"

namespace ks2::server::accounts {
namespace {

namespace fs = std::filesystem;

class WorldStores : public ::testing::Test {
 protected:
  test::TempDir state;
  test::ScopedEnv war{"KS2_GUILD_WAR_PATH", std::nullopt};
  test::ScopedEnv mine{"KS2_MINE_WAR_PATH", std::nullopt};
  test::ScopedEnv daily{"KS2_DAILY_PATH", std::nullopt};
  test::ScopedEnv balls{"KS2_STARORBS_PATH", std::nullopt};
  test::ScopedEnv board{"KS2_PVP_BOARD_PATH", std::nullopt};

  void SetUp() override {
    place_war_stores(state.path());
    keep_blessings_in(state.path(), {});
    keep_hunt_in(state.path());
  }
  void TearDown() override {
    rules::guildwar::place(std::nullopt);
    rules::mines::place_war(std::nullopt);
    rules::dailyblessing::place_store(std::nullopt);
    rules::starorbs::place_store(std::nullopt);
  }
  // Whether anything in the state folder is the file set aside.
  bool set_aside(std::string_view file) const {
    for (const auto& e : fs::directory_iterator(state.path()))
      if (e.path().filename().string().starts_with(std::string(file) + ".bad-")) return true;
    return false;
  }
};

TEST_F(WorldStores, AFileWhoseContentItsStoreRefusesStopsTheStartUnlessSetAside) {
  const struct Case {
    const char* what;
    std::string_view file;
    const char* text;
    const char* place;  // what the refusal names besides the file
  } cases[] = {
      {"the war's week a number", WAR_STORE_FILE, R"({"week": 5})", "\"week\" is not a text"},
      {"the war's registration without a guild", WAR_STORE_FILE, R"({"registered": [{"name": "A"}]})",
       "a registration"},
      {"the war's file cut short", WAR_STORE_FILE, R"({"week": )", "line 1"},
      {"a mine war score of negative kills", MINE_WAR_STORE_FILE,
       R"({"live": {"start": 1.0, "scores": {"7": {"kills": -3}}}})", "kills below 0"},
      {"a mine war champion without its guild", MINE_WAR_STORE_FILE, R"({"champion": {"name": "A"}})",
       "no whole guild id"},
      {"a climb's day a text", BLESSINGS_FILE, R"({"ab": {"day": "two"}})", "the day of ab"},
      {"a climb's keys below 0", BLESSINGS_FILE, R"({"ab": {"day": 2, "keys": -28}})", "the keys of ab"},
      {"a climb past its last day", BLESSINGS_FILE, R"({"ab": {"day": 9}})", "past the climb"},
      {"a star orb's map a text", STARORBS_FILE, R"({"balls": [{"n": 2, "map": "north"}]})",
       "map is not a whole number"},
      {"a star orb on a negative cell", STARORBS_FILE, R"({"balls": [{"n": 1, "map": 1, "col": -2}]})",
       "col is below 0"},
      {"the board's rows a list", PVP_BOARD_FILE, R"({"rows": [1]})", "\"rows\" is not an object"},
      {"a board row of negative points", PVP_BOARD_FILE, R"({"rows": {"5": {"points": -4}}})",
       "row 5 has points"},
      {"the board's week not a date", PVP_BOARD_FILE, R"({"week": "later"})", "\"week\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path file = state.write(std::string(c.file), c.text);
    try {
      check_world_stores(state.path(), false);
      ADD_FAILURE() << "the start went on";
    } catch (const core::DecodeError& e) {
      const std::string said = e.what();
      EXPECT_NE(said.find(file.string()), std::string::npos) << said;
      EXPECT_NE(said.find(c.place), std::string::npos) << said;
      EXPECT_NE(said.find("--set-aside-damaged"), std::string::npos) << said;
    }
    EXPECT_EQ(core::read_file(file), c.text) << "left as it is";
    EXPECT_NO_THROW(check_world_stores(state.path(), true));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(set_aside(c.file)) << "set aside on purpose";
    EXPECT_NO_THROW(check_world_stores(state.path(), false)) << "the store starts empty";
    fs::remove_all(state.path());
    fs::create_directories(state.path());
  }
}

// The Kung Fu board's file is the state folder's unless KS2_PVP_BOARD_PATH names another,
// and the Deific board's unless KS2_DEIFIC_BOARD_PATH does; the check at the start reads
// the Kung Fu board named.
TEST_F(WorldStores, TheBoardPathSettingNamesTheBoardsFile) {
  const fs::path elsewhere = state.path() / "elsewhere.json";
  using Placer = fs::path (*)(const fs::path&);
  const struct {
    const char* variable;
    Placer placed;
    const char* file;
  } boards[] = {{"KS2_PVP_BOARD_PATH", pvp_board_path, "pvp_board.json"},
                {"KS2_DEIFIC_BOARD_PATH", deific_board_path, "deific_board.json"}};
  for (const auto& board : boards) {
    const std::pair<std::optional<std::string>, fs::path> cases[] = {
        {std::nullopt, state.path() / board.file},
        {"", state.path() / board.file},
        {elsewhere.string(), elsewhere},
    };
    for (const auto& [value, want] : cases) {
      const test::ScopedEnv named(board.variable, value);
      EXPECT_EQ(board.placed(state.path()), want) << board.variable << "=" << value.value_or("(unset)");
    }
  }
  const test::ScopedEnv named("KS2_PVP_BOARD_PATH", elsewhere.string());
  core::write_atomic(elsewhere, "[1]");
  EXPECT_THROW(check_world_stores(state.path(), false), core::DecodeError);
}

// Where the hunt's store stands in the state folder: its own file, or the file an older
// server named it when the folder holds that one alone, so that the older server started
// again on the folder finds the balls this one left.
TEST_F(WorldStores, TheHuntStaysInTheFileAnOlderServerNamedUntilTheFolderHoldsTheNewOne) {
  const struct Case {
    const char* what;
    bool earlier, current;
    std::string_view placed;
  } cases[] = {
      {"a new folder", false, false, STARORBS_FILE},
      {"only the older file", true, false, EARLIER_HUNT_FILE},
      {"both files", true, true, STARORBS_FILE},
      {"only the new file", false, true, STARORBS_FILE},
  };
  for (const Case& c : cases) {
    for (const std::string_view f : {EARLIER_HUNT_FILE, STARORBS_FILE}) fs::remove(state / std::string(f));
    if (c.earlier) state.write(std::string(EARLIER_HUNT_FILE), R"({"balls": []})");
    if (c.current) state.write(std::string(STARORBS_FILE), R"({"balls": []})");
    keep_hunt_in(state.path());
    EXPECT_EQ(rules::starorbs::store_path(), state / std::string(c.placed)) << c.what;
  }
}

TEST_F(WorldStores, TheHuntInTheOlderFileReadsAsBeforeAndIsWrittenThere) {
  core::Json standing = core::Json::array();
  for (int n = 1; n <= rules::starorbs::BALLS; ++n)
    standing.push_back(core::Json{{"n", n}, {"map", 1}, {"col", 2 + n}, {"row", 3}, {"seen", n}});
  state.write(std::string(EARLIER_HUNT_FILE), core::Json{{"balls", standing}}.dump());
  keep_hunt_in(state.path());
  EXPECT_NO_THROW(check_world_stores(state.path(), false));
  EXPECT_EQ(core::Json(rules::starorbs::balls()), standing);

  // Ball 3 found: rolled again (or, on no ground, gone) in the older file; no new file.
  rules::starorbs::reroll(3);
  EXPECT_FALSE(fs::exists(state / std::string(STARORBS_FILE)));
  const core::Json kept = core::parse_json(core::read_file(state / std::string(EARLIER_HUNT_FILE)))["balls"];
  core::Json others = standing;
  others.erase(2);
  core::Json kept_others = core::Json::array();
  for (const core::Json& b : kept) {
    if (b["n"] == 3)
      EXPECT_FALSE(b.contains("seen")) << b.dump();
    else
      kept_others.push_back(b);
  }
  EXPECT_EQ(kept_others, others);

  // A damaged older file stops the start, named, as the new one does.
  state.write(std::string(EARLIER_HUNT_FILE), R"({"balls": 5})");
  try {
    check_world_stores(state.path(), false);
    ADD_FAILURE() << "a damaged hunt file passed the check";
  } catch (const core::DecodeError& e) {
    EXPECT_NE(std::string(e.what()).find(std::string(EARLIER_HUNT_FILE)), std::string::npos) << e.what();
  }
}

TEST_F(WorldStores, SoundFilesOfEveryStorePassTheCheck) {
  state.write(std::string(WAR_STORE_FILE),
              R"({"week": "2026-09-25", "registered": [{"guild": 3, "name": "A", "at": 1.5}], "rounds": [],
                  "done": {}, "champion": null, "history": []})");
  state.write(
      std::string(MINE_WAR_STORE_FILE),
      R"({"champion": {"guild": 4, "name": "B"}, "live": {"start": 2.0, "scores": {"4": {"kills": 3}}}})");
  state.write(std::string(BLESSINGS_FILE),
              R"({"ab": {"day": 7, "last": "2026-09-25", "at": 100, "keys": 28}})");
  state.write(std::string(STARORBS_FILE), R"({"balls": [{"n": 7, "map": 1, "col": 2, "row": 3}]})");
  state.write(std::string(PVP_BOARD_FILE),
              R"({"week": "2026-09-20", "rows": {"5": {"identity": "ab", "points": 30, "beaten": {"7": 2}}},
                  "last": [], "owed": []})");
  EXPECT_NO_THROW(check_world_stores(state.path(), false));
  for (const std::string_view f :
       {WAR_STORE_FILE, MINE_WAR_STORE_FILE, BLESSINGS_FILE, STARORBS_FILE, PVP_BOARD_FILE})
    EXPECT_TRUE(fs::exists(state / std::string(f))) << f;
}

}  // namespace
}  // namespace ks2::server::accounts
