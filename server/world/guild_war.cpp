#include "server/world/guild_war.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "core/bytes.h"
#include "core/error.h"
#include "core/log.h"
#include "proto/bodies.h"
#include "proto/messages.h"
#include "proto/place.h"
#include "rules/announcements.h"
#include "rules/gm.h"
#include "rules/guilds/ranks.h"
#include "rules/guilds/standing.h"
#include "rules/guilds/store.h"
#include "rules/guilds/wire.h"
#include "rules/guildwar/arena.h"
#include "rules/guildwar/bracket.h"
#include "rules/guildwar/calendar.h"
#include "rules/guildwar/rewards.h"
#include "rules/guildwar/scoring.h"
#include "rules/guildwar/state.h"
#include "rules/guildwar/store.h"
#include "rules/mines/entry.h"
#include "rules/mines/table.h"
#include "rules/mines/war.h"
#include "rules/npcgate.h"
#include "server/accounts/character/location.h"
#include "server/accounts/character/titles.h"
#include "server/accounts/money/guild_desk.h"
#include "server/world/chat.h"
#include "server/world/mine_doors.h"
#include "server/world/parties.h"
#include "server/world/presence.h"

namespace ks2::server::world {

namespace {

namespace war = rules::guildwar;
using core::Json;

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.world");
}

void announce(Players& players, std::string_view text) {
  players.push_all(chat::system_line(text));
  logger()->info("told every character in play: {}", text);
}

// Settles the live matches of round r left undecided, as the battle's end settles them
// (points, the first point, then the seed), each result told to every character in play;
// the winner is granted the round's War EXP, the loser the loss's.
void settle_undecided(rules::guilds::GuildStore& guilds, Players& players, const Json& d, std::size_t r) {
  const std::string week = d["week"].get<std::string>();
  const Json& round = d["rounds"][r];
  for (std::size_t k = 0; k < round.size(); ++k) {
    if (!war::live(round[k]) || war::whole_member(round[k], "winner", 0, "a match's winner") != 0) continue;
    const war::MatchAt at{week, static_cast<std::int64_t>(r), static_cast<std::int64_t>(k)};
    const auto [winner, loser] = war::settle(at);
    const std::int64_t won = war::WIN_WAR_EXP[std::min(r, war::WIN_WAR_EXP.size() - 1)];
    rules::guilds::grant_war_exp(guilds, winner, won);
    rules::guilds::grant_war_exp(guilds, loser, war::LOSS_WAR_EXP);
    logger()->info("round {} match {}: guild {} wins {} War EXP, guild {} {}", r, k, winner, won, loser,
                   war::LOSS_WAR_EXP);
    Json settled;
    war::change_match(at, [&](Json& m) {
      settled = m;
      return false;
    });
    announce(players, war::result_line(settled));
  }
}

// The pairing lines of round r, told once from an hour before the round until it ends (a
// round past its end is marked told without a word).
void announce_pairings(Players& players, const war::Times& t, std::size_t r, double now) {
  std::vector<std::string> lines;
  war::edit_doc(now, [&](Json& d) {
    Json& told = d["done"]["paired"];
    if (!told.is_array()) told = Json::array();
    if (std::find(told.begin(), told.end(), Json(r)) != told.end() || d["rounds"].size() <= r) return false;
    told.push_back(r);
    if (now >= t.rounds[r].end) return true;
    for (const Json& m : d["rounds"][r]) {
      if (war::live(m))
        lines.push_back(war::pairing_line(static_cast<std::int64_t>(r), m.value("blue_name", std::string()),
                                          m.value("red_name", std::string())));
    }
    return true;
  });
  for (const std::string& line : lines) announce(players, line);
}

// A week that closed its registration with fewer than two guilds has no war: marked called
// off, and told to every character in play, once.
void call_off(Players& players, const std::string& week, double now) {
  if (war::is_off(week)) return;
  war::edit_doc(now, [](Json& d) {
    d["done"]["off"] = true;
    return true;
  });
  logger()->info("the Guild War of {} is called off: fewer than two guilds registered", week);
  announce(players, rules::announcements::line("war_off"));
}

// The war state body of `ph` for one side.
Push war_state(const war::Phase& ph, std::uint32_t team, std::int64_t own, std::int64_t other,
               std::int64_t round, bool carrying, std::string_view own_name, std::string_view other_name) {
  return {rules::guilds::OP_GUILD, war::SUB_WAR_STATE,
          war::state_body(ph.phase, team, ph.left, own, other, round, carrying, own_name, other_name)};
}

Push no_war() {
  return war_state(war::Phase{}, 0, 0, 0, 0, false, "", "");
}

Push location_push(const Spot& at) {
  return {proto::OP_WORLD, proto::SUB_LOCATION_STATE, proto::place_body(at.map, at.x, at.y)};
}

// The GM test battleground's seats: the copy TEST_INSTANCE, of no week's bracket. Its gates
// stand open at any hour and it keeps no score.
constexpr std::string_view TEST_WEEK = "test";
constexpr std::string_view TEST_IN_WAR = "You fight in this round's war: leave its battleground first.";
bool on_test_copy(const WarSeat& f) {
  return f.match == war::TEST_INSTANCE && f.week == TEST_WEEK;
}

war::MatchAt match_at(const WarSeat& f) {
  return {f.week, f.round, f.match};
}

// The war state of the fighter's match as it stands now (its phase noted as told), or
// nothing once its match is gone (the week rolled on).
std::optional<Push> state_of(WarSeat& f, double now) {
  if (on_test_copy(f)) {
    f.phase = war::PHASE_BATTLE;
    return war_state(war::Phase{.phase = war::PHASE_BATTLE}, f.team, 0, 0, 0, f.carrying,
                     war::test_name(f.team), war::test_name(war::enemy(f.team)));
  }
  const auto m = war::match_of(f.round, f.guild, now);
  if (!m || m->at != match_at(f)) return std::nullopt;
  const war::Phase ph = war::phase(now);
  const bool blue = m->team == war::BLUE;
  const auto [own, other] = war::team_score(m->match, m->team);
  const std::string blue_name = m->match.value("blue_name", std::string());
  const std::string red_name = m->match.value("red_name", std::string());
  f.phase = ph.phase;
  return war_state(ph, m->team, own, other, f.round, f.carrying, blue ? blue_name : red_name,
                   blue ? red_name : blue_name);
}

// The character moved by the war: its held spot, and its saved one.
void move_player(accounts::CharacterStore& characters, Players& players, std::string_view identity,
                 std::int64_t id, const Spot& to, double moved_at) {
  players.move(id, to, moved_at);
  if (!accounts::set_location(characters, identity, id, to.map, to.x, to.y))
    logger()->warn("the war moved character {} to map {} but its spot was not saved", id, to.map);
}

// The character in play moved by the war to `to`, by its id: its location push left for it.
void move_by_id(accounts::CharacterStore& characters, Players& players, std::int64_t id, const Spot& to,
                double moved_at) {
  const auto found = characters.find_character_by_id(Json(id));
  move_player(characters, players, found ? std::string_view(found->identity) : std::string_view(), id, to,
              moved_at);
  players.push(id, location_push(to));
}

// A fighter leaving its match's copy of the battleground: the others on that copy are told
// it is gone, and its presence stands told on no map, so that the entry to its next map
// tells the other matches' copies nothing of it.
void leave_copy(Players& players, Player& p) {
  if (!p.war || p.spot.map != war::WAR_MAP || p.told_map != war::WAR_MAP) return;
  const Push gone = presence::gone(p.character);
  for (const std::int64_t other : players.on_map(war::WAR_MAP))
    if (const Player* o = players.find(other); o && other != p.character && same_battleground_copy(p, *o))
      players.push(other, gone);
  p.told_map = 0;
}

// The character in play out of the war: the state of no war left for it and, standing on
// the battleground, home.
void sent_home(accounts::CharacterStore& characters, Players& players, std::int64_t id, double moved_at) {
  Player* p = players.find(id);
  if (!p) return;
  leave_copy(players, *p);
  p->war.reset();
  players.push(id, no_war());
  if (p->spot.map == war::WAR_MAP) move_by_id(characters, players, id, war_home(), moved_at);
}

// The state of match `at` to each of its fighters in play: `me`'s into `out`, the others'
// left waiting for them.
void tell_match(Players& players, std::int64_t me, const war::MatchAt& at, double now,
                std::vector<Push>& out) {
  for (const std::int64_t id : players.all()) {
    Player* p = players.find(id);
    if (!p || !p->war || match_at(*p->war) != at) continue;
    auto state = state_of(*p->war, now);
    if (!state) continue;
    if (id == me) {
      out.push_back(std::move(*state));
    } else {
      players.push(id, std::move(*state));
    }
  }
}

// The work of one war request on its stores; the refusal, or the empty text when done.
struct WarWork {
  accounts::CharacterStore& characters;
  rules::guilds::GuildStore& guilds;
  Players& players;
  std::string_view identity;
  std::int64_t id;
  double now;
  double moved_at;
  std::vector<Push>& out;
  std::string& told;

