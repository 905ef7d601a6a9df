#include "server/serve/connection.h"

#include <atomic>
#include <stdexcept>
#include <utility>

#include "core/audit.h"
#include "core/log.h"
#include "core/paced.h"
#include "proto/messages.h"
#include "rules/common/seasonal.h"
#include "rules/common/table_file.h"
#include "server/auth/hasher.h"
#include "server/serve/change_pace.h"
#include "server/serve/entry.h"
#include "server/serve/handlers/calendar.h"
#include "server/serve/handlers/events.h"
#include "server/serve/handlers/families.h"
#include "server/serve/handlers/guild_life.h"
#include "server/serve/router.h"
#include "server/serve/world_jobs.h"
#include "server/world/friends.h"
#include "server/world/marriages.h"
#include "server/world/presence.h"
#include "server/world/prison.h"

namespace ks2::server::serve {

namespace {

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.serve");
}

// `f()` run on the loop's thread, its answer handed back (no outbox moment is marked: what
// runs here sends nothing of its own).
template <class F>
auto on_loop(const Context& ctx, F&& f) -> std::invoke_result_t<F> {
  using R = std::invoke_result_t<F>;
  if constexpr (std::is_void_v<R>) {
    ctx.loop_call([&, paced = core::log::Paced::current()] {
      const core::log::Paced scope(paced);
      std::forward<F>(f)();
    });
  } else {
    std::optional<R> r;
    ctx.loop_call([&, paced = core::log::Paced::current()] {
      const core::log::Paced scope(paced);
      r.emplace(std::forward<F>(f)());
    });
    return std::move(*r);
  }
}

// `id` taken out of the players in play, its fight (`cancel`: cancelled with nothing paid;
// else fought on away) and party with it, the others told it is gone. On the loop's thread.
void leave_play(Context& ctx, std::int64_t id, bool cancel) {
  world::Players& players = *ctx.players;
  const world::Player* p = players.find(id);
  const std::int64_t told = p ? p->told_map : 0;
  // Its war seat goes with it: kept, so that only its own copy of the battleground hears.
  const std::optional<world::WarSeat> seat = p ? p->war : std::nullopt;
  if (ctx.fights) {
    if (cancel)
      ctx.fights->cancel(id);
    else
      ctx.fights->drop(id);  // a fight a request row began is fought on away
  }
  // Its party left (a leader's taken apart): the members' flags told afresh on their maps.
  party_left_play(ctx, id, [&] {
    // Every connection of it at once when it is taken out (a log-off lets one go).
    for (int left = 0; left < (cancel ? 64 : 1) && players.in_play(id); ++left) {
      if (ctx.stores.friends)
        world::friends::leave_play({ctx.characters, *ctx.stores.friends, players}, id);
      else
        players.leave(id);
    }
  });
  world::presence::logged_off(players, id, told, seat);  // the others see it gone
  if (!players.in_play(id)) tell_guild_roster(ctx, id);  // its guild sees it offline
}

// Each conversation's own owner of the hashes it queues; 0 is no one's.
std::uint64_t next_hash_owner() {
  static std::atomic<std::uint64_t> next{0};
  return ++next;
}

ConnectionClock::time_point next_time_record(ConnectionClock::time_point now) {
  return now + std::chrono::duration_cast<ConnectionClock::duration>(
                   std::chrono::duration<double>(seconds_to_time_record()));
}

}  // namespace

