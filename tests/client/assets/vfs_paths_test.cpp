// Pack paths: nodes, the two forms of art path, decoding from memory and the art root.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <thread>
#include <unordered_set>

#include "client/assets/vfs.h"
#include "client/platform/paths.h"
#include "core/bytes.h"
#include "core/error.h"
#include "tests/support/pack_writer.h"
#include "tests/support/temp_dir.h"

namespace ks2::client::assets::vfs {
namespace {

using test::PackWriter;
using test::ScopedEnv;
using test::TempDir;

// Tests paths into the packs, the type that holds either such a path or one on disk, the decoding
// of images and sounds, and the choice of the art root. The first fixture mounts one small pack,
// and its tests join names onto the root node. Lookups go by a lower-cased key while the caller's
// spelling is kept for display, so many checks pair two spellings of one path. The art root is
// kept between calls, so the last tests set the environment first and then call
// testing::reset_root before asking for it.
class PackNodeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The song's last byte, 0xE9, is a Latin-1 letter but not valid UTF-8 on its own; the text
    // tests depend on it.
    PackWriter()
        .add("npc/Npc026b.mda", "sheet")
        .add("npc/Zed.mda", "zed")
        .add("system/Head.MDA", "head")
        .add("music/a b.mp3", "caf\xe9", false)
        .write(tmp / "Characters.pak");
    fs = std::make_shared<PackFS>(tmp.path());
  }
  TempDir tmp;
  std::shared_ptr<PackFS> fs;
  // Makes a new node over the same mount at each call; such nodes compare equal.
  PackNode root() const { return PackNode(fs); }
};

TEST_F(PackNodeTest, JoiningAndNames) {
  // A backslash separates parts as a slash does, so this gives two parts and not one odd name.
  PackNode a = root() / "NPC\\npc026B.MDA";
  PackNode b = root() / "npc" / "Npc026b.mda";
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.hash(), b.hash());
  EXPECT_EQ(a.key(), "npc/npc026b.mda");
  EXPECT_EQ(a.name(), "npc026B.MDA");
  EXPECT_EQ(b.name(), "Npc026b.mda");
  EXPECT_EQ(a.str(), "pack:/NPC/npc026B.MDA");
  EXPECT_EQ(b.repr(), "PackNode('pack:/npc/Npc026b.mda')");
  // Empty and "." parts are dropped while joining, so doubled and trailing slashes make no
  // difference.
  EXPECT_EQ((root() / "a//b/./c/").parts(), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(root() / "", root());
  EXPECT_EQ(root() / "/" / ".", root());
  // ".." is kept as an ordinary part and not resolved. No member has such a part, so npc/../npc is
  // not a folder although npc is.
  PackNode up = root() / "..";
  EXPECT_EQ(up.key(), "..");
  EXPECT_FALSE(up.exists());
  EXPECT_FALSE((root() / "npc/../npc").is_dir());

  struct Case {
    const char* name;
    const char* stem;
    const char* suffix;
  };
  // The split is at the last dot, and only when something stands on both sides of it: "a.b.c"
  // gives "a.b" and ".c", while ".hidden" and "file." have no suffix.
  for (const Case& c : std::vector<Case>{{"a.b.c", "a.b", ".c"},
                                         {".hidden", ".hidden", ""},
                                         {"file.", "file.", ""},
                                         {"plain", "plain", ""},
                                         {"x.mda", "x", ".mda"}}) {
    PackNode n = root() / c.name;
    EXPECT_EQ(n.stem(), c.stem) << c.name;
    EXPECT_EQ(n.suffix(), c.suffix) << c.name;
  }
  EXPECT_EQ(b.with_suffix(".wav").str(), "pack:/npc/Npc026b.wav");
  EXPECT_EQ(b.with_suffix("").str(), "pack:/npc/Npc026b");
  // The root has no last part to change, so the suffix becomes a part of its own.
  EXPECT_EQ(root().with_suffix(".wav").parts(), std::vector<std::string>{".wav"});
  EXPECT_EQ(b.parent(), root() / "npc");
}

