// One connection's life on the server, free of sockets: its session and the Context its
// requests are served with, the one connection an account may have (the log-in's hold),
// the character put among the players in play (its friends told it came) and taken out of
// it (the log-off: its timed effects struck, its online time banked, its fight fought on
// away, its party left, its friends and the others told it is gone, its seat in the duels'
// hall left), every push of its entry into the world in the order the client sees them,
// what follows a settled fight, the splice of a pass's refusals when its record could not
// be written, and the clock of its own ticks (the mailbox after the entry, the time record
// on the hour, the online time reported, the Pickaxe and the shapes looked at, the event
// spawns of its map told, the standing told to the duels' hall, the sentence served) with
// when the next is due. The program that owns the socket hands each frame to `route` and sends what it
// answers and what `tick` answers at `due`; what a world of its own adds to the entry and
// the tick (a development world's scripted people) it adds around these. The jobs of the
// whole world run once on the loop's own timers (world_jobs.h), never from here.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/paced.h"
#include "core/seam.h"
#include "proto/qkframe.h"
#include "rules/common/store.h"
#include "server/serve/change_pace.h"
#include "server/serve/context.h"
#include "server/serve/online_hold.h"
#include "server/serve/router.h"
#include "server/serve/session.h"
#include "server/world/duels.h"
#include "server/world/players.h"

namespace ks2::server::serve {

using ConnectionClock = std::chrono::steady_clock;

class Connection {
 public:
  // `ctx`: the stores and the loop the requests reach (its `stores` set, or set before a
  // character is seated, for its friends to be told); `peer`: the connection's address as
  // its socket gave it; `online`: the accounts the live connections hold, a log-in waiting
  // up to `online_wait` for another connection to let its account go.
  Connection(Context ctx, std::string peer, OnlineAccounts& online, std::chrono::milliseconds online_wait);
  // Logs the character off (never throws); the account is let go last.
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // The duels' hall (server/world/duels.h, only inside the Context's `call`) the character
  // takes its seat in as it enters the world, tells where it stands at each tick and
  // leaves at the log-off; none (as at the start): a program that holds no duels.
  void hold_duels(world::KungFuHall* hall) { hall_ = hall; }

  Session& session() { return session_; }
  Context& context() { return ctx_; }

  // The scope the log lines of a frame the connection sent count in (pace_mark), opened
  // before anything reads the frame and living while it is served.
  core::log::Paced paced() const { return core::log::Paced(pace_mark(session_, ctx_)); }
  // The request layer's answers to `f` (the fight the character stands in looked up first),
  // or nothing for a pair it has no row for.
  KS2_TEST_SEAM std::optional<std::vector<Answer>> route(const proto::QKFrame& f);
  // The same for a frame whose row was found and whose request it read already
  // (`read`), once for the row and for whatever else watches it.
  std::optional<std::vector<Answer>> route(const proto::QKFrame& f, const Incoming& in);
  // A received frame's row and request (Router::read), its reading's lines counted for the
  // connection's sender; nothing once the operator took the account out of play.
  Incoming read(const proto::QKFrame& f) const;
  // Whether the request `in` is served whole on the world's loop: one in the world whose row
  // waits for no work off it.
  bool served_on_loop(const Incoming& in) const {
    return session_.stage == Stage::World && !Router::off_loop(in);
  }
  // How many changing requests were routed since the conversation began: the caller notes
  // it around a frame to know which of its answers `confirm` may take back.
  std::size_t changes_routed() const { return changes_routed_; }
  // After the loop's pass that served them (its journal record appended or not): for each
  // changing request routed since the last look, in order, nothing when its change is
  // kept, or the refusal its row answers in its place when the pass's record could not be
  // written and the store put the change back (CharacterStore::keep_before; a friend, guild
  // or mail store's pass write, rules::store::Answered). Their answers must not go out as
  // done. Any thread.
  std::vector<std::optional<std::vector<Answer>>> confirm();
  // Whether a request asked for the connection to close once its answers are sent (a
  // rename or a rebirth that went through: the player logs in again).
  bool closing() const { return closing_; }
  // Takes the hold of `account` (letting go of any other); false when another connection
  // holds it still once the wait has run out. The log-in row asks it (Context::door.hold).
  bool hold(std::int64_t account);

