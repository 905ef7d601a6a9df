#include "client/platform/paths.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace ks2::client::paths {
namespace {

class Paths : public ::testing::Test {
 protected:
  void TearDown() override { testing::reset(); }
  test::TempDir dir;
};

TEST_F(Paths, DevelopmentRunUsesTheTree) {
  testing::set({.player_build = false, .repo = dir / "tree"});
  test::ScopedEnv lad("LOCALAPPDATA", (dir / "lad").string());
  EXPECT_FALSE(player_build());
  EXPECT_EQ(bin_dir(), dir / "tree");
  EXPECT_EQ(install_root(), dir / "tree");
  EXPECT_EQ(user_dir(), dir / "tree" / "data");
  EXPECT_FALSE(fs::exists(dir / "tree"));  // never created
  EXPECT_FALSE(fs::exists(dir / "lad"));
}

TEST_F(Paths, TablesAreReadFromTheFolderTheEnvironmentNames) {
  testing::set({.player_build = false, .repo = dir / "tree"});
  {
    test::ScopedEnv unset(std::string(TABLE_DIR_ENV), std::nullopt);
    EXPECT_EQ(table_dir(), dir / "tree" / "data");
  }
  {
    test::ScopedEnv empty(std::string(TABLE_DIR_ENV), "");
    EXPECT_EQ(table_dir(), dir / "tree" / "data");
  }
  test::ScopedEnv named(std::string(TABLE_DIR_ENV), (dir / "world" / "data").string());
  EXPECT_EQ(table_dir(), dir / "world" / "data");
  EXPECT_EQ(user_dir(), dir / "tree" / "data");  // what the run writes stays in the tree
}

// The client's own pictures come from where the program runs, never from the tree it
// was built in.
TEST_F(Paths, TheClientsOwnPicturesAreReadFromTheProgramsFolder) {
  testing::set({.player_build = false, .repo = dir / "tree"});
  EXPECT_EQ(client_data_dir(), dir / "tree" / "client" / "assets" / "data");
  testing::set({.player_build = true, .repo = dir / "tree", .executable = dir / "game" / "Bin" / "ks2"});
  EXPECT_EQ(client_data_dir(), dir / "game" / "Bin" / "client" / "assets" / "data");
}

TEST_F(Paths, DefaultRepoIsTheSourceTree) {
  testing::reset();
  EXPECT_TRUE(fs::exists(repo() / "client" / "platform" / "paths.h"));
}

TEST_F(Paths, InstallRootIsTheParentOfABinFolderInAnyCase) {
  for (const char* folder : {"Bin", "bin", "BIN"}) {
    testing::set({.player_build = true, .executable = dir / "Game" / folder / "ks2"});
    EXPECT_EQ(bin_dir(), dir / "Game" / folder);
    EXPECT_EQ(install_root(), dir / "Game") << folder;
  }
  testing::set({.player_build = true, .executable = dir / "Game" / "ks2"});
  EXPECT_EQ(install_root(), dir / "Game");
}

TEST_F(Paths, PlayerUserFolderFollowsTheEnvironment) {
  testing::set({.player_build = true});
  {
    test::ScopedEnv lad("LOCALAPPDATA", (dir / "lad").string());
    EXPECT_EQ(user_dir(), dir / "lad" / "Kestrun II Thessil");
    EXPECT_TRUE(fs::is_directory(dir / "lad" / "Kestrun II Thessil"));
    fs::remove_all(dir / "lad");
    EXPECT_EQ(user_dir(), dir / "lad" / "Kestrun II Thessil");  // made anew
    EXPECT_TRUE(fs::is_directory(dir / "lad" / "Kestrun II Thessil"));
  }
  test::ScopedEnv lad("LOCALAPPDATA", std::string());
  {
    test::ScopedEnv xdg("XDG_DATA_HOME", (dir / "xdg").string());
    EXPECT_EQ(user_dir(), dir / "xdg" / "Kestrun II Thessil");
  }
  test::ScopedEnv xdg("XDG_DATA_HOME", std::nullopt);
  test::ScopedEnv home("HOME", (dir / "home").string());
  EXPECT_EQ(user_dir(), dir / "home" / ".local" / "share" / "Kestrun II Thessil");
}

TEST_F(Paths, UncreatableUserFolderStillAnswers) {
  testing::set({.player_build = true});
  dir.write("file", "x");
  test::ScopedEnv lad("LOCALAPPDATA", (dir / "file").string());  // a file where a folder must go
  EXPECT_EQ(user_dir(), dir / "file" / "Kestrun II Thessil");
}

}  // namespace
}  // namespace ks2::client::paths
