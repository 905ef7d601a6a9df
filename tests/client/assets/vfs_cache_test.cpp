// The unpacked-member cache and prefetch.
#include <gtest/gtest.h>
#include <unistd.h>

#include <set>

#include "client/assets/vfs.h"
#include "client/platform/paths.h"
#include "core/error.h"
#include "core/files.h"
#include "tests/support/pack_writer.h"
#include "tests/support/temp_dir.h"

namespace ks2::client::assets::vfs {
namespace {

using test::PackWriter;
using test::ScopedEnv;
using test::TempDir;

// Tests the copies of larger compressed members that a PackFS keeps on disk, and the members it
// holds in memory ahead of a read. The fixture writes one pack into a temporary folder, points
// KS2_UNPACK_DIR at a sibling folder and mounts the pack. The tests then view, unpack or prefetch
// members and look at what is left in that folder. Cutting the pack short after a first access
// shows which answers still come from a copy or from memory. The helper below lists a folder's
// names, and yields an empty set when the folder cannot be opened.
std::set<std::string> folder_names(const fs::path& dir) {
  std::set<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) out.insert(e.path().filename().string());
  return out;
}

class CacheTest : public ::testing::Test {
 protected:
  // tmp has to be declared ahead of env, because members are built in declaration order and env's
  // value is computed from tmp. The folder is not created here, so a test can check that nothing
  // made it.
  CacheTest() : env("KS2_UNPACK_DIR", (tmp / "unpacked").string()) {}
  void SetUp() override {
    // The members sit on both sides of the choice to unpack: big and edge are compressed and long
    // enough, under is one byte short, small is five bytes, and stored.mp3 has big's bytes but is
    // written uncompressed.
    PackWriter()
        .add("npc/Big.mda", big)
        .add("npc/edge.mda", edge)
        .add("npc/under.mda", under)
        .add("npc/small.mda", "small")
        .add("music/stored.mp3", big, false)
        .write(tmp / "packs" / "Characters.pak");
    // The mount comes after the write, since a PackFS over a folder without packs throws.
    fs = std::make_shared<PackFS>(tmp / "packs");
  }
  // Takes the lower-cased key; at() throws for one that is not mounted. The name comes from the
  // directory entry alone, so it can be asked for before the copy exists and after the pack is
  // cut.
  fs::path copy_path(const std::string& key) const {
    return tmp / "unpacked" / unpacked_name(fs->files().at(key).entry);
  }
  // Cuts the pack short so that any read through it fails.
  void break_pack() const { fs::resize_file(tmp / "packs" / "Characters.pak", 10); }

