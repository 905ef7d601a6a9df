// A guild's life by the clock and the session (guild_life.h). Every figure is the guild
// rules': the reset day and the upkeep's cut (`rules/guilds/upkeep`), the Titan week and its
// payment (`titan`), the Reputation's online time (`standing`), the Guild Shop's locks
// (`rules/guildwar/rewards`); the purse and Service Rate move through `accounts/shop` and
// `accounts/growth`, a member's guild and rank title through `accounts/titles`.
#include "server/serve/handlers/guild_life.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <optional>
#include <utility>
#include <variant>

#include "core/error.h"
#include "core/json.h"
#include "core/log.h"
#include "proto/messages.h"
#include "rules/announcements.h"
#include "rules/chat/chat.h"
#include "rules/guilds/blessings.h"
#include "rules/guilds/characters.h"
#include "rules/guilds/gods.h"
#include "rules/guilds/ranks.h"
#include "rules/guilds/standing.h"
#include "rules/guilds/store.h"
#include "rules/guilds/texts.h"
#include "rules/guilds/titan.h"
#include "rules/guilds/upkeep.h"
#include "rules/guildwar/calendar.h"
#include "rules/guildwar/rewards.h"
#include "rules/items/shops.h"
#include "rules/quests/definitions.h"
#include "rules/quests/kinds.h"
#include "rules/quests/wire.h"
#include "server/accounts/character/daily.h"
#include "server/accounts/character/growth.h"
#include "server/accounts/character/titles.h"
#include "server/accounts/money/guild_desk.h"
#include "server/accounts/money/shop.h"
#include "server/accounts/quests/advance.h"
#include "server/accounts/quests/deific_items.h"
#include "server/accounts/quests/giveup.h"
#include "server/accounts/quests/log.h"
#include "server/combat/constants.h"
#include "server/combat/encounters.h"
#include "server/serve/handlers/quest_steps.h"
#include "server/world/chat.h"
#include "server/world/fights.h"

namespace ks2::server::serve {

namespace {

namespace guilds = rules::guilds;
namespace sa = accounts;
using core::Json;

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.serve");
}

constexpr std::string_view CHALLENGE_NOT_TAKEN = "The challenge cannot be taken up now.";
constexpr std::string_view GOD_FIGHT_NOT_BEGUN = "The god cannot be faced now.";

std::string god_name(std::int64_t god) {
  return guilds::is_god(god) ? std::string(guilds::GODS[static_cast<std::size_t>(god)].name) : std::string();
}

// An announcement line as the chat's System channel carries it, by the line's own speaker.
world::Push announcement(std::string_view key, const rules::announcements::Values& values) {
  const std::string speaker = rules::announcements::speaker(key).value_or("System");
  return {proto::OP_CHAT, proto::SUB_CHAT_LINE,
          rules::chat::line_body(rules::chat::SYSTEM, 0, speaker, rules::announcements::line(key, values))};
}

// Leaves the line for each of `ids` in play.
void tell_members(Context& ctx, const std::vector<std::int64_t>& ids, const world::Push& line) {
  if (!ctx.players) return;
  for (const std::int64_t id : ids)
    if (ctx.players->find(id)) ctx.players->push(id, line);
}

// The guild and rank title on a stored character's record as the guild store now holds
// it (none out of a guild).
void retitle(Context& ctx, std::int64_t char_id) {
  const auto found = ctx.characters.record_by_id(Json(char_id));
  if (!found) return;
  const auto guild = guilds::of_char(*ctx.stores.guilds, guilds::character_of(*found->second));
  if (guild)
    sa::set_guild(ctx.characters, found->first, char_id, guild->id, guilds::rank_of(&*guild, char_id));
  else
    sa::set_guild(ctx.characters, found->first, char_id, std::nullopt, std::nullopt);
}

std::optional<guilds::Character> stored_character(Context& ctx, std::string_view identity,
                                                  std::int64_t char_id) {
  const Json* c = ctx.characters.record(identity, char_id);
  if (!c) return std::nullopt;
  return guilds::character_of(*c);
}

// Pays a settled week's holder of the Titan board: its Guild EXP to the guild (through the
// first of the run's party still a member), its gold to each of the party. The party's
// rows are [character id, name, ...]. The guild paid, or nothing.
std::optional<std::int64_t> pay_titan(Context& ctx, const guilds::TitanBest& best) {
  const std::int64_t guild_id = guilds::whole_at(best, "guild");
  const auto guild = guilds::get(*ctx.stores.guilds, guild_id);
  std::vector<std::int64_t> party;
  if (const auto it = best.find("members"); it != best.end() && it->is_array())
    for (const Json& row : *it)
      if (row.is_array() && !row.empty()) party.push_back(guilds::whole(row[0]));
  bool exp_paid = false;
  for (const std::int64_t id : party) {
    const auto found = ctx.characters.record_by_id(Json(id));
    if (!found) continue;
    const guilds::Character member = guilds::character_of(*found->second);
    sa::grant_gold(ctx.characters, found->first, id, guilds::TITAN_GOLD);
    if (!exp_paid && guild && guild->member(id))
      exp_paid = guilds::grant_exp(*ctx.stores.guilds, member, guilds::TITAN_GUILD_EXP).has_value();
  }
  const std::string name = guilds::text_at(best, "guild_name");
  logger()->info("the Titan board's week settled: guild {} ({}) paid, Guild EXP {}", guild_id, name,
                 exp_paid ? "granted" : "not granted (no member of its party left in it)");
  if (ctx.players)
    ctx.players->push_all(
        announcement("announcer_titan_paid", {{"guild", name},
                                              {"exp", fmt::format("{}", guilds::TITAN_GUILD_EXP)},
                                              {"gold", fmt::format("{}", guilds::TITAN_GOLD)}}));
  return guild_id;
}

}  // namespace

