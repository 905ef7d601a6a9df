#include "tools/devserver/events.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <tuple>

#include "core/bytes.h"
#include "core/error.h"
#include "core/files.h"
#include "core/log.h"
#include "proto/wire.h"
#include "rules/dailyblessing/dailyblessing.h"
#include "rules/deific/board.h"
#include "rules/events/calendar.h"
#include "rules/events/gamblers.h"
#include "rules/events/lottery.h"
#include "rules/events/placement.h"
#include "rules/events/table.h"
#include "rules/events/wire.h"
#include "rules/items/bag.h"
#include "rules/items/chests.h"
#include "rules/items/containers.h"
#include "rules/items/grants.h"
#include "rules/mentor/pact.h"
#include "rules/mentor/pools.h"
#include "rules/pvpboard/board.h"
#include "rules/rumors/rumors.h"
#include "rules/rumors/wire.h"
#include "server/accounts/bag.h"
#include "server/accounts/chests.h"
#include "server/accounts/growth.h"
#include "server/accounts/prizes.h"
#include "server/accounts/record.h"
#include "server/accounts/redeem.h"
#include "server/accounts/rumors.h"
#include "server/accounts/services.h"
#include "server/accounts/titles.h"
#include "tools/devserver/accounts.h"
#include "tools/devserver/chat.h"
#include "tools/devserver/core.h"
#include "tools/devserver/purse.h"
#include "tools/devserver/satchel.h"

namespace ks2::devserver {

namespace {

namespace ns = proto;
namespace sa = server::accounts;
namespace ev = rules::events;
namespace items = rules::items;
namespace mentor = rules::mentor;
namespace rumor = rules::rumors;
using core::Json;

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.devserver");
}

// The pool file's pool of that name, when the pool file holds it.
bool pool_on_file(const std::string& name) {
  return mentor::pool(name) != nullptr;
}

// What an opener did: its refusal, or nothing when the container was opened.
using Opener = std::optional<std::string> (*)(sa::CharacterStore&, const StoredCharacter&, std::int64_t slot,
                                              std::int64_t pick);

std::optional<std::string> open_chest(sa::CharacterStore& store, const StoredCharacter& who,
                                      std::int64_t slot, std::int64_t pick) {
  return sa::open_gods_chest(store, who.identity, who.id, slot, nullptr, pick).refusal;
}
std::optional<std::string> open_sealed(sa::CharacterStore& store, const StoredCharacter& who,
                                       std::int64_t slot, std::int64_t) {
  return sa::open_sealed_box(store, who.identity, who.id, slot).refusal;
}
std::optional<std::string> open_gold(sa::CharacterStore& store, const StoredCharacter& who, std::int64_t slot,
                                     std::int64_t) {
  return sa::open_gold_box(store, who.identity, who.id, slot).first;
}

// The opener of an item type, or null for one that is no container of these.
Opener opener_of(std::int64_t type) {
  if (type == items::GODS_CHEST) return open_chest;
  if (type == items::SEALED_BOX) return open_sealed;
  if (std::ranges::find(items::GOLD_BOXES, type) != items::GOLD_BOXES.end()) return open_gold;
  return nullptr;
}

// The clock in epoch seconds, as the calendar reads moments.
double clock_seconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The lottery's refusal while its calendar has it closed now, with its next opening when
// the calendar has one; nothing while it is open. Throws TableError for a calendar that
// does not read.
std::optional<std::string> lottery_closed(const ev::Entry& lottery) {
  const double at = clock_seconds();
  if (ev::window(lottery, at)) return std::nullopt;
  const auto next = ev::next_start(lottery, at);
  return next ? fmt::format(LOTTERY_CLOSED_UNTIL, ev::when_label(*next, at)) : std::string(LOTTERY_CLOSED);
}

Reply gamble_refusal(std::string_view why) {
  return {ns::OP_STATUS, ns::SUB_LOTTERY_RESULT,
          ev::lottery_body(ev::GAMBLE_SLOT, ev::LOTTERY_REFUSED, {}, why)};
}

// Pays the gamble's payout the record holds into the purse and forgets it, in one turn of
// the loop: the gold paid (0 when nothing was held).
std::int64_t pay_held(sa::CharacterStore& store, const StoredCharacter& who) {
  Json* c = store.record(who.identity, who.id);
  if (!c || !c->contains(GAMBLE_PRIZE_FIELD)) return 0;
  const std::int64_t held = sa::number_at(*c, GAMBLE_PRIZE_FIELD);
  c->erase(std::string(GAMBLE_PRIZE_FIELD));
  if (held > 0) {
    sa::grant_gold(store, who.identity, who.id, held);
  } else {
    store.save(who.identity);
  }
  return std::max<std::int64_t>(held, 0);
}

}  // namespace

