// The world's events with server rules, each worked by the character store's own operation
// on the stored character and answered from what the record then holds:
// - a redeem at a pool of the world's pool file (0x04/0x3B) at a clerk that offers that
//   pool, by `accounts/redeem`'s try (a "daily" pool is the Daily Blessings' claim of
//   `accounts/claims`): its answer, the bag when stacks landed, the gold, and the mentor
//   record with the Redeem Points left;
// - a stake at a gambler (0x07/0x4A) that offers it, and the reveal box's claim (0x07/0x49)
//   of a stake or of a Revude Ticket's slot, on `accounts/gambles`;
// - a God's Chest, a Sealed Box or a Gold Box opened, a Revude Ticket opened, a Rumor
//   Scroll given to the Messenger (one he already spreads kept, with his word on how it
//   stands), the Honor Fragments combined into the Honor Flag and the
//   flag offered at the Deific quest's NPC for the week's Deific points, all riding the
//   item use (items.cpp) into `event_use`;
// - a listener's vote on a rumour (0x04/0x44), counted only at that
//   listener talked to in reach, on `accounts/rumors`: the spreader in play is told when a
//   vote makes its rumour believed, a believed vanity rumour gives its title at once and is
//   announced to everyone in play; before each list, and by the world's clock whoever acts
//   (`rumor_sweep`), the rumours past their hour are struck, each spreader in play told;
//   after a give, a vote or a strike every other character in play is pushed its lists as
//   they then stand;
// - an event request (0x03/0x72): entering an event the calendar has open puts the
//   character at its arrival spot; entering an on-demand event (the Gold Mine), only as the
//   NPC talked to in reach offers it, begins the character's own trip there
//   (server/world/spawns): it is put at the arrival spot and pushed its chests; opening or
//   closing one is a game master's, refused to anyone else; every request is answered with
//   the event state as the calendar has it;
// - the calendar's line ahead of an opening, told to everyone in play once (`event_heralds`).
// A refusal is the operation's own, on the wire where its answer has one; nothing moved.
#include "server/serve/handlers/events.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "core/bytes.h"
#include "core/error.h"
#include "core/log.h"
#include "proto/messages.h"
#include "proto/place.h"
#include "proto/requests/bag.h"
#include "proto/requests/world.h"
#include "rules/chat/chat.h"
#include "rules/common/table_value.h"
#include "rules/deific/board.h"
#include "rules/deific/rounds.h"
#include "rules/events/calendar.h"
#include "rules/events/lottery.h"
#include "rules/events/placement.h"
#include "rules/events/table.h"
#include "rules/events/timed.h"
#include "rules/events/wire.h"
#include "rules/items/bag.h"
#include "rules/items/chests.h"
#include "rules/items/containers.h"
#include "rules/items/grants.h"
#include "rules/mentor/pact.h"
#include "rules/mentor/pools.h"
#include "rules/prison/sentence.h"
#include "rules/quests/definitions.h"
#include "rules/rumors/rumors.h"
#include "rules/rumors/wire.h"
#include "server/accounts/bag/bag.h"
#include "server/accounts/bag/item_uses.h"
#include "server/accounts/character/rumors.h"
#include "server/accounts/character/sentences.h"
#include "server/accounts/prizes/chests.h"
#include "server/accounts/prizes/gambles.h"
#include "server/accounts/prizes/redeem.h"
#include "server/accounts/quests/deific_items.h"
#include "server/accounts/store/record.h"
#include "server/accounts/store/services.h"
#include "server/serve/handlers/bag.h"
#include "server/serve/handlers/common.h"
#include "server/serve/handlers/families.h"
#include "server/talkgate.h"
#include "server/world/chat.h"
#include "server/world/spawns.h"

