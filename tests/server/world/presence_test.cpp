// The presence of the players in play on a real character store: who on a map is told of
// an arrival, a walk, a teleport and a log-off, that nobody on another map hears of it,
// that the arriving player is shown those already there (again at its arrival's save), and
// the record read from the stored character and its record in play.
#include "server/world/presence.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "proto/codes.h"
#include "proto/messages.h"
#include "proto/qkframe.h"
#include "rules/charnames.h"
#include "rules/common/data_dir.h"
#include "rules/friends/bonds.h"
#include "rules/friends/store.h"
#include "rules/guilds/membership.h"
#include "rules/guilds/store.h"
#include "rules/guildwar/state.h"
#include "rules/pets/pets.h"
#include "rules/stats/stats.h"
#include "server/accounts/character/lifecycle.h"
#include "server/accounts/pets/pets.h"
#include "server/world/parties.h"
#include "tests/server/accounts/fixture.h"
#include "tests/support/temp_dir.h"

namespace ks2::server::world {
namespace {

namespace ns = proto;
namespace pr = presence;
using accounts::test_fixture::identity;
using accounts::test_fixture::Rig;

// Ash and Bo in play on map 1, Cy on map 2.
struct World {
  // Members are built in the order declared, and `r` holds on to the store and the players, so it
  // has to stay below both.
  Rig rig;
  Players players;
  pr::Reach r{*rig.store, players};
  std::map<char, std::int64_t> id;

  // Entering a player here only puts its record in play: nobody is told until a case calls into
  // `pr`. Ash and Bo start at x 100 on map 1, well inside each other's view, and Cy at the same x
  // on map 2.
  World() {
    for (const auto& [who, name] : std::map<char, std::string>{{'a', "Ash"}, {'b', "Bo"}, {'c', "Cy"}}) {
      id[who] = accounts::create_character(*rig, identity(who), name, 0, 0)["id"].get<std::int64_t>();
      players.enter({.character = id[who], .name = name, .spot = {who == 'c' ? 2 : 1, 100, 200}});
    }
  }
  // Every player entered on its map and shown it, with nothing left waiting.
  void everyone_in() {
    // Two passes are needed: Bo's arrival leaves a record with Ash, so taking Ash's frames right
    // after Ash's own arrival would leave Bo's waiting and spoil the case that follows.
    for (const char who : {'a', 'b', 'c'}) pr::arrived(r, id[who]);
    for (const char who : {'a', 'b', 'c'}) players.take(id[who]);
  }
  // What waits for each player: "here <who> <map> <x>" and "gone <who>", in order. At
  // `now`, taken as a connection takes them: the maps due flushed, each batch read out
  // as the receiver's connection reads it.
  std::map<char, std::vector<std::string>> taken(std::optional<double> now = std::nullopt) {
    // A player gets a key only when a frame is read for it, so a player absent from an expected
    // `Seen` must have been told nothing, and `Seen{}` means that nobody was told anything.
    std::map<char, std::vector<std::string>> out;
    for (const char who : {'a', 'b', 'c'}) {
      std::vector<Push> frames;
      if (now) {
        // The flush serves the whole world and not this one receiver: the first call at a given
        // `now` already leaves the frames of all three.
        players.flush_due(*now);
        for (Push& p : players.take_batched(id[who])) {
          // A batch is shared by receivers, so its bodies are asked for by the reader's id. They
          // carry no op or sub of their own and take those of the push that held them. A push
          // without a batch is already a single frame.
          if (p.batch)
            p.batch->each_for(id[who], [&](const Body& b) { frames.push_back({p.op, p.sub, b}); });
          else
            frames.push_back(std::move(p));
        }
      } else {
        frames = players.take(id[who]);
      }
      for (const Push& p : frames) {
        const auto who_is = [&](std::uint32_t n) {
          // An id outside the three becomes "?", so a stray frame shows up as a readable mismatch
          // instead of being passed over.
          for (const auto& [w, i] : id)
            if (i == n) return std::string(1, w);
          return std::string("?");
        };
        if (p.sub == ns::SUB_PLAYER_GONE) {
          out[who].push_back("gone " + who_is(core::load_u32(p.body.data())));
        } else {
          // Whatever is not a gone frame has to be a full record. The text built below takes the
          // id at byte 0, the map at 4 and x at 8; y is left out, which is why the cases move
          // players along x alone.
          EXPECT_EQ(p.sub, ns::SUB_PLAYER_HERE);
          EXPECT_EQ(p.body.size(), pr::RECORD_BYTES);
          out[who].push_back("here " + who_is(core::load_u32(p.body.data())) + " " +
                             std::to_string(core::load_u32(p.body.data() + 4)) + " " +
                             std::to_string(core::load_u32(p.body.data() + 8)));
        }
      }
    }
    return out;
  }
};

using Seen = std::map<char, std::vector<std::string>>;

// The pet species table `json` read from a scratch data folder while it stands.
class PetTable {
 public:
  // The cache is dropped after the folder is switched, so the next lookup reads this table and not
  // one kept from an earlier test.
  explicit PetTable(const char* json) {
    dir_.write("pets.json", json);
    rules::data_dir::set(dir_.path());
    rules::pets::reset_cache();
  }
  // The body runs before `dir_` is destroyed, so the data folder setting is put back while the
  // scratch folder still exists, and species read from it do not leak into later tests.
  ~PetTable() {
    rules::data_dir::reset();
    rules::pets::reset_cache();
  }
  // The folder setting is shared by the whole process; a copy's destructor would reset it while
  // the first object still relied on it.
  PetTable(const PetTable&) = delete;
  PetTable& operator=(const PetTable&) = delete;