  // Puts the character among the players in play (its friends in play told it came),
  // logging off the one seated before.
  void seat(world::Player p);
  std::optional<std::int64_t> seated() const { return seated_; }
  // Whether the seated character is among the players in play.
  bool in_play() const;
  // The fight of the registry the seated character stands in as its record in play names
  // it (a duel, a party's fight, a watched fight, a dialogue's); nothing when none. Looked
  // up once a request, as the session's fight (Session::fight): the fight rows hand it to
  // the registry, whose order and acknowledgement check once that the character still
  // fights or watches it.
  std::optional<std::int64_t> registry_fight() const;
  // What other players' requests left for the seated character, leaving none; with
  // `batched`, a map's batch of presence records stays one frame for the sender to read out.
  std::vector<world::Push> take_waiting(bool batched);
  // How the characters seated from now on have this connection woken, from the loop, when a
  // presence flush left them a batch while nothing else waited for them (world::Mail): the
  // connection's sender then calls `waiting`, any thread.
  void wake_with(std::function<void()> wake) {
    presence_mail_ = std::make_shared<world::Mail>(std::move(wake));
  }
  // What its connection's owner calls, from any thread, once the connection is gone (a
  // request of it may be waiting): its hashes still waiting on the hashing threads are
  // dropped unhashed, and no answer is made for them (the request waiting on one ends in
  // an error). It holds nothing of the conversation, which may end before it is called.
  std::function<void()> when_gone() const;
  // From now on a request that waits for work off the loop (a log-in's hash, Context::park)
  // is parked rather than waited for: `route` answers what it answered so far, and `wake` is
  // called (on the loop's thread) once the answer came, for the connection's owner to call
  // `resume` on a thread that serves the connection. No frame is routed meanwhile.
  void park_with(std::function<void()> wake);
  // Whether a request is parked, its answer not yet taken up by `resume`.
  bool parked() const { return parked_.has_value(); }
  // Once the answer the parked request waits for came: what the request answers from there
  // (its next steps, which may park it again); nothing while it still waits, or when none is
  // parked.
  std::optional<std::vector<Answer>> resume();
  // What waits for the seated character, as `take_waiting(batched)`: the batch a flush left
  // in its mail, taken without the loop, when there is one (nothing older waits then), else
  // what waits among the players in play.
  std::vector<world::Push> waiting(bool batched);

  // The request layer's part of the entry into the world, once the location request was
  // answered: the spouse and a wedding celebrated now, the rumours, the stored mute, the
  // time record and the owed-item note, the Survival run, at the first entry of the
  // connection the forging state and the seated gems, a crystal's roll left unpicked, the
  // Vault's state, the reserve and the shape worn. The
  // clock of the time record and of the online report starts (a second entry keeps the
  // online count).
  // Before them, the character takes its seat in the duels' hall (paid the Kung Fu prizes
  // it is owed, whose lines go with the next tick); after them, the MENTOR STATE and the
  // timed events' state first, then the weekly boards, the season flags word, the gold in
  // hand and the friend lists, and at the first entry since the seat the pet table with
  // the battle pet's skills and the guild state with its roster (entry.h).
  std::vector<Answer> entered(ConnectionClock::time_point now, bool first);
  // The same, the first entry being the first since the character was seated.
  std::vector<Answer> entered(ConnectionClock::time_point now);
  // How long after each entry the stored mailbox and the friend messages are told (by
  // `tick`; 0: at the first tick after the entry), and what the program's own world adds
  // to the friend messages just before (on the loop's thread).
  void tell_mail_after(ConnectionClock::duration after, std::function<void()> before = {});
  // The season flags word when it moved since it was last told (at the entry or here);
  // nothing before an entry.
  std::optional<Answer> season_changed();
  // What follows a settled fight of the character's (the settlement paid the store): the
  // gold and the pet table as stored, and a Disciple that reached the graduation level
  // graduated, both sides told.
  std::vector<Answer> fight_settled();
  // What is due by `now` of the conversation's own clock: the mailbox after an entry, the
  // time record, the online report, the Pickaxe and the shapes, the Kung Fu prize lines, the
  // standing told to the duels' hall and the sentence served. On the loop's thread or off it.
  std::vector<Answer> tick(ConnectionClock::time_point now);
  // When `tick` next has something to do; nothing before an entry.
  std::optional<ConnectionClock::time_point> due() const;

