// The fight rows over the real store: an order and an acknowledgement of the session's fight
// served by the fights registry (a body too short, out of the world, a fight that is not
// the registry's or not the character's answered nothing, a good order's round), a potion from the
// fight bag filed as an item order and counted in the store, an order on a unit of no side
// refused with nothing filed, a dropped fight fought out away and settled once, an
// acknowledgement of a round the fight is not in counting nothing, and a fight a dialogue
// starts (only at the NPC that offers it, out of every fight) whose win the quest log keeps,
// or a bout of the owning program's the character is seated to watch.
#include "proto/fight.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <optional>
#include <string>

#include "core/bytes.h"
#include "core/json.h"
#include "proto/messages.h"
#include "proto/requests/battle.h"
#include "rules/encounters/tables.h"
#include "rules/fight_wire.h"
#include "rules/items/bag.h"
#include "rules/npcgate.h"
#include "rules/pvp/pvp.h"
#include "rules/quests/definitions.h"
#include "server/accounts/quests/log.h"
#include "server/combat/constants.h"
#include "server/combat/encounters.h"
#include "server/serve/handlers/families.h"
#include "server/world/fights.h"
#include "tests/server/serve/serve_fixture.h"
#include "tests/support/skills_catalog.h"
#include "tests/support/temp_dir.h"

namespace ks2::server::serve {
namespace {

using namespace test_fixture;
using namespace std::chrono_literals;
using accounts::test_fixture::CHAR;
using core::Json;
namespace ns = proto;
namespace combat = server::combat;

constexpr std::int64_t FIELD = 1;
constexpr std::int64_t DUMMY = 1;  // falls to one blow
constexpr std::int64_t WALL = 3;   // neither falls nor strikes
constexpr std::int64_t POTION = 7001;
constexpr std::uint32_t POTION_SLOT = 0;

struct Event {
  std::uint32_t src = 0, tgt = 0, cmd = 0;
};
// The events of a round frame (0x0c/0x23): the round, the count, the records, the trailer.
std::vector<Event> events_of(const Answer& round) {
  core::ByteReader r(round.body);
  r.u32();
  const std::uint32_t n = r.u32();
  EXPECT_EQ(round.body.size(), 8 + n * ns::FIGHT_EVENT_RECORD + ns::FIGHT_ROUND_TRAILER);
  std::vector<Event> out;
  for (std::uint32_t i = 0; i < n; ++i) {
    Event e;
    e.src = r.u32();
    e.tgt = r.u32();
    e.cmd = r.u32();
    r.skip(ns::FIGHT_EVENT_RECORD - 12);
    out.push_back(e);
  }
  return out;
}

struct Fighting : ServeRig {
  ks2::test::SkillCatalog skills;
  Router router;
  std::optional<world::Fights> fights;
  world::FightClock::time_point now = world::FightClock::now();
  int ends = 0;  // the times a fight's end ran

