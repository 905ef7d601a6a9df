/*
 * Seals strings with protect, opens them with unprotect and watches the key file both depend on.
 * That file is the only state between calls: the first protect makes it, later ones reuse it, and
 * unprotect reads it but never creates or repairs it. A blob that does not open gives an empty
 * result, while a key or folder that cannot be used makes protect throw.
 */
#include "client/platform/protect.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <thread>
#include <vector>

#include "client/platform/private_dir.h"
#include "core/error.h"
#include "core/files.h"
#include "tests/support/user_env.h"

namespace ks2::client::platform {
namespace {

// The mask drops the file type, so 0100600 comes out as 0600. A failed stat is recorded and gives
// 0, as the structure starts zeroed; an ASSERT could not be used in a function that returns a
// value.
unsigned mode_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 0777;
}

class Protect : public ::testing::Test {
 protected:
  // Built anew for each test, so each starts with no key.
  test::IsolatedUser user;
};

TEST_F(Protect, RoundTripsAnyBytes) {
  // The explicit length of 4 keeps the zero byte and what follows it, where a plain literal would
  // end after the "a".
  const std::vector<std::string> plains = {"", "t0ken", std::string("a\0b\xff", 4), std::string(4096, 'x')};
  for (const std::string& plain : plains) {
    std::string blob = protect(plain);
    ASSERT_EQ(blob.size(), 1 + PROTECT_NONCE_LEN + plain.size() + PROTECT_TAG_LEN);
    EXPECT_EQ(static_cast<unsigned char>(blob[0]), PROTECT_VERSION);
    // Shorter texts are left out, as one byte can easily turn up in the sealed bytes by chance.
    if (plain.size() >= 4) {
      EXPECT_EQ(blob.find(plain.substr(0, 4)), std::string::npos);  // not in the clear
    }
    EXPECT_EQ(unprotect(blob), plain);
  }
  EXPECT_NE(protect("same"), protect("same"));  // a fresh nonce each time
}

TEST_F(Protect, KeyFileIsPrivateAndMadeOnce) {
  EXPECT_EQ(protect_key_path(), user.config() / "Kestrun II Thessil" / "protect.key");
  EXPECT_FALSE(fs::exists(protect_key_path()));
  std::string blob = protect("secret");
  ASSERT_TRUE(fs::exists(protect_key_path()));
  EXPECT_EQ(fs::file_size(protect_key_path()), PROTECT_KEY_LEN);
  EXPECT_EQ(mode_of(protect_key_path()), 0600u);
  EXPECT_EQ(mode_of(protect_key_path().parent_path()), 0700u);
  std::string key = core::read_file(protect_key_path());
  protect("again");
  // A new key here would leave the first blob impossible to open.
  EXPECT_EQ(core::read_file(protect_key_path()), key);
  // Nothing but the key is left in the folder (no temporary files).
  EXPECT_EQ(std::distance(fs::directory_iterator(protect_key_path().parent_path()), fs::directory_iterator()),
            1);
}

TEST_F(Protect, ExistingOpenFolderIsNarrowed) {
  fs::path dir = app_config_dir();
  fs::create_directories(dir);
  fs::permissions(dir, fs::perms(0755));
  protect("x");
  EXPECT_EQ(mode_of(dir), 0700u);
}

TEST_F(Protect, BlobsThatDoNotOpenGiveNothing) {
  EXPECT_EQ(unprotect(std::string(64, '\x01')), std::nullopt);  // no key yet
  EXPECT_FALSE(fs::exists(protect_key_path()));                 // and none is made
  const std::string blob = protect("the token");
  // Covers each shorter length, from the empty string to one byte missing.
  for (std::size_t n = 0; n < blob.size(); ++n) {
    EXPECT_EQ(unprotect(blob.substr(0, n)), std::nullopt) << "truncated to " << n;
  }
  for (std::size_t i = 0; i < blob.size(); ++i) {
    std::string bad = blob;
    // Flipping one bit always changes the byte. The loop passes through the version, nonce, sealed
    // text and tag, so a change in any of them must be refused.
    bad[i] = static_cast<char>(bad[i] ^ 0x20);
    EXPECT_EQ(unprotect(bad), std::nullopt) << "byte " << i << " changed";
  }
  EXPECT_EQ(unprotect(blob + "x"), std::nullopt);
  // Another user's key (or a key made anew) opens nothing of the old one's.
  fs::remove(protect_key_path());
  // With its file gone, protect makes a new key, and the old blob gives nothing instead of an
  // error.
  protect("new key");
  EXPECT_EQ(unprotect(blob), std::nullopt);
}

TEST_F(Protect, DamagedKeyIsReplacedOnlyWhenSealing) {
  fs::create_directories(protect_key_path().parent_path());
  core::write_atomic(protect_key_path(), "short", {.mode = 0600});
  EXPECT_EQ(unprotect(std::string(40, '\x01')), std::nullopt);
  EXPECT_EQ(core::read_file(protect_key_path()), "short");
  // Sealing may replace a key of the wrong length, since such a key can open nothing.
  std::string blob = protect("v");
  EXPECT_EQ(fs::file_size(protect_key_path()), PROTECT_KEY_LEN);
  EXPECT_EQ(unprotect(blob), "v");
}

TEST_F(Protect, UnreadableKeyIsAFailureNotAReplacement) {
  if (::geteuid() == 0) {
    GTEST_SKIP() << "root reads every file";
  }
  protect("x");
  std::string key = core::read_file(protect_key_path());
  fs::permissions(protect_key_path(), fs::perms::none);
  // A key that cannot be read may still be good: replacing it would lose all that was sealed with
  // it, so protect must throw.
  EXPECT_THROW(protect("y"), core::Error);
  fs::permissions(protect_key_path(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(core::read_file(protect_key_path()), key);
}

TEST_F(Protect, FolderThatCannotBeMadeIsAnError) {
  user.dir().write("config", "a file where the folder goes");
  EXPECT_THROW(protect("x"), core::Error);
}

TEST_F(Protect, ConcurrentFirstUsesAgreeOnOneKey) {
  constexpr int kWriters = 8;
  // Sized in advance, so each thread writes to its own element and the vector never moves.
  std::vector<std::string> blobs(kWriters);
  {
    // The threads join when this vector goes out of scope, so the blobs are complete before they
    // are read below.
    std::vector<std::jthread> threads;
    for (int i = 0; i < kWriters; ++i) {
      threads.emplace_back(
          [&blobs, i] { blobs[static_cast<std::size_t>(i)] = protect("value " + std::to_string(i)); });
    }
  }
  for (int i = 0; i < kWriters; ++i) {
    // If two threads had sealed with different keys, the blobs of the one whose key was not kept
    // would fail to open.
    EXPECT_EQ(unprotect(blobs[static_cast<std::size_t>(i)]), "value " + std::to_string(i));
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(protect_key_path().parent_path()), fs::directory_iterator()),
            1);
}

}  // namespace
}  // namespace ks2::client::platform
