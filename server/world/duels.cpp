#include "server/world/duels.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/bytes.h"
#include "core/log.h"
#include "core/text.h"
#include "proto/place.h"
#include "proto/wire.h"
#include "rules/encounters/tables.h"
#include "rules/guilds/ranks.h"
#include "rules/guildwar/arena.h"
#include "rules/guildwar/calendar.h"
#include "rules/npcgate.h"
#include "rules/prison/cells.h"
#include "rules/prison/sentence.h"
#include "rules/pvp/pvp.h"
#include "rules/pvp/wire.h"
#include "rules/pvpboard/board.h"
#include "server/accounts/character/effects.h"
#include "server/accounts/character/location.h"
#include "server/accounts/character/sentences.h"
#include "server/accounts/character/titles.h"
#include "server/accounts/quests/kung_fu_week.h"
#include "server/combat/constants.h"
#include "server/world/chat.h"
#include "server/world/guild_war.h"
#include "server/world/parties.h"

namespace ks2::server::world {

namespace {

namespace ns = proto;
namespace pvp = rules::pvp;
using core::Json;

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.duels");
}

// One fighter of a duel as its end reads it.
struct Side {
  Fighter who;
  std::string name;
};
// The fighters of one side, its lead first (the party's leader, or a lone character).
using Team = std::vector<Side>;

bool same_guild(rules::guilds::GuildStore* guilds, const Json& a, const Json& b) {
  if (guilds == nullptr) return false;
  const auto ga = rules::guilds::of_char(*guilds, rules::guilds::character_of(a));
  const auto gb = ga ? rules::guilds::of_char(*guilds, rules::guilds::character_of(b)) : std::nullopt;
  return ga && gb && ga->id == gb->id;
}

bool blood_runs(accounts::CharacterStore& chars, const Json& record) {
  return accounts::effect_left(record, BLOOD_EFFECT, chars.now()) > 0;
}

bool among(const std::vector<std::int64_t>& ids, std::int64_t id) {
  return std::ranges::find(ids, id) != ids.end();
}

// A counted duel's end: each winner still in the fight earns its points over every
// character of the losing side (its lead at the lead's figures, the others at a member's),
// each on its own counts; every player in play is sent the new board.
void count_win(const DuelHall& hall, const Team& winners, const Team& losers,
               const std::vector<std::int64_t>& fled) {
  if (hall.board == nullptr) return;
  const double at = hall.chars.now();
  // A week that has turned is closed before the win counts, so the win counts in its own week.
  close_kung_fu_week(hall.chars, *hall.board, hall.players, at);
  std::vector<rules::pvpboard::Beaten> beaten;
  for (std::size_t i = 0; i < losers.size(); ++i) beaten.push_back({losers[i].who.character, i == 0});
  for (const Side& winner : winners) {
    if (among(fled, winner.who.character)) continue;
    const std::int64_t got =
        hall.board->score_win(winner.who.identity, winner.who.character, winner.name, beaten, at);
    logger()->info("the Kung Fu board: char {} earns {} points", winner.who.character, got);
    hall.players.push(winner.who.character,
                      got != 0 ? duel_notice(pvp::NOTICE_POINTS, static_cast<std::uint32_t>(got))
                               : duel_notice(pvp::NOTICE_FOUGHT, 0));
  }
  for (const std::int64_t id : hall.players.all())
    hall.players.push(id, {ns::OP_WORLD, ns::SUB_PVP_BOARD, hall.board->body(id, at)});
}

// A player kill's end: each loser, and each fighter who fled, pays the toll and wakes in the
// home town, told it was slain or that it fled; each challenger that won while its Devil's
// Blood runs has its kill counted, with its title and the prison's dice.
void killed(const DuelHall& hall, const Team (&sides)[2], int won, const std::vector<std::int64_t>& fled) {
  namespace pr = rules::prison;
  namespace sa = accounts;
  using core::text::replace_all;
  for (int side = 0; side < 2; ++side) {
    for (const Side& one : sides[side]) {
      const Fighter& who = one.who;
      const bool ran = among(fled, who.character);
      if (side == won && !ran) continue;
      const std::int64_t exp = sa::pk_toll(hall.chars, who.identity, who.character).second;
      sa::set_location(hall.chars, who.identity, who.character, pr::HOME_MAP, HOME_SPOT.first,
                       HOME_SPOT.second);
      const std::string words =
          replace_all(replace_all(ran ? pr::FLED() : pr::SLAIN(), "{name}", sides[1 - side].front().name),
                      "{exp}", std::to_string(exp));
      hall.players.push(who.character, chat::system_line(words));
      hall.players.push(who.character, {ns::OP_WORLD, ns::SUB_LOCATION_STATE,
                                        proto::place_body(pr::HOME_MAP, HOME_SPOT.first, HOME_SPOT.second)});
      if (Player* p = hall.players.find(who.character))
        hall.players.move(who.character, {pr::HOME_MAP, HOME_SPOT.first, HOME_SPOT.second}, p->moved_at);
      logger()->info("char {}: {} a player kill, {} exp lost; it wakes in the home town", who.character,
                     ran ? "fled" : "slain in", exp);
    }
  }
  if (won != 0) return;
  for (const Side& one : sides[0]) {
    const Fighter& killer = one.who;
    const std::optional<Json> rec = hall.chars.find_character(killer.identity, killer.character);
    if (among(fled, killer.character) || !rec || !blood_runs(hall.chars, *rec)) continue;
    const std::int64_t kills = sa::note_pk_kill(hall.chars, killer.identity, killer.character);
    hall.players.push(killer.character,
                      chat::system_line(replace_all(pr::KILL, "{name}", sides[1].front().name)));
    if (kills == 2 && sa::grant_title(hall.chars, killer.identity, killer.character, pr::ASSASSIN_TITLE))
      hall.players.push(killer.character, chat::system_line(pr::ASSASSIN));
    const pr::Sentence due = pr::sentence(static_cast<double>(kills));
    if (!pr::roll(due.chance, &hall.random)) {
      logger()->info("char {}: kill {} goes unpunished this time", killer.character, kills);
      continue;
    }
    std::int64_t cell = 0;
    try {
      cell = pr::pick_cell(sa::held_cells(hall.chars, killer.character), &hall.random);
    } catch (const std::exception& e) {
      logger()->warn("the prison map does not read ({}); the sentence is served in cell 0", e.what());
    }
    sa::jail_character(hall.chars, killer.identity, killer.character, due.seconds, cell, JAILED_FOR_KILLS);
    logger()->info("char {}: kill {} sends it to prison for {} s", killer.character, kills, due.seconds);
  }
}

// The backdrop a duel on `map` is drawn on: the war's on its battleground, else the map's own
// wild-fight backdrop where its encounter table names one, else the town's.
std::int64_t duel_backdrop(std::int64_t map) {
  if (map == rules::guildwar::WAR_MAP) return rules::guildwar::BACKDROP;
  std::optional<std::int64_t> wild_bg;
  if (const rules::encounters::Entry table = rules::encounters::encounter_table(map)) {
    if (const Json& bg = core::member(*table, "fight_bg"); !bg.is_null()) {
      if (bg.is_number_integer()) {
        wild_bg = bg.get<std::int64_t>();
      } else if (bg.is_number()) {
        wild_bg = static_cast<std::int64_t>(bg.get<double>());
      } else {
        logger()->warn("map {}: its wild fight backdrop {} is no number; the town's is taken", map,
                       bg.dump());
      }
    }
  }
  return pvp::backdrop(map, wild_bg);
}

}  // namespace

