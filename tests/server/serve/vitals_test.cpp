// The Nurse's heal through the router on a real character store: the heal lands on the
// stored bars (and the battle pet's), the pushes tell what the store then holds, the bars
// outlive the store's reopening, the gate stops a heal asked away from a Nurse, and a body
// that does not read heals nothing.
#include <gtest/gtest.h>

#include "core/bytes.h"
#include "proto/messages.h"
#include "server/serve/handlers/families.h"
#include "tests/server/serve/serve_fixture.h"

namespace ks2::server::serve {
namespace {

using namespace test_fixture;
using accounts::test_fixture::CHAR;
using core::Json;
namespace ns = proto;

// A level-10 character's full bars (1200 health, 600 mana) and its level-1 pet's.
constexpr std::int64_t FULL_HP = 1200, FULL_MP = 600, PET_HP = 310, PET_MP = 101;
constexpr std::int64_t NURSE = 600, FAR_NURSE = 601;

struct NurseHeal : ServeRig {
  Router router;
  void SetUp() override {
    ServeRig::SetUp();
    // A Nurse beside the character, one far away, and the gem master, who does not heal.
    put_json("npcs.json", Json::parse(R"({"npcs": [
      {"id": 600, "map": "Map001", "x": 1700, "y": 1250, "name": "Nurse", "dialogue": {"nodes": {"a": {
        "choices": [{"label": "Heal", "heal": true}]}}}},
      {"id": 601, "map": "Map001", "x": 6000, "y": 6000, "name": "Nurse", "dialogue": {"nodes": {"a": {
        "choices": [{"label": "Heal", "heal": true}]}}}},
      {"id": 342, "map": "Map001", "x": 1450, "y": 1250, "dialogue": {"nodes": {"a": {"choices": [
        {"gems": "imbue"}]}}}}]})"));
    rules::npcgate::testing::reset();
    router.add(vitals_rows());
    live()["hp"] = 100;
    live()["mp"] = 20;
    live()["pets"] = Json::array(
        {Json{{"uid", 1}, {"name", "Pup"}, {"level", 1}, {"lifespan", 100}, {"hp", 5}, {"mp", 0}}});
    live()["active_pet"] = 1;
    session.talk = NURSE;
  }
  std::vector<Answer> heal(core::Bytes body = {}, Routed* why = nullptr) {
    return ask(router, ns::OP_VITALS, ns::SUB_VITALS_HEAL, std::move(body), why);
  }
  static Answer bar(std::uint16_t sub, std::int64_t v) {
    return {ns::OP_VITALS, sub, core::ByteWriter().i32(static_cast<std::int32_t>(v)).take()};
  }
  const Json& pet() { return live()["pets"][0]; }
};

TEST_F(NurseHeal, AHealFillsTheStoredBarsAndTheyOutliveAReopening) {
  Routed why{};
  const std::vector<Answer> out = heal({}, &why);
  EXPECT_EQ(why, Routed::SERVED);
  // The two pushes, from the stored record; no gold moved, so none is told.
  EXPECT_EQ(out, (std::vector<Answer>{bar(ns::SUB_VITALS_HP, FULL_HP), bar(ns::SUB_VITALS_MP, FULL_MP)}));
  EXPECT_EQ(live()["hp"], FULL_HP);
  EXPECT_EQ(live()["mp"], FULL_MP);
  EXPECT_EQ(pet()["hp"], PET_HP);
  EXPECT_EQ(pet()["mp"], PET_MP);
  reopen(nullptr);
  EXPECT_EQ(live()["hp"], FULL_HP);
  EXPECT_EQ(live()["mp"], FULL_MP);
  EXPECT_EQ(pet()["hp"], PET_HP);
}

TEST_F(NurseHeal, AHealAwayFromANurseIsStoppedByTheGate) {
  struct Case {
    const char* what;
    std::optional<std::int64_t> talk;
  };
  const Case cases[] = {
      {"talking to nobody", std::nullopt},
      {"talking to a Nurse out of reach", FAR_NURSE},
      {"talking to an NPC who does not heal", GEM_MASTER},
  };
  for (const Case& c : cases) {
    session.talk = c.talk;
    Routed why{};
    EXPECT_TRUE(heal({}, &why).empty()) << c.what;
    EXPECT_EQ(why, Routed::NPC) << c.what;
    EXPECT_EQ(live()["hp"], 100) << c.what;
    EXPECT_EQ(pet()["hp"], 5) << c.what;
  }
}

TEST_F(NurseHeal, ABodyThatIsNeitherEmptyNorAWordHealsNothing) {
  struct Case {
    const char* what;
    core::Bytes body;
    bool heals;
  };
  const Case cases[] = {
      {"two bytes", {0x01, 0x00}, false},
      {"three bytes", {0x01, 0x00, 0x00}, false},
      {"the party's word", core::ByteWriter().u32(1).take(), true},
  };
  for (const Case& c : cases) {
    live()["hp"] = 100;
    const std::vector<Answer> out = heal(c.body);
    EXPECT_EQ(out.size(), c.heals ? 2u : 0u) << c.what;
    EXPECT_EQ(live()["hp"], c.heals ? FULL_HP : 100) << c.what;
  }
}

}  // namespace
}  // namespace ks2::server::serve
