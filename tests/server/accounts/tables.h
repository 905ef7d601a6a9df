// The rules tables the character store's title, mentor and quest operations read, written
// into a scratch folder for one test: a small title table and, on request,
// a quest table in the rules' data folder.
#pragma once

#include <string>

#include "core/files.h"
#include "core/json.h"
#include "rules/common/data_dir.h"
#include "rules/quests/definitions.h"
#include "rules/titles.h"
#include "tests/support/temp_dir.h"

namespace ks2::server::accounts::test_tables {

// 1 and 2 the pact's titles, 900-906 the guild ranks, 910/911 the war titles, 940 the
// moderation title, 20-22 the graduation rungs, 30/31 one ladder of capture feats.
inline constexpr const char* TITLES = R"({"titles": [
  {"id": 1, "name": "Master"}, {"id": 2, "name": "Disciple"}, {"id": 5, "name": "Hero"},
  {"id": 900, "name": "Rank 0", "guild_rank": true}, {"id": 901, "name": "Rank 1", "guild_rank": true},
  {"id": 902, "name": "Rank 2", "guild_rank": true}, {"id": 903, "name": "Rank 3", "guild_rank": true},
  {"id": 904, "name": "Rank 4", "guild_rank": true}, {"id": 905, "name": "Rank 5", "guild_rank": true},
  {"id": 906, "name": "Rank 6", "guild_rank": true},
  {"id": 910, "name": "Champion"}, {"id": 911, "name": "Almighty"}, {"id": 940, "name": "Cheater"},
  {"id": 20, "name": "Tutor", "graduations": 1}, {"id": 21, "name": "Mentor", "graduations": 2},
  {"id": 22, "name": "Sage", "graduations": 3},
  {"id": 30, "name": "Catcher", "ladder": "catch", "feat": {"count": ["pets_caught"], "at": 5}},
  {"id": 31, "name": "Trapper", "ladder": "catch", "feat": {"count": ["pets_caught"], "at": 10}}
]})";

struct Tables {
  test::TempDir dir;

  explicit Tables(bool mentor_quest = false) {
    core::write_atomic(dir / "titles.json", TITLES, {.sync = false});
    rules::titles::testing::reset();
    rules::data_dir::set(dir.path());
    rules::quests::testing::reset();
    if (mentor_quest) quests(R"({"quests": [{"id": 9, "name": "The Mentor"}]})");
  }
  ~Tables() {
    rules::titles::testing::reset();
    rules::quests::testing::reset();
    rules::data_dir::reset();
  }
  Tables(const Tables&) = delete;
  Tables& operator=(const Tables&) = delete;
  void quests(const std::string& text) {
    core::write_atomic(dir / "quests.json", text, {.sync = false});
    rules::quests::testing::reset();
  }
};

}  // namespace ks2::server::accounts::test_tables