namespace ks2::server::serve {

namespace {

namespace ns = proto;
namespace rq = proto::requests;
namespace sa = accounts;
namespace ev = rules::events;
namespace items = rules::items;
namespace mentor = rules::mentor;
namespace rumor = rules::rumors;
namespace rq = proto::requests;
using core::Json;

Answer lottery_answer(std::int64_t slot, std::int64_t tier, const std::vector<std::int64_t>& faces,
                      std::string_view label) {
  return {ns::OP_STATUS, ns::SUB_LOTTERY_RESULT, ev::lottery_body(slot, tier, faces, label)};
}

bool gold_box(std::int64_t type) {
  return std::ranges::find(items::GOLD_BOXES, type) != items::GOLD_BOXES.end();
}

// ---- the rumours

// The rumour list with `code` and the own rumours of character `id`; its listener's rows
// from `pool` when given. Inside the loop.
std::vector<Answer> rumor_lists(sa::CharacterStore& store, std::int64_t id, std::uint32_t code,
                                const sa::RumorPool* pool = nullptr) {
  std::vector<std::tuple<std::int64_t, std::int64_t, std::string>> rows;
  for (const sa::Hearable& h : sa::hearable_rumors(store, id, std::nullopt, pool))
    rows.emplace_back(h.spreader, h.item, h.name);
  std::vector<std::tuple<std::int64_t, std::int64_t, std::int64_t>> mine;
  const auto found = store.find_character_by_id(Json(id));
  const Json* held = found ? sa::field(found->record, "rumors") : nullptr;
  for (const rumor::Standing& r : rumor::standing_rows(held ? *held : Json())) {
    mine.emplace_back(r.item, r.believers, r.needed);
  }
  return {{rumor::OP_NPC_DIALOG, rumor::SUB_RUMORS, rumor::body(code, rows)},
          {rumor::OP_NPC_DIALOG, rumor::SUB_RUMORS_MINE, rumor::mine_body(mine)}};
}

// Tells the spreader `id`, when in play, of its rumour's `code` with its next pushes; it
// joins `told`. Inside the loop.
void tell_spreader(Context& ctx, std::int64_t id, std::uint32_t code, std::vector<std::int64_t>& told) {
  if (!ctx.players || !ctx.players->in_play(id)) return;
  for (Answer& a : rumor_lists(ctx.characters, id, code)) ctx.players->push(id, std::move(a));
  told.push_back(id);
}

// The rumours changed: every character in play but those in `told` (told already) is
// pushed its lists as they now stand, all from one pool. Inside the loop.
void tell_the_rest(Context& ctx, const std::vector<std::int64_t>& told) {
  if (!ctx.players) return;
  const sa::RumorPool pool = sa::rumor_pool(ctx.characters);
  for (const std::int64_t id : ctx.players->all()) {
    if (std::ranges::find(told, id) != told.end()) continue;
    for (Answer& a : rumor_lists(ctx.characters, id, rumor::CODE_LIST, &pool))
      ctx.players->push(id, std::move(a));
  }
}

// Strikes the unbelieved rumours past their hour, each spreader in play told (it joins
// `told`): whether one was struck. Inside the loop.
bool strike_lapsed(Context& ctx, std::vector<std::int64_t>& told) {
  bool struck = false;
  for (const auto& [spreader, item] : sa::expire_rumors(ctx.characters)) {
    serve_log()->info("rumour {} of character {} died down unbelieved", item, spreader);
    tell_spreader(ctx, spreader, rumor::CODE_EXPIRED, told);
    struck = true;
  }
  return struck;
}

// The rumour lists of the session's character with `code`, the unbelieved rumours past
// their hour struck first (each spreader in play told). When the rumours changed
// (`changed`, or one struck) everyone else in play but `told` is pushed its lists too.
// Inside the loop.
std::vector<Answer> rumors_now(const Session& s, Context& ctx, std::uint32_t code, bool changed = false,
                               std::vector<std::int64_t> told = {}) {
  told.push_back(*s.character);
  if (strike_lapsed(ctx, told)) changed = true;
  if (changed) tell_the_rest(ctx, told);
  return rumor_lists(ctx.characters, *s.character, code);
}

// The Messenger's word on the session character's standing rumour of `item`, to it alone;
// nothing for a record that does not read (logged). Inside the loop.
std::optional<Answer> messenger_word(sa::CharacterStore& store, const Session& s, std::int64_t item) {
  const Json* c = store.record(s.identity, *s.character);
  const Json* held = c ? sa::field(*c, "rumors") : nullptr;
  const Json* rec = held && held->is_object() ? sa::field(*held, std::to_string(item)) : nullptr;
  try {
    const std::string word = rumor::standing_line(item, rec ? *rec : Json::object(), store.now());
    serve_log()->info("the Messenger to character {}: {}", *s.character, word);
    return system_line(word);
  } catch (const core::Error& e) {
    serve_log()->warn("rumour {} of character {} does not read, the Messenger says nothing of it: {}", item,
                      *s.character, e.what());
    return std::nullopt;
  }
}

void spread(Session& s, Context& ctx, std::int64_t slot, std::int64_t item, std::int64_t target) {
  if (target != rumor::MESSENGER_NPC || talking_to(s, ctx) != target) {
    serve_log()->info(
        "rumour scroll {} of character {} refused: the Messenger (NPC {}) is not the one talked to in reach",
        item, *s.character, rumor::MESSENGER_NPC);
    return ctx.out.send(bag_refusal_line(ONLY_THE_MESSENGER));
  }
  std::vector<Answer> out = ctx.call([&] {
    const std::uint32_t code = sa::spread_rumor(ctx.characters, s.identity, *s.character, slot, item);
    serve_log()->info("rumour scroll {} of character {} given to the Messenger: code {}", item, *s.character,
                      code);
    std::vector<Answer> a = rumors_now(s, ctx, code, code == rumor::CODE_SPREAD);
    if (code == rumor::CODE_SPREAD)
      for (Answer& b : stored_bag(ctx.characters, s)) a.push_back(std::move(b));
    if (code == rumor::CODE_ALREADY)
      if (auto word = messenger_word(ctx.characters, s, item)) a.push_back(std::move(*word));
    return a;
  });
  ctx.out.send(std::move(out));
}

void vote(Session& s, Context& ctx, const rumor::Vote& v) {
  if (v.action != rumor::ACTION_VOTE) return;
  const std::int64_t npc = v.npc;
  const bool listener = std::ranges::find(rumor::LISTENERS, npc) != rumor::LISTENERS.end();
  if (!listener || talking_to(s, ctx) != npc) {
    serve_log()->info("a vote on rumour {} of character {} refused: NPC {} is no listener talked to in reach",
                      v.item, v.char_id, npc);
    return ctx.out.send(ctx.call([&] { return rumors_now(s, ctx, rumor::CODE_LIST); }));
  }
  std::vector<Answer> out = ctx.call([&] {
    const auto [code, believed] = sa::hear_rumor(ctx.characters, *s.character, v.char_id, v.item, v.believe);
    serve_log()->info("character {} {} rumour {} of character {}: code {}{}", *s.character,
                      v.believe ? "believes" : "doubts", v.item, v.char_id, code,
                      believed ? ", and it is believed now" : "");
    std::vector<std::int64_t> told;
    if (believed) {
      // The vote that made it come true is told to the spreader; a vanity rumour comes
      // true at once, heard by everyone in play.
      tell_spreader(ctx, v.char_id, rumor::CODE_BELIEVED, told);
      if (const auto name = sa::vanity_come_true(ctx.characters, v.char_id, v.item)) {
        const std::string line = rumor::came_line(v.item, *name);
        if (ctx.players) ctx.players->push_all(system_line(line));
        serve_log()->info("announced to every character in play: {}", line);
      }
    }
    return rumors_now(s, ctx, code, code == rumor::CODE_VOTED, std::move(told));
  });
  ctx.out.send(std::move(out));
}

// ---- the containers and the ticket

void open_container(Session& s, Context& ctx, std::int64_t slot, std::int64_t type, std::int64_t pick) {
  struct Opened {
    std::optional<std::string> refusal;
    std::vector<Answer> out;
  };
  Opened o = ctx.call([&] {
    Opened o;
    auto& store = ctx.characters;
    if (type == items::GODS_CHEST)
      o.refusal = sa::open_gods_chest(store, s.identity, *s.character, slot, &ctx.random, pick).refusal;
    else if (type == items::SEALED_BOX) {
      sa::BoxOpened opened = sa::open_sealed_box(store, s.identity, *s.character, slot, &ctx.random);
      o.refusal = std::move(opened.refusal);
      // A rare prize is told to everyone in play, as a quest's rare find is.
      if (!o.refusal && !opened.rare.empty() && ctx.players) {
        const Json* c = store.record(s.identity, *s.character);
        Json rare = Json::array();
        for (const auto& [item, qty] : opened.rare) rare.push_back(Json::array({item, qty}));
        for (const std::string& line :
             world::chat::rare_prize_lines(c ? sa::text_field(*c, "name") : std::string(), rare)) {
          ctx.players->push_all(world::chat::system_line(line));
          serve_log()->info("announced to every character in play: {}", line);
        }
      }
    } else
      o.refusal = sa::open_gold_box(store, s.identity, *s.character, slot, &ctx.random).first;
    if (o.refusal) return o;
    const Json* c = store.record(s.identity, *s.character);
    const Json* after = c ? sa::bag_entry(*c, slot) : nullptr;
    const std::int64_t left =
        after && sa::number_at(*after, "type") == type ? sa::number_at(*after, "qty") : 0;
    // The container's slot first, as every use is answered; then the bag with what landed.
    const core::Bytes record =
        left > 0 ? items::occupancy_record(slot, type, left) : items::empty_record(slot);
    o.out.push_back({ns::OP_STATUS, ns::SUB_INVENTORY_DELTA, items::occupancy_frame_body({&record, 1})});
    for (Answer& a : stored_bag(store, s)) o.out.push_back(std::move(a));
    return o;
  });
  if (o.refusal) {
    serve_log()->info("opening item {} in slot {} by character {} refused: {}", type, slot, *s.character,
                      *o.refusal);
    return ctx.out.send(bag_refusal_line(*o.refusal));
  }
  serve_log()->info("character {} opened item {} in slot {}", *s.character, type, slot);
  ctx.out.send(std::move(o.out));
}

void open_ticket(Session& s, Context& ctx, std::int64_t slot) {
  const sa::TicketRoll r = ctx.call([&] {
    return sa::open_ticket(ctx.characters, s.identity, *s.character, slot, ctx.clock.now(), &ctx.random);
  });
  if (r.refusal) {
    serve_log()->info("ticket in slot {} of character {} refused: {}", slot, *s.character, *r.refusal);
    return ctx.out.send(lottery_answer(slot, ev::LOTTERY_REFUSED, {}, *r.refusal));
  }
  if (r.again) serve_log()->info("ticket in slot {} of character {} opened again", slot, *s.character);
  ctx.out.send(lottery_answer(slot, r.tier, r.faces, r.label));
}

// ---- the Honor Flag

bool honor_piece(std::int64_t type) {
  return type == items::HONOR_FLAG ||
         std::ranges::find(items::HONOR_FRAGMENTS, type) != items::HONOR_FRAGMENTS.end();
}

// The NPC that takes the Honor Flag: the Deific quest's own (0 when the quest names none).
std::int64_t deific_npc() {
  const auto quest = rules::quests::quest_def(rules::deific::QUEST_ID);
  return quest ? rules::deific::talk_npc(&*quest, nullptr) : 0;
}

// Whether the character talks in reach to the Deific quest's NPC, which alone takes the
// fragments and the flag; logs a refusal.
bool at_deific_npc(const Session& s, const Context& ctx, std::string_view what) {
  const std::int64_t npc = deific_npc();
  if (npc != 0 && talking_to(s, ctx) == npc) return true;
  serve_log()->info("{} of character {} refused: NPC {} is not the one talked to in reach", what,
                    *s.character, npc);
  return false;
}

// A fragment used at the Deific quest's NPC: the four combined into the flag.
void combine_fragments(Session& s, Context& ctx) {
  if (!at_deific_npc(s, ctx, "the Honor Fragments"))
    return ctx.out.send(bag_refusal_line(ONLY_THE_DEIFIC_NPC));
  const auto [made, bag] = ctx.call([&] {
    const std::string_view r = sa::combine_honor(ctx.characters, s.identity, *s.character);
    return std::pair{std::string(r), r == "ok" ? stored_bag(ctx.characters, s) : std::vector<Answer>{}};
  });
  serve_log()->info("character {} combines the Honor Fragments: {}", *s.character, made);
  if (made == "missing") return ctx.out.send(bag_refusal_line(HONOR_FRAGMENTS_MISSING));
  if (made == "full") return ctx.out.send(bag_refusal_line(sa::REFUSE_NO_ROOM));
  ctx.out.send(bag);
}

// The flag offered at the Deific quest's NPC: the week's points told,
// the bag and the board as they stand.
void offer_flag(Session& s, Context& ctx) {
  if (!at_deific_npc(s, ctx, "the Honor Flag")) return ctx.out.send(bag_refusal_line(ONLY_THE_DEIFIC_NPC));
  if (!ctx.stores.deific) {
    serve_log()->error("the Honor Flag of character {} refused: this server keeps no Deific board",
                       *s.character);
    return ctx.out.send(bag_refusal_line(sa::REFUSE_NO_USE));
  }
  std::optional<std::vector<Answer>> out = ctx.call([&]() -> std::optional<std::vector<Answer>> {
    const auto total = sa::offer_honor_flag(ctx.characters, *ctx.stores.deific, s.identity, *s.character);
    if (!total) return std::nullopt;
    std::vector<Answer> a = stored_bag(ctx.characters, s);
    a.push_back(system_line(fmt::format("You offer the Honor Flag: {} Deific points this week.", *total)));
    a.push_back({ns::OP_WORLD, ns::SUB_DEIFIC_BOARD, ctx.stores.deific->body(*s.character, ctx.clock.now())});
    return a;
  });
  if (!out && !ctx.characters.writable()) {
    serve_log()->info("the Honor Flag of character {} refused: its offering could not be saved",
                      *s.character);
    return ctx.out.send(bag_refusal_line(NOT_KEPT_LINE));
  }
  if (!out) {
    serve_log()->info("the Honor Flag of character {} refused: no flag to take from the bag", *s.character);
    return ctx.out.send(bag_refusal_line(sa::REFUSE_NO_USE));
  }
  ctx.out.send(std::move(*out));
}

// ---- the gamblers and the reveal box

void gamble(Session& s, Context& ctx, const rq::Gamble& q) {
  const std::int64_t stake = q.stake;
  struct Done {
    sa::Staked staked;
    std::vector<Answer> gold;
  };
  Done d = ctx.call([&] {
    Done d;
    d.staked = sa::stake_gamble(ctx.characters, s.identity, *s.character, stake, &ctx.random);
    d.gold = stored_gold(ctx.characters, s);
    return d;
  });
  const sa::Staked& st = d.staked;
  if (st.earlier > 0)
    core::log::audit(serve_log())
        ->info("character {}: an unclaimed gamble's {} gold paid", *s.character, st.earlier);
  if (st.refusal) {
    serve_log()->info("a stake of {} by character {} refused: {}", stake, *s.character, *st.refusal);
    ctx.out.send(lottery_answer(ev::GAMBLE_SLOT, ev::LOTTERY_REFUSED, {}, *st.refusal));
  } else {
    const std::string label = st.payout > 0 ? fmt::format("{} gold", st.payout) : std::string();
    ctx.out.send(lottery_answer(ev::GAMBLE_SLOT, st.tier, st.grid, label));
  }
  ctx.out.send(std::move(d.gold));
}

void claim(Session& s, Context& ctx, const rq::PrizeClaim& q) {
  const std::int64_t slot = q.slot;
  if (slot == ev::GAMBLE_SLOT) {
    const auto [paid, gold] = ctx.call([&] {
      const std::int64_t p = sa::claim_gamble(ctx.characters, s.identity, *s.character);
      return std::pair{p, stored_gold(ctx.characters, s)};
    });
    if (paid <= 0) {
      serve_log()->info("a gamble's claim by character {}: nothing is held for it", *s.character);
      return;
    }
    core::log::audit(serve_log())->info("a gamble's claim by character {}: {} gold paid", *s.character, paid);
    return ctx.out.send(gold);
  }
  struct Done {
    sa::TicketClaim claimed;
    std::vector<Answer> out;
  };
  Done d = ctx.call([&] {
    Done d;
    d.claimed = sa::claim_ticket(ctx.characters, s.identity, *s.character, slot);
    if (d.claimed.paid) {
      d.out = stored_bag(ctx.characters, s);
      for (Answer& a : stored_gold(ctx.characters, s)) d.out.push_back(std::move(a));
    }
    return d;
  });
  if (d.claimed.refusal) {
    serve_log()->info("the claim of the ticket in slot {} of character {} refused: {}", slot, *s.character,
                      *d.claimed.refusal);
    return ctx.out.send(bag_refusal_line(*d.claimed.refusal));
  }
  if (!d.claimed.paid) {
    serve_log()->info("a claim of slot {} by character {}: no opened ticket is held there", slot,
                      *s.character);
    return;
  }
  ctx.out.send(std::move(d.out));
}

// ---- the redeem

// The pool a redeem names: the name field up to its first zero.
void redeem(Session& s, Context& ctx, const std::pair<std::string, std::uint32_t>& request) {
  const std::string& pool = request.first;
  const std::uint32_t amount = request.second;
  // A pool the pool file lacks is the try's own refusal (REDEEM_NO_POOL), answered as any.
  if (!mentor::pool(pool))
    serve_log()->info("a redeem at \"{}\" by character {}: the pool file holds no such pool", pool,
                      *s.character);
  std::vector<Answer> out = ctx.call([&] {
    auto& store = ctx.characters;
    const sa::RedeemResult r = sa::redeem_roll(store, s.identity, *s.character, pool, amount);
    serve_log()->info(
        "redeem at \"{}\" by character {}: reason {} ({}), prize {} of kind {}", pool, *s.character, r.reason,
        r.reason < mentor::REDEEM_REASONS.size() ? mentor::REDEEM_REASONS[r.reason] : "?", r.prize, r.kind);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> stacks;
    for (const auto& [type, qty] : r.stacks) stacks.emplace_back(word(type), word(qty));
    std::vector<Answer> a{{ns::OP_QUEST, ns::SUB_REDEEM_ACK,
                           mentor::redeem_ack_body(r.reason, r.kind, r.prize, r.points_left, stacks)}};
    if (!r.stacks.empty())
      for (Answer& b : stored_bag(store, s)) a.push_back(std::move(b));
    if (r.reason == mentor::REDEEM_OK)
      for (Answer& b : stored_gold(store, s)) a.push_back(std::move(b));
    // The mentor record tells the Redeem Points left.
    if (const Json* c = store.record(s.identity, *s.character)) {
      const Json record = *c;  // the Disciples' look-ups may move the live records
      const auto level_of = [&store](std::int64_t id) -> std::optional<std::int64_t> {
        const auto hit = store.find_character_by_id(Json(id));
        if (!hit) return std::nullopt;
        return sa::int_field(hit->record, "level", 1);
      };
      a.push_back({ns::OP_QUEST, ns::SUB_MENTOR_STATE, mentor::state_body(record, level_of)});
    }
    return a;
  });
  ctx.out.send(std::move(out));
}

// ---- an event request

// Where the character is set down, told as the location push.
Answer set_down(const world::Spot& at) {
  return {ns::OP_WORLD, ns::SUB_LOCATION_STATE, proto::place_body(at.map, at.x, at.y)};
}

// The enter of an on-demand event: the character's trip begins where the NPC it talks to
// offers it.
void begin_trip(Session& s, Context& ctx, const Json& spec, double now) {
  const std::string key = ev::text_of(core::member(spec, "key"));
  if (!ctx.gate.allowed(ctx.view(s), rules::npcgate::Offer("event_enter", {key}))) {
    serve_log()->info(
        "character {} may not begin a trip of event \"{}\": no NPC talked to in reach offers it",
        *s.character, key);
    return ctx.out.send(system_line(NO_TRIP_HERE));
  }
  if (!ctx.spawns) {
    serve_log()->error("character {} may not begin a trip of event \"{}\": this server keeps no event spawns",
                       *s.character, key);
    return ctx.out.send(system_line(TRIP_NOT_NOW));
  }
  std::vector<Answer> out = ctx.call([&] {
    if (s.fight || (ctx.fights && ctx.fights->fight_of(*s.character))) {
      serve_log()->info("character {} may not begin a trip of event \"{}\": a fight is running", *s.character,
                        key);
      return std::vector<Answer>{system_line(TRIP_NOT_NOW)};
    }
    // A prisoner goes nowhere.
    if (sa::jail_of(ctx.characters.record(s.identity, *s.character)) != nullptr) {
      serve_log()->info("character {} may not begin a trip of event \"{}\": it serves a prison sentence",
                        *s.character, key);
      return std::vector<Answer>{system_line(rules::prison::NO_TELEPORT)};
    }
    world::EventSpawns& board = *ctx.spawns;
    const world::TripStart t =
        world::start_trip(board, ctx.characters, ctx.random, world::Fighter{s.identity, *s.character}, spec);
    if (!t.trip) {
      serve_log()->info("character {} may not begin a trip of event \"{}\": {}", *s.character, key, t.why);
      const std::string_view line = t.why == world::TRIP_RUNNING      ? TRIP_UNDER_WAY
                                    : t.why == world::SPAWN_LOW_LEVEL ? TRIP_TOO_LOW
                                                                      : TRIP_NOT_NOW;
      return std::vector<Answer>{system_line(line)};
    }
    serve_log()->info("character {} begins a trip of event \"{}\" at map {} ({}, {}): {} chests",
                      *s.character, key, t.at.map, t.at.x, t.at.y, t.trip->chests.size());
    std::vector<Answer> a{set_down(t.at)};
    if (ctx.players) {
      ctx.players->move(*s.character, t.at, now);
      if (world::Player* me = ctx.players->find(*s.character)) {
        me->spawns_map = t.at.map;
        me->spawns_told = board.version();
      }
      for (const std::string& line : t.announced) {
        ctx.players->push_all(system_line(line));
        serve_log()->info("announced to every character in play: {}", line);
      }
    }
    for (world::Push& p : board.pushes_for(t.at.map, *s.character)) a.push_back(std::move(p));
    return a;
  });
  ctx.out.send(std::move(out));
}

void event_request(Session& s, Context& ctx, const rq::EventRequest& asked) {
  const auto [id, action] = asked;
  const double now = ctx.clock.now();
  try {
    const auto spec = ev::event_by_id(Json(id));
    if (!spec) {
      serve_log()->info("event request {} of character {} for event {}: no such event", action, *s.character,
                        id);
    } else if (action == ev::ACTION_OPEN || action == ev::ACTION_CLOSE) {
      const bool gm = ctx.call([&] {
        const auto& services = ctx.characters.services();
        return services.is_gm_identity ? services.is_gm_identity(s.identity)
                                       : sa::default_is_gm_identity(s.identity);
      });
      serve_log()->info("event {} {} by character {}: {}", id,
                        action == ev::ACTION_OPEN ? "opened" : "closed", *s.character,
                        gm ? "the calendar keeps its times" : "refused, only a game master may");
    } else if (action == ev::ACTION_ENTER && ev::is_on_demand(*spec)) {
      begin_trip(s, ctx, *spec, now);
    } else if (action == ev::ACTION_ENTER) {
      const std::int64_t map = rules::table_value::stored_member(*spec, "map");
      if (!ev::window(*spec, now)) {
        serve_log()->info("character {} may not enter event {}: it is not open", *s.character, id);
      } else if (map <= 0) {
        serve_log()->info("character {} may not enter event {}: it has no map", *s.character, id);
      } else {
        const auto [x, y] = ev::arrival(*spec);
        serve_log()->info("character {} enters event {} at map {} ({}, {})", *s.character, id, map, x, y);
        // The world record holds the character on the event's ground from now on.
        const world::Spot to{map, x, y};
        ctx.call([&] {
          if (ctx.players) ctx.players->move(*s.character, to, now);
        });
        ctx.out.send(set_down(to));
      }
    }
  } catch (const core::Error& e) {
    serve_log()->error("event request {} for event {} does not read the event table: {}", action, id,
                       e.what());
  }
  ctx.out.send(ev::OP_WORLD, ev::SUB_EVENT_STATE, ev::timed_state_body(now));
}

std::vector<Answer> nothing(Routed, const Request&) {
  return {};
}

// The redeem clerk the character talks to must offer the pool named. The redeem answer
// carries no refusal for a clerk not there: none goes.
std::optional<NpcAsk> redeem_offered(const std::pair<std::string, std::uint32_t>& request) {
  const std::string& pool = request.first;
  return NpcAsk{fmt::format("a redeem at \"{}\"", pool), rules::npcgate::Offer("redeem", {pool}),
                std::nullopt};
}

std::optional<NpcAsk> stake_offered(const Request&) {
  return NpcAsk{"a stake", rules::npcgate::Offer("gamble"), std::nullopt};
}

// A stake away from a gambler is told so on the lottery's box; nothing else is answered.
std::vector<Answer> stake_refusal(Routed why, const Request&) {
  if (why != Routed::NPC) return {};
  return {lottery_answer(ev::GAMBLE_SLOT, ev::LOTTERY_REFUSED, {}, NO_GAMBLER_HERE)};
}

}  // namespace

Answer system_line(std::string_view text) {
  return {ns::OP_CHAT, ns::SUB_CHAT_LINE, rules::chat::line_body(rules::chat::SYSTEM, 0, "System", text)};
}

std::optional<std::int64_t> talking_to(const Session& s, const Context& ctx) {
  const combat::ConnView view = ctx.view(s);
  return talkgate::enforced() ? ctx.gate.talking_to(view) : view.talk;
}

bool event_item(std::int64_t type) {
  return type == items::GODS_CHEST || type == items::SEALED_BOX || gold_box(type) ||
         type == items::REVUDE_TICKET || rumor::spec(type) != nullptr || honor_piece(type);
}

void event_use(Session& s, Context& ctx, std::int64_t slot, std::int64_t type, std::int64_t target) {
  if (type == items::REVUDE_TICKET) return open_ticket(s, ctx, slot);
  if (rumor::spec(type)) return spread(s, ctx, slot, type, target);
  if (type == items::HONOR_FLAG) return offer_flag(s, ctx);
  if (honor_piece(type)) return combine_fragments(s, ctx);
  open_container(s, ctx, slot, type, target);
}

void events_entry(Session& s, Context& ctx) {
  if (!s.character) return;
  ctx.out.send(ctx.call([&] { return rumors_now(s, ctx, rumor::CODE_LIST); }));
}

void rumor_sweep(Context& ctx) {
  ctx.call([&] {
    std::vector<std::int64_t> told;
    if (strike_lapsed(ctx, told)) tell_the_rest(ctx, told);
  });
}

double event_heralds(Context& ctx, std::optional<double> looked) {
  const double now = ctx.clock.now();
  if (!looked || !ctx.players) return now;
  for (const ev::Herald& h : ev::heralds_due(*looked, now)) {
    serve_log()->info("event {} opens at {}: told to every character in play: {}", h.key, h.start, h.line);
    ctx.call([&] { ctx.players->push_all(system_line(h.line)); });
  }
  return now;
}

std::vector<std::int64_t> event_turns(Context& ctx, const std::optional<std::vector<std::int64_t>>& told) {
  const double now = ctx.clock.now();
  std::vector<std::int64_t> live = ev::live_ids(now);
  if (!told || *told == live || !ctx.players) return live;
  serve_log()->info("the events live turned from {} to {}: their state told to every character in play",
                    fmt::join(*told, ","), fmt::join(live, ","));
  const core::Bytes body = ev::timed_state_body(now);
  ctx.call([&] { ctx.players->push_all({ns::OP_WORLD, ns::SUB_EVENT_STATE, body}); });
  return live;
}

std::span<const Row> event_rows() {
  static const Row ROWS[] = {
      {ns::OP_QUEST, ns::SUB_REDEEM, by<mentor::parse_redeem_request, redeem>, Stage::World, nothing, CHANGES,
       asks<redeem_offered>},
      {ns::OP_STATUS, ns::SUB_GAMBLE, by<rq::read_gamble, gamble>, Stage::World, stake_refusal, CHANGES,
       stake_offered},
      {ns::OP_STATUS, ns::SUB_LOTTERY_CLAIM, by<rq::read_prize_claim, claim>, Stage::World, nothing},
      // The listener the vote names is tested by the serve, for the list it answers.
      {rumor::OP_NPC_DIALOG, rumor::SUB_RUMOR_REQUEST, by<rumor::parse_request, vote>, Stage::World, nothing},
      {ev::OP_WORLD, ev::SUB_EVENT_REQUEST, by<rq::read_event_request, event_request>, Stage::World, nothing},
  };
  return ROWS;
}

}  // namespace ks2::server::serve
