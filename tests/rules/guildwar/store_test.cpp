/*
 * Checks the war document on disk: how it is read, what happens when it cannot be read or written,
 * and how it moves from week to week. The store keeps the document in memory between calls, and
 * reload() drops that copy, so the tests call it to prove that a result comes from the file.
 * Operations given a moment first bring the document to that moment's war week, which is why the
 * order of moments within a test matters.
 */
#include "rules/guildwar/store.h"

#include <date/date.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "core/error.h"
#include "core/files.h"
#include "rules/guilds/record.h"
#include "tests/support/temp_dir.h"

namespace ks2::rules::guildwar {
namespace {

namespace fs = std::filesystem;
using core::Json;

// Always adds five hours, so it is right for winter dates only: 15:00 becomes 20:00 UTC.
double est(int y, unsigned m, unsigned d, int h, int mi = 0) {
  const auto days = date::sys_days{date::year{y} / date::month{m} / date::day{d}}.time_since_epoch().count();
  return static_cast<double>(days) * 86400 + h * 3600 + mi * 60 + 5 * 3600;
}
// Friday 2026-01-16 and the next war Friday.
const double FRI = est(2026, 1, 16, 15), SAT = est(2026, 1, 17, 12), NEXT = est(2026, 1, 23, 16);

guilds::Guild guild(std::int64_t id, std::string name) {
  guilds::Guild g;
  g.id = id;
  g.name = std::move(name);
  return g;
}

class WarStore : public ::testing::Test {
 protected:
  // The variable is set before reload(), so that the next read opens this test's file and not a
  // copy kept from another path.
  void SetUp() override {
    ::setenv("KS2_GUILD_WAR_PATH", path.c_str(), 1);
    reload();
  }
  void TearDown() override {
    reload();
    ::unsetenv("KS2_GUILD_WAR_PATH");
  }
  std::vector<fs::path> aside() const {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dir.path()))
      if (e.path().filename().string().find(".bad-") != std::string::npos) out.push_back(e.path());
    return out;
  }
  // path is built from dir, and members are initialized in the order they are declared, so dir has
  // to stay first.
  test::TempDir dir;
  fs::path path = dir / "guild_war.json";
};

// One wrong-typed member condemns the whole file, even when the question asked, here the champion,
// does not touch it. The file is then kept under another name and the store starts empty. A
// missing file is no damage: nothing is set aside.
TEST_F(WarStore, FilesThatDoNotReadAreKeptAside) {
  struct Case {
    const char* name;
    std::optional<std::string> file;
    bool damaged;
  };
  // The last id is 2^63, one more than a signed 64-bit number can hold, and must not wrap around
  // to a negative guild.
  const Case cases[] = {
      {"missing", std::nullopt, false},
      {"damaged", "{\"week\": ", true},
      {"not an object", "[1, 2]", true},
      {"wrong-typed list", R"({"registered": 5})", true},
      {"wrong-typed champion", R"({"champion": {"guild": "x"}})", true},
      {"wrong-typed week", R"({"week": 3})", true},
      {"wrong-typed registration", R"({"registered": [{"guild": 1.5, "name": "A"}]})", true},
      {"a match that is not an object", R"({"rounds": [[5]]})", true},
      {"a wrong-typed side", R"({"rounds": [[{"blue": "Wolves"}]]})", true},
      {"a score of one number", R"({"rounds": [[{"blue": 1, "score": [1]}]]})", true},
      {"a wrong-typed seed", R"({"rounds": [[{"blue": 1, "seed": {"1": "first"}}]]})", true},
      {"a wrong-typed claim", R"({"claimed": [7]})", true},
      {"a guild id past 64 bits", R"({"registered": [{"guild": 9223372036854775808, "name": "A"}]})", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir.path());
    fs::create_directories(dir.path());
    // The folder was emptied behind the store's back, so the copy from the previous case has to go
    // too.
    reload();
    test::LogCapture log;
    if (c.file) core::write_atomic(path, *c.file);
    EXPECT_EQ(champion(), std::nullopt);
    EXPECT_EQ(aside().size(), c.damaged ? 1u : 0u);
    if (c.damaged) {
      EXPECT_FALSE(log.lines().empty());
    }
    EXPECT_FALSE(fs::exists(path) && !c.file) << "a read writes nothing";
    // Unlike champion(), asking for a week's document creates and saves it. The exact text also
    // fixes the order of the members and the layout.
    doc(FRI);
    EXPECT_EQ(core::read_file(path),
              "{\n  \"week\": \"2026-01-16\",\n  \"registered\": [],\n  \"rounds\": [],\n  \"done\": {},\n"
              "  \"champion\": null,\n  \"history\": [],\n  \"claimed\": []\n}\n");
  }
}