Connection::Connection(Context ctx, std::string peer, OnlineAccounts& online,
                       std::chrono::milliseconds online_wait)
    : ctx_(std::move(ctx)), online_(online), online_wait_(online_wait), hash_owner_(next_hash_owner()) {
  session_.peer = std::move(peer);
  // The answered changes the rules stores take while a request's work runs on the loop are
  // noted, so that a pass whose write of them failed turns the request's answers into its
  // refusal.
  if (ctx_.loop_call)
    ctx_.loop_call = [call = std::move(ctx_.loop_call), this](const std::function<void()>& work) {
      call([&] {
        const rules::store::Recording noted(answered_);
        work();
      });
    };
  if (ctx_.loop_async)
    ctx_.loop_async = [call = std::move(ctx_.loop_async),
                       this](const std::function<void(std::function<void()>)>& start) {
      // Once the connection is gone nothing more is hashed for it, nor waited for.
      if (gone_->load()) throw std::runtime_error("its connection is gone");
      call([&](std::function<void()> done) {
        const rules::store::Recording noted(answered_);
        const auth::HashPool::ForOwner mine(hash_owner_);  // what it hashes is this connection's
        start(std::move(done));
      });
    };
  ctx_.door.hold = [this](std::int64_t account) { return hold(account); };
}

Connection::~Connection() {
  {
    const std::lock_guard lock(wake_->mu);
    wake_->call = nullptr;
  }
  ctx_.hashing.drop(hash_owner_);
  parked_.reset();  // what it held (a guard's count of a try never checked) is let go
  log_off();
}

void Connection::park_with(std::function<void()> wake) {
  {
    const std::lock_guard lock(wake_->mu);
    wake_->call = std::move(wake);
  }
  ctx_.loop_park = [this](const std::function<void(std::function<void()>)>& start,
                          std::function<void()> then) {
    if (parked_) throw std::logic_error("a request parked while another waits for its answer");
    // Once the connection is gone nothing more is hashed for it, nor waited for.
    if (gone_->load()) throw std::runtime_error("its connection is gone");
    auto came = std::make_shared<std::atomic<bool>>(false);
    // An answer that comes before the park returns is taken up by the route under way
    // (run_parked), with no turn of its own.
    auto starting = std::make_shared<std::atomic<bool>>(true);
    parked_ = Parked{came, std::move(then)};
    try {
      ctx_.loop_call([&] {
        const auth::HashPool::ForOwner mine(hash_owner_);  // what it hashes is this connection's
        start([came, starting, wake = wake_] {
          came->store(true);
          if (starting->load()) return;
          const std::lock_guard lock(wake->mu);
          if (wake->call) wake->call();
        });
      });
    } catch (...) {
      parked_.reset();
      throw;
    }
    starting->store(false);
  };
}

void Connection::run_parked() {
  while (parked_ && parked_->came->load()) {
    const std::function<void()> then = std::exchange(parked_, std::nullopt)->then;
    try {
      then();
    } catch (const std::exception& e) {
      logger()->warn("a request of {} that waited off the loop could not be served ({}); dropped",
                     session_.peer, e.what());
      ctx_.out.take();
    }
  }
}

std::optional<std::vector<Answer>> Connection::resume() {
  if (!parked_ || !parked_->came->load()) return std::nullopt;
  const core::log::Paced scope = paced();
  ctx_.out.take();
  run_parked();
  if (ctx_.out.take_close()) closing_ = true;
  std::vector<Answer> out = answers();
  // Served off the loop's passes: what its change wrote goes on disk before the answer.
  core::log::sync_audit();
  return out;
}

std::function<void()> Connection::when_gone() const {
  // Its line counts as the lines of the connection's requests do, under what they count
  // under as it opens (its address, a stranger's), at the server's clock when it is written:
  // a stranger who leaves each log-in waiting for its hash writes no more than it could ask.
  return [&pool = ctx_.hashing, &clock = ctx_.clock, owner = hash_owner_, gone = gone_,
          mark = pace_mark(session_, ctx_)]() mutable {
    gone->store(true);
    if (const std::size_t n = pool.drop(owner)) {
      mark.at = core::log::Paced::at_seconds(clock.now());
      const core::log::Paced paced(mark);
      logger()->info("{} hash(es) of a connection that is gone dropped unhashed", n);
    }
  };
}

