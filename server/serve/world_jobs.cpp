#include "server/serve/world_jobs.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "core/log.h"
#include "proto/wire.h"
#include "rules/announcements.h"
#include "server/accounts/store/crossings.h"
#include "server/serve/handlers/calendar.h"
#include "server/serve/handlers/events.h"
#include "server/serve/handlers/families.h"
#include "server/serve/handlers/guild_life.h"
#include "server/world/chat.h"
#include "server/world/duels.h"
#include "server/world/fights.h"
#include "server/world/presence_fanout.h"

namespace ks2::server::serve {

namespace {

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.serve");
}

}  // namespace

WorldJobs::WorldJobs(EventLoop& loop, Context ctx, WorldJobTimes times)
    : loop_(loop), ctx_(std::move(ctx)), times_(times) {
  if (ctx_.players) {
    // A flush's look goes to the presence thread; what it left comes back to the loop.
    presence_thread_ = std::make_unique<world::PresenceThread>(
        ctx_.players->fanout(), [this, alive = std::weak_ptr<int>(alive_)](world::FlushResult r) {
          auto result = std::make_shared<world::FlushResult>(std::move(r));
          loop_.post([this, alive, result] {
            if (!alive.expired()) looked(std::move(*result));
          });
        });
  }
  // The players in play hear once that changes are refused, and once that they are served.
  ctx_.characters.on_writable_change([players = ctx_.players, &loop = loop_, &characters = ctx_.characters,
                                      guilds = ctx_.stores.guilds, postbox = ctx_.stores.postbox,
                                      alive = std::weak_ptr<int>(alive_)](bool ok) {
    const std::string_view line = ok ? SAVING_AGAIN_LINE : NOT_SAVING_LINE;
    if (players) players->push_all(world::chat::system_line(line));
    logger()->info("told every character in play: {}", line);
    // A pass put back while the folder took no writes may have left a crossing's note on a
    // record whose other side did land: settled now, before any change is served that could
    // take that side away again (a letter deleted, a guild's last tokens moving on), so that
    // a later start never gives back what the other store keeps.
    if (ok)
      loop.post([&characters, guilds, postbox, alive] {
        if (alive.expired()) return;
        try {
          accounts::settle_crossings(characters, guilds, postbox);
        } catch (const std::exception& e) {
          logger()->error("the crossings left open could not be settled now: {}", e.what());
        }
      });
  });
  presence_ = loop_.call_later(times_.presence,
                               [this] { every(presence_, times_.presence, &WorldJobs::flush_presence); });
  fights_ = loop_.call_later(times_.fights, [this] { fights_again(); });
  rumors_ =
      loop_.call_later(times_.rumors, [this] { every(rumors_, times_.rumors, &WorldJobs::sweep_rumors); });
  war_ = loop_.call_later(times_.war_look, [this] { every(war_, times_.war_look, &WorldJobs::look_at_war); });
  heralds_ =
      loop_.call_later(times_.heralds, [this] { every(heralds_, times_.heralds, &WorldJobs::tell_heralds); });
  // The first look at the calendar tells nothing: it marks where the next one starts.
  tell_heralds();
  kung_fu_ = loop_.call_later(
      times_.kung_fu_week, [this] { every(kung_fu_, times_.kung_fu_week, &WorldJobs::turn_kung_fu_week); });
  hour_ = loop_.call_later(seconds_to_time_record(),
                           [this] { every(hour_, std::nullopt, &WorldJobs::on_the_hour); });
  // The ticker's first line goes one interval after the start.
  ticker_ =
      loop_.call_later(static_cast<double>(rules::announcements::ticker().every), [this] { ticker_again(); });
}

WorldJobs::~WorldJobs() {
  // The look stops first: nothing it leaves reaches the players after this.
  presence_thread_.reset();
  alive_.reset();
  if (ctx_.players) ctx_.players->looked({});  // a look that never came back tells nobody
  for (TimerHandle* t :
       {&presence_, &presence_part_, &fights_, &rumors_, &war_, &heralds_, &kung_fu_, &hour_, &ticker_})
    t->cancel();
  ctx_.characters.on_writable_change({});
}

void WorldJobs::every(TimerHandle& timer, std::optional<double> seconds, void (WorldJobs::*job)()) {
  try {
    (this->*job)();
  } catch (const std::exception& e) {
    logger()->error("a job of the world's did not run ({}); it runs again at its next time", e.what());
  }
  ctx_.out.take();  // a job tells the players in play, never a connection's outbox
  timer = loop_.call_later(seconds.value_or(seconds_to_time_record()),
                           [this, &timer, seconds, job] { every(timer, seconds, job); });
}