TEST_F(PackNodeTest, TheRoot) {
  PackNode r = root();
  EXPECT_EQ(r.name(), "");
  EXPECT_EQ(r.stem(), "");
  EXPECT_EQ(r.suffix(), "");
  // The root is its own parent, so a loop that walks upwards has to stop when the parent equals
  // the node.
  EXPECT_EQ(r.parent(), r);
  EXPECT_EQ(r.key(), "");
  EXPECT_EQ(r.str(), "pack:/");
  EXPECT_TRUE(r.is_dir());
  EXPECT_TRUE(r.exists());
  EXPECT_FALSE(r.is_file());
  std::vector<std::string> names;
  for (const auto& c : r.iterdir()) names.push_back(c.name());
  // Children come in the order in which the pack first names them; sorted, music would be first.
  EXPECT_EQ(names, (std::vector<std::string>{"npc", "system", "music"}));
}

TEST_F(PackNodeTest, EqualityAndHashing) {
  // A second mount of the same folder: equality asks for the same mount, while the hash leaves the
  // mount out. Equal hashes for unequal nodes are allowed and merely share a bucket.
  auto other = std::make_shared<PackFS>(tmp.path());
  PackNode a = root() / "npc";
  PackNode b = PackNode(other) / "npc";
  EXPECT_NE(a, b);
  EXPECT_EQ(a.hash(), b.hash());
  // Both print as pack:/npc, but a node and a disk path are never the same art path here.
  EXPECT_NE(ArtPath(a), ArtPath(fs::path("pack:/npc")));
  std::unordered_set<PackNode> set{a, root() / "NPC", b};
  // Three nodes go in; npc and NPC over one mount are a single entry, and b from the other mount
  // is the second.
  EXPECT_EQ(set.size(), 2u);
}

TEST_F(PackNodeTest, LookupsAndReads) {
  PackNode npc = root() / "NPC";
  std::vector<PackNode> kids = npc.iterdir();
  ASSERT_EQ(kids.size(), 2u);
  // The folder part keeps the caller's "NPC", while the child's own name comes from the pack's
  // spelling.
  EXPECT_EQ(kids[0].parts(), (std::vector<std::string>{"NPC", "Npc026b.mda"}));
  EXPECT_EQ(kids[1].str(), "pack:/NPC/Zed.mda");
  EXPECT_EQ(npc.iterdir(), kids);
  PackNode sheet = npc / "NPC026B.mda";
  EXPECT_TRUE(sheet.is_file());
  EXPECT_FALSE(sheet.is_dir());
  EXPECT_EQ(sheet.read_bytes(), "sheet");
  EXPECT_EQ(sheet.read_view().chars(), "sheet");
  EXPECT_EQ(sheet.stat().st_size, 5u);
  EXPECT_EQ(sheet.stat().mtime, 0.0);
  try {
    sheet.iterdir();
    ADD_FAILURE();
  } catch (const core::NotFoundError& e) {
    // iterdir reports the path as the caller spelled it. The stat error below uses the lower-cased
    // key instead, pack:/npc for a node joined as NPC.
    EXPECT_STREQ(e.what(), "pack:/NPC/NPC026B.mda");
  }
  try {
    npc.stat();
    ADD_FAILURE();
  } catch (const core::NotFoundError& e) {
    EXPECT_STREQ(e.what(), "pack:/npc");
  }
  PackNode song = root() / "music/A B.mp3";
  EXPECT_THROW(song.read_text(), core::DecodeError);
  // Latin-1 maps each byte to the code point of the same value, so 0xE9 becomes U+00E9 and
  // decoding cannot fail.
  EXPECT_EQ(song.read_text("latin-1"), "caf\u00e9");
  EXPECT_EQ(song.read_text("utf-8", "replace"), "caf\uFFFD");
  EXPECT_EQ(song.read_text("utf-8", "ignore"), "caf");
  // An unknown encoding or error mode is a ValueError, kept apart from the DecodeError for bad
  // bytes.
  EXPECT_THROW(song.read_text("klingon"), core::ValueError);
  EXPECT_THROW(song.read_text("utf-8", "loose"), core::ValueError);
}

