/*
 * Checks how the device id is built and how its install part survives between runs. The id is a
 * hash of the machine id, a dot, and a hash of an install id held in two copies, an id file and a
 * per-user registry value. A valid file copy wins, a valid registry copy repairs a bad file, and a
 * new id is made when neither is usable. The finished id is cached for the run, so tests call
 * testing_reset to begin another run within one process.
 */
#include "client/net/device.h"

#include <gtest/gtest.h>

#include "client/platform/paths.h"
#include "client/platform/registry.h"
#include "core/crypto.h"
#include "core/files.h"
#include "tests/support/user_env.h"

namespace ks2::client::net::device {
namespace {

constexpr const char* kSalt = "qz7-orlentu-hashkp-k5|";
// Two different ids in the stored form, 32 lower-case hexadecimal digits, so a test can tell which
// copy was taken.
const std::string kFileId = "0123456789abcdef0123456789abcdef";
const std::string kRegId = "fedcba9876543210fedcba9876543210";

// Computes the expected half apart from _hash: the first 32 hexadecimal digits of a SHA-256. The
// caller passes the value already trimmed and lower-cased, so a slip in that preparation shows as
// a mismatch.
std::string half(const std::string& kind, const std::string& prepared) {
  return core::crypto::sha256_hex(std::string(kSalt) + kind + "|" + prepared).substr(0, 32);
}

class Device : public ::testing::Test {
 protected:
  // Without the reset, an id cached by an earlier test would be returned and the stores set up
  // here would not be read.
  void SetUp() override { testing_reset(); }
  void TearDown() override { testing_reset(); }

  fs::path id_file() const { return user.local_app_data() / "Kestrun II Thessil" / "device.id"; }
  void put_file(const std::string& bytes) const {
    fs::create_directories(id_file().parent_path());
    core::write_atomic(id_file(), bytes);
  }
  std::optional<std::string> file() const { return core::try_read_file(id_file()); }
  static void put_reg(const std::string& value) {
    ASSERT_TRUE(platform::write_user_value(REG_KEY, REG_VALUE, value));
  }
  static std::optional<std::string> reg() { return platform::read_user_value(REG_KEY, REG_VALUE); }
  void put_machine(const std::string& text) const { user.dir().write(user.machine_id().filename(), text); }

