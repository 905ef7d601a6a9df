#include "tools/devserver/play.h"

#include <algorithm>

#include "core/log.h"
#include "core/paced.h"
#include "proto/wire.h"
#include "rules/account/wire.h"
#include "rules/guilds/wire.h"
#include "rules/npcgate.h"
#include "rules/pets/crystals.h"
#include "rules/prison/sentence.h"
#include "rules/stats/stats.h"
#include "server/accounts/store/record.h"
#include "server/accounts/store/world_stores.h"
#include "server/combat/constants.h"
#include "server/serve/handlers/calendar.h"
#include "server/serve/handlers/events.h"
#include "server/serve/handlers/families.h"
#include "server/serve/handlers/guild_life.h"
#include "server/serve/router.h"
#include "server/world/marriages.h"
#include "server/world/presence.h"
#include "tools/devserver/chat.h"
#include "tools/devserver/mailer.h"
#include "tools/devserver/post.h"
#include "tools/devserver/titles.h"

namespace ks2::devserver {

namespace {

namespace ns = proto;
using proto::QKFrame;

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.devserver");
}

}  // namespace

Play::Play(Shared& shared, std::string peer)
    : shared_(shared),
      conv_(shared.core.serve_context([this](const server::serve::Session&) { return places_.view(); }),
            std::move(peer), shared.core.online(), shared.core.online_wait()),
      places_(shared.core, session_, ctx_.gate) {
  // The content sync serves the world's NPC file and synced tables.
  ctx_.content = &shared.world.tables();
  // The reported spots are judged on the development world's maps and walk grids.
  ctx_.maps = &shared.world.maps();
  // The fights a request row begins wait as the field's do.
  ctx_.fight_wait = shared.round_wait;
  // The log-in's account store (the one connection an account may have is the
  // conversation's hold); a character chosen on the roster is seated in the development
  // world (`enter`).
  ctx_.door.accounts = &shared.core.accounts();
  // The stores beside the character store that the request layer's rows and the entry's
  // pushes reach, and that keep a character's name.
  ctx_.stores = shared.core.call([&core = shared.core] {
    return server::accounts::NameCopies{.friends = &core.friends().store(),
                                        .guilds = &core.guilds(),
                                        .postbox = &core.postbox(),
                                        .kung_fu = &core.duels().board(),
                                        .deific = &core.deific_board()};
  });
  // The e-mail codes go to the state folder's outbox (mailer.h).
  ctx_.door.mail = outbox_mailer(shared.core.state());
  ctx_.door.entered = [this](const server::serve::Session& s) {
    if (s.character) enter(static_cast<std::uint32_t>(*s.character));
  };
  // The character sits in the duels' hall while it is in the world.
  conv_.hold_duels(&shared.core.duels());
  // The stored mailbox and the friend messages come this long after each entry, Sable's
  // first message posted before them.
  conv_.tell_mail_after(shared.mail_after, [this] {
    if (post_) post_->welcome();
  });
  // The dialogue fights the request layer's fight row starts: the world's authored ones as
  // themselves, its own below them (the guard's "Fight the dummy." and the rest) against the
  // practice pack, the watched bout as Recruit Ada's (watch.h), and the staged show of every
  // blow as the world's script the registry holds (engine_fight.h), paid as the practice pack.
  ctx_.dialogue_fight = [this](const server::serve::Session&,
                               std::int64_t id) -> std::optional<server::serve::Context::DialogueFight> {
    if (id == WATCH_FIGHT)
      return server::serve::Context::DialogueFight{.bout = [&core = shared_.core, wait = shared_.round_wait] {
        return watched_bout(core, Clock::now(), wait);
      }};
    server::serve::Context::DialogueFight as{
        .pack = id < server::combat::SCRIPTED_FIGHT_BASE ? GUARD_PACK : id,
        .background = PRACTICE_BACKGROUND,
        .ended = dialogue_ended(id, dialogue_end_)};
    // The practice fights' prize, when the server deals one: the world's Magical Crystal.
    if (shared_.crystal_after_fight) as.prize = server::serve::crystal_prize(DEV_CRYSTAL);
    if (id == STAGING_FIGHT)
      as.scripted = [&core = shared_.core, wait = shared_.round_wait](const server::serve::Session& s,
                                                                      Clock::time_point now) {
        return s.character ? staged_show(core, {s.identity, *s.character}, now, wait) : nullptr;
      };
    return as;
  };
  // The field's zones meet wild packs on the request layer's movement row, when the
  // server deals them: their end brings the purse and the pet table (`field_tick`).
  if (shared.wild_fights) {
    ctx_.wild_fight = [this](const server::serve::Session&, std::int64_t) -> server::serve::Context::WildEnd {
      return [end = wild_end_](std::uint32_t) { end->store(true); };
    };
  }
  // The duels the request layer starts wait as long for an order as the world's fights.
  shared.core.call([&] { shared.core.fights().set_round_wait(shared.round_wait); });
}

