// The development character's guild, read back by the client's session: it heads a guild
// of five with one applicant, and the roster's requests are worked by the guild rules,
// each answered by its result and the fresh state and roster.
#include "tools/devserver/guild.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "client/net/session.h"
#include "rules/guilds/membership.h"
#include "tests/support/mirror_frames.h"
#include "tests/support/temp_dir.h"

namespace ks2::devserver {
namespace {

namespace ns = client::net::session;
namespace guilds = rules::guilds;

constexpr std::uint32_t HERO = 1001;

// Pairs the guild with an offline client session, so the tests read what the session made of the
// replies and not the guild's own data.
struct Rig {
  Rig() : guild(dir.path() / "guild.json", HERO, {"Ash", 12, 0, 0}) {
    // Set before the opening pushes are fed, so the session already has its own id when it reads
    // them.
    o.s.my_char_id = HERO;
    feed(guild.pushes());
  }
  void feed(const std::vector<Reply>& replies) {
    for (const Reply& r : replies) o.feed(r.opcode, r.subop, r.body);
  }
  // Sends a request and reads its answer; the result's refusal text ("" when done).
  std::string ask(std::uint32_t action, std::uint32_t arg = 0) {
    // An empty optional means the guild did not take the request at all, which is kept apart from
    // a refusal carried in a result.
    const auto answer = guild.handle({action, arg, ""});
    if (!answer) return "not served";
    EXPECT_EQ(answer->size(), 3u);
    feed(*answer);
    const auto results = o.s.poll_guild_results();
    if (results.empty()) return "no result";
    return results.back().code == guilds::OK ? "" : results.back().text;
  }
  // Null when the id is not on the roster. The pointer looks into the session's roster, so look
  // the member up again after each ask.
  const guilds::Member* member(std::uint32_t id) const {
    const auto& ms = o.s.guild_roster->members;
    const auto it = std::find_if(ms.begin(), ms.end(), [&](const auto& m) { return m.id == id; });
    return it == ms.end() ? nullptr : &*it;
  }
  // Declared before the guild, whose constructor takes a path inside this folder; the folder is
  // also destroyed after it.
  test::TempDir dir;
  DevGuild guild;
  test::OfflineSession o;
};

TEST(DevGuild, TheCharacterHeadsAGuildWithAnApplicantWaiting) {
  Rig r;
  ASSERT_TRUE(r.o.s.in_guild());
  EXPECT_EQ(r.o.s.guild->name, DEV_GUILD_NAME);
  EXPECT_TRUE(r.o.s.is_guild_head());
  EXPECT_TRUE(r.o.s.guild_applicants_waiting());
  ASSERT_EQ(r.o.s.guild_roster->members.size(), 5u);
  ASSERT_EQ(r.o.s.guild_roster->applicants.size(), 1u);
  EXPECT_EQ(r.o.s.guild_roster->applicants[0].name, "Wren");
  EXPECT_EQ(r.member(9101)->rank, guilds::RANK_COMMANDER);
  EXPECT_EQ(r.member(9102)->rank, guilds::RANK_WARRIOR);
}

TEST(DevGuild, TheRostersRequestsAreWorkedByTheGuildRules) {
  Rig r;
  struct Step {
    std::uint32_t action, arg;
    std::string refusal;
  };
  // The steps share one guild, so their order matters. Accepting 9105 uses up the application, and
  // the same request then gets REFUSE_NOT_APPLICANT. 9101 starts as commander and cannot rise, but
  // can be demoted. The head's quit is refused until the transfer to 9101, after which the same
  // quit passes.
  const Step steps[] = {
      {guilds::ACTION_ACCEPT, 9105, ""},
      {guilds::ACTION_ACCEPT, 9105, guilds::REFUSE_NOT_APPLICANT},
      {guilds::ACTION_PROMOTE, 9104, ""},
      {guilds::ACTION_PROMOTE, 9101, guilds::REFUSE_TOP},
      {guilds::ACTION_DEMOTE, 9101, ""},
      {guilds::ACTION_REMOVE, 9103, ""},
      {guilds::ACTION_QUIT, 0, guilds::REFUSE_HEAD_QUIT},
      {guilds::ACTION_TRANSFER, 9101, ""},
      {guilds::ACTION_QUIT, 0, ""},
  };
  for (const Step& s : steps) EXPECT_EQ(r.ask(s.action, s.arg), s.refusal) << s.action << " " << s.arg;
  EXPECT_FALSE(r.o.s.in_guild());
  // Once the character has left, even a plain list request gets no answer.
  EXPECT_EQ(r.ask(guilds::ACTION_LIST), "not served");
}

TEST(DevGuild, EachStepOnTheWayIsPushed) {
  Rig r;
  r.ask(guilds::ACTION_ACCEPT, 9105);
  // The five members at the start plus the accepted applicant.
  EXPECT_EQ(r.o.s.guild_roster->members.size(), 6u);
  EXPECT_FALSE(r.o.s.guild_applicants_waiting());
  r.ask(guilds::ACTION_PROMOTE, 9104);
  EXPECT_EQ(r.member(9104)->rank, guilds::RANK_WARRIOR);
  r.ask(guilds::ACTION_REMOVE, 9103);
  EXPECT_EQ(r.member(9103), nullptr);
  r.ask(guilds::ACTION_TRANSFER, 9101);
  EXPECT_FALSE(r.o.s.is_guild_head());
  EXPECT_EQ(r.member(9101)->rank, guilds::RANK_LEADER);
}

}  // namespace
}  // namespace ks2::devserver