void tell_guild(Context& ctx, std::int64_t guild_id, std::string_view key,
                const rules::announcements::Values& values) {
  if (!ctx.stores.guilds) return;
  const auto guild = guilds::get(*ctx.stores.guilds, guild_id);
  if (!guild) return;
  const world::Push line = announcement(key, values);
  // What the announcer tells is a change made (a donation, a founding, a bestowal): never held back.
  core::log::audit(logger())->info("guild {} is told {}: {}", guild_id, key,
                                   rules::announcements::line(key, values));
  tell_members(ctx, guilds::member_ids(*guild), line);
}

std::optional<Answer> guild_entry_seen(Context& ctx, std::string_view identity, std::int64_t char_id) {
  if (!ctx.stores.guilds) return std::nullopt;
  const auto me = stored_character(ctx, identity, char_id);
  if (!me) return std::nullopt;
  const auto guild = guilds::of_char(*ctx.stores.guilds, *me);
  if (!guild) return std::nullopt;
  if (guilds::sync_name(*ctx.stores.guilds, *me))
    logger()->info("guild {}'s copy of character {}'s name matched to its record", guild->id, char_id);
  for (const std::int64_t moved : guilds::settle_ranks(*ctx.stores.guilds, guild->id)) {
    logger()->info("guild {}: member {} stood down from Guild Master", guild->id, moved);
    retitle(ctx, moved);
  }
  guilds::mark_seen(*ctx.stores.guilds, *me, ctx.clock.now());
  tell_guild_roster(ctx, char_id);  // the others in play see it online
  if (!guilds::below_floor(*guild)) return std::nullopt;
  logger()->info("character {} is warned at entry: guild {}'s purse of {} is under the floor, {} due next",
                 char_id, guild->id, guild->gold, guilds::daily_cost(*guild));
  return announcement("announcer_upkeep_warning", {{"name", guild->name}});
}

accounts::GuildView guild_view_of(Context& ctx, std::int64_t viewer) {
  world::Players* players = ctx.players;
  return sa::guild_view(ctx.characters, *ctx.stores.guilds, viewer, ctx.random,
                        [players](std::int64_t id) { return players && players->in_play(id); });
}