Reply event_state(std::optional<double> now) {
  const double at = now.value_or(clock_seconds());
  Json rows = Json::array();
  const auto table = ev::events();
  for (auto it = table->begin(); it != table->end(); ++it) {
    const Json& spec = it.value();
    if (!spec.is_object() || (!spec.contains("anchor") && !spec.contains("weekly"))) continue;
    try {
      Json row{{"id", sa::number_at(spec, "id")}, {"map", sa::number_at(spec, "map")}, {"key", it.key()}};
      if (const auto open = ev::window(spec, at)) {
        row["live"] = true;
        row["seconds"] = open->second - at;
        row["label"] = ev::when_label(open->second, at);
      } else if (const auto next = ev::next_start(spec, at)) {
        row["seconds"] = *next - at;
        row["label"] = ev::when_label(*next, at);
      }
      ev::state_body(Json::array({row}));  // a row the push cannot carry is left out here
      rows.push_back(std::move(row));
    } catch (const core::Error& e) {
      logger()->error("the event \"{}\" is left out of the state push: {}", it.key(), e.what());
    }
  }
  return {ns::OP_WORLD, ns::SUB_EVENT_STATE, ev::state_body(rows)};
}

void keep_blessings_in(const fs::path& state, const fs::path& world) {
  const fs::path file = state / BLESSINGS_FILE;
  const fs::path old = world / "data" / BLESSINGS_FILE;
  std::error_code ec;
  if (!world.empty() && !fs::exists(file, ec) && fs::exists(old, ec)) {
    try {
      core::write_atomic(file, core::read_file(old));
    } catch (const core::Error& e) {
      logger()->error(
          "the Daily Blessings' store {} could not be carried into {} ({}); it stays in use there",
          old.string(), state.string(), e.what());
      return;
    }
    const fs::path kept(old.string() + std::string(MIGRATED_SUFFIX));
    fs::rename(old, kept, ec);
    if (ec) {
      logger()->warn("the Daily Blessings' store {} is carried into {} but could not be renamed aside: {}",
                     old.string(), state.string(), ec.message());
    } else {
      logger()->info("the Daily Blessings' store {} is carried into {} (the old one kept as {})",
                     old.string(), file.string(), kept.string());
    }
  }
  rules::dailyblessing::place_store(file);
}

std::optional<std::vector<Reply>> WorldEvents::handle(const proto::QKFrame& f) {
  const auto key = f.key();
  if (key == std::pair{ns::OP_QUEST, ns::SUB_REDEEM}) return redeem(f.body);
  if (key == std::pair{ns::OP_STATUS, ns::SUB_INVENTORY_USE}) return open(f.body);
  if (key == std::pair{ns::OP_STATUS, ns::SUB_GAMBLE}) return gamble(f.body);
  if (key == std::pair{rumor::OP_NPC_DIALOG, rumor::SUB_RUMOR_REQUEST}) return vote(f.body);
  if (key == std::pair{ev::OP_WORLD, ev::SUB_EVENT_REQUEST}) return event_request(f.body);
  if (key == std::pair{ns::OP_STATUS, ns::SUB_LOTTERY_CLAIM} && f.body.size() >= 4) {
    const std::uint32_t slot = u32_at(f.body, 0);
    return slot == ev::GAMBLE_SLOT ? claim() : claim_ticket(slot);
  }
  return std::nullopt;
}