std::vector<Reply> Play::handle(const QKFrame& f, Clock::time_point now) {
  return handle(f, conv_.read(f), now);
}

std::vector<Reply> Play::handle(const QKFrame& f, const server::serve::Incoming& in, Clock::time_point now) {
  // Every line the frame makes counts for its sender.
  const core::log::Paced paced = conv_.paced();
  try {
    // The operator took the account out of play: nothing more of it is served.
    if (conv_.taken_out()) return {};
    // The frame's row and request, read once (`read`), serve the row, the scripts that
    // watch it and the choice of where it is served.
    if (session_.stage != Stage::World) return dispatch(f, in, now);
    const auto answered = [&] {
      // The answer's frames are marked as made by its hand-offs to the loop, and what other
      // players' requests left for the character goes among them as it was made: a frame
      // left before the request came goes before the answer.
      ctx_.out.made_at(0);
      std::vector<Reply> answer = dispatch(f, in, now);
      std::vector<Reply> out = server::world::in_order(std::move(answer), from_world());
      if (auto season = conv_.season_changed())
        std::ranges::move(replies({std::move(*season)}), std::back_inserter(out));
      return out;
    };
    // A request that waits for work off the loop (its row says so) is served here, each store
    // access a hand-off; every other one runs on the loop as one piece of its work, each store
    // access in it then at once.
    if (server::serve::Router::off_loop(in)) return answered();
    if (shared_.core.loop().in_loop()) return answered();  // the caller's pass settles it
    const std::size_t before = changes_routed();
    std::vector<Reply> out = shared_.core.call(answered);
    const Answered one{
        .begin = 0, .end = out.size(), .changes_before = before, .changes_after = changes_routed()};
    return settle(std::move(out), {one});
  } catch (const std::exception& e) {
    if (std::string held; server::serve::default_router().tell_dropped(session_, ctx_, held))
      logger()->warn("{} from {} did not read ({}); dropped{}", f.to_string(), session_.peer, e.what(), held);
    return {};
  }
}

std::optional<std::vector<Reply>> Play::resume() {
  try {
    std::optional<std::vector<server::serve::Answer>> resumed = conv_.resume();
    if (!resumed) return std::nullopt;
    return replies(std::move(*resumed));
  } catch (const std::exception& e) {
    logger()->warn("a parked request from {} could not go on ({}); dropped", session_.peer, e.what());
    return std::vector<Reply>{};
  }
}

std::optional<std::vector<Reply>> Play::route(const QKFrame& f, const server::serve::Incoming& in) {
  std::optional<std::vector<server::serve::Answer>> routed = conv_.route(f, in);
  if (!routed) return std::nullopt;
  std::vector<Reply> out = replies(std::move(*routed));
  // The stored status table goes with the titles (once) and a won fight's firework.
  if (f.key() == std::pair{ns::OP_STATUS_TABLE, ns::SUB_STATUS_TABLE})
    std::ranges::move(status_after_fight(), std::back_inserter(out));
  return out;
}

