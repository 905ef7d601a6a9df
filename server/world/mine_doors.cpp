/*
 * Keeps the Mine War's score in the war store and answers what a character may do at the guild
 * mines. The store's `live` entry is the running war: mine_war_look, called repeatedly with the
 * clock, opens it, tells its leader and closes it into `champion`, while mine_war_kill adds to its
 * scores in between. Kills go by `live` and not by the calendar, so they count only once a look
 * has opened the war. The two mine queries bring the Guild War's due steps up to date, then ask
 * the mine rules, and turn a store failure into a text for the player.
 */
#include "server/world/mine_doors.h"

#include <charconv>
#include <cmath>

#include "core/error.h"
#include "core/log.h"
#include "rules/announcements.h"
#include "rules/events/calendar.h"
#include "rules/events/table.h"
#include "rules/guilds/store.h"
#include "rules/mines/entry.h"
#include "rules/mines/table.h"
#include "rules/mines/war.h"
#include "server/accounts/money/guild_desk.h"
#include "server/world/chat.h"
#include "server/world/guild_war.h"

namespace ks2::server::world {

namespace {

using core::Json;

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.world");
}

namespace mines = rules::mines;

void announce(Players& players, const std::string& text) {
  players.push_all(chat::system_line(text));
  logger()->info("told every character in play: {}", text);
}

// The Mine War's opening the moment falls in, by the event calendar.
std::optional<rules::events::Opening> war_opening(double now) {
  // A calendar without this event gives nothing, which mine_war_look treats like a time outside
  // any opening.
  const auto spec = rules::events::event(mines::WAR_EVENT);
  if (!spec) return std::nullopt;
  return rules::events::window(*spec, now);
}

// A whole number member of `o`, or `fallback` when it holds none.
std::int64_t whole_or(const Json& o, const char* key, std::int64_t fallback) {
  // A fraction or a text counts as missing: kills stored as 2.5 or as "3" read as the fallback.
  const auto it = o.find(key);
  return it != o.end() && it->is_number_integer() ? it->get<std::int64_t>() : fallback;
}

// A guild id written as its decimal text.
std::optional<std::int64_t> guild_id(const std::string& key) {
  // The whole text has to be the number: "12" gives 12, while "12a", an empty text and a number
  // too large for 64 bits give nothing.
  std::int64_t id = 0;
  const auto [end, err] = std::from_chars(key.data(), key.data() + key.size(), id);
  if (err != std::errc() || end != key.data() + key.size()) return std::nullopt;
  return id;
}

std::string kills_text(const Json& entry) {
  return std::to_string(whole_or(entry, "kills", 0));
}

}  // namespace

// One edit closes a war whose opening is past, begins the one due and tells the leader, in that
// order. After a stop that spanned two openings, a single look can therefore close the old war and
// begin the new one.
void mine_war_look(Players& players, double now) {
  std::optional<rules::events::Opening> opening;
  try {
    opening = war_opening(now);
  } catch (const core::Error& e) {
    // `opening` stays empty, so a war still live is closed below as if its time were over.
    logger()->warn("the Mine War's calendar entry does not read ({}): no war runs", e.what());
  }
  // Lines are gathered inside the edit and told after it returns, so an edit that throws announces
  // nothing.
  std::vector<std::string> lines;
  mines::war_store().edit([&](Json& d, bool& changed) {
    Json& live = d["live"];
    const bool running = live.is_object() && !live.empty();
    const double start = running ? live.value("start", 0.0) : 0.0;
    // The stored start tells which opening the war belongs to. With 1000 stored, an opening that
    // starts at 1000 keeps it running; none at all, or one that starts at 5000, ends it.
    if (running && (!opening || opening->first != start)) {
      // The war's opening is over: its leader holds the Contested Mine until the next one.
      auto lead = mines::leader(live.value("scores", Json::object()));
      // The key becomes the champion's guild id below, so one that does not read as a number
      // leaves the war without a winner.
      if (lead && !guild_id(lead->first)) {
        logger()->warn("the Mine War's leader \"{}\" is no guild id: nobody wins", lead->first);
        lead.reset();
      }
      if (lead) {
        Json champion{{"guild", *guild_id(lead->first)}};
        // The winner's score entry is copied next to the guild id, because the scores themselves
        // go when `live` is cleared.
        for (const auto& [k, v] : lead->second.items()) champion[k] = v;
        d["champion"] = std::move(champion);
        lines.push_back(rules::announcements::line(
            "mine_war_win",
            {{"guild", lead->second.value("name", std::string())}, {"kills", kills_text(lead->second)}}));
      } else {
        // This also clears the champion of an earlier war, so a war without a winner leaves nobody
        // holding the mine.
        d["champion"] = nullptr;
        lines.push_back(rules::announcements::line("mine_war_none"));
      }
      logger()->info("the Mine War begun at {} is over: {}", start,
                     lead ? "guild " + lead->first + " holds the Contested Mine" : std::string("nobody won"));
      // With `live` empty, the next step can begin a new war in this same look.
      live = nullptr;
      changed = true;
    }
    if (opening && !(live.is_object() && !live.empty())) {
      live = Json{{"start", opening->first}, {"scores", Json::object()}, {"leads_told", 0}};
      logger()->info("the Mine War begins at {} and ends at {}", opening->first, opening->second);
      changed = true;
    }
    if (!live.is_object() || live.empty()) return;
    // The leader told once for each whole lead period the war has run.
    const auto due =
        static_cast<std::int64_t>(std::floor((now - live.value("start", now)) / mines::LEAD_SECONDS));
    // With 2.5 periods gone `due` is 2; if `leads_told` is still 0, the leader is told once and
    // the count becomes 2, so missed periods are not made up. During the first period `due` is 0
    // and nothing is told.
    if (due <= whole_or(live, "leads_told", 0)) return;
    // Counted even when nobody leads yet, so a first score later in the period waits for the next
    // one to be told.
    live["leads_told"] = due;
    changed = true;
    if (const auto lead = mines::leader(live.value("scores", Json::object())))
      lines.push_back(rules::announcements::line(
          "mine_war_lead",
          {{"guild", lead->second.value("name", std::string())}, {"kills", kills_text(lead->second)}}));
  });
  for (const std::string& line : lines) announce(players, line);
}

