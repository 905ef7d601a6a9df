#include "client/assets/zip.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <map>

#include "core/error.h"
#include "core/files.h"
#include "tests/support/pack_writer.h"
#include "tests/support/temp_dir.h"

namespace ks2::client::assets::zip {
namespace {

using test::PackMember;
using test::PackWriter;
using test::TempDir;

std::map<std::string, std::string> sample_files() {
  return {
      {"npc/Npc026b.mda", test::art_like_bytes(300000, 1)},
      {"npc/small.mda", test::art_like_bytes(1000, 2)},
      {"system/Head.MDA", test::art_like_bytes(70000, 3)},
      {"music/empty.mp3", ""},
      {"map/a b/Z\xc3\xa9ro.map", "zero"},
  };
}

// Archives made by 7-Zip, read back byte for byte.
TEST(ZipArchive, ReadsWhat7zWrites) {
  for (const char* method : {"LZMA", "Copy"}) {
    SCOPED_TRACE(method);
    TempDir tmp;
    auto files = sample_files();
    for (const auto& [name, data] : files) tmp.write(fs::path("src") / name, data);
    fs::path pak = tmp / "out.pak";
    std::string cmd = "cd '" + (tmp / "src").string() + "' && 7z a -tzip -mm=" + method + " '" +
                      pak.string() + "' npc system music map >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    auto archive = ZipArchive::open(pak);
    std::map<std::string, std::string> got;
    for (const ZipEntry& e : archive->entries()) {
      if (e.is_dir()) continue;
      // 7-Zip stores what would not shrink.
      if (e.size > 100) {
        EXPECT_EQ(e.method, std::string(method) == "LZMA" ? METHOD_LZMA : METHOD_STORED) << e.name;
      }
      got[e.name] = archive->read(e);
      EXPECT_EQ(ZipArchive::read_private(pak, e), got[e.name]);
    }
    EXPECT_EQ(got, files);
  }
}

TEST(ZipArchive, ReadsTheCornersOfTheFormat) {
  TempDir tmp;
  std::string big = test::art_like_bytes(200000, 9);
  for (bool zip64 : {false, true}) {
    SCOPED_TRACE(zip64);
    PackMember cp437{.name = "caf\x82.txt", .data = "x", .lzma = false, .utf8 = false};
    PackMember marker{.name = "m.bin", .data = big, .end_marker = true};
    PackWriter w;
    w.add_dir("npc").add("npc/a.mda", big).add(cp437).add(marker).add("npc/a.mda", "dup", false).add("e", "");
    w.zip64(zip64);
    auto archive = ZipArchive::open(w.write(tmp / "p.pak"));
    const auto& es = archive->entries();
    ASSERT_EQ(es.size(), 6u);
    EXPECT_EQ(archive->read(es[5]), "");  // an empty LZMA member
    EXPECT_TRUE(es[0].is_dir());
    EXPECT_EQ(es[2].name, "caf\u00e9.txt");
    EXPECT_EQ(archive->read(es[1]), big);
    EXPECT_EQ(archive->read(es[3]), big);
    // Two entries with one name are read by their own offsets.
    EXPECT_EQ(archive->read(es[4]), "dup");
    EXPECT_EQ(ZipArchive::read_private(archive->path(), es[4]), "dup");
    EXPECT_EQ(ZipArchive::read_private(archive->path(), es[1]), big);
  }
}

// Damaged members are refused with an error that names the pack and the member.
TEST(ZipArchive, RefusesDamagedMembers) {
  TempDir tmp;
  std::string data = test::art_like_bytes(5000, 4);
  struct Case {
    const char* what;
    PackMember member;
  };
  std::vector<Case> cases = {
      {"CRC-32 mismatch", {.name = "crc", .data = data, .crc = 1234}},
      {"CRC-32 mismatch", {.name = "crc-stored", .data = data, .lzma = false, .crc = 1}},
      {"runs past the declared size", {.name = "short", .data = data, .declared_size = 4000}},
      {"damaged or truncated", {.name = "long", .data = data, .declared_size = 6000}},
      {"sizes disagree", {.name = "stored", .data = data, .lzma = false, .declared_size = 6000}},
      {"unsupported compression method 8", {.name = "deflate", .data = data, .method = 8}},
      {"ratio is implausible", {.name = "bomb", .data = data, .declared_size = std::uint64_t{1} << 29}},
      {"too large", {.name = "huge", .data = data, .declared_size = std::uint64_t{1} << 31}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.member.name);
    fs::path pak = PackWriter().add(c.member).write(tmp / "bad.pak");
    auto archive = ZipArchive::open(pak);
    try {
      archive->read(archive->entries().at(0));
      ADD_FAILURE() << "read succeeded";
    } catch (const core::DecodeError& e) {
      std::string msg = e.what();
      EXPECT_NE(msg.find(c.what), std::string::npos) << msg;
      EXPECT_NE(msg.find(pak.string() + ": " + c.member.name), std::string::npos) << msg;
    }
    EXPECT_THROW(ZipArchive::read_private(pak, archive->entries().at(0)), core::DecodeError);
  }
}

TEST(ZipArchive, RefusesTruncatedArchives) {
  TempDir tmp;
  std::string whole = PackWriter().add("a", test::art_like_bytes(4000, 5)).add("b", "bee", false).bytes();
  auto entries = parse_directory(whole);
  ASSERT_EQ(entries.size(), 2u);
  // Cut anywhere in the directory or its end record: the directory does not parse.
  for (std::size_t cut : {std::size_t{0}, std::size_t{10}, whole.size() - 30, whole.size() - 1}) {
    EXPECT_THROW(parse_directory(std::string_view(whole).substr(0, cut)), core::DecodeError) << cut;
  }
  // A member cut short (its data truncated behind an intact directory).
  fs::path pak = tmp.write("t.pak", whole);
  auto archive = ZipArchive::open(pak);
  fs::resize_file(pak, 100);
  EXPECT_THROW(archive->read(archive->entries()[0]), core::DecodeError);
  // A missing pack or a file that is no archive names the path.
  EXPECT_THROW(ZipArchive::open(tmp / "none.pak"), core::NotFoundError);
  try {
    ZipArchive::open(tmp.write("junk.pak", std::string(100, 'j')));
    ADD_FAILURE();
  } catch (const core::DecodeError& e) {
    EXPECT_NE(std::string(e.what()).find("junk.pak"), std::string::npos);
  }
}

// Properties may name a dictionary of up to 4 GiB; a small member decodes without one.
TEST(ZipArchive, DictionaryIsBoundedByTheMember) {
  std::string data = test::art_like_bytes(3000, 8);
  std::string payload = test::zip_lzma(data);
  for (int i = 5; i < 9; ++i) payload[static_cast<std::size_t>(i)] = static_cast<char>(0xFF);
  ZipEntry e{.name = "m",
             .method = METHOD_LZMA,
             .crc32 = crc32(data),
             .compressed_size = payload.size(),
             .size = data.size()};
  EXPECT_EQ(decode_member(e, payload), data);
}

TEST(ZipArchive, EntryCountMustFitTheDirectory) {
  std::string whole = PackWriter().add("a", "x", false).bytes();
  // Claim 65000 entries in the end record.
  whole[whole.size() - 12] = static_cast<char>(0xE8);
  whole[whole.size() - 11] = static_cast<char>(0xFD);
  EXPECT_THROW(parse_directory(whole), core::DecodeError);
}

}  // namespace
}  // namespace ks2::client::assets::zip

