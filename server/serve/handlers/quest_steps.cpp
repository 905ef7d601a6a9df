#include "server/serve/handlers/quest_steps.h"

#include <memory>
#include <string>
#include <utility>

#include "core/log.h"
#include "rules/quests/definitions.h"
#include "rules/quests/errands.h"
#include "rules/quests/wire.h"
#include "rules/treasure.h"
#include "rules/treasure_dig.h"
#include "server/accounts/quests/desk.h"
#include "server/accounts/quests/giveup.h"
#include "server/accounts/quests/items.h"
#include "server/accounts/quests/log.h"
#include "server/accounts/store/record.h"
#include "server/combat/constants.h"
#include "server/combat/encounters.h"
#include "server/world/chat.h"
#include "server/world/fights.h"

namespace ks2::server::serve {

namespace {

namespace qw = rules::quests;
namespace sa = accounts;
namespace td = rules::treasure;
using core::Json;

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.serve");
}

Answer receipt(std::int64_t quest, const sa::RewardResult& r) {
  return {qw::OP_QUEST, qw::SUB_QUEST_REWARD,
          qw::reward_body(static_cast<std::uint32_t>(quest), r.to_json())};
}

// The receipt of a payout to the stored character `char_id`, its announced finds told.
Answer told_receipt(sa::CharacterStore& store, world::Players* players, std::string_view identity,
                    std::int64_t char_id, std::int64_t quest, const sa::RewardResult& r) {
  tell_finds(store, players, identity, char_id, r);
  return receipt(quest, r);
}

// Whether the entry of `quest` is under way on a stage only the dig leaves.
bool on_stage_of(std::int64_t quest, const Json& entry, std::string_view kind) {
  if (!entry.is_object() || sa::text_field(entry, "state") != sa::QUEST_ACTIVE) return false;
  const std::optional<Json> stage = qw::stage_def(quest, sa::int_field(entry, "stage"));
  return stage && sa::text_field(*stage, "kind") == kind;
}

bool on_dig_stage(std::int64_t quest, const Json& entry) {
  return on_stage_of(quest, entry, "treasure");
}

// The rewards of stage `left` of `quest` itself, once a run: a quest sent back and walked
// again pays them no more. The receipt, or nothing.
std::optional<Answer> own_rewards(sa::CharacterStore& store, world::Players* players,
                                  const sa::PayoutNeighbours& with, const std::string& identity,
                                  std::int64_t char_id, std::int64_t quest, std::int64_t left) {
  const std::optional<Json> stage = qw::stage_def(quest, left);
  const Json own = stage ? core::member(*stage, "rewards") : Json();
  if (!own.is_object() || own.empty() || !sa::first_stage_pay(store, identity, char_id, quest, left))
    return std::nullopt;
  logger()->info("quest {} stage {} of character {} pays its own rewards", quest, left, char_id);
  return told_receipt(store, players, identity, char_id, quest,
                      sa::pay_rewards(store, with, identity, char_id, quest, own));
}

// The dig's advance of `quest`, what its stage pays and, at its completion, the quest's
// rewards: the table as the store then holds it and the receipts; nothing when the stage
// would not move.
std::vector<Answer> seen_paid(sa::CharacterStore& store, world::Players* players,
                              rules::deific::Board* deific, rules::guilds::GuildStore* guilds,
                              const std::string& identity, std::int64_t char_id, std::int64_t quest,
                              std::string_view kind, const sa::Seen& seen) {
  Json* c = store.record(identity, char_id);
  const Json* entry = c ? sa::quest_entry(*c, quest) : nullptr;
  if (!entry || !on_stage_of(quest, *entry, kind)) return {};
  const Json pick = core::member(*entry, "pick");
  const std::int64_t left = sa::int_field(*entry, "stage");
  const std::optional<sa::AdvanceOutcome> moved = sa::advance_quest(store, identity, char_id, quest, seen);
  if (!moved) {
    if (kind == "treasure")
      logger()->warn("the dig of character {} does not move quest {} on", char_id, quest);
    return {};
  }
  std::vector<Answer> receipts;
  sa::QuestNeighbours with(store, deific, guilds);
  if (auto own = own_rewards(store, players, with.with(), identity, char_id, quest, left))
    receipts.push_back(std::move(*own));
  if (*moved == sa::AdvanceOutcome::completed) {
    const std::optional<Json> def = qw::quest_def(quest);
    sa::count_completion(store, identity, char_id, quest, def ? &*def : nullptr);
    receipts.push_back(told_receipt(store, players, identity, char_id, quest,
                                    sa::grant_rewards(store, with.with(), identity, char_id, quest, pick)));
  }
  logger()->info("character {} {} quest {}: {}", char_id,
                 kind == "treasure" ? "dug up the treasure of" : "put on the gear of", quest,
                 sa::advance_word(*moved));
  std::vector<Answer> out = quest_table(store, identity, char_id);
  for (Answer& a : receipts) out.push_back(std::move(a));
  return out;
}

std::vector<Answer> dig_paid(sa::CharacterStore& store, world::Players* players, rules::deific::Board* deific,
                             rules::guilds::GuildStore* guilds, const std::string& identity,
                             std::int64_t char_id, std::int64_t quest) {
  return seen_paid(store, players, deific, guilds, identity, char_id, quest, "treasure", {});
}

// The quest whose treasure stage the character stands within reach of, its block and spot.
struct Dig {
  std::int64_t quest = 0;
  Json block;
  Json spot;
};

std::optional<Dig> dig_here(const Json& character, const world::Spot& at) {
  const Json& log = core::member(character, "quests");
  if (!log.is_object()) return std::nullopt;
  for (const auto& [key, entry] : log.items()) {
    const std::optional<std::int64_t> quest = sa::integer_of(Json(key));
    const Json& spot = core::member(entry, "treasure");
    if (!quest || !spot.is_object() || !on_dig_stage(*quest, entry)) continue;
    const std::optional<Json> def = qw::quest_def(*quest);
    const Json block = def ? core::member(*def, "treasure") : Json();
    const Json& radius = core::member(block, "radius");
    const std::int64_t reach =
        radius.is_null() ? td::DEFAULT_RADIUS : sa::integer_of(radius).value_or(td::DEFAULT_RADIUS);
    if (td::at_spot(spot, at.map, static_cast<double>(at.x), static_cast<double>(at.y), reach))
      return Dig{*quest, block, spot};
  }
  return std::nullopt;
}

// Each other member in play of the party of `mover`, who just completed `quest`, stood on
// the quest's last stage (accepted first when it holds none) and advanced past it: paid its
// member's rewards, told its table and receipt among the players in play. A member standing
// in a fight is not carried (its log and bag are the fight's), as one out of play is not.
// Each member it carried past the last stage joins `done`.
void carry_party(Context& ctx, std::int64_t mover, std::int64_t quest,
                 std::vector<std::pair<std::string, std::int64_t>>& done) {
  const world::Player* p = ctx.players ? ctx.players->find(mover) : nullptr;
  if (!p || !p->party) return;
  for (const std::int64_t m : ctx.players->in_party(*p->party)) {
    if (m == mover) continue;
    if (const world::Player* o = ctx.players->find(m); o && o->fight) {
      logger()->info("character {} fights: quest {} finished by its party's character {} does not carry it",
                     m, quest, mover);
      continue;
    }
    const std::optional<sa::Found> found = ctx.characters.find_character_by_id(Json(m));
    if (!found || !sa::carry_quest(ctx.characters, found->identity, m, quest)) continue;
    sa::Seen won;
    won.won = true;
    const std::optional<sa::AdvanceOutcome> moved =
        sa::advance_quest(ctx.characters, found->identity, m, quest, won);
    if (moved != sa::AdvanceOutcome::completed) {
      logger()->warn("character {} was carried onto quest {}'s last stage but not past it", m, quest);
      continue;
    }
    sa::QuestNeighbours with(ctx.characters, ctx.stores.deific, ctx.stores.guilds);
    const std::optional<Json> def = qw::quest_def(quest);
    sa::count_completion(ctx.characters, found->identity, m, quest, def ? &*def : nullptr);
    const sa::RewardResult paid =
        sa::grant_rewards(ctx.characters, with.with(), found->identity, m, quest, nullptr, true);
    for (Answer& a : quest_table(ctx.characters, found->identity, m)) ctx.players->push(m, std::move(a));
    ctx.players->push(m, told_receipt(ctx.characters, ctx.players, found->identity, m, quest, paid));
    logger()->info("character {} finished quest {} with its party's character {}", m, quest, mover);
    done.emplace_back(found->identity, m);
  }
}

// The quest's once-only party loot, rolled once for those in `done` (the mover first) and
// told to the one paid: the mover's receipt is answered, another member's pushed.
void pay_party_loot(Context& ctx, std::int64_t quest,
                    const std::vector<std::pair<std::string, std::int64_t>>& done, std::vector<Answer>& out) {
  auto paid = sa::grant_party_loot(ctx.characters, done, quest);
  if (!paid) return;
  const auto& [identity, who] = done[paid->first];
  Answer told = told_receipt(ctx.characters, ctx.players, identity, who, quest, paid->second);
  if (paid->first == 0 || !ctx.players)
    out.push_back(std::move(told));
  else
    ctx.players->push(who, std::move(told));
}

}  // namespace

