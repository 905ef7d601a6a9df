// The bag tests' rig: a character store with one level-10 character ("Ab", id 2), the small
// fake item catalog for stacking (20001 and 20002 stack to 99, 30001 does not), and a data
// folder for the gear table the Holy rules read.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "server/accounts/bag/bag.h"
#include "server/accounts/character/lifecycle.h"
#include "tests/server/accounts/fixture.h"
#include "tests/support/item_rules_fake.h"
#include "tests/support/item_tables.h"

namespace ks2::server::accounts::test_fixture {

inline constexpr std::int64_t RED = 20001;    // stacks to 99
inline constexpr std::int64_t BLUE = 20002;   // stacks to 99
inline constexpr std::int64_t SWORD = 30001;  // a piece: one to a slot
inline constexpr std::int64_t CHAR = 2;

struct BagRig : ks2::test::ItemTablesTest {
  Rig rig{3.0, false};
  ks2::test::FakeItemRules fake;
  std::string id = identity('a');

  void SetUp() override {
    ks2::test::ItemTablesTest::SetUp();
    rig.open();
    create_character(*rig, id, "Ab", 0, 0);
    live()["level"] = 10;
  }
  // Opens the store again with a random source of the test's own.
  void reopen_with(rules::rng::Source* rng) {
    rig.store->flush();
    rig.rng = rng;
    rig.open();
  }
  Json& live() { return *rig->record(id, CHAR); }
  Json& bag() { return live()["inventory"]; }
  // A bag of `n` swords from slot 0 up (96: every slot taken).
  void fill(std::int64_t n, std::int64_t from = 0) {
    for (std::int64_t s = from; s < from + n; ++s)
      bag()[std::to_string(s)] = Json{{"type", SWORD}, {"qty", 1}};
  }
  std::uint64_t saves() { return rig->saves_asked(); }
};

}  // namespace ks2::server::accounts::test_fixture
