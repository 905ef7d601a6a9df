// The players in play: one record for each character a connection has in the world (its
// account, name, map and accepted spot, party and fight), and the frames other players'
// requests left waiting for it. Kept on the stores' event loop: every member is touched
// only there (inside `Context::call`), so two connections never see two versions of it.
// What each receiver was told of each mover is the fan-out's (presence_fanout.h), whose look
// of a flush runs on the presence thread over a snapshot the loop hands it.
//
// What is saved stays in the stores; this is what a player in play is right now, gone with
// the server. A frame pushed to a character out of play is dropped: what it would have told
// is read from the stores at its next entry.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/bytes.h"
#include "core/seam.h"
#include "server/movement/trail.h"
#include "server/world/body.h"
#include "server/world/presence_fanout.h"
#include "server/world/stalls.h"

namespace ks2::server::world {

class Trades;    // trades.h
class Parties;   // parties.h
class Weddings;  // marriages.h
// Seconds between two flushes of one map's presence records (`Players::flush_due`): the
// clients' position tick, so that a receiver is told of each mover in its view at most once
// a tick (its newest spot) however the movers' ticks fall between two flushes. A flush more
// often than that tells a receiver of one mover twice in one of its ticks where the mover's
// ticks, or its step and an arrival the receiver's own step brought, fall into two flushes.
inline constexpr double PRESENCE_FLUSH_EVERY = 0.2;
// The receivers a flush's look left something whose frames the loop leaves in one turn
// (`Players::flush_part`), and the longest a part holds it once it left one: the look itself
// (who sees whom, each receiver's batch) runs on the presence thread (presence_fanout.h), so
// a part costs the loop a few pointers a receiver, more only for a slow reader whose last
// frames still wait. A part ends at whichever comes first.
inline constexpr std::size_t PRESENCE_PART_SEATS = 64;
inline constexpr std::chrono::microseconds PRESENCE_PART_TIME{1000};
// The wait between two parts of a flush: the look's batches let out to their connections
// all at once would have the host's threads copy and encrypt a crowd's frames in one burst
// (a record of every mover for every viewer), and a request's answer waits behind its
// connection's share of it. Spread over a few milliseconds a part (some 50 ms at 1,000 in one
// view, well inside a tick), they go out beside the answers.
inline constexpr std::chrono::microseconds PRESENCE_PART_GAP{3000};
using PartClock = std::chrono::steady_clock;

// One frame for a connection: its message numbers and body (body.h: one frame told to many
// shares its bytes), and where it stands in the order the frames for the players were made
// (no part of what it says): a frame left for a player is numbered as it is left (1 up:
// `Players::made`); an answer made when n had been left is n + 1, so that it goes after
// each of those and before every one left later (`in_order`). 0: not known.
struct Push {
  std::uint16_t op = 0;
  std::uint16_t sub = 0;
  Body body;
  std::uint64_t made = 0;
  // The presence records this one frame stands for (`body` empty): every player it was
  // left for holds the same batch, expanded where its connection writes.
  std::shared_ptr<const Batch> batch;
  // The same frame, whenever it was made.
  friend bool operator==(const Push& a, const Push& b) {
    return a.op == b.op && a.sub == b.sub && a.body == b.body && a.batch == b.batch;
  }
};

// The frames for one connection in the order they were made: `answers` (a request's or a
// pass's, in their own order) with `waiting` (what was taken for it from the players in
// play, in the order it was left) among them, each waiting frame before the first answer
// made after it. An answer made at a moment not known goes as the next one known, and after
// all of `waiting` when none is. `Frame` has a `made` as Push has.
template <class Frame>
std::vector<Frame> in_order(std::vector<Frame> answers, std::vector<Frame> waiting) {
  if (waiting.empty()) return answers;
  if (answers.empty()) return waiting;
  std::vector<std::uint64_t> made(answers.size());
  std::uint64_t next = std::numeric_limits<std::uint64_t>::max();
  for (std::size_t i = answers.size(); i-- > 0;) {
    if (answers[i].made != 0) next = answers[i].made;
    made[i] = next;
  }
  std::vector<Frame> out;
  out.reserve(answers.size() + waiting.size());
  auto w = waiting.begin();
  for (std::size_t i = 0; i < answers.size(); ++i) {
    for (; w != waiting.end() && w->made < made[i]; ++w) out.push_back(std::move(*w));
    out.push_back(std::move(answers[i]));
  }
  for (; w != waiting.end(); ++w) out.push_back(std::move(*w));
  return out;
}

// Where a flush leaves a receiver's presence for its connection, which takes it on its own
// thread, not the loop's: a batch the loop leaves only while nothing else waits for the
// receiver (so it comes before all that is left later) and the last is taken, then wakes
// the connection (`wake`, from the loop). Every member is safe on any thread; a batch left
// here is never changed again.
class Mail {
 public:
  explicit Mail(std::function<void()> wake) : wake_(std::move(wake)) {}
  // Leaves `p` (moved out) when nothing waits here; false, and `p` kept, otherwise.
  bool leave(Push& p) {
    std::lock_guard lock(mu_);
    if (waiting_) return false;
    waiting_ = std::move(p);
    return true;
  }
  std::optional<Push> take() {
    std::lock_guard lock(mu_);
    return std::exchange(waiting_, std::nullopt);
  }
  void wake() const {
    if (wake_) wake_();
  }

