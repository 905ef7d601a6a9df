#include "tools/devserver/guild_war.h"

#include <algorithm>
#include <utility>

#include "core/error.h"
#include "core/log.h"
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
#include "server/accounts/titles.h"
#include "tools/devserver/guild.h"

namespace ks2::devserver {

namespace guilds = rules::guilds;
namespace war = rules::guildwar;
using core::Json;

namespace {

auto logger() {
  return core::log::get("ks2.devserver");
}

Reply war_state(const war::Phase& ph, std::uint32_t team, std::int64_t own, std::int64_t other,
                std::int64_t round, std::string_view own_name, std::string_view other_name) {
  return {guilds::OP_GUILD, war::SUB_WAR_STATE,
          war::state_body(ph.phase, team, ph.left, own, other, round, false, own_name, other_name)};
}

Reply no_war() {
  return war_state(war::Phase{}, 0, 0, 0, 0, "", "");
}

// Settles the live matches of round r left undecided, as the battle's end settles them
// (points, the first point, then the seed).
void settle_undecided(const Json& d, std::size_t r) {
  const std::string week = d["week"].get<std::string>();
  const Json& round = d["rounds"][r];
  for (std::size_t k = 0; k < round.size(); ++k) {
    if (war::live(round[k]) && war::whole_member(round[k], "winner", 0, "a match's winner") == 0)
      war::settle(war::MatchAt{week, static_cast<std::int64_t>(r), static_cast<std::int64_t>(k)});
  }
}

// The champion's titles brought in line with the reigning guild on every stored
// character: its members hold them, every other character loses them.
void mark_champions(ServerCore& core) {
  const auto champion = war::champion();
  auto& characters = core.characters();
  std::vector<std::pair<std::string, std::int64_t>> everyone;
  characters.each_record([&](const std::string& identity, Json& record) {
    if (const auto id = record.find("id"); id != record.end() && id->is_number_integer())
      everyone.emplace_back(identity, id->get<std::int64_t>());
  });
  for (const auto& [identity, id] : everyone) {
    const bool holds = champion && member_guild(core.guilds(), id) == champion->guild;
    server::accounts::set_war_champion(characters, identity, id, holds);
  }
}

}  // namespace

void catch_up_war(ServerCore& core, double now) {
  const war::Times t = war::times(war::war_friday(now));
  if (now < t.reg_close) return;
  Json d = war::doc(now);
  if (d["registered"].size() < 2) return;
  if (d["rounds"].empty() && !war::draw(now)) return;
  for (std::size_t r = 1; r < t.rounds.size() && t.rounds[r].start <= now; ++r) {
    d = war::doc(now);
    const std::size_t formed = d["rounds"].size();
    if (formed > r) continue;
    if (formed < r) return;
    settle_undecided(d, r - 1);
    if (!war::form_round(static_cast<std::int64_t>(r), nullptr, now)) return;
  }
  // The Finals over: their winner reigns as the champion, crowned once.
  const std::size_t finals = t.rounds.size() - 1;
  d = war::doc(now);
  if (now < t.rounds[finals].end || d["rounds"].size() != finals + 1 || d["done"].contains("crowned")) return;
  settle_undecided(d, finals);
  d = war::doc(now);
  const auto& last = d["rounds"][finals];
  const auto winner = last.empty() ? std::nullopt : war::entrant(last[0]);
  if (winner) {
    war::crown(winner->guild, winner->name, now);
    mark_champions(core);
    logger()->info("{} won the Guild War of {} and reigns as its champion", winner->name,
                   d["week"].get<std::string>());
  }
  war::edit_doc(now, [](Json& doc) {
    doc["done"]["crowned"] = true;
    return true;
  });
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
    logger()->info("guild war request {} of character {}: {}", guilds::action_name(request.action), who_.id,
                   refusal.empty() ? told : refusal);
    std::vector<Reply> out{guild_result(request, refusal.empty(), refusal.empty() ? told : refusal)};
    std::ranges::move(pushes, std::back_inserter(out));
    return out;
  });
}

std::string DevWar::worked(const guilds::Request& request, std::vector<Reply>& out, std::string& told) {
  switch (request.action) {
    case guilds::ACTION_WAR_REGISTER: {
      const auto g = guilds::get(core_.guilds(), member_guild(core_.guilds(), who_.id));
      if (!g) return std::string(war::REFUSE_NO_GUILD);
      if (!guilds::is_head(&*g, who_.id)) return std::string(war::REFUSE_NOT_HEAD);
      auto [ok, text] = war::register_guild(*g);
      if (!ok) return text;
      told = std::move(text);
      return "";
    }
    case guilds::ACTION_WAR_ENTER:
      return enter(out);
    case guilds::ACTION_WAR_ARENA:
      return arena(out);
    case guilds::ACTION_WAR_LEAVE:
      if (!fighting_) return std::string(war::REFUSE_NOT_IN_WAR);
      fighting_.reset();
      out.push_back(no_war());
      return "";
    case guilds::ACTION_WAR_STATUE:
      // The statues stand inside the battleground's walls, which the development world does
      // not hold: a fighter is never within reach of one.
      return std::string(fighting_ ? war::REFUSE_NOT_ARENA : war::REFUSE_NOT_IN_WAR);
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
    mark_champions(core_);
    told = "The Guild War has no champion.";
    return "";
  }
  // The crowns go to the GM's own guild; the test battleground is not in this world.
  const auto g = guilds::get(core_.guilds(), member_guild(core_.guilds(), who_.id));
  if (code != war::GM_CROWN_WAR && code != war::GM_CROWN_MINE) return std::string(war::REFUSE_NOT_IN_WAR);
  if (!g) return std::string(war::REFUSE_NO_GUILD);
  if (code == war::GM_CROWN_WAR) {
    war::crown(g->id, g->name);
    mark_champions(core_);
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
  fighting_ = Fighting{*ph.round, *guild, m->team};
  out.push_back(state_push());
  return "";
}

std::string DevWar::arena(std::vector<Reply>& out) {
  if (!fighting_) return std::string(war::REFUSE_NOT_IN_WAR);
  const war::Phase ph = war::phase();
  if (ph.round != fighting_->round) {
    // The round is over: the fighter is in no war any more.
    fighting_.reset();
    out.push_back(no_war());
    return std::string(war::REFUSE_NOT_OPEN);
  }
  if (ph.phase != war::PHASE_BATTLE) return std::string(war::REFUSE_GATES);
  out.push_back(state_push());
  return "";
}

Reply DevWar::state_push() {
  const double now = war::clock();
  const auto m = fighting_ ? war::match_of(fighting_->round, fighting_->guild, now) : std::nullopt;
  if (!m) {
    fighting_.reset();
    return no_war();
  }
  const war::Phase ph = war::phase(now);
  const bool blue = m->team == war::BLUE;
  const auto [own, other] = war::team_score(m->match, m->team);
  const std::string blue_name = m->match.value("blue_name", std::string());
  const std::string red_name = m->match.value("red_name", std::string());
  return war_state(ph, m->team, own, other, fighting_->round, blue ? blue_name : red_name,
                   blue ? red_name : blue_name);
}

}  // namespace ks2::devserver
