// The pack namespace: finding packs, mount order, overlays, hide lists and reads.
#include "client/assets/vfs.h"

#include <gtest/gtest.h>

#include <map>

#include "client/platform/paths.h"
#include "core/error.h"
#include "tests/support/pack_writer.h"
#include "tests/support/temp_dir.h"

namespace ks2::client::assets::vfs {
namespace {

using test::PackWriter;
using test::ScopedEnv;
using test::TempDir;

std::string listing(const PackFS& p, const std::string& key) {
  auto it = p.dirs().find(key);
  if (it == p.dirs().end()) return "<none>";
  std::string out;
  for (const auto& [lower, stored] : it->second.items()) out += (out.empty() ? "" : ",") + stored;
  return out;
}

TEST(PackNames, OverlaysAndBases) {
  struct Case {
    const char* stem;
    std::optional<std::string> base;
  };
  // An overlay is a known base name followed by a single 2, in exact case. Extra is not a known
  // base, and cutting one 2 from Characters22 leaves Characters2, which is an overlay and not a
  // base.
  for (const Case& c : std::vector<Case>{{"Characters2", "Characters"},
                                         {"Music2", "Music"},
                                         {"Characters", std::nullopt},
                                         {"characters2", std::nullopt},
                                         {"Extra2", std::nullopt},
                                         {"2", std::nullopt},
                                         {"Characters22", std::nullopt}}) {
    EXPECT_EQ(base_of(c.stem), c.base) << c.stem;
    // Where a base is found, overlay_name must lead back to the same stem.
    if (c.base) {
      EXPECT_EQ(overlay_name(*c.base), c.stem);
    }
  }
  EXPECT_EQ(overlay_name("Characters"), "Characters2");
  // Slashes at either end are dropped and the rest is lower-cased.
  EXPECT_EQ(key_of("/NPC/Old.mda/"), "npc/old.mda");
  // Lower-casing reaches beyond ASCII: the bytes C3 89 become C3 A9.
  EXPECT_EQ(key_of("Npc/\xc3\x89T\xc3\x89.mda"), "npc/\xc3\xa9t\xc3\xa9.mda");
}

TEST(PackDir, EnvironmentDevelopmentAndPlayerBuild) {
  TempDir tmp;
  {
    ScopedEnv env("KS2_PACK_DIR", tmp.path().string());
    EXPECT_EQ(pack_dir(), tmp.path());
  }
  // An empty value counts as unset, so from here on the kind of build decides.
  ScopedEnv empty("KS2_PACK_DIR", "");
  paths::testing::set({.player_build = false});
  EXPECT_FALSE(player_build());
  // A development build has no pack folder of its own, and nullopt says so.
  EXPECT_EQ(pack_dir(), std::nullopt);
  // The executable may lie in a bin folder or directly in the game folder; both lead to game/Data.
  paths::testing::set({.player_build = true, .executable = tmp / "game" / "bin" / "ks2"});
  EXPECT_TRUE(player_build());
  EXPECT_EQ(pack_dir(), tmp / "game" / "Data");
  paths::testing::set({.player_build = true, .executable = tmp / "game" / "ks2"});
  EXPECT_EQ(pack_dir(), tmp / "game" / "Data");
  paths::testing::reset();
}

TEST(PackFS, NeedsPacks) {
  TempDir tmp;
  tmp.write("Data/readme.txt", "x");
  // A good pack one level down does not count, since the search does not enter subfolders.
  tmp.write("Data/sub/Music.pak", PackWriter().add("music/a.mp3", "a", false).bytes());
  for (const fs::path& folder : {tmp / "Data", tmp / "missing"}) {
    try {
      PackFS p(folder);
      ADD_FAILURE();
    } catch (const core::NotFoundError& e) {
      // A folder without packs and a missing folder give the same error, naming the folder.
      EXPECT_EQ(std::string(e.what()), "no .pak files in " + folder.string());
    }
  }
}

TEST(PackFS, MountsStrangersAndEmptyPacks) {
  TempDir tmp;
  // Extra is neither a base nor an overlay, so its hide list is not obeyed and top.txt stays. The
  // list itself is still kept out of the files.
  PackWriter()
      .add("top.txt", "t", false)
      .add("__pack__.json", R"({"hide":["top.txt"]})", false)
      .write(tmp / "Extra.pak");
  // The suffix is matched in upper case too, and a pack without members still counts as an
  // archive.
  PackWriter().write(tmp / "Empty.PAK");
  PackFS p(tmp.path());
  EXPECT_EQ(p.read("top.txt"), "t");
  EXPECT_EQ(listing(p, ""), "top.txt");
  EXPECT_FALSE(p.files().contains("__pack__.json"));
  EXPECT_EQ(p.archives().size(), 2u);

  TempDir empty;
  PackWriter().write(empty / "Maps.pak");
  PackFS e(empty.path());
  EXPECT_EQ(listing(e, ""), "");
  EXPECT_TRUE(e.files().empty());
}

TEST(PackFS, OverlaysWinAndKeepTheFirstSpelling) {
  TempDir tmp;
  PackWriter()
      .add_dir("npc")
      .add("npc/Npc026b.mda", "base")
      .add("npc/Other.mda", "o")
      .write(tmp / "Characters.pak");
  PackWriter().add("npc/NPC026B.mda", "overlay").add("NPC/New.mda", "n").write(tmp / "Characters2.pak");
  PackFS p(tmp.path());
  EXPECT_EQ(p.read("npc/npc026b.mda"), "overlay");
  // The overlay's bytes answer the read, but the name keeps the spelling and the place it got from
  // the first pack. New.mda joins the same folder at the end, although its pack spelled the folder
  // NPC.
  EXPECT_EQ(listing(p, "npc"), "Npc026b.mda,Other.mda,New.mda");
  EXPECT_EQ(listing(p, ""), "npc");
}

TEST(PackFS, MountOrderDecidesWhichPackAnswers) {
  TempDir tmp;
  // Base packs and strangers by name, then overlays; later wins.
  PackWriter().add("x/a", "interface").write(tmp / "Interface.pak");
  PackWriter().add("x/a", "extra").add("x/b", "extra").write(tmp / "Extra.pak");
  PackWriter().add("x/b", "characters2").write(tmp / "Characters2.pak");
  PackWriter().add("x/c", "first", false).add("X/C", "second", false).write(tmp / "Effects.pak");
  PackFS p(tmp.path());
  // Both Extra and Interface hold x/a. Neither is an overlay, so they mount by name and Interface,
  // the later one, wins.
  EXPECT_EQ(p.read("x/a"), "interface");
  EXPECT_EQ(p.read("x/b"), "characters2");
  EXPECT_EQ(p.read("x/c"), "second");  // a later directory entry wins within one pack
  std::vector<std::string> order;
  for (const auto& a : p.archives()) order.push_back(a->path().filename().string());
  // Characters2 would be first by name but mounts last as an overlay, although no Characters.pak
  // is present: the name alone decides.
  EXPECT_EQ(order,
            (std::vector<std::string>{"Effects.pak", "Extra.pak", "Interface.pak", "Characters2.pak"}));
}

TEST(PackFS, HideLists) {
  struct Case {
    const char* name;
    std::string hide;
    std::vector<std::string> gone;  // keys no longer files
    std::vector<std::string> kept;  // keys still files
    std::string root_listing;
    std::string winter_listing;
  };
  // Broken JSON, a top level that is not an object, and a null list hide nothing, and the pack
  // still mounts. In a list with stray numbers and nulls, the strings are still obeyed.
  std::vector<Case> cases = {
      {"leading slash and case",
       R"({"hide":["/NPC/Old.mda"]})",
       {"npc/old.mda"},
       {"npc/keep.mda"},
       "npc,winter",
       "zone1,z2.map"},
      {"last file of a folder",
       R"({"hide":["winter/zone1/a.map"]})",
       {"winter/zone1/a.map"},
       {"winter/z2.map"},
       "npc,winter",
       "z2.map"},
      {"emptied ancestors go",
       R"({"hide":["winter/zone1/a.map","winter/z2.map"]})",
       {"winter/z2.map"},
       {"npc/old.mda"},
       "npc",
       "<none>"},
      {"a folder hides nothing",
       R"({"hide":["npc", "nothing/here"]})",
       {},
       {"npc/old.mda", "npc/keep.mda"},
       "npc,winter",
       "zone1,z2.map"},
      {"its own member",
       R"({"hide":["npc/mine.mda"]})",
       {"npc/mine.mda"},
       {"npc/old.mda"},
       "npc,winter",
       "zone1,z2.map"},
      {"malformed", R"({"hide":[)", {}, {"npc/old.mda"}, "npc,winter", "zone1,z2.map"},
      {"not an object", R"(["npc/old.mda"])", {}, {"npc/old.mda"}, "npc,winter", "zone1,z2.map"},
      {"null hide", R"({"hide":null,"x":1})", {}, {"npc/old.mda"}, "npc,winter", "zone1,z2.map"},
      {"odd elements",
       R"({"hide":[1,"npc/old.mda",null]})",
       {"npc/old.mda"},
       {"npc/keep.mda"},
       "npc,winter",
       "zone1,z2.map"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh folder for each case, so one hide list cannot affect the next.
    TempDir tmp;
    PackWriter()
        .add("npc/old.mda", "old")
        .add("npc/keep.mda", "keep")
        .add("winter/zone1/a.map", "a")
        .add("winter/z2.map", "z")
        .write(tmp / "Characters.pak");
    // The overlay has a member of its own beside the list, which shows that the list applies to
    // its own pack as well as to the one below.
    PackWriter()
        .add("npc/mine.mda", "mine")
        .add("__pack__.json", c.hide, false)
        .write(tmp / "Characters2.pak");
    PackFS p(tmp.path());
    for (const auto& k : c.gone) EXPECT_FALSE(p.files().contains(k)) << k;
    for (const auto& k : c.kept) EXPECT_TRUE(p.files().contains(k)) << k;
    EXPECT_EQ(listing(p, ""), c.root_listing);
    EXPECT_EQ(listing(p, "winter"), c.winter_listing);
    EXPECT_FALSE(p.files().contains("__pack__.json"));
  }
}

TEST(PackFS, InfoMemberRules) {
  TempDir tmp;
  // In a base pack the hide list is neither mounted nor obeyed; a lower-case overlay
  // name is a stranger (mounted after its base by name), whose hide list is ignored.
  PackWriter().add("a", "a").add("__pack__.json", R"({"hide":["a"]})", false).write(tmp / "Characters.pak");
  PackWriter()
      .add("a", "stranger")
      .add("__pack__.json", R"({"hide":["a"]})", false)
      .add("sub/__pack__.json", "{}", false)
      .add("__PACK__.json", "{}", false)
      .write(tmp / "characters2.pak");
  PackFS p(tmp.path());
  // Lower-case letters sort after capitals, so characters2.pak mounts after Characters.pak and its
  // member wins. Had its own hide list been obeyed, the key would be gone.
  EXPECT_EQ(p.read("a"), "stranger");
  EXPECT_TRUE(p.files().contains("sub/__pack__.json"));
  // "__PACK__.json" is an ordinary member (its key is the lower-cased name); the two
  // exact "__pack__.json" members are not.
  ASSERT_TRUE(p.files().contains("__pack__.json"));
  // The key is lower-cased while the entry keeps the stored spelling, which shows which of the
  // members was mounted.
  EXPECT_EQ(p.files().at("__pack__.json").entry.name, "__PACK__.json");
  EXPECT_EQ(listing(p, ""), "a,sub,__PACK__.json");
}

TEST(PackFS, ReadErrors) {
  TempDir tmp;
  // The second member is written with a checksum of 7 that does not fit its data, so mounting
  // succeeds and the fault appears when it is read.
  PackWriter()
      .add("npc/a.mda", "a")
      .add({.name = "npc/bad.mda", .data = "data", .crc = 7})
      .write(tmp / "Characters.pak");
  PackFS p(tmp.path());
  try {
    p.read("npc");
    ADD_FAILURE();
  } catch (const core::NotFoundError& e) {
    // Reading a folder fails like reading an unknown name, and the message is the path in its
    // pack: form.
    EXPECT_STREQ(e.what(), "pack:/npc");
  }
  EXPECT_THROW(p.size("npc"), core::NotFoundError);
  EXPECT_EQ(p.size("npc/a.mda"), 1u);
  EXPECT_THROW(p.read("npc/bad.mda"), core::DecodeError);
  EXPECT_EQ(p.read("npc/a.mda"), "a");  // the lock was released
}

TEST(PackFS, ADamagedPackIsLeftOutAloneAndNamedOnce) {
  TempDir tmp;
  PackWriter().add("npc/a.mda", "a").write(tmp / "Characters.pak");
  PackWriter().add("npc/b.mda", "b").write(tmp / "Characters2.pak");
  PackWriter().add("music/m.mp3", "m").write(tmp / "Music.pak");
  // Three kinds of damage: text that was never an archive, a pack cut to 30 bytes, which loses the
  // directory that a zip keeps at its end, and an empty file.
  const std::map<std::string, std::string> damaged = {
      {"Maps.pak", "this is no zip archive at all, not even close to one"},
      {"Effects.pak", PackWriter().add("ani/x.ani", "xyz").bytes().substr(0, 30)},
      {"Sounds.pak", ""},
  };
  for (const auto& [name, bytes] : damaged) tmp.write(name, bytes);
  // Capturing starts before the first mount, as the warnings are expected there and not at the
  // second.
  test::LogCapture log;
  // The second opening meets the same damaged files but must not name them again, so the memory of
  // what was reported outlives a single PackFS.
  for (int opening = 0; opening < 2; ++opening) {
    PackFS p(tmp.path());
    // Six files lie in the folder; the three good ones mount, and the overlay among them still
    // works.
    EXPECT_EQ(p.archives().size(), 3u);
    EXPECT_EQ(p.read("npc/a.mda"), "a");
    EXPECT_EQ(p.read("npc/b.mda"), "b");
    EXPECT_EQ(p.read("music/m.mp3"), "m");
  }
  for (const auto& [name, bytes] : damaged) {
    std::size_t named = 0;
    // Looks for the full path together with the start of the reason, so the summary line checked
    // below is not counted.
    for (const auto& line : log.lines())
      if (line.text.find((tmp / name).string() + ": the pack cannot be opened") != std::string::npos) ++named;
    EXPECT_EQ(named, 1u) << name << ": named once, with its reason, over both openings";
  }
  EXPECT_TRUE(log.contains("3 damaged left out", "ks2.vfs"));

  TempDir all_bad;
  all_bad.write("Maps.pak", "no zip");
  all_bad.write("Music.pak", "no zip either");
  try {
    PackFS p(all_bad.path());
    ADD_FAILURE();
  } catch (const core::DecodeError& e) {
    // Packs were found but none opened: a DecodeError with their number, unlike the NotFoundError
    // for a folder that has none.
    EXPECT_EQ(std::string(e.what()),
              "none of the 2 packs in " + all_bad.path().string() + " could be opened");
  }
}

}  // namespace
}  // namespace ks2::client::assets::vfs

namespace ks2::client::assets::vfs {
namespace {

// Packs that do not mount leave the run without art and say why, once, naming the pack.
TEST(ArtRoot, PacksThatDoNotMountGiveAnEmptyRootAndOneWarning) {
  TempDir tmp;
  tmp.write("empty/readme.txt", "no packs here");
  tmp.write("damaged/Interface.pak", "not a zip archive");
  // The first 30 bytes of a real pack: it begins like an archive but lacks the directory at the
  // end.
  tmp.write("truncated/Interface.pak", PackWriter().add("system/a.bmp", "abc").bytes().substr(0, 30));
  struct Case {
    fs::path folder;
    std::string named;
  };
  // The warning must name what a player would look for: the folder when it holds no packs, the
  // pack file when that one is damaged.
  const std::vector<Case> cases = {
      {tmp / "missing", (tmp / "missing").string()},
      {tmp / "empty", (tmp / "empty").string()},
      {tmp / "damaged", (tmp / "damaged" / "Interface.pak").string()},
      {tmp / "truncated", (tmp / "truncated" / "Interface.pak").string()},
  };
  for (const Case& c : cases) {
    ScopedEnv env("KS2_PACK_DIR", c.folder.string());
    // The root is kept between calls, so it is dropped after the environment changes and before
    // root() is asked again.
    testing::reset_root();
    test::LogCapture log;
    const ArtPath* r = nullptr;
    ASSERT_NO_THROW(r = &root()) << c.folder;
    // The empty root is still of the packed form, so callers can join names onto it and simply
    // find nothing there.
    ASSERT_NE(r->node(), nullptr);
    EXPECT_TRUE(r->is_dir());
    EXPECT_FALSE((*r / "system" / "a.bmp").exists());
    EXPECT_EQ(&root(), r);  // tried again on the next call, without a second warning
    std::size_t warnings = 0;
    for (const auto& line : log.lines()) {
      // Level and path are both matched, so other lines that mention the folder do not add to the
      // count.
      if (line.level == "warning" && line.text.find(c.named) != std::string::npos) ++warnings;
    }
    EXPECT_EQ(warnings, 1u) << c.folder;
  }
  // Drops the root made for the last case, whose folder goes away with this test.
  testing::reset_root();
}

}  // namespace
}  // namespace ks2::client::assets::vfs
