// The development server's guilds on its guild store, read back by the client's session:
// the development character heads "Amberwatch" with an applicant waiting, the roster's
// requests are worked by the guild rules and kept across a restart, the clerk's and the
// Secretary's requests are served only at them (refused elsewhere with nothing changed),
// and a completed quest's Guild EXP goes to the stored guild.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "client/net/session.h"
#include "core/files.h"
#include "rules/common/data_dir.h"
#include "rules/guilds/membership.h"
#include "rules/guilds/ranks.h"
#include "rules/guilds/records.h"
#include "rules/guilds/upkeep.h"
#include "rules/npcgate.h"
#include "rules/quests/definitions.h"
#include "rules/quests/wire.h"
#include "server/accounts/money/guild_desk.h"
#include "server/serve/entry.h"
#include "server/serve/handlers/families.h"
#include "server/serve/router.h"
#include "tests/support/mirror_frames.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wire_bytes.h"
#include "tests/tools/devserver_guild_desk.h"
#include "tests/tools/devserver_guild_rig.h"
#include "tests/tools/devserver_players.h"
#include "tests/tools/devserver_state.h"
#include "tools/devserver/guild.h"
#include "tools/devserver/play.h"

namespace ks2::devserver {
namespace {

namespace ns = client::net::session;
namespace guilds = rules::guilds;
namespace qw = rules::quests;
using core::Json;

constexpr std::int64_t CLERK = 9003, SECRETARY = 9007, ROOK = 9006, GUARD = 9002;
// A spot of the start map in reach of the clerk and the Secretary, and one on Harrowgate's.
constexpr std::uint32_t NEAR_X = 1300, NEAR_Y = 1000;
constexpr std::uint32_t FAR_MAP = 2, FAR_X = 300, FAR_Y = 300;

// A development server's stores as it starts them (the development account and its
// guilds), and the development character's guild, mirrored into a client's session.
struct DevServerGuild : test::GuildRig {
  // Each start mirrors the character's guild as the world entry sends it
  // (server/serve/entry's guild_entry).
  void started() override {
    server::serve::Context ctx = core->serve_context({});
    ctx.stores.guilds = &core->guilds();
    std::vector<Reply> told;
    for (server::serve::Answer& a : core->call([&] { return server::serve::guild_entry(ctx, HERO); }))
      told.push_back({a.op, a.sub, std::move(a.body)});
    feed(told);
  }
  void restart() {
    stop();
    start();
  }
  // Sends a request and reads its answer: the result's refusal text ("" when done).
  std::string ask(std::uint32_t action, std::uint32_t arg = 0) {
    const auto answer = test::guild_desk(*core, who, {action, arg, ""});
    EXPECT_GE(answer.size(), 3u);
    feed(answer);
    const auto results = o->s.poll_guild_results();
    if (results.empty()) return "no result";
    return results.back().code == guilds::OK ? "" : results.back().text;
  }
  const guilds::Member* member(std::uint32_t id) const {
    const auto& ms = o->s.guild_roster->members;
    const auto it = std::find_if(ms.begin(), ms.end(), [&](const auto& m) { return m.id == id; });
    return it == ms.end() ? nullptr : &*it;
  }
  // What the stores hold: the guilds' document and the character's record.
  Json stored() {
    return core->call([&] {
      return Json{{"guilds", core->guilds().read([](const Json& doc) { return doc; })},
                  {"hero", *core->characters().record(who.identity, who.id)}};
    });
  }
  std::optional<guilds::Guild> amberwatch() {
    return core->call([&] { return guilds::by_name(core->guilds(), DEV_GUILD_NAME); });
  }
};

TEST_F(DevServerGuild, TheCharacterHeadsAmberwatchWithAnApplicantWaiting) {
  EXPECT_TRUE(seated);
  ASSERT_TRUE(o->s.in_guild());
  EXPECT_EQ(o->s.guild->name, DEV_GUILD_NAME);
  EXPECT_TRUE(o->s.is_guild_head());
  EXPECT_TRUE(o->s.guild_applicants_waiting());
  ASSERT_EQ(o->s.guild_roster->members.size(), 5u);
  ASSERT_EQ(o->s.guild_roster->applicants.size(), 1u);
  EXPECT_EQ(o->s.guild_roster->applicants[0].name, "Wren");
  EXPECT_EQ(member(9101)->rank, guilds::RANK_COMMANDER);
  EXPECT_EQ(member(9102)->rank, guilds::RANK_SOLDIER - 1);
  EXPECT_EQ(member(HERO)->name, "ZarEdir");
  // The list holds the guilds open to join, not the character's own.
  const auto listed = test::guild_desk(*core, who, {guilds::ACTION_LIST, 0, ""});
  ASSERT_EQ(listed.size(), 1u);
  feed(listed);
  ASSERT_EQ(o->s.guild_list.size(), 2u);
  EXPECT_EQ(o->s.guild_list[0].name, "Road Wardens");
  EXPECT_EQ(o->s.guild_list[1].name, "Harrow Lamps");
}

TEST_F(DevServerGuild, TheRostersRequestsAreWorkedByTheGuildRules) {
  struct Step {
    std::uint32_t action, arg;
    std::string refusal;
  };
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
      {guilds::ACTION_DONATE, 100, guilds::NOT_IN_GUILD},
  };
  for (const Step& s : steps) EXPECT_EQ(ask(s.action, s.arg), s.refusal) << s.action << " " << s.arg;
  EXPECT_FALSE(o->s.in_guild());
  // Out of its guild, the character finds all three listed.
  feed(test::guild_desk(*core, who, {guilds::ACTION_LIST, 0, ""}));
  EXPECT_EQ(o->s.guild_list.size(), 3u);
}

// Every roster change is the stored guild's: a restart shows it as it was left, and the
// guilds are not seated again.
TEST_F(DevServerGuild, RosterChangesAreKeptAcrossARestart) {
  const std::pair<std::uint32_t, std::uint32_t> steps[] = {{guilds::ACTION_ACCEPT, 9105},
                                                           {guilds::ACTION_PROMOTE, 9104},
                                                           {guilds::ACTION_REMOVE, 9103},
                                                           {guilds::ACTION_DONATE, 300},
                                                           {guilds::ACTION_TRANSFER, 9101}};
  for (const auto& [action, arg] : steps) EXPECT_EQ(ask(action, arg), "") << action;
  const Json was = stored();
  restart();
  EXPECT_FALSE(seated);
  EXPECT_EQ(stored(), was);
  ASSERT_TRUE(o->s.in_guild());
  EXPECT_FALSE(o->s.is_guild_head());
  EXPECT_FALSE(o->s.guild_applicants_waiting());
  const struct {
    std::uint32_t id;
    std::optional<std::int64_t> rank;
  } ranks[] = {{9101, guilds::RANK_LEADER},
               {HERO, guilds::RANK_COMMANDER},
               {9104, guilds::RANK_SOLDIER - 1},
               {9105, guilds::RANK_SOLDIER},
               {9103, std::nullopt}};
  for (const auto& r : ranks) {
    const guilds::Member* m = member(r.id);
    EXPECT_EQ(m ? std::optional<std::int64_t>(m->rank) : std::nullopt, r.rank) << r.id;
  }
  EXPECT_EQ(amberwatch()->gold, devserver::DEV_GUILD_PURSE + 300);
  // The character's record carries the guild and its rank's title.
  const Json hero = stored()["hero"];
  EXPECT_EQ(hero["guild"], amberwatch()->id);
  EXPECT_EQ(hero["title"], guilds::title_id(guilds::RANK_COMMANDER));
}

// A donation whose guild cannot be written is refused: the gold goes back to the purse and
// neither store holds anything of it, then or after a restart.
TEST_F(DevServerGuild, ADonationWhoseGuildCannotBeWrittenIsRefusedWithTheGoldInThePurse) {
  const Json was = stored();
  {
    core::WriteFault full(state.path() / GUILDS_FILE, ENOSPC);
    EXPECT_EQ(ask(guilds::ACTION_DONATE, 300), server::accounts::REFUSE_NOT_WRITTEN);
    EXPECT_EQ(stored(), was);
  }
  restart();
  EXPECT_EQ(stored(), was);
  EXPECT_EQ(ask(guilds::ACTION_DONATE, 300), "");
  EXPECT_EQ(amberwatch()->gold, DEV_GUILD_PURSE + 300);
}

// A guild store that does not read is kept aside when the operator asks; the guilds are
// seated afresh.
TEST_F(DevServerGuild, AGuildStoreThatDoesNotReadIsKeptAside) {
  core.reset();
  core::write_atomic(state.path() / GUILDS_FILE, "{not json");
  set_aside_damaged = true;
  start();
  EXPECT_TRUE(seated);
  EXPECT_TRUE(o->s.is_guild_head());
  bool kept = false;
  for (const auto& e : std::filesystem::directory_iterator(state.path()))
    kept = kept || e.path().filename().string().starts_with(std::string(GUILDS_FILE) + ".bad-");
  EXPECT_TRUE(kept);
}

// The clerk's and the Secretary's requests: out of reach, and at an NPC that does not offer
// them, refused with nothing changed; at the NPC whose dialogue offers them, served.
TEST_F(DevServerGuild, TheClerksAndTheSecretarysRequestsAreServedOnlyThere) {
  const struct {
    const char* what;
    std::int64_t npc;
    guilds::Request request;
    std::string served;  // the result's text at the NPC
  } rows[] = {
      {"donation", CLERK, {guilds::ACTION_DONATE, 200, ""}, "Done."},
      {"application", CLERK, {guilds::ACTION_APPLY, 2, ""}, guilds::REFUSE_IN_GUILD},
      {"founding", CLERK, {guilds::ACTION_FOUND, CLERK, "Greywater"}, guilds::REFUSE_IN_GUILD},
      {"promotion", SECRETARY, {guilds::ACTION_PROMOTE, 9104, ""}, "Done."},
  };
  const auto result = [&](const guilds::Request& q) -> std::string {
    const auto out = send(ns::OP_GUILD, ns::SUB_GUILD_REQUEST, guilds::request_body(q.action, q.arg, q.text));
    for (const Reply& r : out) {
      if (r.subop == ns::SUB_GUILD_RESULT) return guilds::parse_result(r.body)->text;
    }
    return "no result";
  };
  test::LogCapture log;
  const std::int64_t gold = stored()["hero"]["gold"].get<std::int64_t>();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    enter(FAR_MAP, FAR_X, FAR_Y);
    talk(row.npc);
    Json was = stored();
    EXPECT_EQ(result(row.request), server::serve::NO_GUILD_DESK_HERE);
    EXPECT_EQ(stored(), was);
    EXPECT_TRUE(log.contains("not in reach", "ks2.serve"));
    enter(SPAWN_MAP, NEAR_X, NEAR_Y);
    talk(ROOK);
    was = stored();
    EXPECT_EQ(result(row.request), server::serve::NO_GUILD_DESK_HERE);
    EXPECT_EQ(stored(), was);
    talk(row.npc);
    EXPECT_EQ(result(row.request), row.served);
  }
  // The donation came off the character's gold into the guild's purse.
  EXPECT_EQ(amberwatch()->gold, devserver::DEV_GUILD_PURSE + 200);
  EXPECT_EQ(stored()["hero"]["gold"].get<std::int64_t>(), gold - 200);
  // The roster's own moves need no NPC: the management window opens anywhere.
  enter(FAR_MAP, FAR_X, FAR_Y);
  EXPECT_EQ(result({guilds::ACTION_ACCEPT, 9105, ""}), "Done.");
}

