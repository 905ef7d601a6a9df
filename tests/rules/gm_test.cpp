/*
 * Drives the developer accounts listed in a JSON file, the identities derived from them, and the
 * figures shown for a developer's character. The account tests share a fixture that points
 * KS2_GMS_PATH at a file in a scratch folder and replaces the reader's clock with a number moved
 * by hand. They write the file, let the clock pass the one-second interval between looks, and then
 * ask; a question put too early gets the earlier answer. The character tests need no file and
 * compare plain functions with expected values.
 */
#include "rules/gm.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>

#include "core/text.h"
#include "rules/account/wire.h"
#include "rules/chat/chat.h"
#include "rules/common/table_file.h"
#include "tests/support/temp_dir.h"

namespace ks2::rules::gm {
namespace {

using core::Json;

class GmAccountsTest : public ::testing::Test {
 protected:
  GmAccountsTest() : env_("KS2_GMS_PATH", (dir_ / "gms.json").string()) {
    chat::testing::reload_settings();
    table_file::testing::set_clock([this] { return now_; });
  }
  ~GmAccountsTest() override {
    // The clock function captures this fixture, so it has to be taken out before the fixture's
    // members are gone.
    table_file::testing::set_clock(nullptr);
    chat::testing::reload_settings();
  }
  // Writes the file and lets the second pass in which it is looked at no more than once.
  void write(const std::string& json) {
    write_now(json);
    now_ += 1.0;
  }
  void write_now(const std::string& json) {
    dir_.write("gms.json", json);
    // A new stamp for every write, however fast the writes come.
    std::filesystem::last_write_time(
        dir_ / "gms.json", std::filesystem::file_time_type::clock::now() + std::chrono::seconds(++writes_));
  }
  // Declared before env_ because the constructor builds env_ from this folder's path, and members
  // are initialised in the order of their declaration.
  test::TempDir dir_;
  test::ScopedEnv env_;
  // Seconds added to the stamp of the next write: the first file is stamped one second ahead of
  // the real time, the second two.
  int writes_ = 0;
  double now_ = 1000.0;
};

TEST_F(GmAccountsTest, ListedAccountsTrimmedAndInLowerCase) {
  EXPECT_FALSE(is_gm_account("dev"));  // no file: nobody
  write(R"({"names": ["Mod Ash"], "accounts": ["  DevOne ", "root", 7, ""]})");
  // Stored and asked names are both folded: "  DevOne " and " DEVONE\t" come to "devone". Blanks
  // inside a name stay, so "dev one" does not match, and the empty entry lets no empty name in.
  // "mod ash" stands under "names", which gives no developer rights.
  const std::pair<std::string, bool> cases[] = {
      {"devone", true}, {" DEVONE\t", true}, {"Root", true}, {"mod ash", false},
      {"7", true},      {"", false},         {"  ", false},  {"dev one", false},
  };
  for (const auto& [name, want] : cases) EXPECT_EQ(is_gm_account(name), want) << "'" << name << "'";
  write(R"({"accounts": ["birch"]})");
  EXPECT_FALSE(is_gm_account("devone"));
  EXPECT_TRUE(is_gm_account("Birch"));
}

// An entry that is not text is counted by its text form, not dropped.
TEST_F(GmAccountsTest, AnEntryThatIsNotTextCountsByItsTextForm) {
  write(R"({"accounts": [7, 12.5, true, -3, "dev"]})");
  EXPECT_EQ(*accounts(), (std::set<std::string>{"-3", "12.5", "7", "dev", "true"}));
  EXPECT_TRUE(is_gm_account(" 7 "));
  EXPECT_TRUE(is_gm_account("TRUE"));
}

TEST_F(GmAccountsTest, TheFileIsLookedAtNoMoreThanOnceASecond) {
  write(R"({"accounts": ["birch"]})");
  EXPECT_TRUE(is_gm_account("birch"));
  const std::shared_ptr<const std::set<std::string>> held = accounts();
  // Written without moving the clock. The set was read at 1001.0, so at 1001.5 it still stands and
  // at 1002.0, one full second later, the file is looked at again.
  write_now(R"({"accounts": ["ash"]})");
  now_ += 0.5;
  EXPECT_TRUE(is_gm_account("birch")) << "within the second the set held stands";
  // Comparing shared pointers compares addresses, so this asks for the very same set and not just
  // an equal one.
  EXPECT_EQ(accounts(), held);
  now_ += 0.5;
  EXPECT_FALSE(is_gm_account("birch"));
  EXPECT_TRUE(is_gm_account("ash"));
}

TEST_F(GmAccountsTest, AFileThatDoesNotReadLeavesNoDeveloperAccounts) {
  test::LogCapture log;
  write(R"({"accounts": ["dev"]})");
  EXPECT_TRUE(is_gm_account("dev"));
  write("{broken");
  EXPECT_FALSE(is_gm_account("dev"));
  // Asked again at the same clock time: the failure is logged once per bad file here, not once per
  // question.
  EXPECT_FALSE(is_gm_account("dev"));
  EXPECT_EQ(log.lines().size(), 1u);
  EXPECT_TRUE(log.contains("gms.json unreadable", "ks2.gm"));
  // Valid JSON of the wrong shape: a text where a list belongs is not taken as a single account.
  write(R"({"accounts": "dev"})");
  EXPECT_FALSE(is_gm_account("dev"));
  write(R"({"names": ["Ash"]})");  // no developer accounts listed
  EXPECT_TRUE(accounts()->empty());
}

TEST_F(GmAccountsTest, DeveloperIdentitiesFollowTheFile) {
  const auto hex_of = [](std::string_view name) {
    const account::Identity id = account::derive_identity(name);
    return core::text::hex(std::string_view(reinterpret_cast<const char*>(id.data()), id.size()));
  };
  EXPECT_TRUE(identity_hexes().empty());
  write(R"({"accounts": ["  Dev ", "BOB", "", "   "]})");
  EXPECT_EQ(*accounts(), (std::set<std::string>{"bob", "dev"}));
  const std::shared_ptr<const std::set<std::string>> held = accounts();
  EXPECT_EQ(accounts(), held) << "an unchanged file hands out the same set";
  const std::string dev = hex_of("dev");
  // The identity is 68 bytes long, which makes 136 hex digits.
  EXPECT_EQ(dev.size(), 136u);
  EXPECT_TRUE(is_gm_identity(dev));
  EXPECT_TRUE(is_gm_identity(hex_of(" DEV ")));
  // Names are folded before the identity is derived, but the hex text itself is compared exactly,
  // so capital digits do not match.
  EXPECT_FALSE(is_gm_identity(core::text::upper(dev)));
  EXPECT_FALSE(is_gm_identity(""));
  write(R"({"accounts": ["bob"]})");
  EXPECT_FALSE(is_gm_identity(dev)) << "a name taken out stops counting without a restart";
  EXPECT_EQ(held->count("dev"), 1u) << "a set handed out is never changed";
}

TEST(GmCharacter, TheOneFoldOfASheetNumber) {
  const Json shaped_shape{{"file", 57}, {"until", 1e12}};
  // The cases run down the order of precedence: the gm flag beats a shape, a shape's file beats
  // the class, and a file of 0 counts as no shape and falls through to class, gender and reborn. A
  // record with none of these gives 1.
  const std::pair<Json, std::int64_t> cases[] = {
      {Json{{"gm", true}}, SPRITE},
      {Json{{"gm", true}, {"shape", shaped_shape}}, SPRITE},
      {Json{{"shape", shaped_shape}, {"class", 2}}, 57},
      {Json{{"shape", {{"file", 0}}}, {"class", 2}, {"gender", 1}, {"reborn", 1}}, 16},
      {Json{{"class", 2}, {"gender", 1}, {"reborn", 1}}, stats::sprite_file(2, 1, 1)},
      {Json::object(), 1},
  };
  for (const auto& [record, sheet] : cases) EXPECT_EQ(sprite_of(record), sheet) << record.dump();
}

TEST(GmCharacter, TheResistancePageShowsTheDevelopersFigures) {
  const stats::ResistanceRows base = stats::resistances(0);
  const stats::ResistanceRows dev = resistance_rows();
  ASSERT_EQ(dev.combat.size(), base.combat.size());
  ASSERT_EQ(dev.elements.size(), base.elements.size());
  // The combat rows that differ for a developer; rows not named here must keep the value of the
  // base page.
  const std::map<std::string, std::string> want{
      {"Drain Resistance", "150"}, {"Berserk Rate/Dmg", "100% 100"}, {"Critical Rate/Dmg", "100% 100"},
      {"Crit Resist", "150%"},     {"Combo Rate/Count", "100% 7"},   {"Counter Rate/Dmg", "100% 100"},
      {"Pierce Resist", "150"},    {"Death Resist", "150%"}};
  for (std::size_t i = 0; i < dev.combat.size(); ++i) {
    EXPECT_EQ(dev.combat[i].label, base.combat[i].label);
    const auto it = want.find(dev.combat[i].label);
    EXPECT_EQ(dev.combat[i].value, it == want.end() ? base.combat[i].value : it->second)
        << dev.combat[i].label;
  }
  for (std::size_t i = 0; i < dev.elements.size(); ++i) {
    EXPECT_EQ(dev.elements[i].label, base.elements[i].label);
    EXPECT_EQ(dev.elements[i].value, "150");
  }
}

}  // namespace
}  // namespace ks2::rules::gm
