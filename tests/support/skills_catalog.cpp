#include "tests/support/skills_catalog.h"

#include <chrono>

#include "core/files.h"
#include "rules/common/data_dir.h"
#include "rules/skills/skills.h"

namespace ks2::test {

SkillCatalog::SkillCatalog() {
  rules::data_dir::set(dir_.path());
  rules::skills::testing::reset();
}

SkillCatalog::~SkillCatalog() {
  rules::skills::testing::reset();
  rules::data_dir::reset();
}

fs::path SkillCatalog::path() const {
  return dir_ / "skills.json";
}

void SkillCatalog::write(const core::Json& entries) {
  write_text(core::dump_json(core::Json{{"skills", entries}}));
}

void SkillCatalog::write_text(const std::string& text) {
  core::write_atomic(path(), text, {.sync = false});
  fs::last_write_time(path(), fs::file_time_type::clock::now() + std::chrono::seconds(++tick_));
}

void SkillCatalog::remove() {
  fs::remove(path());
}

}  // namespace ks2::test
