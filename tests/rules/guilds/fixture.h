// A guild store in a scratch folder, written at every change, and small builders of
// characters and stored guilds for the guild rules' tests.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/files.h"
#include "core/json.h"
#include "rules/guilds/record.h"
#include "rules/guilds/store.h"
#include "tests/support/temp_dir.h"

namespace ks2::rules::guilds::test_fixture {

using core::Json;

// 2026-09-09 12:00 UTC, a plain day far from any clock change.
inline constexpr double T0 = 1788955200.0;

// The defaults satisfy the level and gold conditions for founding and joining, so a test names
// just the value it wants to fall short. The guild is the character's own idea of its membership
// and has to agree with the seeded store.
inline Character who(std::int64_t id, std::string name, std::optional<std::int64_t> guild = std::nullopt,
                     std::int64_t level = 60, std::int64_t gold = 20'000'000) {
  return Character{id, std::move(name), level, gold, guild};
}

struct MemberSeed {
  std::int64_t id;
  std::string name;
  // Lower numbers stand higher: 0 is the founding head in these tests, 6 a Soldier.
  std::int64_t rank;
  std::int64_t contribute = 0;
};

// A stored guild record led by `members[leader]`.
inline Json guild_json(std::int64_t id, const std::string& name, const std::vector<MemberSeed>& members,
                       std::size_t leader = 0) {
  Json g = Json::object();
  g["id"] = id;
  g["name"] = name;
  // The founder is the first member whoever leads. An empty list gives id 0 and an empty name for
  // founder and leader alike; otherwise the leader index must lie within the list.
  g["founder"] = {{"id", members.empty() ? 0 : members[0].id},
                  {"name", members.empty() ? "" : members[0].name}};
  g["leader"] = {{"id", members.empty() ? 0 : members[leader].id},
                 {"name", members.empty() ? "" : members[leader].name}};
  g["gold"] = 0;
  g["exp"] = 0;
  g["level"] = 1;
  g["war_exp"] = 0;
  g["online_seconds"] = 0;
  g["created"] = 1;
  g["upkeep_day"] = "2026-09-08";
  g["gods"] = Json::array({0});
  g["message"] = Json::array();
  g["members"] = Json::object();
  for (const MemberSeed& m : members)
    g["members"][std::to_string(m.id)] = {{"name", m.name}, {"rank", m.rank}, {"contribute", m.contribute},
                                          {"service", 0},   {"joined", 1},    {"online_seconds", 0},
                                          {"last_seen", 1}};
  g["applicants"] = Json::object();
  return g;
}

// Owns the scratch folder and the store opened on it; the guilds passed in are written to the file
// first, so the store loads them as it would any saved document.
class Guilds {
 public:
  Guilds() { open(); }
  template <class... G>
  explicit Guilds(G... stored) {
    std::vector<Json> guilds{std::move(stored)...};
    {
      Json doc = Json::object();
      std::int64_t top = 0;
      doc["guilds"] = Json::object();
      for (Json& g : guilds) {
        // Read before the record is moved into the document, since nothing may be taken from it
        // afterwards.
        const std::int64_t id = g["id"].get<std::int64_t>();
        top = std::max(top, id);
        doc["guilds"][std::to_string(id)] = std::move(g);
      }
      // One past the highest id: guilds 1 and 3 make the next one 4.
      doc["next_id"] = top + 1;
      dir.write("guilds.json", core::dump_json(doc) + "\n");
    }
    open();
  }
  void open(double delay = 0.0, core::AtomicWriteOptions write = {.sync = false}) {
    // The old store is destroyed before the new one is built on the same path; assigning alone
    // would build the new one first.
    store.reset();
    store = std::make_unique<GuildStore>(Settings{path(), delay, std::move(write)});
  }
  fs::path path() const { return dir / "guilds.json"; }
  GuildStore& operator*() { return *store; }
  GuildStore* operator->() { return store.get(); }
  // The stored document as the file holds it.
  Json file() const { return core::parse_json(core::read_file(path())); }

  // Declared before the store, so the folder outlives it when the members are destroyed in
  // reverse.
  test::TempDir dir;
  std::unique_ptr<GuildStore> store;
};

}  // namespace ks2::rules::guilds::test_fixture