std::vector<Answer> treasure_dig(Session& s, Context& ctx, const world::Player& p) {
  if (!s.character || s.fight || p.fight) return {};
  // A follower does not dig: its leader's dig takes the party into the fight.
  if (p.party && *p.party != p.character) return {};
  const Json* c = ctx.characters.peek(s.identity, *s.character);
  if (!c) return {};
  std::optional<Dig> dig;
  std::pair<std::int64_t, std::int64_t> centre;
  try {
    dig = dig_here(*c, p.spot);
    if (dig) centre = td::spot_pixels(dig->spot);
  } catch (const std::exception& e) {
    logger()->error("char {}: the treasure spots of its log do not read: {}", *s.character, e.what());
    return {};
  }
  if (!dig) return {};
  const Json& odds = core::member(dig->block, "fight_chance");
  const double chance = odds.is_number() ? odds.get<double>() : td::DEFAULT_FIGHT_CHANCE;
  const std::int64_t fight = td::fight_for(dig->block, p.spot.map);
  const double u = ctx.random.random();
  logger()->info("character {} digs for quest {} at map {} cell centre ({}, {})", *s.character, dig->quest,
                 p.spot.map, centre.first, centre.second);
  if (fight == 0 || u >= chance || ctx.fights == nullptr)
    return dig_paid(ctx.characters, ctx.players, ctx.stores.deific, ctx.stores.guilds, s.identity,
                    *s.character, dig->quest);
  combat::Party party;
  try {
    party = combat::roll_scripted_fight(fight, sa::int_field(*c, "level", 1), &ctx.random);
  } catch (const std::exception& e) {
    logger()->error("quest {}'s dig fight {} does not roll: {}", dig->quest, fight, e.what());
  }
  if (party.empty())
    return dig_paid(ctx.characters, ctx.players, ctx.stores.deific, ctx.stores.guilds, s.identity,
                    *s.character, dig->quest);
  world::FightTerms terms;
  terms.wild = false;
  terms.quest_fight = true;
  terms.fight_id = fight;
  // The fighters are known once the fight stands (a party in play comes along).
  auto fighters = std::make_shared<std::vector<std::int64_t>>();
  // The end may come after the connection is gone: it holds the stores only. A win pays the
  // quest to every fighter whose own entry waits on its dig; a loss leaves the spot for
  // another dig.
  terms.settled = [&store = ctx.characters, deific = ctx.stores.deific, guilds = ctx.stores.guilds,
                   players = ctx.players, fighters, quest = dig->quest](std::uint32_t end) {
    if (end != combat::END_VICTORY) return;
    for (const std::int64_t who : *fighters) {
      const std::optional<sa::Found> found = store.find_character_by_id(Json(who));
      if (!found) continue;
      std::vector<Answer> out = dig_paid(store, players, deific, guilds, found->identity, who, quest);
      if (players)
        for (Answer& a : out) players->push(who, std::move(a));
    }
  };
  try {
    const world::Fights::Started started =
        ctx.fights->start({s.identity, *s.character}, std::move(party), std::move(terms),
                          world::FightClock::now(), ctx.fight_wait);
    *fighters = ctx.fights->fighters(started.id);
    s.fight = started.id;
    logger()->info("character {}'s dig for quest {} meets fight {}: fight {}", *s.character, dig->quest,
                   fight, started.id);
    return started.opening;
  } catch (const std::exception& e) {
    logger()->error("character {}'s dig fight {} does not start: {}", *s.character, fight, e.what());
    return {};
  }
}