// Failing to open a file says nothing about its contents, so it must not be set aside as damaged:
// that would lose the champion over a passing shortage. Both reading and registering throw
// instead.
TEST_F(WarStore, AMomentOfTooManyOpenFilesRefusesAndKeepsEverything) {
  crown(7, "Wolves", FRI);
  const std::string before = core::read_file(path);
  // Without this, the champion would be answered from memory and the file never opened.
  reload();
  {
    test::NoFreeDescriptors held;
    EXPECT_THROW(champion(), core::IoError);
    EXPECT_THROW(register_guild(guild(8, "Bears"), FRI), core::IoError);
  }
  EXPECT_EQ(core::read_file(path), before);
  EXPECT_TRUE(aside().empty());
  EXPECT_EQ(champion(), (Champion{7, "Wolves", "2026-01-16"}));
}

// A change whose write fails is refused whole: the operation throws, the change is put
// back (nothing of it waits to be written by a later save), and once the folder takes
// writes again the change asked again is on disk.
TEST_F(WarStore, AFailedWriteIsPutBackAndTheChangeAskedAgainIsWritten) {
  const fs::path folder = dir / "data";
  ::setenv("KS2_GUILD_WAR_PATH", (folder / "guild_war.json").c_str(), 1);
  reload();
  EXPECT_EQ(champion(), std::nullopt);
  // The earlier read created no folder, so the name is still free. A plain file there makes the
  // folder impossible to create, and the write fails.
  dir.write("data", "a file where the folder should be");
  EXPECT_THROW(crown(7, "Wolves", FRI), core::IoError);
  EXPECT_EQ(champion(), std::nullopt) << "put back";
  EXPECT_FALSE(war_store().pending());
  fs::remove(folder);
  // With the obstacle gone, this call creates the folder itself.
  crown(7, "Wolves", FRI);
  EXPECT_FALSE(war_store().pending());
  reload();
  EXPECT_EQ(champion(), (Champion{7, "Wolves", "2026-01-16"}));
}

// A clock set back must not wipe the current week. Thursday January 15 belongs to the week of
// January 9, yet the stored week of January 16 and its registration stay, with only a line in the
// log. Moving forward files the old week in the history and starts an empty list.
TEST_F(WarStore, TheWeekRollsForwardOnly) {
  EXPECT_TRUE(register_guild(guild(1, "Wolves"), FRI).first);
  const double back = est(2026, 1, 15, 12);  // the Thursday before: the previous war week
  test::LogCapture log;
  const Json d = doc(back);
  EXPECT_EQ(d["week"], "2026-01-16");
  EXPECT_EQ(d["registered"].size(), 1u);
  EXPECT_TRUE(log.contains("earlier than the stored week"));
  EXPECT_TRUE(registered(1, back));
  const Json next = doc(NEXT);
  EXPECT_EQ(next["week"], "2026-01-23");
  EXPECT_TRUE(next["registered"].empty());
  ASSERT_EQ(next["history"].size(), 1u);
  EXPECT_EQ(next["history"][0]["week"], "2026-01-16");
}