std::optional<std::vector<Reply>> WorldEvents::redeem(core::ByteView body) {
  if (body.size() < mentor::POOL_NAME_WIDTH) return std::nullopt;
  const auto request = mentor::parse_redeem_request(body);
  const auto& pool = request.first;
  const auto amount = request.second;
  if (!pool_on_file(pool)) return std::nullopt;
  const StoredCharacter& who = bag_.who();
  const sa::RedeemResult r = bag_.core().call(
      [&] { return sa::redeem_roll(bag_.core().characters(), who.identity, who.id, pool, amount); });
  logger()->info("redeem at \"{}\" by character {}: reason {} ({}), prize {} of kind {}", pool, who.id,
                 r.reason, r.reason < mentor::REDEEM_REASONS.size() ? mentor::REDEEM_REASONS[r.reason] : "?",
                 r.prize, r.kind);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> stacks;
  for (const auto& [type, qty] : r.stacks) {
    stacks.emplace_back(static_cast<std::uint32_t>(type),
                        static_cast<std::uint32_t>(std::clamp<std::int64_t>(qty, 0, UINT32_MAX)));
  }
  std::vector<Reply> out{{ns::OP_QUEST, ns::SUB_REDEEM_ACK,
                          mentor::redeem_ack_body(r.reason, r.kind, r.prize, r.points_left, stacks)}};
  if (!r.stacks.empty()) std::ranges::move(bag_.dump(crafted_), std::back_inserter(out));
  return out;
}

std::optional<std::vector<Reply>> WorldEvents::open(core::ByteView body) {
  if (body.size() < 12) return std::nullopt;
  const std::int64_t slot = u32_at(body, 1), pick = u32_at(body, 2);
  const StoredCharacter& who = bag_.who();
  struct Opened {
    bool container = false;
    std::optional<std::string> refusal;
    std::int64_t type = 0, left = 0;
  };
  const std::int64_t held_type = bag_.core().call([&] {
    const Json* c = bag_.core().characters().record(who.identity, who.id);
    const Json* entry = c ? sa::bag_entry(*c, slot) : nullptr;
    return entry ? sa::number_at(*entry, "type") : 0;
  });
  if (held_type == items::REVUDE_TICKET) return ticket(slot);
  if (rumor::spec(held_type)) return spread(slot, held_type, pick);
  const Opened o = bag_.core().call([&] {
    auto& store = bag_.core().characters();
    const Json* c = store.record(who.identity, who.id);
    const Json* entry = c ? sa::bag_entry(*c, slot) : nullptr;
    const std::int64_t type = entry ? sa::number_at(*entry, "type") : 0;
    const Opener opener = opener_of(type);
    if (!opener) return Opened{};
    Opened done{true, opener(store, who, slot, pick), type};
    const Json* after = sa::bag_entry(*store.record(who.identity, who.id), slot);
    done.left = after && sa::number_at(*after, "type") == type ? sa::number_at(*after, "qty") : 0;
    return done;
  });
  if (!o.container) return std::nullopt;
  if (o.refusal) {
    logger()->info("opening item {} in slot {} refused: {}", o.type, slot, *o.refusal);
    return std::vector<Reply>{bag_refusal(*o.refusal)};
  }
  logger()->info("character {} opened item {} in slot {}", who.id, o.type, slot);
  // The container's slot first, as every use is answered; then the bag with what landed.
  const core::Bytes record =
      o.left > 0 ? items::occupancy_record(slot, o.type, o.left) : items::empty_record(slot);
  std::vector<Reply> out{{ns::OP_STATUS, ns::SUB_INVENTORY_DELTA, items::occupancy_frame_body({&record, 1})}};
  std::ranges::move(bag_.dump(crafted_), std::back_inserter(out));
  return out;
}