  test::IsolatedUser user;
};

TEST_F(Device, ConstantsAndHash) {
  EXPECT_EQ(GAME_NAME, "Kestrun II Thessil");
  EXPECT_EQ(SALT, kSalt);
  EXPECT_EQ(SALT.size(), 22u);
  EXPECT_EQ(PART_HEX, 32u);
  EXPECT_EQ(REG_KEY, "Software\\Kestrun II Thessil");
  EXPECT_EQ(_hash("machine", "  ABC-Def\n"), half("machine", "abc-def"));
  // The kind is part of the hashed text, so equal machine and install values still give different
  // halves.
  EXPECT_NE(_hash("machine", "abc"), _hash("install", "abc"));
  EXPECT_EQ(_hash("install", ""), half("install", ""));
  EXPECT_EQ(_hash("x", "\xc3\x89t\xc3\xa9"), half("x", "\xc3\xa9t\xc3\xa9"));  // Unicode lower case
}

TEST_F(Device, IdIsBothHalvesJoinedByADot) {
  put_machine("  4C4C4544-0042-3510 \n");
  put_file(kFileId);
  put_reg(kFileId);
  std::string id = device_id();
  EXPECT_EQ(id, half("machine", "4c4c4544-0042-3510") + "." + half("install", kFileId));
  // 32 digits, the dot and 32 digits make 65.
  EXPECT_EQ(id.size(), 65u);
  EXPECT_EQ(_id_file(), id_file());
  EXPECT_EQ(_machine_guid(), "4C4C4544-0042-3510");
}

TEST_F(Device, NoMachineIdLeavesTheMachineHalfEmpty) {
  put_file(kFileId);
  // Blank text counts as no machine id. The half is then left empty instead of being a hash of the
  // empty string, and the dot stays.
  for (const char* guid : {"", " \n"}) {
    testing_reset();
    put_machine(guid);
    EXPECT_EQ(device_id(), "." + half("install", kFileId)) << "'" << guid << "'";
  }
  testing_reset();
  fs::remove(user.machine_id());
  EXPECT_EQ(device_id(), "." + half("install", kFileId));
}

TEST_F(Device, OverrideStandsInForTheIdInADevelopmentRun) {
  // A malformed file would be repaired if the stores were consulted, so finding it unchanged shows
  // that the override skips them. An override that is set but empty gives an empty id.
  put_file("not an id");
  for (auto [value, want] :
       {std::pair<const char*, const char*>{"  Posing-AS-Another \t", "posing-as-another"}, {"", ""}}) {
    testing_reset();
    test::ScopedEnv env("KS2_DEVICE_ID", value);
    EXPECT_EQ(device_id(), want);
    EXPECT_EQ(file(), "not an id");  // neither copy is read or written
    EXPECT_EQ(reg(), std::nullopt);
  }
}

TEST_F(Device, PlayerBuildIgnoresTheOverride) {
  paths::testing::set({.player_build = true, .repo = user.tree()});
  test::ScopedEnv env("KS2_DEVICE_ID", "posing");
  put_file(kFileId);
  EXPECT_EQ(device_id(), "." + half("install", kFileId));
}

TEST_F(Device, FileCopyInAnyCaseIsTakenAndNotRewritten) {
  put_file("0123456789ABCDEF0123456789ABCDEF\n");
  put_reg(kRegId);
  // The digits are compared after trimming and lower-casing, so the file counts as valid and keeps
  // its bytes, while the differing registry copy is replaced with the normal form.
  EXPECT_EQ(_install_id(), kFileId);
  EXPECT_EQ(file(), "0123456789ABCDEF0123456789ABCDEF\n");
  EXPECT_EQ(reg(), kFileId);
  // A per-user copy that differs only in case and blanks is not rewritten either.
  put_reg("  0123456789ABCDEF0123456789ABCDEF ");
  EXPECT_EQ(_install_id(), kFileId);
  EXPECT_EQ(reg(), "  0123456789ABCDEF0123456789ABCDEF ");
}

TEST_F(Device, MalformedFileCopyIsRepairedFromTheOtherCopy) {
  const std::string malformed[] = {
      kFileId.substr(0, 31),        // 31 digits
      kFileId.substr(0, 31) + "g",  // not a hexadecimal digit
      kFileId + "0",                // 33 digits
      kFileId.substr(0, 16) + " " + kFileId.substr(16),
      kFileId + "\xc3\xa9",      // a byte outside ASCII after the digits
      "\xef\xbb\xbf" + kFileId,  // a byte-order mark
      std::string(2000, '0'),    // far too long
      "",
  };
  // Each round puts the registry copy back and expects it to be both returned and written over the
  // bad file.
  for (const std::string& bad : malformed) {
    put_file(bad);
    put_reg(kRegId);
    EXPECT_EQ(_install_id(), kRegId) << bad;
    EXPECT_EQ(file(), kRegId) << bad;
  }
}

TEST_F(Device, NonAsciiIdFileDoesNotEmptyTheWholeRun) {
  put_machine("guid");
  // Neither copy is usable here, so a new install id is made and written to both; the machine half
  // must still be present.
  put_file("\xff\xfe" + kFileId);
  std::string id = device_id();
  ASSERT_EQ(id.size(), 65u);
  std::string install = *file();
  EXPECT_EQ(install.size(), 32u);
  EXPECT_EQ(reg(), install);
  EXPECT_EQ(id, half("machine", "guid") + "." + half("install", install));
}

TEST_F(Device, FileCopyWinsWhenBothAreValid) {
  put_file(kFileId);
  put_reg(kRegId);
  EXPECT_EQ(_install_id(), kFileId);
  EXPECT_EQ(reg(), kFileId);
  EXPECT_EQ(_read_reg(), kFileId);
  EXPECT_EQ(_read_file(), kFileId);
}

TEST_F(Device, NewIdIsMadeOnceAndCachedForTheRun) {
  std::string id = device_id();
  // With no machine id the result is the dot and 32 digits, 33 in all.
  ASSERT_EQ(id.size(), 33u);
  std::string install = *file();
  EXPECT_EQ(install.size(), 32u);
  EXPECT_EQ(install.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(reg(), install);
  EXPECT_EQ(id, "." + half("install", install));

  // The stores changed or gone: the run keeps its id and touches neither store.
  fs::remove(id_file());
  fs::remove(platform::registry_path());
  put_machine("now there is one");
  EXPECT_EQ(device_id(), id);
  EXPECT_FALSE(fs::exists(id_file()));
  EXPECT_FALSE(fs::exists(platform::registry_path()));
}

TEST_F(Device, RegistryCopyRestoresAnUnwritableIdFileOnALaterRun) {
  // A plain file in the place of the folder makes saving the id file fail, which leaves the
  // registry as the only copy.
  user.dir().write(id_file().parent_path().lexically_relative(user.dir().path()),
                   "a file where the folder goes");
  std::string first = device_id();
  ASSERT_EQ(first.size(), 33u);
  std::string install = *reg();

  testing_reset();
  // Clearing the way lets the second run write the file again from the registry copy, giving the
  // same id as before.
  fs::remove(id_file().parent_path());
  EXPECT_EQ(device_id(), first);
  EXPECT_EQ(file(), install);
}

TEST_F(Device, FileCopyRestoresAnUnwritableRegistryOnALaterRun) {
  // The same trick on the registry side: only the id file can be saved in the first run.
  user.dir().write("config", "a file where the folder goes");
  std::string first = device_id();
  std::string install = *file();
  testing_reset();
  fs::remove(user.config());
  EXPECT_EQ(device_id(), first);
  EXPECT_EQ(reg(), install);
}

TEST_F(Device, NeitherCopyWritableMakesANewInstallHalfEachRun) {
  // With both places blocked nothing outlasts the reset, so each run makes its own install id.
  user.dir().write("config", "x");
  user.dir().write("localappdata", "x");
  std::string first = device_id();
  testing_reset();
  std::string second = device_id();
  EXPECT_EQ(first.size(), 33u);
  EXPECT_EQ(second.size(), 33u);
  EXPECT_NE(first, second);
}

}  // namespace
}  // namespace ks2::client::net::device
