// The quest tests' rig: the bag rig's store and item catalog with a small quest table in
// the rules' data folder, one quest per road the log, the advance and the payout take.
#pragma once

#include <string>

#include "rules/quests/definitions.h"
#include "server/accounts/bag/counts.h"
#include "server/accounts/quests/log.h"
#include "tests/server/accounts/bag_fixture.h"

namespace ks2::server::accounts::test_fixture {

inline constexpr std::int64_t LETTER = 777;  // a piece, the catalog's quest mark

// 100 a two-stage talk for levels 10 to 20; 101 needs 100 done; 102 twice a day, counted at
// the accept; 103 repeatable; 104 collect (2 red, taken), equip a sword, sweep; 105 a gamble
// whose loss jumps to stage 2, a talk, a god's challenge; 106 a fight, a helped fight whose
// win points back, a bounty; 107 an errand of three stops lending a letter; 108 a guild quest;
// 109 two Deific rounds; 110 a treasure chart of a map with no walk grid.
inline constexpr const char* QUESTS = R"({"quests": [
  {"id": 100, "name": "Talk", "category": "side", "min_level": 10, "max_level": 20,
   "stages": [{"kind": "talk"}, {"kind": "talk"}]},
  {"id": 101, "name": "After", "category": "side", "requires_done": [100], "stages": [{}]},
  {"id": 102, "name": "Daily", "category": "side", "daily": 2, "daily_at": "accept", "repeatable": true,
   "stages": [{}]},
  {"id": 103, "name": "Again", "category": "side", "repeatable": true, "stages": [{}]},
  {"id": 104, "name": "Goods", "category": "side",
   "stages": [{"kind": "collect", "item": 20001, "count": 2, "take": true}, {"kind": "equip", "item": 30001},
              {"kind": "sweep"}]},
  {"id": 105, "name": "Gamble", "category": "side",
   "stages": [{"kind": "gamble", "on_lose": 2}, {"kind": "talk"}, {"kind": "god"}]},
  {"id": 106, "name": "Fight", "category": "side",
   "stages": [{"kind": "fight", "fight": 7}, {"kind": "fight", "fight": 8, "help": true, "on_win": 0},
              {"kind": "bounty"}]},
  {"id": 107, "name": "Errand", "category": "side", "lend": 777,
   "errand": {"npcs": [11, 12, 13], "parcels": [20002]}, "stages": [{}, {}, {}]},
  {"id": 108, "name": "Guild", "category": "side", "guild_quest": true, "stages": [{}]},
  {"id": 109, "name": "Rounds", "category": "side", "stages": [{"kind": "deific"}, {"kind": "deific"}]},
  {"id": 110, "name": "Chart", "category": "side", "treasure": {"item": 20003, "maps": [998]},
   "stages": [{"kind": "treasure"}]}
]})";

struct QuestRig : BagRig {
  void SetUp() override {
    BagRig::SetUp();
    put("quests.json", QUESTS);
    rules::quests::testing::reset();
  }
  void TearDown() override {
    rules::quests::testing::reset();
    BagRig::TearDown();
  }
  Json& log() { return live()["quests"]; }
  // An active entry written directly, at `stage`.
  Json& on(std::int64_t quest, std::int64_t stage = 0, Json extra = Json::object()) {
    Json e = {{"state", "active"}, {"stage", stage}};
    for (auto& [k, v] : extra.items()) e[k] = v;
    log()[std::to_string(quest)] = e;
    return log()[std::to_string(quest)];
  }
  void queue_full(std::int64_t n = OWED_MAX) {
    Json q = Json::array();
    for (std::int64_t i = 0; i < n; ++i) q.push_back(Json{{"type", SWORD}, {"qty", 1}});
    live()["owed_items"] = q;
  }
  std::int64_t held(std::int64_t type) { return count_items_bag(live(), type) + owed_count(&live(), type); }
};

}  // namespace ks2::server::accounts::test_fixture