std::vector<Reply> WorldEvents::ticket(std::int64_t slot) {
  const StoredCharacter& who = bag_.who();
  const std::string key = std::to_string(slot);
  struct Rolled {
    std::optional<std::string> refusal;
    Json roll;
    bool again = false;
  };
  const Rolled r = bag_.core().call([&] {
    auto& store = bag_.core().characters();
    Json* c = store.record(who.identity, who.id);
    if (!c) return Rolled{.refusal = std::string(NO_LOTTERY)};
    // A ticket opened again is told the roll it holds: no ticket is rolled twice. A roll
    // made while the lottery was open stays the ticket's after it closes.
    if (const Json* held = sa::field(*c, LOTTERY_HELD_FIELD);
        held && held->is_object() && held->contains(key)) {
      return Rolled{.roll = (*held)[key], .again = true};
    }
    const auto lottery = ev::lottery_event();
    if (!lottery) return Rolled{.refusal = std::string(NO_LOTTERY)};
    ev::Grid grid;
    Json prizes = Json::array();
    std::int64_t tier = 0;
    try {
      if (auto closed = lottery_closed(*lottery)) return Rolled{.refusal = std::move(closed)};
      std::tie(tier, grid) = ev::roll_grid(*lottery);
      for (Json& p : ev::pick_prizes(*lottery, tier)) prizes.push_back(std::move(p));
    } catch (const core::Error& e) {
      logger()->error("the lottery's block or calendar does not read ({}); the ticket is not rolled",
                      e.what());
      return Rolled{.refusal = std::string(NO_LOTTERY)};
    }
    Json rows = Json::array();
    for (const auto& [type, qty] : sa::resolve_prize_items(*c, prizes))
      rows.push_back(Json::array({type, qty}));
    Json roll{{"tier", tier},
              {"faces", grid},
              {"label", ev::prize_label(std::vector<Json>(prizes.begin(), prizes.end()))},
              {"prizes", std::move(prizes)},
              {"rows", std::move(rows)}};
    store.edit(who.identity, who.id, [&](Json& rec) {
      Json& held = rec[std::string(LOTTERY_HELD_FIELD)];
      if (!held.is_object()) held = Json::object();
      return held[key] = roll;
    });
    return Rolled{.roll = std::move(roll)};
  });
  if (r.refusal) {
    logger()->info("ticket in slot {} of character {} refused: {}", slot, who.id, *r.refusal);
    return {
        {ns::OP_STATUS, ns::SUB_LOTTERY_RESULT, ev::lottery_body(slot, ev::LOTTERY_REFUSED, {}, *r.refusal)}};
  }
  const std::int64_t tier = r.roll.value("tier", std::int64_t{0});
  logger()->info("ticket in slot {} of character {}{}: tier {}", slot, who.id,
                 r.again ? " (opened again)" : "", tier);
  return {{ns::OP_STATUS, ns::SUB_LOTTERY_RESULT,
           ev::lottery_body(slot, tier, r.roll.value("faces", std::vector<std::int64_t>{}),
                            r.roll.value("label", std::string()))}};
}

std::vector<Reply> WorldEvents::claim_ticket(std::int64_t slot) {
  const StoredCharacter& who = bag_.who();
  const std::string key = std::to_string(slot);
  struct Claimed {
    std::optional<std::string_view> refusal;
    bool paid = false;
    std::int64_t gold = 0;
  };
  const Claimed c = bag_.core().call([&] {
    auto& store = bag_.core().characters();
    const Json* rec = store.record(who.identity, who.id);
    const Json* held = rec ? sa::field(*rec, LOTTERY_HELD_FIELD) : nullptr;
    if (!held || !held->is_object() || !held->contains(key)) return Claimed{};
    const Json* entry = sa::bag_entry(*rec, slot);
    if (!entry || sa::number_at(*entry, "type") != items::REVUDE_TICKET) return Claimed{};
    const Json roll = (*held)[key];
    sa::PrizeRows rows;
    for (const Json& row : roll.value("rows", Json::array())) {
      if (row.is_array() && row.size() == 2)
        rows.emplace_back(row[0].get<std::int64_t>(), row[1].get<std::int64_t>());
    }
    if (!sa::prize_room(store, *rec, slot, rows)) return Claimed{.refusal = NO_ROOM_FOR_PRIZE};
    // The roll is forgotten with the ticket taken, in this one turn of the loop: a claim
    // repeated finds nothing to pay.
    store.edit(who.identity, who.id, [&](Json& r) { return r[std::string(LOTTERY_HELD_FIELD)].erase(key); });
    sa::consume_item(store, who.identity, who.id, slot, items::REVUDE_TICKET, 1);
    sa::grant_prize(store, who.identity, who.id, roll.value("prizes", Json::array()), rows);
    return Claimed{.paid = true, .gold = sa::gold_for(store, who.identity, who.id)};
  });
  if (c.refusal) {
    logger()->info("the claim of the ticket in slot {} of character {} refused: {}", slot, who.id,
                   *c.refusal);
    return {bag_refusal(*c.refusal)};
  }
  if (!c.paid) {
    logger()->info("a claim of slot {} by character {}: no opened ticket is held there", slot, who.id);
    return {};
  }
  logger()->info("the ticket in slot {} of character {} is claimed", slot, who.id);
  std::vector<Reply> out = bag_.dump(crafted_);
  out.push_back(gold_push(c.gold));
  return out;
}