// The refusals are checked in a fixed order: closed, already registered, full. Guild 4 therefore
// hears that it is registered although all 16 places are taken, and at 17:00 on Saturday it hears
// that registration is closed.
TEST_F(WarStore, RegistrationAndItsRefusals) {
  EXPECT_EQ(register_guild(guild(1, "Wolves"), est(2026, 1, 16, 14, 59)),
            std::make_pair(false, std::string(REFUSE_REG_CLOSED)));
  for (int i = 1; i <= 16; ++i) {
    const auto [ok, text] = register_guild(guild(i, "G" + std::to_string(i)), SAT);
    ASSERT_TRUE(ok) << text;
    if (i == 3) {
      EXPECT_EQ(text, "G3 is registered for Guild War, the 3rd of 16. Round 1 is Saturday at 6:00 PM.");
    }
    if (i == 16) {
      EXPECT_EQ(text, "G16 is registered for Guild War, the 16th of 16. Round 1 is Saturday at 6:00 PM.");
    }
  }
  EXPECT_EQ(register_guild(guild(17, "Late"), SAT), std::make_pair(false, std::string(REFUSE_FULL)));
  EXPECT_EQ(register_guild(guild(4, "G4"), SAT), std::make_pair(false, std::string(REFUSE_REGISTERED)));
  EXPECT_EQ(register_guild(guild(4, "G4"), est(2026, 1, 17, 17)),
            std::make_pair(false, std::string(REFUSE_REG_CLOSED)));
  EXPECT_TRUE(registered(16, SAT));
  EXPECT_FALSE(registered(17, SAT));
  EXPECT_FALSE(is_off("2026-01-16"));
  EXPECT_TRUE(register_guild(guild(5, "Caf\xc3\xa9"), NEXT).first);
  // The file holds plain ASCII, with é written as an escape, and the reload below shows that the
  // name comes back whole.
  EXPECT_NE(core::read_file(path).find("Caf\\u00e9"), std::string::npos);
  reload();
  EXPECT_EQ(doc(NEXT)["registered"][0]["name"], "Caf\xc3\xa9");
}

TEST_F(WarStore, ChampionAndHistory) {
  EXPECT_EQ(crown(3, "Wolves", SAT), (Champion{3, "Wolves", "2026-01-16"}));
  // A second crowning in the same week replaces the first.
  EXPECT_EQ(crown(4, "Bears", SAT).guild, 4);
  for (int w = 0; w < 10; ++w) {
    // One hour past the opening leaves room for the change to summer time in March: 16:00 EST then
    // reads as 17:00 on the local clock, still a Friday with registration open.
    const double fri = FRI + w * 7 * 86400.0 + 3600;
    register_guild(guild(1, "A"), fri);
  }
  // The eleventh week makes ten rolls in all, and the history is cut to its limit. The champion is
  // kept apart from it and outlasts the weeks until uncrown().
  const Json d = doc(FRI + 10 * 7 * 86400.0 + 3600);
  EXPECT_EQ(d["history"].size(), HISTORY_KEPT);
  EXPECT_EQ(champion(), (Champion{4, "Bears", "2026-01-16"}));
  uncrown();
  EXPECT_EQ(champion(), std::nullopt);
}

// Numbers ending in 11, 12 or 13 take "th" whatever their last digit, so 111 is 111th while 101 is
// 101st.
TEST(WarOrdinal, Suffixes) {
  const std::pair<int, const char*> cases[] = {
      {1, "1st"},   {2, "2nd"},   {3, "3rd"},   {4, "4th"},     {10, "10th"},   {11, "11th"},  {12, "12th"},
      {13, "13th"}, {21, "21st"}, {22, "22nd"}, {101, "101st"}, {111, "111th"}, {112, "112th"}};
  for (const auto& [n, want] : cases) EXPECT_EQ(ordinal(n), want);
}

}  // namespace
}  // namespace ks2::rules::guildwar