std::vector<Reply> Play::request_answers() {
  return replies(ctx_.out.take());
}

std::vector<Reply> Play::replies(std::vector<server::serve::Answer> answers) {
  std::vector<Reply> out;
  out.reserve(answers.size());
  for (server::serve::Answer& a : answers) out.push_back({a.op, a.sub, std::move(a.body), a.made});
  return out;
}

std::vector<Reply> Play::dispatch(const QKFrame& f, const server::serve::Incoming& in,
                                  Clock::time_point now) {
  const server::serve::Request& request = in.request;
  if (trade_) trade_->before(request);  // asked to trade, Sable comes over first
  if (auto routed = route(f, in)) {
    if (trade_) trade_->after(f.key(), *routed);  // Sable's steps on a trade with her, her accept of an ask
    return after_move(f, request, with_visitor_answer(f, std::move(*routed)), now);
  }
  // The hello, the log-in, the roster and the deletion are the request layer's rows
  // (server/serve/handlers/door.cpp, roster.cpp).
  const std::string_view name = proto::message_name(f.opcode, f.subop);
  if (std::string held; server::serve::default_router().tell_dropped(session_, ctx_, held))
    logger()->info("{} ({}) from {} is not served here or not in its turn; nothing answers it{}",
                   f.to_string(), name.empty() ? std::string_view("not a message of the protocol") : name,
                   session_.peer, held);
  return {};
}

void Play::enter(std::uint32_t id) {
  if (!desk_ || desk_->identity() != session_.identity)
    desk_ = std::make_unique<CharacterDesk>(shared_.core, session_.identity);
  const auto h = desk_->hero(id);
  if (!h) return;
  hero_ = id;
  // The saved spot is the entry's; a spot on a map the world lacks gives the spawn.
  const server::world::Spot at = shared_.world.has_map(h->map)
                                     ? server::world::Spot{h->map, h->x, h->y}
                                     : server::world::Spot{SPAWN_MAP, SPAWN_X, SPAWN_Y};
  seat(id, h->name, at);
  dialogue_end_ = std::make_shared<std::atomic<std::int64_t>>(NOT_ENDED);
  wild_end_ = std::make_shared<std::atomic<bool>>(false);
  titles_sent_ = false;
  visitor_.reset();
  trade_.reset();
  social_.reset();
  market_ = Market();
  attach_store(shared_.core, {desk_->identity(), id});
}

std::vector<Reply> Play::location(Clock::time_point now) {
  auto h = me();
  if (!h) return {};
  const auto [map, x, y] = places_.here();
  h->map = static_cast<std::uint32_t>(map);
  h->x = static_cast<std::uint32_t>(x);
  h->y = static_cast<std::uint32_t>(y);
  if (shared_.visitor_after) {
    // The account's second character leads the scripted party, with an applicant waiting.
    const auto heroes = desk_->heroes();
    const bool leads = heroes.size() > 1 && heroes[1].id == h->id;
    visitor_ = std::make_unique<Visitor>(
        Host{h->id, h->name, h->cls, h->gender, h->level, h->map, h->x, h->y, leads}, now,
        *shared_.visitor_after,
        // Her party is one of the players in play: the party rows answer the character.
        VisitorWorld{&shared_.core.players(),
                     [&core = shared_.core](const std::function<void()>& work) { core.call(work); }});
  }
  trade_ = std::make_unique<TradeDesk>(
      shared_.core, h->id, shared_.trade_after ? std::optional(now + *shared_.trade_after) : std::nullopt);
  social_ = std::make_unique<SocialDesk>(shared_.friend_after ? std::optional(now + *shared_.friend_after)
                                                              : std::nullopt);
  // The world's people go on the character's friend tabs at its first entry.
  post_ = std::make_unique<PostDesk>(shared_.core, h->id, h->name);
  social_->befriend = [this] { return post_->added_by_visitor(); };
  hook_store();
  // The entry's pushes are the request layer's (server/serve/connection.h), the stored
  // mailbox and friend messages with its tick once they are due.
  std::vector<Reply> out = replies(conv_.entered(now));
  market_.entered(shared_.core, shared_.world.stall(), h->map, h->x, h->y, now);
  std::ranges::move(tick(now), std::back_inserter(out));
  return out;
}

