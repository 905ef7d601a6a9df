#include "rules/gm.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "rules/chat/chat.h"
#include "tests/support/temp_dir.h"

namespace ks2::rules::gm {
namespace {

class GmAccountsTest : public ::testing::Test {
 protected:
  GmAccountsTest() : env_("KS2_GMS_PATH", (dir_ / "gms.json").string()) { chat::testing::reload_settings(); }
  ~GmAccountsTest() override { chat::testing::reload_settings(); }
  void write(const std::string& json) {
    dir_.write("gms.json", json);
    // A new stamp for every write, however fast the writes come.
    std::filesystem::last_write_time(dir_ / "gms.json", std::filesystem::file_time_type::clock::now() +
                                                            std::chrono::seconds(++writes_));
  }
  test::TempDir dir_;
  test::ScopedEnv env_;
  int writes_ = 0;
};

TEST_F(GmAccountsTest, ListedAccountsTrimmedAndInLowerCase) {
  EXPECT_FALSE(is_gm_account("dev"));  // no file: nobody
  write(R"({"names": ["Mod Ash"], "accounts": ["  DevOne ", "root", 7, ""]})");
  const std::pair<std::string, bool> cases[] = {
      {"devone", true}, {" DEVONE\t", true}, {"Root", true}, {"mod ash", false},
      {"7", false},     {"", false},         {"  ", false},  {"dev one", false},
  };
  for (const auto& [name, want] : cases) EXPECT_EQ(is_gm_account(name), want) << "'" << name << "'";
  write(R"({"accounts": ["birch"]})");
  EXPECT_FALSE(is_gm_account("devone"));
  EXPECT_TRUE(is_gm_account("Birch"));
}

TEST_F(GmAccountsTest, AFileThatDoesNotReadLeavesNoDeveloperAccounts) {
  test::LogCapture log;
  write(R"({"accounts": ["dev"]})");
  EXPECT_TRUE(is_gm_account("dev"));
  write("{broken");
  EXPECT_FALSE(is_gm_account("dev"));
  EXPECT_FALSE(is_gm_account("dev"));
  EXPECT_EQ(log.lines().size(), 1u);
  EXPECT_TRUE(log.contains("gms.json unreadable", "ks2.gm"));
  write(R"({"accounts": "dev"})");
  EXPECT_FALSE(is_gm_account("dev"));
  write(R"({"names": ["Ash"]})");  // no developer accounts listed
  EXPECT_TRUE(gm_accounts().empty());
}

}  // namespace
}  // namespace ks2::rules::gm