  void SetUp() override {
    ServeRig::SetUp();
    skills.write(Json::array());
    Json potion = entry(POTION, "Red Potion");
    potion["restore"] = Json{{"hp", 150}};
    put_items("items.json", Json::array({potion}));
    router.add(fight_rows());
    fights.emplace(*rig.store, random, players);
    ctx->fights = &*fights;
    players.enter({.character = CHAR, .name = "Ab"});
  }
  void TearDown() override {
    fights.reset();
    rules::encounters::testing::reset();
    ServeRig::TearDown();
  }
  // The field rolls one monster of `species`.
  void pack_of(std::int64_t species) {
    const auto monster = [](std::int64_t id, const char* name, std::int64_t hp, std::int64_t atk,
                            std::int64_t def) {
      return Json{{"id", id},   {"name", name}, {"file", 100 + id}, {"level", 1}, {"hp", hp},
                  {"atk", atk}, {"spd", 1},     {"exp", 10},        {"def", def}};
    };
    put_json("monsters.json",
             Json{{"monsters", Json::array({monster(DUMMY, "Dummy", 1, 1, 0),
                                            monster(WALL, "Wall", 2000000000, 0, 1000000)})}});
    put_json("encounters.json", Json{{"zones", Json::array({Json{{"map", FIELD},
                                                                 {"monsters", Json::array({species})},
                                                                 {"distance", Json::array({100, 100})},
                                                                 {"level_range", Json::array({1, 1})},
                                                                 {"exp_floor", 1},
                                                                 {"exp_ceiling", 20}}})}});
    rules::encounters::testing::reset();
  }
  // A fight of the session's character against the field's pack, the session standing in it.
  std::int64_t fight(std::int64_t species) {
    pack_of(species);
    combat::Party party = combat::roll_encounter(FIELD, 10, false, 1, false, &random);
    EXPECT_FALSE(party.empty());
    world::FightTerms terms;
    terms.settled = [this](std::uint32_t) { ++ends; };
    const world::Fights::Started s = fights->start({id, CHAR}, std::move(party), std::move(terms), now, 30s);
    EXPECT_EQ(s.opening.size(), 1u);
    session.fight = s.id;
    return s.id;
  }
  std::int64_t stored(const char* field) { return live().value(field, std::int64_t{0}); }
  // The store's deferred save written, and what the loop posted run.
  void saved() { rig.advance(5.0); }
  // The world of the dialogue fights below (`TRAINER`'s).
  void trainer_world();
};

// Each row: a body too short, out of the world, a fight that is not the registry's or not
// the session's character's (answered nothing), and a good request.
TEST_F(Fighting, TheRowsServeOnlyTheCharactersRegistryFight) {
  struct Case {
    const char* what;
    std::uint16_t sub;
    core::Bytes body;
    void (*prep)(Fighting&, std::int64_t fight);
    Routed want;
    std::optional<std::uint16_t> answered;  // the first answer's sub-operation
  };
  const Case cases[] = {
      {"an order of two bytes", ns::SUB_FIGHT_ACTION, {1, 0}, nullptr, Routed::SHORT, std::nullopt},
      {"an acknowledgement of two bytes", ns::SUB_FIGHT_ACK, {1, 0}, nullptr, Routed::SHORT, std::nullopt},
      {"an order at the roster", ns::SUB_FIGHT_ACTION, u32s({combat::CMD_ATTACK}),
       [](Fighting& t, std::int64_t) { t.session.stage = Stage::Roster; }, Routed::STAGE, std::nullopt},
      {"an order of a fight the registry does not run", ns::SUB_FIGHT_ACTION, u32s({combat::CMD_ATTACK}),
       [](Fighting& t, std::int64_t f) { t.session.fight = f + 100; }, Routed::SERVED, std::nullopt},
      {"an acknowledgement with no fight", ns::SUB_FIGHT_ACK, u32s({1}),
       [](Fighting& t, std::int64_t) { t.session.fight.reset(); }, Routed::SERVED, std::nullopt},
      {"an order of another character's session", ns::SUB_FIGHT_ACTION, u32s({combat::CMD_ATTACK}),
       [](Fighting& t, std::int64_t) { t.session.character = CHAR + 1; }, Routed::SERVED, std::nullopt},
      {"an attack", ns::SUB_FIGHT_ACTION, u32s({combat::CMD_ATTACK}), nullptr, Routed::SERVED,
       ns::SUB_FIGHT_ROUND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::int64_t f = fight(WALL);
    if (c.prep) c.prep(*this, f);
    Routed why{};
    const std::vector<Answer> out = ask(router, ns::OP_ACTION, c.sub, c.body, &why);
    EXPECT_EQ(why, c.want);
    if (c.answered) {
      ASSERT_FALSE(out.empty());
      EXPECT_EQ(out.front().sub, *c.answered);
      EXPECT_EQ(fights->round(f), 1);
    } else {
      EXPECT_TRUE(out.empty());
      EXPECT_EQ(fights->round(f), 0) << "no round ran";
    }
    session.stage = Stage::World;
    session.character = CHAR;
    session.fight = f;
    fights->drop(CHAR);
    fights->tick(now);
  }
}

// The session's fight is the one the connection found for the request: a request of one the
// character has left since (its window away, fought out) is none of the fight's, dropped with
// nothing answered and nothing filed.
TEST_F(Fighting, ARequestOfAFightTheCharacterLeftIsDropped) {
  const struct Case {
    const char* what;
    std::uint16_t sub;
    core::Bytes body;
  } cases[] = {
      {"an order", ns::SUB_FIGHT_ACTION, u32s({combat::CMD_ATTACK})},
      {"an acknowledgement", ns::SUB_FIGHT_ACK, u32s({1})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::int64_t f = fight(WALL);
    fights->drop(CHAR);  // the character left it: it fights on away
    ASSERT_EQ(session.fight, f) << "the session still names it";
    const std::optional<std::int64_t> round = fights->round(f);
    const std::size_t ends_before = ends;
    (void)players.take(CHAR);
    const test::LogCapture log;
    Routed why{};
    EXPECT_TRUE(ask(router, ns::OP_ACTION, c.sub, c.body, &why).empty());
    EXPECT_EQ(why, Routed::SERVED);
    EXPECT_TRUE(log.contains(
        std::string(c.what) + " of character " + std::to_string(CHAR) + " dropped: it stands in no fight",
        "ks2.serve"))
        << "the registry found the character in it no longer";
    EXPECT_EQ(fights->round(f), round) << "nothing filed nor counted";
    EXPECT_EQ(static_cast<std::size_t>(ends), ends_before);
    EXPECT_TRUE(players.take(CHAR).empty());
    fights->tick(now + 100s);
  }
}

// A potion used from the fight bag is the engine's item order on the target named: the
// round shows the character's item use, and the stored stack is one short.
TEST_F(Fighting, APotionFromTheFightBagIsFiledAsAnItemOrder) {
  bag()[std::to_string(POTION_SLOT)] = Json{{"type", POTION}, {"qty", 3}};
  live()["hp"] = 10;
  fight(WALL);
  const std::vector<Answer> out = ask(router, ns::OP_ACTION, ns::SUB_FIGHT_ACTION,
                                      u32s({combat::CMD_ITEM, CHAR, 0, 0, 0, 0, POTION_SLOT}));
  const Answer* round = find(out, ns::OP_ACTION, ns::SUB_FIGHT_ROUND);
  ASSERT_NE(round, nullptr);
  const std::vector<Event> events = events_of(*round);
  const auto mine = std::ranges::find_if(events, [](const Event& e) { return e.src == CHAR; });
  ASSERT_NE(mine, events.end());
  EXPECT_EQ(std::pair(mine->cmd, mine->tgt), std::pair(combat::CMD_ITEM, static_cast<std::uint32_t>(CHAR)));
  EXPECT_EQ(bag()[std::to_string(POTION_SLOT)].value("qty", 0), 2);
  // The bag as it stands after the drink follows the round frame that shows it.
  const auto told = std::ranges::find_if(out, [](const Answer& a) { return a.sub == ns::SUB_INVENTORY; });
  ASSERT_NE(told, out.end());
  EXPECT_GT(told - out.begin(), round - out.data());
  EXPECT_EQ(told->body, rules::items::inventory_snapshot_body(bag()));
}

// An order on a unit of no side of the fight is the engine's refusal, and nothing is filed:
// no round runs and the store is as it was.
TEST_F(Fighting, AnOrderOnATargetNotInTheFightIsRefusedWithNothingFiled) {
  const std::int64_t f = fight(DUMMY);
  const Json before = live();
  const std::vector<Answer> out =
      ask(router, ns::OP_ACTION, ns::SUB_FIGHT_ACTION, u32s({combat::CMD_ATTACK, 0x12345678}));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].sub, ns::SUB_FIGHT_REFUSE);
  EXPECT_EQ(core::load_u32(out[0].body.data()), combat::REFUSE_NO_TARGET);
  EXPECT_EQ(fights->round(f), 0);
  EXPECT_TRUE(fights->running(f));
  EXPECT_EQ(live(), before);
}

// A fight whose connection dropped is fought out away and settled into the store once:
// paid once, its end run once, nothing left for the character, a second drop and the
// ticks after it changing nothing.
TEST_F(Fighting, ADroppedFightIsFoughtOutAwayAndSettledOnce) {
  const std::int64_t f = fight(DUMMY);
  const std::int64_t gold = stored("gold"), exp = stored("exp"), level = stored("level");
  fights->drop(CHAR);
  EXPECT_FALSE(fights->fights_in(f, CHAR));
  saved();
  fights->tick(now);
  EXPECT_FALSE(fights->running(f));
  const std::int64_t paid = stored("gold");
  EXPECT_GT(paid, gold);
  EXPECT_TRUE(stored("exp") != exp || stored("level") != level) << "experience was paid";
  EXPECT_EQ(ends, 1);
  const Json settled = live();
  fights->drop(CHAR);
  for (int i = 0; i < 3; ++i) {
    fights->tick(now + std::chrono::seconds(31 * (i + 1)));
    saved();
  }
  EXPECT_EQ(live(), settled) << "paid once";
  EXPECT_EQ(ends, 1);
  EXPECT_TRUE(players.take(CHAR).empty()) << "nothing is sent to a connection that is gone";
  EXPECT_EQ(fights->size(), 0u);
}

// A settled fight tells each fighter its end, then the reserve its pay topped the bars up
// from, as the store holds it.
TEST_F(Fighting, ASettledFightTellsTheFighterItsReserveAfterItsEnd) {
  live()["hp"] = 1;
  live()["reserve"] = Json{{"hp", 100000}, {"hp_cap", 100000}, {"mp", 0}, {"mp_cap", 0}};
  const std::int64_t f = fight(DUMMY);
  std::vector<Answer> out = ask(router, ns::OP_ACTION, ns::SUB_FIGHT_ACTION, u32s({combat::CMD_ATTACK}));
  std::ranges::move(ask(router, ns::OP_ACTION, ns::SUB_FIGHT_ACK, u32s({1})), std::back_inserter(out));
  for (int i = 0; i < 3 && fights->running(f); ++i) {
    saved();
    fights->tick(now);
  }
  std::ranges::move(players.take(CHAR), std::back_inserter(out));
  const auto at = [&](std::uint16_t op, std::uint16_t sub) {
    return std::ranges::find_if(out, [&](const Answer& a) { return a.op == op && a.sub == sub; });
  };
  const auto end = at(ns::OP_ACTION, ns::SUB_FIGHT_END);
  const auto reserve = at(ns::OP_STATUS, ns::SUB_RESERVE);
  ASSERT_NE(end, out.end());
  ASSERT_NE(reserve, out.end());
  EXPECT_LT(end, reserve);
  const std::int64_t left = live()["reserve"]["hp"].get<std::int64_t>();
  EXPECT_LT(left, 100000) << "the bars took from the reserve";
  EXPECT_EQ(word_at(reserve->body, 0), static_cast<std::uint32_t>(left));
  EXPECT_EQ(word_at(reserve->body, 4), 100000u);
}

// The acknowledgement of a round the fight is not in counts nothing: after round 1 the
// fight still awaits that round's own acknowledgement, so the wait that runs out gives up
// on it and opens the orders (no round played); the round's own acknowledgement opens the
// orders at once, and the same wait plays round 2 on the standing order.
TEST_F(Fighting, AnAcknowledgementOfARoundTheFightIsNotInCountsNothing) {
  struct Case {
    const char* what;
    std::vector<std::uint32_t> acks;
    std::int64_t round;  // after the wait
  };
  const Case cases[] = {{"rounds to come and gone", {2, 7, 0}, 1}, {"the round's own", {1}, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::int64_t f = fight(WALL);
    const std::vector<Answer> out =
        ask(router, ns::OP_ACTION, ns::SUB_FIGHT_ACTION, u32s({combat::CMD_ATTACK}));
    ASSERT_NE(find(out, ns::OP_ACTION, ns::SUB_FIGHT_ROUND), nullptr);
    ASSERT_EQ(fights->round(f), 1);
    for (std::uint32_t round : c.acks) {
      Routed why{};
      EXPECT_TRUE(ask(router, ns::OP_ACTION, ns::SUB_FIGHT_ACK, u32s({round}), &why).empty());
      EXPECT_EQ(why, Routed::SERVED);
    }
    fights->tick(now + 31s);
    EXPECT_EQ(fights->round(f), c.round);
    fights->drop(CHAR);
    fights->tick(now);
  }
}

// The fight a dialogue starts: a body too short, out of the world, away from the NPC that
// offers it, a fight it does not offer, one asked in a fight, one the owning program does not
// fight (refused), and a good one, the registry's fight against the authored pack, whose
// won end (fought out away here) marks the win on the stored quest it advances.
constexpr std::int64_t TRAINER = 600, FAR_TRAINER = 601, QUEST = 50;
constexpr std::uint32_t BOUT = 9100, OTHER = 9101;

// The trainer who offers the fight BOUT (whose win advances QUEST, accepted), one out of
// reach who offers it too, and the authored fights BOUT and OTHER of one dummy; the session
// talks to the trainer.
void Fighting::trainer_world() {
  pack_of(DUMMY);
  put_json("encounters.json",
           Json{{"zones", Json::array()},
                {"fights", Json::array({Json{{"id", BOUT}, {"monsters", Json::array({DUMMY})}},
                                        Json{{"id", OTHER}, {"monsters", Json::array({DUMMY})}}})}});
  rules::encounters::testing::reset();
  put_json("npcs.json", Json::parse(R"({"npcs": [
      {"id": 600, "map": "Map001", "x": 1450, "y": 1250, "dialogue": {"nodes": {"a": {"choices": [
        {"start_fight": 9100, "win_advance_quest": 50, "win_goto": "won"}]}, "won": {}}}},
      {"id": 601, "map": "Map001", "x": 6000, "y": 6000, "dialogue": {"nodes": {"a": {"choices": [
        {"start_fight": 9100}]}}}}]})"));
  rules::npcgate::testing::reset();
  put_json("quests.json", Json::parse(R"({"quests": [{"id": 50, "name": "The Bout", "stages": [
      {"kind": "talk"}, {"kind": "talk"}]}]})"));
  rules::quests::testing::reset();
  ASSERT_TRUE(accounts::accept_quest(*rig.store, id, CHAR, QUEST));
  session.talk = TRAINER;
}