std::vector<Reply> Play::field_tick() {
  std::vector<Reply> out;
  // The registry's waits run on the world's own timer (server/serve/world_jobs.h); what
  // they leave for the character is taken with its other frames.
  // A wild fight the movement row started has ended, settled into the store.
  const bool ended = wild_end_->exchange(false);
  // A dialogue fight the request layer's row started has ended: its end mode is in.
  const std::int64_t dialogue_end = dialogue_end_->exchange(NOT_ENDED);
  if (ended || dialogue_end != NOT_ENDED) {
    // The fight's end, left for the character by the registry, goes first.
    out = from_world();
    // The settlement wrote the gold and the battle pet's growth to the store.
    std::ranges::move(replies(conv_.fight_settled()), std::back_inserter(out));
    if (dialogue_end != NOT_ENDED)
      std::ranges::move(dialogue_fight_over(static_cast<std::uint32_t>(dialogue_end)),
                        std::back_inserter(out));
  }
  return out;
}

std::optional<Hero> Play::me() {
  return hero_ && desk_ ? desk_->hero(*hero_) : std::nullopt;
}

std::vector<Reply> Play::after_move(const QKFrame& f, const server::serve::Request& request,
                                    std::vector<Reply> out, Clock::time_point now) {
  if (session_.stage != Stage::World || !hero_) return out;
  const auto key = f.key();
  if (key == std::pair{ns::OP_WORLD, ns::SUB_LOCATION_REQUEST} && !out.empty()) {
    std::ranges::move(location(now), std::back_inserter(out));
  } else if (const auto* browse = std::get_if<server::serve::StallBrowse>(&request)) {
    market_.browsed(browse->seller, now);  // Marlo's script watches her stall browsed
  } else if (key == std::pair{ns::OP_WORLD, ns::SUB_LOCATION_SAVE}) {
    keep_talk();  // walked out of the NPC's reach
  } else if (key == std::pair{ns::OP_QUEST, ns::SUB_TALK}) {
    keep_talk();  // the NPC's company (company.h)
    const WorldNpc* npc =
        session_.talk ? shared_.world.npc(static_cast<std::uint32_t>(*session_.talk)) : nullptr;
    const auto* talk = std::get_if<server::serve::NpcTalk>(&request);
    if (npc && npc->hints && talk && talk->npc == *session_.talk)
      std::ranges::move(zadud_hint(shared_.core, *hero_), std::back_inserter(out));
  }
  return out;
}

std::vector<Reply> Play::status() {
  // The table itself is the request layer's, from the store; the titles go with the first.
  if (std::exchange(titles_sent_, true)) return {};
  return titles();
}

std::vector<Reply> Play::titles() {
  if (!stored_) return {};
  auto& core = stored_->core();
  auto t = core.call([&] { return stored_titles(core.characters(), stored_->who()); });
  return t ? one(t->opcode, t->subop, std::move(t->body)) : std::vector<Reply>{};
}

std::vector<Reply> Play::tick(Clock::time_point now) {
  try {
    return ticked(now);
  } catch (const std::exception& e) {
    logger()->warn("the conversation's waits did not run ({}); tried again at the next tick", e.what());
    return {};
  }
}

