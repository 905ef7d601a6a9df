/*
 * Points the client's paths at a scratch development tree for each test and resets the language
 * state, the lookups and the paths again afterwards. Tests pick a language with run_in and place
 * files with put_overlay, often at a path built by own.
 */
#include "tests/support/i18n_fixture.h"

#include "client/i18n/language.h"
#include "client/i18n/lookups.h"
#include "client/platform/paths.h"
#include "core/files.h"

namespace ks2::test {

namespace fs = std::filesystem;

void I18nTest::SetUp() {
  client::i18n::testing::reset();
  client::i18n::testing::reset_lookups();
  fs::create_directories(dir / "repo" / "data");
  client::paths::testing::set({.player_build = false, .repo = dir / "repo"});
}

void I18nTest::TearDown() {
  client::i18n::testing::reset();
  client::i18n::testing::reset_lookups();
  client::paths::testing::reset();
}

void I18nTest::run_in(const std::string& code) {
  client::i18n::set_flag(code);
  // A failed ASSERT leaves only this helper; the calling test body runs on.
  ASSERT_EQ(client::i18n::language(), code);
}

fs::path I18nTest::put_overlay(const fs::path& file, const std::string& body, std::chrono::seconds mtime) {
  fs::create_directories(file.parent_path());
  core::write_atomic(file, body, {.sync = false});
  // Set after the write, which would otherwise stamp its own time. The value counts seconds from
  // the Unix epoch.
  fs::last_write_time(file, fs::file_time_type::clock::from_sys(std::chrono::sys_seconds(mtime)));
  return file;
}

fs::path I18nTest::own(const std::string& code, const std::string& source) const {
  return client::i18n::own_lang_dir() / code / (source + ".json");
}

}  // namespace ks2::test