// A completed quest's Guild EXP goes to the stored guild of the character, and stays.
TEST_F(DevServerGuild, AQuestsGuildExpGoesToTheStoredGuild) {
  // The request layer's quest rows, the character talking to the guard.
  test::ScopedEnv free_talk("KS2_MOVES", "free");
  server::serve::Router router;
  router.add(server::serve::quest_rows());
  server::serve::Context ctx = core->serve_context({});
  ctx.stores.guilds = &core->guilds();
  server::serve::Session s{
      .stage = server::serve::Stage::World, .identity = who.identity, .character = who.id, .talk = GUARD};
  const auto act = [&](std::uint32_t action) {
    core::ByteWriter w;
    w.u32(2).u32(action);
    ctx.out.take();
    router.dispatch(s, ctx, proto::QKFrame(proto::SERVER_ACK, qw::SUB_QUEST_ACTION, qw::OP_QUEST, w.take()));
    return ctx.out.take();
  };
  act(qw::ACTION_ACCEPT);
  act(qw::ACTION_ADVANCE);
  const auto replies = act(qw::ACTION_ADVANCE);
  // The table, the forging state, the receipt, the purse it moved and the character's guild state.
  ASSERT_EQ(replies.size(), 7u);
  EXPECT_EQ(replies[6].sub, proto::SUB_GUILD_STATE);
  EXPECT_EQ(amberwatch()->exp, 500);
  restart();
  EXPECT_EQ(amberwatch()->exp, 500);
  EXPECT_EQ(o->s.guild->exp, 500u);
}

}  // namespace
}  // namespace ks2::devserver