bool Connection::hold(std::int64_t account) {
  hold_.reset();
  hold_ = online_.take(account, online_wait_);
  return hold_.has_value();
}

std::optional<std::vector<Answer>> Connection::route(const proto::QKFrame& f) {
  const core::log::Paced scope = paced();
  return route(f, default_router().read(f));
}

Incoming Connection::read(const proto::QKFrame& f) const {
  if (taken_out()) return {};
  const core::log::Paced scope = paced();
  return default_router().read(f);
}

bool Connection::taken_out() const {
  return session_.account && online_.cut_asked(*session_.account).has_value();
}

std::optional<std::vector<Answer>> Connection::route(const proto::QKFrame& f, const Incoming& in) {
  // Every line the request makes counts for the connection's player.
  const core::log::Paced scope = paced();
  if (taken_out()) {
    // Taken out of play by the operator: nothing it asks is served, nor answered as done.
    logger()->info("account {}'s {} is dropped: its account was taken out of play", *session_.account,
                   f.to_string());
    return std::vector<Answer>{};
  }
  session_.fight = registry_fight();
  ctx_.out.take();
  // A change served as one piece of the loop's work is kept as it stood before: the pass
  // whose record cannot be written puts it back, and its answer becomes the refusal.
  const Row* row = in.row;
  // Past the change pace nothing is served, nor changed: the player is told to wait.
  if (row && row->served_in(session_.stage) && !pace_.let(*row, session_, f, ctx_.clock.now())) {
    logger()->info("account {}'s {} is refused: faster than {} changes a second",
                   session_.account.value_or(0), proto::describe_pair(f.opcode, f.subop), CHANGE_REFILL);
    return busy_refusal(*row, session_, ctx_, in.request);
  }
  // A request served off the loop's passes (before the world, or one waiting off the loop)
  // may write its change's line after its last hand-off: it is put on disk before the answer
  // goes out, as the loop puts a pass's on disk at the pass's end.
  const bool own_pass = (row && row->off_loop()) || session_.stage != Stage::World;
  std::optional<std::uint64_t> ticket;
  // (While the store takes no writes the router refuses it before anything changes.)
  if (row && row->changes() && !row->off_loop() && session_.stage == Stage::World &&
      !session_.identity.empty() && ctx_.characters.writable())
    ticket = on_loop(ctx_, [&] { return ctx_.characters.keep_before(session_.identity); });
  answered_.clear();
  if (parked_) throw std::logic_error("a frame was routed while a request waits for its answer");
  if (default_router().dispatch(session_, ctx_, f, in) == Routed::NO_ROW) return std::nullopt;
  // A request parked on an answer that came at once goes on now.
  run_parked();
  // A level a request gave (a tome read, a quest's reward) ends a Disciple's pact as a won
  // fight's does.
  if (row && row->changes() && session_.stage == Stage::World && !session_.identity.empty() &&
      session_.character)
    on_loop(ctx_, [&] { graduations(ctx_, session_.identity, *session_.character); });
  if (ctx_.out.take_close()) closing_ = true;
  std::vector<Answer> out = answers();
  // A change of the character store's, or one the friend, guild or mail stores answered for.
  if ((ticket && *ticket != 0) || !answered_.empty()) {
    ++changes_routed_;
    unconfirmed_.push_back(
        {ticket.value_or(0), std::exchange(answered_, {}), unsaved_refusal(*row, in.request)});
  }
  if (own_pass) core::log::sync_audit();
  return out;
}

std::vector<std::optional<std::vector<Answer>>> Connection::confirm() {
  std::vector<std::optional<std::vector<Answer>>> out;
  out.reserve(unconfirmed_.size());
  for (Unconfirmed& u : unconfirmed_) {
    if ((u.ticket != 0 && ctx_.characters.undone(u.ticket)) || u.answered.undone()) {
      logger()->warn("a change of character {} was not written; put back and refused",
                     session_.character.value_or(0));
      out.emplace_back(std::move(u.refusal));
    } else {
      out.emplace_back(std::nullopt);
    }
  }
  unconfirmed_.clear();
  return out;
}