 private:
  std::mutex mu_;
  std::optional<Push> waiting_;  // guarded by mu_
  const std::function<void()> wake_;
};

// Where a player fights in the Guild War (guild_war.h): its round and match, its team, the
// point it carries, the capture it began and the phase last told to it.
struct WarSeat {
  std::int64_t round = 0;
  std::int64_t guild = 0;
  std::uint32_t team = 0;
  std::string week;        // the match's war week
  std::int64_t match = 0;  // the match's place in its round
  bool carrying = false;
  std::optional<double> capture_from;  // the war's clock at the first click on the enemy's statue
  std::uint32_t phase = 0;
};

// The prison sentence a player serves as its last look saw it (prison.h): the jail record's
// hand-down time and cell, and the clock its time in the world is counted up to.
struct Serving {
  std::int64_t at = 0;
  std::int64_t cell = 0;
  double counted_to = 0.0;
};

// The walk toward the next wild roll (wild.h): the map it counts on (nothing: none yet),
// the distance walked there since the last roll and the budget drawn for it.
struct WildWalk {
  std::optional<std::int64_t> map;
  double walked = 0.0;
  double budget = 0.0;
  friend bool operator==(const WildWalk&, const WildWalk&) = default;
};

struct Player {
  std::int64_t character = 0;
  std::int64_t account = 0;
  std::string name;
  Spot spot;              // the spot the server accepted last
  double moved_at = 0.0;  // when that spot was accepted (steady seconds, the movement rules' clock)
  // The spots of its reports the server accepted in the last seconds, on that clock: where
  // the members of a party it leads may jump to (movement/trail.h). The server's own moves
  // of it are not in it.
  movement::Trail trail;
  std::optional<std::int64_t> party;  // the party it belongs to
  std::optional<std::int64_t> fight;  // the fight it stands in
  bool saved = false;  // a location save was taken since it entered (the first may name the start map)
  // The vendor shop it keeps open (stalls.h).
  std::optional<Stall> stall;
  std::set<std::int64_t> found;      // the characters its friend searches found (it may add them)
  std::optional<std::int64_t> talk;  // the NPC it talks to in reach
  bool challenges = true;            // others may challenge it to a duel (its own setting)
  // What its presence told (presence.h): the map whose other players were told it stands
  // there (0: none yet), and whether its client was shown those others since its last
  // arrival there (a client forgets them at each zone load).
  std::int64_t told_map = 0;
  bool shown = false;
  // The presence record last told to the players on its map: the one a player who comes
  // to that map is shown of it (empty: none told yet).
  Body told_record;
  // Its chat pace (chat.h): when it last said a line on each of its clocks, and when a line
  // of its came too soon (the flood rule counts those), and on each clock the line whose
  // wait it was last told with the time left.
  std::map<std::uint32_t, double> said_at;
  std::map<std::uint32_t, double> wait_told;
  std::vector<double> too_soon;
  std::optional<WarSeat> war;  // its place in the Guild War, while it fights there
  // The map whose event spawns it was told last (spawns.h), and the board's version then.
  std::int64_t spawns_map = 0;
  std::uint64_t spawns_told = 0;
  // The sentence it serves as last looked at, and whether the first look (at its entry) is past.
  std::optional<Serving> serving;
  bool sentence_looked = false;
  // Its walk toward the next wild pack, which outlives its connections (`Players` keeps it
  // while it is out of play), so a new connection goes on with it.
  WildWalk walk;
  // Where its connection takes what a flush left it, woken then, so that it is sent at
  // once, not with the connection's next request (nothing: it is sent with the next).
  std::shared_ptr<Mail> mail;
};

class Players {
 public:
  // A connection put `p` in play. The same character entered by a second connection shares
  // the one record (kept until the last of them leaves), its fields refreshed from `p` (an
  // entry off the spot its shop was opened on closes the shop, `close_stall`); a character
  // coming back goes on with the wild walk it left with (`Player::walk`).
  // Whether this made it in play (it was not before).
  bool enter(Player p);
  // A connection of the character left; whether that took it out of play (the last one).
  bool leave(std::int64_t character);

