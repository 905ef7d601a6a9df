// The parties of the players in play: each request's answer, who else is told, the
// refusals, the world record's party, and the members' walk behind the leader.
#include "server/world/parties.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "proto/codes.h"
#include "proto/messages.h"

namespace ks2::server::world {
namespace {

namespace ns = proto;

// Only the id and the name vary between cards, and the name has the same form as the one
// PartiesTest enters the player under, so card(3) carries "P3".
PartyCard card(std::int64_t id) {
  return {id, 1, 0, 10, 0, 3, "P" + std::to_string(id)};
}

// What a frame says: "state <id> <leader> m<ids> a<ids>" or "notice <code> <arg>".
std::string said(const Push& p) {
  // The reader moves forward with each call, so the reads below must keep the order of the frame's
  // fields.
  core::ByteReader r(p.body);
  if (p.sub == ns::SUB_PARTY_NOTICE) {
    // The code is read in a statement of its own because the operands of + have no fixed order of
    // evaluation; two reads in one expression could swap the code and the argument.
    const std::uint32_t code = r.u32();
    return "notice " + std::to_string(code) + " " + std::to_string(r.u32());
  }
  std::string out = "state " + std::to_string(r.u32());
  out += " " + std::to_string(r.u32());
  const std::uint32_t n = r.u32();
  // Three words have been read by now, so a body of 16 bytes holds just one more. Such a frame
  // with no members is cut short to "state 0 0", without the m and a parts.
  if (n == 0 && p.body.size() == 16) return out;
  out += " m";
  for (std::uint32_t i = 0; i < n; ++i) {
    out += std::to_string(r.u32()) + ",";
    // A member's entry is 40 bytes: the id just read and 36 more that the text leaves out. The
    // tests therefore compare who is listed and in which order, not the rest of the card.
    r.skip(36);
  }
  // The applicants follow the last member in the same 40-byte layout. With none of them the text
  // still ends in " a", as in "state 1 1 m1, a".
  const std::uint32_t na = r.u32();
  out += " a";
  for (std::uint32_t i = 0; i < na; ++i) {
    out += std::to_string(r.u32()) + ",";
    r.skip(36);
  }
  return out;
}

// Keeps the order of the frames, so a case that expects a state and then a notice fails if they
// come the other way round.
std::vector<std::string> said(const std::vector<Push>& frames) {
  std::vector<std::string> out;
  for (const Push& p : frames) out.push_back(said(p));
  return out;
}

struct PartiesTest {  // the players 1 to 7 in play on map 1
  PartiesTest() {
    // The spots lie 100 apart on one row: player 2 starts at (200, 50) and player 3 at (300, 50).
    // The walk test relies on player 1 starting at (100, 50).
    for (std::int64_t id = 1; id <= 7; ++id)
      players.enter({.character = id, .name = "P" + std::to_string(id), .spot = {1, 100 * id, 50}});
  }
  // What waits for every character, taken.
  std::map<std::int64_t, std::vector<std::string>> told() {
    // A character with nothing waiting gets no entry, so comparing the whole map also proves that
    // nobody else was told. Taking empties the queues, so a second call shows just what came in
    // between.
    std::map<std::int64_t, std::vector<std::string>> out;
    for (const std::int64_t id : players.all())
      if (auto t = said(players.take(id)); !t.empty()) out[id] = t;
    return out;
  }
  // A party led by 1 with the members `others`, in that order.
  void party_of_1(const std::vector<std::int64_t>& others) {
    // An invite seats the member at once, with no acceptance step, so the order of `others`
    // becomes the order in the party. The final told() throws away the frames this setup caused.
    parties().create(players, card(1));
    for (const std::int64_t m : others) parties().invite(players, 1, card(m));
    told();
  }
  // The parties belong to Players, which is how a plain players.leave() in the log-off case can
  // change a party too.
  Parties& parties() { return players.parties(); }
  Players players;
};

struct Case {
  std::string name;
  std::vector<std::int64_t> party;  // the members 1's party holds besides 1 (none: no party)
  // May be left empty; the loop checks before calling it.
  std::function<void(PartiesTest&)> before;
  std::function<std::vector<Push>(PartiesTest&)> act;
  // The frames handed back to the asker by the call itself, in order. They are not queued, so the
  // asker does not show up in `others` for them.
  std::vector<std::string> answer;
  // Must be complete: a character told something but not listed here fails the case.
  std::map<std::int64_t, std::vector<std::string>> others;
  std::vector<std::int64_t> members_of_1;  // 1's party afterwards, the leader first
};

TEST(Parties, EachRequestAnswersTheAskerAndTellsThoseItConcerns) {
  const std::vector<Case> cases = {
      {"create",
       {},
       {},
       [](PartiesTest& t) { return t.parties().create(t.players, card(1)); },
       {"state 1 1 m1, a"},
       {},
       {1}},
      {"create in a party",
       {2},
       {},
       [](PartiesTest& t) { return t.parties().create(t.players, card(2)); },
       {"notice 9 0"},
       {},
       {1, 2}},
      {"apply",
       {2},
       {},
       [](PartiesTest& t) { return t.parties().apply(t.players, card(3), 1); },
       {"notice 1 0"},
       {{1, {"state 1 1 m1,2, a3,"}}, {2, {"state 1 1 m1,2, a3,"}}},
       {1, 2}},
      {"apply to no leader",
       {2},
       {},
       [](PartiesTest& t) { return t.parties().apply(t.players, card(3), 2); },
       {"notice 8 0"},
       {},
       {1, 2}},
      {"apply while in a party",
       {2},
       {},
       [](PartiesTest& t) { return t.parties().apply(t.players, card(2), 1); },
       {"notice 9 0"},
       {},
       {1, 2}},
      {"apply to a full party",
       {2, 3, 4, 5},
       {},
       [](PartiesTest& t) { return t.parties().apply(t.players, card(6), 1); },
       {"notice 5 0"},
       {},
       {1, 2, 3, 4, 5}},
      {"apply to a leader in a fight",
       {2},
       [](PartiesTest& t) { t.players.find(1)->fight = 9; },
       [](PartiesTest& t) { return t.parties().apply(t.players, card(3), 1); },
       {"notice 6 0"},
       {},
       {1, 2}},
      {"accept",
       {2},
       [](PartiesTest& t) { t.parties().apply(t.players, card(3), 1); },
       [](PartiesTest& t) { return t.parties().decide(t.players, 1, 3, ns::DECIDE_ACCEPT); },
       {"state 1 1 m1,2,3, a"},
       {{2, {"state 1 1 m1,2,3, a"}}, {3, {"state 1 1 m1,2,3, a", "notice 7 0"}}},
       {1, 2, 3}},
      {"refuse",
       {2},
       [](PartiesTest& t) { t.parties().apply(t.players, card(3), 1); },
       [](PartiesTest& t) { return t.parties().decide(t.players, 1, 3, ns::DECIDE_REFUSE); },
       {"state 1 1 m1,2, a"},
       {{2, {"state 1 1 m1,2, a"}}, {3, {"notice 2 0"}}},
       {1, 2}},
      {"clear",
       {},
       [](PartiesTest& t) {
         // This case names no party members, so the loop builds no party and the setup has to
         // create it. Two applicants show that one clear sends the refusal to both.
         t.parties().create(t.players, card(1));
         t.parties().apply(t.players, card(3), 1);
         t.parties().apply(t.players, card(4), 1);
       },
       [](PartiesTest& t) { return t.parties().decide(t.players, 1, 0, ns::DECIDE_CLEAR); },
       {"state 1 1 m1, a"},
       {{3, {"notice 2 0"}}, {4, {"notice 2 0"}}},
       {1}},
      {"a member's verdict",
       {2},
       [](PartiesTest& t) { t.parties().apply(t.players, card(3), 1); },
       [](PartiesTest& t) { return t.parties().decide(t.players, 2, 3, ns::DECIDE_ACCEPT); },
       {"notice 8 0"},
       {},
       {1, 2}},
      {"accept into a full party",
       {2, 3, 4},
       [](PartiesTest& t) {
         // Both apply while the party of four still has a seat, since a full one turns
         // applications away. Accepting 5 then makes five members, and 6 is left as an applicant
         // who no longer fits.
         t.parties().apply(t.players, card(5), 1);
         t.parties().apply(t.players, card(6), 1);
         t.parties().decide(t.players, 1, 5, ns::DECIDE_ACCEPT);
       },
       [](PartiesTest& t) { return t.parties().decide(t.players, 1, 6, ns::DECIDE_ACCEPT); },
       {"notice 5 0"},
       {},
       {1, 2, 3, 4, 5}},
      {"invite one in a party",
       {2},
       [](PartiesTest& t) { t.parties().create(t.players, card(3)); },
       [](PartiesTest& t) { return t.parties().invite(t.players, 1, card(3)); },
       {"notice 9 0"},
       {},
       {1, 2}},
      {"kick",
       {2, 3},
       {},
       [](PartiesTest& t) { return t.parties().kick(t.players, 1, 2); },
       {"state 1 1 m1,3, a"},
       {{2, {"state 0 0", "notice 3 0"}}, {3, {"state 1 1 m1,3, a"}}},
       {1, 3}},
      {"a member kicks",
       {2, 3},
       {},
       [](PartiesTest& t) { return t.parties().kick(t.players, 2, 3); },
       {"notice 8 0"},
       {},
       {1, 2, 3}},
      {"promote",
       {2, 3},
       {},
       [](PartiesTest& t) { return t.parties().transfer(t.players, 1, 3); },
       {"state 3 3 m3,1,2, a", "notice 17 3"},
       {{2, {"state 3 3 m3,1,2, a", "notice 17 3"}}, {3, {"state 3 3 m3,1,2, a", "notice 17 3"}}},
       {3, 1, 2}},
      {"promote one on another map",
       {2},
       [](PartiesTest& t) { t.players.find(2)->spot.map = 4; },
       [](PartiesTest& t) { return t.parties().transfer(t.players, 1, 2); },
       {"notice 18 3"},
       {},
       {1, 2}},
      {"a member leaves",
       {2, 3},
       {},
       [](PartiesTest& t) { return t.parties().leave(t.players, 2); },
       {"state 0 0"},
       {{1, {"state 1 1 m1,3, a"}}, {3, {"state 1 1 m1,3, a"}}},
       {1, 3}},
      {"the leader leaves",
       {2},
       {},
       [](PartiesTest& t) { return t.parties().leave(t.players, 1); },
       {"state 0 0", "notice 4 0"},
       {{2, {"state 0 0", "notice 4 0"}}},
       {}},
      {"a member logs off",
       {2, 3},
       [](PartiesTest& t) {
         t.parties().apply(t.players, card(4), 1);
         t.told();
       },
       [](PartiesTest& t) {
         // Nobody asks here, so the answer is empty. After 3 leaves, the state still lists 4 as an
         // applicant; after 4 leaves it reads "m1,2, a", and that is the one found waiting.
         t.players.leave(3);
         t.players.leave(4);
         return std::vector<Push>{};
       },
       {},
       // The applicant's leave tells a newer state, which takes the place of the one the
       // member's leave left waiting.
       {{1, {"state 1 1 m1,2, a"}}, {2, {"state 1 1 m1,2, a"}}},
       {1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets new players and parties, so nothing carries over from the one before.
    PartiesTest t;
    if (!c.party.empty()) t.party_of_1(c.party);
    if (c.before) c.before(t);
    // Drops what `before` caused, so that the told() after the act shows the act's frames alone.
    t.told();
    // This runs the act, so it has to come before the checks below.
    EXPECT_EQ(said(c.act(t)), c.answer);
    EXPECT_EQ(t.told(), c.others);
    // The party is looked up by its expected leader, which is 3 after the promotion. When no party
    // should be left, 1 is asked for and must give an empty list.
    const auto members = t.parties().members(c.members_of_1.empty() ? 1 : c.members_of_1.front());
    EXPECT_EQ(members, c.members_of_1);
    // The world record's party is the leader's id for every member, none for those in no
    // party (3 leads one of its own in one case).
    for (const std::int64_t id : t.players.all()) {
      // After the promotion, 1, 2 and 3 all expect 3. In "invite one in a party", 3 is not among
      // 1's members but leads, so it expects its own id. With no members the find fails, and
      // front() is never reached on an empty list.
      const auto expected = std::ranges::find(members, id) != members.end()
                                ? std::optional<std::int64_t>(members.front())
                            : t.parties().leads(id) ? std::optional<std::int64_t>(id)
                                                    : std::nullopt;
      EXPECT_EQ(t.players.find(id)->party, expected) << "character " << id;
    }
  }
}

// follow() runs after the leader's move and puts each member on the place given up ahead of it in
// the line.
TEST(Parties, TheMembersWalkInLineBehindTheLeader) {
  PartiesTest t;
  Players& players = t.players;
  Parties& parties = t.parties();
  t.party_of_1({2, 3});
  players.find(3)->spot = {2, 900, 900};  // on another map: it stays
  players.move(1, {1, 110, 60}, 1.0);
  std::vector<std::int64_t> moved;
  // The callback is called with each member that was moved; here that is 2 alone.
  parties.follow(players, 1, 1.0, [&](std::int64_t m) { moved.push_back(m); });
  EXPECT_EQ(players.find(2)->spot, (Spot{1, 100, 50}));  // where the leader stood before
  EXPECT_EQ(players.find(3)->spot, (Spot{2, 900, 900}));
  // Back on the leader's map, 3 joins the line at the next step from wherever it stands.
  players.find(3)->spot = {1, 300, 50};
  players.move(1, {1, 120, 70}, 2.0);
  parties.follow(players, 1, 2.0, [&](std::int64_t m) { moved.push_back(m); });
  EXPECT_EQ(players.find(2)->spot, (Spot{1, 110, 60}));
  // The line shifts by one place: 1 went from (110, 60) to (120, 70), 2 takes (110, 60), and 3
  // takes the (100, 50) that 2 has just left.
  EXPECT_EQ(players.find(3)->spot, (Spot{1, 100, 50}));
  // A member who is moved along is stamped with the time given to follow().
  EXPECT_EQ(players.find(2)->moved_at, 2.0);
  // The first 2 comes from the first step, then 2 and 3 from the second, in party order.
  EXPECT_EQ(moved, (std::vector<std::int64_t>{2, 2, 3}));
  // A member's own step moves nobody.
  parties.follow(players, 2, 3.0);
  EXPECT_EQ(players.find(1)->spot, (Spot{1, 120, 70}));
}

}  // namespace
}  // namespace ks2::server::world