TEST_F(PackNodeTest, ModuleFunctionsOnBothForms) {
  fs::path file = tmp.write("loose/file.bin", "loose");
  ArtPath p = file;
  EXPECT_EQ(read(p), "loose");
  EXPECT_EQ(read(file.string()), "loose");
  // A loose file is read into memory; the mapped copies are for pack members.
  EXPECT_FALSE(view(p).mapped());
  EXPECT_EQ(view(p).chars(), "loose");
  EXPECT_EQ(read(ArtPath(root()) / "npc/zed.mda"), "zed");
  EXPECT_THROW(read(tmp / "none"), core::NotFoundError);
  // Unpacking and prefetching plain paths does nothing.
  unpack_ahead(p);
  // The second path does not exist, and still nothing is thrown.
  prefetch({p, ArtPath(tmp / "none")});
  // Both forms walk and list alike.
  ArtPath folder = ArtPath(tmp.path()) / "loose";
  EXPECT_TRUE(folder.is_dir());
  EXPECT_EQ(folder.iterdir().size(), 1u);
  EXPECT_EQ((folder / "file.bin").stem(), "file");
  EXPECT_EQ((ArtPath(root()) / "npc/Zed.mda").suffix(), ".mda");
}

// A plain path answers the node's operations, by the same rule for stems and suffixes.
TEST_F(PackNodeTest, APlainPathAnswersTheNodesOperations) {
  // Four bytes, the size the table below expects, and again not valid UTF-8.
  tmp.write("loose/Notes.TXT", "caf\xe9");
  const ArtPath packed = ArtPath(root()) / "npc/Npc026b.mda";
  const ArtPath plain = ArtPath(tmp.path()) / "loose/Notes.TXT";
  struct Case {
    ArtPath path;
    std::string parent, renamed, repr;
    std::uint64_t size;
  };
  // One loop holds both forms to the same answers, so code that takes an ArtPath need not ask
  // which form it has.
  for (const Case& c : std::vector<Case>{
           {packed, "pack:/npc", "pack:/npc/Npc026b.wav", "PackNode('pack:/npc/Npc026b.mda')", 5},
           {plain, (tmp / "loose").string(), (tmp / "loose/Notes.wav").string(),
            "Path('" + (tmp / "loose/Notes.TXT").string() + "')", 4}}) {
    EXPECT_EQ(c.path.parent().str(), c.parent);
    EXPECT_TRUE(c.path.parent().is_dir());
    EXPECT_EQ(c.path.with_suffix(".wav").str(), c.renamed);
    EXPECT_EQ(c.path.repr(), c.repr);
    EXPECT_EQ(c.path.stat().st_size, c.size);
    // The parent is a folder, and stat answers for files alone in both forms.
    EXPECT_THROW(c.path.parent().stat(), core::NotFoundError);
  }
  EXPECT_EQ(plain.stem(), "Notes");
  EXPECT_EQ((ArtPath(tmp.path()) / ".hidden").suffix(), "");
  EXPECT_GT(plain.stat().mtime, 0.0);  // a file on disk has a time; a member never looks modified
  EXPECT_EQ(packed.stat().mtime, 0.0);
  // The name on disk is Notes.TXT, so on a case-sensitive disk this depends on the lookup that
  // ignores case.
  EXPECT_EQ((ArtPath(tmp.path()) / "loose/notes.txt").read_text("latin-1"), "caf\u00e9");
  EXPECT_THROW(plain.read_text(), core::DecodeError);
  // A quote gets a backslash and a control character is written as a hex escape, so the text stays
  // on one line.
  EXPECT_EQ((root() / "it's\x01").repr(), "PackNode('pack:/it\\'s\\x01')");
}