  Player* me() { return players.find(id); }
  bool on_battleground() {
    const Player* p = me();
    return p && p->spot.map == war::WAR_MAP;
  }
  void move(const Spot& to) {
    move_player(characters, players, identity, id, to, moved_at);
    out.push_back(location_push(to));
  }
  // Out of the war: the state of no war, and home from the battleground.
  void go_home() {
    const std::vector<std::int64_t> along = party_along();
    Player* p = me();
    if (p) leave_copy(players, *p);
    if (p) p->war.reset();
    out.push_back(no_war());
    if (on_battleground()) move(war_home());
    for (const std::int64_t member : along) sent_home(characters, players, member, moved_at);
  }

  // The seconds `who` waits yet, after its fall in this week's war, before it may enter the
  // battleground again; 0 when it may.
  double reentry_left(std::int64_t who) {
    Json d = war::doc(now);
    const Json fell = d["done"].value("fell", Json::object());
    const auto at = fell.find(std::to_string(who));
    if (at == fell.end() || !at->is_number()) return 0;
    return std::max(0.0, at->get<double>() + war::REENTRY_SECONDS - now);
  }

  // A refusal text with its `{name}` and `{left}` filled.
  static std::string filled(std::string_view text, std::string_view name, double left = 0) {
    std::string out(text);
    if (const auto at = out.find("{name}"); at != std::string::npos) out.replace(at, 6, name);
    if (const auto at = out.find("{left}"); at != std::string::npos) out.replace(at, 6, war::left_text(left));
    return out;
  }