  // Whether the operator took the conversation's account out of play (`take_out_of_play`):
  // from then on it serves none of its requests (`route` answers nothing, a frame already
  // waiting among them) and its tick does nothing; its connection is to end. Any thread.
  bool taken_out() const;

  // Takes the character out of play: its timed effects that end at the log-off struck and
  // the online time not yet banked banked, its fight fought on away, its party left (a
  // leader's taken apart), its friends and the players on its map told it is gone. Nothing
  // for a conversation with none seated. Never throws.
  void log_off();

  // Where the answers of one frame of a pass lie among the pass's frames, and how many
  // changing requests were routed before and after it (`changes_routed`).
  struct Answered {
    std::size_t begin = 0, end = 0;
    std::size_t changes_before = 0, changes_after = 0;
  };
  // Once the loop's pass that served `answered` ended (`confirm`): each frame one of whose
  // changes could not be written (and was put back) is answered with its rows' refusals in
  // place of the frames it answered; the others stand. `make` turns an Answer into a Frame;
  // `kept` says which frames among a refused frame's answers stand all the same, before its
  // refusal: what the world left for the character among them (another player's line, the
  // System line that the server cannot save), which no refusal takes back.
  template <class Frame, class Make, class Kept>
  std::vector<Frame> settle(std::vector<Frame> out, const std::vector<Answered>& answered, Make make,
                            Kept kept);
  template <class Frame, class Make>
  std::vector<Frame> settle(std::vector<Frame> out, const std::vector<Answered>& answered, Make make) {
    return settle(std::move(out), answered, std::move(make), [](const Frame&) { return false; });
  }

 private:
  // The request layer's answers since the outbox was last emptied.
  std::vector<Answer> answers();
  // The Kung Fu prize lines not yet sent, the standing told to the duels' hall and the
  // sentence served.
  std::vector<Answer> duels_look(ConnectionClock::time_point now);
  // The seated character `id` taken out of the players in play (log_off's part there).
  void left_play(std::int64_t id);

