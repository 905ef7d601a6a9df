#include "server/world/guild_war.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "core/log.h"
#include "rules/guilds/ranks.h"
#include "rules/guilds/store.h"
#include "rules/guildwar/bracket.h"
#include "rules/guildwar/calendar.h"
#include "rules/guildwar/rewards.h"
#include "rules/guildwar/scoring.h"
#include "rules/guildwar/state.h"
#include "rules/guildwar/store.h"
#include "server/accounts/guild_desk.h"
#include "server/accounts/titles.h"
#include "server/world/chat.h"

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
// (points, the first point, then the seed), each result told to every character in play.
void settle_undecided(Players& players, const Json& d, std::size_t r) {
  const std::string week = d["week"].get<std::string>();
  const Json& round = d["rounds"][r];
  for (std::size_t k = 0; k < round.size(); ++k) {
    if (!war::live(round[k]) || war::whole_member(round[k], "winner", 0, "a match's winner") != 0) continue;
    const war::MatchAt at{week, static_cast<std::int64_t>(r), static_cast<std::int64_t>(k)};
    war::settle(at);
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
  if (d["registered"].size() < 2) return;
  if (d["rounds"].empty() && !war::draw(now)) return;
  // Each later round is formed an hour before it opens, from the round before (over by then).
  for (std::size_t r = 1; r < t.rounds.size() && t.rounds[r].announce <= now; ++r) {
    d = war::doc(now);
    const std::size_t formed = d["rounds"].size();
    if (formed > r) continue;
    if (formed < r) return;
    settle_undecided(players, d, r - 1);
    if (!war::form_round(static_cast<std::int64_t>(r), nullptr, now)) return;
  }
  d = war::doc(now);
  for (std::size_t r = 0; r < d["rounds"].size() && r < t.rounds.size(); ++r) {
    if (t.rounds[r].end <= now) settle_undecided(players, d, r);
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
