// The item cards of the development world send the player to the people its own NPC file
// holds: the one who takes the item, by the name the world gives it.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "core/files.h"
#include "core/json.h"
#include "rules/common/data_dir.h"
#include "rules/common/seasonal_christmas.h"
#include "rules/items/bond.h"
#include "rules/items/card.h"
#include "rules/items/catalog.h"
#include "rules/items/containers.h"
#include "rules/items/grants.h"
#include "rules/maps/zones.h"
#include "rules/npcgate.h"
#include "rules/quests/definitions.h"
#include "rules/starorbs/starorbs.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/walk_world.h"
#include "tools/devkit/devworld.h"
#include "tools/devkit/devworld_talk.h"

namespace ks2::test {
namespace {

namespace world = devkit::world;
namespace items = rules::items;

TEST(DevWorldCards, TheUseLinesNameTheNpcsTheWorldHolds) {
  TempDir out;
  std::filesystem::path dir;
  if (auto shared = fixture_world()) {
    dir = *shared;
  } else {
    world::write_world(out.path(), {.marks = false});
    dir = out.path();
  }
  rules::data_dir::set(dir / world::TABLE_DIR);
  const auto forget = [] {
    items::testing::reset();
    rules::npcgate::testing::reset();
    rules::zones::testing::reset();
    rules::quests::testing::reset();
  };
  forget();
  const core::Json npcs = core::parse_json(core::read_file(dir / world::TABLE_DIR / "npcs.json"));
  const auto name_of = [&](std::int64_t id) {
    for (const core::Json& n : npcs["npcs"])
      if (n.value("id", std::int64_t{0}) == id) return n.value("name", std::string());
    return std::string();
  };
  struct Case {
    items::ItemType item;
    std::int64_t npc;  // who takes it
  };
  const Case cases[] = {
      {49050, items::BOND_NPC},              // a rose
      {49058, items::BOND_NPC},              // a crystal ball
      {49116, rules::seasonal::DODEZ_NPC},   // a Christmas token
      {990, world::DEIFIC_ENVOY},            // an Honor Fragment, taken at the Deific quest's NPC
      {994, world::DEIFIC_ENVOY},            // the Honor Flag
      {49057, rules::starorbs::DRAGON_NPC},  // the full tracker
      {21084, items::CARING_FEATHER_NPC},    // the Caring Feather
  };
  for (const Case& c : cases) {
    const std::string who = name_of(c.npc);
    ASSERT_FALSE(who.empty()) << "the world has no NPC " << c.npc;
    const auto line = items::use_label(c.item);
    ASSERT_TRUE(line) << c.item;
    EXPECT_NE(line->find(who), std::string::npos) << c.item << ": " << *line << " (NPC " << c.npc << ")";
  }
  rules::data_dir::reset();
  forget();
}

}  // namespace
}  // namespace ks2::test