// Returns the notice for the killer, or nothing while no war is live. A character without a guild
// gets a notice too, but no score changes.
std::optional<std::string> mine_war_kill(rules::guilds::GuildStore& guilds, std::int64_t char_id,
                                         double now) {
  const auto g = rules::guilds::get(guilds, accounts::guild_of_member(guilds, char_id));
  return mines::war_store().edit([&](Json& d, bool& changed) -> std::optional<std::string> {
    Json& live = d["live"];
    if (!live.is_object() || live.empty()) return std::nullopt;
    if (!g) {
      logger()->info("character {} kills in the Mine War for no guild", char_id);
      return std::string(mines::NO_GUILD_KILL);
    }
    // The guild's id as decimal text is the key, which mine_war_look reads back with guild_id. A
    // guild's first kill creates the entry, made an object here, and its count goes from 0 to 1.
    Json& entry = live["scores"][std::to_string(g->id)];
    if (!entry.is_object()) entry = Json::object();
    const std::int64_t kills = whole_or(entry, "kills", 0) + 1;
    // Written anew with each kill, so the leader and winner lines use the guild's name as of its
    // latest kill.
    entry["name"] = g->name;
    entry["kills"] = kills;
    entry["at"] = now;
    changed = true;
    logger()->info("character {} kills in the Mine War for guild {} ({} so far)", char_id, g->id, kills);
    return rules::announcements::fill(mines::KILL_LINE,
                                      {{"guild", g->name}, {"kills", std::to_string(kills)}});
  });
}

// A store error stops here: it is logged, the kill stays uncounted and the caller carries on.
void miner_beaten(rules::guilds::GuildStore& guilds, Players& players, std::int64_t char_id,
                  std::string_view event, double now) {
  if (event != mines::WAR_EVENT) return;
  try {
    if (const auto notice = mine_war_kill(guilds, char_id, now)) {
      players.push(char_id, chat::system_line(*notice));
    } else {
      logger()->info("character {} brought a Miner down while no Mine War runs: no kill counted", char_id);
    }
  } catch (const core::Error& e) {
    logger()->error("the Mine War's kill by character {} is not counted: {}", char_id, e.what());
  }
}

// A missing, null or empty `live` means no war, the same test the look and the kill use.
bool mine_war_live() {
  return rules::mines::war_store().read([](const Json& d) {
    const auto it = d.find("live");
    return it != d.end() && it->is_object() && !it->empty();
  });
}

// The flag tells whether the line could be made; when false, the text is the store's failure
// message.
std::pair<bool, std::string> guild_mines_line(accounts::CharacterStore& characters,
                                              rules::guilds::GuildStore& guilds, Players& players,
                                              std::string_view identity, std::int64_t char_id, double now) {
  try {
    // The steps come first so that the answer does not rest on a war state that is already out of
    // date.
    catch_up_war(characters, guilds, players, now);
    const std::string line =
        rules::mines::guild_mines_line(guilds, characters.record(identity, char_id), mine_war_live());
    logger()->info("the guild mines of character {}: {}", char_id, line);
    return {true, line};
  } catch (const core::Error& e) {
    logger()->error("the guild mines of character {} cannot be told: {}", char_id, e.what());
    return {false, std::string(WAR_STORE_FAILED)};
  }
}

// Nothing means no refusal, which is also the answer for a map that is no mine. When a store fails
// the door stays shut: the failure text is returned as the refusal.
std::optional<std::string> mine_door_refusal(accounts::CharacterStore& characters,
                                             rules::guilds::GuildStore& guilds, Players& players,
                                             std::string_view identity, std::int64_t char_id,
                                             std::int64_t map_no, double now) {
  if (rules::mines::by_map(map_no) == nullptr) return std::nullopt;
  try {
    catch_up_war(characters, guilds, players, now);
    return rules::mines::refusal_for(guilds, characters.record(identity, char_id), map_no, mine_war_live());
  } catch (const core::Error& e) {
    logger()->error("the door into mine map {} is shut for character {}: {}", map_no, char_id, e.what());
    return std::string(WAR_STORE_FAILED);
  }
}

}  // namespace ks2::server::world
