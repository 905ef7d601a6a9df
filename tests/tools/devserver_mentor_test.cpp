// The Master and Disciple pact on the development server between two players on their own
// accounts, each read back through the client's own session: the enlist officer's
// refusals (no one in the Master's party, a newcomer beside it at the officer but in no party
// with it, no newcomer that may become a Disciple, a Master below its level) change nothing;
// a pact made with a party newcomer standing at another NPC shows on both sides with its
// titles, and ends when the Disciple's won fight, or a tome it reads, takes it to the
// graduation level.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/headless/player.h"
#include "rules/items/grants.h"
#include "rules/mentor/pact.h"
#include "rules/stats/stats.h"
#include "server/accounts/bag/bag.h"
#include "server/accounts/character/growth.h"
#include "server/accounts/character/titles.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/devserver_company.h"
#include "tools/devserver/core.h"
#include "tools/devserver/server.h"

namespace ks2::devserver {
namespace {

namespace headless = client::headless;
namespace mentor = rules::mentor;
namespace sa = server::accounts;
namespace ns = client::net::session;

constexpr std::int64_t OFFICER = 9010, GUARD = 9002;

std::unique_ptr<headless::Player> player(const DevServer& server, const std::string& name) {
  return test::own_player(server, "mentor", name);
}

struct DevMentor : ::testing::Test {
  // `short_of` > 0: the experience stops that many points short of the next level.
  void set_level(std::int64_t id, std::int64_t level, std::int64_t short_of = 0) {
    ServerCore& core = server.core();
    ASSERT_TRUE(core.call([&] {
      const auto hit = core.characters().find_character_by_id(core::Json(id));
      if (!hit || !sa::admin_set_level(core.characters(), hit->identity, id, level)) return false;
      return short_of <= 0 || sa::admin_adjust_exp(core.characters(), hit->identity, id,
                                                   rules::stats::exp_to_next(level) - short_of)
                                  .has_value();
    }));
  }
  core::Json record(std::int64_t id) {
    ServerCore& core = server.core();
    return core.call([&] {
      const auto hit = core.characters().find_character_by_id(core::Json(id));
      return hit ? hit->record : core::Json();
    });
  }
  void at_officer(headless::Player& p) { ASSERT_TRUE(test::talk_seen(server, p, OFFICER)); }
  ns::EnlistAck enlist(headless::Player& p) {
    EXPECT_TRUE(p.session().request_enlist());
    return test::first_polled(p, "the enlist answer", [&] { return p.session().poll_enlist_acks(); });
  }

  test::TempDir state;
  DevServer server{test::players_server(state.path())};
};

TEST_F(DevMentor, RefusalsChangeNothingAndAPactIsMadeAndEndsAtGraduation) {
  auto master = player(server, "Mentash");
  auto newcomer = player(server, "Mentbo");
  const std::int64_t m = master->character().id, d = newcomer->character().id;
  set_level(m, mentor::MASTER_MIN_LEVEL);
  const core::Json master_before = record(m), newcomer_before = record(d);

  const struct {
    const char* what;
    bool newcomer_there;
    bool party;
    std::int64_t newcomer_level;
    bool newcomer_asks;
    std::uint32_t reason;
  } refusals[] = {
      {"the Master alone", false, false, 1, false, mentor::ENLIST_NO_PARTY},
      {"a newcomer at the officer beside it, in no party", true, false, 10, false, mentor::ENLIST_NO_PARTY},
      {"a party newcomer below the Disciples' levels", true, true, 1, false, mentor::ENLIST_NO_CANDIDATE},
      {"the newcomer asking, below a Master's level", true, true, 10, true, mentor::ENLIST_LEVEL},
  };
  at_officer(*master);
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.what);
    set_level(d, r.newcomer_level);
    if (r.newcomer_there) at_officer(*newcomer);
    if (r.party && !master->session().in_party()) test::form_party(*master, *newcomer);
    const ns::EnlistAck got = enlist(r.newcomer_asks ? *newcomer : *master);
    EXPECT_EQ(got, (ns::EnlistAck{r.reason, {}}));
    EXPECT_EQ(record(m), master_before);
    for (const char* member : {"master", "titles", "redeem_points"}) {
      EXPECT_EQ(record(d).value(member, core::Json()), newcomer_before.value(member, core::Json())) << member;
    }
  }

