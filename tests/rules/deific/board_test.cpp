/*
 * Checks the weekly points board: its ranking and tiers, the close of a week, the prizes owed and
 * the bytes it pushes. Points go in through add_points; turn closes the week once a later one has
 * begun, makes the titled list from the ranking and leaves prizes owed until settle_owed removes
 * them. The board keeps its state in memory and in one JSON file, so a test that writes the file
 * by hand calls reload afterwards. The tests pass in the moments themselves, which makes the dates
 * and places exact.
 */
#include "rules/deific/board.h"

#include <gtest/gtest.h>

#include "core/error.h"
#include "core/files.h"
#include "rules/common/data_dir.h"
#include "rules/common/servertime.h"
#include "tests/support/temp_dir.h"

namespace ks2::rules::deific {
namespace {

using core::Json;

double at(int y, unsigned m, unsigned d, unsigned h = 12, unsigned min = 0) {
  return static_cast<double>(servertime::to_epoch(y, m, d, h, min));
}
// A moment of the week of Sunday 2026-09-27, and of the weeks after it.
const double WEEK1 = at(2026, 9, 29);
// Counts from 1: week(4) is Tuesday 2026-10-20, in the week of Sunday 2026-10-18.
double week(int n) {
  return WEEK1 + (n - 1) * 7 * 86400.0;
}

class DeificBoard : public ::testing::Test {
 protected:
  fs::path file() const { return dir_.path() / "data" / "deific_board.json"; }
  // Declared before `board_`, whose path is made from it.
  test::TempDir dir_;
  Board board_{file(), {.sync = false}};
};

TEST(DeificTiers, TheCutOfTheRanking) {
  struct Case {
    Int count, commanders, berserkers, humble;
  };
  // The places each tier ends at (cumulative); the rest have no tier.
  const Case cases[] = {{0, 0, 0, 0},      {1, 1, 1, 1},     {2, 1, 2, 2},     {3, 1, 2, 3},
                        {4, 1, 2, 3},      {10, 1, 2, 5},    {100, 1, 10, 50}, {199, 1, 19, 99},
                        {200, 2, 20, 100}, {250, 2, 25, 125}};
  // The tiers end at 1, 10 and 50 in a hundred, rounded down, so 199 places give 1, 19 and 99.
  // Each tier still gets a place while there are enough: with 4 ranked, half would be 2, but the
  // third tier takes place 3.
  for (const Case& c : cases) {
    std::vector<Int> want;
    for (Int place = 1; place <= c.count; ++place)
      want.push_back(place <= c.commanders ? 1 : place <= c.berserkers ? 2 : place <= c.humble ? 3 : 0);
    EXPECT_EQ(tiers(c.count), want) << c.count;
  }
  EXPECT_TRUE(needs_room(1));
  EXPECT_TRUE(needs_room(2));
  for (const Int t : {0, 3, 4}) EXPECT_FALSE(needs_room(t)) << t;
  EXPECT_EQ(prize(4), Json::object());
  EXPECT_EQ(prize(1)["loot"][0],
            Json::parse(R"({"chance": 0.0005, "pools": [{"aod": [3]}], "announce": true})"));
  EXPECT_EQ(prize(3), Json::parse(R"({"gold": 2500000, "contribution": 5000})"));
  Json copy = prize(2);
  copy["gold"] = 1;
  EXPECT_EQ(prize(2)["gold"], 5000000) << "a prize is handed out as a copy";
}

TEST(DeificBoardPath, TheEnvironmentOrTheDataFolder) {
  test::TempDir dir;
  data_dir::set(dir.path());
  {
    test::ScopedEnv unset(std::string(PATH_ENV), std::nullopt);
    EXPECT_EQ(board_path(), data_dir::file(FILE_NAME));
  }
  {
    // A variable that is set but empty counts as not set.
    test::ScopedEnv empty(std::string(PATH_ENV), "");
    EXPECT_EQ(board_path(), data_dir::file(FILE_NAME));
  }
  {
    test::ScopedEnv set(std::string(PATH_ENV), (dir.path() / "elsewhere.json").string());
    EXPECT_EQ(board_path(), dir.path() / "elsewhere.json");
  }
  data_dir::reset();
}

TEST_F(DeificBoard, PointsAndRanking) {
  EXPECT_EQ(board_.add_points("aa", 1, "Ann", 15, WEEK1), 15);
  EXPECT_EQ(board_.add_points("bb", 2, "Bo", 15, WEEK1 - 10), 15);  // earlier: ranks first
  EXPECT_EQ(board_.add_points("cc", 3, "Cy", 0, WEEK1), 0);         // a row, not ranked
  EXPECT_EQ(board_.add_points("dd", 4, "Di", 15, WEEK1 - 10), 15);  // a tie in both: older row first
  EXPECT_EQ(board_.add_points("aa", 1, "Ann II", 10, WEEK1 + 1), 25);
  // A negative amount takes nothing away and leaves the time alone too: the file below still says
  // WEEK1 + 1.
  EXPECT_EQ(board_.add_points("aa", 1, "Ann II", -5, WEEK1 + 2), 25);
  std::vector<Int> order;
  for (const Row& r : board_.ranking()) order.push_back(r.char_id);
  // Character 1 leads with 25 points; 2 and 4 are equal in points and time and keep the order they
  // were added in. Character 3 has a row but no points, so place_of gives it place 0.
  EXPECT_EQ(order, (std::vector<Int>{1, 2, 4}));
  EXPECT_EQ(board_.place_of(4), (std::pair<Int, Int>{15, 3}));
  EXPECT_EQ(board_.place_of(3), (std::pair<Int, Int>{0, 0}));
  const Json doc = core::read_json_file(file());
  EXPECT_EQ(doc["week"], "2026-09-27");
  EXPECT_EQ(doc["rows"]["1"], Json::parse(R"({"points": 25, "identity": "aa", "name": "Ann II", "at": )" +
                                          std::to_string(static_cast<Int>(WEEK1 + 1)) + ".0}"));
}

TEST_F(DeificBoard, TheWeekClosesOnceAndOnlyForward) {
  EXPECT_EQ(board_.turn(week(1)), std::nullopt);  // a fresh board takes the week
  EXPECT_EQ(core::read_json_file(file())["week"], "2026-09-27");
  const auto stamp = fs::last_write_time(file());
  EXPECT_EQ(board_.turn(week(1) + 3600), std::nullopt);
  EXPECT_EQ(fs::last_write_time(file()), stamp) << "nothing written";
  // Points run from 99 down to 76, so character 24 is last until the 100 added below bring it to
  // 176 and to the front.
  for (Int id = 1; id <= 24; ++id)
    board_.add_points("id" + std::to_string(id), id, "N" + std::to_string(id), 100 - id, week(1));
  // Sunday after midnight, before the close: the points still count for the closing week.
  const double sunday = at(2026, 10, 4, 0, 30);
  board_.add_points("id24", 24, "N24", 100, sunday);
  EXPECT_EQ(board_.turn(week(1) - 7 * 86400.0), std::nullopt) << "a clock stepped back closes nothing";
  const auto titled = board_.turn(week(4));  // three weeks later: one close
  ASSERT_TRUE(titled);
  // Of 24 ranked, the tiers end at places 1, 2 and 12, so twelve are titled. With character 24 in
  // front, place 12 is character 11, who has 100 - 11 = 89 points.
  ASSERT_EQ(titled->size(), 12u);
  EXPECT_EQ(titled->front(), (Titled{1, "id24", 24, "N24", 176, "2026-09-27"}));
  EXPECT_EQ((*titled)[1].tier, 2);
  EXPECT_EQ((*titled)[2].tier, 3);
  EXPECT_EQ((*titled)[11], (Titled{3, "id11", 11, "N11", 89, "2026-09-27"}));
  EXPECT_EQ(board_.last().size(), 10u);
  EXPECT_EQ(board_.titled().size(), 12u);
  EXPECT_TRUE(board_.titled_before().empty());
  EXPECT_EQ(board_.owed_for(24).size(), 1u);
  EXPECT_EQ(board_.turn(week(4)), std::nullopt) << "closed once";
  EXPECT_EQ(core::read_json_file(file())["week"], "2026-10-18");
  // A week without points still closes: titles move to titled_before, last empties.
  const auto empty = board_.turn(week(5));
  // An empty list and no list differ: nullopt means that no week was closed, an empty list that
  // one closed with nobody titled.
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
  EXPECT_TRUE(board_.last().empty());
  EXPECT_TRUE(board_.titled().empty());
  EXPECT_EQ(board_.titled_before().front(), (Holder{"id24", 24, 1}));
  EXPECT_EQ(board_.owed_for(11).size(), 1u) << "owed prizes outlive later closes";
}

TEST_F(DeificBoard, OwedPrizesRenamesAndDeletions) {
  dir_.write("data/deific_board.json",
             R"({"week": "2026-09-27", "rows": {"7": {"identity": "aa", "name": "Old", "points": 3}},
    "last": [{"tier": 1, "name": "Old"}],
    "owed": [{"week": "2026-09-20", "tier": 1, "identity": "aa", "char_id": 7, "name": "Old", "points": 9},
             {"tier": 1, "identity": "aa", "char_id": 7, "name": "Old", "points": 9, "week": "2026-09-20"},
             {"tier": 3, "identity": "bb", "char_id": 8, "name": "Bo", "points": 2, "week": "2026-09-20"}],
    "titled": [{"identity": "aa", "char_id": 7, "tier": 1}]})");
  board_.reload();
  // The 3 matches the row and the two owed prizes of character 7. The entry in `last` has no
  // character id and keeps the old name.
  EXPECT_EQ(board_.rename_character(7, "New"), 3);
  EXPECT_EQ(board_.last().front().second, "Old");
  const std::vector<Titled> owed = board_.owed_for(7);
  ASSERT_EQ(owed.size(), 2u);
  EXPECT_TRUE(board_.settle_owed(owed[0])) << "equal whatever the key order; both copies go";
  EXPECT_TRUE(board_.owed_for(7).empty());
  EXPECT_FALSE(board_.settle_owed(owed[0])) << "never paid twice";
  EXPECT_FALSE(board_.forget_character(99));
  EXPECT_TRUE(board_.forget_character(8));
  EXPECT_TRUE(board_.owed_for(8).empty());
  EXPECT_EQ(board_.titled().size(), 1u);
  EXPECT_TRUE(board_.forget_character(7));
  EXPECT_EQ(board_.place_of(7), (std::pair<Int, Int>{0, 0}));
}

TEST_F(DeificBoard, PushBytesReadBackByTheBoardReader) {
  const double now = at(2026, 10, 3, 0);  // the Saturday: 24 hours left
  const core::Bytes empty = board_.body(std::nullopt, now);
  // 86400 is 0x15180, sent lowest byte first as 80 51 01 00; the other 16 bytes are zero on an
  // empty board.
  EXPECT_EQ(empty, (core::Bytes{0x80, 0x51, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  for (Int id = 1; id <= 15; ++id)
    board_.add_points("x", id, id == 1 ? "Ann" : std::string(40, 'a'), 100 - id, now);
  {
    Json doc = core::read_json_file(file());
    // Tiers 300 and 0 are there to be left out: only Kim comes back from the push.
    doc["last"] = Json::parse(
        R"([{"tier": 2, "name": "Kim"}, {"tier": 300, "name": "Bad"}, {"tier": 0, "name": "Z"}])");
    dir_.write("data/deific_board.json", doc.dump());
    board_.reload();
  }
  const core::Bytes body = board_.body(15, now);
  const pvpboard::BoardPush push = parse(body);
  EXPECT_EQ(push.left, 86400u);
  // Character 15 has 100 - 15 = 85 points and place 15, and both are sent although the top list
  // stops at ten.
  EXPECT_EQ(push.points, 85u);
  EXPECT_EQ(push.place, 15u);
  ASSERT_EQ(push.top.size(), 10u);
  EXPECT_EQ(push.top[0], (std::pair<std::uint32_t, std::string>{99, "Ann"}));
  // The name of 40 letters is cut to 32 bytes.
  EXPECT_EQ(push.top[1].second, std::string(32, 'a'));
  EXPECT_EQ(push.last, (std::vector<std::pair<std::uint32_t, std::string>>{{2, "Kim"}}));
  // The first row: 99 as a u32, the length 3, "Ann".
  EXPECT_EQ(core::Bytes(body.begin() + 16, body.begin() + 24), (core::Bytes{99, 0, 0, 0, 3, 'A', 'n', 'n'}));
}

}  // namespace
}  // namespace ks2::rules::deific