void tell_guild_roster(Context& ctx, std::int64_t char_id) {
  if (!ctx.stores.guilds || !ctx.players) return;
  const auto guild = guilds::get(*ctx.stores.guilds, sa::guild_of_member(*ctx.stores.guilds, char_id));
  if (!guild) return;
  for (const std::int64_t id : guilds::member_ids(*guild)) {
    if (id == char_id || !ctx.players->in_play(id)) continue;
    ctx.players->push(id, Answer{guilds::OP_GUILD, guilds::SUB_GUILD_ROSTER, guild_view_of(ctx, id).roster});
  }
}

void guild_online(Context& ctx, std::string_view identity, std::int64_t char_id, std::int64_t seconds) {
  if (!ctx.stores.guilds) return;
  if (const auto me = stored_character(ctx, identity, char_id))
    guilds::tick_online(*ctx.stores.guilds, *me, std::max<std::int64_t>(0, seconds), ctx.clock.now());
}

GuildDay guild_days(Context& ctx) {
  GuildDay out;
  if (!ctx.stores.guilds) return out;
  const double now = ctx.clock.now();
  out.day = guilds::day_key(now);
  ctx.call([&] {
    try {
      for (const guilds::Guild& g : guilds::all_guilds(*ctx.stores.guilds)) {
        // A guild charged for this day or a later one (the clock stepped back) is passed
        // over: its charge would take nothing.
        if (g.upkeep_day >= out.day) continue;
        const std::vector<std::int64_t> members = guilds::member_ids(g);
        const guilds::UpkeepCharge c = guilds::charge_upkeep(*ctx.stores.guilds, g.id, out.day);
        out.charged.push_back(g.id);
        logger()->info("guild {} ({}) charged its upkeep for {}: {} gold{}", g.id, g.name, out.day, c.taken,
                       c.disbanded ? ", disbanded"
                       : c.warn    ? ", under the floor"
                                   : "");
        if (c.disbanded) {
          out.disbanded.push_back(g.id);
          for (const std::int64_t id : members) retitle(ctx, id);
          tell_members(ctx, members, announcement("guild_upkeep_disbanded", {{"guild", g.name}}));
        } else if (c.warn) {
          tell_members(ctx, members, announcement("announcer_upkeep_warning", {{"name", g.name}}));
        }
      }
      if (const auto settled = guilds::titan_turn(*ctx.stores.guilds, now))
        out.titan_paid = pay_titan(ctx, *settled);
    } catch (const core::Error& e) {
      logger()->error("the guilds' reset day {} waits for the next look: {}", out.day, e.what());
    }
  });
  return out;
}

namespace {

// A Guild Shop purchase made durable before its answer: the guild's Service Rate on disk,
// then the character's record on the store's journal. False when either write failed; the
// guild (whose record was `guild_before`) is then put back, and the caller puts back the
// character's record.
bool written_through(Context& ctx, std::int64_t guild_id, const Json& guild_before) {
  guilds::GuildStore& store = *ctx.stores.guilds;
  bool written = store.flush();
  if (written) {
    try {
      ctx.characters.commit();
    } catch (const core::IoError& e) {
      logger()->error("the Guild Shop purchase's character record was not written: {}", e.what());
      written = false;
    }
  }
  if (written) return true;
  store.edit([&](Json& doc, bool& changed) {
    if (Json* g = guilds::doc::find(doc, guild_id); g && !guild_before.is_null()) {
      *g = guild_before;
      changed = true;
    }
  });
  store.flush();
  return false;
}

}  // namespace