std::vector<Answer> Connection::answers() {
  return ctx_.out.take();
}

void Connection::seat(world::Player p) {
  log_off();
  if (!ctx_.players) return;
  if (presence_mail_) p.mail = presence_mail_;
  on_loop(ctx_, [&] {
    world::Players& players = *ctx_.players;
    // The character's friends in play see it come (a second connection of it is no news).
    if (ctx_.stores.friends)
      world::friends::enter_play({ctx_.characters, *ctx_.stores.friends, players}, p);
    else
      players.enter(p);
  });
  seated_ = p.character;
}

bool Connection::in_play() const {
  if (!seated_ || !ctx_.players) return false;
  return on_loop(ctx_, [&] { return ctx_.players->in_play(*seated_); });
}

std::optional<std::int64_t> Connection::registry_fight() const {
  if (!seated_ || !ctx_.players) return std::nullopt;
  return on_loop(ctx_, [&]() -> std::optional<std::int64_t> {
    const world::Player* p = ctx_.players->find(*seated_);
    return p ? p->fight : std::nullopt;
  });
}

std::vector<world::Push> Connection::take_waiting(bool batched) {
  if (!seated_ || !ctx_.players) return {};
  return on_loop(ctx_, [&] {
    // The maps' presence records are flushed by the world's own timer (world_jobs.h).
    world::Players& players = *ctx_.players;
    return batched ? players.take_batched(*seated_) : players.take(*seated_);
  });
}

std::vector<world::Push> Connection::waiting(bool batched) {
  if (!seated_) return {};
  if (std::optional<world::Push> mailed = presence_mail_ && batched ? presence_mail_->take() : std::nullopt) {
    std::vector<world::Push> one;
    one.push_back(std::move(*mailed));
    return one;
  }
  return take_waiting(batched);
}

std::vector<Answer> Connection::entered(ConnectionClock::time_point now) {
  return entered(now, !seen_entry_);
}

std::vector<Answer> Connection::entered(ConnectionClock::time_point now, bool first) {
  if (!seated_) return {};
  const std::int64_t id = *seated_;
  if (hall_ && !in_hall_) {
    try {
      // Its seat in the duels' hall, which pays the Kung Fu prizes the character is owed.
      prizes_ = on_loop(ctx_, [&] {
        const world::Player* p = ctx_.players ? ctx_.players->find(id) : nullptr;
        return hall_->enter(ctx_.characters, {session_.identity, id}, p ? p->name : std::string());
      });
      in_hall_ = true;
    } catch (const std::exception& e) {
      logger()->error("character {} takes no seat in the duels' hall: {}", id, e.what());
    }
  }
  std::vector<Answer> out =
      on_loop(ctx_, [&] { return pact_and_events(ctx_, session_.identity, id, ctx_.clock.now()); });
  if (ctx_.stores.friends && ctx_.players) {
    // The spouse, and the wedding celebrated now.
    for (Answer& a : on_loop(ctx_, [&] {
           return world::marriages::entry(
               {ctx_.characters, *ctx_.stores.friends, *ctx_.players, ctx_.clock.now()}, id);
         }))
      out.push_back(std::move(a));
  }
  ctx_.out.take();
  events_entry(session_, ctx_);  // the rumours the character may hear and its own
  chat_entry(session_, ctx_);    // the stored mute, whatever the client last knew
  calendar_entry(session_, ctx_);
  time_due_ = next_time_record(now);
  if (!online_from_) online_from_ = now;  // a second location request keeps the count
  online_every_ = online_report_seconds(ctx_);
  survival_entry(session_, ctx_);
  if (first) crafting_entry(session_, ctx_);  // the forging state, the Holy lines, the seated gems
  crystal_entry(session_, ctx_);              // a roll an earlier connection left unpicked
  bank_entry(session_, ctx_);                 // the Vault's saved gold, for the Equipment window
  reserve_shape_entry(session_, ctx_);        // the reserve's bars and a shape still worn
  told_entry_ = true;
  for (Answer& a : answers()) out.push_back(std::move(a));
  // What the records state of the character, read as one piece of the loop's work.
  on_loop(ctx_, [&] {
    std::ranges::move(weekly_boards(ctx_, id), std::back_inserter(out));
    Answer season = season_push(ctx_.clock.now());
    season_told_ = rules::seasonal::parse_body(season.body);
    out.push_back(std::move(season));
    out.push_back(gold_figure(ctx_, session_.identity, id));
    if (auto lists = friend_lists(ctx_, id)) out.push_back(std::move(*lists));
    if (first) {
      std::ranges::move(pets_entry(ctx_.characters, session_.identity, id), std::back_inserter(out));
      std::ranges::move(guild_entry(ctx_, id), std::back_inserter(out));
    }
  });
  // Entered while the store takes no writes: told why nothing saves, as those in play were.
  if (first && !ctx_.characters.writable()) out.push_back(system_line(NOT_SAVING_LINE));
  seen_entry_ = true;
  mail_due_ = now + mail_after_;
  return out;
}