std::vector<rules::pvpboard::King> close_kung_fu_week(accounts::CharacterStore& characters,
                                                      rules::pvpboard::Board& board, Players& players,
                                                      double now) {
  std::vector<rules::pvpboard::King> kings = board.turn(now);
  if (kings.empty()) return kings;
  for (const rules::pvpboard::King& k : kings) {
    logger()->info("the Kung Fu board's week is closed: {}", accounts::kung_fu_king_line(k));
    players.push_all(chat::system_line(accounts::kung_fu_king_line(k)));
  }
  for (const rules::pvpboard::King& k : kings) {
    if (!players.in_play(k.char_id)) continue;
    for (const std::string& told : accounts::pay_kung_fu_owed(characters, board, k.identity, k.char_id))
      players.push(k.char_id, chat::system_line(told));
  }
  for (const std::int64_t id : players.all())
    players.push(id, {proto::OP_WORLD, proto::SUB_PVP_BOARD, board.body(id, now)});
  return kings;
}

Push duel_notice(std::int64_t code, std::uint32_t value, std::string_view name) {
  const pvp::Notice notice{static_cast<std::uint32_t>(code), value, std::string(name)};
  return {ns::OP_WORLD, ns::SUB_PVP_NOTICE, pvp::notice_body(notice)};
}