std::optional<std::string> guild_shop_buy(Context& ctx, std::string_view identity, std::int64_t char_id,
                                          std::int64_t shop_id, std::int64_t row, std::int64_t qty,
                                          const accounts::PurchaseLine& line) {
  const auto shop = rules::items::shop(shop_id);
  if (!shop || row < 0 || row >= static_cast<std::int64_t>(shop->items.size()))
    return std::string(sa::REFUSE_NOTHING_TO_BUY);
  const auto& stock = shop->items[static_cast<std::size_t>(row)];
  const auto me = stored_character(ctx, identity, char_id);
  if (!me) return std::string(sa::REFUSE_NO_CHARACTER);
  const auto guild = ctx.stores.guilds ? guilds::of_char(*ctx.stores.guilds, *me) : std::nullopt;
  const bool weekly = rules::guildwar::is_weekly(stock.type);
  // The potions' week is the war's, on the war's own clock, as its reward claim counts it.
  const std::string week = rules::guildwar::week_key();
  auto refusal = rules::guildwar::shop_refusal(
      guild ? std::optional<std::int64_t>(guild->war_exp) : std::nullopt,
      rules::guildwar::shop_unlock(stock.type), weekly, stock.type,
      weekly ? sa::war_fighters_bought(ctx.characters, identity, week) : std::vector<std::int64_t>{});
  if (refusal) return refusal;
  if (!guild) return std::string(rules::guildwar::SHOP_NO_GUILD);
  // What the purchase moves, kept to be put back when it cannot be written.
  const Json record_before = *ctx.characters.record(identity, char_id);
  const Json guild_before = ctx.stores.guilds->read([&](const Json& doc) {
    const Json* g = guilds::doc::find(doc, guild->id);
    return g ? *g : Json();
  });
  // A weekly potion is one of its kind a week: one is bought whatever the count asked.
  const sa::Bought b = sa::buy_item(ctx.characters, identity, char_id, stock.type, weekly ? 1 : qty,
                                    stock.price, true, ctx.stores.guilds, line);
  if (b.refusal) return b.refusal;
  if (weekly) sa::note_war_fighter(ctx.characters, identity, char_id, stock.type, week);
  if (written_through(ctx, guild->id, guild_before)) return std::nullopt;
  // The disk refused it: the item and the Service Rate go back as they were.
  if (Json* c = ctx.characters.record(identity, char_id)) *c = record_before;
  logger()->error("the Guild Shop purchase of character {} ({} of item {}) was not written: put back",
                  char_id, qty, stock.type);
  return std::string(sa::REFUSE_NOT_WRITTEN);
}

namespace {

// The asker of a god request: its record, its guild entry and its guild.
struct Asker {
  const Json* record;
  guilds::Character me;
  std::optional<guilds::Guild> guild;
};

// The asker, or the refusal of a character that is gone or in no guild (on the loop).
std::variant<GodAnswer, Asker> guild_asker(Session& s, Context& ctx) {
  const Json* c = ctx.characters.record(s.identity, *s.character);
  if (!c) return GodAnswer{std::string(sa::REFUSE_NO_CHARACTER), {}};
  const guilds::Character me = guilds::character_of(*c);
  auto guild = guilds::of_char(*ctx.stores.guilds, me);
  if (!guild) return GodAnswer{guilds::NOT_IN_GUILD, {}};
  return Asker{c, me, std::move(guild)};
}

// The fighters of a god fight the asker asks for: the asker, and with it the members of
// its party in play on its map and standing in no fight, five at most, as a party's fight
// takes them; each stored.
std::vector<world::Fighter> god_fighters(Context& ctx, std::string_view identity, std::int64_t asker) {
  std::vector<world::Fighter> out{{std::string(identity), asker}};
  const world::Player* p = ctx.players ? ctx.players->find(asker) : nullptr;
  if (!p || !p->party) return out;
  for (const std::int64_t other : ctx.players->in_party(*p->party)) {
    const world::Player* o = ctx.players->find(other);
    if (other == asker || !o || o->spot.map != p->spot.map || o->fight || out.size() >= 5) continue;
    if (const auto found = ctx.characters.record_by_id(Json(other))) out.push_back({found->first, other});
  }
  return out;
}

}  // namespace