  // Seats `who` in match `m` of the round and moves it to its team's prep area; its war
  // state goes to `out` for the asker, else is left for it in play.
  void seat(std::int64_t who, std::string_view who_identity, const war::MatchOf& m, std::int64_t round,
            std::int64_t guild) {
    war::note_side(m.at, who_identity, who, guild);
    Player* p = players.find(who);
    p->war = WarSeat{.round = round, .guild = guild, .team = m.team, .week = m.at.week, .match = m.at.index};
    const auto spawn = *war::for_team(war::PREP_SPAWN, m.team);
    const Spot to{war::WAR_MAP, static_cast<std::int64_t>(spawn.x), static_cast<std::int64_t>(spawn.y)};
    logger()->info("character {} enters match {}/{} on the battleground's copy {} for team {}", who, round,
                   m.at.index, war::instance(round, m.at.index), m.team);
    if (who == id) {
      out.push_back(*state_of(*p->war, now));
      move(to);
      return;
    }
    players.push(who, *state_of(*p->war, now));
    move_by_id(characters, players, who, to, moved_at);
  }

  std::string enter() {
    const war::Phase ph = war::phase(now);
    if (!ph.round) return std::string(war::REFUSE_NOT_OPEN);
    if (me()->fight) return std::string(war::REFUSE_FIGHT);
    const auto guild = accounts::guild_of_member(guilds, id);
    if (!guild) return std::string(war::REFUSE_NOT_PLAYING);
    const auto m = war::match_of(*ph.round, *guild, now);
    if (!m) return std::string(war::REFUSE_NOT_PLAYING);
    if (const double left = reentry_left(id); left > 0) return filled(war::REFUSE_REENTRY, "", left);
    // The leader takes along the members of its party that stand on its map; each must be
    // free to fight for the same guild, or nobody enters.
    std::vector<std::pair<std::int64_t, std::string>> party;
    for (const std::int64_t member : players.parties().members(id)) {
      const Player* o = players.find(member);
      if (member == id || !o || o->spot.map != me()->spot.map) continue;
      const auto found = characters.find_character_by_id(Json(member));
      if (!found || o->fight || accounts::guild_of_member(guilds, member) != guild)
        return filled(war::REFUSE_PARTY, o->name);
      if (const double left = reentry_left(member); left > 0)
        return filled(war::REFUSE_REENTRY_PARTY, o->name, left);
      party.emplace_back(member, found->identity);
    }
    // The side each character fights for is noted on the match: the week's reward follows it.
    seat(id, identity, *m, *ph.round, *guild);
    for (const auto& [member, member_identity] : party) seat(member, member_identity, *m, *ph.round, *guild);
    return "";
  }