// The development folder answers names in any letter case, as the packs do.
TEST(DevelopmentFolder, LooksNamesUpWithoutRegardToCase) {
  TempDir tmp;
  tmp.write("art/System/Head.MDA", "head");
  ArtPath dev = ArtPath(tmp / "art");
  EXPECT_EQ(read(dev / "system/head.mda"), "head");
  EXPECT_TRUE((dev / "SYSTEM").is_dir());
  EXPECT_TRUE((dev / "system/HEAD.mda").is_file());
  EXPECT_FALSE((dev / "system/none.mda").exists());
  auto kids = (dev / "system").iterdir();
  ASSERT_EQ(kids.size(), 1u);
  // The listed folder keeps the spelling it was asked with, "system", while the child has its name
  // on disk.
  EXPECT_EQ(kids[0].str(), (tmp / "art" / "system" / "Head.MDA").string());
  // on_disk returns the real spelling of the whole path. When no match is found, as in the next
  // check, the given path comes back unchanged.
  EXPECT_EQ(on_disk(tmp / "art/system/head.mda"), tmp / "art/System/Head.MDA");
  EXPECT_EQ(on_disk(tmp / "art/nothing/x"), tmp / "art/nothing/x");
  EXPECT_THROW(read(dev / "system/none.mda"), core::NotFoundError);
}

// A tiny PCM WAVE file.
std::string wave_bytes() {
  core::ByteWriter w;
  std::string pcm(800, '\0');
  // The product wraps at 256, for example 7 * 37 = 259 gives 3, so the samples vary and are not
  // silence.
  for (std::size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<char>((i * 37) & 0xFF);
  // The RIFF size counts what follows its own eight bytes: 4 for WAVE, 24 for the format chunk, 8
  // for the data header and 800 of samples, 836 in all.
  w.bytes("RIFF").u32(static_cast<std::uint32_t>(36 + pcm.size())).bytes("WAVE");
  // PCM, one channel, 22050 samples a second of 16 bits: 2 bytes a sample make 44100 bytes a
  // second. The fields must agree with one another for the decoder.
  w.bytes("fmt ").u32(16).u16(1).u16(1).u32(22050).u32(44100).u16(2).u16(16);
  w.bytes("data").u32(static_cast<std::uint32_t>(pcm.size())).bytes(pcm);
  return w.take_string();
}

std::string image_bytes(bool jpg) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 5, 3, 32, SDL_PIXELFORMAT_RGBA32);
  SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 200, 10, 20, 255));
  // A memory stream cannot grow its buffer, so there must be room for the whole encoded picture in
  // advance; 5 by 3 pixels need far less than this.
  std::string out(65536, '\0');
  SDL_RWops* rw = SDL_RWFromMem(out.data(), static_cast<int>(out.size()));
  int rc = jpg ? IMG_SaveJPG_RW(s, rw, 0, 90) : IMG_SavePNG_RW(s, rw, 0);
  // The stream position is the encoded length. It has to be read before the stream is closed,
  // which is why the save calls pass 0 and leave rw open.
  out.resize(static_cast<std::size_t>(SDL_RWtell(rw)));
  SDL_RWclose(rw);
  SDL_FreeSurface(s);
  // Checked after the clean-up, so a failed save still frees the surface and the stream.
  EXPECT_EQ(rc, 0);
  return out;
}