GodAnswer god_challenge(Session& s, Context& ctx, std::uint32_t arg) {
  if (!ctx.stores.guilds) return {std::string(NO_GUILD_ROLLS), {}};
  return ctx.call([&]() -> GodAnswer {
    const std::variant<GodAnswer, Asker> found = guild_asker(s, ctx);
    if (const auto* refused = std::get_if<GodAnswer>(&found)) return *refused;
    const Asker& asker = std::get<Asker>(found);
    const Json* c = asker.record;
    const guilds::Character& me = asker.me;
    const std::optional<guilds::Guild>& guild = asker.guild;
    if (!guilds::is_head(&*guild, me.id)) return {guilds::REFUSE_NOT_HEAD, {}};
    if (auto refusal = guilds::challenge_refusal(*ctx.stores.guilds, guild->id, ctx.clock.now(), &ctx.random))
      return {*refusal, {}};
    if (const auto held = guilds::chosen_god(*c))
      return {guilds::fill_in(std::string(guilds::REFUSE_CHALLENGE_HELD), "god", god_name(*held)), {}};
    const std::int64_t god = static_cast<std::int64_t>(arg) - 1;
    if (!guilds::is_god(god)) return {std::string(guilds::REFUSE_CHALLENGE_PICK), {}};
    if (auto refusal =
            guilds::god_fight_refusal(*ctx.stores.guilds, guild->id, god, ctx.clock.now(), &ctx.random))
      return {*refusal, {}};
    sa::AcceptArgs take;
    take.pick = Json{{"target", guilds::GODS[static_cast<std::size_t>(god)].npc}};
    take.assigned = true;
    take.rng = &ctx.random;
    if (!sa::accept_quest(ctx.characters, s.identity, me.id, guilds::GOD_QUEST, take)) {
      logger()->warn("the challenge quest {} of character {} was not taken", guilds::GOD_QUEST, me.id);
      return {std::string(CHALLENGE_NOT_TAKEN), {}};
    }
    logger()->info("character {} took up the challenge of the {} for guild {}", me.id, god_name(god),
                   guild->id);
    return {};
  });
}

GodAnswer god_fight_request(Session& s, Context& ctx, std::uint32_t god_arg) {
  if (!ctx.stores.guilds) return {std::string(NO_GUILD_ROLLS), {}};
  if (s.fight) return {std::string(guilds::REFUSE_FIGHT), {}};
  const std::int64_t god = god_arg;
  return ctx.call([&]() -> GodAnswer {
    const std::variant<GodAnswer, Asker> found = guild_asker(s, ctx);
    if (const auto* refused = std::get_if<GodAnswer>(&found)) return *refused;
    const Asker& asker = std::get<Asker>(found);
    const guilds::Character& me = asker.me;
    const std::optional<guilds::Guild>& guild = asker.guild;
    // The challenge is the head's: the god it chose on its quest log.
    const std::int64_t challenger = guilds::head_id(*guild);
    const auto head = ctx.characters.record_by_id(Json(challenger));
    const auto chosen = head ? guilds::chosen_god(*head->second) : std::nullopt;
    if (!chosen) return {guilds::REFUSE_NO_CHALLENGE, {}};
    if (*chosen != god)
      return {guilds::fill_in(std::string(guilds::REFUSE_NOT_CHOSEN), "god", god_name(*chosen)), {}};
    // The challenger stands in the fight, and every fighter is of its guild.
    std::vector<world::Fighter> fighters = god_fighters(ctx, s.identity, me.id);
    if (std::ranges::none_of(fighters, [&](const world::Fighter& f) { return f.character == challenger; }))
      return {std::string(guilds::REFUSE_CHALLENGER_ABSENT), {}};
    if (std::ranges::any_of(fighters, [&](const world::Fighter& f) { return !guild->member(f.character); }))
      return {std::string(guilds::REFUSE_PARTY_GUILD), {}};
    if (auto refusal =
            guilds::god_fight_refusal(*ctx.stores.guilds, guild->id, god, ctx.clock.now(), &ctx.random))
      return {*refusal, {}};
    if (!ctx.fights) {
      logger()->error("the god fight of character {}: this program runs no fights", me.id);
      return {std::string(GOD_FIGHT_NOT_BEGUN), {}};
    }
    combat::Party party = combat::roll_scripted_fight(*guilds::god_fight(god), me.level, &ctx.random);
    world::FightTerms terms;
    terms.wild = false;
    // The fight's end may come after the connection is gone: it holds the stores only. A
    // win closes the challenger's challenge quest.
    terms.settled = [store = ctx.stores.guilds, &chars = ctx.characters, &clock = ctx.clock,
                     guild_id = guild->id, god, challenger,
                     head_identity = head ? head->first : std::string()](std::uint32_t end) {
      if (end == combat::END_VICTORY) {
        if (guilds::add_god(*store, guild_id, god))
          logger()->info("guild {} won the {}", guild_id, god_name(god));
        sa::Seen won;
        won.won = true;
        if (!sa::advance_quest(chars, head_identity, challenger, guilds::GOD_QUEST, won))
          logger()->warn("the challenge quest of character {} stays open after the {}'s fall", challenger,
                         god_name(god));
      } else if (end == combat::END_DEFEAT) {
        const std::int64_t n = guilds::note_god_loss(*store, guild_id, clock.now());
        logger()->info("guild {} lost to the {}: {} loss(es) today", guild_id, god_name(god), n);
      }
    };
    try {
      const std::size_t side = fighters.size();
      world::Fights::Started started = ctx.fights->start_party(
          std::move(fighters), std::move(party), std::move(terms), world::FightClock::now(), ctx.fight_wait);
      s.fight = started.id;
      GodAnswer a;
      for (world::Push& p : started.opening) a.out.push_back(std::move(p));
      logger()->info("character {} faces the {} for guild {}, {} of the guild in the fight", me.id,
                     god_name(god), guild->id, side);
      return a;
    } catch (const std::exception& e) {
      logger()->error("the god fight of character {} does not begin: {}", me.id, e.what());
      return {std::string(GOD_FIGHT_NOT_BEGUN), {}};
    }
  });
}