TEST_F(Fighting, ADialogueFightStartsAtItsNpcAndItsWinIsKeptOnTheQuestLog) {
  trainer_world();
  struct Case {
    const char* what;
    core::Bytes body;
    void (*prep)(Fighting&);
    Routed want;
    bool starts;
  };
  const Case cases[] = {
      {"a request of two bytes", {1, 0}, nullptr, Routed::SHORT, false},
      {"a request at the roster", u32s({BOUT}), [](Fighting& t) { t.session.stage = Stage::Roster; },
       Routed::STAGE, false},
      {"a request away from the NPC", u32s({BOUT}), [](Fighting& t) { t.session.talk = FAR_TRAINER; },
       Routed::NPC, false},
      {"a fight the NPC does not offer", u32s({OTHER}), nullptr, Routed::NPC, false},
      {"a request in a fight", u32s({BOUT}),
       [](Fighting& t) {
         const auto started =
             t.fights->start({t.id, CHAR}, combat::roll_scripted_fight(BOUT, 1, &t.random), {}, t.now, 30s);
         t.session.fight = started.id;
       },
       Routed::SERVED, false},
      {"a fight the owning program does not fight", u32s({BOUT}),
       [](Fighting& t) {
         t.ctx->dialogue_fight = [](const Session&, std::int64_t) -> std::optional<Context::DialogueFight> {
           return std::nullopt;
         };
       },
       Routed::SERVED, false},
      {"the fight offered", u32s({BOUT}), nullptr, Routed::SERVED, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.prep) c.prep(*this);
    const std::size_t running = fights->size();
    Routed why{};
    const std::vector<Answer> out = ask(router, ns::OP_ACTION, ns::SUB_FIGHT_REQUEST, c.body, &why);
    EXPECT_EQ(why, c.want);
    EXPECT_EQ(out.empty(), !c.starts);
    EXPECT_EQ(fights->size(), running + (c.starts ? 1 : 0));
    if (c.starts) {
      const Answer* start = find(out, ns::OP_ACTION, ns::SUB_FIGHT_START);
      ASSERT_NE(start, nullptr);
      // A quest's step: its monsters lie crossed once down.
      for (const rules::fight::Fighter& u : rules::fight::read_fighters(start->body).fighters)
        EXPECT_EQ(u.marks, u.type == proto::FIGHTER_MONSTER ? combat::MARK_CROSS : 0u) << u.type;
    }
    if (!c.starts) {
      fights->drop(CHAR);
      saved();
      fights->tick(now);
      session.stage = Stage::World;
      session.talk = TRAINER;
      session.fight.reset();
      ctx->dialogue_fight = nullptr;
    }
  }
  ASSERT_TRUE(session.fight);
  EXPECT_EQ(fights->fighters(*session.fight), std::vector<std::int64_t>{CHAR});
  const Json* entry = accounts::quest_entry(live(), QUEST);
  ASSERT_NE(entry, nullptr);
  EXPECT_FALSE(entry->contains("won"));
  // Fought out away: the dummy falls, the win is the engine's settlement's and the log's.
  players.take(CHAR);
  fights->drop(CHAR);
  saved();
  fights->tick(now);
  EXPECT_FALSE(fights->running(*session.fight));
  entry = accounts::quest_entry(live(), QUEST);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(core::member(*entry, "won").value("fight", 0), BOUT);
  EXPECT_FALSE(players.take(CHAR).empty()) << "the stored gold told";
}

