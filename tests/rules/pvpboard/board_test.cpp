// The points board: its store, week keys, scoring, ranking, week turn and prizes.
#include "rules/pvpboard/board.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <fstream>
#include <sstream>

#include "core/error.h"
#include "rules/common/servertime.h"
#include "rules/pvpboard/week.h"
#include "tests/support/temp_dir.h"

namespace ks2::rules::pvpboard {
namespace {

using core::Json;

// Turns a wall-clock time of the server into epoch seconds; as a double it lets tests step by
// fractions of a second.
double at(int y, unsigned m, unsigned d, unsigned hh = 0, unsigned mm = 0, unsigned ss = 0) {
  return static_cast<double>(servertime::to_epoch(y, m, d, hh, mm, ss));
}

// Reads in binary so that comparisons are byte for byte. A file that does not open gives an empty
// string and no error.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// ---- day and week keys

TEST(PvpWeek, KeysTurnAtMidnightAndSunday) {
  // The week key is the date of the Sunday that opens the week, so it can lie in another year than
  // the day: Thursday 2026-01-01 belongs to 2025-12-28.
  struct Case {
    double when;
    std::string_view day, week;
  };
  const Case cases[] = {
      {at(2026, 9, 26, 23, 59, 59), "2026-09-26", "2026-09-20"},  // Saturday before the turn
      {at(2026, 9, 27), "2026-09-27", "2026-09-27"},              // Sunday 00:00
      {at(2026, 9, 28, 4, 59), "2026-09-28", "2026-09-27"},       // before the 5 AM reset
      {at(2026, 3, 8, 3, 0), "2026-03-08", "2026-03-08"},         // just after the spring change
      {at(2026, 11, 1, 1, 30), "2026-11-01", "2026-11-01"},       // the repeated hour
      {at(2026, 1, 1, 12), "2026-01-01", "2025-12-28"},           // across the year
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.day);
    EXPECT_EQ(day_key(c.when), c.day);
    EXPECT_EQ(week_key(c.when), c.week);
  }
  // A moment in mid-week, here Wednesday 15:00, leads back to Sunday midnight.
  EXPECT_EQ(week_start(at(2026, 9, 30, 15)), servertime::to_epoch(2026, 9, 27));
}

TEST(PvpWeek, SecondsLeftFollowsTheClockChanges) {
  struct Case {
    double when;
    std::int64_t left;
  };
  // A plain week is 7 * 86400 = 604800 s, and the clock changes make it 167 or 169 hours. As
  // fractions are dropped, 0 can come back while the old week is still open.
  const Case cases[] = {
      {at(2026, 9, 27), 604800},         // an ordinary week
      {at(2026, 3, 8), 604800 - 3600},   // the clocks go forward
      {at(2026, 11, 1), 604800 + 3600},  // the clocks go back
      {at(2026, 10, 4) - 0.4, 0},        // 0.4 s before the turn
      {at(2026, 10, 4) - 1.5, 1},        // the fraction is dropped
      {at(2026, 10, 3, 23, 0), 3600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.when);
    EXPECT_EQ(seconds_left(c.when), c.left);
  }
}

// ---- arena and points

TEST(PvpArena, SquareAndPointTables) {
  using P = std::pair<double, double>;
  // The arena lies on map 3; x = 2400 still counts as inside while 2401 does not. A missing map or
  // point, or a coordinate that is not a number, is outside.
  EXPECT_TRUE(in_arena(3, P{2400, 1650}));
  EXPECT_TRUE(in_arena(3, P{0, 0}));
  EXPECT_TRUE(in_arena(3, P{-0.5, 10}));
  EXPECT_FALSE(in_arena(3, P{2401, 10}));
  EXPECT_FALSE(in_arena(4, P{10, 10}));
  EXPECT_FALSE(in_arena(std::nullopt, P{10, 10}));
  EXPECT_FALSE(in_arena(3, std::nullopt));
  EXPECT_FALSE(in_arena(3, P{std::nan(""), 10}));
  // The first argument is the number of earlier wins over the same player that day, the second
  // whether that player led the party. A leader pays 24, 12, 6 and a member 6, 3, 1; from the
  // fourth win on, or for a negative count, the pay is nothing.
  EXPECT_EQ(points_for(0, true), 24);
  EXPECT_EQ(points_for(2, false), 1);
  EXPECT_EQ(points_for(3, true), 0);
  EXPECT_EQ(points_for(-1, true), 0);
}

// ---- the store

class PvpBoardTest : public ::testing::Test {
 protected:
  // Must stay above `path`, which is built from it: members are initialised in the order of their
  // declaration.
  test::TempDir dir;
  fs::path path = dir / "data" / "pvp_board.json";
  // Parses the file afresh at each call, so it shows what was saved rather than what a Board holds
  // in memory.
  Json file() { return core::parse_json(slurp(path)); }
};

// Noon leaves room on both sides: offsets such as MON - 10 or MON + 50 stay in the same day, where
// wins over one player add up.
const double MON = at(2026, 9, 28, 12);  // in the week of 2026-09-27

TEST_F(PvpBoardTest, FreshBoardCreatesNoFileAndWritesEscapedNames) {
  Board b(path);
  // There is no week before the first save; score_win stamps the board with the week of the win's
  // own moment.
  EXPECT_EQ(b.week(), std::nullopt);
  EXPECT_TRUE(b.ranking().empty());
  EXPECT_FALSE(fs::exists(path));
  const Beaten lone[] = {{7, true}};
  EXPECT_EQ(b.score_win("ab", 5, "Zoë", lone, MON), 24);
  const std::string text = slurp(path);
  // Letters outside ASCII are saved as JSON escapes; the reload below shows that they are decoded
  // back.
  EXPECT_NE(text.find("Zo\\u00eb"), std::string::npos);
  EXPECT_EQ(text.back(), '\n');
  EXPECT_EQ(file()["week"], "2026-09-27");
  b.reload();
  EXPECT_EQ(b.ranking().at(0).name, "Zoë");
  const Json row = file()["rows"]["5"];
  std::vector<std::string> keys;
  for (const auto& [k, v] : row.items()) keys.push_back(k);
  // The keys come back in the order they were written; a sorted object would start with "at".
  EXPECT_EQ(keys, (std::vector<std::string>{"identity", "points", "beaten", "day", "name", "at"}));
}

// What the board does with each kind of file it finds, and with failing writes.
TEST_F(PvpBoardTest, StoreCases) {
  const Json good =
      Json{{"wins", 3},
           {"rows", {{"5", {{"identity", "ab"}, {"points", 30}, {"name", "Ann"}, {"at", 1.0}}}}},
           {"week", "2026-09-27"}};
  struct Case {
    std::string name;
    std::optional<std::string> text;  // nothing: no file
    bool refused;                     // every operation throws, the file stays as it was
    std::int64_t rows;                // rows ranked afterwards
  };
  // Text that is not JSON, or whose top level is no object, is set aside and the board starts
  // empty. An object with a field of the wrong type is refused instead, and the file is left
  // alone. A row with unusable points is left out of the ranking while its neighbour still counts.
  const Case cases[] = {
      {"missing", std::nullopt, false, 0},
      {"good with legacy wins", good.dump(), false, 1},
      {"not json", "{\"rows\": {", false, 0},
      {"not an object", "[1, 2]", false, 0},
      {"rows wrong type", R"({"rows": [1], "week": null})", true, 0},
      {"owed not objects", R"({"owed": [3]})", true, 0},
      {"week not a date", R"({"week": "later"})", true, 0},
      {"points past 64 bits", R"({"rows": {"5": {"points": 1e300}, "6": {"points": 4}}})", false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts without the folder, so neither a board nor a copy set aside by an earlier
    // case remains.
    fs::remove_all(dir / "data");
    if (c.text) dir.write("data/pvp_board.json", *c.text);
    Board b(path);
    if (c.refused) {
      // The constructor has already passed without an error; it comes from the first operation
      // that needs the board's content.
      EXPECT_THROW(b.ranking(), core::DecodeError);
      const Beaten lone[] = {{7, true}};
      EXPECT_THROW(b.score_win("ab", 9, "Bo", lone, MON), core::DecodeError);
      EXPECT_EQ(slurp(path), *c.text);
      continue;
    }
    EXPECT_EQ(static_cast<std::int64_t>(b.ranking().size()), c.rows);
    // An empty list of beaten players earns nothing but still writes, which makes it a plain way
    // to force a save.
    b.score_win("zz", 99, "Zed", {}, MON);  // saves every time
    if (c.text && !core::try_read_json_file(path).has_value()) {
      ADD_FAILURE() << "a damaged file was written over";
    }
    if (c.text && c.rows == 0 && c.name != "points past 64 bits") {
      // The damaged file was kept aside, byte for byte.
      bool kept = false;
      // The name's ending after "bad-" is not known here, so the folder is searched by prefix and
      // content.
      for (const auto& e : fs::directory_iterator(dir / "data"))
        kept |= e.path().filename().string().starts_with("pvp_board.json.bad-") && slurp(e.path()) == *c.text;
      EXPECT_TRUE(kept);
    }
    if (fs::exists(path)) {
      // A key the board does not use is not carried over by a save.
      EXPECT_FALSE(file().contains("wins"));
    }
  }
}

// The hook throws at the Written step, when the board's file still has its old content, so a
// failed save leaves it as it was. `fail` is declared before the Board because the hook holds a
// reference to it.
TEST_F(PvpBoardTest, AFailedWriteRefusesTheWinAndNothingOfItIsWrittenLater) {
  std::atomic<bool> fail = false;
  Board b(path, {.sync = false, .on_step = [&](core::WriteStep s) {
                   if (fail && s == core::WriteStep::Written) throw core::IoError("disk full", 28);
                 }});
  const Beaten lone[] = {{7, true}};
  b.score_win("ab", 5, "Ann", lone, MON);
  fail = true;
  EXPECT_THROW(b.score_win("cd", 6, "Bo", lone, MON), core::IoError);
  EXPECT_EQ(file()["rows"].size(), 1u);
  EXPECT_EQ(b.ranking().size(), 1u);  // put back, not held for a later save
  fail = false;
  b.score_win("ab", 5, "Ann", lone, MON + 1);
  EXPECT_EQ(file()["rows"].size(), 1u) << "the refused win is not written by the next save";
  EXPECT_FALSE(file()["rows"].contains("6"));
  // 24 for the first win and 12 for the second over the same player on one day.
  EXPECT_EQ(file()["rows"]["5"]["points"], 36);
}

// A file that cannot be opened for a moment is no damaged file: the reading is refused and
// the board on disk stays as it was.
TEST_F(PvpBoardTest, AMomentOfTooManyOpenFilesRefusesInsteadOfEmptying) {
  {
    Board b(path);
    const Beaten lone[] = {{7, true}};
    b.score_win("ab", 5, "Ann", lone, MON);
  }
  const std::string before = slurp(path);
  // This Board has read nothing yet, so its first ranking() has to open the file while no
  // descriptor is free.
  Board b(path);
  bool threw = false;
  {
    const test::NoFreeDescriptors none;
    try {
      b.ranking();
    } catch (const core::Error&) {
      threw = true;
    }
  }
  EXPECT_TRUE(threw);
  // The block above has ended by now, which matters because slurp needs a descriptor of its own.
  EXPECT_EQ(slurp(path), before);
  // The failure is not remembered: the same Board reads the file on its next call.
  EXPECT_EQ(b.ranking().size(), 1u);
}

TEST_F(PvpBoardTest, RenameAndForget) {
  dir.write("data/pvp_board.json",
            Json{{"week", "2026-09-27"},
                 {"rows", {{"5", {{"points", 3}, {"name", "Old"}}}}},
                 {"last", {{{"place", 1}, {"name", "Old"}, {"char_id", 5}}, {{"place", 2}, {"name", "Nil"}}}},
                 {"owed", {{{"place", 1}, {"name", "Old"}, {"char_id", 5}}}}}
                .dump());
  std::atomic<int> writes = 0;
  Board b(path,
          {.sync = false, .on_step = [&](core::WriteStep s) { writes += s == core::WriteStep::Renamed; }});
  // One entry each in rows, last and owed makes 3, all saved in a single write. An id found
  // nowhere, as below, changes nothing and writes nothing.
  EXPECT_EQ(b.rename_character(5, "New"), 3);
  EXPECT_EQ(writes.load(), 1);
  EXPECT_EQ(b.rename_character(99, "X"), 0);
  EXPECT_EQ(writes.load(), 1);
  EXPECT_EQ(b.rename_character(0, "Zero"), 1);  // an entry without char_id is character 0
  EXPECT_EQ(b.last().at(1).name, "Zero");
  EXPECT_EQ(file()["rows"]["5"]["name"], "New");
  EXPECT_EQ(file()["owed"][0]["name"], "New");
  // Forgetting removes the row and the owed prizes but keeps the closed week's list, which still
  // has both entries.
  EXPECT_TRUE(b.forget_character(5));
  EXPECT_TRUE(b.ranking().empty());
  EXPECT_TRUE(b.owed_for(5).empty());
  EXPECT_EQ(b.last().size(), 2u);
  writes = 0;
  EXPECT_FALSE(b.forget_character(5));  // only in last
  EXPECT_EQ(writes.load(), 0);
}

// ---- scoring and ranking

TEST_F(PvpBoardTest, ScoringFiguresAndDays) {
  Board b(path);
  const Beaten party[] = {{10, true}, {11, false}, {12, false}};
  // 24 for the leader and 6 for each of the two members.
  EXPECT_EQ(b.score_win("ab", 1, "Ann", party, MON), 36);
  const Beaten lead[] = {{20, true}};
  const Beaten member[] = {{20, false}};
  std::vector<std::int64_t> got;
  for (int i = 0; i < 5; ++i) got.push_back(b.score_win("ab", 2, "Bo", lead, MON + i));
  // One beaten player pays the same winner three times a day, then nothing. The count belongs to
  // the winner, so Cy starts from 24 again below.
  EXPECT_EQ(got, (std::vector<std::int64_t>{24, 12, 6, 0, 0}));
  EXPECT_EQ(b.score_win("ab", 3, "Cy", lead, MON), 24);
  EXPECT_EQ(b.score_win("ab", 3, "Cy", member, MON), 3);  // one count across roles
  // The same player twice in one list counts as two wins, 24 + 12.
  const Beaten twice[] = {{30, true}, {30, true}};
  EXPECT_EQ(b.score_win("ab", 4, "Di", twice, MON), 36);
  // After midnight the counts start over; the week's points stay.
  EXPECT_EQ(b.score_win("ab", 2, "Bo", lead, at(2026, 9, 29, 0, 0, 1)), 24);
  // 24 + 12 + 6 from Monday and 24 from Tuesday.
  EXPECT_EQ(b.place_of(2), (std::pair<std::int64_t, std::int64_t>{66, 1}));
  // A win that pays nothing moves neither points nor `at`, but renames and writes.
  EXPECT_EQ(b.score_win("ab", 4, "Di", twice, MON + 1), 6);
  const Json before = file()["rows"]["4"];
  EXPECT_EQ(b.score_win("ff", 4, "Dee", twice, MON + 50), 0);
  const Json after = file()["rows"]["4"];
  EXPECT_EQ(after["at"], before["at"]);
  EXPECT_EQ(after["points"], 42);
  EXPECT_EQ(after["name"], "Dee");
  EXPECT_EQ(after["identity"], "ff");
  // Unpaid wins are counted too: 4 + 2.
  EXPECT_EQ(after["beaten"]["30"], 6);
  // An empty list makes a row without points: not ranked.
  EXPECT_EQ(b.score_win("ab", 8, "Ed", {}, MON), 0);
  EXPECT_FALSE(file()["rows"]["8"].contains("at"));
  EXPECT_EQ(b.place_of(8), (std::pair<std::int64_t, std::int64_t>{0, 0}));
}

// More points come first, then the earlier `at`, then the lower id, which puts 3 before 4. Row 6
// has no `at` and ranks ahead of the other tens, as if it were 0. The key "x" is no character id
// and row 5 has no points, so neither is listed.
TEST_F(PvpBoardTest, RankingTies) {
  dir.write("data/pvp_board.json", Json{{"week", "2026-09-27"},
                                        {"rows",
                                         {{"1", {{"points", 10}, {"at", 5.0}}},
                                          {"2", {{"points", 20}, {"at", 9.0}}},
                                          {"3", {{"points", 10}, {"at", 4.0}}},
                                          {"4", {{"points", 10}, {"at", 4.0}}},
                                          {"5", {{"points", 0}}},
                                          {"x", {{"points", 50}}},
                                          {"6", {{"points", 10}}}}}}
                                       .dump());
  Board b(path);
  std::vector<std::int64_t> ids;
  for (const Row& r : b.ranking()) ids.push_back(r.char_id);
  EXPECT_EQ(ids, (std::vector<std::int64_t>{2, 6, 3, 4, 1}));
  EXPECT_EQ(b.place_of(2), (std::pair<std::int64_t, std::int64_t>{20, 1}));
  EXPECT_EQ(b.place_of(1), (std::pair<std::int64_t, std::int64_t>{10, 5}));
}

// ---- week turn and prizes

TEST_F(PvpBoardTest, TurnClosesEachWeekOnceAndOnlyForward) {
  Board b(path);
  const Beaten lone[] = {{7, true}};
  b.score_win("ab", 1, "Ann", {}, at(2026, 9, 20, 9));  // stamps 2026-09-20 with a 0-point row
  EXPECT_TRUE(b.turn(at(2026, 9, 21)).empty());         // same week
  // A week nobody scored in: last empty, owed unchanged, rows cleared.
  EXPECT_TRUE(b.turn(MON).empty());
  EXPECT_EQ(file()["week"], "2026-09-27");
  EXPECT_TRUE(file()["rows"].empty());
  b.score_win("ab", 1, "Ann", lone, MON);
  b.score_win("cd", 2, "Bo", lone, MON - 10);                // same points, reached earlier
  const std::vector<King> kings = b.turn(at(2026, 10, 20));  // weeks later: one turn
  ASSERT_EQ(kings.size(), 2u);
  // The prize names the week that was closed, not the one just before the turn; the weeks skipped
  // in between bring no kings of their own. Bo is first because equal points go to whoever reached
  // them earlier.
  EXPECT_EQ(kings[0], (King{1, "cd", 2, "Bo", 24, "2026-09-27"}));
  EXPECT_EQ(kings[1].place, 2);
  EXPECT_EQ(b.last(), kings);
  EXPECT_EQ(file()["week"], "2026-10-18");
  // A stale or stepped-back moment closes nothing again.
  EXPECT_TRUE(b.turn(MON).empty());
  EXPECT_TRUE(b.turn(at(2026, 10, 19)).empty());
  EXPECT_EQ(b.owed_for(2).size(), 1u);
  EXPECT_EQ(file()["week"], "2026-10-18");
  // A fresh file is stamped without a close.
  fs::remove(path);
  // The Board may still hold the removed file's rows and week; reload makes it start from what is
  // on disk.
  b.reload();
  b.score_win("ab", 1, "Ann", lone, MON);
  fs::remove(path);
  b.reload();
  // With no week on the board there is nothing to close, so the turn just records the current one.
  EXPECT_TRUE(b.turn(MON).empty());
  EXPECT_EQ(file()["week"], "2026-09-27");
}

TEST_F(PvpBoardTest, AFailedTurnLosesNeitherRowsNorPrizes) {
  std::atomic<bool> fail = false;
  const auto failing = core::AtomicWriteOptions{.sync = false, .on_step = [&](core::WriteStep s) {
                                                  if (fail && s == core::WriteStep::Written)
                                                    throw core::IoError("disk full", 28);
                                                }};
  const Beaten lone[] = {{7, true}};
  {
    Board b(path, failing);
    b.score_win("ab", 1, "Ann", lone, MON);
    fail = true;
    // The throw reaches the caller before any kings are returned, so no winner can be announced
    // for a close that was not saved.
    EXPECT_THROW(b.turn(at(2026, 10, 5)), core::IoError);
  }
  // The file still holds the open week and its rows: the close happens again, once.
  fail = false;
  // A new Board starts from the file alone, with nothing left over from the failed turn.
  Board b(path, failing);
  const std::vector<King> kings = b.turn(at(2026, 10, 5));
  ASSERT_EQ(kings.size(), 1u);
  EXPECT_EQ(b.owed_for(1).size(), 1u);
  EXPECT_EQ(file()["owed"].size(), 1u);
  EXPECT_TRUE(b.turn(at(2026, 10, 5)).empty());
}

// A caller should hand out a prize only after settle_owed returns true, as that means the entry's
// removal is on disk. A crash or a second claim then cannot pay it twice. Entries match by their
// values, so the key order in the file does not matter.
TEST_F(PvpBoardTest, OwedPrizesAreSettledOnceAndSavedFirst) {
  // Two weeks' entries for character 2, written with their keys in another order.
  dir.write("data/pvp_board.json",
            R"({"week": "2026-09-27", "rows": {}, "last": [], "owed": [
  {"week": "2026-09-13", "points": 30, "name": "Bo", "char_id": 2, "identity": "cd", "place": 1},
  {"place": 3, "identity": "cd", "char_id": 2, "name": "Bo", "points": 5, "week": "2026-09-20"},
  {"place": 1, "identity": "ab", "char_id": 1, "name": "Ann", "points": 9, "week": "2026-09-20"}]})");
  std::atomic<bool> fail = false;
  Board b(path, {.sync = false, .on_step = [&](core::WriteStep s) {
                   if (fail && s == core::WriteStep::Written) throw core::IoError("disk full", 28);
                 }});
  const std::vector<King> owed = b.owed_for(2);
  ASSERT_EQ(owed.size(), 2u);
  EXPECT_EQ(owed[0].week, "2026-09-13");
  fail = true;
  // The save fails, so no true comes back and the entry returns to the owed list.
  EXPECT_THROW(b.settle_owed(owed[0]), core::IoError);
  EXPECT_EQ(b.owed_for(2).size(), 2u);  // the claim was refused: still owed
  fail = false;
  EXPECT_TRUE(b.settle_owed(owed[0]));
  EXPECT_FALSE(b.settle_owed(owed[0]));  // a repeated claim pays nothing
  EXPECT_EQ(b.owed_for(2), (std::vector<King>{owed[1]}));
  // Bo's other week and Ann's prize remain.
  EXPECT_EQ(file()["owed"].size(), 2u);
}