  std::string arena() {
    Player* p = me();
    if (!p->war) return std::string(war::REFUSE_NOT_IN_WAR);
    const bool test = on_test_copy(*p->war);
    const war::Phase ph =
        test ? war::Phase{.round = p->war->round, .phase = war::PHASE_BATTLE} : war::phase(now);
    if (ph.round != p->war->round) {
      // The round is over: the fighter is in no war any more.
      go_home();
      return std::string(war::REFUSE_NOT_OPEN);
    }
    if (!on_battleground()) return std::string(war::REFUSE_NOT_IN_WAR);
    if (p->fight) return std::string(war::REFUSE_FIGHT);
    if (ph.phase != war::PHASE_BATTLE) return std::string(war::REFUSE_GATES);
    auto state = state_of(*p->war, now);
    if (!state) {
      go_home();
      return std::string(war::REFUSE_NOT_OPEN);
    }
    out.push_back(std::move(*state));
    const auto spawn = *war::for_team(war::ARENA_SPAWN, p->war->team);
    const Spot to{war::WAR_MAP, static_cast<std::int64_t>(spawn.x), static_cast<std::int64_t>(spawn.y)};
    const std::vector<std::int64_t> along = party_along();
    move(to);
    for (const std::int64_t member : along) move_by_id(characters, players, member, to, moved_at);
    return "";
  }

  // The members of the leader's party seated in its match beside it, fighting nothing:
  // they go where it goes.
  std::vector<std::int64_t> party_along() {
    std::vector<std::int64_t> along;
    const Player* p = me();
    if (!p || !p->war) return along;
    for (const std::int64_t member : players.parties().members(id)) {
      const Player* o = players.find(member);
      if (member != id && o && !o->fight && o->war && match_at(*o->war) == match_at(*p->war) &&
          o->spot.map == p->spot.map)
        along.push_back(member);
    }
    return along;
  }

  std::string leave() {
    // One left on the battleground outside a war may still take the way home.
    if (!me()->war && !on_battleground()) return std::string(war::REFUSE_NOT_IN_WAR);
    go_home();
    return "";
  }

