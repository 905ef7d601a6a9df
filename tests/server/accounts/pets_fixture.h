// The pet tests' set-up: a small species table in a scratch data folder, a character "Ab"
// (id 2) of identity 'a' and "Cd" (id 3) of identity 'b', and the bag core's consumption
// recording each ask.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rules/common/data_dir.h"
#include "rules/common/filewatch.h"
#include "rules/items/catalog.h"
#include "rules/pets/pets.h"
#include "server/accounts/bag/bag.h"
#include "server/accounts/character/lifecycle.h"
#include "server/accounts/pets/pets.h"
#include "tests/server/accounts/fixture.h"
#include "tests/server/accounts/pet_record.h"
#include "tests/support/temp_dir.h"

namespace ks2::server::accounts::test_fixture {

// The bag core's own consumption (BagConsumer over consume_item), recording each ask.
class RecordingBag final : public ItemConsumer {
 public:
  struct Call {
    std::int64_t char_id, slot, type, count;
    bool spent;
  };
  explicit RecordingBag(CharacterStore& store) : real_(store) {}
  std::vector<Call> calls;
  bool refuse_all = false;  // a bag that changed under the request

  std::optional<Json> consume_item(std::string_view identity_hex, std::int64_t char_id, std::int64_t slot,
                                   std::int64_t item_type, std::int64_t count) override {
    std::optional<Json> after;
    if (!refuse_all) after = real_.consume_item(identity_hex, char_id, slot, item_type, count);
    calls.push_back({char_id, slot, item_type, count, after.has_value()});
    return after;
  }

 private:
  BagConsumer real_;
};

// 1 Imp (growth 1.1 to 1.3, life span 1000 to 2000); 2 Thunderclap Drakeling (a deity,
// growth fixed 1.2, no life span of its own); 3 Sprite (a saint).
inline constexpr const char* SPECIES = R"({"pets": [
  {"id": 1, "name": "Imp", "tier": "tier1", "growth": [1.1, 1.3], "lifespan": [1000, 2000]},
  {"id": 2, "name": "Thunderclap Drakeling", "tier": "deity", "growth": 1.2},
  {"id": 3, "name": "Sprite", "tier": "saint", "growth": [1.0, 1.5], "lifespan": 5000}]})";

struct PetRig : ::testing::Test {
  test::TempDir data;
  Rig rig;
  std::string id = identity('a');
  std::string other = identity('b');
  RecordingBag bag{*rig};
  CrystalRolls rolls;

  void SetUp() override {
    data.write("pets.json", SPECIES);
    rules::data_dir::set(data.path());
    rules::pets::reset_cache();
    create_character(*rig, id, "Ab", 0, 0);
    create_character(*rig, other, "Cd", 0, 0);
    settle();
  }
  void TearDown() override {
    rules::data_dir::reset();
    rules::pets::reset_cache();
  }
  // Lets every pending save be written, so that `pending()` tells of the next one.
  void settle() { rig.advance(10.0); }
  Json& live() { return rig->accounts()[id][0]; }
  // The record as the lookups leave it (their back-fill done), with every save written:
  // what a refused request must leave in place.
  Json settled() {
    rig->record(id, 2);
    rig->record(other, 3);
    settle();
    return live();
  }
  Json& pet(std::size_t i) { return live()["pets"][i]; }
  // A plain stored pet of species 1.
  static Json plain(std::int64_t uid, std::string name = "Pup") { return plain_pet(uid, std::move(name)); }
  void give_pets(std::initializer_list<Json> pets) {
    live()["pets"] = Json::array();
    for (const Json& p : pets) live()["pets"].push_back(p);
  }
  void put_item(std::int64_t slot, std::int64_t type, std::int64_t qty = 1) {
    live()["inventory"][std::to_string(slot)] = Json{{"type", type}, {"qty", qty}};
  }
};

// PetRig with an item catalog of one crystal: 2005 "Magical Crystal 5".
struct CrystalRig : PetRig {
  void SetUp() override {
    rules::filewatch::testing::reset();
    rules::items::testing::reset();
    PetRig::SetUp();
    data.write("items.json", R"({"items": [{"id": 2005, "name": "Magical Crystal 5", "desc": "A crystal.",
                                            "stackable": true, "max_stack": 99, "value": 10}]})");
  }
  void TearDown() override {
    PetRig::TearDown();
    rules::items::testing::reset();
    rules::filewatch::testing::reset();
  }
};

}  // namespace ks2::server::accounts::test_fixture
