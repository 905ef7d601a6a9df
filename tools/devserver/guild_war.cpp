#include "tools/devserver/guild_war.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <utility>

#include "core/bytes.h"
#include "core/error.h"
#include "core/log.h"
#include "proto/wire.h"
#include "rules/gm.h"
#include "rules/guilds/ranks.h"
#include "rules/guilds/records.h"
#include "rules/guildwar/arena.h"
#include "rules/guildwar/bracket.h"
#include "rules/guildwar/calendar.h"
#include "rules/guildwar/rewards.h"
#include "rules/guildwar/scoring.h"
#include "rules/guildwar/state.h"
#include "rules/guildwar/store.h"
#include "rules/mines/war.h"
#include "rules/npcgate.h"
#include "server/world/guild_war.h"
#include "tools/devserver/guild.h"

namespace ks2::devserver {

namespace guilds = rules::guilds;
namespace war = rules::guildwar;
using core::Json;

namespace {

auto logger() {
  return core::log::get("ks2.devserver");
}

// One character fighting in a match, as every conversation of the server sees it.
struct Fighter {
  std::string identity;
  std::string name;
  std::int64_t round = 0;
  std::int64_t guild = 0;
  std::uint32_t team = 0;
  war::MatchAt at;
  bool carrying = false;                  // holds a captured point
  std::optional<double> capture_from;     // the first click on the enemy's statue
  std::uint32_t phase = war::PHASE_NONE;  // of the last state pushed
};

// The fighters of each server core, by character id. Only on the core's loop.
std::map<std::int64_t, Fighter>& fighters(const ServerCore& core) {
  static std::map<const ServerCore*, std::map<std::int64_t, Fighter>> all;
  return all[&core];
}

Reply war_state(const war::Phase& ph, std::uint32_t team, std::int64_t own, std::int64_t other,
                std::int64_t round, bool carrying, std::string_view own_name, std::string_view other_name) {
  return {guilds::OP_GUILD, war::SUB_WAR_STATE,
          war::state_body(ph.phase, team, ph.left, own, other, round, carrying, own_name, other_name)};
}

Reply no_war() {
  return war_state(war::Phase{}, 0, 0, 0, 0, false, "", "");
}

Reply location(std::int64_t map, double x, double y) {
  core::ByteWriter w;
  w.u32(static_cast<std::uint32_t>(map))
      .u32(static_cast<std::uint32_t>(x))
      .u32(static_cast<std::uint32_t>(y));
  return {proto::OP_WORLD, proto::SUB_LOCATION_STATE, w.take()};
}

// The war state of the fighter's match as it stands now, or nothing once its match is
// gone (the week rolled on).
std::optional<Reply> state_of(Fighter& f, double now) {
  const auto m = war::match_of(f.round, f.guild, now);
  if (!m) return std::nullopt;
  const war::Phase ph = war::phase(now);
  const bool blue = m->team == war::BLUE;
  const auto [own, other] = war::team_score(m->match, m->team);
  const std::string blue_name = m->match.value("blue_name", std::string());
  const std::string red_name = m->match.value("red_name", std::string());
  f.phase = ph.phase;
  return war_state(ph, m->team, own, other, f.round, f.carrying, blue ? blue_name : red_name,
                   blue ? red_name : blue_name);
}

// The state of the match to each of its fighters: `me`'s into `out`, the others' left
// waiting for their next tick.
void tell_match(ServerCore& core, std::int64_t me, const war::MatchAt& at, double now,
                std::vector<Reply>& out) {
  for (auto& [id, f] : fighters(core)) {
    if (f.at != at) continue;
    auto state = state_of(f, now);
    if (!state) continue;
    if (id == me) {
      out.push_back(std::move(*state));
    } else {
      core.friends().push(id, std::move(*state));
    }
  }
}

}  // namespace

void catch_up_war(ServerCore& core, double now) {
  server::world::catch_up_war(core.characters(), core.guilds(), core.players(), now);
}

void place_war_stores(const std::filesystem::path& state) {
  war::place(state / std::string(WAR_STORE_FILE));
  rules::mines::place_war(state / std::string(MINE_WAR_STORE_FILE));
}

bool is_war_action(std::uint32_t action) {
  return std::ranges::find(guilds::WAR_ACTIONS, action) != guilds::WAR_ACTIONS.end();
}

Reply guild_result(const guilds::Request& request, bool done, std::string text) {
  const guilds::Result r{done ? guilds::OK : guilds::REFUSED, request.action, request.arg, std::move(text)};
  return {guilds::OP_GUILD, guilds::SUB_GUILD_RESULT, guilds::result_body(r)};
}

DevWar::DevWar(ServerCore& core, StoredCharacter who) : core_(core), who_(std::move(who)) {
  place_war_stores(core_.state());
}

DevWar::~DevWar() {
  try {
    core_.call([&] { fighters(core_).erase(who_.id); });
  } catch (const std::exception& e) {
    logger()->warn("character {} could not leave the war's fighters: {}", who_.id, e.what());
  }
}

std::vector<Reply> DevWar::handle(const guilds::Request& request) {
  return core_.call([&] {
    std::vector<Reply> pushes;
    std::string told = "Done.";
    std::string refusal;
    try {
      catch_up_war(core_, war::clock());
      refusal = worked(request, pushes, told);
    } catch (const core::Error& e) {
      // A store that cannot be opened for a moment, or a document the rules cannot read.
      logger()->error("guild war request {} of character {} failed: {}", guilds::action_name(request.action),
                      who_.id, e.what());
      refusal = std::string(WAR_STORE_FAILED);
      pushes.clear();
    }
    logger()->info("guild war request {} ({}) of character {}: {}", guilds::action_name(request.action),
                   request.arg, who_.id, refusal.empty() ? told : refusal);
    std::vector<Reply> out{guild_result(request, refusal.empty(), refusal.empty() ? told : refusal)};
    std::ranges::move(pushes, std::back_inserter(out));
    return out;
  });
}

std::vector<Reply> DevWar::tick() {
  const auto now = Clock::now();
  if (now < next_look_) return {};
  next_look_ = now + std::chrono::seconds(1);
  try {
    return core_.call([&] {
      const double at = war::clock();
      catch_up_war(core_, at);
      return looked(at);
    });
  } catch (const std::exception& e) {
    logger()->warn("the Guild War's steps for character {} wait for the next look: {}", who_.id, e.what());
    return {};
  }
}

std::vector<Reply> DevWar::looked(double now) {
  std::vector<Reply> out;
  auto& all = fighters(core_);
  const auto me = all.find(who_.id);
  if (me == all.end()) {
    // Left on the battleground outside a war (a round that ended while it was away).
    if (where && where()[0] == war::WAR_MAP) go_home(out);
    return out;
  }
  const war::Phase ph = war::phase(now);
  if (ph.round != me->second.round) {
    logger()->info("the round of character {} is over: it leaves the battleground", who_.id);
    all.erase(me);
    go_home(out);
    return out;
  }
  if (ph.phase != me->second.phase) {
    if (auto state = state_of(me->second, now)) {
      out.push_back(std::move(*state));
    } else {
      all.erase(me);
      go_home(out);
    }
  }
  return out;
}

void DevWar::go_home(std::vector<Reply>& out) {
  out.push_back(no_war());
  if (where && where()[0] == war::WAR_MAP) out.push_back(location(WAR_HOME[0], WAR_HOME[1], WAR_HOME[2]));
}

std::string DevWar::worked(const guilds::Request& request, std::vector<Reply>& out, std::string& told) {
  // The party's leader takes the party into, through and out of the battleground, and captures.
  static constexpr std::uint32_t LEADERS[] = {guilds::ACTION_WAR_ENTER, guilds::ACTION_WAR_ARENA,
                                              guilds::ACTION_WAR_LEAVE, guilds::ACTION_WAR_STATUE};
  if (std::ranges::find(LEADERS, request.action) != std::end(LEADERS) && follows && follows()) {
    return std::string(request.action == guilds::ACTION_WAR_STATUE ? war::REFUSE_FOLLOWER_STATUE
                                                                   : war::REFUSE_FOLLOWER);
  }
  switch (request.action) {
    case guilds::ACTION_WAR_ENTER:
      return enter(out);
    case guilds::ACTION_WAR_ARENA:
      return arena(out);
    case guilds::ACTION_WAR_LEAVE:
      return leave(out);
    case guilds::ACTION_WAR_STATUE:
      return statue(request.arg, out, told);
    case guilds::ACTION_WAR_GM:
      return gm_command(request.arg, told);
    default:
      return std::string(war::REFUSE_NOT_IN_WAR);
  }
}

std::string DevWar::gm_command(std::uint32_t code, std::string& told) {
  const Json* record = core_.characters().record(who_.identity, who_.id);
  if (record == nullptr || !rules::gm::is_gm_char(*record)) return std::string(war::REFUSE_NOT_GM);
  if (code == war::GM_UNCROWN) {
    war::uncrown();
    server::world::mark_war_champions(core_.characters(), core_.guilds());
    told = "The Guild War has no champion.";
    return "";
  }
  // The crowns go to the GM's own guild; the test battleground is not in this world.
  const auto g = guilds::get(core_.guilds(), member_guild(core_.guilds(), who_.id));
  if (code != war::GM_CROWN_WAR && code != war::GM_CROWN_MINE) return std::string(war::REFUSE_NOT_IN_WAR);
  if (!g) return std::string(war::REFUSE_NO_GUILD);
  if (code == war::GM_CROWN_WAR) {
    war::crown(g->id, g->name);
    server::world::mark_war_champions(core_.characters(), core_.guilds());
    told = g->name + " reigns as the Guild War's champion.";
  } else {
    rules::mines::war_store().change([&](Json& d) {
      d["champion"] = Json{{"guild", g->id}, {"name", g->name}, {"kills", 0}, {"at", war::clock()}};
    });
    told = g->name + " holds the Contested Mine.";
  }
  return "";
}

std::string DevWar::enter(std::vector<Reply>& out) {
  const double now = war::clock();
  const war::Phase ph = war::phase(now);
  if (!ph.round) return std::string(war::REFUSE_NOT_OPEN);
  const auto guild = member_guild(core_.guilds(), who_.id);
  if (!guild) return std::string(war::REFUSE_NOT_PLAYING);
  const auto m = war::match_of(*ph.round, *guild, now);
  if (!m) return std::string(war::REFUSE_NOT_PLAYING);
  // The side the character fights for is noted on the match: the week's reward follows it.
  war::note_side(m->at, who_.identity, who_.id, *guild);
  const Json* record = core_.characters().record(who_.identity, who_.id);
  Fighter& f = fighters(core_)[who_.id];
  f = Fighter{who_.identity, record ? record->value("name", std::string()) : std::string(),
              *ph.round,     *guild,
              m->team,       m->at};
  out.push_back(*state_of(f, now));
  const auto spawn = *war::for_team(war::PREP_SPAWN, m->team);
  out.push_back(location(war::WAR_MAP, spawn.x, spawn.y));
  return "";
}

std::string DevWar::arena(std::vector<Reply>& out) {
  auto& all = fighters(core_);
  const auto me = all.find(who_.id);
  if (me == all.end()) return std::string(war::REFUSE_NOT_IN_WAR);
  const double now = war::clock();
  const war::Phase ph = war::phase(now);
  if (ph.round != me->second.round) {
    // The round is over: the fighter is in no war any more.
    all.erase(me);
    go_home(out);
    return std::string(war::REFUSE_NOT_OPEN);
  }
  if (where && where()[0] != war::WAR_MAP) return std::string(war::REFUSE_NOT_IN_WAR);
  if (ph.phase != war::PHASE_BATTLE) return std::string(war::REFUSE_GATES);
  auto state = state_of(me->second, now);
  if (!state) {
    all.erase(me);
    go_home(out);
    return std::string(war::REFUSE_NOT_OPEN);
  }
  out.push_back(std::move(*state));
  const auto spawn = *war::for_team(war::ARENA_SPAWN, me->second.team);
  out.push_back(location(war::WAR_MAP, spawn.x, spawn.y));
  return "";
}

std::string DevWar::leave(std::vector<Reply>& out) {
  const bool fought = fighters(core_).erase(who_.id) > 0;
  // One left on the battleground outside a war may still take the way home.
  if (!fought && !(where && where()[0] == war::WAR_MAP)) return std::string(war::REFUSE_NOT_IN_WAR);
  go_home(out);
  return "";
}

std::string DevWar::statue(std::uint32_t team, std::vector<Reply>& out, std::string& told) {
  auto& all = fighters(core_);
  const auto me = all.find(who_.id);
  if (me == all.end()) return std::string(war::REFUSE_NOT_IN_WAR);
  Fighter& f = me->second;
  const double now = war::clock();
  const war::Phase ph = war::phase(now);
  if (ph.round != f.round) {
    all.erase(me);
    go_home(out);
    return std::string(war::REFUSE_NOT_OPEN);
  }
  // The statues stand inside the walls: the spot the server holds must be there too.
  const auto spot = where ? std::optional(where()) : std::nullopt;
  if (!spot || (*spot)[0] != war::WAR_MAP ||
      !war::in_arena(std::pair{static_cast<double>((*spot)[1]), static_cast<double>((*spot)[2])})) {
    return std::string(war::REFUSE_NOT_ARENA);
  }
  if (ph.phase != war::PHASE_BATTLE) return std::string(war::REFUSE_GATES);
  const auto npc = war::for_team(war::STATUE_NPC, team);
  const rules::npcgate::RecordPtr record = npc ? rules::npcgate::npc(*npc) : nullptr;
  if (!record || record->map != war::WAR_MAP ||
      std::hypot(static_cast<double>(record->x - (*spot)[1]), static_cast<double>(record->y - (*spot)[2])) >
          war::STATUE_REACH) {
    return std::string(STATUE_FAR);
  }
  if (team == f.team) {
    if (!f.carrying) {
      return std::string(f.capture_from ? war::REFUSE_NOT_CARRYING : war::REFUSE_OWN_STATUE);
    }
    // The point carried home scores (saved at once), and every fighter of the match sees it.
    war::score(f.at, f.team);
    f.carrying = false;
    logger()->info("character {} scores a point for team {} of match {}/{}", who_.id, f.team, f.at.round,
                   f.at.index);
    tell_match(core_, who_.id, f.at, now, out);
    told = "Your guild scores a point.";
    return "";
  }
  if (f.carrying) return std::string(war::REFUSE_CARRYING);
  for (const auto& [id, other] : all) {
    if (id != who_.id && other.at == f.at && other.team == f.team && other.capture_from) {
      std::string busy(war::REFUSE_CAPTURE_BUSY);
      busy.replace(busy.find("{name}"), 6, other.name);
      return busy;
    }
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

}  // namespace ks2::devserver