TEST(LoadFromPacks, ImagesAndSounds) {
  // Headless: no sound card is needed to decode sounds.
  ScopedEnv audio("SDL_AUDIODRIVER", "dummy");
  // The driver variable is read when audio starts, so it has to be set before this call.
  ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO), 0) << SDL_GetError();
  // The mixer must be open before a sound is loaded, since chunks are converted to the device's
  // format.
  ASSERT_EQ(Mix_OpenAudio(22050, AUDIO_S16SYS, 1, 512), 0) << Mix_GetError();
  // Every chunk and surface below is released before the mixer closes and SDL quits.
  {
    TempDir tmp;
    std::string png = image_bytes(false), jpg = image_bytes(true), wav = wave_bytes();
    PackWriter()
        .add("system/c1meu005b.JPG", jpg, false)
        .add("system/pic.png", png)
        .add("system/nodot", png)
        .add("system/bad.png", "not an image")
        .add("efc/hit.wav", wav)
        .write(tmp / "Interface.pak");
    tmp.write("loose/pic.png", png);
    // The temporary pointer ends with this line, so the node itself has to keep the mount alive.
    PackNode r(std::make_shared<PackFS>(tmp.path()));
    // Covers a stored member, a name in another case, and a picture whose name has no suffix to
    // tell its type.
    for (const char* name : {"system/c1meu005b.JPG", "system/PIC.png", "system/nodot"}) {
      SurfacePtr s = load_image(r / name);
      ASSERT_TRUE(s) << name;
      EXPECT_EQ(s->w, 5);
      EXPECT_EQ(s->h, 3);
    }
    EXPECT_EQ(load_image(tmp / "loose/pic.png")->w, 5);
    // The member exists but its bytes are no picture, which is a DecodeError; the missing member
    // below is a NotFoundError.
    EXPECT_THROW(load_image(r / "system/bad.png"), core::DecodeError);
    EXPECT_THROW(load_image(r / "system/none.png"), core::NotFoundError);
    ChunkPtr c = load_sound(r / "efc/HIT.wav");
    ASSERT_TRUE(c);
    EXPECT_GT(c->alen, 0u);
    EXPECT_THROW(load_sound(r / "system/bad.png"), core::DecodeError);
  }
  Mix_CloseAudio();
  SDL_Quit();
}

class ArtRootTest : public ::testing::Test {
 protected:
  // Runs even when an ASSERT ends a test early, so neither the kept root nor the path override
  // reaches the next test.
  void TearDown() override {
    testing::reset_root();
    paths::testing::reset();
  }
};

TEST_F(ArtRootTest, DevelopmentFolderOrPacks) {
  TempDir tmp;
  {
    ScopedEnv env("KS2_PACK_DIR", std::nullopt);
    paths::testing::set({.player_build = false, .repo = tmp.path()});
    // Comes after the environment and the paths are set, because the next root() call makes the
    // choice and keeps it.
    testing::reset_root();
    EXPECT_FALSE(packed());
    ASSERT_TRUE(root().path());
    // The folder was never created: the development root is given without checking that it exists.
    EXPECT_EQ(*root().path(), tmp / "KS2 Installation");
    EXPECT_EQ(&root(), &root());
    EXPECT_EQ(missing_art(), tmp / "KS2 Installation");  // the screens say where they looked
  }
  // The inner block has ended by now, so its override is gone before this one takes effect.
  ScopedEnv env("KS2_PACK_DIR", (tmp / "Data").string());
  testing::reset_root();
  EXPECT_FALSE((root() / "npc" / "a.mda").exists());  // no packs yet: a run without art
  EXPECT_EQ(missing_art(), tmp / "Data");
  // No reset follows: a root that found no packs is not final, and the pack written here is found
  // by the next call.
  PackWriter().add("npc/a.mda", "a").write(tmp / "Data" / "Characters.pak");
  EXPECT_TRUE(packed());  // the next call tries again
  EXPECT_EQ(read(root() / "NPC/A.mda"), "a");
  EXPECT_EQ(missing_art(), std::nullopt);
}

TEST_F(ArtRootTest, OpenedOnceByConcurrentCallers) {
  TempDir tmp;
  PackWriter().add("npc/a.mda", "a").write(tmp / "Characters.pak");
  ScopedEnv env("KS2_PACK_DIR", tmp.path().string());
  testing::reset_root();
  // Each thread writes its own slot, so the vector needs no lock.
  std::vector<const ArtPath*> seen(8);
  {
    std::vector<std::jthread> threads;
    for (int i = 0; i < 8; ++i) threads.emplace_back([&, i] { seen[static_cast<std::size_t>(i)] = &root(); });
  }
  // Leaving the block above joined the threads, so all eight slots are filled. Equal addresses
  // show that the callers share one root object.
  for (const ArtPath* p : seen) EXPECT_EQ(p, seen[0]);
}

}  // namespace
}  // namespace ks2::client::assets::vfs
