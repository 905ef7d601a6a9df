#include "tools/devserver/guild.h"

#include <algorithm>
#include <utility>

#include "core/log.h"
#include "proto/wire.h"
#include "rules/bank.h"
#include "rules/guilds/membership.h"
#include "rules/guilds/ranks.h"
#include "rules/guilds/records.h"
#include "rules/guilds/standing.h"
#include "rules/guilds/upkeep.h"
#include "server/accounts/growth.h"
#include "server/accounts/titles.h"
#include "tools/devserver/characters.h"
#include "tools/devserver/mines.h"

namespace ks2::devserver {

namespace ns = proto;
namespace guilds = rules::guilds;
namespace rb = rules::bank;
using core::Json;

namespace {

auto logger() {
  return core::log::get("ks2.devserver");
}

// A townsman of the development world's guilds: the figures the roster shows of it.
struct Townsman {
  std::int64_t id;
  std::string_view name;
  std::int64_t level;
  std::uint32_t cls, gender;
  std::int64_t offline;  // seconds since last seen
};
const Townsman TOWNSFOLK[] = {
    {9101, "Brannoch", 44, 1, 0, 0}, {9102, "Ysolde", 38, 2, 1, 7200},   {9103, "Quill", 33, 3, 0, 90000},
    {9104, "Tamsin", 36, 0, 1, 0},   {9105, "Wren", 31, 2, 0, 0},        {9201, "Corwin", 52, 0, 0, 3600},
    {9202, "Maud", 41, 1, 1, 0},     {9203, "Perrin", 39, 2, 0, 86400},  {9204, "Sefa", 35, 3, 1, 600},
    {9205, "Dunstan", 34, 0, 0, 0},  {9206, "Elsbeth", 32, 1, 1, 43200}, {9207, "Galen", 30, 2, 0, 0},
    {9301, "Odette", 50, 3, 1, 0},   {9302, "Harl", 37, 0, 0, 1800},     {9303, "Nessa", 31, 1, 1, 0},
};

const Townsman* townsman(std::int64_t id) {
  const auto it = std::ranges::find(TOWNSFOLK, id, &Townsman::id);
  return it == std::end(TOWNSFOLK) ? nullptr : &*it;
}

// One seat of a guild the store is seated with: a townsman, the rungs it is promoted up
// from Soldier, or, below 0, left waiting as an applicant.
struct Seat {
  std::int64_t id;
  int promotions;
};
struct Founding {
  std::string_view name;
  std::optional<std::int64_t> head;  // a townsman; nothing: the development character
  std::vector<std::string> board;
  std::vector<Seat> seats;
};
const Founding& amberwatch() {
  static const Founding f{
      DEV_GUILD_NAME,
      std::nullopt,
      {"Amberwatch keeps the watch on the Amberfield road.", "Muster at the well at dusk."},
      {{9101, 4}, {9102, 1}, {9103, 0}, {9104, 0}, {9105, -1}}};
  return f;
}
const std::vector<Founding>& open_guilds() {
  static const std::vector<Founding> all{
      {"Road Wardens",
       9201,
       {"Keepers of the Amberfield road. All are welcome."},
       {{9202, 2}, {9203, 1}, {9204, 0}, {9205, 0}, {9206, 0}, {9207, 0}}},
      {"Harrow Lamps", 9301, {"We light the way east."}, {{9302, 1}, {9303, 0}}},
  };
  return all;
}

guilds::Character townsman_character(std::int64_t id, std::optional<std::int64_t> guild) {
  const Townsman* t = townsman(id);
  return {id, t ? std::string(t->name) : std::string(), t ? t->level : 1, 0, guild};
}

// Founds `f` with `head` (made able to found whatever its level and purse) and seats its
// townsfolk; false when the rules refused the founding.
bool found_one(guilds::GuildStore& store, const Founding& f, guilds::Character head,
               rules::rng::Source& rng) {
  head.level = std::max(head.level, guilds::FOUND_LEVEL);
  head.gold = guilds::FOUND_GOLD;
  const auto founded = guilds::found(store, head, f.name, rng);
  if (!founded.ok()) {
    logger()->warn("the development guild {} was not founded: {}", f.name, founded.refusal);
    return false;
  }
  const std::int64_t id = founded.guild->id;
  head.guild = id;
  for (const Seat& s : f.seats) {
    guilds::apply(store, townsman_character(s.id, std::nullopt), id);
    if (s.promotions < 0) continue;
    guilds::decide(store, head, s.id, true);
    for (int i = 0; i < s.promotions; ++i) guilds::promote(store, head, s.id);
  }
  store.edit([&](Json& doc, bool& changed) {
    if (Json* record = guilds::doc::find(doc, id)) {
      (*record)["message"] = f.board;
      changed = true;
    }
  });
  return true;
}

// The roster's figures of a member or applicant: a townsman's, else the stored character's.
guilds::Member roster_record(server::accounts::CharacterStore& chars, std::int64_t id,
                             const guilds::MemberEntry& entry) {
  if (const Townsman* t = townsman(id))
    return guilds::member_record(id, entry, t->level, t->cls, t->gender, t->offline);
  const auto found = chars.find_character_by_id(Json(id));
  const auto hero = found ? hero_of_record(found->record) : std::nullopt;
  if (!hero) return guilds::member_record(id, entry, 1, 0, 0, 0);
  return guilds::member_record(id, entry, hero->level, hero->cls, hero->gender, 0);
}

// The stored character's `guild` and guild-rank title brought in line with the guild store;
// nothing for a townsman.
void mark_member(ServerCore& core, std::int64_t id) {
  const auto found = core.characters().find_character_by_id(Json(id));
  if (!found) return;
  const auto mine = member_guild(core.guilds(), id);
  const auto g = guilds::get(core.guilds(), mine);
  server::accounts::set_guild(core.characters(), found->identity, id, mine,
                              g ? std::optional(guilds::rank_of(&*g, id)) : std::nullopt);
}

// The guild state and the roster as `viewer` sees them (the applicants to the head alone).
std::vector<Reply> views_of(ServerCore& core, std::int64_t viewer, rules::rng::Source& rng) {
  guilds::GuildStore& store = core.guilds();
  const auto mine = member_guild(store, viewer);
  const guilds::GuildState state = guilds::state_of(store, mine, viewer, std::nullopt, &rng);
  std::vector<Reply> out{{ns::OP_GUILD, ns::SUB_GUILD_STATE, guilds::state_body(state)}};
  guilds::Roster roster;
  if (const auto g = guilds::get(store, mine)) {
    roster.id = static_cast<std::uint32_t>(g->id);
    for (const auto& m : g->members) roster.members.push_back(roster_record(core.characters(), m.id, m));
    if (guilds::may_approve(&*g, viewer)) {
      for (const auto& a : g->applicants)
        roster.applicants.push_back(roster_record(core.characters(), a.id, {.id = a.id, .name = a.name}));
    }
  }
  out.push_back({ns::OP_GUILD, ns::SUB_GUILD_ROSTER, guilds::roster_body(roster)});
  return out;
}

}  // namespace

bool seat_dev_guilds(ServerCore& core, const Hero& head) {
  return core.call([&] {
    guilds::GuildStore& store = core.guilds();
    if (!guilds::all_guilds(store).empty()) return false;
    rules::rng::Pcg64Source rng{7};
    guilds::Character me{head.id, head.name, head.level, 0, std::nullopt};
    bool seated = found_one(store, amberwatch(), me, rng);
    for (const Founding& f : open_guilds())
      seated = found_one(store, f, townsman_character(*f.head, std::nullopt), rng) && seated;
    mark_member(core, head.id);
    logger()->info("the development guilds are seated in {}, {} at the head of {}", store.path().string(),
                   head.name, DEV_GUILD_NAME);
    return seated;
  });
}

std::optional<std::int64_t> member_guild(guilds::GuildStore& store, std::int64_t char_id) {
  return store.read([&](const Json& doc) -> std::optional<std::int64_t> {
    for (const Json* record : guilds::doc::sorted(doc)) {
      if (guilds::doc::entry(*record, "members", char_id)) return guilds::whole_at(*record, "id");
    }
    return std::nullopt;
  });
}

GuildViews guild_views(ServerCore& core, rules::rng::Source& rng, std::optional<std::int64_t> except) {
  GuildViews out;
  for (const std::int64_t id : core.friends().in_play()) {
    if (id != except) out.emplace(id, views_of(core, id, rng));
  }
  return out;
}

void tell_guild_views(ServerCore& core, rules::rng::Source& rng, const GuildViews& before,
                      std::optional<std::int64_t> except) {
  for (auto& [id, now] : guild_views(core, rng, except)) {
    const auto was = before.find(id);
    if (was != before.end() && was->second == now) continue;
    logger()->info("character {} is sent its guild state and roster as they stand now", id);
    for (Reply& r : now) core.friends().push(id, std::move(r));
  }
}

std::optional<std::int64_t> grant_guild_exp(ServerCore& core, const Json& character, std::int64_t amount) {
  guilds::GuildStore& store = core.guilds();
  guilds::Character ch = guilds::character_of(character);
  ch.guild = member_guild(store, ch.id);
  rules::rng::Pcg64Source rng{7};
  const GuildViews before = guild_views(core, rng);
  const auto g = guilds::grant_exp(store, ch, amount);
  if (!g) return std::nullopt;
  logger()->info("{} Guild EXP for {} ({} now) from character {}", amount, g->name, g->exp, ch.id);
  tell_guild_views(core, rng, before);
  return g->id;
}

Reply guild_bank_push(ServerCore& core, std::optional<std::int64_t> guild, std::uint32_t code, bool open) {
  const Json holder = core.guilds().read([&](const Json& doc) {
    const Json* g = guild ? guilds::doc::find(doc, *guild) : nullptr;
    return g ? *g : Json::object();
  });
  const std::uint32_t flags =
      rb::FLAG_GUILD | (rb::has_pin(holder) ? rb::FLAG_HAS_PIN : 0) | (open ? rb::FLAG_OPEN : 0);
  return Reply{ns::OP_STATUS, ns::SUB_BANK_STATE,
               rb::state_body(code, flags, rb::saved_gold(holder), rb::vault_of(holder))};
}

void tell_guild_bank(ServerCore& core, std::int64_t guild, std::int64_t by) {
  for (const std::int64_t id : core.friends().in_play()) {
    if (id == by || member_guild(core.guilds(), id) != guild) continue;
    logger()->info("character {} is sent the Guild Bank of guild {} after the move of character {}", id,
                   guild, by);
    core.friends().push(id, guild_bank_push(core, guild, rb::CODE_OK, false));
  }
}

guilds::Character DevGuild::character(std::int64_t id) {
  guilds::GuildStore& store = core_.guilds();
  if (townsman(id)) return townsman_character(id, member_guild(store, id));
  const auto found = core_.characters().find_character_by_id(Json(id));
  guilds::Character ch =
      found ? guilds::character_of(found->record) : guilds::Character{id, "", 1, 0, std::nullopt};
  ch.guild = member_guild(store, id);
  return ch;
}

std::optional<std::int64_t> DevGuild::guild_id() {
  return core_.call([&] { return member_guild(core_.guilds(), who_.id); });
}

std::vector<Reply> DevGuild::pushes() {
  return core_.call([&] { return pushes_of(who_.id); });
}

std::vector<Reply> DevGuild::pushes_of(std::int64_t viewer) {
  return views_of(core_, viewer, rng_);
}

// The rule the request names, worked on the store: its refusal, or the empty text when done.
std::string DevGuild::worked(const guilds::Request& request) {
  guilds::GuildStore& store = core_.guilds();
  const std::int64_t target = request.arg;
  const guilds::Character me = character(who_.id);
  // The gold of a founding or a donation comes off the stored character once the rule is done.
  const auto pay = [&](std::string refusal, std::int64_t gold) {
    if (refusal.empty()) server::accounts::grant_gold(core_.characters(), who_.identity, who_.id, -gold);
    return refusal;
  };
  switch (request.action) {
    case guilds::ACTION_ACCEPT:
    case guilds::ACTION_REJECT:
      return guilds::decide(store, me, target, request.action == guilds::ACTION_ACCEPT, character(target))
          .refusal;
    case guilds::ACTION_PROMOTE:
      return guilds::promote(store, me, target).refusal;
    case guilds::ACTION_DEMOTE:
      return guilds::demote(store, me, target).refusal;
    case guilds::ACTION_TRANSFER:
      return guilds::transfer(store, me, target).refusal;
    case guilds::ACTION_REMOVE:
      return guilds::remove(store, me, target).refusal;
    case guilds::ACTION_QUIT:
      return guilds::quit(store, me).refusal;
    case guilds::ACTION_APPLY:
      return guilds::apply(store, me, target).refusal;
    case guilds::ACTION_FOUND:
      return pay(guilds::found(store, me, request.text, rng_).refusal, guilds::FOUND_GOLD);
    case guilds::ACTION_DONATE:
      return pay(guilds::donate(store, me, target).refusal, target);
    default:
      return "";
  }
}

std::optional<std::vector<Reply>> DevGuild::handle(const guilds::Request& request) {
  static constexpr std::uint32_t PLAYED[] = {
      guilds::ACTION_ACCEPT,   guilds::ACTION_REJECT, guilds::ACTION_PROMOTE, guilds::ACTION_DEMOTE,
      guilds::ACTION_TRANSFER, guilds::ACTION_REMOVE, guilds::ACTION_QUIT,    guilds::ACTION_APPLY,
      guilds::ACTION_FOUND,    guilds::ACTION_DONATE};
  if (is_war_action(request.action)) return war_.handle(request);
  if (request.action == guilds::ACTION_MINES) return mines_answer(core_, who_, request);
  if (request.action == guilds::ACTION_LIST) {
    // The guilds open to join: every stored guild but the character's own.
    return core_.call([&] {
      guilds::GuildStore& store = core_.guilds();
      const auto mine = member_guild(store, who_.id);
      std::vector<guilds::Guild> listed = guilds::all_guilds(store);
      std::erase_if(listed, [&](const guilds::Guild& g) { return g.id == mine; });
      return std::vector<Reply>{{ns::OP_GUILD, ns::SUB_GUILD_LIST, guilds::list_body(listed, who_.id)}};
    });
  }
  if (std::ranges::find(PLAYED, request.action) == std::end(PLAYED)) return std::nullopt;
  return core_.call([&] {
    // What the others in play see of the guilds before the request: those whose guild state
    // or roster it changes (the member accepted, removed or moved, the rest of the guild, a
    // head whose applicants changed) are sent theirs at their next tick.
    const GuildViews before = guild_views(core_, rng_, who_.id);
    const std::string refusal = worked(request);
    if (refusal.empty()) {
      // The characters the request moved carry their guild and rank title on the store.
      mark_member(core_, who_.id);
      static constexpr std::uint32_t ON_A_CHARACTER[] = {guilds::ACTION_ACCEPT,   guilds::ACTION_REJECT,
                                                         guilds::ACTION_PROMOTE,  guilds::ACTION_DEMOTE,
                                                         guilds::ACTION_TRANSFER, guilds::ACTION_REMOVE};
      if (std::ranges::find(ON_A_CHARACTER, request.action) != std::end(ON_A_CHARACTER))
        mark_member(core_, request.arg);
      tell_guild_views(core_, rng_, before, who_.id);
    }
    logger()->info("guild request {} ({}): {}", guilds::action_name(request.action), request.arg,
                   refusal.empty() ? "done" : refusal);
    const guilds::Result r{refusal.empty() ? guilds::OK : guilds::REFUSED, request.action, request.arg,
                           refusal.empty() ? std::string("Done.") : refusal};
    std::vector<Reply> out{{ns::OP_GUILD, ns::SUB_GUILD_RESULT, guilds::result_body(r)}};
    std::ranges::move(pushes_of(who_.id), std::back_inserter(out));
    return out;
  });
}

}  // namespace ks2::devserver
