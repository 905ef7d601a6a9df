// What the development world's players hand over, combine and read, over a real connection:
// the three Titan Hearts pay their Contribution once as a set; the Caring Feather and a stat
// gem work only handed to Sister Alba and the Priestess in their dialogues, never from the
// bag; Gem Rookie Pip combines two small gems and refuses bigger ones whatever service the
// request names; and a Scroll of Towns carries its holder beside Harrowgate's Nurse and is
// kept. What each changed is read back from the store.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/headless/player.h"
#include "core/json.h"
#include "rules/gems/table.h"
#include "rules/gems/wire.h"
#include "rules/items/grants.h"
#include "server/accounts/bag/bag.h"
#include "server/accounts/bag/counts.h"
#include "server/accounts/store/record.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/devserver_players.h"
#include "tools/devkit/devworld_parts.h"
#include "tools/devserver/server.h"

namespace ks2::devserver {
namespace {

namespace headless = client::headless;
namespace sa = server::accounts;
namespace items = rules::items;
using core::Json;

struct DevHandOver : ::testing::Test {
  void SetUp() override {
    server.emplace(test::players_server(state.path()));
    p = test::dev_player(*server, 60.0);
    char_id = p->character().id;
  }
  template <class F>
  auto on_store(F&& f) {
    return test::on_stored(*server, char_id, std::forward<F>(f));
  }
  Json record() { return test::stored_record(*server, char_id); }
  std::int64_t held(std::int64_t type) { return sa::count_items(record(), Json(type)); }
  std::int64_t slot_of(std::int64_t type) {
    const Json inv = record().value("inventory", Json::object());
    for (auto it = inv.begin(); it != inv.end(); ++it)
      if (it.value().value("type", std::int64_t{0}) == type) return std::stoll(it.key());
    return -1;
  }
  void give(std::int64_t type, std::int64_t qty = 1) {
    ASSERT_TRUE(on_store([&](sa::CharacterStore& s, const std::string& id) {
      return sa::handed(sa::add_item(s, id, char_id, type, qty, false));
    }));
  }
  std::int64_t contribution() { return sa::int_field(record(), "contribution"); }

  test::TempDir state;
  std::optional<DevServer> server;
  std::unique_ptr<headless::Player> p;
  std::int64_t char_id = 0;
};

TEST_F(DevHandOver, TheTitanHeartsPayTheirThousandOnceAsASet) {
  const std::int64_t h0 = items::TITAN_HEARTS[0], h1 = items::TITAN_HEARTS[1], h2 = items::TITAN_HEARTS[2];
  give(h0, 2);
  give(h1);
  const std::int64_t before = contribution();
  // Two of the three: refused, and nothing moves.
  ASSERT_TRUE(p->session().use_item(slot_of(h0)));
  give(h2);
  ASSERT_TRUE(p->session().use_item(slot_of(h0)));
  p->wait_for("the set spent", [&] { return held(h2) == 0; });
  EXPECT_EQ(contribution(), before + items::TITAN_HEART_CONTRIBUTION);
  EXPECT_EQ(held(h0), 1);
  EXPECT_EQ(held(h1), 0);
}

// Used from the bag each is refused; handed over in its NPC's dialogue it works.
TEST_F(DevHandOver, TheFeatherAndAStatGemWorkOnlyHandedToTheirNpcs) {
  give(items::CARING_FEATHER, 2);
  const std::int64_t gem = items::STAT_GEMS[0].first;  // vit
  give(gem, 2);
  ASSERT_TRUE(on_store([&](sa::CharacterStore& s, const std::string& id) {
    Json* c = s.record(id, char_id);
    (*c)["allocated"]["vit"] = 10;
    s.save(id);
    return true;
  }));
  const std::int64_t before = contribution();
  auto& s = p->session();
  ASSERT_TRUE(s.use_item(slot_of(items::CARING_FEATHER)));
  ASSERT_TRUE(s.use_item(slot_of(gem)));
  ASSERT_TRUE(s.talk(items::CARING_FEATHER_NPC));
  ASSERT_TRUE(s.use_item(slot_of(items::CARING_FEATHER), items::CARING_FEATHER_NPC));
  p->wait_for("the feather taken", [&] { return held(items::CARING_FEATHER) < 2; });
  EXPECT_EQ(held(items::CARING_FEATHER), 1);
  EXPECT_EQ(contribution(), before + items::CARING_FEATHER_CONTRIBUTION);
  ASSERT_TRUE(s.talk(items::PRIEST_NPC));
  ASSERT_TRUE(s.use_item(slot_of(gem), items::PRIEST_NPC));
  p->wait_for("the gem taken", [&] { return held(gem) < 2; });
  EXPECT_EQ(held(gem), 1);
  EXPECT_EQ(record()["allocated"]["vit"], 10 - items::STAT_GEM_POINTS);
}

// Pip refuses two gems of grade 6 both as the Rookie's combine and as the master's, and
// combines two of grade 5.
TEST_F(DevHandOver, GemRookiePipCombinesOnlyTheSmallGems) {
  const std::int64_t five = rules::gems::item_for("gem", 1, 5), six = rules::gems::item_for("gem", 1, 6);
  give(six, 2);
  give(five, 2);
  auto& s = p->session();
  ASSERT_TRUE(s.talk(devkit::world::detail::DEV_GEM_ROOKIE));
  const std::int64_t six_slot = slot_of(six), five_slot = slot_of(five);
  for (const std::uint32_t service : {rules::gems::SERVICE_COMBINE, rules::gems::SERVICE_COMBINE_ROOKIE}) {
    const std::vector<std::int64_t> pair{six_slot, six_slot};
    ASSERT_TRUE(s.gem_request(service, devkit::world::detail::DEV_GEM_ROOKIE, pair));
  }
  const std::vector<std::int64_t> small{five_slot, five_slot};
  ASSERT_TRUE(
      s.gem_request(rules::gems::SERVICE_COMBINE_ROOKIE, devkit::world::detail::DEV_GEM_ROOKIE, small));
  p->wait_for("the small gems combined", [&] { return held(five) == 0; });
  EXPECT_EQ(held(six), 3) << "the two of grade 6 stay, and the combine made one more";
}

// The Scroll of Towns sets its holder down beside Harrowgate's Nurse; the scroll stays.
TEST_F(DevHandOver, TheScrollOfTownsCarriesItsHolderBesideANurse) {
  constexpr std::int64_t TOWNS = 49006;
  auto& s = p->session();
  // Without the scroll (the satchel's is taken away) the request is refused.
  const std::int64_t satchel = held(TOWNS);
  ASSERT_TRUE(on_store([&](sa::CharacterStore& st, const std::string& id) {
    const std::int64_t taken = sa::remove_items(*st.record(id, char_id), Json(TOWNS), satchel);
    st.save(id);
    return taken == satchel;
  }));
  ASSERT_EQ(held(TOWNS), 0);
  ASSERT_TRUE(s.request_teleport(2, 620, 300));
  give(TOWNS);
  ASSERT_TRUE(s.request_teleport(2, 620, 300));
  p->wait_for("the move to Harrowgate", [&] {
    const auto& told = s.location;
    return told && told->map == 2 && told->x == 620 && told->y == 300;
  });
  EXPECT_EQ(held(TOWNS), 1);
  EXPECT_EQ(record()["location"]["map"], 2);
}

}  // namespace
}  // namespace ks2::devserver
