/*
 * Checks the machine identifier read from a text file and the string values kept under a key and a
 * name in one JSON file. The fixture's IsolatedUser supplies the folder in which those paths
 * resolve, so the tests can plant, damage or block the files themselves. Reads report a missing or
 * unusable file as an empty result, while writes answer true or false.
 */
#include "client/platform/registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/files.h"
#include "core/json.h"
#include "tests/support/user_env.h"

namespace ks2::client::platform {
namespace {

class Registry : public ::testing::Test {
 protected:
  test::IsolatedUser user;
};

TEST_F(Registry, MachineGuidIsTheTrimmedMachineId) {
  EXPECT_EQ(machine_id_path(), user.machine_id());
  struct Case {
    const char* name;
    std::optional<std::string> content;  // nothing: no file
    std::string want;
  };
  // Blanks are cut at both ends, so "  \tABC \r\n" gives "ABC". An overlong file gives nothing at
  // all instead of its first characters.
  const Case cases[] = {
      {"plain", "0123456789abcdef0123456789abcdef\n", "0123456789abcdef0123456789abcdef"},
      {"blanks", "  \tABC \r\n", "ABC"},
      {"empty", "", ""},
      {"only blanks", " \n", ""},
      {"missing", std::nullopt, ""},
      {"far too long", std::string(10000, 'a'), ""},
  };
  for (const Case& c : cases) {
    // Without this removal the "missing" case would still find the file of the case before it.
    fs::remove(user.machine_id());
    if (c.content) user.dir().write(user.machine_id().filename(), *c.content);
    EXPECT_EQ(machine_guid(), c.want) << c.name;
  }
  fs::remove(user.machine_id());
  // The path exists here but cannot be read as a file, so an existence check alone would not do.
  fs::create_directory(user.machine_id());
  EXPECT_EQ(machine_guid(), "") << "a folder";
}

TEST_F(Registry, DefaultMachineIdIsTheSystemOne) {
  testing::set_machine_id_path(std::nullopt);
  EXPECT_EQ(machine_id_path(), fs::path("/etc/machine-id"));
}

TEST_F(Registry, ValuesAreKeptInAPrivateFile) {
  EXPECT_EQ(registry_path(), user.config() / "Kestrun II Thessil" / "registry.json");
  // Reading must not create the file, which the next check confirms.
  EXPECT_EQ(read_user_value("Software\\Game", "Id"), std::nullopt);
  EXPECT_FALSE(fs::exists(registry_path()));

  ASSERT_TRUE(write_user_value("Software\\Game", "Id", "one"));
  ASSERT_TRUE(write_user_value("Software\\Other", "X", "\xe4\xb8\xad"));
  ASSERT_TRUE(write_user_value("Software\\Game", "Second", "two"));
  EXPECT_EQ(read_user_value("Software\\Game", "Id"), "one");
  EXPECT_EQ(read_user_value("Software\\Other", "X"), "\xe4\xb8\xad");
  EXPECT_EQ(read_user_value("Software\\Game", "Missing"), std::nullopt);
  EXPECT_EQ(read_user_value("Software\\Missing", "Id"), std::nullopt);

  struct stat st {};
  ASSERT_EQ(::stat(registry_path().c_str(), &st), 0);
  // The mask drops the file type bits that st_mode also carries.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(registry_path().parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(core::read_file(registry_path()),
            "{\n"
            "  \"Software\\\\Game\": {\n"
            "    \"Id\": \"one\",\n"
            "    \"Second\": \"two\"\n"
            "  },\n"
            "  \"Software\\\\Other\": {\n"
            "    \"X\": \"\\u4e2d\"\n"
            "  }\n"
            "}\n");
}

TEST_F(Registry, NamesMatchInAnyCaseAndKeepTheirFirstSpelling) {
  ASSERT_TRUE(write_user_value("Software\\Game", "DeviceId", "a"));
  EXPECT_EQ(read_user_value("SOFTWARE\\game", "deviceid"), "a");
  // This has to find the existing entry; a case-sensitive match would add a second key beside the
  // first.
  ASSERT_TRUE(write_user_value("software\\GAME", "DEVICEID", "b"));
  EXPECT_EQ(read_user_value("Software\\Game", "DeviceId"), "b");
  core::Json doc = core::read_json_file(registry_path());
  EXPECT_EQ(doc, core::Json::parse(R"({"Software\\Game": {"DeviceId": "b"}})"));
}

TEST_F(Registry, DamagedFileReadsAsEmptyAndIsReplaced) {
  // In order: a syntax error, a wrong top-level type, a key that holds no object, a value that is
  // no string, and a byte-order mark.
  const char* damaged[] = {"{not json", "[1, 2]", R"({"Software\\Game": "text"})",
                           R"({"Software\\Game": {"Id": 7}})", "\xef\xbb\xbf{}"};
  for (const char* text : damaged) {
    fs::create_directories(registry_path().parent_path());
    core::write_atomic(registry_path(), text);
    EXPECT_EQ(read_user_value("Software\\Game", "Id"), std::nullopt) << text;
    ASSERT_TRUE(write_user_value("Software\\Game", "Id", "v")) << text;
    EXPECT_EQ(read_user_value("Software\\Game", "Id"), "v") << text;
  }
}

TEST_F(Registry, UnwritableFolderFailsQuietly) {
  // A directory cannot be made beneath a regular file, even by root, so the failure does not
  // depend on permission bits.
  user.dir().write("config", "a file where the folder goes");
  EXPECT_FALSE(write_user_value("Software\\Game", "Id", "v"));
  EXPECT_EQ(read_user_value("Software\\Game", "Id"), std::nullopt);
}

}  // namespace
}  // namespace ks2::client::platform