  Session session_;
  Context ctx_;
  OnlineAccounts& online_;
  std::chrono::milliseconds online_wait_;
  // The account let in, while the connection lives: let go last of all (the destructor's
  // log-off first), so that a next log-in finds the character out of play.
  std::optional<OnlineAccounts::Hold> hold_;
  std::optional<std::int64_t> seated_;
  // The changing requests whose pass is not yet looked at: the character store's ticket
  // (0: none), the answered changes of the rules stores, and the refusal that takes the
  // place of their answers.
  struct Unconfirmed {
    std::uint64_t ticket = 0;
    rules::store::Answered answered;
    std::vector<Answer> refusal;
  };
  // The answered changes of the rules stores the request being routed made so far (its work
  // on the loop noted them: the constructor wraps the Context's calls).
  rules::store::Answered answered_;
  std::vector<Unconfirmed> unconfirmed_;
  std::size_t changes_routed_ = 0;
  // How fast its account's requests may change what is stored (the account's, kept by the server).
  ChangePace pace_{online_.paces()};
  bool told_entry_ = false;  // the entry's pushes went since the character was seated
  bool seen_entry_ = false;  // an entry was told since the seat (the next is no first)
  // The mailbox's tell after each entry: its delay, when it is due, the program's part.
  ConnectionClock::duration mail_after_{};
  std::optional<ConnectionClock::time_point> mail_due_;
  std::function<void()> before_mail_;
  // Where flushes leave presence for the characters it seats (`wake_with`); none: taken
  // with the next request or tick.
  std::shared_ptr<world::Mail> presence_mail_;
  std::optional<std::uint32_t> season_told_;
  // The duels' hall: the seat taken, the prize lines not yet sent, where it last heard the
  // character stood.
  world::KungFuHall* hall_ = nullptr;
  bool in_hall_ = false;
  std::vector<std::string> prizes_;
  std::optional<world::DuelStanding> stood_;
  bool closing_ = false;
  // The next time record (on the hour), the start of the online time not yet banked and
  // the seconds between its reports; what is not yet banked is banked at the log-off.
  std::optional<ConnectionClock::time_point> time_due_;
  std::optional<ConnectionClock::time_point> online_from_;
  std::int64_t online_every_ = 60;
  // Whose the hashes its requests queue on the hashing threads are, and whether its
  // connection is gone (`when_gone`).
  std::uint64_t hash_owner_;
  std::shared_ptr<std::atomic<bool>> gone_ = std::make_shared<std::atomic<bool>>(false);
  // The owner's wake of a parked request, let go as the conversation ends, so that an answer
  // that comes after wakes nobody.
  struct Wake {
    std::mutex mu;
    std::function<void()> call;
  };
  std::shared_ptr<Wake> wake_ = std::make_shared<Wake>();
  // The parked request: whether its answer came, and what goes on with it.
  struct Parked {
    std::shared_ptr<std::atomic<bool>> came;
    std::function<void()> then;
  };
  std::optional<Parked> parked_;
  // The parked request's next steps while their answers are in.
  void run_parked();
};

// The operator's ban (or deletion) of `account` takes it out of play at once, before its
// answer: its characters in play leave play as at a log-off (a trade or an ask ended with
// nothing moved, even a trade it had confirmed, the other side told as at any cancel; its
// party left, a leader's taken apart; its friends and the players on its map told it is
// gone), its fight cancelled with nothing paid, and its connection asked to end, its player
// told `line` (`OnlineAccounts::cut`), so that no request of it is served after this.
// On the loop's thread, as one piece of its work. The characters it took out.
std::vector<std::int64_t> take_out_of_play(Context& ctx, OnlineAccounts& online, std::int64_t account,
                                           std::string line);

template <class Frame, class Make, class Kept>
std::vector<Frame> Connection::settle(std::vector<Frame> out, const std::vector<Answered>& answered,
                                      Make make, Kept kept) {
  std::vector<std::optional<std::vector<Answer>>> confirmed = confirm();
  if (confirmed.empty()) return out;
  // The results stand for the last changes routed.
  const std::size_t base = changes_routed() - confirmed.size();
  std::vector<Frame> settled;
  std::size_t at = 0;
  bool any = false;
  for (const Answered& a : answered) {
    std::optional<std::vector<Frame>> refused;
    for (std::size_t c = std::max(a.changes_before, base); c < a.changes_after; ++c) {
      if (auto& r = confirmed[c - base]) {
        if (!refused) refused.emplace();
        for (Answer& one : *r) refused->push_back(make(std::move(one)));
      }
    }
    if (!refused) continue;
    any = true;
    std::move(out.begin() + static_cast<std::ptrdiff_t>(at),
              out.begin() + static_cast<std::ptrdiff_t>(a.begin), std::back_inserter(settled));
    for (std::size_t i = a.begin; i < a.end; ++i)
      if (kept(std::as_const(out[i]))) settled.push_back(std::move(out[i]));
    std::ranges::move(*refused, std::back_inserter(settled));
    at = a.end;
  }
  if (!any) return out;
  std::move(out.begin() + static_cast<std::ptrdiff_t>(at), out.end(), std::back_inserter(settled));
  return settled;
}

}  // namespace ks2::server::serve
