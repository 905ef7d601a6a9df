// The Mine Manager through the item use's row on a real character store: a Gem Sack used
// with the Manager as its target, while the connection talks to it in reach, has its
// mined gems identified into the sack's own rows, kept across the store's reopening; a
// Manager not talked to, or whose dialogue offers no such use, identifies nothing.
#include <gtest/gtest.h>

#include <string>

#include "core/bytes.h"
#include "proto/messages.h"
#include "rules/mines/table.h"
#include "server/serve/handlers/families.h"
#include "tests/server/serve/serve_fixture.h"

namespace ks2::server::serve {
namespace {

using namespace test_fixture;
using core::Json;
namespace ns = proto;

constexpr std::int64_t GEM_SACK = 21085;  // 60 slots
constexpr std::int64_t MANAGER = rules::mines::MANAGER_NPCS[0];
constexpr std::int64_t IDLE_MANAGER = rules::mines::MANAGER_NPCS[1];

struct MineManager : ServeRig {
  Router router;
  void SetUp() override {
    ServeRig::SetUp();
    // Both Managers beside the character; only the first one's dialogue takes the sack.
    put_json("npcs.json", Json::parse(R"({"npcs": [
      {"id": 480, "map": "Map001", "x": 1650, "y": 1300, "dialogue": {"nodes": {"a": {"choices": [
        {"use_item": [21085, 21086]}]}}}},
      {"id": 481, "map": "Map001", "x": 1600, "y": 1250, "dialogue": {"nodes": {"a": {"choices": [
        {"heal": true}]}}}}]})"));
    rules::npcgate::testing::reset();
    router.add(item_rows());
    bag() = Json::object();
    bag()["3"] = Json{{"type", GEM_SACK}, {"qty", 1}, {"mined", 4}};
  }
  std::vector<Answer> use(std::int64_t slot, std::int64_t target) {
    return ask(router, ns::OP_STATUS, ns::SUB_INVENTORY_USE,
               u32s({0, static_cast<std::uint32_t>(slot), static_cast<std::uint32_t>(target)}));
  }
  static std::string notice(const std::vector<Answer>& out) {
    const Answer* a = find(out, ns::OP_STATUS, ns::SUB_EQUIP_REFUSE);
    if (!a || a->body.size() < 5) return "";
    return std::string(a->body.begin() + 4, a->body.end() - 1);
  }
  std::int64_t gems_in_sack() {
    std::int64_t n = 0;
    const Json rows = bag()["3"].value("sack", Json::object());
    for (const auto& [key, row] : rows.items()) {
      const std::int64_t type = row.value("type", std::int64_t{0});
      EXPECT_TRUE(type >= 34001 && type <= 34033) << type;
      n += row.value("qty", std::int64_t{0});
    }
    return n;
  }
};

TEST_F(MineManager, IdentifiesOnlyWhenTalkedToAndOffering) {
  const struct {
    const char* what;
    std::optional<std::int64_t> talk;
    std::int64_t target;
  } cases[] = {
      {"talking to the gem master", GEM_MASTER, MANAGER},
      {"talking to nobody", std::nullopt, MANAGER},
      {"a Manager whose dialogue takes no sack", IDLE_MANAGER, IDLE_MANAGER},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    session.talk = c.talk;
    const std::vector<Answer> out = use(3, c.target);
    EXPECT_EQ(notice(out), NOT_WORKED_HERE);
    EXPECT_EQ(find(out, ns::OP_STATUS, ns::SUB_INVENTORY), nullptr);
    EXPECT_EQ(bag()["3"]["mined"], 4);
  }
}

TEST_F(MineManager, TheSacksGemsAreIdentifiedIntoItsRowsAndKept) {
  session.talk = MANAGER;
  const std::vector<Answer> out = use(3, MANAGER);
  EXPECT_EQ(notice(out), "The Mine Manager identifies 4 gems");
  EXPECT_NE(find(out, ns::OP_STATUS, ns::SUB_INVENTORY), nullptr);
  reopen(nullptr);
  EXPECT_FALSE(bag()["3"].contains("mined"));
  EXPECT_EQ(gems_in_sack(), 4);
  EXPECT_EQ(notice(use(3, MANAGER)), "Your Gem Sack holds no unidentified gems");
}

}  // namespace
}  // namespace ks2::server::serve
