// A skill catalog file for the tests: written into a scratch data folder that the skill
// rules read, with the catalog's switches cleared from the environment.
#pragma once

#include <string>

#include "core/json.h"
#include "tests/support/temp_dir.h"

namespace ks2::test {

class SkillCatalog {
 public:
  SkillCatalog();
  ~SkillCatalog();
  SkillCatalog(const SkillCatalog&) = delete;
  SkillCatalog& operator=(const SkillCatalog&) = delete;

  // Writes the file (the entries as the "skills" list, or the text as it stands) and
  // gives it a modification time of its own, so every write reads as a change.
  void write(const core::Json& entries);
  void write_text(const std::string& text);
  void remove();
  fs::path path() const;

 private:
  TempDir dir_;
  ScopedEnv path_env_{"KS2_SKILLS_PATH", std::nullopt};
  ScopedEnv unlock_env_{"KS2_UNLOCK_ALL_RANKS", std::nullopt};
  ScopedEnv free_env_{"KS2_FREE_CASTS", std::nullopt};
  int tick_ = 0;
};

}  // namespace ks2::test