void WorldJobs::fights_again() {
  double next = times_.fights;
  try {
    next = run_fights();
  } catch (const std::exception& e) {
    logger()->error("the fights' waits did not run ({}); they run again at the next look", e.what());
  }
  ctx_.out.take();
  fights_ = loop_.call_later(next, [this] { fights_again(); });
}

void WorldJobs::ticker_again() {
  double next = static_cast<double>(rules::announcements::TICKER_EVERY);
  try {
    next = tell_ticker();
  } catch (const std::exception& e) {
    logger()->error("the ticker's line was not sent ({}); the next goes at its time", e.what());
  }
  ctx_.out.take();
  ticker_ = loop_.call_later(next, [this] { ticker_again(); });
}

double WorldJobs::tell_ticker() {
  const rules::announcements::Ticker t = rules::announcements::ticker();
  if (!t.lines.empty()) {
    const std::string& line = t.lines[ticker_next_ % t.lines.size()];
    ticker_next_ = (ticker_next_ % t.lines.size()) + 1;
    if (ctx_.players)
      ctx_.players->push_all({proto::OP_CHAT, proto::SUB_CHAT_TICKER, core::Bytes(line.begin(), line.end())});
  }
  return static_cast<double>(t.every);
}

void WorldJobs::flush_presence() {
  // The timer paces the flushes: every map with records waiting is told now, its look on
  // the presence thread, what it left given out a part of receivers at a time. A flush still
  // under way when the next is due (a look or a loop too busy for a crowd in one tick) goes
  // on, and the next begins once it is done.
  if (!ctx_.players) return;
  if (ctx_.players->flushing()) {
    flush_behind_ = true;
    return;
  }
  presence_part_.cancel();
  flush_behind_ = false;
  std::optional<world::FlushJob> job = ctx_.players->snapshot_due(ctx_.clock.now(), 0.0);
  for (const std::int64_t actor : unread_) (void)ctx_.players->take_batched(actor);
  if (job) presence_thread_->send(std::move(*job));
}

void WorldJobs::looked(world::FlushResult result) {
  if (!ctx_.players) return;
  ctx_.players->looked(std::move(result));
  tell_part();
}

void WorldJobs::tell_part() {
  if (!ctx_.players) return;
  bool more = false;
  try {
    more = ctx_.players->flush_part(world::PRESENCE_PART_SEATS,
                                    world::PartClock::now() + world::PRESENCE_PART_TIME);
  } catch (const std::exception& e) {
    logger()->error("a part of the presence flush did not run ({}); the rest goes on", e.what());
    more = ctx_.players->flushing();
  }
  for (const std::int64_t actor : unread_) (void)ctx_.players->take_batched(actor);
  ctx_.out.take();
  if (more) {
    // The next part after a gap (world::PRESENCE_PART_GAP): the batches go out spread.
    presence_part_ = loop_.call_later(std::chrono::duration<double>(world::PRESENCE_PART_GAP).count(),
                                      [this] { tell_part(); });
  } else if (std::exchange(flush_behind_, false)) {
    presence_part_ = loop_.call_later(0.0, [this] { flush_presence(); });
  }
}

double WorldJobs::run_fights() {
  if (!ctx_.fights) return times_.fights;
  // What the waits tell is left for the players in play, taken with their connections' frames.
  ctx_.fights->tick(world::FightClock::now());
  const auto now = world::FightClock::now();
  const std::optional<world::FightClock::time_point> due = ctx_.fights->due(now);
  if (!due) return times_.fights;
  const double wait = std::chrono::duration<double>(*due - now).count();
  // Never a spin: a wait due already is looked at again on the loop's next turn of timers.
  return std::clamp(wait, 0.001, times_.fights);
}

void WorldJobs::sweep_rumors() {
  rumor_sweep(ctx_);
}

void WorldJobs::look_at_war() {
  war_look(nobody_, ctx_);
}

void WorldJobs::tell_heralds() {
  looked_ = event_heralds(ctx_, looked_);
  live_events_ = event_turns(ctx_, live_events_);
}

void WorldJobs::turn_kung_fu_week() {
  rules::pvpboard::Board* board = ctx_.stores.kung_fu;
  if (!board || !ctx_.players) return;
  ctx_.call([&] { world::close_kung_fu_week(ctx_.characters, *board, *ctx_.players, ctx_.clock.now()); });
}

void WorldJobs::on_the_hour() {
  // The guilds' upkeep charged once a day, the Titan week turned, the Deific week closed.
  guild_days(ctx_);
  deific_week(ctx_);
}

}  // namespace ks2::server::serve