  bool in_play(std::int64_t character) const { return seats_.count(character) != 0; }
  // The record of a character in play; nothing otherwise. A pointer is good only until
  // the next enter or leave.
  Player* find(std::int64_t character);
  const Player* find(std::int64_t character) const;
  // The character in play of that whole name (letter case as the names rules compare it:
  // exact); nothing otherwise.
  const Player* named(std::string_view name) const;

  // Characters in play, lowest first.
  std::vector<std::int64_t> all() const;
  // Characters in play on `map`, lowest first.
  std::vector<std::int64_t> on_map(std::int64_t map) const;
  // Characters in play of party `party`, lowest first.
  std::vector<std::int64_t> in_party(std::int64_t party) const;

  // The others in play on the character's map within its view (`in_view`), lowest first.
  std::vector<std::int64_t> in_view_of(std::int64_t character) const;
  // Whether `receiver` was told of `mover` (a presence record of it left for it, and no gone
  // frame of it since), as the players' presence keeps it (the fan-out's, with what the loop
  // told since its look went away).
  KS2_TEST_SEAM bool told_of(std::int64_t receiver, std::int64_t mover) const;
  // The character's client forgot the others it was told of (a zone load, another map):
  // whom it sees from now on is told again as an arrival.
  void forget_told(std::int64_t character);

  // Moves the character's accepted spot (nothing for one out of play); a move to another map
  // ends its trade (trades.h's `interrupted`). A shop stands where it was opened: any move
  // off that spot closes it first (`close_stall`).
  void move(std::int64_t character, Spot to, double at);
  // The fight the character stands in (nothing: none) for one in play; a fight set ends its
  // trade (trades.h's `interrupted`) and closes its shop (`close_stall`), and a change is
  // told to the follower set by `on_fight_change` (presence.h's follow_fights) once it is made.
  void set_fight(std::int64_t character, std::optional<std::int64_t> fight);
  // Closes the shop the character keeps open, if any, and tells it so: the close answer
  // (0x03/0xD5, VENDOR_CLOSED) and its own shop closed (0x03/0xD6). `why` is logged. The
  // others on its map learn it from the next presence record told of it.
  void close_stall(std::int64_t character, std::string_view why);
  void on_fight_change(std::function<void(std::int64_t character)> follower);

