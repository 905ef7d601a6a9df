#include "client/platform/paths.h"

#include <gtest/gtest.h>

#include "client/platform/settings.h"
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

// The folder KS2_USER_DIR names (the second player's, say) is made the owner's alone, and
// narrowed to it when it was open to others.
TEST_F(Paths, TheNamedUserFolderIsTheOwnersAlone) {
  const fs::path user = dir / "state" / "second-player";
  test::ScopedEnv user_env(std::string(USER_DIR_ENV), user.string());
  EXPECT_EQ(user_dir(), user);
  EXPECT_EQ(fs::status(user).permissions() & fs::perms::all, fs::perms::owner_all);
  fs::permissions(user, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
  EXPECT_EQ(user_dir(), user);
  EXPECT_EQ(fs::status(user).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(Paths, UncreatableUserFolderStillAnswers) {
  testing::set({.player_build = true});
  dir.write("file", "x");
  test::ScopedEnv lad("LOCALAPPDATA", (dir / "file").string());  // a file where a folder must go
  EXPECT_EQ(user_dir(), dir / "file" / "Kestrun II Thessil");
}

// The install is the run's --install-dir, else the saved one, else the folder above Bin,
// taking the first that holds the packs; with none, the first tried stands.
TEST_F(Paths, TheInstallIsTheOptionThenTheSavedFolderThenTheProgramsOwn) {
  struct Case {
    const char* what;
    bool option;
    bool saved;
    std::vector<std::string> with_packs;  // of "option", "saved", "beside"
    std::string root;
    std::vector<std::string> looked;
  };
  const std::vector<Case> cases = {
      {"only the layout", false, false, {"beside"}, "beside", {"beside"}},
      {"nothing anywhere", false, false, {}, "beside", {"beside"}},
      {"the option wins", true, true, {"option", "saved", "beside"}, "option", {"option", "saved", "beside"}},
      {"an empty option folder", true, false, {"beside"}, "beside", {"option", "beside"}},
      {"the saved folder", false, true, {"saved", "beside"}, "saved", {"saved", "beside"}},
      {"a stale saved folder", false, true, {"beside"}, "beside", {"saved", "beside"}},
      {"nothing in any", true, true, {}, "option", {"option", "saved", "beside"}},
  };
  const fs::path user = dir / "user";
  test::ScopedEnv user_env(std::string(USER_DIR_ENV), user.string());
  for (const Case& c : cases) {
    const test::TempDir here;
    const auto folder = [&](const std::string& name) { return here / name; };
    fs::remove_all(user);
    testing::set({.player_build = true, .executable = here / "beside" / "bin" / "ks2"});
    for (const std::string& name : c.with_packs) fs::create_directories(folder(name) / "Data");
    if (c.saved) settings::update(core::Json{{std::string(INSTALL_DIR_SETTING), folder("saved").string()}});
    if (c.option) {
      choose_install_dir(folder("option"));
      // Choosing saves the option over the saved folder: put back what an earlier run left.
      settings::update(
          core::Json{{std::string(INSTALL_DIR_SETTING), c.saved ? folder("saved").string() : ""}});
    }
    const InstallLookup found = find_install();
    EXPECT_EQ(found.root, folder(c.root)) << c.what;
    EXPECT_EQ(install_root(), folder(c.root)) << c.what;
    std::vector<fs::path> looked;
    for (const std::string& name : c.looked) looked.push_back(folder(name));
    EXPECT_EQ(found.looked, looked) << c.what;
  }
}

// Given once, the folder is kept for the runs after, made absolute against the folder the
// program was started in.
TEST_F(Paths, AnInstallFolderGivenOnceIsSavedForLaterRuns) {
  test::ScopedEnv user_env(std::string(USER_DIR_ENV), (dir / "user").string());
  fs::create_directories(dir / "games" / "ks2" / "Data");
  const fs::path was = fs::current_path();
  fs::current_path(dir / "games");
  testing::set({.player_build = true, .executable = dir / "usr" / "bin" / "ks2"});
  choose_install_dir("ks2/");
  fs::current_path(was);
  const core::Json saved = settings::load();
  ASSERT_TRUE(saved.contains(std::string(INSTALL_DIR_SETTING)));
  EXPECT_EQ(fs::path(saved[std::string(INSTALL_DIR_SETTING)].get<std::string>()), dir / "games" / "ks2");
  testing::set({.player_build = true, .executable = dir / "usr" / "bin" / "ks2"});  // the next run
  EXPECT_EQ(install_root(), dir / "games" / "ks2");
  choose_install_dir("");  // refused: the saved folder stays
  EXPECT_EQ(install_root(), dir / "games" / "ks2");
}

}  // namespace
}  // namespace ks2::client::paths