std::vector<Reply> Play::ticked(Clock::time_point now) {
  ctx_.out.made_at(0);
  std::vector<Reply> out;
  // The rest reaches the stores and the players in play at nearly every step: it runs on the
  // loop as one piece of its work (each store access in it then runs at once), one hand-off a
  // tick rather than one a step.
  // What other players' requests left for the character goes among the pass's frames as it
  // was made (taken in the same hand-off, after them).
  std::vector<Reply> waiting;
  std::vector<Reply> passed = shared_.core.call([&] {
    std::vector<Reply> on_loop = ticked_on_loop(now);
    waiting = from_world();
    return on_loop;
  });
  std::ranges::move(passed, std::back_inserter(out));
  return server::world::in_order(std::move(out), std::move(waiting));
}

std::vector<Reply> Play::ticked_on_loop(Clock::time_point now) {
  std::vector<Reply> out = field_tick();
  if (visitor_) std::ranges::move(visitor_->tick(now), std::back_inserter(out));
  if (trade_) std::ranges::move(trade_->tick(now), std::back_inserter(out));
  std::ranges::move(market_.tick(shared_.core, now), std::back_inserter(out));
  if (social_) std::ranges::move(social_->tick(now), std::back_inserter(out));
  // The conversation's own clock: the mailbox after the entry, the time record, the online
  // time, the Pickaxe, the shapes, the duels' hall and the sentence.
  std::ranges::move(replies(conv_.tick(now)), std::back_inserter(out));
  return out;
}

Play::~Play() {
  conv_.log_off();
}

void Play::keep_talk() {
  const auto npc = places_.talking_to();
  if (const auto seated = conv_.seated())
    shared_.core.call([&] { shared_.core.company().talked(*seated, npc); });
}

void Play::seat(std::int64_t character, std::string name, server::world::Spot at) {
  conv_.seat({.character = character,
              .account = session_.account.value_or(0),
              .name = std::move(name),
              .spot = at,
              .moved_at = shared_.core.loop().clock().now()});
}

std::vector<Reply> Play::from_world() {
  const std::optional<std::int64_t> seated = conv_.seated();
  if (!seated) return {};
  return replies_of(shared_.core.call([&] {
    // A batch stays whole only for a sender that reads it out itself (`share_world_bodies`).
    return conv_.take_waiting(share_world_);
  }));
}

std::vector<Reply> Play::waiting() {
  return replies_of(conv_.waiting(share_world_));
}

std::vector<Reply> Play::replies_of(std::vector<server::world::Push> taken) const {
  const std::optional<std::int64_t> seated = conv_.seated();
  if (!seated) return {};
  std::vector<Reply> out;
  out.reserve(taken.size());
  for (server::world::Push& p : taken) {
    if (p.batch) {
      out.push_back(
          {.opcode = p.op, .subop = p.sub, .made = p.made, .batch = std::move(p.batch), .to = *seated});
    } else if (share_world_ && p.body.is_shared()) {
      out.push_back({p.op, p.sub, {}, p.made, std::move(p.body)});
    } else {
      out.push_back({p.op, p.sub, std::move(p.body), p.made});
    }
    out.back().waiting = true;
  }
  return out;
}

std::optional<Clock::time_point> Play::due() const {
  // Several of the waits are read on the loop: one hand-off for all of them.
  return shared_.core.call([&] {
    std::optional<Clock::time_point> at;
    if (const auto v = visitor_ ? visitor_->due() : std::nullopt) at = at ? std::min(*at, *v) : *v;
    if (const auto t = trade_ ? trade_->due() : std::nullopt) at = at ? std::min(*at, *t) : *t;
    if (const auto t = social_ ? social_->due() : std::nullopt) at = at ? std::min(*at, *t) : *t;
    if (const auto c = conv_.due()) at = at ? std::min(*at, *c) : *c;
    if (const auto m = market_.due()) at = at ? std::min(*at, *m) : *m;
    return at;
  });
}

}  // namespace ks2::devserver