  // Leaves `p` for a character in play, taken with its connection's next pushes; nothing is
  // kept for one out of play. A presence record (0x03/0x50) of a character X whose last
  // frame about X still waiting there is a record of X too takes that one's place: a busy
  // map tells a receiver as many records as it reads, not every step, and the last record
  // of each player, and a gone frame (0x03/0x51) between two records, come as they were left.
  void push(std::int64_t character, Push p);
  // `p` for every character in play on `map` (or everyone), but `except`.
  void push_map(std::int64_t map, const Push& p, std::optional<std::int64_t> except = {});
  // As `push_map`, only to those `to` picks.
  void push_map(std::int64_t map, const Push& p, std::optional<std::int64_t> except,
                const std::function<bool(const Player&)>& to);
  void push_all(const Push& p, std::optional<std::int64_t> except = {});
  // From now on a presence record told to a whole map (`tell_here`) waits for the map's
  // flush (`flush_due`), which leaves every player on it one batch (`Push::batch`) of the
  // entries it sees, each made once for the flush (`Tick`). Until then it is flushed at once.
  void batch_presence() { batching_ = true; }
  // The presence record of `character` for the other players on `map` who have it in view
  // (no battleground filter). Batched, it takes the place of a record of it waiting for
  // the map's next flush; a gone frame about the character left for a player on that map
  // drops it first, so nothing of it told before it left comes after the gone frame.
  void tell_here(std::int64_t map, std::int64_t character, Body record);
  // Flushes every map with records waiting that was last flushed `every` seconds before
  // `now` (seconds on a clock of the caller's) or earlier, or after it: a quiet map's
  // record goes at once, a busy map's once a tick. At a flush each mover's newest record
  // goes to those who see it (an arrival for one not told of it yet), a gone frame to those
  // told of it who see it no more, and a mover is told of those come into its own view (their
  // records last told) and of the departure of those gone out of it. A record or a gone
  // frame left for a receiver takes the place of its last one of that mover still waiting,
  // so a slow reader holds one frame of each mover, the newest, however often the mover
  // walks in and out of its view.
  KS2_TEST_SEAM void flush_due(double now, double every = PRESENCE_FLUSH_EVERY);
  // As `flush_due`, in steps. `snapshot_due` begins the flush of the maps due: each mover's
  // entry made once with its frame (the map's next records wait for the next flush), with
  // the spot it stands on and the receivers on the map then (nothing when none is due, or
  // while a flush is under way). Its look (presence_fanout.h's `Fanout::run`, on the
  // presence thread) comes back by `looked`, and `flush_part` leaves what it left for up to
  // `seats` of the receivers (a part ends also once `until`, on PartClock, has come, the
  // first receiver of it told whatever the time); whether any are left. A receiver gone
  // from play or from the map since the snapshot is told nothing; a mover dropped since
  // (gone from the map, out of play) is told to nobody; a record of a mover the loop left a
  // receiver since, or its departure, or a receiver's zone load, takes the place of what
  // the look left it of that mover. Each receiver left anything is woken (`Player::wake`)
  // once a part. `begin_flush_due` is the three at once on the caller's thread, the look
  // inline (no presence thread).
  std::optional<FlushJob> snapshot_due(double now, double every);
  void looked(FlushResult result);
  KS2_TEST_SEAM bool begin_flush_due(double now, double every, std::size_t seats,
                                     PartClock::time_point until = PartClock::time_point::max());
  bool flush_part(std::size_t seats, PartClock::time_point until = PartClock::time_point::max());
  // Whether a flush is under way (its look away, or receivers of it still to be left frames).
  bool flushing() const { return away_.looking || away_.result.outs.size() > away_.next; }
  // What each receiver was told of each mover, and the look that reads it: the presence
  // thread's while a look is away, the caller's otherwise.
  const std::shared_ptr<Fanout>& fanout() const { return fanout_; }
  // The frames waiting for the character, in the order they were left, leaving none; every
  // batch is read out as its records.
  std::vector<Push> take(std::int64_t character);
  // The frames waiting for the character as they were left, leaving none: a batch stays
  // one frame for its connection to read out (Batch::each_for).
  std::vector<Push> take_batched(std::int64_t character);
  // How many frames have been left for players so far (each numbered as it was: Push::made).
  std::uint64_t made() const { return made_; }
  // Drops the frames of message (op, sub) still waiting for the character: a newer one that
  // carries the whole of what they told replaces them, and they need not be sent.
  void withdraw(std::int64_t character, std::uint16_t op, std::uint16_t sub);
  // A number for a chat line's link, new each call (1 to 999999999, then round again).
  std::int64_t next_link_id();
  // When the Guild War's look (guild_war.h) last walked the players in play, on the loop's
  // clock: one look a second serves every connection.
  double war_looked = -1e300;
  // The trades between players in play (trades.h); a character's trade or ask ends, the
  // other side told, as its last connection leaves.
  Trades& trades();
  // The parties of the players in play (parties.h); a character leaves its party and its
  // applications as its last connection leaves.
  Parties& parties();
  // The weddings' celebrations running now (marriages.h).
  Weddings& weddings();

  // The stall of `seller`: the open shop of a player in play, else one the world keeps
  // standing for it; nothing when neither is open. Good until the next change of either.
  Stall* stall(std::int64_t seller);
  // Stands a stall the world keeps for a seller who is no player in play (nothing: takes it down).
  void stand(std::int64_t seller, std::optional<Stall> s);