  std::string statue(std::uint32_t team) {
    Player* p = me();
    if (!p->war) return std::string(war::REFUSE_NOT_IN_WAR);
    const bool test = on_test_copy(*p->war);
    const war::Phase ph =
        test ? war::Phase{.round = p->war->round, .phase = war::PHASE_BATTLE} : war::phase(now);
    if (ph.round != p->war->round) {
      go_home();
      return std::string(war::REFUSE_NOT_OPEN);
    }
    if (p->fight) return std::string(war::REFUSE_FIGHT);
    // The statues stand inside the walls: the spot the server holds must be there too.
    const Spot spot = p->spot;
    if (spot.map != war::WAR_MAP ||
        !war::in_arena(std::pair{static_cast<double>(spot.x), static_cast<double>(spot.y)}))
      return std::string(war::REFUSE_NOT_ARENA);
    if (ph.phase != war::PHASE_BATTLE) return std::string(war::REFUSE_GATES);
    const auto npc = war::for_team(war::STATUE_NPC, team);
    const rules::npcgate::RecordPtr record = npc ? rules::npcgate::npc(*npc) : nullptr;
    if (!record || record->map != war::WAR_MAP ||
        std::hypot(static_cast<double>(record->x - spot.x), static_cast<double>(record->y - spot.y)) >
            war::STATUE_REACH)
      return std::string(STATUE_FAR);
    WarSeat& f = *p->war;
    if (team == f.team) {
      if (!f.carrying) return std::string(f.capture_from ? war::REFUSE_NOT_CARRYING : war::REFUSE_OWN_STATUE);
      if (test) {
        // The test copy keeps no score: the point is spent and said.
        f.carrying = false;
        if (auto state = state_of(f, now)) out.push_back(std::move(*state));
        told = "A point scored on the test battleground.";
        return "";
      }
      // The point carried home scores (saved at once), and every fighter of the match sees it.
      war::score(match_at(f), f.team);
      f.carrying = false;
      logger()->info("character {} scores a point for team {} of match {}/{}", id, f.team, f.round, f.match);
      tell_match(players, id, match_at(f), now, out);
      told = "Your guild scores a point.";
      return "";
    }
    if (f.carrying) return std::string(war::REFUSE_CARRYING);
    for (const std::int64_t other : players.all()) {
      const Player* o = players.find(other);
      if (other == id || !o || !o->war || match_at(*o->war) != match_at(f) || o->war->team != f.team ||
          !o->war->capture_from)
        continue;
      return filled(war::REFUSE_CAPTURE_BUSY, o->name);
    }
    if (!f.capture_from) {
      f.capture_from = now;
      told = "The capture takes " + war::left_text(war::CAPTURE_SECONDS) + ": click the statue again then.";
      return "";
    }
    if (const double left = *f.capture_from + war::CAPTURE_SECONDS - now; left > 0) {
      told = "The capture is done in " + war::left_text(left) + ".";
      return "";
    }
    f.capture_from.reset();
    f.carrying = true;
    if (auto state = state_of(f, now)) out.push_back(std::move(*state));
    told = "Point captured: bring it to your statue.";
    return "";
  }

  // The GM onto the test battleground, at the prep spawn of the side with fewer on it (Blue
  // on a tie), whatever the hour; a fighter of this week's war stays in its match.
  std::string test_enter() {
    Player* p = me();
    if (!p) return std::string(war::REFUSE_NOT_IN_WAR);
    if (p->fight) return std::string(war::REFUSE_FIGHT);
    if (p->war && !on_test_copy(*p->war)) return std::string(TEST_IN_WAR);
    int sides[3] = {0, 0, 0};
    for (const std::int64_t other : players.all())
      if (const Player* o = players.find(other); o && other != id && o->war && on_test_copy(*o->war))
        ++sides[o->war->team == war::RED ? 2 : 1];
    const std::uint32_t team = sides[2] < sides[1] ? war::RED : war::BLUE;
    leave_copy(players, *p);
    p->war = WarSeat{.round = 0,
                     .guild = accounts::guild_of_member(guilds, id).value_or(0),
                     .team = team,
                     .week = std::string(TEST_WEEK),
                     .match = war::TEST_INSTANCE};
    const auto spawn = *war::for_team(war::PREP_SPAWN, team);
    logger()->info("GM character {} enters the test battleground for {}", id, war::test_name(team));
    out.push_back(*state_of(*p->war, now));
    move({war::WAR_MAP, static_cast<std::int64_t>(spawn.x), static_cast<std::int64_t>(spawn.y)});
    told = "You stand on the test battleground for " + std::string(war::test_name(team)) + ".";
    return "";
  }