std::vector<Reply> WorldEvents::entry() {
  std::vector<Reply> out = rumors(rumor::CODE_LIST);
  const StoredCharacter& who = bag_.who();
  const fs::path& state = bag_.core().state();
  try {
    // On the loop's thread, as every store of the server: one conversation at a time.
    bag_.core().call([&] {
      out.push_back(
          {ns::OP_WORLD, ns::SUB_PVP_BOARD, rules::pvpboard::Board(state / PVP_BOARD_FILE).body(who.id)});
      out.push_back(
          {ns::OP_WORLD, ns::SUB_DEIFIC_BOARD, rules::deific::Board(state / DEIFIC_BOARD_FILE).body(who.id)});
    });
  } catch (const core::Error& e) {
    logger()->error("the weekly boards are not told at the entry of character {}: {}", who.id, e.what());
  }
  return out;
}

std::int64_t WorldEvents::redeem_points() {
  const StoredCharacter& who = bag_.who();
  return bag_.core().call([&] {
    const Json* c = bag_.core().characters().record(who.identity, who.id);
    return c ? std::max<std::int64_t>(sa::number_at(*c, "redeem_points"), 0) : 0;
  });
}

namespace {

// The rumour list with `code` and the own rumours of character `id` (its record `c`), as
// the store has them. Loop thread.
std::vector<Reply> rumor_lists(sa::CharacterStore& store, std::int64_t id, const Json* c,
                               std::uint32_t code) {
  std::vector<std::tuple<std::int64_t, std::int64_t, std::string>> rows;
  for (const sa::Hearable& h : sa::hearable_rumors(store, id)) rows.emplace_back(h.spreader, h.item, h.name);
  std::vector<std::tuple<std::int64_t, std::int64_t, std::int64_t>> mine;
  const Json* held = c ? sa::field(*c, "rumors") : nullptr;
  for (const rumor::Standing& r : rumor::standing_rows(held ? *held : Json())) {
    mine.emplace_back(r.item, r.believers, r.needed);
  }
  return {{rumor::OP_NPC_DIALOG, rumor::SUB_RUMORS, rumor::body(code, rows)},
          {rumor::OP_NPC_DIALOG, rumor::SUB_RUMORS_MINE, rumor::mine_body(mine)}};
}

// Tells the spreader `id`, when in play, of its rumour's `code` (believed, died down)
// with its next pushes. Loop thread.
void tell_spreader(ServerCore& core, std::int64_t id, std::uint32_t code) {
  if (!core.friends().online(id)) return;
  auto& store = core.characters();
  const auto found = store.find_character_by_id(Json(id));
  for (Reply& r : rumor_lists(store, id, found ? &found->record : nullptr, code))
    core.friends().push(id, std::move(r));
}

// A believed vanity rumour comes true at once: its title is the spreader's, the rumour is
// spent and everyone in play hears of it. A title the world's table lacks is given to
// nobody, and the rumour waits believed. Loop thread.
void pay_vanity(ServerCore& core, std::int64_t spreader, std::int64_t item) {
  const std::int64_t title = rumor::title_of(item);
  if (title == 0) return;
  auto& store = core.characters();
  const auto found = store.find_character_by_id(Json(spreader));
  if (!found) return;
  if (!sa::grant_title(store, found->identity, spreader, title)) {
    logger()->warn("rumour {} of character {} is believed, but its title {} cannot be given", item, spreader,
                   title);
    return;
  }
  sa::take_rumor(store, found->identity, spreader, item);
  announce(core.friends(), rumor::came_line(item, sa::text_field(found->record, "name")));
}

// The unbelieved rumours past their hour struck, each spreader told. Loop thread.
void sweep_rumors(ServerCore& core) {
  for (const auto& [spreader, item] : sa::expire_rumors(core.characters())) {
    logger()->info("rumour {} of character {} died down unbelieved", item, spreader);
    tell_spreader(core, spreader, rumor::CODE_EXPIRED);
  }
}

}  // namespace

