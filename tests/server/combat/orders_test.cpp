// Order filing, the barrier, the per-unit pauses, the acknowledgement gates and leaving the
// field: the gates as one table of fighters and windows, a round paused before each
// per-unit unit that completes on acknowledgements alone, the refused rows, go_away's
// rewrites, an escape and the FightEnd builders.
#include <gtest/gtest.h>

#include "core/bytes.h"
#include "tests/server/combat/battle_fixture.h"
#include "tests/support/combat_probe.h"

namespace ks2::server::combat::test {
namespace {

using rules::rng::Scripted;
using Ids = std::vector<std::int64_t>;
using Words = std::vector<std::uint32_t>;
using Seg = std::pair<std::int64_t, std::int64_t>;

// Most tests here start from party() and then set rounds, orders and acknowledgements by hand,
// which lets them reach a state in the middle of a fight without playing up to it. The script is
// empty, as no case plans for a draw.
struct Orders : BattleTest {
  Scripted rng{};
  // Characters 1 (with pet 9), 2 and 3 against two wolves; spectators are added per case.
  std::unique_ptr<Battle> party(bool duel = false) {
    BattleSetup s;
    s.identity_hex = "aa";
    s.character = character(1);
    s.pet = pet_record(9);
    s.others = {{"bb", character(2), std::nullopt}, {"cc", character(3), std::nullopt}};
    // A duel swaps the wolves for character 4 on the other side, and the party itself stays the
    // same.
    if (duel) {
      s.foes = {{"dd", character(4), std::nullopt}};
    } else {
      s.monsters = {monster(1), monster(2)};
    }
    return std::make_unique<Battle>(services, rng, s);
  }
};

// ---- The gates as one table

struct Seat {
  // The defaults describe a fighter no gate waits on in round 4: seated, order filed, round 4
  // acknowledged. A case then changes just the fields it is about.
  bool conn = true;
  bool per_unit = false;
  bool filed = true;
  bool down = false;
  bool away = false;
  bool fled = false;
  std::int64_t acked = 4;
  // The pair is round, then segment. It starts at {0, -1}, which sorts before any real pause, so
  // an untouched window counts as having played none.
  Seg seg{0, -1};
};
struct Spectator {
  bool closing = false;
  std::int64_t acked = 4;
  Seg seg{0, -1};
};
// One row sets up three seats and the spectators, then states what each gate must answer. Empty
// braces for the seats give three default ones.
struct GateCase {
  const char* name;
  std::array<Seat, 3> seats;
  std::vector<Spectator> spectators;
  int owner = -1;  // the seat whose character the round waits before; -1: not paused
  bool ready;
  Ids waiting_on;
  bool pause_played;
  Ids waiting_ack;
  Ids end_waiting;
};

// Builds the seat of a window that plays unit by unit; the default acked keeps the round gate out
// of cases that are about pauses.
Seat per_unit(Seg seg, std::int64_t acked = 4) {
  Seat s;
  s.per_unit = true;
  s.seg = seg;
  s.acked = acked;
  return s;
}

TEST_F(Orders, GatesFollowTheFightersAndTheirWindows) {
  // The down, away, fled and socketless seats all start from an unfiled one. If such a case is
  // still ready, it is because that state excuses the fighter, not because an order happened to be
  // there.
  Seat unfiled;
  unfiled.filed = false;
  Seat down = unfiled;
  down.down = true;
  down.acked = 3;
  Seat away = unfiled;
  away.away = true;
  away.acked = 0;
  Seat fled = unfiled;
  fled.fled = true;
  fled.acked = 0;
  Seat socketless = unfiled;
  socketless.conn = false;
  socketless.acked = 0;
  Seat behind;
  behind.acked = 3;
  // Unlike the socketless seat, this one has filed, so the barrier opens while there is no window
  // to acknowledge anything.
  Seat silent;
  silent.conn = false;
  // The mark of the pause is round 4, segment 2, and windows are compared with it as pairs: {4, 1}
  // is short, {4, 2} has reached it and {5, 0} is past it although its segment is lower. The
  // owner's own window is left out, because its answer is the GO and not a report of having caught
  // up. Plain windows are not asked about pauses, while spectators are.
  const GateCase cases[] = {
      {"everyone filed and played", {}, {}, -1, true, {}, true, {}, {}},
      {"one has not filed", {Seat{}, unfiled, Seat{}}, {}, -1, false, {2}, true, {}, {}},
      {"a down fighter owes no order but is waited on",
       {Seat{}, down, Seat{}},
       {},
       -1,
       true,
       {},
       true,
       {2},
       {}},
      {"away counts as filed and is never waited on", {Seat{}, away, Seat{}}, {}, -1, true, {}, true, {}, {}},
      {"fled is never asked", {Seat{}, Seat{}, fled}, {}, -1, true, {}, true, {}, {}},
      {"socketless must file, is not waited on",
       {Seat{}, Seat{}, socketless},
       {},
       -1,
       false,
       {3},
       true,
       {},
       {}},
      {"pause: a per-unit window short of the mark",
       {per_unit({0, -1}), per_unit({4, 1}), Seat{}},
       {},
       0,
       true,
       {},
       false,
       {},
       {}},
      {"pause: every other per-unit window at the mark",
       {per_unit({0, -1}), per_unit({4, 2}), Seat{}},
       {},
       0,
       true,
       {},
       true,
       {},
       {}},
      {"pause: a later round is past any segment",
       {per_unit({0, -1}), per_unit({5, 0}), Seat{}},
       {},
       0,
       true,
       {},
       true,
       {},
       {}},
      {"pause: not paused asks every per-unit window",
       {per_unit({0, -1}), per_unit({4, 2}), Seat{}},
       {},
       -1,
       true,
       {},
       false,
       {},
       {}},
      {"pause: a spectator short of the mark", {}, {{false, 4, {4, 1}}}, 0, true, {}, false, {}, {}},
      {"pause: a closing spectator is not waited on", {}, {{true, 0, {0, -1}}}, 0, true, {}, true, {}, {}},
      {"members are listed before spectators",
       {Seat{}, behind, Seat{}},
       {{false, 3, {4, 2}}, {false, 4, {4, 2}}},
       -1,
       true,
       {},
       true,
       {2, 7},
       {7}},
      {"the end waits on per-unit windows and spectators",
       {per_unit({4, 2}, 3), behind, Seat{}},
       {{false, 3, {4, 2}}},
       -1,
       true,
       {},
       true,
       {1, 2, 7},
       {1, 7}},
      {"nobody live and nobody watching",
       {silent, silent, silent},
       {{true, 0, {0, -1}}},
       -1,
       true,
       {},
       true,
       {},
       {}},
  };
  for (const GateCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto b = party();
    // Matches the default acked of 4, so a seat left alone has already played this round.
    probe(*b).round() = 4;
    for (std::size_t i = 0; i < 3; ++i) {
      const Seat& s = c.seats[i];
      Member& m = *b->members()[i];
      // Without a seated window there is nobody to acknowledge, so a seat with conn false must
      // drop out of the waiting lists.
      if (s.conn) b->windows().seat(m.char_id, std::make_shared<ConnView>());
      m.per_unit = s.per_unit;
      if (s.filed) m.order = DEFAULT_ORDER;
      if (s.down) {
        // Every unit of the member is brought to 0, since a pet left standing could keep it in the
        // fight.
        for (Unit* u : m.units()) u->hp = 0;
      }
      m.away = s.away;
      m.fled = s.fled;
      m.acked = s.acked;
      m.seg_played = s.seg;
    }
    // Spectator ids start at 7, clear of characters 1 to 3, and rise by one for each, so the
    // expected lists show which kind of window is meant.
    std::int64_t id = 7;
    for (const Spectator& s : c.spectators) {
      auto conn = std::make_shared<ConnView>();
      conn->closing = s.closing;
      Watcher w(conn, "ee", {{"id", id}}, 5);
      w.acked = s.acked;
      w.seg_played = s.seg;
      b->windows().admit(id++, std::move(w));
    }
    // The pause announced by segment 2, before the owner's unit (none: no unit waited on).
    probe(*b).round_state().next_segment();
    probe(*b).round_state().next_segment();
    // With no owner the pause waits for no unit, and then every per-unit window is asked, the
    // first seat included.
    probe(*b).round_state().pause(c.owner >= 0 ? probe(*b).members()[static_cast<std::size_t>(c.owner)]->unit
                                               : nullptr);
    EXPECT_EQ(b->ready(), c.ready);
    EXPECT_EQ(b->waiting_on(), c.waiting_on);
    EXPECT_EQ(b->pause_played(), c.pause_played);
    EXPECT_EQ(probe(*b).waiting_ack(), c.waiting_ack);
    // all_played() must agree with the list in every case: it is true exactly when nobody is left
    // on it.
    EXPECT_EQ(b->all_played(), c.waiting_ack.empty());
    EXPECT_EQ(b->end_waiting(), c.end_waiting);
  }
}

TEST_F(Orders, GivingUpCountsTheStragglersAsCaughtUp) {
  // Three standings are compared with round 4: member 1 is level with it, member 2 behind at 2 and
  // member 3 ahead at 6. The spectator has acknowledged nothing yet.
  auto b = party();
  probe(*b).round() = 4;
  for (const auto& m : b->members()) b->windows().seat(m->char_id, std::make_shared<ConnView>());
  b->members()[0]->acked = 4;
  b->members()[1]->acked = 2;
  b->members()[2]->acked = 6;  // ahead: keeps its value
  b->windows().admit(7, Watcher(std::make_shared<ConnView>(), "ee", {{"id", 7}}, 5));
  // The returned ids are those that had to be raised, members first and then spectators; whoever
  // was level or ahead is not named.
  EXPECT_EQ(b->give_up_acks(), (Ids{2, 7}));
  EXPECT_TRUE(b->all_played());
  EXPECT_TRUE(b->end_waiting().empty());
  EXPECT_EQ(b->members()[1]->acked, 4);
  EXPECT_EQ(b->members()[2]->acked, 6);
  EXPECT_EQ(b->windows().watchers().at(7).acked, 4);
  // A second call finds nobody behind, so giving up twice does no harm.
  EXPECT_TRUE(b->give_up_acks().empty());
}

// ---- Filing

// The client's frames as the engine reads them: whole words only, the order's eight and
// then the unit-by-unit flag; an acknowledgement's round and, with a second word, its
// pause segment.
TEST(OrderFrames, ActionAndAcknowledgementBodiesReadAsTheClientSendsThem) {
  // The extra zero bytes leave a word unfinished at the end of the body, to check that a partial
  // word is not read as a value.
  const auto bytes = [](const Words& words, std::size_t extra = 0) {
    core::ByteWriter w;
    for (std::uint32_t x : words) w.u32(x);
    w.zeros(extra);
    return w.take();
  };
  struct Case {
    const char* what;
    core::Bytes body;
    std::size_t fields;
    Order order;
    bool per_unit;
  };
  // The count of fields covers whole order words alone and stops at eight. Six bytes give 1 field,
  // and a nine-word body still gives 8, with the ninth word read as flags. A flag word cut to 3
  // bytes is ignored, as are bits other than PER_UNIT and the words after it.
  const Case cases[] = {
      {"empty", {}, 0, Order{}, false},
      {"a word and a half", bytes({CMD_ITEM}, 2), 1, Order{CMD_ITEM}, false},
      {"an item on oneself from slot 4", bytes({CMD_ITEM, 1001, 0, 0, 0, 0, 4, 0}), 8,
       Order{CMD_ITEM, 1001, 0, 0, 0, 0, 4, 0}, false},
      {"unit by unit", bytes({CMD_ATTACK, 7, 0, 0, 0, 0, 0, 0, Battle::PER_UNIT}), 8, Order{CMD_ATTACK, 7},
       true},
      {"a short flag word", bytes({CMD_ATTACK, 7, 0, 0, 0, 0, 0, 0}, 3), 8, Order{CMD_ATTACK, 7}, false},
      {"other flag bits", bytes({CMD_DEFEND, 0, 0, 0, 0, 0, 0, 0, 6, 1}), 8, Order{CMD_DEFEND}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ActionFrame f = read_action(c.body);
    EXPECT_EQ(f.fields, c.fields);
    EXPECT_EQ(f.order, c.order);
    EXPECT_EQ(f.per_unit, c.per_unit);
    EXPECT_EQ(f.words().size(), c.fields);
  }
  // Three bytes hold no whole word, so there is no acknowledgement at all. Seven bytes hold one,
  // which gives a round without a segment.
  EXPECT_FALSE(read_ack(bytes({}, 3)));
  const std::optional<AckFrame> round = read_ack(bytes({5}, 3));
  ASSERT_TRUE(round);
  EXPECT_EQ(round->round, 5u);
  EXPECT_FALSE(round->segment);
  const std::optional<AckFrame> pause = read_ack(bytes({5, 2}));
  ASSERT_TRUE(pause && pause->segment);
  EXPECT_EQ(*pause->segment, 2u);
}

TEST_F(Orders, SubmitFilesEightWordsAndAnswersReady) {
  auto b = party();
  struct Case {
    Words words;
    Order want;
  };
  // Short input is padded with zeros to eight words and anything past the eighth is dropped: 6, 7,
  // 8 becomes 6, 7, 8, 0, 0, 0, 0, 0, while ten words keep 1 to 8.
  const Case cases[] = {{{}, Order{}},
                        {{6, 7, 8}, Order{6, 7, 8, 0, 0, 0, 0, 0}},
                        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, Order{1, 2, 3, 4, 5, 6, 7, 8}}};
  for (const Case& c : cases) {
    // The answer says whether everyone has now filed, not whether this order was taken, so it is
    // false while members 2 and 3 are missing. Filing again replaces the earlier order.
    EXPECT_FALSE(probe(*b).submit(1, c.words));
    EXPECT_EQ(b->members()[0]->order, c.want);
    EXPECT_EQ(b->members()[0]->latest, c.want);
  }
  // An unknown id must not count towards the barrier.
  EXPECT_FALSE(probe(*b).submit(99, Words{1}));
  EXPECT_FALSE(probe(*b).submit(2, Words{2}));
  EXPECT_EQ(b->waiting_on(), Ids{3});
  probe(*b).refile(3, Words{4});  // the standing order only: the barrier still waits
  EXPECT_EQ(b->members()[2]->latest, (Order{4, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_FALSE(b->members()[2]->order);
  EXPECT_EQ(b->waiting_on(), Ids{3});
  // The last missing member files, and this call is the one that reports the round as ready.
  EXPECT_TRUE(probe(*b).submit(3, Words{1}));
}

TEST_F(Orders, TheFilingPathRefusesRowsItMayNotCarry) {
  auto b = party();
  const std::uint32_t wolf = probe(*b)._monsters()[0]->id;
  // The second wolf is down but still on the field, so an order aimed at it can be told apart from
  // one aimed at an id that was never there.
  probe(*b)._monsters()[1]->hp = 0;
  const std::uint32_t fallen = probe(*b)._monsters()[1]->id;
  const std::uint32_t pet = b->pet()->id;
  struct Case {
    const char* name;
    Words words;
    std::optional<Refusal> want;
  };
  // The first two words are the character's command and target, the next two the pet's, and a
  // refusal names the row that failed. The pet's row is judged only when it holds a command: with
  // command 0 the target 0x7777 passes, although no unit has that id. Member 2, who files here,
  // has no pet.
  const Case cases[] = {
      {"an attack on a wolf", {CMD_ATTACK, wolf}, std::nullopt},
      {"a wolf that went down since stays legal", {CMD_ATTACK, fallen, CMD_DEFEND, pet}, std::nullopt},
      {"pet command 0 is no instruction", {CMD_DODGE, 0, 0, 0x7777}, std::nullopt},
      {"a change names a stored pet uid, not a unit: the order checks judge it (no such pet here)",
       {CMD_CHANGE, 12, CMD_CHANGE, 13},
       Refusal{REFUSE_BAD_PET, ROW_PLAYER, CMD_CHANGE, 0}},
      {"a pet's capture",
       {CMD_ATTACK, wolf, CMD_CAPTURE, wolf},
       Refusal{REFUSE_NO_TARGET, ROW_PET, CMD_CAPTURE, 0}},
      {"a pet's flight", {CMD_ATTACK, wolf, CMD_FLEE}, Refusal{REFUSE_NO_TARGET, ROW_PET, CMD_FLEE, 0}},
      {"a status event as an order",
       {CMD_STATUS, wolf},
       Refusal{REFUSE_NO_TARGET, ROW_PLAYER, CMD_STATUS, 0}},
      {"no command", {}, Refusal{REFUSE_NO_TARGET, ROW_PLAYER, 0, 0}},
      {"a recall on the character's row", {CMD_RECALL}, Refusal{REFUSE_NO_TARGET, ROW_PLAYER, CMD_RECALL, 0}},
      {"a stranger's target", {CMD_ATTACK, 0x12345}, Refusal{REFUSE_NO_TARGET, ROW_PLAYER, CMD_ATTACK, 0}},
      {"a stranger's target on the pet row",
       {CMD_ATTACK, wolf, CMD_SKILL, 0x8E090001u, 0, 4},
       Refusal{REFUSE_NO_TARGET, ROW_PET, CMD_SKILL, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both slots are cleared for each case, so a refused frame can be seen to leave them empty and
    // not just unchanged from the case before.
    b->members()[1]->order.reset();
    b->members()[1]->latest.reset();
    const Filing f = b->file_action(2, c.words);
    EXPECT_EQ(f.refused, c.want);
    EXPECT_EQ(f.filed, !c.want);
    EXPECT_EQ(b->members()[1]->order.has_value(), !c.want);
    EXPECT_EQ(b->members()[1]->latest.has_value(), !c.want);
  }
  // The same words are refused in the table above, so that refusal must come from the checks that
  // run after this one.
  EXPECT_EQ(probe(*b).check_rows(order_of(Words{CMD_CHANGE, 12, CMD_CHANGE, 13})), std::nullopt)
      << "the row check leaves a CHANGE's pet uid to the order checks";
  // A spectator and a member that fled file nothing and are not refused.
  b->windows().admit(7, Watcher(std::make_shared<ConnView>(), "ee", {{"id", 7}}, 5));
  EXPECT_FALSE(b->file_action(7, Words{CMD_ATTACK}).filed);
  b->members()[2]->fled = true;
  const Filing f = b->file_action(3, Words{CMD_ATTACK});
  // Such a frame is dropped without an answer: it is neither filed nor refused, and the caller has
  // to cope with both being unset.
  EXPECT_FALSE(f.filed || f.refused);
  EXPECT_FALSE(b->members()[2]->order);
  // A refused frame's PER_UNIT bit changes nothing either.
  EXPECT_TRUE(b->file_action(1, Words{CMD_STATUS}, true).refused);
  // The flag may be taken over only with an accepted order, otherwise a refused frame would change
  // how the round pauses.
  EXPECT_FALSE(b->members()[0]->per_unit);
}

// ---- A round paused before each per-unit unit

// Stands the round before `u` as the round driver does when it pauses.
void pause_before(Battle& b, Unit* u) {
  probe(b).round_state().pause(u);
  probe(b).round_state().next_segment();
}

TEST_F(Orders, APausedRoundCompletesOnAcknowledgementsAlone) {
  // The whole exchange runs without a clock: each pause and the round itself must be finished by
  // what the windows send.
  auto b = party();
  for (const auto& m : b->members()) b->windows().seat(m->char_id, std::make_shared<ConnView>());
  b->windows().admit(7, Watcher(std::make_shared<ConnView>(), "ee", {{"id", 7}}, 5));
  // Characters 1 and 2 ask for unit-by-unit play and character 3 does not, which decides who is
  // paused for and who is asked below.
  for (std::int64_t id : {1, 2, 3})
    EXPECT_TRUE(b->file_action(id, Words{CMD_ATTACK, probe(*b)._monsters()[0]->id}, id != 3).filed);
  ASSERT_TRUE(b->ready());
  // The round opens (as begin_round does): round 1, segment 0, the units queued.
  probe(*b).round() = 1;
  probe(*b).round_state().open();
  probe(*b).round_state().line_up(
      UnitList{&b->player(), b->pet(), probe(*b).members()[1]->unit, probe(*b).members()[2]->unit});
  // Character 1's own unit, then its pet, then character 2's unit: three pauses; character
  // 3 is no per-unit window and is never paused for.
  for (Unit* u : {&b->player(), b->pet(), b->members()[1]->unit}) {
    SCOPED_TRACE(u->id);
    pause_before(*b, u);
    // A pet answers to its owner's window, so the first two pauses both belong to character 1 and
    // the third to character 2.
    const Member* owner = probe(*b)._member_of(u);
    const std::int64_t other = owner->char_id == 1 ? 2 : 1;
    const std::int64_t seg = b->round_state().pause_seg();
    // The segment must match the current pause. A late answer to the previous one must not set the
    // unit moving.
    EXPECT_FALSE(b->ack_pause(owner->char_id, 1, seg - 1));  // an older pause is no GO
    EXPECT_FALSE(b->round_state().go_ready());
    // The owner's answer counts as the GO, but the call returns false because the other windows
    // have not reached the pause yet. The two conditions are kept apart: go_ready() is already
    // true here.
    EXPECT_FALSE(b->ack_pause(owner->char_id, 1, seg));  // the GO, the others still playing
    EXPECT_TRUE(b->round_state().go_ready());
    // The spectator catches up and the pause is still open, since the second per-unit window is
    // missing.
    EXPECT_FALSE(b->ack_pause(7, 1, seg));
    EXPECT_FALSE(b->ack_pause(3, 1, seg));  // not a per-unit window: not asked
    // With the GO already in, the last window asked to catch up completes the pause, so this call
    // alone returns true.
    EXPECT_TRUE(b->ack_pause(other, 1, seg));
    // The waiting unit is handed over, then take_turn() uses it up, which clears the way for the
    // next unit's pause.
    b->release(b->round_state().waiting());
    EXPECT_EQ(b->round_state().released(), u);
    probe(*b).round_state().take_turn();
  }
  // The completing segment; then the round acknowledgements open the next barrier.
  probe(*b).round_state().close();
  // Reaching every pause does not count as having played the round: all four windows still owe the
  // acknowledgement for round 1.
  EXPECT_EQ(probe(*b).waiting_ack(), (Ids{1, 2, 3, 7}));
  // ack_round() returns true for each known window, even while others are still missing, so
  // completion has to be read from all_played().
  for (std::int64_t id : {1, 2, 3, 7}) EXPECT_TRUE(b->ack_round(id, 1));
  EXPECT_FALSE(b->ack_round(99, 1));
  EXPECT_TRUE(b->all_played());
  EXPECT_TRUE(b->end_waiting().empty());
}

TEST_F(Orders, AnActionFrameAtThePauseIsTheWaitedUnitsGo) {
  auto b = party();
  for (const auto& m : b->members()) b->windows().seat(m->char_id, std::make_shared<ConnView>());
  for (std::int64_t id : {1, 2, 3}) probe(*b).submit(id, Words{CMD_ATTACK});
  // Two per-unit windows are needed: one owns the waiting unit, and the other shows that a frame
  // from elsewhere gives no GO.
  b->members()[0]->per_unit = b->members()[1]->per_unit = true;
  probe(*b).round() = 2;
  probe(*b).round_state().line_up(UnitList{probe(*b).members()[1]->unit});
  pause_before(*b, b->members()[1]->unit);
  // The order names skill 41 in its fifth word, so the skill must exist in the catalog and be
  // known to each character before the filing checks accept it.
  catalog.write(Json::parse(R"([{"id": 41, "kind": "damage", "rank": 1}])"));
  for (const auto& m : b->members()) m->unit->skills = {{41, 1}};
  const Words skill{CMD_SKILL, probe(*b)._monsters()[1]->id, 0, 0, 41};
  Filing f = b->file_action(1, skill, true);  // another window's refile: no GO
  EXPECT_TRUE(f.filed);
  EXPECT_FALSE(f.go || b->round_state().go_ready());
  // The same words from the owner of the waiting unit are both a new standing order and the GO, so
  // that window need not send an acknowledgement as well.
  f = b->file_action(2, skill, true);
  EXPECT_TRUE(f.go && b->round_state().go_ready());
  EXPECT_EQ(b->members()[1]->latest, order_of(skill));
  EXPECT_EQ(b->members()[1]->order, DEFAULT_ORDER);  // the barrier's own order is untouched
  // The GO alone does not finish the pause: window 1 also plays unit by unit and has not reached
  // the mark, and its acknowledgement on the next line completes it.
  EXPECT_FALSE(b->pause_played());
  EXPECT_TRUE(b->ack_pause(1, 2, b->round_state().pause_seg()));
}

// ---- Leaving the field

TEST_F(Orders, GoAwayCleansTheStandingOrder) {
  struct Case {
    const char* name;
    std::optional<Order> order, latest;
    Order want;
  };
  // Commands that make sense once, such as an item, recall, flight, change or capture, become
  // command 1 with target 0, and the words that went with them are cleared. Each row is judged
  // alone: the capture goes while the pet's dodge stays. A skill with its target is kept whole. An
  // order filed for this round is taken before the standing one, so the lone dodge in the fourth
  // case is ignored.
  const Case cases[] = {
      {"nothing filed", std::nullopt, std::nullopt, DEFAULT_ORDER},
      {"one-offs on both rows", std::nullopt, Order{CMD_ITEM, 5, CMD_RECALL, 6, 7, 8, 3, 4},
       Order{1, 0, 1, 0, 0, 0, 0, 0}},
      {"a skill stands with its target", std::nullopt, Order{CMD_SKILL, 5, CMD_DEFEND, 6, 41, 0, 2, 0},
       Order{CMD_SKILL, 5, CMD_DEFEND, 6, 41, 0, 2, 0}},
      {"a filed order before the standing one", Order{CMD_FLEE, 0, CMD_CHANGE, 0, 0, 0, 0, 9},
       Order{CMD_DODGE}, Order{1, 0, 1, 0, 0, 0, 0, 0}},
      {"a capture", Order{CMD_CAPTURE, 0x8E000001u, CMD_DODGE, 0, 0, 0, 0, 0}, std::nullopt,
       Order{1, 0, CMD_DODGE, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto b = party();
    Member& m = *b->members()[1];
    m.per_unit = true;
    m.order = c.order;
    m.latest = c.latest;
    b->go_away(m);
    EXPECT_TRUE(m.away);
    // A member that is away has no window to answer pauses, so its per-unit play must end or the
    // round would wait for it.
    EXPECT_FALSE(m.per_unit);
    EXPECT_EQ(m.latest, c.want);
    // The order already filed for the current round is left as it was; the clean-up goes to the
    // standing order.
    EXPECT_EQ(m.order, c.order);
  }
}

TEST_F(Orders, FleeingLeavesAtOnceWithItsOwnRoundBody) {
  auto b = party();
  probe(*b).round() = 4;
  const EventRecord earlier = BattleSteps::_event(b->player(), b->player(), CMD_STATUS);
  // An event is queued beforehand to show that the leaver's own body leaves it out, while the
  // queue for the others keeps it in first place.
  probe(*b).round_state().queue_event(earlier);
  Member& m = *b->members()[1];
  m.order = DEFAULT_ORDER;
  const core::Bytes body = b->flee(m);
  // Two header words, 8 bytes, come before the event: the number of the next round, 4 + 1 = 5, and
  // an event count of 1.
  ASSERT_EQ(body.size(), 40u);
  EXPECT_EQ(core::load_u32(body.data()), 5u);
  EXPECT_EQ(core::load_u32(body.data() + 4), 1u);
  const EventRecord ev = BattleSteps::_event(*m.unit, *m.unit, CMD_FLEE);
  EXPECT_TRUE(std::equal(ev.begin(), ev.end(), body.begin() + 8));
  EXPECT_EQ(b->round_state().pending_events(), (std::vector<EventRecord>{earlier, ev}));
  EXPECT_TRUE(m.fled && m.out());
  // The filed order goes with the fighter, and the barrier must stop asking for one: members 1 and
  // 3 are still waited on, but not 2.
  EXPECT_FALSE(m.order);
  EXPECT_EQ(b->waiting_on(), (Ids{1, 3}));
}

TEST_F(Orders, FinishOneBuildsWithTheFightsOwnBuilder) {
  struct Case {
    const char* name;
    bool duel, war, pk;
    EndKind want;
    std::int32_t hp;    // a duel throws the fight's bars away: the stored ones, else the maximum
    std::uint32_t pet;  // a duel's pet tail is the stored pet's: none is stored here
  };
  // A duel marked as a guild war or a player kill goes to the war builder and carries the fight's
  // own bars, like a fight against monsters. Only the plain duel falls back to the stored bars:
  // 500 hp and no pet.
  const Case cases[] = {{"against monsters", false, false, false, EndKind::monsters, 1, 9},
                        {"a plain duel", true, false, false, EndKind::pvp, 500, 0},
                        {"a guild war", true, true, false, EndKind::war, 1, 9},
                        {"a player kill", true, false, true, EndKind::war, 1, 9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The services belong to the fixture and are shared by all cases, so the recorded ends must be
    // emptied for the count of one to hold.
    services.ends.clear();
    auto b = party(c.duel);
    b->mark({.pk = c.pk, .war = c.war ? std::optional<Json>(Json::object()) : std::nullopt});
    Member& m = *b->members()[0];
    // The character ends the fight at 0, which makes the floor visible: the body carries 1, except
    // in the plain duel.
    m.unit->hp = 0;
    std::optional<core::Bytes> got;
    // The callback has to run before finish_one() returns here, because it writes to a local that
    // is checked straight afterwards.
    b->finish_one(m, END_FLED, [&](std::optional<core::Bytes> body) { got = std::move(body); });
    ASSERT_EQ(services.ends.size(), 1u);
    EXPECT_EQ(services.ends[0], std::make_tuple(c.want, END_FLED, std::int64_t{0}));
    // With no store: no payout, the bars the fight left (HP at least 1) but in a duel.
    ASSERT_TRUE(got);
    const core::Bytes& body = *got;
    ASSERT_EQ(body.size(), 64u);
    EXPECT_EQ(core::load_u32(body.data()), END_FLED);
    EXPECT_EQ(core::load_u32(body.data() + 4), 0u);
    EXPECT_EQ(static_cast<std::int32_t>(core::load_u32(body.data() + 16)), c.hp);
    // The seventh offset read here holds the pet's id: 9 from the fight, or 0 where the duel finds
    // no stored pet.
    EXPECT_EQ(core::load_u32(body.data() + 28), m.pet ? c.pet : 0u);
    bool answered = false;
    // A second settlement still calls back, but with no body, so a caller waiting for an answer is
    // released. The list of ends stays at one entry, which shows that no builder ran again.
    b->finish_one(m, END_FLED, [&](std::optional<core::Bytes> body) { answered = !body; });
    EXPECT_TRUE(answered) << "a settled member is not settled again";
    EXPECT_EQ(services.ends.size(), 1u);
  }
}

}  // namespace
}  // namespace ks2::server::combat::test