 private:
  test::TempDir dir_;
};

// Presence batching stays off here, so frames wait for their receivers as soon as they are told,
// and `taken()` reads them without a clock.
TEST(WorldPresence, WhoOnTheMapIsToldWhat) {
  struct Case {
    const char* what;
    bool in_first;  // everyone entered and shown first
    std::function<void(World&)> act;
    Seen seen;
  };
  const std::vector<Case> cases{
      {"an entry: the others on the map see it, it sees them", false,
       [](World& t) { pr::enter_map(t.r, t.id['a']); },
       Seen{{'a', {"here b 1 100"}}, {'b', {"here a 1 100"}}}},
      {"the arrival's save after the entry shows them again", false,
       [](World& t) {
         // The entry's frames are taken before the save. A waiting record is replaced by the next
         // of the same character, so without these takes the case could not tell the save's
         // records from the entry's.
         pr::enter_map(t.r, t.id['a']);
         t.players.take(t.id['a']);
         t.players.take(t.id['b']);
         pr::arrived(t.r, t.id['a']);
       },
       Seen{{'a', {"here b 1 100"}}, {'b', {"here a 1 100"}}}},
      {"a later save shows the saver nothing new", true, [](World& t) { pr::arrived(t.r, t.id['a']); },
       Seen{{'b', {"here a 1 100"}}}},
      {"a walk: the others on the map see the new spot", true,
       [](World& t) {
         // `move` changes only the spot in play; `walked` is what tells the others. The cases that
         // call one without the other rest on this split.
         t.players.move(t.id['a'], {1, 160, 200}, 1.0);
         pr::walked(t.r, t.id['a']);
       },
       Seen{{'b', {"here a 1 160"}}}},
      {"a teleport: gone from the old map, seen on the new", true,
       [](World& t) {
         // The old map is not passed in: `enter_map` finds it from the map the others were last
         // told, still 1 here, and so Bo gets the gone frame although the spot already says map 2.
         t.players.move(t.id['a'], {2, 300, 200}, 1.0);
         pr::enter_map(t.r, t.id['a']);
       },
       Seen{{'a', {"here c 2 100"}}, {'b', {"gone a"}}, {'c', {"here a 2 300"}}}},
      {"a move made elsewhere is caught up at the next walk", true,
       [](World& t) {
         // `walked` has to notice that the map last told (1) differs from the map of the spot (2),
         // and then do what a teleport does instead of sending a plain step.
         t.players.move(t.id['a'], {2, 300, 200}, 1.0);
         pr::walked(t.r, t.id['a']);
       },
       Seen{{'a', {"here c 2 100"}}, {'b', {"gone a"}}, {'c', {"here a 2 300"}}}},
      {"a map changed by a save: left and entered", true,
       [](World& t) {
         t.players.move(t.id['a'], {2, 300, 200}, 1.0);
         pr::arrived(t.r, t.id['a']);
       },
       Seen{{'a', {"here c 2 100"}}, {'b', {"gone a"}}, {'c', {"here a 2 300"}}}},
      {"one who comes is shown what the map was told of the others, a step not told yet left out", true,
       [](World& t) {
         // Bo's move to 160 has no `walked` after it, so Ash is shown the last told x, 100. What a
         // newcomer sees thus agrees with what the rest of the map was told.
         t.players.move(t.id['b'], {1, 160, 200}, 1.0);
         pr::enter_map(t.r, t.id['a']);
       },
       Seen{{'a', {"here b 1 100"}}, {'b', {"here a 1 100"}}}},
      {"a log-off: the others on its map see it gone", true,
       [](World& t) {
         // The told map is read before `leave`, which drops the record in play with the last
         // connection; after it there is nothing left to ask.
         const std::int64_t map = t.players.find(t.id['a'])->told_map;
         t.players.leave(t.id['a']);
         pr::logged_off(t.players, t.id['a'], map);
       },
       Seen{{'b', {"gone a"}}}},
      {"a log-off of one of two connections: still there", true,
       [](World& t) {
         // Entering again counts a second connection, so one `leave` keeps Ash in play and
         // `logged_off` must stay silent.
         t.players.enter({.character = t.id['a'], .name = "Ash", .spot = {1, 100, 200}});
         t.players.leave(t.id['a']);
         pr::logged_off(t.players, t.id['a'], 1);
       },
       Seen{}},
      {"nothing told before the character was entered on a map", false,
       [](World& t) {
         t.players.leave(t.id['a']);
         pr::logged_off(t.players, t.id['a'], 0);
       },
       Seen{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh world for each case keeps told maps, connection counts and waiting frames from
    // carrying over.
    World t;
    if (c.in_first) t.everyone_in();
    c.act(t);
    EXPECT_EQ(t.taken(), c.seen);
  }
}

// One character is given a value for nearly each part of the record, from the store, the players
// in play, the guilds, the friends and the pet table, and the bytes are then read back at fixed
// offsets. Later edits followed by a new `record` call show that it is built afresh each time.
TEST(WorldPresence, TheRecordIsReadFromTheStoredCharacterAndItsRecordInPlay) {
  World w;
  auto& [rig, players, r, id] = w;
  rules::friends::FriendStore friends({.path = rig.dir.path() / "friends.json", .save_delay = 0.0});
  rules::guilds::GuildStore guilds({rig.dir.path() / "guilds.json", 0.0, {.sync = false}});
  rules::rng::Pcg64Source dice{7};
  const std::int64_t mage =
      accounts::create_character(*rig, identity('m'), "Mira", 2, 1)["id"].get<std::int64_t>();
  // A reference into the store, not a copy: the level, guild, pets and shape written through it
  // are what `record` reads later on.
  core::Json& c = *rig.store->record(identity('m'), mage);
  c["level"] = 14;
  c["reborn"] = 1;
  c["titles"] = core::Json::array({3});
  c["title"] = 3;
  const auto made =
      rules::guilds::found(guilds, {mage, "Mira", 100, 1'000'000'000, std::nullopt}, "Oak", dice);
  // The guild is read through `made` on the next line, so a refused founding has to stop the test
  // here.
  ASSERT_TRUE(made.ok()) << made.refusal;
  c["guild"] = made.guild->id;
  rules::friends::marry(friends, mage, id['a']);
  players.enter({.character = mage, .name = "Mira", .spot = {1, 640, 480}, .fight = 5});
  players.find(mage)->stall = Stall{.name = "Mira's Wares"};
  // Her pet Pip, an Imp of sprite 321 reborn once, walks beside her, and she fights for
  // Blue in the Guild War.
  const PetTable imps(R"({"pets": [{"id": 1, "name": "Imp", "file": 321, "growth": [1.1, 1.3]}]})");
  // The pet names species 1, which the table above must be able to resolve; `imps` therefore has
  // to be set up first and to live until the records have been read.
  c["pets"] = core::Json::array({core::Json{
      {"uid", 1}, {"species", 1}, {"name", "Pip"}, {"growth", 1.2}, {"lifespan", 1000}, {"reborn", 1}}});
  ASSERT_TRUE(accounts::set_follow_pet(*rig.store, identity('m'), mage, 1));
  players.find(mage)->war = WarSeat{.team = rules::guildwar::BLUE};
  // Ash leads a party Mira walks in, behind Ash.
  players.parties().create(players, {.id = id['a'], .name = "Ash"});
  // The invitation alone seats Mira: no acceptance follows, yet her record is expected to carry
  // the member flag.
  players.parties().invite(players, id['a'], {.id = mage, .name = "Mira"});

  // The guild and friend stores are optional in a `Reach`. This one has both, while `r` has
  // neither and is used further down for the empty fields.
  const pr::Reach full{*rig.store, players, &guilds, &friends};
  const core::Bytes b = *pr::record(full, mage);
  ASSERT_EQ(b.size(), pr::RECORD_BYTES);
  const auto u32 = [&](std::size_t at) { return core::load_u32(b.data() + at); };
  // Text fields have a fixed width and end at the first zero byte. When there is none, `find`
  // gives npos and `substr` keeps all n bytes, so a name filling its field is read whole.
  const auto text = [&](std::size_t at, std::size_t n) {
    const std::string s(reinterpret_cast<const char*>(b.data() + at), n);
    return s.substr(0, s.find('\0'));
  };
  EXPECT_EQ(u32(0), mage);
  EXPECT_EQ((std::vector<std::uint32_t>{u32(4), u32(8), u32(12)}), (std::vector<std::uint32_t>{1, 640, 480}));
  EXPECT_EQ(u32(16), rules::stats::sprite_file(2, 1, 1));
  EXPECT_EQ((std::vector<std::uint32_t>{u32(20), u32(24)}), (std::vector<std::uint32_t>{14, 1}));
  // Compared as a whole, so a flag too many fails as well: the member flag comes from Ash's party,
  // the battle flag from fight 5 and the blue one from the war seat.
  EXPECT_EQ(u32(28), ns::PRESENCE_MEMBER | ns::PRESENCE_BATTLE | ns::PRESENCE_WAR_BLUE);
  EXPECT_EQ(u32(32), id['a']);
  EXPECT_EQ((std::vector<std::uint32_t>{u32(36), u32(40), u32(44)}),
            (std::vector<std::uint32_t>{2, 1, static_cast<std::uint32_t>(id['a'])}));
  // Character names, here and at 112 for the spouse, go through the `charnames` decoder; the
  // guild, pet and shop names are read as plain text.
  EXPECT_EQ(rules::charnames::decode(core::ByteView(b.data() + 48, 16)), "Mira");
  EXPECT_EQ(u32(68), 3u);
  EXPECT_EQ(text(72, 16), "Oak");
  // 321 is the species' `file` from the scratch table and not the species number 1, so the pet's
  // look was resolved through the table; the second value is Pip's own reborn count.
  EXPECT_EQ((std::vector<std::uint32_t>{u32(88), u32(92)}), (std::vector<std::uint32_t>{321, 1}));
  EXPECT_EQ(text(96, 16), "Pip");
  EXPECT_EQ(rules::charnames::decode(core::ByteView(b.data() + 112, 16)), "Ash");
  EXPECT_EQ(u32(128), 0u);
  EXPECT_EQ(text(132, 24), "Mira's Wares");

  const core::Bytes leader = *pr::record(full, id['a']);
  EXPECT_EQ(core::load_u32(leader.data() + 28), ns::PRESENCE_LEADER);
  // The same field held Ash's id in Mira's record, since she walks behind him; the one in front
  // has nobody to name.
  EXPECT_EQ(core::load_u32(leader.data() + 44), 0u);
  EXPECT_EQ(core::load_u32(leader.data() + 88), 0u);  // no pet out
  players.find(mage)->war->team = rules::guildwar::RED;
  EXPECT_EQ(core::load_u32(pr::record(full, mage)->data() + 28),
            ns::PRESENCE_MEMBER | ns::PRESENCE_BATTLE | ns::PRESENCE_WAR_RED);

  // A worn shape is the look the others draw; without the other stores the guild and
  // spouse are empty.
  c["shape"] = core::Json{{"item", 1}, {"file", 77}, {"until", 1e12}};
  const core::Bytes shaped = *pr::record(r, mage);
  EXPECT_EQ(core::load_u32(shaped.data() + 16), 77u);
  // A zero first byte is enough to make a text field read as empty.
  EXPECT_EQ(shaped[72], 0);
  EXPECT_EQ(shaped[112], 0);
  // Nobody in play, or nobody stored, has no record.
  EXPECT_FALSE(pr::record(r, 424242));
  // Being in play is not enough: this id has no stored character, so the second lookup fails for a
  // different reason than the first.
  players.enter({.character = 424242, .name = "Ghost"});
  EXPECT_FALSE(pr::record(r, 424242));
}

// A player who comes to stand in a fight, and out of it again, is told to the others on its
// map each time with its fight flag; the same fight set again tells nothing.
TEST(WorldPresence, AFightStartedAndEndedIsToldToTheMap) {
  World w;
  w.everyone_in();
  // From here on `set_fight` itself leads to the map being told; the test makes no further call
  // into `pr`.
  pr::follow_fights(w.r);
  // Reading also empties the player's queue, so each call reports only what was told since the one
  // before. The flags sit at byte 28 of the record.
  const auto fight_flag_seen_by = [&](char who) {
    std::vector<bool> out;
    for (const Push& p : w.players.take(w.id[who])) {
      EXPECT_EQ(core::load_u32(p.body.data()), w.id['a']);
      out.push_back((core::load_u32(p.body.data() + 28) & ns::PRESENCE_BATTLE) != 0);
    }
    return out;
  };
  w.players.set_fight(w.id['a'], 9);
  w.players.set_fight(w.id['a'], 9);
  EXPECT_EQ(fight_flag_seen_by('b'), std::vector<bool>{true});
  w.players.set_fight(w.id['a'], std::nullopt);
  EXPECT_EQ(fight_flag_seen_by('b'), std::vector<bool>{false});
  // Ash is not told of its own fight, and Cy, on map 2, hears nothing of either change.
  EXPECT_TRUE(w.players.take(w.id['a']).empty());
  EXPECT_TRUE(w.players.take(w.id['c']).empty());
}

// With batching on, a step waits for the next due flush, while gone frames and arrivals are told
// at once. The cases check that the two paths never leave a receiver with an outdated spot or a
// player that has already gone.
TEST(WorldPresence, StepsGoOutOnceATickAndNeverAfterTheGoneFrame) {
  // Each step is a move and a walk of Ash on map 1 to that x; `at` the loop's clock of
  // each look the connections take.
  const auto step = [](World& t, std::int64_t x) {
    t.players.move(t.id['a'], {1, x, 200}, 1.0);
    pr::walked(t.r, t.id['a']);
  };
  // `who` set down on `map` at x and shown there.
  const auto teleport = [](World& t, char who, std::int64_t map, std::int64_t x) {
    t.players.move(t.id[who], {map, x, 200}, 1.0);
    pr::enter_map(t.r, t.id[who]);
  };
  struct Case {
    const char* what;
    std::function<void(World&)> act;
    Seen seen;
  };
  const std::vector<Case> cases{
      {"steps within a tick: the last spot alone, once",
       [&](World& t) {
         step(t, 150);
         step(t, 160);
       },
       Seen{{'b', {"here a 1 160"}}}},
      {"a step flushed, then ones not yet due a tick later: the older spot never after the newer",
       [&](World& t) {
         step(t, 150);
         // This flush starts the wait for the next one. At 10.05 and 10.1 nothing is due yet, so
         // the step to 160 is overtaken by the one to 170, and only 170 comes out at 20.0.
         EXPECT_EQ(t.taken(10.0), (Seen{{'b', {"here a 1 150"}}}));
         step(t, 160);
         EXPECT_EQ(t.taken(10.05), Seen{});
         step(t, 170);
         EXPECT_EQ(t.taken(10.1), Seen{});
       },
       Seen{{'b', {"here a 1 170"}}}},
      {"a teleport before the flush: gone from the old map, no step of it there after",
       [&](World& t) {
         step(t, 150);
         teleport(t, 'a', 2, 300);
       },
       Seen{{'a', {"here c 2 100"}}, {'b', {"gone a"}}, {'c', {"here a 2 300"}}}},
      {"a log-off before the flush: gone, its step dropped",
       [&](World& t) {
         step(t, 150);
         t.players.leave(t.id['a']);
         pr::logged_off(t.players, t.id['a'], 1);
       },
       Seen{{'b', {"gone a"}}}},
      {"a log-off before the flush where nobody heard it: one who comes later never sees it",
       [&](World& t) {
         // Cy is alone on map 2, so its step and departure have no receiver. Ash's later arrival
         // there must bring up neither: the expected result has no entry for Ash.
         t.players.move(t.id['c'], {2, 150, 200}, 1.0);
         pr::walked(t.r, t.id['c']);
         t.players.leave(t.id['c']);
         pr::logged_off(t.players, t.id['c'], 2);
         teleport(t, 'a', 2, 300);
       },
       Seen{{'b', {"gone a"}}}},
      {"back after the gone frame not yet read: its new record stands for both",
       [&](World& t) {
         // Bo has read nothing in between, so the record at 120 takes the place of the waiting
         // gone frame. Cy is left with the gone frame alone, which replaced Ash's record from map
         // 2.
         step(t, 150);
         teleport(t, 'a', 2, 300);
         teleport(t, 'a', 1, 120);
       },
       Seen{{'a', {"here c 2 100", "here b 1 100"}}, {'b', {"here a 1 120"}}, {'c', {"gone a"}}}},
      {"back after the gone frame was read: its new record goes after it",
       [&](World& t) {
         step(t, 150);
         teleport(t, 'a', 2, 300);
         EXPECT_EQ(t.taken(10.0),
                   (Seen{{'a', {"here c 2 100"}}, {'b', {"gone a"}}, {'c', {"here a 2 300"}}}));
         teleport(t, 'a', 1, 120);
       },
       Seen{{'a', {"here b 1 100"}}, {'b', {"here a 1 120"}}, {'c', {"gone a"}}}},
      {"one who comes before the flush is shown the newest spot",
       [&](World& t) {
         // Unlike a bare `move`, this step was told through `walked`, so Cy is shown 150 at once
         // even though Bo's copy still waits for the flush.
         step(t, 150);
         teleport(t, 'c', 1, 100);
       },
       Seen{{'a', {"here c 1 100"}},
            {'b', {"here a 1 150", "here c 1 100"}},
            {'c', {"here a 1 150", "here b 1 100"}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    World t;
    t.players.batch_presence();
    t.everyone_in();
    // Takes the first flush at clock 0, which leaves the queues empty and the flush at 10.0 well
    // past due.
    t.taken(0.0);  // the arrivals' own records
    c.act(t);
    EXPECT_EQ(t.taken(20.0), c.seen);
  }
}

// Who is told of whom by their spots: the others within a player's view (its field and a
// margin, 600 px either way and 500 up or down) are told of its steps, one coming into it
// as an arrival and one walking out of it as a departure, and the far ones of nothing.
TEST(WorldPresence, APlayerIsToldOfThoseInItsView) {
  const auto step = [](World& t, char who, std::int64_t map, std::int64_t x) {
    t.players.move(t.id[who], {map, x, 200}, 1.0);
    pr::walked(t.r, t.id[who]);
  };
  // The steps (who, to x on map 1) of one flush.
  const auto one_flush = [&](std::vector<std::pair<char, std::int64_t>> steps) {
    // The returned function outlives this call, so `steps` is copied into it; `step` belongs to
    // the test and can be held by reference. Nothing is flushed here, which puts all the steps
    // into the one flush made when the frames are read.
    return [&step, steps](World& t) {
      t.players.batch_presence();
      for (const auto& [who, x] : steps) step(t, who, 1, x);
    };
  };
  struct Case {
    const char* what;
    std::vector<std::pair<char, std::int64_t>> before;  // where some stand first, on map 1
    std::function<void(World&)> act;
    Seen seen;
  };
  // Bo stands at x 100 unless moved, so the edge lies at 700: 700 - 100 = 600 is still in view and
  // 701 is out. With Bo at 3000, Ash at 2400 is again exactly 600 away and comes into view.
  const std::vector<Case> cases{
      {"a mover inside the view: its new spot",
       {},
       [&](World& t) { step(t, 'a', 1, 700); },
       Seen{{'b', {"here a 1 700"}}}},
      {"a mover far away: nothing", {{'b', 3000}}, [&](World& t) { step(t, 'a', 1, 160); }, Seen{}},
      {"a mover entering the view: an arrival each way",
       {{'b', 3000}},
       [&](World& t) { step(t, 'a', 1, 2400); },
       Seen{{'a', {"here b 1 3000"}}, {'b', {"here a 1 2400"}}}},
      {"a mover leaving the view: a departure each way",
       {},
       [&](World& t) { step(t, 'a', 1, 701); },
       Seen{{'a', {"gone b"}}, {'b', {"gone a"}}}},
      {"gone out of view and back: told again",
       {{'a', 800}},
       [&](World& t) { step(t, 'a', 1, 160); },
       Seen{{'a', {"here b 1 100"}}, {'b', {"here a 1 160"}}}},
      {"an arrival is shown everyone in view",
       {{'c', 3000}},
       [&](World& t) { step(t, 'c', 1, 500); },
       Seen{{'a', {"here c 1 500"}}, {'b', {"here c 1 500"}}, {'c', {"here a 1 100", "here b 1 100"}}}},
      {"many steps to a slow reader end at the newest spot, in and out of view",
       {},
       [&](World& t) {
         // 900 and 1000 are out of Bo's view and the other spots are in it. Bo's one waiting frame
         // ends at 180, and Ash's gone frame for Bo is replaced by Bo's record when Ash comes
         // back.
         t.players.batch_presence();
         for (const std::int64_t x : {150, 160, 900, 1000, 170, 180}) {
           step(t, 'a', 1, x);
           t.players.flush_due(static_cast<double>(x));
         }
       },
       Seen{{'a', {"here b 1 100"}}, {'b', {"here a 1 180"}}}},
      {"a mover stepping into view and the one it comes to stepping in the same flush: one frame each way",
       {{'b', 3000}},
       one_flush({{'a', 2400}, {'b', 2900}}),
       Seen{{'a', {"here b 1 2900"}}, {'b', {"here a 1 2400"}}}},
      {"a receiver stepping into view of one that steps in the same flush: one frame each way",
       {{'b', 3000}},
       one_flush({{'b', 2900}, {'a', 2400}}),
       Seen{{'a', {"here b 1 2900"}}, {'b', {"here a 1 2400"}}}},
      {"a flush in parts, read between them: one frame of each mover, the arrival by its own record",
       {{'b', 3000}},
       [&](World& t) {
         one_flush({{'b', 2900}, {'a', 2400}})(t);
         // A limit of one mover: the first part handles Bo, who stepped first, and returns true
         // because Ash is still to come. Ash reads Bo's record in between, and the second part
         // must not send it again.
         EXPECT_TRUE(t.players.begin_flush_due(1.0, PRESENCE_FLUSH_EVERY, 1));
         EXPECT_EQ(t.taken(), (Seen{{'a', {"here b 1 2900"}}}));
         EXPECT_FALSE(t.players.flush_part(1));
       },
       Seen{{'b', {"here a 1 2400"}}}},
      {"a flush in parts whose time is up: one mover a part, as in parts of one",
       {{'b', 3000}},
       [&](World& t) {
         one_flush({{'b', 2900}, {'a', 2400}})(t);
         // A deadline already past when the flush begins. Each part still handles one mover before
         // it stops, so the flush gets on and ends after two parts, despite the larger limit on
         // movers passed along with it.
         const PartClock::time_point past = PartClock::now() - std::chrono::seconds(1);
         EXPECT_TRUE(t.players.begin_flush_due(1.0, PRESENCE_FLUSH_EVERY, PRESENCE_PART_SEATS, past));
         EXPECT_TRUE(t.players.flushing());
         EXPECT_EQ(t.taken(), (Seen{{'a', {"here b 1 2900"}}}));
         EXPECT_FALSE(t.players.flush_part(PRESENCE_PART_SEATS, past));
         EXPECT_FALSE(t.players.flushing());
       },
       Seen{{'b', {"here a 1 2400"}}}},
      {"a step and a departure in one flush: the departure alone",
       {},
       one_flush({{'a', 300}, {'a', 701}}),
       Seen{{'a', {"gone b"}}, {'b', {"gone a"}}}},
      {"a departure and a step further out in one flush: no step after the departure",
       {},
       one_flush({{'a', 701}, {'a', 750}, {'b', 90}}),
       Seen{{'a', {"gone b"}}, {'b', {"gone a"}}}},
      {"out of view and back in one flush: the newest spot, no departure",
       {},
       one_flush({{'a', 701}, {'a', 160}}),
       Seen{{'b', {"here a 1 160"}}}},
      {"a receiver that never reads holds one frame of a mover crossing its view's edge again and again",
       {},
       [&](World& t) {
         t.players.batch_presence();
         double now = 0;
         // Eighty flushes with Ash 800 px away, then 50, in turn. Each new frame replaces the one
         // Bo has not read, so the queue does not grow, and the last step to 1000 leaves a single
         // gone frame.
         for (int i = 0; i < 40; ++i) {
           for (const std::int64_t x : {900, 150}) {
             step(t, 'a', 1, x);
             t.players.flush_due(now += 1);
           }
         }
         step(t, 'a', 1, 1000);
         t.players.flush_due(now + 1);
       },
       Seen{{'a', {"gone b"}}, {'b', {"gone a"}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    World t;
    t.everyone_in();
    for (const auto& [who, x] : c.before) step(t, who, 1, x);
    // Drops the frames caused by taking up the starting places, so that only what `act` brings
    // about is compared.
    t.taken();
    c.act(t);
    // 30000.0 is later than all the clocks used in the cases, so whatever still waits for a flush
    // comes out here.
    EXPECT_EQ(t.taken(30000.0), c.seen);
    // The record of who has been told of whom must agree with the distance between the final
    // spots; if they drifted apart, a later step would be sent as the wrong kind of frame or not
    // at all.
    EXPECT_EQ(t.players.told_of(t.id['b'], t.id['a']),
              in_view(t.players.find(t.id['b'])->spot, t.players.find(t.id['a'])->spot));
  }
}

// A flush leaves each receiver one frame holding every mover it sees, the movers' frames
// made once for all of them; a receiver whose connection has a mail finds it there, woken
// once, with nothing waiting on the loop.
TEST(WorldPresence, AFlushLeavesEachReceiverOneFrameOfEveryMoverItSees) {
  World t;
  t.players.batch_presence();
  t.everyone_in();
  // Brings Cy over to map 1, 20 px from the others, so that all three see each other; the frames
  // of this change are cleared before the flush under test.
  t.players.move(t.id['c'], {1, 120, 200}, 1.0);
  pr::walked(t.r, t.id['c']);
  t.taken(0.0);
  int woken = 0;
  const auto mail = std::make_shared<Mail>([&] { ++woken; });
  // A second connection for Ash on its present spot, which moves nobody and hands the player its
  // mail. The test keeps a share of the mail to read it as the connection would.
  t.players.enter(
      {.character = t.id['a'], .name = "Ash", .spot = t.players.find(t.id['a'])->spot, .mail = mail});
  for (const char who : {'a', 'b', 'c'}) {
    // Copied, since the move on the next line changes the spot being read from.
    const Spot at = t.players.find(t.id[who])->spot;
    t.players.move(t.id[who], {1, at.x + 10, at.y}, 2.0);
    pr::walked(t.r, t.id[who]);
  }
  t.players.flush_due(5.0);
  // Two movers are in Ash's view, yet the wake comes once for the whole batch and not once per
  // mover.
  EXPECT_EQ(woken, 1);
  std::optional<Push> mailed = mail->take();
  ASSERT_TRUE(mailed && mailed->batch);
  // Bo and Cy; Ash moved in the same flush but is not part of its own batch.
  EXPECT_EQ(mailed->batch->size(), 2u);
  core::Bytes wire, expected;
  mailed->batch->frames_for(t.id['a'], wire);
  for (const char who : {'b', 'c'}) {
    // The expected bytes are ordinary single frames set end to end, in the order the movers
    // stepped, so a client reads a batch just as it would read separate frames.
    const core::Bytes f =
        proto::build(ns::OP_WORLD, ns::SUB_PLAYER_HERE, t.players.find(t.id[who])->told_record.bytes());
    expected.insert(expected.end(), f.begin(), f.end());
  }
  EXPECT_EQ(wire, expected);
  EXPECT_TRUE(t.players.take_batched(t.id['a']).empty());
  // Bo has no mail, so its batch waits with the players instead: one push holding Ash and Cy.
  const std::vector<Push> to_b = t.players.take_batched(t.id['b']);
  ASSERT_EQ(to_b.size(), 1u);
  ASSERT_TRUE(to_b[0].batch);
  EXPECT_EQ(to_b[0].batch->size(), 2u);
}

}  // namespace
}  // namespace ks2::server::world