std::vector<Reply> WorldEvents::rumors(std::uint32_t code) {
  const StoredCharacter& who = bag_.who();
  return bag_.core().call([&] {
    sweep_rumors(bag_.core());
    auto& store = bag_.core().characters();
    return rumor_lists(store, who.id, store.record(who.identity, who.id), code);
  });
}

std::vector<Reply> WorldEvents::spread(std::int64_t slot, std::int64_t item, std::int64_t target) {
  const StoredCharacter& who = bag_.who();
  if (target != rumor::MESSENGER_NPC || places_.talking_to() != target) {
    logger()->info(
        "rumour scroll {} of character {} refused: the Messenger (NPC {}) is not the one talked to in reach",
        item, who.id, rumor::MESSENGER_NPC);
    return {bag_refusal(ONLY_THE_MESSENGER)};
  }
  const std::uint32_t code = bag_.core().call(
      [&] { return sa::spread_rumor(bag_.core().characters(), who.identity, who.id, slot, item); });
  logger()->info("rumour scroll {} of character {} given to the Messenger: code {}", item, who.id, code);
  std::vector<Reply> out = rumors(code);
  if (code == rumor::CODE_SPREAD) std::ranges::move(bag_.dump(crafted_), std::back_inserter(out));
  return out;
}

std::vector<Reply> WorldEvents::vote(core::ByteView body) {
  const auto v = rumor::parse_request(body);
  if (!v || v->action != rumor::ACTION_VOTE) return {};
  const StoredCharacter& who = bag_.who();
  const bool listener = std::ranges::find(rumor::LISTENERS, std::int64_t{v->npc}) != rumor::LISTENERS.end();
  if (!listener || places_.talking_to() != std::int64_t{v->npc}) {
    logger()->info("a vote on rumour {} of character {} refused: NPC {} is no listener talked to in reach",
                   v->item, v->char_id, v->npc);
    return rumors(rumor::CODE_LIST);
  }
  const std::pair<std::uint32_t, bool> heard = bag_.core().call([&] {
    const auto answer = sa::hear_rumor(bag_.core().characters(), who.id, v->char_id, v->item, v->believe);
    // The vote that made it come true is told to the spreader.
    if (answer.second) {
      tell_spreader(bag_.core(), v->char_id, rumor::CODE_BELIEVED);
      pay_vanity(bag_.core(), v->char_id, v->item);
    }
    return answer;
  });
  logger()->info("character {} {} rumour {} of character {}: code {}{}", who.id,
                 v->believe ? "believes" : "doubts", v->item, v->char_id, heard.first,
                 heard.second ? ", and it is believed now" : "");
  return rumors(heard.first);
}

std::vector<Reply> WorldEvents::event_request(core::ByteView body) {
  const auto asked = ev::parse_request(body);
  if (!asked) return {};
  const auto [id, action] = *asked;
  const StoredCharacter& who = bag_.who();
  const double now = clock_seconds();
  std::vector<Reply> out;
  try {
    const auto spec = ev::event_by_id(Json(id));
    if (!spec) {
      logger()->info("event request {} of character {} for event {}: no such event", action, who.id, id);
    } else if (action == ev::ACTION_OPEN || action == ev::ACTION_CLOSE) {
      const bool gm = bag_.core().call([&] {
        const auto& services = bag_.core().characters().services();
        return services.is_gm_identity ? services.is_gm_identity(who.identity)
                                       : sa::default_is_gm_identity(who.identity);
      });
      logger()->info(
          "event {} {} by character {}: {}", id, action == ev::ACTION_OPEN ? "opened" : "closed", who.id,
          gm ? "the development server keeps the calendar's times" : "refused, only a game master may");
    } else if (action == ev::ACTION_ENTER) {
      const std::int64_t map = sa::number_at(*spec, "map");
      if (!ev::window(*spec, now)) {
        logger()->info("character {} may not enter event {}: it is not open", who.id, id);
      } else if (map <= 0) {
        logger()->info("character {} may not enter event {}: it has no map", who.id, id);
      } else {
        const auto [x, y] = ev::arrival(*spec);
        logger()->info("character {} enters event {} at map {} ({}, {})", who.id, id, map, x, y);
        out.push_back(location_push(map, x, y));
      }
    }
  } catch (const core::Error& e) {
    logger()->error("event request {} for event {} does not read the event table: {}", action, id, e.what());
  }
  out.push_back(event_state(now));
  return out;
}

