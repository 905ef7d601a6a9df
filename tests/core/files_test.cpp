/*
 * Runs the file helpers against real temporary folders: reading, replacing a file whole through a
 * temporary beside it, clearing leftovers, injected write faults and change stamps. Many of the
 * write tests put down an old file, write over it, then check both the content and the folder's
 * listing, so a stray temporary fails the test as surely as a wrong byte.
 */
#include "core/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>
#include <vector>

#include "core/error.h"
#include "core/files_pieces.h"
#include "tests/support/temp_dir.h"

namespace ks2::core {
namespace {

// Sorted, because directory_iterator promises no order; dot files are listed too, which is how a
// leftover temporary shows.
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(ReadFile, ReportsMissingAndFolders) {
  test::TempDir dir;
  // The explicit length 3 keeps the zero byte; built from the bare literal, the string would end
  // after "x".
  EXPECT_EQ(read_file(dir.write("a.bin", std::string("x\0y", 3))), std::string("x\0y", 3));
  EXPECT_THROW(read_file(dir / "none"), NotFoundError);
  try {
    read_file(dir.path());
    FAIL();
  } catch (const IoError& e) {
    EXPECT_EQ(e.code(), EISDIR);
  }
  EXPECT_FALSE(try_read_file(dir / "none").has_value());
}

TEST(WriteAtomic, CreatesFoldersReplacesAndLeavesNoTemporary) {
  test::TempDir dir;
  fs::path target = dir / "sub" / "deeper" / "file.json";
  write_atomic(target, "one");
  write_atomic(target, "two");
  EXPECT_EQ(read_file(target), "two");
  EXPECT_EQ(names_in(target.parent_path()), (std::vector<std::string>{"file.json"}));
}

TEST(WriteAtomic, ModeForSecrets) {
  test::TempDir dir;
  fs::path target = dir / "secret";
  write_atomic(target, "k", {.mode = 0600});
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(WriteAtomic, FailureKeepsTargetAndLeavesNoTemporary) {
  if (::geteuid() == 0) {
    GTEST_SKIP() << "root ignores folder permissions";
  }
  test::TempDir dir;
  fs::path target = dir / "ro" / "file";
  write_atomic(target, "old");
  // Without owner write no entry can be made in the folder, yet its files stay readable. Full
  // rights come back below before the folder is listed and cleaned up.
  fs::permissions(target.parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_THROW(write_atomic(target, "new"), IoError);
  fs::permissions(target.parent_path(), fs::perms::owner_all);
  EXPECT_EQ(read_file(target), "old");
  EXPECT_EQ(names_in(target.parent_path()), (std::vector<std::string>{"file"}));
}

TEST(WriteAtomic, FailedRenameRemovesTheTemporary) {
  test::TempDir dir;
  // A file cannot be renamed over a folder, so this write fails at its last step, when the
  // temporary already exists.
  fs::create_directories(dir / "target_is_a_folder" / "child");
  EXPECT_THROW(write_atomic(dir / "target_is_a_folder", "x"), IoError);
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"target_is_a_folder"}));
}

TEST(WriteAtomic, ConcurrentWritersNeverShowAHalfFile) {
  test::TempDir dir;
  fs::path target = dir / "shared";
  // Different letters and lengths make a cut or mixed file equal to neither string.
  const std::string a(200000, 'a'), b(300000, 'b');
  // The target must exist before the reader starts: read_file throws on a missing file, and an
  // exception leaving a thread ends the process.
  write_atomic(target, a);
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  std::thread reader([&] {
    while (!stop) {
      std::string s = read_file(target);
      if (s != a && s != b) ++bad;
    }
  });
  std::vector<std::thread> writers;
  for (int w = 0; w < 4; ++w) {
    writers.emplace_back([&, w] {
      for (int i = 0; i < 25; ++i) write_atomic(target, (w + i) % 2 ? a : b, {.sync = false});
    });
  }
  for (auto& t : writers) t.join();
  // Set only after the writers are joined, so the reader keeps checking for as long as they write.
  stop = true;
  reader.join();
  EXPECT_EQ(bad.load(), 0);
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"shared"}));
}

