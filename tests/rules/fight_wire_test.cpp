#include "rules/fight_wire.h"

#include <gtest/gtest.h>

#include "core/bytes.h"
#include "core/error.h"
#include "proto/fight.h"
#include "proto/messages.h"

namespace ks2::rules::fight {
namespace {

std::vector<core::Bytes> records_of(const std::vector<Fighter>& fighters) {
  std::vector<core::Bytes> out;
  for (const Fighter& f : fighters) out.push_back(fighter_record(f));
  return out;
}

// The fight's end has a shortest body, its fixed head; a start, a join or a round cut short
// still reads, as an empty entry the client queues, so the table gives them none.
TEST(FightBodies, OnlyTheEndHasAShortestBody) {
  struct Case {
    std::uint16_t sub;
    std::size_t head;
  };
  const Case cases[] = {
      {proto::SUB_FIGHT_START, 0},
      {proto::SUB_FIGHT_JOIN, 0},
      {proto::SUB_FIGHT_ROUND, 0},
      {proto::SUB_FIGHT_END, proto::FIGHT_END_BASE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(proto::describe_pair(proto::OP_ACTION, c.sub));
    const proto::Message* m = proto::find_message(proto::OP_ACTION, c.sub);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->min_body, c.head);
  }
}

// The start or join as the server writes it reads back the same on the client's side.
TEST(FightBodies, FightersRoundTrip) {
  const Fighter hero{0, 7, "Ash", 90, 100, 3, 0, 12, -1, 40, 9, 1, 0};
  const Fighter wolf{10, 0x80000001, "Grey Wolf", 0, 50, 88, proto::FIGHTER_MONSTER, 3, 0, 0, 1, 0, 2};
  struct Case {
    const char* what;
    std::uint32_t head;
    std::vector<Fighter> fighters;
  };
  const Case cases[] = {
      {"a start of two", 4, {hero, wolf}},
      {"a join of none", 9, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const core::Bytes body = fighters_body(c.head, records_of(c.fighters));
    EXPECT_EQ(body.size(), FIGHTERS_HEAD + c.fighters.size() * proto::FIGHT_MEMBER_RECORD);
    EXPECT_EQ(read_fighters(core::ByteView(body)), (Fighters{c.head, c.fighters}));
    // Cut inside its last record, the body reads the whole ones before it.
    if (!c.fighters.empty()) {
      EXPECT_EQ(read_fighters(core::ByteView(body).first(body.size() - 1)).fighters.size(),
                c.fighters.size() - 1);
    }
  }
  // A name longer than its field is cut, and a body under its head reads as nothing.
  const Fighter named{.name = std::string(40, 'n')};
  EXPECT_EQ(read_fighters(core::ByteView(fighters_body(1, records_of({named})))).fighters.at(0).name,
            std::string(NAME_FIELD - 1, 'n'));
  EXPECT_EQ(read_fighters(core::ByteView(fighters_body(1, {})).first(FIGHTERS_HEAD - 1)), Fighters{});
}

TEST(FightBodies, RoundsRoundTrip) {
  const Event hit{7, 0x80000001, 1, -25, 4, 25, 0, 0, 0};
  const Event spell{7, 7, 2, 10, 8, 100, 301, 0xFFFF, 3};
  struct Case {
    const char* what;
    Round round;
  };
  const Case cases[] = {
      {"a complete round",
       {.round = 2, .events = {hit, spell}, .phase = proto::ROUND_DONE, .unit = 0, .seq = 1}},
      {"a segment waiting on a unit",
       {.round = 5, .events = {hit}, .phase = proto::ROUND_WAIT, .unit = 7, .seq = 0}},
      {"an empty round", {.round = 1, .events = {}, .phase = proto::ROUND_DONE, .unit = 0, .seq = 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<EventRecord> records;
    for (const Event& e : c.round.events) records.push_back(event_record(e));
    const core::Bytes body = round_body(c.round.round, records, c.round.phase, c.round.unit, c.round.seq);
    EXPECT_EQ(body.size(),
              ROUND_HEAD + c.round.events.size() * proto::FIGHT_EVENT_RECORD + proto::FIGHT_ROUND_TRAILER);
    EXPECT_EQ(read_round(core::ByteView(body)), c.round);
  }
  // A count past the events: the whole ones read, and what follows them is no trailer.
  core::Bytes cut = round_body(3, {event_record(hit)}, proto::ROUND_WAIT, 7, 2);
  cut[4] = 2;
  const Round read = read_round(core::ByteView(cut));
  EXPECT_EQ(read.events, std::vector<Event>{hit});
  EXPECT_EQ(read.phase, proto::ROUND_DONE);
  EXPECT_EQ(read_round(core::ByteView(cut).first(ROUND_HEAD - 1)), Round{});
}

TEST(FightBodies, EndsRoundTrip) {
  const PetOutcome fox{12, 300, 1, 20, 55, -3, 99};
  struct Case {
    const char* what;
    End end;
    End read;  // what the client reads of it
  };
  const End won{proto::END_VICTORY, 1200, 2, 14, 80, 30, 10, fox, 450, 3};
  End alone = won;
  alone.pet = std::nullopt;
  End alone_read = alone;
  alone_read.pet = PetOutcome{};
  const Case cases[] = {
      {"a win with a pet", won, won},
      {"a win with no pet: its block all zero", alone, alone_read},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const core::Bytes body = end_body(c.end);
    EXPECT_EQ(body.size(), proto::FIGHT_END_BASE + proto::FIGHT_END_PET + 8);
    EXPECT_EQ(read_end(core::ByteView(body)), c.read);
  }
  // The pet, the gold and the talent as far as the body holds them.
  const core::Bytes body = end_body(won);
  End base_only = won;
  base_only.pet = std::nullopt;
  base_only.gold = 0;
  base_only.talent = 0;
  EXPECT_EQ(read_end(core::ByteView(body).first(proto::FIGHT_END_BASE)), base_only);
  End no_talent = won;
  no_talent.talent = 0;
  EXPECT_EQ(read_end(core::ByteView(body).first(body.size() - 4)), no_talent);
  EXPECT_THROW(read_end(core::ByteView(body).first(proto::FIGHT_END_BASE - 1)), core::DecodeError);
}

}  // namespace
}  // namespace ks2::rules::fight
