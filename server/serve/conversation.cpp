#include "server/serve/conversation.h"

#include <utility>

#include "core/log.h"
#include "server/serve/handlers/calendar.h"
#include "server/serve/handlers/events.h"
#include "server/serve/handlers/families.h"
#include "server/serve/router.h"
#include "server/world/friends.h"
#include "server/world/marriages.h"
#include "server/world/presence.h"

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
    ctx.loop_call([&] { std::forward<F>(f)(); });
  } else {
    std::optional<R> r;
    ctx.loop_call([&] { r.emplace(std::forward<F>(f)()); });
    return std::move(*r);
  }
}

ConversationClock::time_point next_time_record(ConversationClock::time_point now) {
  return now + std::chrono::duration_cast<ConversationClock::duration>(
                   std::chrono::duration<double>(seconds_to_time_record()));
}

}  // namespace

Conversation::Conversation(Context ctx, std::string peer, OnlineAccounts& online,
                           std::chrono::milliseconds online_wait)
    : ctx_(std::move(ctx)), online_(online), online_wait_(online_wait) {
  session_.peer = std::move(peer);
  ctx_.door.hold = [this](std::int64_t account) { return hold(account); };
}

Conversation::~Conversation() {
  log_off();
}

bool Conversation::hold(std::int64_t account) {
  hold_.reset();
  hold_ = online_.take(account, online_wait_);
  return hold_.has_value();
}

std::optional<std::vector<Answer>> Conversation::route(const proto::QKFrame& f) {
  return route(f, default_router().read(f));
}

std::optional<std::vector<Answer>> Conversation::route(const proto::QKFrame& f, const Request& request) {
  session_.fight = registry_fight();
  ctx_.out.take();
  // A change served as one piece of the loop's work is kept as it stood before: the pass
  // whose record cannot be written puts it back, and its answer becomes the refusal.
  const Row* row = default_router().find(f.opcode, f.subop);
  std::optional<std::uint64_t> ticket;
  // (While the store takes no writes the router refuses it before anything changes.)
  if (row && row->changes && !row->off_loop && session_.stage == Stage::World && !session_.identity.empty() &&
      ctx_.characters.writable())
    ticket = on_loop(ctx_, [&] { return ctx_.characters.keep_before(session_.identity); });
  if (default_router().dispatch(session_, ctx_, f, request) == Routed::NO_ROW) return std::nullopt;
  if (ctx_.out.take_close()) closing_ = true;
  std::vector<Answer> out = answers();
  if (ticket && *ticket != 0) {
    ++changes_routed_;
    unconfirmed_.push_back(
        {*ticket, row->refuse ? row->refuse(Routed::UNSERVED, request) : std::vector<Answer>{}});
  }
  return out;
}

std::vector<std::optional<std::vector<Answer>>> Conversation::confirm() {
  std::vector<std::optional<std::vector<Answer>>> out;
  out.reserve(unconfirmed_.size());
  for (Unconfirmed& u : unconfirmed_) {
    if (ctx_.characters.undone(u.ticket)) {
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

std::vector<Answer> Conversation::answers() {
  return ctx_.out.take();
}

void Conversation::seat(world::Player p) {
  log_off();
  if (!ctx_.players) return;
  on_loop(ctx_, [&] {
    world::Players& players = *ctx_.players;
    // The character's friends in play see it come (a second connection of it is no news).
    if (players.enter(p) && ctx_.stores.friends)
      world::friends::tell_related({ctx_.characters, *ctx_.stores.friends, players}, p.character, p.name,
                                   true);
  });
  seated_ = p.character;
}

bool Conversation::in_play() const {
  if (!seated_ || !ctx_.players) return false;
  return on_loop(ctx_, [&] { return ctx_.players->in_play(*seated_); });
}

std::optional<std::int64_t> Conversation::registry_fight() const {
  if (!seated_ || !ctx_.players) return std::nullopt;
  return on_loop(ctx_, [&]() -> std::optional<std::int64_t> {
    const world::Player* p = ctx_.players->find(*seated_);
    return p ? p->fight : std::nullopt;
  });
}

std::vector<world::Push> Conversation::take_waiting(bool batched) {
  if (!seated_ || !ctx_.players) return {};
  return on_loop(ctx_, [&] {
    // The maps' presence records are flushed by the world's own timer (world_jobs.h).
    world::Players& players = *ctx_.players;
    return batched ? players.take_batched(*seated_) : players.take(*seated_);
  });
}

std::vector<Answer> Conversation::entered(ConversationClock::time_point now, bool first) {
  if (!seated_) return {};
  std::vector<Answer> out;
  if (ctx_.stores.friends && ctx_.players) {
    // The spouse, and the wedding celebrated now.
    out = on_loop(ctx_, [&] {
      return world::marriages::entry({ctx_.characters, *ctx_.stores.friends, *ctx_.players, ctx_.clock.now()},
                                     *seated_);
    });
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
  told_entry_ = true;
  for (Answer& a : answers()) out.push_back(std::move(a));
  return out;
}

std::vector<Answer> Conversation::post() {
  ctx_.out.take();
  post_entry(session_, ctx_);
  return answers();
}

std::vector<Answer> Conversation::tick(ConversationClock::time_point now) {
  if (!seated_) return {};
  ctx_.out.take();
  // The event spawns of the character's map, left among the players in play.
  if (told_entry_) spawns_look(session_, ctx_);
  if (time_due_ && now >= *time_due_) {
    time_told(session_, ctx_);  // the time record again on the hour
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
  return answers();
}

std::optional<ConversationClock::time_point> Conversation::due() const {
  std::optional<ConversationClock::time_point> at = time_due_;
  if (online_from_) {
    const ConversationClock::time_point report = *online_from_ + std::chrono::seconds(online_every_);
    at = at ? std::min(*at, report) : report;
  }
  return at;
}

void Conversation::log_off() {
  if (!seated_) return;
  const std::int64_t id = *std::exchange(seated_, std::nullopt);
  told_entry_ = false;
  time_due_.reset();
  if (const auto from = std::exchange(online_from_, std::nullopt)) {
    try {
      // The log-off's timed effects struck, the online time left reported.
      const auto online = std::chrono::duration_cast<std::chrono::seconds>(ConversationClock::now() - *from);
      logged_off(ctx_, session_.identity, id, online.count());
    } catch (const std::exception& e) {
      logger()->warn("character {}'s log-off was not written ({})", id, e.what());
    }
  }
  if (!ctx_.players) return;
  try {
    on_loop(ctx_, [&] {
      world::Players& players = *ctx_.players;
      const world::Player* p = players.find(id);
      const std::int64_t told = p ? p->told_map : 0;
      // Its war seat goes with it: kept, so that only its own copy of the battleground hears.
      const std::optional<world::WarSeat> seat = p ? p->war : std::nullopt;
      if (ctx_.fights) ctx_.fights->drop(id);  // a fight a request row began is fought on away
      // Its party left (a leader's taken apart): the members' flags told afresh on their maps.
      party_left_play(ctx_, id, [&] {
        const world::Player* q = players.find(id);
        const std::string name = q ? q->name : std::string();
        if (players.leave(id) && ctx_.stores.friends)
          world::friends::tell_related({ctx_.characters, *ctx_.stores.friends, players}, id, name, false);
      });
      world::presence::logged_off(players, id, told, seat);  // the others see it gone
    });
  } catch (const std::exception& e) {
    logger()->warn("character {} did not leave the players in play ({})", id, e.what());
  }
}

}  // namespace ks2::server::serve