std::vector<Answer> quest_table(sa::CharacterStore& store, std::string_view identity, std::int64_t char_id) {
  Json log = Json::object();
  for (auto& [id, entry] : sa::quest_state(store, identity, char_id))
    log[std::to_string(id)] = std::move(entry);
  return {{qw::OP_QUEST, qw::SUB_QUEST_STATE, qw::snapshot_body(log)},
          {qw::OP_QUEST, qw::SUB_QUEST_PICKS, qw::picks_body(log)},
          {qw::OP_QUEST, qw::SUB_QUEST_TREASURE, qw::treasure_body(log)}};
}

Json quest_before(Context& ctx, const Session& s, std::int64_t quest_id) {
  Json* c = s.character ? ctx.characters.record(s.identity, *s.character) : nullptr;
  const Json* entry = c ? sa::quest_entry(*c, quest_id) : nullptr;
  return entry ? *entry : Json();
}

std::vector<Answer> stage_pay(Context& ctx, const sa::PayoutNeighbours& with, const Session& s,
                              std::int64_t quest_id, const Json& before,
                              const std::optional<sa::AdvanceOutcome>& outcome) {
  std::vector<Answer> out;
  if (!outcome || !before.is_object() || !s.character) return out;
  if (auto own = own_rewards(ctx.characters, ctx.players, with, s.identity, *s.character, quest_id,
                             sa::int_field(before, "stage")))
    out.push_back(std::move(*own));
  const std::optional<Json> def = qw::quest_def(quest_id);
  if (*outcome == sa::AdvanceOutcome::completed) {
    std::vector<std::pair<std::string, std::int64_t>> done{{s.identity, *s.character}};
    // A quest the party finishes together is finished by every member beside the character.
    if (def && core::truthy(core::member(*def, "party_win"))) carry_party(ctx, *s.character, quest_id, done);
    pay_party_loot(ctx, quest_id, done, out);
  }
  // Every delivery of an errand pays a row of its delivery table.
  const Json& table = def ? core::member(core::member(*def, "errand"), "delivery") : Json();
  if (table.is_array() && !table.empty())
    out.push_back(told_receipt(ctx.characters, ctx.players, s.identity, *s.character, quest_id,
                               sa::grant_delivery(ctx.characters, with, s.identity, *s.character, quest_id)));
  return out;
}