  // GM_CROWN_WAR and GM_CROWN_MINE crown the GM's own guild, GM_UNCROWN clears the Guild
  // War's champion.
  std::string gm(std::uint32_t code) {
    const core::Json* record = characters.record(identity, id);
    // The developer character's mark counts only on a developer account's identity.
    if (record == nullptr || !rules::gm::is_gm_char(*record) ||
        !characters.services().is_gm_identity(identity))
      return std::string(war::REFUSE_NOT_GM);
    if (code == war::TEST_INSTANCE) return test_enter();
    if (code == war::GM_UNCROWN) {
      war::uncrown();
      mark_war_champions(characters, guilds);
      told = "The Guild War has no champion.";
      return "";
    }
    if (code != war::GM_CROWN_WAR && code != war::GM_CROWN_MINE) return std::string(war::REFUSE_NOT_IN_WAR);
    const auto g = rules::guilds::get(guilds, accounts::guild_of_member(guilds, id));
    if (!g) return std::string(war::REFUSE_NO_GUILD);
    if (code == war::GM_CROWN_WAR) {
      war::crown(g->id, g->name);
      mark_war_champions(characters, guilds);
      told = g->name + " reigns as the Guild War's champion.";
    } else {
      rules::mines::war_store().change([&](Json& d) {
        d["champion"] = Json{{"guild", g->id}, {"name", g->name}, {"kills", 0}, {"at", now}};
      });
      told = g->name + " holds the Contested Mine.";
    }
    return "";
  }

  std::string work(std::uint32_t action, std::uint32_t arg) {
    namespace gw = rules::guilds;
    if (action == gw::ACTION_WAR_GM) return gm(arg);
    const Player* p = me();
    if (!p) return std::string(war::REFUSE_NOT_IN_WAR);
    // The party's leader takes the party into, through and out of the battleground, and captures.
    const bool follows = p->party && *p->party != id;
    if (follows && (action == gw::ACTION_WAR_ENTER || action == gw::ACTION_WAR_ARENA ||
                    action == gw::ACTION_WAR_LEAVE || action == gw::ACTION_WAR_STATUE))
      return std::string(action == gw::ACTION_WAR_STATUE ? war::REFUSE_FOLLOWER_STATUE
                                                         : war::REFUSE_FOLLOWER);
    switch (action) {
      case gw::ACTION_WAR_ENTER:
        return enter();
      case gw::ACTION_WAR_ARENA:
        return arena();
      case gw::ACTION_WAR_LEAVE:
        return leave();
      case gw::ACTION_WAR_STATUE:
        return statue(arg);
      default:
        return std::string(war::REFUSE_NOT_IN_WAR);
    }
  }
};
}  // namespace

void mark_war_champions(accounts::CharacterStore& characters, rules::guilds::GuildStore& guilds) {
  const auto champion = war::champion();
  std::vector<std::pair<std::string, std::int64_t>> everyone;
  characters.each_record([&](const std::string& identity, Json& record) {
    if (const auto id = record.find("id"); id != record.end() && id->is_number_integer())
      everyone.emplace_back(identity, id->get<std::int64_t>());
  });
  for (const auto& [identity, id] : everyone) {
    const bool holds = champion && accounts::guild_of_member(guilds, id) == champion->guild;
    accounts::set_war_champion(characters, identity, id, holds);
  }
}