std::vector<Push> challenge(const DuelHall& hall, std::string_view identity, std::int64_t from,
                            std::int64_t target, FightClock::time_point now, FightClock::duration wait) {
  const auto refuse = [&](std::int64_t code, std::string_view name = {}) {
    logger()->info("char {}: its challenge of {} is refused ({})", from, target, pvp::line(code, name));
    return std::vector<Push>{duel_notice(code, static_cast<std::uint32_t>(target), name)};
  };
  const Player* me = hall.players.find(from);
  const std::optional<Json> mine = hall.chars.find_character(std::string(identity), from);
  if (me == nullptr || !mine) return {};
  if (accounts::jail_of(&*mine) != nullptr) return refuse(pvp::NOTICE_PRISON);
  if (me->fight || hall.fights.fight_of(from) || hall.fights.watched_by(from))
    return refuse(pvp::NOTICE_SELF_BUSY);
  Parties& parties = hall.players.parties();
  // Only a party's leader, or a lone character, challenges.
  if (parties.in_party(from) && !parties.leads(from)) return refuse(pvp::NOTICE_NOT_LEADER);
  const Player* them = target == from ? nullptr : hall.players.find(target);
  if (them == nullptr) return refuse(pvp::NOTICE_NOT_HERE);
  // On the challenger's map, within the reach a talk has.
  if (me->spot.map != them->spot.map || std::llabs(me->spot.x - them->spot.x) > rules::npcgate::REACH_X ||
      std::llabs(me->spot.y - them->spot.y) > rules::npcgate::REACH_Y)
    return refuse(pvp::NOTICE_NOT_HERE);
  // On the battleground only a player of the same match's copy stands there.
  if (!same_battleground_copy(*me, *them)) return refuse(pvp::NOTICE_NOT_HERE);
  const std::vector<std::int64_t> my_party = parties.members(from);
  if (among(my_party, target)) return refuse(pvp::NOTICE_OWN_PARTY);
  const auto found = hall.chars.find_character_by_id(Json(target));
  // A character of the world's own script, with no stored record, fights nobody.
  if (!found) return refuse(pvp::NOTICE_REFUSED, them->name);
  const Json& theirs = found->record;
  const std::string their_name = them->name;
  if (accounts::jail_of(&theirs) != nullptr) return refuse(pvp::NOTICE_PRISONER, their_name);
  if (them->fight || hall.fights.fight_of(target) || hall.fights.watched_by(target))
    return refuse(pvp::NOTICE_BUSY, their_name);
  if (same_guild(hall.guilds, *mine, theirs)) return refuse(pvp::NOTICE_OWN_GUILD);
  const std::int64_t map = me->spot.map;
  const bool pk = rules::encounters::encounter_table(map) != nullptr && blood_runs(hall.chars, *mine);
  if (!pk && !them->challenges) return refuse(pvp::NOTICE_CLOSED);
  const bool counted = !pk &&
                       rules::pvpboard::in_arena(map, std::pair<double, double>(me->spot.x, me->spot.y)) &&
                       rules::pvpboard::in_arena(map, std::pair<double, double>(them->spot.x, them->spot.y));

  // The challenger's side: it and the members of its party its fight takes along (in play on
  // its map, stored, fighting nothing), as a party's fight does.
  Team sides[2];
  for (const Fighter& f : hall.fights.company({std::string(identity), from})) {
    const Player* p = hall.players.find(f.character);
    if (p == nullptr || (f.character != from && !same_battleground_copy(*me, *p))) continue;
    if (f.character != from) {
      const Json* rec = hall.chars.peek(f.identity, f.character);
      if (rec == nullptr || accounts::jail_of(rec) != nullptr) continue;
    }
    sides[0].push_back({f, p->name});
  }
  // The challenged side: the clicked player's party, its leader first when it stands in, each
  // member in play beside it on the map, stored, out of prison and of any fight, not of the
  // challenger's guild, allowing challenges (or fought in a player kill); a member that does
  // not only stays out. A lone character stands alone.
  std::vector<std::int64_t> their_party = parties.members(target);
  if (their_party.empty()) their_party = {target};
  std::vector<Side> stood;
  for (const std::int64_t id : their_party) {
    if (stood.size() >= PARTY_MAX) break;
    if (id == target) {
      stood.push_back({{found->identity, target}, their_name});
      continue;
    }
    const Player* p = hall.players.find(id);
    const auto hit = p ? hall.chars.peek_by_id(id) : std::nullopt;
    if (p == nullptr || !hit || p->spot.map != map || !same_battleground_copy(*them, *p) || p->fight ||
        hall.fights.fight_of(id) || hall.fights.watched_by(id) || accounts::jail_of(hit->second) != nullptr ||
        (!pk && !p->challenges) || same_guild(hall.guilds, *mine, *hit->second))
      continue;
    stood.push_back({{hit->first, id}, p->name});
  }
  // Its lead: the party's leader when it stands in, else the clicked player.
  const auto lead =
      std::ranges::find_if(stood, [&](const Side& x) { return x.who.character == their_party.front(); });
  const auto clicked = std::ranges::find_if(stood, [&](const Side& x) { return x.who.character == target; });
  std::rotate(stood.begin(), lead != stood.end() ? lead : clicked,
              std::next(lead != stood.end() ? lead : clicked));
  sides[1] = std::move(stood);

  FightTerms terms{.wild = false, .fight_bg = duel_backdrop(map), .war = map == rules::guildwar::WAR_MAP};
  // The registry is gone with the hall's stores: what the end needs is held by value, and
  // the fight's id once it is known (those who fled are asked of the registry).
  auto fight_id = std::make_shared<std::int64_t>(0);
  terms.settled = [hall, s0 = sides[0], s1 = sides[1], pk, counted, map, fight_id](std::uint32_t end) {
    if (end != combat::END_VICTORY && end != combat::END_DEFEAT) return;
    const Team sides[2] = {s0, s1};
    const int won = end == combat::END_VICTORY ? 0 : 1;
    const std::vector<std::int64_t> fled = hall.fights.fled(*fight_id);
    try {
      if (pk) {
        killed(hall, sides, won, fled);
      } else if (counted) {
        count_win(hall, sides[won], sides[1 - won], fled);
      }
      // The losers of a fight on the battleground fell in the war (guild_war.h).
      if (map == rules::guildwar::WAR_MAP)
        for (const Side& loser : sides[1 - won])
          war_fell(hall.chars, hall.players, loser.who.character, rules::guildwar::clock(), hall.chars.now());
    } catch (const std::exception& e) {
      logger()->error("the duel of chars {} and {} is not counted: {}", s0.front().who.character,
                      s1.front().who.character, e.what());
    }
  };
  std::vector<Fighter> a, b;
  for (const Side& x : sides[0]) a.push_back(x.who);
  for (const Side& x : sides[1]) b.push_back(x.who);
  try {
    Fights::Started started =
        hall.fights.start_duel(std::move(a), std::move(b), std::move(terms), pk, now, wait);
    *fight_id = started.id;
    logger()->info("char {} challenges char {}: the duel of {} against {} starts on map {}{}", from, target,
                   sides[0].size(), sides[1].size(), map,
                   pk        ? " (a player kill)"
                   : counted ? " (counted on the Kung Fu board)"
                             : "");
    return std::move(started.opening);
  } catch (const std::exception& e) {
    logger()->error("the duel of chars {} and {} does not build: {}", from, target, e.what());
    return refuse(pvp::NOTICE_REFUSED, their_name);
  }
}

// ---- The hall

std::vector<std::string> KungFuHall::enter(accounts::CharacterStore& chars, const Fighter& who,
                                           std::string name) {
  Seat& s = seats_[who.character];
  s.who = who;
  s.name = std::move(name);
  try {
    return accounts::pay_kung_fu_owed(chars, board_, who.identity, who.character);
  } catch (const std::exception& e) {
    logger()->error("char {}: its Kung Fu prizes are not handed over: {}", who.character, e.what());
    return {};
  }
}

void KungFuHall::stand(std::int64_t id, const DuelStanding& st) {
  if (auto it = seats_.find(id); it != seats_.end()) it->second.st = st;
}

void KungFuHall::leave(std::int64_t id) {
  seats_.erase(id);
}

std::optional<DuelStanding> KungFuHall::standing_of(std::int64_t id) const {
  auto it = seats_.find(id);
  if (it == seats_.end()) return std::nullopt;
  return it->second.st;
}

}  // namespace ks2::server::world
