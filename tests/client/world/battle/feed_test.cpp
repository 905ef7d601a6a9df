// The fight message feed: scripted sequences of entries against the scene's fields.
#include <gtest/gtest.h>

#include "tests/client/world/battle/battle_fixture.h"

namespace ks2::client::world::battle {
namespace {

using namespace test_fixture;

// Each test builds a scene through the fixture, feeds it fight entries one at a time, then reads
// back the playback, the orders and the scene's inner fields through probe. Some tests are tables
// that build a fresh scene per row, so no state leaks from one case to the next. Others walk one
// scene through steps whose order matters, since each step starts from what the last one left.
// Between them they cover how a round opens, pauses, continues and closes, and which entries are
// dropped or held to a bound.
class FeedTest : public BattleFixture {};

// Row 0 stands for our character's order and row 1 for the pet's. The last two values stay 6 and
// 12 in every refusal, so only the reason and the row can account for a different result.
FightEntry refusal(std::uint32_t reason, std::uint32_t row) {
  FightEntry e;
  e.kind = net::session::FightKind::Refused;
  e.refused = {reason, row, 6, 12};
  return e;
}

TEST_F(FeedTest, RoundsAndSegments) {
  struct Want {
    std::int64_t round_no;
    bool open;
    // Holds a unit only when the pause waits on our character or our pet. A pause on 900 or on
    // unit 0 leaves it empty although the round is just as open.
    std::optional<std::int64_t> prompt;
    // The last argument given to round() for the pause. It is empty once the round has closed,
    // which is how a closed round differs from one paused at 0.
    std::optional<std::int64_t> pause;
    // Counts over all the entries of a case, because nothing plays the queue between two feeds.
    std::size_t events;
    bool pending;  // round_pending after the sequence (it starts true)
  };
  struct Case {
    const char* what;
    std::vector<FightEntry> entries;
    Want want;
  };
  // After its number and events, round() takes a paused flag, the unit waited on and the pause's
  // sequence. In the segmented case three entries carry number 2 with one hit each: the first two
  // pause, the third does not, so 3 events are queued, the round is closed, and both prompt and
  // pause are empty. In the last case number 3 arrives while round 2 is still paused, and takes
  // over with its own pause on 900.
  const Case cases[] = {
      {"a whole round",
       {round(1, {hit(ME, 900, 5), hit(900, ME, 8)})},
       {1, false, std::nullopt, std::nullopt, 2, false}},
      {"paused on ours", {round(1, {hit(ME, 900, 5)}, 1, ME, 0)}, {1, true, ME, 0, 1, false}},
      {"paused on our pet", {round(1, {}, 1, MY_PET, 2)}, {1, true, MY_PET, 2, 0, false}},
      {"paused on another's", {round(1, {}, 1, 900, 1)}, {1, true, std::nullopt, 1, 0, false}},
      {"paused on unit 0", {round(1, {}, 1, 0, 3)}, {1, true, std::nullopt, 3, 0, false}},
      {"segments to the close",
       {round(2, {hit(ME, 900, 5)}, 1, 900, 0), round(2, {hit(900, ME, 1)}, 1, ME, 1),
        round(2, {hit(ME, 900, 0)})},
       {2, false, std::nullopt, std::nullopt, 3, false}},
      {"a new number while paused opens a new round",
       {round(2, {}, 1, ME, 0), round(3, {}, 1, 900, 0)},
       {3, true, std::nullopt, 0, 0, false}},
  };
  for (const Case& c : cases) {
    auto s = scene();
    s->orders().set_round_pending(true);
    for (const FightEntry& e : c.entries) s->feed(e);
    EXPECT_EQ(s->playback().round_no(), c.want.round_no) << c.what;
    EXPECT_EQ(s->playback().round_open(), c.want.open) << c.what;
    EXPECT_EQ(s->playback().turn_prompt(), c.want.prompt) << c.what;
    EXPECT_EQ(s->playback().pause_seq(), c.want.pause) << c.what;
    EXPECT_EQ(s->playback().events().size(), c.want.events) << c.what;
    EXPECT_EQ(s->orders().round_pending(), c.want.pending) << c.what;
    EXPECT_FALSE(s->playback().turn_answered()) << c.what;
  }
}

// An entry with the number of the paused round continues it. Work done once at a round's opening
// must not run again, while the state that belongs to a single pause must start clean.
TEST_F(FeedTest, AContinuationLeavesTheRoundsOnceWorkAlone) {
  auto s = scene(
      {fighter(ME, 0, 0, HERO_SHEET), fighter(44, 2, 0, HERO_SHEET), fighter(900, 10, 1, MONSTER_SHEET)});
  // The second character, 44, makes this a party fight. The gauge fill checked below starts only
  // there, so without this the later checks on it would prove nothing.
  ASSERT_TRUE(probe(*s).party_fight());
  s->feed(round(4, {}, 1, 900, 0));
  EXPECT_TRUE(probe(*s)._round_fill());
  // From here each field is moved away from what an opening round would leave: pending is true,
  // the charge is half full and the fill is off. If the continuation repeated the opening work, at
  // least one of them would change back.
  s->orders().set_round_pending(true);
  s->orders().set_charge(0.5);
  probe(*s)._round_fill() = false;
  s->playback().wait_end(3.0);
  ASSERT_DOUBLE_EQ(s->playback().end_wait(), 3.0);
  // The pick hold, the end wait and the answer belong to the pause on 900, so all three are set in
  // order to see the next segment clear them.
  s->playback().hold_pick(1.0);
  s->playback().answer_turn();
  // Number 4 is still open, so this is a continuation, now paused on our own character.
  s->feed(round(4, {}, 1, ME, 1));
  EXPECT_TRUE(s->orders().round_pending());
  EXPECT_DOUBLE_EQ(s->orders().charge(), 0.5);
  EXPECT_FALSE(probe(*s)._round_fill());
  EXPECT_DOUBLE_EQ(s->playback().end_wait(), 0.0);
  EXPECT_DOUBLE_EQ(s->playback().pick_hold(), 0.0);
  EXPECT_FALSE(s->playback().turn_answered());
  // A closed round's number again opens a round.
  s->feed(round(4));
  // The entry before this one carried no pause and closed round 4. Pending is raised again so that
  // the next entry with number 4 can be seen to clear it, which only an opening does.
  s->orders().set_round_pending(true);
  s->feed(round(4));
  EXPECT_FALSE(s->orders().round_pending());
  EXPECT_TRUE(probe(*s)._round_fill());
}

TEST_F(FeedTest, APartyRoundEmptiesTheGaugesAndHoldsForTheFastestStandingAlly) {
  auto s = scene({fighter(ME, 0, 0, HERO_SHEET, 10, 10), fighter(44, 2, 0, HERO_SHEET, 10, 2800),
                  fighter(900, 10, 1, MONSTER_SHEET)});
  // The gauge starts full and held, so that emptying it and letting it go both show up as changes.
  s->orders().set_charge(1.0);
  s->orders().set_charge_held(true);
  s->feed(round(1));
  EXPECT_DOUBLE_EQ(s->orders().charge(), 0.0);
  EXPECT_FALSE(s->orders().charge_held());
  EXPECT_TRUE(probe(*s)._round_fill());
  // The fill starts at time 0 behind a hold of 0.9. Fighter 44 was given 2800 where our character
  // has 10, so the hold is that of the ally and not our own.
  EXPECT_DOUBLE_EQ(probe(*s)._fill_t(), 0.0);
  EXPECT_DOUBLE_EQ(probe(*s)._fill_hold(), 0.9);
  // Outside a party the gauges stay.
  auto solo_scene = scene();
  solo_scene->orders().set_charge(0.7);
  solo_scene->feed(round(1));
  EXPECT_DOUBLE_EQ(solo_scene->orders().charge(), 0.7);
  EXPECT_FALSE(probe(*solo_scene)._round_fill());
}

TEST_F(FeedTest, ItemsSettleOncePerClosedRoundWholeOrSegmented) {
  struct Case {
    const char* what;
    std::vector<FightEntry> entries;
    // True when the item order must have given way to the order kept from before it.
    bool settled;
  };
  const Case cases[] = {
      {"a whole round", {round(1)}, true},
      {"a round still paused", {round(1, {}, 1, ME, 0)}, false},
      {"the last segment", {round(1, {}, 1, ME, 0), round(1, {}, 1, 900, 1), round(1)}, true},
  };
  for (const Case& c : cases) {
    auto s = scene();
    // Our row is armed with item 3 and keeps a prior skill order: skill 12 on unit 900. Settling
    // must bring back all of that order and reset the item to 0, not just change the command.
    with_order(*s, "player", [](Order& o) {
      o.cmd = static_cast<int>(CMD_ITEM);
      o.item = 3;
    });
    s->orders().keep_prior("player", Order{static_cast<int>(CMD_SKILL), 900, 12, 0});
    with_order(*s, "pet", [](Order& o) { o.cmd = static_cast<int>(CMD_ITEM); });
    // The pet's prior order is a flight, the one kind that is not brought back as it was; the pet
    // ends up on a plain attack instead.
    s->orders().keep_prior("pet", Order{static_cast<int>(CMD_FLEE), 0, 0, 0});
    for (const FightEntry& e : c.entries) s->feed(e);
    if (c.settled) {
      EXPECT_EQ(s->orders().armed_cmd(), static_cast<int>(CMD_SKILL)) << c.what;
      EXPECT_EQ(s->orders().armed_target(), 900) << c.what;
      EXPECT_EQ(s->orders().armed_skill(), 12) << c.what;
      EXPECT_EQ(s->orders().armed_item(), 0) << c.what;
      EXPECT_EQ(s->orders().pet_armed_cmd(), static_cast<int>(CMD_ATTACK))
          << c.what << ": a flight is never re-armed";
    } else {
      // While the round is only paused, the item order has to stay as it was, since a later
      // segment may still belong to it.
      EXPECT_EQ(s->orders().armed_cmd(), static_cast<int>(CMD_ITEM)) << c.what;
      EXPECT_EQ(s->orders().armed_item(), 3) << c.what;
    }
  }
  // A row whose order was no item forgets its prior order and its quick bottle.
  auto s = scene();
  with_order(*s, "player", [](Order& o) { o.cmd = static_cast<int>(CMD_ATTACK); });
  // The prior order is planted beside an attack order. As the armed command is no item, the
  // closing round has nothing to restore and must throw the prior away, or it could return after
  // some later item.
  s->orders().keep_prior("player", Order{static_cast<int>(CMD_SKILL), 0, 1, 0});
  s->orders().set_quick_pot("player", "hp");
  s->feed(round(1));
  EXPECT_FALSE(s->orders().item_prior().contains("player"));
  // The row keeps its key in the map and only its value is emptied; at() would throw if the key
  // itself were removed.
  EXPECT_FALSE(s->orders().quick_pot().at("player"));
}

TEST_F(FeedTest, TheAwaitingSignStartsOnceAfterRoundFifty) {
  auto s = scene();
  s->feed(round(50));
  EXPECT_FALSE(probe(*s).await_shown());
  // A time of -1 means the sign has not started; 0 is its first moment.
  EXPECT_DOUBLE_EQ(probe(*s).await_t(), -1.0);
  s->feed(round(51));
  EXPECT_TRUE(probe(*s).await_shown());
  EXPECT_DOUBLE_EQ(probe(*s).await_t(), 0.0);
  // The clock is moved on by hand so that a restart in round 52 would show as 0 again.
  probe(*s).await_t() = 0.7;
  s->feed(round(52));
  EXPECT_DOUBLE_EQ(probe(*s).await_t(), 0.7);
}

TEST_F(FeedTest, TheQueueIsBounded) {
  auto s = scene();
  // One place is left free in the queue, then five more events come: 4 more than fit. The third
  // argument of hit() is the target's hit points, so 5 marks the first round's events and 4 the
  // second's.
  s->feed(round(1, std::vector<FightEvent>(MAX_QUEUED_EVENTS - 1, hit(ME, 900, 5))));
  s->feed(round(2, std::vector<FightEvent>(5, hit(ME, 900, 4))));
  EXPECT_EQ(s->playback().events().size(), MAX_QUEUED_EVENTS);
  // The newest event in the queue is from round 2, so the bound does not shut the new round out
  // altogether, and the round number moves on although events were cut.
  EXPECT_EQ(s->playback().events().back().tgt_hp, 4);
  EXPECT_EQ(s->playback().round_no(), 2);
}

// Monster ids repeat in every fight against the same pack: an event that names a fighter
// this fight never had is another fight's and falls alone; a round left naming no fighter
// of our side is another fight's whole. The unit a change brings in is the one stranger a
// round of ours may name, from its change on.
TEST_F(FeedTest, AnEventOfAnotherFightFallsAloneAndARoundOfOneNeverEnters) {
  constexpr std::uint32_t JOINED = 6;       // a pet that joined and waits off the field
  constexpr std::uint32_t UNANNOUNCED = 7;  // a pet a change names with no join before it
  constexpr std::uint32_t THEIRS = 5000;    // a character of another fight
  // A change carries no damage and leaves its target at 10 hit points, so one that gets through
  // appears as 10 in the played list.
  const auto change = [](std::uint32_t from, std::uint32_t to) {
    FightEvent e = hit(from, to, 10);
    e.cmd = CMD_CHANGE;
    e.damage = 0;
    return e;
  };
  struct Case {
    const char* what;
    std::vector<FightEvent> events;
    std::vector<std::int64_t> played;  // the target hp of each event queued, in order
    std::uint32_t waits_on = 0;        // the unit a paused round waits on
  };
  const std::vector<std::int64_t> none;
  // Events are sifted in order, then the round is judged by what is left. Monsters acting alone
  // pass while nothing strange is named, as when 901 hits itself. Once a stranger is named, a
  // fighter of our side must remain: 900 hitting 901 beside a blow by 5000 yields nothing, though
  // that first event would pass alone. Order counts too: a blow by 7 falls when it precedes the
  // change that brings 7 in, and plays when it follows.
  const Case cases[] = {
      {"blows between our fighters and our monsters", {hit(ME, 900, 5), hit(900, MY_PET, 4)}, {5, 4}},
      {"a monster's own turn", {hit(901, 901, 10)}, {10}},
      {"a joined pet changed in, then acting", {change(MY_PET, JOINED), hit(JOINED, 900, 3)}, {10, 3}},
      {"a summons of a pet no join announced, then acting",
       {change(ME, UNANNOUNCED), hit(UNANNOUNCED, 901, 2)},
       {10, 2}},
      {"a blow on a fighter that joined and never came in", {hit(900, JOINED, 1)}, {1}},
      {"three blows of ours and one naming a stranger",
       {hit(900, ME, 9), hit(ME, 900, 8), hit(THEIRS, ME, 1), hit(MY_PET, 901, 7)},
       {9, 8, 7}},
      {"every actor ours, a target not", {hit(900, THEIRS, 3), hit(901, ME, 2)}, {2}},
      {"a stranger acting before any change brings it",
       {hit(UNANNOUNCED, 900, 1), change(ME, UNANNOUNCED)},
       {10}},
      {"ours, then a pause on a stranger", {hit(ME, 900, 6)}, {6}, THEIRS},
      {"no fighter of ours", {hit(THEIRS, THEIRS + 1, 1)}, none},
      {"our pack fighting another fight's character", {hit(900, THEIRS, 3), hit(THEIRS, 900, 2)}, none},
      {"a stranger acting on our monster", {hit(THEIRS, 901, 1)}, none},
      {"our monsters' turns beside a stranger's", {hit(900, 901, 3), hit(THEIRS, 900, 1)}, none},
      {"a change by a stranger", {change(THEIRS, UNANNOUNCED)}, none},
      {"our monster's change among a stranger's blows",
       {hit(THEIRS, 900, 1), hit(900, THEIRS, 2), change(900, THEIRS + 2)},
       none},
      {"a pause on a unit our monster's change brings in", {change(900, THEIRS + 2)}, {10}, THEIRS + 2},
      {"a pause on our character", {}, none, ME},
      {"a pause on the pet its change brings in", {change(ME, UNANNOUNCED)}, {10}, UNANNOUNCED},
      {"a pause on another fight's character", {}, none, THEIRS},
      {"a pause on a stranger after our monsters' turns", {hit(900, 901, 3)}, none, THEIRS},
  };
  FightEntry join;
  join.kind = net::session::FightKind::Join;
  join.members.members = {fighter(JOINED, 1, 2, PET_SHEET)};
  for (const Case& c : cases) {
    auto s = scene();
    // The join has to come before the round. It makes pet 6 known to this fight while it is still
    // off the field, so a blow on it is not taken for a stranger's.
    s->feed(join);
    s->feed(round(3, c.events, c.waits_on != 0 ? 1 : 0, c.waits_on));
    // Target hit points serve as the events' names here, so events within one case must carry
    // different values.
    std::vector<std::int64_t> queued;
    for (const FightEvent& e : s->playback().events()) queued.push_back(e.tgt_hp);
    EXPECT_EQ(queued, c.played) << c.what;
    // A round can enter with nothing queued if its pause waits on our own character. A round that
    // is refused leaves the number at 0, where a new scene starts.
    const bool enters = !c.played.empty() || c.waits_on == ME || c.waits_on == UNANNOUNCED;
    EXPECT_EQ(s->playback().round_no(), enters ? 3 : 0) << c.what;
  }
}

TEST_F(FeedTest, EndAwayAndFaces) {
  auto s = scene();
  FightEntry end;
  end.kind = net::session::FightKind::End;
  end.end.mode = 1;
  end.end.gold = 30;
  s->feed(end);
  // Stops the test here if no result was stored, because the next line reads through it.
  ASSERT_TRUE(probe(*s).end_result());
  EXPECT_EQ(probe(*s).end_result()->gold, 30u);
  FightEntry again = end;
  again.end.gold = 99999;
  s->feed(again);
  EXPECT_EQ(probe(*s).end_result()->gold, 30u) << "the first end stands";
  s->feed(round(9, {hit(ME, 900, 0)}));
  EXPECT_TRUE(s->playback().events().empty()) << "a round after the end is dropped";
  EXPECT_EQ(s->playback().round_no(), 0);

  // The last argument switches the state on with 1 and off with 0. Clearing 901, which was not
  // away, adds nothing, and 4242 is not in the fight, so 900 alone remains.
  s->feed(unit_note(net::session::FightKind::Away, 900, 1));
  s->feed(unit_note(net::session::FightKind::Away, 901, 0));
  s->feed(unit_note(net::session::FightKind::Away, 4242, 1));
  EXPECT_EQ(probe(*s).away_units(), (std::set<std::int64_t>{900}));
  s->feed(unit_note(net::session::FightKind::Away, 900, 0));
  EXPECT_TRUE(probe(*s).away_units().empty());

  s->feed(unit_note(net::session::FightKind::Face, ME, 3));
  // The pair holds the face and its running time. The time is planted by hand so that the next
  // note can be seen to empty it; until the scene sets one, it has no value.
  probe(*s).unit_faces()[ME].second = 1.5;
  s->feed(unit_note(net::session::FightKind::Face, ME, 4));
  s->feed(unit_note(net::session::FightKind::Face, 4242, 2));
  ASSERT_EQ(probe(*s).unit_faces().size(), 1u) << "a face for a unit not in the fight is dropped";
  EXPECT_EQ(probe(*s).unit_faces()[ME].first, 4);
  EXPECT_FALSE(probe(*s).unit_faces()[ME].second) << "a second face starts its time afresh";

  // A spectator standing on the field may pull a face too.
  FightEntry watching;
  watching.kind = net::session::FightKind::Watchers;
  // Unit 7001 is no fighter of this scene. Its face is accepted only because this entry puts it
  // among the watchers first; the same note for 4242 was dropped above.
  watching.watchers = {{7001, HERO_SHEET, 0, "Old Bren"}};
  s->feed(watching);
  s->feed(unit_note(net::session::FightKind::Face, 7001, 3));
  EXPECT_TRUE(probe(*s).unit_faces().contains(7001));

  // A start is no message of a scene already up: nothing changes.
  s->feed(unit_note(net::session::FightKind::Start, ME, 1));
}

TEST_F(FeedTest, Refusals) {
  struct Case {
    const char* what;
    // The reason picks the banner's text and the row picks whose order is cleared. Both 77 and 0
    // fall back to the same general text.
    std::uint32_t reason, row;
    bool spectate;
    bool player_cleared, pet_cleared;
    std::string banner;
  };
  const Case cases[] = {
      {"our row", 1, 0, false, true, false, "Not enough MP."},
      {"the pet's row", 4, 1, false, false, true, "That pet cannot take the field."},
      {"an unknown reason", 77, 0, false, true, false, "That action was refused."},
      {"reason 0", 0, 0, false, true, false, "That action was refused."},
      {"a watcher ignores it (and was never asked for a command)", 1, 0, true, false, false, ""},
  };
  for (const Case& c : cases) {
    // The same state is set up for players and for the watcher, so the watcher's case shows that
    // the entry leaves all of it alone.
    auto s = scene(solo(), c.spectate);
    s->orders().set_round_pending(true);
    s->orders().set_committed(true);
    with_order(*s, "player", [](Order& o) {
      o.cmd = static_cast<int>(CMD_SKILL);
      o.skill = 12;
    });
    with_order(*s, "pet", [](Order& o) {
      o.cmd = static_cast<int>(CMD_ITEM);
      o.item = 2;
    });
    // The pet's armed item comes with a kept prior order. Refusing the pet's row must drop both,
    // while refusing our row must leave both.
    s->orders().keep_prior("pet", Order{static_cast<int>(CMD_ATTACK)});
    s->orders().set_charge(0.5);
    s->orders().set_pet_charge_held(true);
    s->feed(refusal(c.reason, c.row));
    EXPECT_EQ(s->orders().round_pending(), c.spectate) << c.what;
    EXPECT_EQ(!s->orders().armed_cmd(), c.player_cleared) << c.what;
    EXPECT_EQ(s->orders().armed_skill(), c.player_cleared ? 0 : 12) << c.what;
    EXPECT_EQ(!s->orders().pet_armed_cmd(), c.pet_cleared) << c.what;
    EXPECT_EQ(s->orders().item_prior().contains("pet"), !c.pet_cleared) << c.what;
    // Our charge empties whichever row was refused, even in the pet's case.
    EXPECT_EQ(s->orders().charge(), c.spectate ? 0.5 : 0.0) << c.what;
    if (c.spectate) {
      EXPECT_TRUE(probe(*s).banner_runs().empty()) << c.what;
      EXPECT_FALSE(probe(*s).banner_on()) << c.what;
      // A watcher has no banner run, so the indexing below must not be reached.
      continue;
    }
    ASSERT_EQ(probe(*s).banner_runs().size(), 1u) << c.what;
    EXPECT_EQ(probe(*s).banner_runs()[0].text, c.banner) << c.what;
    EXPECT_EQ(probe(*s).banner_runs()[0].colour, (Rgb{255, 200, 96})) << c.what;
  }
}

TEST_F(FeedTest, JoinsWaitOffTheField) {
  auto s = scene();
  FightEntry join;
  join.kind = net::session::FightKind::Join;
  join.members.members = {fighter(950, 25, 1, MONSTER_SHEET), fighter(951, 12, 0, HERO_SHEET),
                          fighter(952, 3, 2, PET_SHEET)};
  s->feed(join);
  ASSERT_EQ(probe(*s)._arrivals().size(), 3u);
  // Places from 10 up belong to the enemy side: 12 becomes slot 2, and 25 is held to slot 9 rather
  // than reaching 15. Place 3 stays on our side. The place decides the side, as 951 has a hero's
  // sheet and still gets an enemy slot.
  EXPECT_EQ(probe(*s)._arrivals()[950]->home, probe(*s).enemy_slots()[9]);
  EXPECT_EQ(probe(*s)._arrivals()[951]->home, probe(*s).enemy_slots()[2]);
  EXPECT_EQ(probe(*s)._arrivals()[952]->home, probe(*s).player_slots()[3]);
  EXPECT_TRUE(probe(*s)._arrivals()[950]->gone);
  EXPECT_EQ(probe(*s)._unit_by_id(950), nullptr) << "a waiting unit is not on the field";
  // Joining again replaces the waiting unit and frees the one it replaces, so a server
  // that repeats its joins holds the scene's units where they were.
  const std::size_t held = probe(*s).units().size();
  for (int i = 0; i < 200; ++i) {
    // A new name each time shows which join won: after 200 repeats the last one, Wolf 199, must be
    // the one waiting.
    join.members.members[0].name = "Wolf " + std::to_string(i);
    s->feed(join);
  }
  EXPECT_EQ(probe(*s)._arrivals()[950]->name, "Wolf 199");
  EXPECT_EQ(probe(*s).units().size(), held);
  join.members.members.clear();
  // Three units already wait, so of these 40 new ones 17 fit under the bound of 20 and 23 are left
  // over, the figure the log line must give.
  for (std::uint32_t i = 0; i < 40; ++i)
    join.members.members.push_back(fighter(1000 + i, 10, 1, MONSTER_SHEET));
  test::LogCapture log;
  s->feed(join);
  EXPECT_EQ(probe(*s)._arrivals().size(), MAX_ARRIVALS);
  // A flood of fresh joins past the bound is logged once, not once a join.
  for (std::uint32_t i = 0; i < 2000; ++i) {
    // Every id is new, so none of these joins can pass as a replacement; each one meets the full
    // list and must leave it, and the log, as they were.
    join.members.members = {fighter(5000 + i, 10, 1, MONSTER_SHEET)};
    s->feed(join);
  }
  EXPECT_EQ(probe(*s)._arrivals().size(), MAX_ARRIVALS);
  EXPECT_EQ(log.lines().size(), 1u);
  EXPECT_TRUE(log.contains("a join names 23 fighters beyond the 20 that can wait to join", "ks2.battle"));
}

}  // namespace
}  // namespace ks2::client::world::battle