void catch_up_war(accounts::CharacterStore& characters, rules::guilds::GuildStore& guilds, Players& players,
                  double now) {
  const war::Times t = war::times(war::war_friday(now));
  if (now < t.reg_close) return;
  Json d = war::doc(now);
  if (d["registered"].size() < 2) {
    call_off(players, d["week"].get<std::string>(), now);
    return;
  }
  if (d["rounds"].empty() && !war::draw(now)) return;
  // Each later round is formed an hour before it opens, from the round before (over by then).
  for (std::size_t r = 1; r < t.rounds.size() && t.rounds[r].announce <= now; ++r) {
    d = war::doc(now);
    const std::size_t formed = d["rounds"].size();
    if (formed > r) continue;
    if (formed < r) return;
    settle_undecided(guilds, players, d, r - 1);
    if (!war::form_round(static_cast<std::int64_t>(r), nullptr, now)) return;
  }
  d = war::doc(now);
  for (std::size_t r = 0; r < d["rounds"].size() && r < t.rounds.size(); ++r) {
    if (t.rounds[r].end <= now) settle_undecided(guilds, players, d, r);
    const Json told = d["done"].value("paired", Json::array());
    if (t.rounds[r].announce <= now && std::find(told.begin(), told.end(), Json(r)) == told.end())
      announce_pairings(players, t, r, now);
  }
  // The Finals over: their winner reigns as the champion, crowned once.
  const std::size_t finals = t.rounds.size() - 1;
  d = war::doc(now);
  if (now < t.rounds[finals].end || d["rounds"].size() != finals + 1 || d["done"].contains("crowned")) return;
  const auto& last = d["rounds"][finals];
  const auto winner = last.empty() ? std::nullopt : war::entrant(last[0]);
  if (winner) {
    war::crown(winner->guild, winner->name, now);
    mark_war_champions(characters, guilds);
    logger()->info("{} won the Guild War of {} and reigns as its champion", winner->name,
                   d["week"].get<std::string>());
  }
  war::edit_doc(now, [](Json& doc) {
    doc["done"]["crowned"] = true;
    return true;
  });
}

WarRegistration register_for_war(rules::guilds::GuildStore& guilds, std::int64_t char_id) {
  const auto g = rules::guilds::get(guilds, accounts::guild_of_member(guilds, char_id));
  if (!g) return {false, std::string(war::REFUSE_NO_GUILD)};
  if (!rules::guilds::is_head(&*g, char_id)) return {false, std::string(war::REFUSE_NOT_HEAD)};
  auto [ok, text] = war::register_guild(*g);
  return {ok, std::move(text)};
}

}  // namespace ks2::server::world