void Connection::tell_mail_after(ConnectionClock::duration after, std::function<void()> before) {
  mail_after_ = after;
  before_mail_ = std::move(before);
}

std::optional<Answer> Connection::season_changed() {
  if (!season_told_) return std::nullopt;
  Answer season = season_push(ctx_.clock.now());
  const std::uint32_t word = rules::seasonal::parse_body(season.body);
  if (word == *season_told_) return std::nullopt;
  logger()->info("the season flags move from {} to {}", *season_told_, word);
  season_told_ = word;
  return season;
}

std::vector<Answer> Connection::fight_settled() {
  if (!seated_) return {};
  const std::int64_t id = *seated_;
  return on_loop(ctx_, [&] {
    std::vector<Answer> out{gold_figure(ctx_, session_.identity, id),
                            pet_table(ctx_.characters, session_.identity, id)};
    graduations(ctx_, session_.identity, id);
    return out;
  });
}

std::vector<Answer> Connection::tick(ConnectionClock::time_point now) {
  if (!seated_ || taken_out()) return {};
  const rules::table_file::Pass one_look;  // each data table's file looked at once a tick
  const std::int64_t id = *seated_;
  ctx_.out.take();
  std::vector<Answer> out;
  if (mail_due_ && now >= *mail_due_) {
    mail_due_.reset();
    // The stored mailbox (its letters fresh) and the friend messages waiting.
    post_entry(session_, ctx_);
    out = answers();
    on_loop(ctx_, [&] {
      if (before_mail_) before_mail_();
      if (auto mail = friend_mail(ctx_, id)) out.push_back(std::move(*mail));
    });
  }
  // The event spawns of the character's map, left among the players in play.
  if (told_entry_) spawns_look(session_, ctx_);
  if (time_due_ && now >= *time_due_) {
    hour_told(session_, ctx_);  // the server time said, the time record behind it
    time_due_ = next_time_record(now);
  }
  if (online_from_ && now - *online_from_ >= std::chrono::seconds(online_every_)) {
    // The online time banked; an hour completed pays reputation and sends the status again.
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(now - *online_from_);
    *online_from_ += secs;
    online_report(session_, ctx_, secs.count());
  }
  if (in_play()) {
    mines_moved(session_, ctx_);    // the Pickaxe matched to the map the character stands on
    shape_expired(session_, ctx_);  // a shape whose minutes ran out comes off
  }
  std::ranges::move(answers(), std::back_inserter(out));
  if (told_entry_) std::ranges::move(duels_look(now), std::back_inserter(out));
  return out;
}