  TempDir tmp;
  ScopedEnv env;
  std::string big = test::art_like_bytes(300000, 11);
  // Exactly at the limit, where a copy is still made; the next member is one byte below it and
  // gets none.
  std::string edge = test::art_like_bytes(UNPACK_MIN, 12);
  std::string under = test::art_like_bytes(UNPACK_MIN - 1, 13);
  // Shares its name with the fs namespace. A name in front of :: is looked up among namespaces and
  // types, so fs::exists and fs->view can stand in the same body.
  std::shared_ptr<PackFS> fs;
};

TEST(UnpackDir, Environment) {
  struct Case {
    std::optional<std::string> value;
    std::optional<fs::path> want;
  };
  // A fixed repo path makes the default folder predictable: /tree gives /tree/build/unpacked.
  paths::testing::set({.player_build = false, .repo = "/tree"});
  // The value is not trimmed, so " off" with its leading space is a folder name and does not
  // switch the cache off. An empty value counts as unset.
  for (const Case& c : std::vector<Case>{{"OFF", std::nullopt},
                                         {"Off", std::nullopt},
                                         {" off", fs::path(" off")},
                                         {"/x/cache", fs::path("/x/cache")},
                                         {"", fs::path("/tree/build/unpacked")},
                                         {std::nullopt, fs::path("/tree/build/unpacked")}}) {
    ScopedEnv env("KS2_UNPACK_DIR", c.value);
    EXPECT_EQ(unpack_dir(), c.want) << c.value.value_or("<unset>");
  }
  TempDir home;
  ScopedEnv unset("KS2_UNPACK_DIR", std::nullopt);
  // Both variables lead to the temporary home, so user_dir() stays out of the real one whichever
  // of them the platform reads.
  ScopedEnv lad("LOCALAPPDATA", home.path().string());
  ScopedEnv xdg("XDG_DATA_HOME", home.path().string());
  paths::testing::set({.player_build = true});
  EXPECT_EQ(unpack_dir(), paths::user_dir() / "unpacked");
  // The override is global and would otherwise reach the tests that run after this one.
  paths::testing::reset();
}

TEST(UnpackedName, Form) {
  zip::ZipEntry e;
  e.name = "npc/Npc026b.mda";
  e.crc32 = 0x0A1B2C3D;
  e.size = 300000;
  // The checksum is padded to eight lower-case hex digits, the size is decimal, and the slash of
  // the member's path becomes an underscore.
  EXPECT_EQ(unpacked_name(e), "0a1b2c3d-300000-npc_npc026b.mda");
  // The accented letter takes two bytes in UTF-8 but gives one underscore, so replacement goes by
  // character. The double underscore in the result is the slash followed by the first such letter.
  e.name = "map/a b/\xc3\xa9t\xc3\xa9-1_x.MAP";
  e.crc32 = 0;
  e.size = 0;
  EXPECT_EQ(unpacked_name(e), "00000000-0-map_a_b__t_-1_x.map");
  EXPECT_EQ(map_copy("/nonexistent", 0), std::nullopt);
}

TEST_F(CacheTest, ViewMapsBigLzmaMembersOnly) {
  struct Case {
    const char* key;
    const std::string* want;
    bool mapped;
  };
  std::string small = "small";
  for (const Case& c : std::vector<Case>{{"npc/big.mda", &big, true},
                                         {"npc/edge.mda", &edge, true},
                                         {"npc/under.mda", &under, false},
                                         {"npc/small.mda", &small, false},
                                         {"music/stored.mp3", &big, false}}) {
    Buffer b = fs->view(c.key);
    EXPECT_EQ(b.mapped(), c.mapped) << c.key;
    EXPECT_TRUE(b.chars() == *c.want) << c.key;
    // The copy's presence must agree with the mapping: a member served from memory leaves no file
    // behind.
    EXPECT_EQ(fs::exists(copy_path(c.key)), c.mapped) << c.key;
  }
  EXPECT_THROW(fs->view("npc"), core::NotFoundError);
  // A copy in place is mapped without touching the pack.
  break_pack();
  Buffer again = fs->view("npc/big.mda");
  EXPECT_TRUE(again.mapped());
  EXPECT_TRUE(again.chars() == big);
  // small has no copy, so this view has to go to the cut pack and fails.
  EXPECT_THROW(fs->view("npc/small.mda"), core::DecodeError);
}

TEST_F(CacheTest, ACopyInPlaceIsMappedWithoutASweep) {
  fs::create_directories(tmp / "unpacked");
  // Planted by hand under the right name with the right bytes, so view has nothing to store. The
  // sweep comes with a store, which is why the stale file written next survives.
  tmp.write("unpacked/" + copy_path("npc/big.mda").filename().string(), big);
  tmp.write("unpacked/00000000-1-gone.mda", "x");
  Buffer b = fs->view("npc/big.mda");
  EXPECT_TRUE(b.mapped());
  EXPECT_FALSE(fs->_swept());
  EXPECT_TRUE(fs::exists(tmp / "unpacked/00000000-1-gone.mda"));
}

TEST_F(CacheTest, BadCopiesAreReplaced) {
  fs::path path = copy_path("npc/big.mda");
  fs::create_directories(path.parent_path());
  // Wrong size, then right size with wrong bytes: both unpacked again.
  for (const std::string& junk : {std::string("short"), std::string(big.size(), 'j')}) {
    // A new mount for each round starts without anything an earlier one may remember about the
    // copy.
    auto fresh = std::make_shared<PackFS>(tmp / "packs");
    tmp.write("unpacked/" + path.filename().string(), junk);
    Buffer b = fresh->view("npc/big.mda");
    EXPECT_TRUE(b.mapped());
    EXPECT_TRUE(b.chars() == big);
    // The file itself must be put right, not just the buffer handed back.
    EXPECT_EQ(core::read_file(path), big);
  }
}

TEST_F(CacheTest, CacheOffOrUnwritable) {
  for (const char* setting : {"off", "file"}) {
    SCOPED_TRACE(setting);
    auto fresh = std::make_shared<PackFS>(tmp / "packs");
    // A plain file at the folder's path means that no folder can be made there, which stands for
    // an unwritable cache.
    fs::path blocker = tmp.write("blocker", "a file where the folder should be");
    ScopedEnv env(std::string("KS2_UNPACK_DIR"), std::string(setting) == "off" ? "off" : blocker.string());
    Buffer b = fresh->view("npc/big.mda");
    EXPECT_FALSE(b.mapped());
    EXPECT_TRUE(b.chars() == big);
    fresh->unpack_ahead("npc/big.mda");
    fresh->prefetch({"npc/big.mda", "npc/small.mda"});
    // Without a copy on disk, the big member is held in memory just as a small one is.
    EXPECT_TRUE(fresh->_ahead_holds("npc/big.mda"));
    EXPECT_TRUE(fresh->_ahead_holds("npc/small.mda"));
    EXPECT_FALSE(fresh->_ahead_holds("music/stored.mp3"));
  }
}

TEST_F(CacheTest, UnpackAheadMakesTheCopy) {
  // Too small, stored uncompressed and unknown: none of the three throws, and none even creates
  // the cache folder.
  fs->unpack_ahead("npc/small.mda");
  fs->unpack_ahead("music/stored.mp3");
  fs->unpack_ahead("no/such");
  EXPECT_FALSE(fs::exists(tmp / "unpacked"));
  fs->unpack_ahead("npc/big.mda");
  // The copy is complete when unpack_ahead returns, so it can be compared at once without waiting.
  EXPECT_EQ(core::read_file(copy_path("npc/big.mda")), big);
  break_pack();
  EXPECT_TRUE(fs->view("npc/big.mda").mapped());
  fs->unpack_ahead("npc/edge.mda");  // a damaged pack: quietly nothing
  EXPECT_FALSE(fs::exists(copy_path("npc/edge.mda")));
}

TEST_F(CacheTest, PrefetchHoldsSmallMembersOnce) {
  fs->prefetch({"npc/small.mda", "npc/big.mda", "npc/small.mda", "music/stored.mp3", "nothing"});
  // Five requests leave one member in memory: small is held once though named twice, big went to a
  // copy, the stored member is not held and the unknown key is skipped.
  EXPECT_EQ(fs->_ahead_size(), 1u);
  EXPECT_TRUE(fs::exists(copy_path("npc/big.mda")));
  break_pack();
  EXPECT_EQ(fs->read("npc/small.mda"), "small");               // served from memory
  EXPECT_THROW(fs->read("npc/small.mda"), core::DecodeError);  // the second read goes to the pack
  EXPECT_TRUE(fs->view("npc/big.mda").mapped());
}

TEST_F(CacheTest, APrefetchDropsWhatTheLastOneHeld) {
  fs->prefetch({"npc/small.mda"});
  EXPECT_TRUE(fs->_ahead_holds("npc/small.mda"));
  // Even a list without a single known key clears what the last call held.
  fs->prefetch({"unknown"});
  EXPECT_EQ(fs->_ahead_size(), 0u);
}

TEST_F(CacheTest, SweepTouchesOnlyItsOwnStaleFiles) {
  fs::path dir = tmp / "unpacked";
  // A temporary file carries the id of the process that wrote it. This one names the running test
  // and must stay; 999999999 is beyond any Linux process id, so the other counts as abandoned.
  std::string live_tmp = "0a1b2c3d-5-x.mda." + std::to_string(::getpid()) + ".1.tmp";
  std::string dead_tmp = "0a1b2c3d-5-x.mda.999999999.1.tmp";
  // Two of these go: the stale copy and the dead temporary file. The rest miss the form of a
  // copy's name, by having no checksum and size, nothing after the last dash, or upper-case hex
  // digits, or belong to a live process.
  for (const std::string& n :
       std::vector<std::string>{"notes.txt", "0a1b2c3d-5-stale.mda", "0a1b2c3d-5-", "0A1B2C3D-5-upper.mda",
                                live_tmp, dead_tmp, "foreign.tmp"}) {
    tmp.write("unpacked/" + n, "x");
  }
  fs::create_directories(dir / "0a1b2c3d-5-folder");
  // The name fits a stale copy, but neither links nor folders are removed, and the link's target
  // must survive as well.
  fs::create_symlink(tmp / "packs" / "Characters.pak", dir / "0a1b2c3d-5-link.mda");
  fs->view("npc/big.mda");  // the first store sweeps
  EXPECT_TRUE(fs->_swept());
  std::set<std::string> want = {"notes.txt",
                                "0a1b2c3d-5-",
                                "0A1B2C3D-5-upper.mda",
                                live_tmp,
                                "foreign.tmp",
                                "0a1b2c3d-5-folder",
                                "0a1b2c3d-5-link.mda",
                                copy_path("npc/big.mda").filename().string()};
  EXPECT_EQ(folder_names(dir), want);
  EXPECT_TRUE(fs::exists(tmp / "packs" / "Characters.pak"));
}

TEST_F(CacheTest, SweepRemovesCopiesOfHiddenMembers) {
  fs->view("npc/big.mda");
  std::string old_copy = copy_path("npc/big.mda").filename().string();
  PackWriter()
      .add("__pack__.json", R"({"hide":["npc/big.mda"]})", false)
      .write(tmp / "packs" / "Characters2.pak");
  auto next = std::make_shared<PackFS>(tmp / "packs");
  // Needs a member that has no copy yet: storing it sets off the new mount's sweep, which finds
  // that big's copy no longer belongs to a mounted member.
  next->view("npc/edge.mda");
  auto names = folder_names(tmp / "unpacked");
  EXPECT_FALSE(names.contains(old_copy));
  EXPECT_TRUE(names.contains(unpacked_name(next->files().at("npc/edge.mda").entry)));
}

// Background reads go by the mounted entry's offset: of two members with one name, the
// one that answers the path is the one unpacked, never its namesake.
TEST_F(CacheTest, DuplicateNamesDoNotCrossStore) {
  // Equal lengths and names that differ in case alone leave the checksum as the one part of the
  // copies' names that tells them apart.
  std::string first = test::art_like_bytes(UNPACK_MIN + 10, 21),
              second = test::art_like_bytes(UNPACK_MIN + 10, 22);
  // Within one pack the later entry answers a shared key, so both keys must give "second".
  PackWriter()
      .add("npc/Dup.mda", first)
      .add("npc/tiny.mda", "first")
      .add("npc/dup.mda", second)
      .add("NPC/TINY.mda", "second")
      .write(tmp / "dups" / "Characters.pak");
  PackFS p(tmp / "dups");
  p.unpack_ahead("npc/dup.mda");
  EXPECT_EQ(core::read_file(tmp / "unpacked" / unpacked_name(p.files().at("npc/dup.mda").entry)), second);
  p.prefetch({"npc/tiny.mda"});
  EXPECT_EQ(p.read("npc/tiny.mda"), "second");
  EXPECT_TRUE(p.view("npc/dup.mda").chars() == second);
}

TEST_F(CacheTest, StoreSurvivesALostRace) {
  fs::path dir = tmp / "unpacked";
  fs::path path = dir / "0a1b2c3d-3-x.mda";
  EXPECT_TRUE(fs->_store(dir, path, "one"));
  // A folder in the copy's place makes the rename fail: the store still counts as done
  // and leaves no temporary file.
  fs::path blocked = dir / "0a1b2c3d-3-y.mda";
  // The inner folder keeps the blocked path from being empty, so a rename cannot replace it.
  fs::create_directories(blocked / "inside");
  EXPECT_TRUE(fs->_store(dir, blocked, "two"));
  for (const auto& n : folder_names(dir)) EXPECT_FALSE(n.ends_with(".tmp")) << n;
  // Here the parent is a plain file and not even the temporary file can be written, which is the
  // case that returns false.
  EXPECT_FALSE(fs->_store(tmp.write("plainfile", "x"), tmp / "plainfile" / "c", "three"));
}

}  // namespace
}  // namespace ks2::client::assets::vfs