Answer forging_state(Context& ctx, const Session& s) {
  const Json* c = s.character ? ctx.characters.record(s.identity, *s.character) : nullptr;
  return {qw::OP_QUEST, qw::SUB_QUEST_FORGING, qw::forging_body(c ? *c : Json::object())};
}

void tell_finds(sa::CharacterStore& store, world::Players* players, std::string_view identity,
                std::int64_t char_id, const sa::RewardResult& r) {
  if (!players || r.rare.empty()) return;
  const Json* c = store.record(identity, char_id);
  const std::string name = c ? sa::text_field(*c, "name") : std::string();
  for (const std::string& line : world::chat::rare_prize_lines(name, core::member(r.to_json(), "rare"))) {
    players->push_all(world::chat::system_line(line));
    logger()->info("announced to every character in play: {}", line);
  }
}

void settle_quest_bag(Context& ctx, const Session& s) {
  if (!s.character) return;
  for (const sa::QuestMove& m : sa::settle_quest_items(ctx.characters, s.identity, *s.character))
    logger()->info("character {}: quest {} went back from stage {} to {}, its item no longer held",
                   *s.character, m.quest_id, m.from, m.to);
}

std::vector<Answer> put_on_paid(Session& s, Context& ctx, std::int64_t item_type) {
  if (!s.character) return {};
  std::vector<std::int64_t> waiting;
  if (const Json* c = ctx.characters.peek(s.identity, *s.character)) {
    const Json& log = core::member(*c, "quests");
    if (log.is_object())
      for (const auto& [key, entry] : log.items())
        if (const std::optional<std::int64_t> quest = sa::integer_of(Json(key));
            quest && on_stage_of(*quest, entry, "equip"))
          waiting.push_back(*quest);
  }
  std::vector<Answer> out;
  for (const std::int64_t quest : waiting)
    for (Answer& a : seen_paid(ctx.characters, ctx.players, ctx.stores.deific, ctx.stores.guilds, s.identity,
                               *s.character, quest, "equip", sa::Seen{.equipped = item_type}))
      out.push_back(std::move(a));
  return out;
}

}  // namespace ks2::server::serve