namespace ks2::server::world {

Spot war_home() {
  return {war::HOME.map, static_cast<std::int64_t>(war::HOME.x), static_cast<std::int64_t>(war::HOME.y)};
}

WarAnswer war_request(accounts::CharacterStore& characters, rules::guilds::GuildStore& guilds,
                      Players& players, std::string_view identity, std::int64_t char_id, std::uint32_t action,
                      std::uint32_t arg, double now, double moved_at) {
  WarAnswer a;
  std::string told = "Done.";
  std::string refusal;
  try {
    catch_up_war(characters, guilds, players, now);
    refusal =
        WarWork{characters, guilds, players, identity, char_id, now, moved_at, a.out, told}.work(action, arg);
  } catch (const core::Error& e) {
    // A store that cannot be opened for a moment, or a document the rules cannot read.
    logger()->error("guild war request {} of character {} failed: {}", rules::guilds::action_name(action),
                    char_id, e.what());
    refusal = std::string(WAR_STORE_FAILED);
    a.out.clear();
  }
  a.done = refusal.empty();
  a.text = a.done ? told : refusal;
  logger()->info("guild war request {} ({}) of character {}: {}", rules::guilds::action_name(action), arg,
                 char_id, a.text);
  return a;
}

namespace {

// Every character in play standing in a guild mine it may no longer enter (its guild no
// longer the champion, the Mine War over) is put out at the mine's home, told why in the
// notice box. A store that cannot be read now puts nobody out (logged): the next look asks again.
void put_out_of_mines(accounts::CharacterStore& characters, rules::guilds::GuildStore& guilds,
                      Players& players, double moved_at) {
  std::optional<bool> live;
  for (const std::int64_t id : players.all()) {
    const Player* p = players.find(id);
    const rules::mines::Mine* mine = p ? rules::mines::by_map(p->spot.map) : nullptr;
    if (!mine) continue;
    const auto found = characters.find_character_by_id(Json(id));
    if (!found) continue;
    std::optional<std::string> no;
    try {
      if (!live) live = mine_war_live();
      no = rules::mines::refusal_for(guilds, &found->record, p->spot.map, *live);
    } catch (const core::Error& e) {
      logger()->warn("the guild mines cannot be judged now ({}): nobody is put out", e.what());
      return;
    }
    if (!no) continue;
    logger()->info("character {} may no longer stand in mine map {} ({}): put out", id, p->spot.map, *no);
    const Spot home{mine->home.map, mine->home.x, mine->home.y};
    move_player(characters, players, found->identity, id, home, moved_at);
    players.push(id, location_push(home));
    players.push(id, {proto::OP_STATUS, proto::SUB_EQUIP_REFUSE, proto::code_text_body({0, *no}, true)});
  }
}

}  // namespace

void war_look(accounts::CharacterStore& characters, rules::guilds::GuildStore& guilds, Players& players,
              double now, double moved_at) {
  catch_up_war(characters, guilds, players, now);
  mine_war_look(players, now);
  put_out_of_mines(characters, guilds, players, moved_at);
  const war::Phase ph = war::phase(now);
  for (const std::int64_t id : players.all()) {
    Player* p = players.find(id);
    if (!p) continue;
    bool home = false;
    if (p->war && on_test_copy(*p->war)) continue;
    if (p->war) {
      if (ph.round != p->war->round) {
        logger()->info("the round of character {} is over: it leaves the battleground", id);
        home = true;
      } else if (ph.phase != p->war->phase) {
        if (auto state = state_of(*p->war, now)) {
          players.push(id, std::move(*state));
        } else {
          home = true;
        }
      }
    } else if (p->spot.map == war::WAR_MAP) {
      // Left on the battleground outside a war (a round that ended while it was away).
      home = true;
    }
    if (home) sent_home(characters, players, id, moved_at);
  }
}

}  // namespace ks2::server::world

namespace ks2::server::world {

bool same_battleground_copy(const Player& a, const Player& b) {
  if (a.spot.map != war::WAR_MAP) return true;
  return on_battleground_copy(a.war, b);
}

bool on_battleground_copy(const std::optional<WarSeat>& seat, const Player& other) {
  if (other.spot.map != war::WAR_MAP) return true;
  if (!seat || !other.war) return !seat && !other.war;
  return match_at(*seat) == match_at(*other.war);
}

void war_fell(accounts::CharacterStore& characters, Players& players, std::int64_t char_id, double now,
              double moved_at) {
  Player* p = players.find(char_id);
  if (!p || (!p->war && p->spot.map != war::WAR_MAP)) return;
  // A fall on the test battleground keeps nobody from the week's war.
  if (p->war && !on_test_copy(*p->war)) {
    war::edit_doc(now, [&](Json& d) {
      Json& fell = d["done"]["fell"];
      if (!fell.is_object()) fell = Json::object();
      fell[std::to_string(char_id)] = now;
      return true;
    });
    logger()->info("character {} fell in match {}/{}: it may enter again in {}", char_id, p->war->round,
                   p->war->match, war::left_text(war::REENTRY_SECONDS));
  }
  sent_home(characters, players, char_id, moved_at);
}

}  // namespace ks2::server::world
