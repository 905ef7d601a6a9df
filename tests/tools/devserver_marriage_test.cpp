// Weddings on the development server between players on their own accounts, each read
// back through the client's own session: the refusals (a request at the wrong NPC, no party
// or one of three, the partner at the priest beside the asker but in no party with it, no
// ring, one gender, a pair not yet at the top of its friendship, a married partner, a second
// wedding, a divorce of no marriage or a mutual one with the spouse out of the party, a
// wedding asked in a fight) change nothing; a wedding
// both see (the result, the spouse, the spouse titles, the celebration and its
// announcement), a title worn, and a cheer at the Priestess once; all of it kept after a
// restart; a one-sided divorce that erases the pair's friendship and a mutual one that
// keeps it.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/headless/player.h"
#include "proto/codes.h"
#include "rules/friends/bonds.h"
#include "rules/friends/lists.h"
#include "rules/marriage/rules.h"
#include "server/accounts/bag/bag.h"
#include "server/accounts/character/titles.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/devserver_company.h"
#include "tools/devserver/core.h"
#include "tools/devserver/server.h"

namespace ks2::devserver {
namespace {

namespace headless = client::headless;
namespace mr = rules::marriage;
namespace fr = rules::friends;
namespace sa = server::accounts;

constexpr std::int64_t PRIEST = mr::WEDDING_PRIEST, PRIESTESS = mr::PRIESTESS, GUARD = 9002;
std::unique_ptr<headless::Player> player(const DevServer& server, const std::string& name, int gender,
                                         bool fresh) {
  return test::own_player(server, "wed", name, gender, fresh);
}

void talk(DevServer& server, headless::Player& p, std::int64_t npc) {
  ASSERT_TRUE(test::talk_seen(server, p, npc));
}

mr::Result next_result(headless::Player& p) {
  return test::first_polled(p, "a marriage result", [&] { return p.session().poll_marriage_results(); });
}

bool holds(const std::vector<std::uint32_t>& titles, std::int64_t id) {
  return std::find(titles.begin(), titles.end(), static_cast<std::uint32_t>(id)) != titles.end();
}

bool heard(headless::Player& p, std::string_view text) {
  return std::ranges::any_of(p.session().chat_lines,
                             [&](const auto& l) { return l.text.find(text) != std::string::npos; });
}

struct Pair {
  std::int64_t a = 0, b = 0;
};

// What the stores hold of the pair: married, its points, and the held titles of each.
struct Held {
  bool married = false;
  std::int64_t points = 0;
  std::vector<std::int64_t> a_titles, b_titles;
  friend bool operator==(const Held&, const Held&) = default;
};

Held held(ServerCore& core, Pair pair) {
  return core.call([&] {
    fr::FriendStore& s = core.friends().store();
    const auto titles = [&](std::int64_t id) {
      const auto hit = core.characters().find_character_by_id(core::Json(id));
      return hit ? sa::held_titles(hit->record) : std::vector<std::int64_t>{};
    };
    return Held{fr::married(s, pair.a, pair.b), fr::friendship(s, pair.a, pair.b), titles(pair.a),
                titles(pair.b)};
  });
}

TEST(DevMarriage, AWeddingBothSeeIsKeptAfterARestartAndRefusalsChangeNothing) {
  test::TempDir state;
  Pair pair;
  {
    DevServer server(test::players_server(state.path()));
    auto groom = player(server, "Wedash", 0, true);
    auto bride = player(server, "Wedbo", 1, true);
    pair = {groom->character().id, bride->character().id};
    ServerCore& core = server.core();
    // Buddies both ways, a ring in the groom's bag; the points come later.
    ASSERT_TRUE(core.call([&] {
      fr::add(core.friends().store(), pair.a, pair.b);
      fr::add(core.friends().store(), pair.b, pair.a);
      const auto hit = core.characters().find_character_by_id(core::Json(pair.a));
      return hit && sa::handed(sa::add_item(core.characters(), hit->identity, pair.a, mr::RING));
    }));
    const Held before = held(core, pair);

    // Refusals: at the guard, alone at the priest, a pair not yet at the top.
    talk(server, *groom, GUARD);
    ASSERT_TRUE(groom->session().marry(GUARD));
    EXPECT_EQ(next_result(*groom).code, static_cast<std::uint32_t>(mr::WRONG_NPC));
    talk(server, *groom, PRIEST);
    ASSERT_TRUE(groom->session().marry(PRIEST));
    EXPECT_EQ(next_result(*groom).code, static_cast<std::uint32_t>(mr::NO_PARTY));
    // The bride beside him at the priest is no party of his.
    talk(server, *bride, PRIEST);
    ASSERT_TRUE(groom->session().marry(PRIEST));
    EXPECT_EQ(next_result(*groom).code, static_cast<std::uint32_t>(mr::NO_PARTY));
    test::form_party(*groom, *bride);
    ASSERT_TRUE(groom->session().marry(PRIEST));
    EXPECT_EQ(next_result(*groom), (mr::Result{mr::NOT_CLOSE, static_cast<std::uint32_t>(pair.b), "Wedbo"}));
    EXPECT_EQ(held(core, pair), before);
    EXPECT_EQ(groom->session().spouse_id, 0u);

    // At the top of their friendship, the two beside the priest are wed.
    core.call([&] { fr::grant_points(core.friends().store(), pair.a, pair.b, fr::FRIENDSHIP_MAX); });
    ASSERT_TRUE(groom->session().marry(PRIEST));
    EXPECT_EQ(next_result(*groom), (mr::Result{mr::OK, static_cast<std::uint32_t>(pair.b), "Wedbo"}));
    EXPECT_EQ(next_result(*bride), (mr::Result{mr::OK, static_cast<std::uint32_t>(pair.a), "Wedash"}));
    for (auto* p : {groom.get(), bride.get()}) {
      const std::uint32_t other = p == groom.get() ? pair.b : pair.a;
      const std::int64_t title = p == groom.get() ? mr::HUSBAND_TITLE : mr::WIFE_TITLE;
      p->wait_for("the spouse, the title, the celebration and its announcement", [&] {
        const auto& s = p->session();
        return s.spouse_id == other && holds(s.titles, title) && s.wedding_live() &&
               heard(*p, "have professed");
      });
      EXPECT_EQ(p->session().spouse_name, p == groom.get() ? "Wedbo" : "Wedash");
    }
    EXPECT_EQ(held(core, pair).married, true);
    EXPECT_EQ(core.call([&] { return fr::level_of(core.friends().store(), pair.a, pair.b); }), fr::LOVER);

    // A second wedding is refused; the bride wears her new title.
    ASSERT_TRUE(groom->session().marry(PRIEST));
    EXPECT_EQ(next_result(*groom).code, static_cast<std::uint32_t>(mr::MARRIED));
    ASSERT_TRUE(bride->session().wear_title(mr::WIFE_TITLE));
    bride->wait_for("the title worn", [&] { return bride->session().title == mr::WIFE_TITLE; });

    // The bride cheers at the Priestess once: a firework where she stands, and the cheer.
    talk(server, *bride, PRIESTESS);
    const std::size_t lit = bride->session().fireworks.size();
    ASSERT_TRUE(bride->session().celebrate(PRIESTESS));
    bride->wait_for("the cheer's firework and line", [&] {
      return bride->session().fireworks.size() > lit && heard(*bride, "congratulates the newly wed couple");
    });
    ASSERT_TRUE(bride->session().celebrate(PRIESTESS));
    EXPECT_EQ(next_result(*bride).code, static_cast<std::uint32_t>(mr::CELEBRATED));
    groom->quit();
    bride->quit();
  }

  // After a restart both are still wed, with their titles; the groom ends it alone.
  DevServer server(test::players_server(state.path()));
  ServerCore& core = server.core();
  auto groom = player(server, "Wedash", 0, false);
  groom->wait_for("the spouse at entry", [&] { return groom->session().spouse_id == pair.b; });
  const Held kept = held(core, pair);
  EXPECT_TRUE(kept.married);
  EXPECT_TRUE(std::ranges::count(kept.a_titles, mr::HUSBAND_TITLE) == 1);
  EXPECT_TRUE(std::ranges::count(kept.b_titles, mr::WIFE_TITLE) == 1);
  EXPECT_EQ(core.call([&] {
    const auto hit = core.characters().find_character_by_id(core::Json(pair.b));
    return hit ? sa::worn_title(hit->record) : 0;
  }),
            mr::WIFE_TITLE);
  talk(server, *groom, PRIEST);
  ASSERT_TRUE(groom->session().divorce(PRIEST, mr::DIVORCE_ONE_SIDED));
  EXPECT_EQ(next_result(*groom),
            (mr::Result{mr::DIVORCED_ALONE, static_cast<std::uint32_t>(pair.b), "Wedbo"}));
  groom->wait_for("no spouse", [&] { return groom->session().spouse_id == 0; });
  const Held parted = held(core, pair);
  EXPECT_FALSE(parted.married);
  EXPECT_EQ(parted.points, 0);
  EXPECT_FALSE(std::ranges::count(parted.a_titles, mr::HUSBAND_TITLE));
  EXPECT_FALSE(std::ranges::count(parted.b_titles, mr::WIFE_TITLE));
}

// What a request leaves the stores holding for every pair of three characters.
std::vector<Held> all_held(ServerCore& core, const std::vector<std::int64_t>& ids) {
  return {held(core, {ids[0], ids[1]}), held(core, {ids[0], ids[2]}), held(core, {ids[1], ids[2]})};
}

TEST(DevMarriage, TheRulesRefuseWithoutAChangeAndAMutualDivorceKeepsThePoints) {
  test::TempDir state;
  DevServer server(test::players_server(state.path()));
  ServerCore& core = server.core();
  auto ash = player(server, "Mutash", 0, true);
  auto bo = player(server, "Mutbo", 1, true);
  auto cy = player(server, "Mutcy", 0, true);
  headless::Player* const players[] = {ash.get(), bo.get(), cy.get()};
  std::vector<std::int64_t> ids;
  for (auto* p : players) ids.push_back(p->character().id);
  constexpr int ASH = 0, BO = 1, CY = 2;
  const auto give_ring = [&](int who) {
    ASSERT_TRUE(core.call([&] {
      const auto hit = core.characters().find_character_by_id(core::Json(ids[who]));
      return hit && sa::handed(sa::add_item(core.characters(), hit->identity, ids[who], mr::RING));
    }));
  };
  // Ash and Bo, Ash and Cy: buddies at the top of their friendship.
  core.call([&] {
    fr::FriendStore& s = core.friends().store();
    for (const int other : {BO, CY}) {
      fr::add(s, ids[ASH], ids[other]);
      fr::grant_points(s, ids[ASH], ids[other], fr::FRIENDSHIP_MAX);
    }
  });
  const auto mr_result = [&](std::int64_t code, int partner = -1) {
    return partner < 0
               ? mr::Result{static_cast<std::uint32_t>(code), 0, ""}
               : mr::Result{static_cast<std::uint32_t>(code), static_cast<std::uint32_t>(ids[partner]),
                            players[partner]->character().name};
  };
  // `lead` leads a party of `members` (none: it is in no party); everyone talks to the priest.
  const auto party = [&](int lead, const std::vector<int>& members) {
    for (headless::Player* p : players) {
      if (!p->session().in_party() || !p->session().party ||
          p->session().party->leader_id != p->character().id)
        continue;
      ASSERT_TRUE(p->session().party_leave());
      for (headless::Player* q : players)
        q->wait_for("the party disbanded", [&] { return !q->session().in_party(); });
    }
    for (int i = 0; i < 3; ++i) talk(server, *players[i], PRIEST);
    if (members.empty()) return;
    ASSERT_TRUE(players[lead]->session().party_create());
    players[lead]->wait_for("the party", [&] { return players[lead]->session().in_party(); });
    for (const int m : members) {
      ASSERT_TRUE(players[m]->session().party_apply(ids[lead]));
      players[lead]->wait_for("the applicant", [&] {
        const auto& got = players[lead]->session().party;
        return got && got->applicants.size() == 1;
      });
      ASSERT_TRUE(players[lead]->session().party_decide(ids[m], proto::DECIDE_ACCEPT));
      players[m]->wait_for("the party joined", [&] { return players[m]->session().in_party(); });
    }
  };
  struct Ask {
    const char* what;
    int asker;
    std::vector<int> party;  // besides the asker, who leads it; all three talk to the priest
    std::optional<std::uint32_t> divorce;
    mr::Result answer;
  };
  // Each asks in the party it names and is answered the refusal, with nothing changed.
  const auto refused = [&](const Ask& a) {
    SCOPED_TRACE(a.what);
    party(a.asker, a.party);
    const std::vector<Held> before = all_held(core, ids);
    headless::Player& p = *players[a.asker];
    ASSERT_TRUE(a.divorce ? p.session().divorce(PRIEST, *a.divorce) : p.session().marry(PRIEST));
    EXPECT_EQ(next_result(p), a.answer);
    EXPECT_EQ(all_held(core, ids), before);
  };
  refused({"no ring", ASH, {BO}, std::nullopt, mr_result(mr::NO_RING)});
  give_ring(ASH);
  refused({"one gender", ASH, {CY}, std::nullopt, mr_result(mr::SAME_GENDER)});
  refused({"a party of three", ASH, {BO, CY}, std::nullopt, mr_result(mr::NO_PARTY)});
  refused({"all three at the priest, in no party", ASH, {}, std::nullopt, mr_result(mr::NO_PARTY)});
  refused({"a divorce of no marriage", ASH, {BO}, mr::DIVORCE_ONE_SIDED, mr_result(mr::NOT_MARRIED)});

  ASSERT_TRUE(ash->session().marry(PRIEST));
  ASSERT_EQ(next_result(*ash), mr_result(mr::OK, BO));
  ASSERT_EQ(next_result(*bo), mr_result(mr::OK, ASH));
  give_ring(CY);
  refused({"a married partner", CY, {BO}, std::nullopt, mr_result(mr::PARTNER_MARRIED, BO)});
  refused({"a mutual divorce, the spouse beside him in no party",
           ASH,
           {},
           mr::DIVORCE_MUTUAL,
           mr_result(mr::NOT_IN_PARTY, BO)});

  // The mutual divorce: both told, the points kept, the spouses and their titles gone.
  party(ASH, {BO});
  ASSERT_TRUE(ash->session().divorce(PRIEST, mr::DIVORCE_MUTUAL));
  EXPECT_EQ(next_result(*ash), mr_result(mr::DIVORCED_MUTUAL, BO));
  EXPECT_EQ(next_result(*bo), mr_result(mr::DIVORCED_MUTUAL, ASH));
  for (auto* p : {ash.get(), bo.get()}) {
    p->wait_for("no spouse", [&] { return p->session().spouse_id == 0; });
  }
  const Held parted = held(core, {ids[ASH], ids[BO]});
  EXPECT_FALSE(parted.married);
  EXPECT_EQ(parted.points, fr::FRIENDSHIP_MAX);
  EXPECT_FALSE(std::ranges::count(parted.a_titles, mr::HUSBAND_TITLE));
  EXPECT_FALSE(std::ranges::count(parted.b_titles, mr::WIFE_TITLE));

  // Nobody is wed in the middle of a fight.
  party(ASH, {});
  ASSERT_TRUE(ash->session().talk(GUARD));
  ASSERT_TRUE(ash->session().request_fight(test::PRACTICE_ASK.fight));
  (void)ash->wait_fight(client::net::session::FightKind::Start);
  ASSERT_TRUE(test::talk_seen(server, *ash, PRIEST));
  const std::vector<Held> before = all_held(core, ids);
  ASSERT_TRUE(ash->session().marry(PRIEST));
  EXPECT_EQ(next_result(*ash), mr_result(mr::IN_BATTLE));
  EXPECT_EQ(all_held(core, ids), before);
}

}  // namespace
}  // namespace ks2::devserver
