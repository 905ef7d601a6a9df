// The Survival Test on the development server, through its rules over the stored
// character: each request served (a round's fight played out on the clocks), refused
// with nothing changed, and the run still there after the server stops and starts again;
// and the season flags word worked from the
// seasons' windows on the server's clock, told at the entry and again when it changes.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "client/net/session/consts.h"
#include "core/bytes.h"
#include "rules/common/seasonal.h"
#include "rules/survival/survival.h"
#include "rules/survival/wire.h"
#include "server/accounts/bag/bag.h"
#include "server/accounts/character/survival.h"
#include "server/accounts/store/record.h"
#include "server/auth/accounts.h"
#include "server/auth/passwords.h"
#include "tests/support/session_harness.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wire_bytes.h"
#include "tests/tools/devserver_rig.h"
#include "tests/tools/devserver_state.h"
#include "tools/devkit/devworld_parts.h"
#include "tools/devserver/play.h"

namespace ks2::test {
namespace {

namespace ns = client::net::session;
namespace sa = server::accounts;
namespace sv = rules::survival;
using core::Json;
using wire::u32s;

constexpr std::uint32_t PELL = devkit::world::detail::DEV_SURVIVAL_JUNIOR;
constexpr std::uint32_t RUTH = devkit::world::detail::DEV_SURVIVAL_SENIOR;
constexpr std::int64_t SCROLL = devkit::world::detail::DEV_ITEM_FIRST + 10;
constexpr std::uint32_t HARROWGATE = 2;

// A conversation with the development server, without a socket, on a state folder that
// outlives its restarts.
struct SurvivalRig : RestartRig {
  SurvivalRig() : RestartRig(world()) {
    sv::testing::reset();
    tweak = [this](devserver::Shared& s) { s.visitor_after = visitor_after; };
    start();
  }
  ~SurvivalRig() {
    stop();
    sv::testing::reset();
  }
  void restart() {
    stop();
    start();
  }
  // In the world as the development character, on the road of Harrowgate by the wardens.
  void enter() { enter_as(ZAREDIR, HARROWGATE, 800, 300); }
  void edit(const std::function<void(Json&)>& f) {
    const std::string id = identity();
    core->call([&] {
      core->characters().edit(id, ZAREDIR, [&](Json& c) {
        f(c);
        return 0;
      });
    });
  }

  // Plays the round's fight out on the clocks (each round on the standing attack) and
  // answers what came until its end and the state the end left.
  std::vector<devserver::Reply> fight_out();