namespace {

// A run's time as the board's lines show it: minutes, then seconds to the tenth ("4:32.0").
std::string run_time_text(double seconds) {
  const double tenth = guilds::round_tenth(std::max(0.0, seconds));
  const auto minutes = static_cast<std::int64_t>(tenth / 60.0);
  return fmt::format("{}:{:04.1f}", minutes, tenth - 60.0 * static_cast<double>(minutes));
}

}  // namespace

GodAnswer guild_quest_request(Session& s, Context& ctx, std::uint32_t action) {
  if (!ctx.stores.guilds) return {std::string(NO_GUILD_ROLLS), {}};
  if (s.fight) return {std::string(guilds::REFUSE_FIGHT), {}};
  return ctx.call([&]() -> GodAnswer {
    const std::variant<GodAnswer, Asker> found = guild_asker(s, ctx);
    if (const auto* refused = std::get_if<GodAnswer>(&found)) return *refused;
    const Asker& asker = std::get<Asker>(found);
    const std::int64_t me = asker.me.id;
    const auto held = sa::active_guild_quest(*asker.record);
    if (action == guilds::ACTION_QUEST_DROP) {
      if (!held) return {std::string(guilds::REFUSE_QUEST_NOT_HELD), {}};
      if (!sa::drop_quest(ctx.characters, s.identity, me, *held)) {
        logger()->warn("the guild quest {} of character {} was not given up", *held, me);
        return {std::string(guilds::REFUSE_QUEST_NOT_HELD), {}};
      }
      logger()->info("character {} gave up the guild quest {}", me, *held);
      return {"", quest_table(ctx.characters, s.identity, me)};
    }
    if (held) return {std::string(guilds::REFUSE_QUEST_HELD), {}};
    if (sa::guild_daily_count(*asker.record, ctx.clock.now()) >= rules::quests::GUILD_DAILY_CAP)
      return {std::string(guilds::REFUSE_QUEST_CAP), {}};
    const auto quest = rules::quests::roll_guild_quest(asker.me.level, &ctx.random);
    if (!quest) return {std::string(guilds::REFUSE_QUEST_NONE), {}};
    sa::AcceptArgs take;
    take.assigned = true;
    take.rng = &ctx.random;
    // What a fitting guild quest's accept can still refuse is the room for what it lends.
    if (!sa::accept_quest(ctx.characters, s.identity, me, *quest, take)) {
      logger()->info("the guild quest {} for character {} was not taken", *quest, me);
      return {std::string(guilds::REFUSE_QUEST_BAG), {}};
    }
    const std::int64_t today = sa::note_guild_quest(ctx.characters, s.identity, me);
    logger()->info("character {} of guild {} is handed the guild quest {} ({} of {} today)", me,
                   asker.guild->id, *quest, today, rules::quests::GUILD_DAILY_CAP);
    return {"", quest_table(ctx.characters, s.identity, me)};
  });
}