 private:
  struct Seat {
    Player player;
    int connections = 0;
    std::vector<Push> waiting;
    // A number of its own among the seats in play (reused once it leaves), which indexes
    // `record_at` of the others.
    std::uint32_t slot = 0;
    // By the slot of a character X: 1 + the place in `waiting` of the presence frame of X
    // (its record or its gone frame) that is the last frame about X waiting (0: none);
    // `records` lists the slots set.
    std::vector<std::uint32_t> record_at;
    std::vector<std::uint32_t> records;
    // By the same slot, where that frame is a batch: the place of X's record in it; and
    // the batches waiting (their places in `waiting`), which only the loop changes, until
    // they are taken.
    std::vector<std::uint32_t> item_at;
    std::vector<std::pair<std::size_t, std::shared_ptr<Batch>>> batches;
    Batch* batch_at(std::size_t place);
    bool wake_due = false;  // left something in the part under way, to be woken after it
    void forget_records();
  };
  // Moves `character` in the index by map (nothing: out of play).
  void index_map(std::int64_t character, std::optional<std::int64_t> from, std::optional<std::int64_t> to);
  // The slot of the character a presence frame is about (in play, or just gone from it);
  // nothing for another frame.
  std::optional<std::uint32_t> slot_about(const Push& p) const;
  // Leaves `p` in `seat`, a record (about the character of slot `about`) in the place of the
  // one it follows; a presence frame the look did not leave (`noted`) notes who the seat was
  // told of.
  void leave_in(Seat& seat, Push p, std::optional<std::uint32_t> about, bool noted = true);
  // Notes that `seat` was told of `mover` (whose slot is `slot`), or of its departure.
  void note(Seat& seat, std::uint32_t slot, std::int64_t mover, bool gone);
  // Hands a change of what a receiver was told to the fan-out: at once while no look is
  // away, else once it is back; a flush under way gives it precedence over its own.
  void told(const Told& t);
  // Leaves a flush's record of the character of `slot` (the entry `entry` of `tick`, or a
  // record of its own when `tick` is null) in `seat`'s batch: in the place of its last
  // frame still waiting, else at the end of the newest batch when that is the last frame
  // waiting, else in a new batch.
  void leave_record(Seat& seat, std::uint32_t slot, std::int64_t about,
                    const std::shared_ptr<const Tick>& tick, std::uint32_t entry, const Body* own);
  void leave_gone(Seat& seat, std::int64_t about);
  void woken(Seat& seat);
  void wake_woken();

  // The presence records told to one map since its last flush (`tell_here`): by
  // character, its place in `records` (a dropped one keeps its place with character 0).
  struct Pending {
    std::vector<std::pair<std::int64_t, Body>> records;
    std::map<std::int64_t, std::size_t> at;
    std::size_t dropped = 0;
    double flushed_at = -1e300;
  };
  // The flush under way: from its snapshot, its look away (`looking`), then its result's
  // receivers left their frames from `next` on; and what the loop told meanwhile, which
  // goes before what the look left.
  struct Away {
    bool looking = false;
    std::vector<Told> events;  // made while looking: the fan-out takes them once it is back
    std::unordered_map<std::int64_t, std::unordered_set<std::int64_t>> since;  // receiver: movers
    std::unordered_set<std::int64_t> forgot;                  // receivers that forgot all, or left play
    std::set<std::pair<std::int64_t, std::int64_t>> dropped;  // (map, mover) told to nobody
    FlushResult result;
    std::size_t next = 0;
  };
  // The flush of the maps `due` picks (the one under way finished first).
  std::optional<FlushJob> snapshot(const std::function<bool(std::int64_t, Pending&)>& due);
  // Leaves one receiver what the look left it.
  void deliver(FlushOut& out);
  void finish_flush();
  void flush(std::int64_t map);
  // Drops the record of `character` waiting for `map`'s next flush.
  void drop_pending(std::int64_t map, std::int64_t character);
  // For a gone frame `p` (about a character) left for players on `map` (nothing: on every
  // map), the character's records waiting there are dropped.
  void gone_told(const Push& p, std::optional<std::int64_t> map);

  std::map<std::int64_t, Seat> seats_;
  std::map<std::int64_t, Pending> pending_;  // by map
  bool batching_ = false;
  // The characters in play on each map, with their seats.
  std::map<std::int64_t, std::map<std::int64_t, Seat*>> on_map_;
  std::map<std::int64_t, Stall> stands_;  // the stalls of sellers who are no players in play
  std::int64_t links_ = 0;                // the last chat link id handed out
  std::uint64_t made_ = 0;                // the number of the last frame left
  std::shared_ptr<Trades> trades_;        // made at its first use
  std::shared_ptr<Parties> parties_;      // made at its first use
  std::shared_ptr<Weddings> weddings_;    // made at its first use
  // The wild walks of the characters out of play, kept for their next entry (one for each
  // character that left play since the server started, gone with the server).
  std::map<std::int64_t, WildWalk> walks_;
  std::function<void(std::int64_t)> fight_follower_;
  std::vector<std::uint32_t> free_slots_;  // slots of seats gone, for the next to enter
  std::uint32_t slots_ = 0;                // slots handed out
  // The slot each character that left play held, until another takes it: its gone frames
  // follow it out.
  std::map<std::int64_t, std::uint32_t> departed_;
  std::vector<std::int64_t> slot_owner_;  // by slot: the character that holds it, or held it last
  std::vector<Seat*> seat_at_;            // by slot: the seat holding it (null: none)
  std::vector<std::int64_t> to_wake_;     // the receivers a part of a flush left something
  std::shared_ptr<Fanout> fanout_ = std::make_shared<Fanout>();
  Away away_;
};

}  // namespace ks2::server::world