TEST(WriteAtomic, LeftoversOfAKilledWriteAreRemovedAndNothingElse) {
  test::TempDir dir;
  const fs::path target = dir.write("box.json", "old");
  std::string left;
  // The hook looks into the folder while the temporary exists and notes its name. The write then
  // finishes, so that name is free to be put back below as a leftover.
  write_atomic(target, "new", {.sync = false, .on_step = [&](WriteStep s) {
                                 if (s != WriteStep::TempCreated) return;
                                 for (const auto& e : fs::directory_iterator(dir.path()))
                                   if (e.path().filename() != "box.json") left = e.path().filename().string();
                               }});
  // The name is a dot, the target's name, a dot and six characters: 10 + 6 = 16 here.
  ASSERT_EQ(left.size(), std::string(".box.json.").size() + 6) << left;
  // Near misses that must survive: endings of five characters instead of six, another target's
  // temporary, and a name without the leading dot.
  const std::vector<std::string> kept{"box.json", ".box.json.kept1", ".box.json.12345", ".other.json.abcdef",
                                      "box.json.bad-20260101T000000Z"};
  for (const std::string& name : kept)
    if (name != "box.json") dir.write(name, "x");
  dir.write(left, "half");
  dir.write(".box.json.Zz09aB", "half");
  // The two are the recreated temporary and the made-up Zz09aB, which has the same shape.
  EXPECT_EQ(remove_write_leftovers(target), 2u);
  std::vector<std::string> now;
  for (const auto& e : fs::directory_iterator(dir.path())) now.push_back(e.path().filename().string());
  std::sort(now.begin(), now.end());
  std::vector<std::string> want = kept;
  std::sort(want.begin(), want.end());
  EXPECT_EQ(now, want);
  EXPECT_EQ(read_file(target), "new");
}

TEST(WriteFault, FailsEveryWriteUnderItsFolderAndNoOther) {
  test::TempDir dir;
  const fs::path inside = dir.write("state/store.json", "old");
  const fs::path outside = dir / "other.json";
  {
    // The fault lasts for this scope only; the same write to the same file succeeds after the
    // closing brace.
    WriteFault full(dir / "state", ENOSPC);
    try {
      write_atomic(inside, "new");
      ADD_FAILURE() << "the write went through";
    } catch (const IoError& e) {
      EXPECT_EQ(e.code(), ENOSPC);
    }
    EXPECT_EQ(read_file(inside), "old");
    EXPECT_EQ(names_in(dir / "state"), std::vector<std::string>{"store.json"});
    const int fd = ::open(inside.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // Cleared first, so the ENOSPC checked below can only come from write_some.
    errno = 0;
    EXPECT_EQ(write_some(fd, inside, "x", 1), -1);
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_EQ(sync_data(fd, inside), -1);
    ::close(fd);
    EXPECT_EQ(read_file(inside), "old");
    write_atomic(outside, "elsewhere");  // another folder takes writes
  }
  write_atomic(inside, "new");
  EXPECT_EQ(read_file(inside), "new");
  EXPECT_EQ(read_file(outside), "elsewhere");
}

// More pieces than one writev takes, empty ones among them: the file is their join; under
// a folder that takes no writes, nothing changes.
TEST(WriteAtomic, PiecesAreWrittenInOrderAsOneFile) {
  test::TempDir dir;
  const fs::path target = dir.write("state/store.json", "old");
  std::vector<std::string> texts;
  // Every seventh text is empty, 429 of the 3000. The 2571 left still exceed the 1024 pieces Linux
  // takes in one writev.
  for (int i = 0; i < 3000; ++i) texts.push_back(i % 7 == 0 ? "" : std::to_string(i) + ",");
  // The views point into texts, which must stay unchanged until the last write.
  const std::vector<std::string_view> pieces(texts.begin(), texts.end());
  {
    WriteFault full(dir / "state", ENOSPC);
    EXPECT_THROW(write_atomic_pieces(target, pieces), IoError);
    EXPECT_EQ(read_file(target), "old");
    EXPECT_EQ(names_in(dir / "state"), std::vector<std::string>{"store.json"});
  }
  write_atomic_pieces(target, pieces);
  std::string joined;
  for (const std::string& t : texts) joined += t;
  EXPECT_EQ(read_file(target), joined);
  EXPECT_EQ(names_in(dir / "state"), std::vector<std::string>{"store.json"});
}

TEST(FileStamp, ChangesWithContent) {
  test::TempDir dir;
  EXPECT_FALSE(file_stamp(dir / "none").has_value());
  fs::path p = dir.write("f", "abc");
  auto s1 = file_stamp(p);
  ASSERT_TRUE(s1);
  EXPECT_EQ(s1->size, 3);
  // The size goes from 3 to 6, so the stamps differ even if both writes fall within one tick of
  // the file clock.
  write_atomic(p, "abcdef");
  auto s2 = file_stamp(p);
  ASSERT_TRUE(s2);
  EXPECT_NE(*s1, *s2);
}

}  // namespace
}  // namespace ks2::core