std::optional<double> titan_run_start(Context& ctx, std::string_view identity, std::int64_t char_id,
                                      std::int64_t quest) {
  if (!rules::quests::is_guild_quest(quest)) return std::nullopt;
  const auto def = rules::quests::quest_def(quest);
  if (!def || !core::truthy(core::member(*def, "timed"))) return std::nullopt;
  Json* c = ctx.characters.record(identity, char_id);
  const Json* entry = c ? sa::quest_entry(*c, quest) : nullptr;
  if (!entry || core::member(*entry, "state") != Json("active")) return std::nullopt;
  const Json& started = core::member(*entry, "started");
  if (!started.is_number()) return std::nullopt;
  return started.get<double>();
}

bool titan_run_done(Context& ctx, std::string_view identity, std::int64_t char_id, std::int64_t quest,
                    double started) {
  const double now = ctx.clock.now();
  const double seconds = std::max(0.0, now - started);
  if (sa::record_time(ctx.characters, identity, char_id, quest, seconds))
    logger()->info("character {} runs guild quest {} in {:.2f} s, its best", char_id, quest, seconds);
  if (!ctx.stores.guilds) return false;
  const auto me = stored_character(ctx, identity, char_id);
  const auto guild = me ? guilds::of_char(*ctx.stores.guilds, *me) : std::nullopt;
  if (!guild) {
    logger()->info("the run of character {} counts for no guild: it is in none", char_id);
    return false;
  }
  // The board counts the runs of those who stand at the Titan's level.
  if (me->level < guilds::TITAN_LEVEL) {
    logger()->info("the run of character {} (level {}) is under the Titan's level {}: not counted", char_id,
                   me->level, guilds::TITAN_LEVEL);
    if (ctx.players)
      ctx.players->push(char_id, world::chat::system_line(fmt::format(
                                     "Your Vedor Ive of {} is kept as your own best; the Titan board counts "
                                     "the runs of level {} and above.",
                                     run_time_text(seconds), guilds::TITAN_LEVEL)));
    return false;
  }
  // The party is the reporter and the members of its party in play of the same guild.
  Json members = Json::array({Json::array({char_id, me->name})});
  const world::Player* p = ctx.players ? ctx.players->find(char_id) : nullptr;
  if (p && p->party)
    for (const std::int64_t other : ctx.players->in_party(*p->party))
      if (const world::Player* o = ctx.players->find(other); o && other != char_id && guild->member(other))
        members.push_back(Json::array({other, o->name}));
  const auto [best, settled] = guilds::titan_submit(*ctx.stores.guilds, *guild, seconds, members, now);
  logger()->info("guild {}'s run of {:.1f} s by character {} is {}", guild->id, seconds, char_id,
                 best ? "the week's fastest" : "not the week's fastest");
  if (settled) pay_titan(ctx, *settled);
  if (!best) return false;
  const std::string time = run_time_text(seconds);
  tell_members(ctx, guilds::member_ids(*guild),
               announcement("announcer_titan_fastest", {{"name", me->name}, {"time", time}}));
  if (ctx.players) ctx.players->push_all(announcement("titan_run", {{"guild", guild->name}, {"time", time}}));
  return true;
}

accounts::Blessing guild_blessing(std::function<rules::guilds::GuildStore*()> store) {
  return [store = std::move(store)](const Json& character) {
    rules::stats::BonusMap out;
    guilds::GuildStore* guilds = store ? store() : nullptr;
    if (!guilds) return out;
    try {
      for (const auto& [key, figure] : guilds::blessing_of(*guilds, guilds::character_of(character)))
        out.set(key, static_cast<double>(figure));
    } catch (const core::Error& e) {
      logger()->warn("the guild blessing of a character is not counted: {}", e.what());
    }
    return out;
  };
}

}  // namespace ks2::server::serve