  WorldTables tables;
  std::optional<devserver::Clock::duration> visitor_after;  // Sable walks in then, from the next start
};

std::optional<sv::State> survival_state(const std::vector<devserver::Reply>& out) {
  for (const auto& r : out) {
    if (r.opcode == sv::OP_WORLD && r.subop == sv::SUB_SURVIVAL_STATE) return sv::parse_state(r.body);
  }
  return std::nullopt;
}

bool fight_ended(const std::vector<devserver::Reply>& out) {
  for (const auto& r : out) {
    if (r.opcode == ns::OP_ACTION && r.subop == ns::SUB_FIGHT_END) return true;
  }
  return false;
}

std::vector<devserver::Reply> SurvivalRig::fight_out() {
  std::vector<devserver::Reply> got;
  auto at = devserver::Clock::now();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < until) {
    at += std::chrono::seconds(1);
    for (auto& r : play->tick(at)) got.push_back(std::move(r));
    if (survival_state(got) && fight_ended(got)) return got;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ADD_FAILURE() << "the round's fight did not end";
  return got;
}

bool fight_begun(const std::vector<devserver::Reply>& out) {
  for (const auto& r : out) {
    if (r.opcode == ns::OP_ACTION && r.subop == ns::SUB_FIGHT_START) return true;
  }
  return false;
}

// The notice box lines of `out`.
std::vector<std::string> notices(const std::vector<devserver::Reply>& out) {
  std::vector<std::string> lines;
  for (const auto& r : out) {
    if (r.opcode != ns::OP_STATUS || r.subop != ns::SUB_EQUIP_REFUSE) continue;
    const std::string text(reinterpret_cast<const char*>(r.body.data()) + 4, r.body.size() - 4);
    lines.push_back(text.substr(0, text.find('\0')));
  }
  return lines;
}

std::optional<std::array<std::uint32_t, 3>> moved_to(const std::vector<devserver::Reply>& out) {
  for (const auto& r : out) {
    if (r.opcode == ns::OP_WORLD && r.subop == ns::SUB_LOCATION_STATE && r.body.size() >= 12)
      return std::array<std::uint32_t, 3>{devserver::u32_at(r.body, 0), devserver::u32_at(r.body, 1),
                                          devserver::u32_at(r.body, 2)};
  }
  return std::nullopt;
}

std::optional<std::uint32_t> season_word(const std::vector<devserver::Reply>& out) {
  for (const auto& r : out) {
    if (r.opcode == ns::OP_WORLD && r.subop == ns::SUB_SEASON) return rules::seasonal::parse_body(r.body);
  }
  return std::nullopt;
}

// The parts of the record a request may change.
Json survival_parts(const Json& c) {
  Json out;
  for (const char* key : {"survival_run", "survival_daily", "survival_junior", "gold", "exp", "level",
                          "reputation", "inventory"}) {
    if (c.contains(key)) out[key] = c[key];
  }
  return out;
}

constexpr auto OFFER = sv::FLAG_OFFER;
constexpr auto TIER_END = sv::FLAG_TIER_END;

// One request of a run and what it is answered: `talk` the NPC spoken to first (0: none),
// `repeat` how many times it is sent; a refusal changes nothing of the record.
struct Step {
  const char* what;
  std::uint32_t talk;
  std::uint32_t action;
  std::uint32_t npc;
  int repeat;
  std::uint32_t code;
  std::uint32_t won;
  std::uint32_t bank;
  std::uint32_t flags;
  std::optional<std::string> line = std::nullopt;
  bool fights = false;  // each request begins a round, fought out before the state is read
};

TEST(DevServerSurvival, ARunIsServedRefusedAndKeptAcrossARestart) {
  // One Junior start a day, so that the second is held at the gate.
  ScopedEnv daily("KS2_SURVIVAL_DAILY", "junior:1");
  SurvivalRig rig;
  rig.edit([](Json& c) {
    c["level"] = 49;
    c["reputation"] = 100;
  });
  rig.enter();
  EXPECT_FALSE(survival_state(rig.entry)) << "no run, nothing told";

  const auto run = [&](const Step& s) -> std::vector<devserver::Reply> {
    SCOPED_TRACE(s.what);
    const Json before = survival_parts(rig.record());
    if (s.talk) rig.send(ns::OP_QUEST, ns::SUB_TALK, u32s({s.talk}));
    std::vector<devserver::Reply> out;
    for (int i = 0; i < s.repeat; ++i) {
      out = rig.send(sv::OP_WORLD, sv::SUB_SURVIVAL_REQUEST, sv::request_body(s.action, s.npc));
      EXPECT_EQ(fight_begun(out), s.fights);
      if (s.fights) out = rig.fight_out();
    }
    const auto state = survival_state(out);
    if (!state) {
      ADD_FAILURE() << "no state push";
      return out;
    }
    EXPECT_EQ(state->code, s.code);
    EXPECT_EQ(state->won, s.won);
    EXPECT_EQ(state->bank, s.bank);
    EXPECT_EQ(state->flags, s.flags);
    if (s.line) {
      EXPECT_EQ(notices(out), std::vector<std::string>{*s.line});
    }
    const bool refused = s.code != sv::CODE_OK && s.code != sv::CODE_CLAIMED;
    if (refused) {
      EXPECT_EQ(survival_parts(rig.record()), before) << "a refusal changed the record";
    }
    return out;
  };

  const std::vector<Step> refused_fresh{
      {"the claim without a run", 0, sv::ACTION_CLAIM, 0, 1, sv::CODE_NO_RUN, 0, 0, 0},
      {"going on without a run", 0, sv::ACTION_CONTINUE, 0, 1, sv::CODE_NO_RUN, 0, 0, 0},
      {"an action the test has not", 0, 99, 0, 1, sv::CODE_BUSY, 0, 0, 0},
      {"a start at no warden", 0, sv::ACTION_START, PELL, 1, sv::CODE_ELSEWHERE, 0, 0, 0},
      {"a start naming another warden", RUTH, sv::ACTION_START, PELL, 1, sv::CODE_ELSEWHERE, 0, 0, 0},
      {"a start below the level", PELL, sv::ACTION_START, PELL, 1, sv::CODE_GATE, 0, 0, 0,
       "ZarEdir must be level 50 to take the Survival Test."},
  };
  for (const Step& s : refused_fresh) run(s);
  rig.edit([](Json& c) { c["level"] = 50; });
  // The Senior test is not begun fresh before the Junior test is stood through.
  run({"a fresh Senior start", RUTH, sv::ACTION_START, RUTH, 1, sv::CODE_GATE, 0, 0, 0,
       sv::junior_line({"ZarEdir"})});

  // The Junior test: each round's fight is won, the bank after round 1 is 5,000 and a
  // fifth of the climb to round 10 again.
  const std::vector<Step> junior{
      {"the Junior start", PELL, sv::ACTION_START, PELL, 1, sv::CODE_OK, 1, 6000, OFFER, std::nullopt, true},
      {"a second start mid-tier", PELL, sv::ACTION_START, PELL, 1, sv::CODE_RUNNING, 1, 6000, OFFER},
      {"going on to round 10", 0, sv::ACTION_CONTINUE, 0, 9, sv::CODE_OK, 10, 424106, OFFER | TIER_END,
       std::nullopt, true},
      {"a start at the Junior warden after its last round", PELL, sv::ACTION_START, PELL, 1,
       sv::CODE_WRONG_NPC, 10, 424106, OFFER | TIER_END},
  };
  for (const Step& s : junior) run(s);
  EXPECT_EQ(rig.record()["survival_junior"], true);
  EXPECT_EQ(sa::int_field(rig.record()["survival_daily"], "junior"), 1);

  // Going on past the tier sets the character beside the Senior warden, where it carries on.
  const auto beside =
      run({"going on past the tier", 0, sv::ACTION_CONTINUE, 0, 1, sv::CODE_OK, 10, 424106, TIER_END});
  EXPECT_EQ(moved_to(beside), (std::array<std::uint32_t, 3>{HARROWGATE, 840, 325}));
  run({"the carry-on at the Senior warden", RUTH, sv::ACTION_START, RUTH, 1, sv::CODE_OK, 11, 495926, OFFER,
       std::nullopt, true});

  // The run is the stored character's: a restart tells it at the entry with its box.
  rig.restart();
  rig.enter();
  const auto told = survival_state(rig.entry);
  ASSERT_TRUE(told);
  EXPECT_EQ(*told, (sv::State{1, 11, 495926, 571724, OFFER, sv::CODE_OK}));

  // The claim after round 11 costs 8 Reputation and pays the bank in gold, and in
  // experience for the Survival Scroll it takes from the bag.
  const std::string id = rig.identity();
  rig.core->call([&] { sa::add_item(rig.core->characters(), id, ZAREDIR, SCROLL, 1); });
  ASSERT_EQ(rig.count(SCROLL), 1);
  const std::int64_t exp_before = sa::int_field(rig.record(), "exp");
  const std::int64_t gold_before = sa::int_field(rig.record(), "gold");
  run({"the claim", 0, sv::ACTION_CLAIM, 0, 1, sv::CODE_CLAIMED, 11, 495926, 0});
  const Json after = rig.record();
  EXPECT_FALSE(after.contains("survival_run"));
  EXPECT_EQ(sa::int_field(after, "gold"), gold_before + 495926);
  EXPECT_EQ(sa::int_field(after, "reputation"), 92);
  EXPECT_TRUE(sa::int_field(after, "level") > 50 || sa::int_field(after, "exp") > exp_before)
      << "the experience was paid";
  EXPECT_EQ(rig.count(SCROLL), 0);
  // The prize and the run's end are the store's after a restart too.
  rig.restart();
  rig.enter();
  EXPECT_FALSE(survival_state(rig.entry));
  EXPECT_EQ(survival_parts(rig.record()), survival_parts(after));

  const std::vector<Step> after_claim{
      {"a second claim", 0, sv::ACTION_CLAIM, 0, 1, sv::CODE_NO_RUN, 0, 0, 0},
      {"a second Junior start the same day", PELL, sv::ACTION_START, PELL, 1, sv::CODE_GATE, 0, 0, 0,
       "ZarEdir cannot take the Survival Test again today."},
  };
  for (const Step& s : after_claim) run(s);

  // A claim short of the Reputation ends the run and pays nothing.
  rig.edit([](Json& c) {
    c["reputation"] = 1;
    c["survival_run"] = Json{{"start", 1}, {"won", 3}, {"full", false}};
  });
  const std::int64_t gold_now = sa::int_field(rig.record(), "gold");
  run({"a claim short of the Reputation", 0, sv::ACTION_CLAIM, 0, 1, sv::CODE_CLAIMED, 3, 15456, 0,
       sv::short_line(2)});
  EXPECT_EQ(sa::int_field(rig.record(), "gold"), gold_now);
  EXPECT_FALSE(rig.record().contains("survival_run"));
}

TEST(DevServerSurvival, APartyMemberWhoDoesNotLeadIsRefused) {
  SurvivalRig rig;
  rig.edit([](Json& c) { c["level"] = 50; });
  rig.enter();
  rig.send(ns::OP_QUEST, ns::SUB_TALK, u32s({PELL}));
  // The world's record puts the character in a party another character leads.
  rig.core->call([&] { rig.core->players().find(ZAREDIR)->party = devserver::VISITOR_ID; });
  const Json before = survival_parts(rig.record());
  const auto state = survival_state(
      rig.send(sv::OP_WORLD, sv::SUB_SURVIVAL_REQUEST, sv::request_body(sv::ACTION_START, PELL)));
  ASSERT_TRUE(state);
  EXPECT_EQ(*state, (sv::State{0, 0, 0, 0, 0, sv::CODE_NOT_LEADER}));
  EXPECT_EQ(survival_parts(rig.record()), before);
}

TEST(DevServerSeasons, TheEntryTellsTheWordAndPlayTellsItsChange) {
  std::optional<ScopedEnv> force(std::in_place, "KS2_SEASON_FORCE", "christmas");
  SurvivalRig rig;
  rig.enter();
  EXPECT_EQ(season_word(rig.entry), 2u);
  EXPECT_FALSE(season_word(rig.send(ns::OP_QUEST, ns::SUB_TALK, u32s({PELL})))) << "no change, nothing told";
  force.reset();
  force.emplace("KS2_SEASON_FORCE", "christmas, winter_maps");
  EXPECT_EQ(season_word(rig.send(ns::OP_QUEST, ns::SUB_TALK, u32s({PELL}))), 3u);
  EXPECT_FALSE(season_word(rig.send(ns::OP_QUEST, ns::SUB_TALK, u32s({PELL}))));
}

}  // namespace
}  // namespace ks2::test
