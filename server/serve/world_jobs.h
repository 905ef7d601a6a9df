// The jobs that concern the whole world rather than one connection, each run once on the
// loop's own timers however many players are in play (and with none): the maps' presence
// records told (who sees whom looked at on the presence thread the jobs own, "ks2-presence",
// started and joined with them; the loop makes each flush's snapshot and leaves what the
// look left), the waits of the fights the registry runs (a round's orders, an
// acknowledgement given up on), the rumours whose hour ended struck (each spreader told, the
// lists pushed to everyone in play), the Guild War's look at its clock, the calendar's lines
// ahead of an opening, the Kung Fu board's week, the owner's ticker lines one by one and,
// at each top of the hour, the guilds' reset day and the Deific board's week; and, when the character store
// stops taking writes and when it takes them again, one System line to everyone in play. What they tell goes
// to the players in play (Context::players), taken with each connection's next frames. The object is made,
// and let go, on the loop's thread; letting it go stops its timers.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "rules/pvpboard/board.h"
#include "server/accounts/store/store.h"
#include "server/loop.h"
#include "server/serve/context.h"
#include "server/serve/session.h"
#include "server/world/players.h"

namespace ks2::server::serve {

// The System lines of a state folder that stops taking writes, and of its return.
inline constexpr std::string_view NOT_SAVING_LINE =
    "The server cannot save just now, so nothing can be changed for a while. Please wait; it tries again "
    "every few seconds.";
inline constexpr std::string_view SAVING_AGAIN_LINE = "The server saves again; play on.";

// Seconds between two runs of each job (the hour's job runs at each top of the hour).
struct WorldJobTimes {
  // The maps' presence records waiting are told this often: a busy map's steps go as one
  // batch, however many connections take their frames meanwhile.
  double presence = world::PRESENCE_FLUSH_EVERY;
  // The fights' waits are looked at when the next is due, and at least this often (a fight
  // begun since the last look has its first wait seconds away).
  double fights = 0.25;
  // The rumours are looked at this often: one whose hour ended goes within a second of it,
  // whether or not anybody asks for a list (a look with none due walks nothing).
  double rumors = 1.0;
  double war_look = 1.0;
  double heralds = 2.0;
  double kung_fu_week = 60.0;
};

class WorldJobs {
 public:
  // `ctx`: the stores the jobs reach (its `stores`, `players`, `fights` and clock); no
  // session's. The jobs hear the character store's writes fail and come back while they live.
  WorldJobs(EventLoop& loop, Context ctx, WorldJobTimes times = {});
  ~WorldJobs();
  WorldJobs(const WorldJobs&) = delete;
  WorldJobs& operator=(const WorldJobs&) = delete;

  // The characters the world plays itself (actors.h) among the players in play: no
  // connection reads what is left for them, so each flush drops it.
  void unread(std::vector<std::int64_t> actors) { unread_ = std::move(actors); }

  // Each job once, now (a test's step, or the server's own timers below).
  void flush_presence();
  // Runs out the fights' waits due by now; the seconds until the next look.
  double run_fights();
  // Strikes the unbelieved rumours past their hour (handlers/events' rumor_sweep).
  void sweep_rumors();
  void look_at_war();
  void tell_heralds();
  void turn_kung_fu_week();
  void on_the_hour();
  // The next line of the owner's ticker (rules/announcements) to everyone in play, going
  // round the list; nothing for an empty list. The seconds until the next line, read from
  // the same block.
  double tell_ticker();

 private:
  // Runs `job` now and again `every` seconds from now (nothing: at the next top of the hour).
  void every(TimerHandle& timer, std::optional<double> every, void (WorldJobs::*job)());

  EventLoop& loop_;
  Context ctx_;
  WorldJobTimes times_;
  Session nobody_;                // the war's look asks for a session it does not read
  std::optional<double> looked_;  // the calendar's lines told up to here
  std::optional<std::vector<std::int64_t>> live_events_;  // the events live at the last look
  std::vector<std::int64_t> unread_;
  void fights_again();
  void ticker_again();
  std::size_t ticker_next_ = 0;  // the ticker's line sent next, going round the list
  // The next part of the maps' flush under way, on the loop's next turn once its look is
  // back: the players' requests waiting meanwhile go between two parts. The flush due while
  // one was under way begins after its last part (`flush_behind_`).
  void tell_part();
  void looked(world::FlushResult result);
  bool flush_behind_ = false;
  std::shared_ptr<int> alive_ =
      std::make_shared<int>(0);  // a look handed back after the jobs went is dropped
  std::unique_ptr<world::PresenceThread> presence_thread_;

  TimerHandle presence_, presence_part_, fights_, rumors_, war_, heralds_, kung_fu_, hour_, ticker_;
};

}  // namespace ks2::server::serve