  // The pact: the party's newcomer, talking to the guard now, is taken; both sides see it,
  // each with its title.
  ASSERT_TRUE(test::talk_seen(server, *newcomer, GUARD));
  EXPECT_EQ(enlist(*master), (ns::EnlistAck{mentor::ENLIST_OK, {"Mentbo"}}));
  master->wait_for("the Master's Disciple and title", [&] {
    const auto& s = master->session();
    return s.mentor.disciples.size() == 1 && s.mentor.disciples[0].state == mentor::STATE_ACTIVE &&
           std::ranges::count(s.titles, static_cast<std::uint32_t>(mentor::TITLE_MASTER)) == 1;
  });
  newcomer->wait_for("the Disciple's Master and title", [&] {
    const auto& s = newcomer->session();
    return s.mentor.master_id == static_cast<std::uint32_t>(m) &&
           std::ranges::count(s.titles, static_cast<std::uint32_t>(mentor::TITLE_DISCIPLE)) == 1;
  });
  EXPECT_EQ(master->session().mentor.redeem_points,
            static_cast<std::uint32_t>(sa::int_field(master_before, "redeem_points") + mentor::POINTS_PACT));
  EXPECT_TRUE(mentor::is_disciple(record(d)));

  // A won practice fight takes the Disciple, a point short of it, to the graduation level:
  // the pact ends.
  set_level(d, mentor::GRADUATE_LEVEL - 1, 1);
  ASSERT_TRUE(newcomer->fight(test::PRACTICE_ASK).won());
  newcomer->wait_for("the Disciple graduated", [&] { return newcomer->session().mentor.master_id == 0; });
  master->wait_for("the Master's graduated Disciple", [&] {
    const auto& s = master->session().mentor;
    return s.disciples.size() == 1 && s.disciples[0].state == mentor::STATE_GRADUATED;
  });
  EXPECT_FALSE(mentor::is_disciple(record(d)));
  EXPECT_FALSE(mentor::is_master(record(m)));
  EXPECT_EQ(sa::int_field(record(d), "redeem_points"),
            sa::int_field(newcomer_before, "redeem_points") + mentor::POINTS_GRADUATION);
}

// A level gained by a request (a Tome of Knowledge read from the bag) ends the pact as a
// won fight's does, without waiting for a fight.
TEST_F(DevMentor, ATomeThatTakesTheDiscipleToTheGraduationLevelEndsThePact) {
  auto master = player(server, "Mentcy");
  auto newcomer = player(server, "Mentdo");
  const std::int64_t m = master->character().id, d = newcomer->character().id;
  set_level(m, mentor::MASTER_MIN_LEVEL);
  set_level(d, 10);
  at_officer(*master);
  test::form_party(*master, *newcomer);
  ASSERT_EQ(enlist(*master), (ns::EnlistAck{mentor::ENLIST_OK, {"Mentdo"}}));
  newcomer->wait_for("the Disciple's Master", [&] { return newcomer->session().mentor.master_id != 0; });

  set_level(d, mentor::GRADUATE_LEVEL - 1, 1);
  const std::int64_t tome = rules::items::TOMES_OF_KNOWLEDGE[0].first;
  std::int64_t slot = -1;
  server.core().call([&] {
    const auto hit = server.core().characters().find_character_by_id(core::Json(d));
    const auto added = sa::add_item(server.core().characters(), hit->identity, d, tome);
    if (added && !added->changed_slots.empty()) slot = added->changed_slots.front();
  });
  ASSERT_GE(slot, 0);
  ASSERT_TRUE(newcomer->session().use_item(slot));
  newcomer->wait_for("the Disciple graduated", [&] { return newcomer->session().mentor.master_id == 0; });
  EXPECT_FALSE(mentor::is_disciple(record(d)));
  EXPECT_GE(sa::int_field(record(d), "level"), mentor::GRADUATE_LEVEL);
}

}  // namespace
}  // namespace ks2::devserver