namespace ks2::client::assets::zip {
namespace {

// Garbage that declares the largest member never makes the reader reserve it: the output
// grows only as the data decodes. Measured in a child process, whose peak memory is its
// own.
TEST(ZipMember, DamagedDataDoesNotReserveTheDeclaredSize) {
  std::string garbage(200000, '\0');
  garbage[0] = 9, garbage[1] = 20, garbage[2] = 5, garbage[3] = 0;  // version, 5 property bytes
  garbage[4] = 0x5D;                                                // lc/lp/pb
  garbage[6] = 0, garbage[7] = 0, garbage[8] = 0x10;                // a 1 MiB dictionary
  for (std::size_t i = 9; i < garbage.size(); ++i) garbage[i] = static_cast<char>((i * 7919) >> 3);
  ZipEntry e;
  e.name = "npc/huge.mda";
  e.method = METHOD_LZMA;
  e.compressed_size = garbage.size();
  e.size = MAX_MEMBER_SIZE;
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    rusage before{};
    ::getrusage(RUSAGE_SELF, &before);
    bool refused = false;
    try {
      decode_member(e, garbage);
    } catch (const core::DecodeError&) {
      refused = true;
    }
    rusage after{};
    ::getrusage(RUSAGE_SELF, &after);
    const long grown_kib = after.ru_maxrss - before.ru_maxrss;
    ::_exit(refused && grown_kib < 256 * 1024 ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
}  // namespace ks2::client::assets::zip