std::vector<Answer> Connection::duels_look(ConnectionClock::time_point now) {
  std::vector<Answer> out;
  for (const std::string& line : prizes_) out.push_back(system_line(line));
  prizes_.clear();
  if (!ctx_.players) return out;
  const std::int64_t id = *seated_;
  const combat::ConnView v = ctx_.view(session_);
  const world::DuelStanding st{
      .here = v.enc_map && v.position
                  ? std::array<std::int64_t, 3>{*v.enc_map, static_cast<std::int64_t>(v.position->first),
                                                static_cast<std::int64_t>(v.position->second)}
                  : std::array<std::int64_t, 3>{0, 0, 0},
      .busy = registry_fight().has_value()};
  on_loop(ctx_, [&] {
    // Where the character stands, told to the hall when it moved.
    if (in_hall_ && stood_ != st) {
      stood_ = st;
      hall_->stand(id, st);
    }
    // The sentence it serves, if any.
    const double at = std::chrono::duration<double>(now.time_since_epoch()).count();
    std::ranges::move(world::serve_sentence(ctx_.characters, *ctx_.players, session_.identity, id, at),
                      std::back_inserter(out));
  });
  return out;
}

std::optional<ConnectionClock::time_point> Connection::due() const {
  std::optional<ConnectionClock::time_point> at = time_due_;
  if (mail_due_) at = at ? std::min(*at, *mail_due_) : *mail_due_;
  if (!prizes_.empty()) at = ConnectionClock::now();
  if (online_from_) {
    const ConnectionClock::time_point report = *online_from_ + std::chrono::seconds(online_every_);
    at = at ? std::min(*at, report) : report;
  }
  return at;
}

void Connection::log_off() {
  if (!seated_) return;
  const std::int64_t id = *std::exchange(seated_, std::nullopt);
  told_entry_ = false;
  seen_entry_ = false;
  time_due_.reset();
  mail_due_.reset();
  if (const auto from = std::exchange(online_from_, std::nullopt)) {
    try {
      // The log-off's timed effects struck, the online time left reported.
      const auto online = std::chrono::duration_cast<std::chrono::seconds>(ConnectionClock::now() - *from);
      logged_off(ctx_, session_.identity, id, online.count());
    } catch (const std::exception& e) {
      logger()->warn("character {}'s log-off was not written ({})", id, e.what());
    }
  }
  if (ctx_.players) left_play(id);
  if (std::exchange(in_hall_, false)) {
    prizes_.clear();
    stood_.reset();
    try {
      // A fight of the registry the character fights went on away above.
      on_loop(ctx_, [&] { hall_->leave(id); });
    } catch (const std::exception& e) {
      logger()->error("character {} could not leave the duels' hall: {}", id, e.what());
    }
  }
}

void Connection::left_play(std::int64_t id) {
  try {
    on_loop(ctx_, [&] { leave_play(ctx_, id, false); });
  } catch (const std::exception& e) {
    logger()->warn("character {} did not leave the players in play ({})", id, e.what());
  }
}

std::vector<std::int64_t> take_out_of_play(Context& ctx, OnlineAccounts& online, std::int64_t account,
                                           std::string line) {
  // Asked first: whatever its connection sends from now on is not served.
  online.cut(account, std::move(line));
  std::vector<std::int64_t> out;
  if (!ctx.players) return out;
  for (const std::int64_t id : ctx.players->all())
    if (const world::Player* p = ctx.players->find(id); p && p->account == account) out.push_back(id);
  for (const std::int64_t id : out) {
    logger()->info("character {} of account {} is taken out of play by the operator", id, account);
    try {
      leave_play(ctx, id, true);
    } catch (const std::exception& e) {
      logger()->error("character {} was not taken out of play whole ({})", id, e.what());
    }
  }
  return out;
}

}  // namespace ks2::server::serve