// Prizes exist for places 1 to 3; place 4 gives an empty line and no gold instead of an error.
// Room is needed where the prize holds an item, so places 1 and 2 ask for it and place 3, with
// gold and experience alone, does not.
TEST(PvpPrizes, TableLinesAndRoom) {
  EXPECT_EQ(prize_line(1),
            "10,000,000 gold, 5,000,000 exp, 5,000,000 pet exp and a random Armor of Dreams +1");
  EXPECT_EQ(prize_line(2), "5,000,000 gold, 2,500,000 exp, 2,500,000 pet exp and a random Holy Set piece");
  EXPECT_EQ(prize_line(3), "2,500,000 gold, 1,000,000 exp and 1,000,000 pet exp");
  EXPECT_EQ(prize_line(4), "");
  EXPECT_EQ(prize(2).gold, 5000000);
  EXPECT_EQ(prize(4).gold, 0);
  EXPECT_TRUE(needs_room(1));
  EXPECT_TRUE(needs_room(2));
  EXPECT_FALSE(needs_room(3));
  EXPECT_FALSE(needs_room(4));
  EXPECT_EQ(prize(1).to_json(), Json::parse(R"({"gold": 10000000, "exp": 5000000, "pet_exp": 5000000,
      "loot": [{"chance": 1.0, "pools": [{"aod": [1]}]}]})"));
  // Without an item the key is left out, not written as an empty list.
  EXPECT_FALSE(prize(3).to_json().contains("loot"));
}

}  // namespace
}  // namespace ks2::rules::pvpboard
