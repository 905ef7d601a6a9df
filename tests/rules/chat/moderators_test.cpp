/*
 * Checks how a chat line is parsed into a moderator command and how a player record is recognized
 * as a moderator. Parsing is tried on plain strings. The list tests write a JSON file in a
 * temporary folder named by an environment variable, and then expect gm_names and is_gm to follow
 * its changes.
 */
#include "rules/chat/moderators.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "rules/chat/chat.h"
#include "tests/support/temp_dir.h"

namespace ks2::rules::chat {
namespace {

using core::Json;

TEST(GmCommands, Parse) {
  using C = std::optional<GmCommand>;
  struct Case {
    std::string line;
    C cmd;
  };
  // The command word is lowered and may stand apart from the slash, while its argument is only
  // trimmed at the ends: "Tobren  KILLS" keeps its case and both spaces. Whether an argument is
  // needed depends on the command. "/mute" alone is refused, "/event" works either way, and
  // "/hurricanes" is refused with one.
  const Case cases[] = {
      {"/MUTE  Tobren", GmCommand{"mute", "Tobren"}},
      {"/ mute Tobren", GmCommand{"mute", "Tobren"}},
      {"  /unmute Tobren  ", GmCommand{"unmute", "Tobren"}},
      {"/mute", std::nullopt},
      {"/event", GmCommand{"event", ""}},
      {"/event open Ridu_Rav", GmCommand{"event", "open Ridu_Rav"}},
      {"/hurricanes now", std::nullopt},
      {"/hurricanes", GmCommand{"hurricanes", ""}},
      {"/Spirits", GmCommand{"spirits", ""}},
      {"/prison Tobren 30", GmCommand{"prison", "Tobren 30"}},
      {"/feat Tobren  KILLS\t9", GmCommand{"feat", "Tobren  KILLS\t9"}},
      {"/", std::nullopt},
      {"/   ", std::nullopt},
      {"hello /mute x", std::nullopt},
      {"/dance now", std::nullopt},
      {"/testwar", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_gm_command(c.line), c.cmd) << c.line;
}

class GmListTest : public ::testing::Test {
 protected:
  GmListTest() : env_("KS2_GMS_PATH", (dir_ / "gms.json").string()) { testing::reload_settings(); }
  ~GmListTest() override { testing::reload_settings(); }
  void write(const std::string& json) { dir_.write("gms.json", json); }
  test::TempDir dir_;
  test::ScopedEnv env_;
};

TEST_F(GmListTest, NamesAndRecords) {
  EXPECT_TRUE(gm_names().empty());
  EXPECT_FALSE(is_gm(Json{{"name", "Ash"}}));
  EXPECT_TRUE(is_gm(Json{{"gm", true}}));
  // Names are trimmed and lowered, but inner spaces count, so "ModAsh" is not "Mod Ash". The
  // number 7 is taken as the text "7", and the entry under accounts does not become a name.
  write(R"({"names": ["  MoD Ash ", 7], "accounts": ["dev"]})");
  EXPECT_EQ(gm_names(), (std::set<std::string>{"mod ash", "7"}));
  EXPECT_TRUE(is_gm(Json{{"name", "mod ASH"}}));
  EXPECT_TRUE(is_gm(Json{{"name", " Mod Ash "}}));
  EXPECT_FALSE(is_gm(Json{{"name", "ModAsh"}}));
  EXPECT_FALSE(is_gm(Json::object()));
  EXPECT_FALSE(is_gm(Json()));
  // The flag on the record is enough by itself, even for a name that is not listed.
  EXPECT_TRUE(is_gm(Json{{"name", "x"}, {"gm", true}}));
  EXPECT_FALSE(is_gm(Json{{"name", "x"}, {"gm", false}}));
}

TEST_F(GmListTest, ReloadsOnANewModificationTime) {
  write(R"({"names": ["Ash"]})");
  EXPECT_EQ(gm_names(), std::set<std::string>{"ash"});
  auto t = std::filesystem::last_write_time(dir_ / "gms.json");
  write(R"({"names": ["Birch"]})");
  // The time is moved five seconds on so that the change shows even where file times are coarse.
  std::filesystem::last_write_time(dir_ / "gms.json", t + std::chrono::seconds(5));
  EXPECT_EQ(gm_names(), std::set<std::string>{"birch"});
  std::filesystem::remove(dir_ / "gms.json");
  EXPECT_TRUE(gm_names().empty());
}

TEST_F(GmListTest, BrokenFileIsLoggedOncePerModificationTime) {
  test::LogCapture log;
  write("{broken");
  EXPECT_TRUE(gm_names().empty());
  // The second question meets the same broken file and must not log again.
  EXPECT_TRUE(gm_names().empty());
  EXPECT_TRUE(log.contains("gms.json unreadable", "ks2.chat"));
  EXPECT_EQ(log.lines().size(), 1u);
  // Valid JSON whose names are not a list is refused like broken text, with one more line. The
  // flag on a record goes on working without a usable list.
  write(R"({"names": "Ash!"})");
  EXPECT_TRUE(gm_names().empty());
  EXPECT_EQ(log.lines().size(), 2u);
  EXPECT_TRUE(is_gm(Json{{"gm", true}}));
}

}  // namespace
}  // namespace ks2::rules::chat