std::vector<Reply> WorldEvents::gamble(core::ByteView body) {
  if (body.size() < 8) return {};
  const std::int64_t stake = u32_at(body, 0);
  const StoredCharacter& who = bag_.who();
  ev::GambleRules rules;
  Json spec;
  try {
    rules = ev::gambling();
    spec = ev::gamble_spec(rules);
  } catch (const core::Error& e) {
    logger()->error("the gamblers' table does not read ({}); the stake of {} is refused", e.what(), stake);
    return {gamble_refusal(GAMBLE_CLOSED)};
  }
  struct Staked {
    std::optional<std::string_view> refusal;
    std::int64_t tier = 0, payout = 0, earlier = 0, gold = 0;
    ev::Grid grid;
  };
  const Staked s = bag_.core().call([&] {
    auto& store = bag_.core().characters();
    Staked out;
    if (!store.record(who.identity, who.id)) return Staked{.refusal = STAKE_NOT_COVERED};
    // A payout still held (its reveal never claimed) is the character's: paid before the
    // new stake is weighed, so that nothing won is lost or paid twice.
    out.earlier = pay_held(store, who);
    const std::int64_t purse = sa::gold_for(store, who.identity, who.id);
    if (std::ranges::find(rules.stakes, stake) == rules.stakes.end()) {
      out.refusal = STAKE_NOT_OFFERED;
    } else if (!ev::stake_allowed(stake, purse, rules)) {
      out.refusal = STAKE_NOT_COVERED;
    }
    if (!out.refusal) {
      sa::try_spend_gold(store, who.identity, who.id, stake);
      auto [tier, grid] = ev::roll_grid(spec);
      out.tier = tier;
      out.grid = std::move(grid);
      out.payout = ev::gamble_payout(stake, tier, rules);
      if (out.payout > 0) {
        store.edit(who.identity, who.id,
                   [&](Json& c) { return c[std::string(GAMBLE_PRIZE_FIELD)] = out.payout; });
      }
    }
    out.gold = sa::gold_for(store, who.identity, who.id);
    return out;
  });
  if (s.earlier > 0) logger()->info("character {}: an unclaimed gamble's {} gold paid", who.id, s.earlier);
  if (s.refusal) {
    logger()->info("a stake of {} by character {} refused: {}", stake, who.id, *s.refusal);
    return {gamble_refusal(*s.refusal), gold_push(s.gold)};
  }
  logger()->info("character {} staked {}: tier {}, {} gold held for the claim", who.id, stake, s.tier,
                 s.payout);
  const std::string label = s.payout > 0 ? fmt::format("{} gold", s.payout) : std::string();
  return {{ns::OP_STATUS, ns::SUB_LOTTERY_RESULT, ev::lottery_body(ev::GAMBLE_SLOT, s.tier, s.grid, label)},
          gold_push(s.gold)};
}

std::vector<Reply> WorldEvents::claim() {
  const StoredCharacter& who = bag_.who();
  const auto [paid, gold] = bag_.core().call([&] {
    auto& store = bag_.core().characters();
    const std::int64_t held = pay_held(store, who);
    return std::pair{held, sa::gold_for(store, who.identity, who.id)};
  });
  if (paid <= 0) {
    logger()->info("a gamble's claim by character {}: nothing is held for it", who.id);
    return {};
  }
  logger()->info("a gamble's claim by character {}: {} gold paid", who.id, paid);
  return {gold_push(gold)};
}

}  // namespace ks2::devserver