// A script of one round: an order plays it (its round frame), the round's acknowledgement
// decides the fight as won; with no order, its wait plays the round, and the next decides.
class OneRound final : public world::ScriptedFight {
 public:
  explicit OneRound(world::FightClock::time_point now) : due_(now + 30s) {}
  std::vector<world::Push> opening() const override {
    return {{ns::OP_ACTION, ns::SUB_FIGHT_START, u32s({1})}};
  }
  std::vector<world::Push> order(const proto::requests::FightOrder&,
                                 world::FightClock::time_point now) override {
    if (played_) return {};
    played_ = true;
    due_ = now + 30s;
    return {{ns::OP_ACTION, ns::SUB_FIGHT_ROUND, u32s({1})}};
  }
  std::vector<world::Push> ack(const proto::requests::FightAck&, world::FightClock::time_point) override {
    over_ = played_;
    return {};
  }
  std::vector<world::Push> tick(world::FightClock::time_point now) override {
    if (over_ || now < due_) return {};
    if (!played_) return order(proto::requests::FightOrder{}, now);
    over_ = true;
    return {};
  }
  std::optional<world::FightClock::time_point> due() const override {
    return over_ ? std::nullopt : std::optional(due_);
  }
  bool over() const override { return over_; }
  std::uint32_t end_mode() const override { return combat::END_VICTORY; }
  world::Left left() const override { return {LEFT_HP, 0}; }
  std::int64_t round() const override { return 1; }
  core::Bytes unpaid_end() const override { return u32s({combat::END_VICTORY}); }
  static constexpr std::int32_t LEFT_HP = 10;

 private:
  bool played_ = false, over_ = false;
  world::FightClock::time_point due_;
};

// A dialogue fight the owning program's script plays is the registry's, under the
// character: the rows answer its start, order and acknowledgement (nothing passed on), and
// its end is the engine's settlement of the authored fight named, the HP the script left
// kept, the win marked on the quest log and the program's end run once. Played to its end,
// the end goes to the character through the players in play; dropped, the script plays on
// by its waits at once and is settled with nothing sent.
TEST_F(Fighting, ADialogueFightTheProgramsScriptPlaysIsTheRegistrysAndItsRowsServeIt) {
  trainer_world();
  int ended = 0;
  ctx->dialogue_fight = [&](const Session&, std::int64_t) -> std::optional<Context::DialogueFight> {
    return Context::DialogueFight{
        .pack = OTHER,
        .ended = [&](std::uint32_t end) { ended += end == combat::END_VICTORY ? 1 : 100; },
        .scripted = [](const Session&,
                       world::FightClock::time_point at) { return std::make_unique<OneRound>(at); }};
  };
  const struct Case {
    const char* what;
    bool dropped;
  } cases[] = {{"played to its end", false}, {"dropped", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ended = 0;
    (*accounts::quest_entry(live(), QUEST)).erase("won");
    session.fight.reset();
    Routed why{};
    const std::vector<Answer> opened = ask(router, ns::OP_ACTION, ns::SUB_FIGHT_REQUEST, u32s({BOUT}), &why);
    EXPECT_EQ(why, Routed::SERVED);
    ASSERT_NE(find(opened, ns::OP_ACTION, ns::SUB_FIGHT_START), nullptr);
    ASSERT_TRUE(session.fight);
    const std::int64_t f = *session.fight;
    EXPECT_EQ(fights->fight_of(CHAR), f);
    EXPECT_EQ(players.find(CHAR)->fight, f);
    if (c.dropped) {
      fights->drop(CHAR);
      EXPECT_FALSE(players.find(CHAR)->fight);
    } else {
      EXPECT_NE(find(ask(router, ns::OP_ACTION, ns::SUB_FIGHT_ACTION, u32s({combat::CMD_ATTACK}), &why),
                     ns::OP_ACTION, ns::SUB_FIGHT_ROUND),
                nullptr);
      EXPECT_EQ(why, Routed::SERVED);
      EXPECT_TRUE(ask(router, ns::OP_ACTION, ns::SUB_FIGHT_ACK, u32s({1}), &why).empty())
          << "the end is pushed";
      EXPECT_EQ(why, Routed::SERVED);
    }
    players.take(CHAR);
    saved();
    fights->tick(now);
    const std::vector<world::Push> pushed = players.take(CHAR);
    const auto end =
        std::ranges::find_if(pushed, [](const world::Push& p) { return p.sub == ns::SUB_FIGHT_END; });
    if (c.dropped) {
      EXPECT_EQ(end, pushed.end()) << "nothing is sent to a connection that is gone";
    } else {
      ASSERT_NE(end, pushed.end());
      EXPECT_GT(end->body.bytes().size(), 4u) << "the settlement's end, not the unpaid one";
      EXPECT_EQ(core::load_u32(end->body.data()), combat::END_VICTORY);
    }
    EXPECT_FALSE(fights->running(f));
    EXPECT_FALSE(players.find(CHAR)->fight);
    EXPECT_EQ(fights->size(), 0u);
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(stored("hp"), OneRound::LEFT_HP);
    EXPECT_EQ(core::member(*accounts::quest_entry(live(), QUEST), "won").value("fight", 0), BOUT);
  }
}

// A dialogue fight's prize goes with an end: played out, it is dealt once to the fighter and
// what it answers is pushed to that fighter; called off with nothing paid (the operator takes
// the fighter out of play), it is dealt to no one.
TEST_F(Fighting, ADialogueFightsPrizeComesWithItsEndAndNeverWithACancel) {
  trainer_world();
  std::vector<std::int64_t> prized;
  std::vector<std::uint32_t> ended;
  ctx->dialogue_fight = [&](const Session&, std::int64_t) -> std::optional<Context::DialogueFight> {
    return Context::DialogueFight{
        .pack = OTHER,
        .ended = [&](std::uint32_t end) { ended.push_back(end); },
        .prize = [&](accounts::CharacterStore&, const Session& fighter,
                     rules::rng::Source&) -> std::vector<Answer> {
          prized.push_back(fighter.character.value_or(0));
          return {{ns::OP_CHAT, ns::SUB_CHAT_LINE, u32s({7})}};
        },
        .scripted = [](const Session&,
                       world::FightClock::time_point at) { return std::make_unique<OneRound>(at); }};
  };
  const struct Case {
    const char* what;
    bool cancelled;
    std::uint32_t end;
  } cases[] = {{"played to its end", false, combat::END_VICTORY}, {"called off", true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    prized.clear();
    ended.clear();
    session.fight.reset();
    ASSERT_NE(find(ask(router, ns::OP_ACTION, ns::SUB_FIGHT_REQUEST, u32s({BOUT})), ns::OP_ACTION,
                   ns::SUB_FIGHT_START),
              nullptr);
    if (c.cancelled) {
      fights->cancel(CHAR);
    } else {
      ask(router, ns::OP_ACTION, ns::SUB_FIGHT_ACTION, u32s({combat::CMD_ATTACK}));
      ask(router, ns::OP_ACTION, ns::SUB_FIGHT_ACK, u32s({1}));
    }
    players.take(CHAR);
    saved();
    fights->tick(now);
    const std::vector<world::Push> pushed = players.take(CHAR);
    EXPECT_EQ(ended, std::vector<std::uint32_t>{c.end});
    EXPECT_EQ(prized, c.cancelled ? std::vector<std::int64_t>{} : std::vector<std::int64_t>{CHAR});
    EXPECT_EQ(std::ranges::count_if(pushed, [](const world::Push& p) { return p.sub == ns::SUB_CHAT_LINE; }),
              c.cancelled ? 0 : 1);
    EXPECT_EQ(fights->size(), 0u);
  }
}

// A dialogue fight the owning program names as a bout to watch: the character is seated as
// the bout's watcher (the watch mark, the bout's start, its watchers), found running the
// second time rather than started again; a bout that does not start, or an ask while the
// character watches already, answers nothing and seats nothing; a bout the most watchers it
// admits watch answers the watch's notice and seats nothing.
TEST_F(Fighting, AWatchedDialogueFightSeatsTheCharacterAsTheBoutsWatcher) {
  pack_of(WALL);
  put_json("encounters.json",
           Json{{"zones", Json::array()},
                {"fights", Json::array({Json{{"id", BOUT}, {"monsters", Json::array({WALL})}}})}});
  rules::encounters::testing::reset();
  put_json("npcs.json", Json::parse(R"({"npcs": [
      {"id": 600, "map": "Map001", "x": 1450, "y": 1250, "dialogue": {"nodes": {"a": {"choices": [
        {"start_fight": 9100}]}}}}]})"));
  rules::npcgate::testing::reset();
  session.talk = TRAINER;
  const std::string scripted_id = accounts::test_fixture::identity('s');
  const std::int64_t scripted =
      accounts::create_character(*rig, scripted_id, "Sc", 0, 0)["id"].get<std::int64_t>();
  int started = 0;
  bool starts = false;
  ctx->dialogue_fight = [&](const Session&, std::int64_t) -> std::optional<Context::DialogueFight> {
    return Context::DialogueFight{.bout = [&]() -> std::optional<std::int64_t> {
      if (!starts) return std::nullopt;
      if (const auto running = fights->bout_of(scripted)) return running;
      ++started;
      return fights
          ->start_bout({scripted_id, scripted}, combat::roll_scripted_fight(BOUT, 1, &random), {}, now, 1s,
                       30s)
          .id;
    }};
  };
  const struct Case {
    const char* what;
    bool starts;
    bool watches;  // the character is told the watch and watches after it
  } cases[] = {
      {"a bout that does not start", false, false},
      {"the bout", true, true},
      {"an ask while it watches", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    starts = c.starts;
    Routed why{};
    const std::vector<Answer> out = ask(router, ns::OP_ACTION, ns::SUB_FIGHT_REQUEST, u32s({BOUT}), &why);
    EXPECT_EQ(why, Routed::SERVED);
    EXPECT_EQ(find(out, ns::OP_ACTION, ns::SUB_FIGHT_WATCH) != nullptr, c.watches);
    EXPECT_EQ(find(out, ns::OP_ACTION, ns::SUB_FIGHT_START) != nullptr, c.watches);
  }
  const std::optional<std::int64_t> bout = fights->bout_of(scripted);
  ASSERT_TRUE(bout);
  EXPECT_EQ(started, 1);
  EXPECT_TRUE(fights->watches(*bout, CHAR));
  EXPECT_FALSE(fights->fights_in(*bout, CHAR)) << "a watcher fights nothing";
  EXPECT_EQ(session.fight, bout);
  EXPECT_EQ(fights->watched_by(CHAR), bout);
  // A bout the most watchers it admits watch already answers the watch's notice.
  ASSERT_TRUE(fights->unwatch(CHAR));
  session.fight.reset();
  for (std::size_t i = 0; i < combat::MAX_WATCHERS; ++i) {
    const std::string who = accounts::test_fixture::identity(static_cast<char>('k' + i));
    const std::int64_t w =
        accounts::create_character(*rig, who, "Wa" + std::string(1, static_cast<char>('a' + i)), 0, 0)
            .at("id")
            .get<std::int64_t>();
    players.enter({.character = w, .name = "W"});
    fights->watch(*bout, {who, w});
  }
  const std::vector<Answer> full = ask(router, ns::OP_ACTION, ns::SUB_FIGHT_REQUEST, u32s({BOUT}));
  const Answer* notice = find(full, ns::OP_WORLD, ns::SUB_PVP_NOTICE);
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(word_at(notice->body, 0), static_cast<std::uint32_t>(rules::pvp::NOTICE_WATCH_FULL));
  EXPECT_EQ(find(full, ns::OP_ACTION, ns::SUB_FIGHT_WATCH), nullptr);
  EXPECT_FALSE(fights->watches(*bout, CHAR));
  EXPECT_FALSE(session.fight);
}

}  // namespace
}  // namespace ks2::server::serve
