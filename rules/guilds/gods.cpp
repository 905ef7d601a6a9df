/*
 * Works out which gods a guild holds, what they grant and whether it may challenge another. The
 * held gods are read through doc::gods_of, which gives a guild without gods a random one, so even
 * a question such as challenge_refusal can change the record and cause a save. The refusal checks
 * read what add_god and note_god_loss record. The fight table is apart from the store: it is
 * shared by the whole process, filled from the environment at first use and guarded by its own
 * lock.
 */
#include "rules/guilds/gods.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <mutex>

#include "core/log.h"
#include "rules/guilds/membership.h"
#include "rules/guilds/standing.h"
#include "rules/guilds/store.h"
#include "rules/guilds/upkeep.h"

namespace ks2::rules::guilds {

const std::string REFUSE_GODS_ALL = "Every god already stands with the guild.";
const std::string REFUSE_GODS_LEVEL =
    "The guild must reach level {level} before it may challenge another god.";
const std::string REFUSE_GODS_LOSSES = "The gods will not be challenged again today.";
const std::string REFUSE_NO_CHALLENGE =
    "Your guild's leader must first ask the Guild Resistance to challenge a god.";
const std::string REFUSE_GOD_HELD = "The {god} already stands with the guild.";
const std::string REFUSE_GOD_NOT_READY = "The {god} is not ready to be challenged yet.";

namespace {

auto log() {
  return core::log::get("ks2.guilds");
}

// An unset table means the environment has not been read yet; an unset entry inside it means that
// god is not ready.
struct Fights {
  std::mutex lock;
  std::optional<std::array<std::optional<std::int64_t>, 6>> table;
};

Fights& fights() {
  static Fights f;
  return f;
}

// Refuses signs and spaces as well as an empty string, so a number that passes can fail in
// from_chars only by being too large.
bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (const char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

bool is_god(std::int64_t god) {
  return god >= 0 && god < static_cast<std::int64_t>(GODS.size());
}

std::optional<std::int64_t> god_index(std::string_view key) {
  const auto it = GOD_INDEX.find(key);
  return it == GOD_INDEX.end() ? std::nullopt : std::optional(it->second);
}

// Starts from the authored fights and overwrites them piece by piece, so a later piece for the
// same god wins. With "war:9200,fire:0" war becomes 9200, fire becomes unset and the other four
// keep their authored ids.
std::array<std::optional<std::int64_t>, 6> parse_god_fights(std::string_view value) {
  std::array<std::optional<std::int64_t>, 6> out;
  for (std::size_t i = 0; i < GODS.size(); ++i) out[i] = GODS[i].fight;
  while (!value.empty()) {
    const std::size_t comma = value.find(',');
    const std::string_view piece = value.substr(0, comma);
    // Moves past the piece before any continue below; otherwise a skipped piece would be read
    // forever.
    value = comma == std::string_view::npos ? std::string_view() : value.substr(comma + 1);
    if (piece.empty()) continue;
    const std::size_t colon = piece.find(':');
    const std::string_view key = piece.substr(0, colon);
    const std::string_view number =
        colon == std::string_view::npos ? std::string_view() : piece.substr(colon + 1);
    const std::optional<std::int64_t> god = god_index(key);
    // A piece without a colon has an empty number and is dropped here.
    if (!god || !all_digits(number)) continue;
    std::int64_t n = 0;
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), n);
    if (ec != std::errc() || end != number.data() + number.size()) {
      log()->warn("KS2_GOD_FIGHTS: the fight id of '{}' does not fit 64 bits; the piece is skipped", key);
      continue;
    }
    out[static_cast<std::size_t>(*god)] = n == 0 ? std::nullopt : std::optional(n);
  }
  return out;
}

std::optional<std::int64_t> god_fight(std::int64_t god) {
  if (!is_god(god)) return std::nullopt;
  Fights& f = fights();
  // Held through the first parse, so that two threads cannot both fill the table or read it half
  // filled.
  const std::lock_guard hold(f.lock);
  if (!f.table) {
    const char* env = std::getenv("KS2_GOD_FIGHTS");
    f.table = parse_god_fights(env ? std::string_view(env) : std::string_view());
  }
  return (*f.table)[static_cast<std::size_t>(god)];
}

void reset_god_fights_for_tests() {
  Fights& f = fights();
  const std::lock_guard hold(f.lock);
  f.table.reset();
}

std::optional<std::int64_t> god_of_npc(std::int64_t npc_id) {
  for (std::size_t i = 0; i < GODS.size(); ++i)
    if (GODS[i].npc == npc_id) return static_cast<std::int64_t>(i);
  return std::nullopt;
}

// Tests the type at each step down before going deeper, so a record that lacks a level gives
// nothing.
std::optional<std::int64_t> chosen_god(const core::Json& char_record) {
  if (!char_record.is_object()) return std::nullopt;
  const auto quests = char_record.find("quests");
  if (quests == char_record.end() || !quests->is_object()) return std::nullopt;
  const auto entry = quests->find(std::to_string(GOD_QUEST));
  if (entry == quests->end() || !entry->is_object()) return std::nullopt;
  const auto state = entry->find("state");
  if (state == entry->end() || !state->is_string() || state->get<std::string>() != "active")
    return std::nullopt;
  const auto pick = entry->find("pick");
  if (pick == entry->end() || !pick->is_object()) return std::nullopt;
  const std::int64_t target = whole_at(*pick, "target");
  if (target == 0) return std::nullopt;
  return god_of_npc(target);
}

std::set<std::string> rows_of_gods(const std::vector<std::int64_t>& gods) {
  std::set<std::string> out;
  for (const std::int64_t g : gods) {
    if (!is_god(g)) continue;
    for (const std::string_view row : GODS[static_cast<std::size_t>(g)].rows)
      if (!row.empty()) out.emplace(row);
  }
  return out;
}

// At level 2 this is min(6, 3) = 3; from level 5 on it stays 6.
std::int64_t god_cap(const Guild& guild) {
  return std::min<std::int64_t>(static_cast<std::int64_t>(GODS.size()), level_of(guild) + 1);
}

std::string fill_in(std::string text, std::string_view name, std::string_view value) {
  const std::string mark = "{" + std::string(name) + "}";
  // The search goes on after the inserted value, so a value that contains the mark is not replaced
  // again and cannot loop forever.
  for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + value.size()))
    text.replace(at, mark.size(), value);
  return text;
}

namespace doc {

std::vector<std::int64_t> gods_of(core::Json& record, bool& changed, rng::Source* rng) {
  // Adds the key when it is missing, which can move other entries, so references into the record
  // must be taken after this call.
  core::Json& gods = record["gods"];
  if (!gods.is_array() || gods.empty()) {
    gods = core::Json::array({rng::or_default(rng).randint(0, static_cast<std::int64_t>(GODS.size()) - 1)});
    changed = true;
  }
  std::vector<std::int64_t> out;
  // The fallback -1 lies outside 0 to 5, so is_god rejects it.
  for (const core::Json& g : gods) out.push_back(whole(g, -1));
  return out;
}

std::set<std::string> god_rows(core::Json& record, bool& changed, rng::Source* rng) {
  return rows_of_gods(gods_of(record, changed, rng));
}

std::int64_t god_losses(const core::Json& record, std::optional<double> now) {
  const auto it = record.find("god_losses");
  if (it == record.end() || !it->is_object()) return 0;
  // A count from another day reads as 0, so a new day needs no reset of the record.
  return text_at(*it, "day") == day_key(now) ? whole_at(*it, "n") : 0;
}

}  // namespace doc

namespace {

// `f(record, changed)` on the stored guild, or `none` when there is no such guild.
template <class R, class F>
R on_guild(GuildStore& store, std::int64_t guild_id, R none, F&& f) {
  return store.edit([&](core::Json& d, bool& changed) -> R {
    core::Json* g = doc::find(d, guild_id);
    if (!g) return none;
    return f(*g, changed);
  });
}

// The order picks the message: all gods held, then the level, then the day's losses.
std::optional<std::string> challenge_refusal_of(core::Json& g, bool& changed, std::optional<double> now,
                                                rng::Source* rng) {
  const auto held = static_cast<std::int64_t>(doc::gods_of(g, changed, rng).size());
  if (held >= static_cast<std::int64_t>(GODS.size())) return REFUSE_GODS_ALL;
  // The cap is level + 1, so held is itself the lowest level that allows one more: with 2 gods at
  // level 1 the cap is 2, and level 2 raises it to 3.
  if (held >= god_cap(guild_of(g))) return fill_in(REFUSE_GODS_LEVEL, "level", std::to_string(held));
  if (doc::god_losses(g, now) >= GOD_LOSSES_DAILY) return REFUSE_GODS_LOSSES;
  return std::nullopt;
}

}  // namespace

std::optional<std::string> challenge_refusal(GuildStore& store, std::int64_t guild_id,
                                             std::optional<double> now, rng::Source* rng) {
  return on_guild(store, guild_id, std::optional<std::string>(NOT_IN_GUILD),
                  [&](core::Json& g, bool& changed) { return challenge_refusal_of(g, changed, now, rng); });
}

// Runs the checks of challenge_refusal for one named god, between two of its own: first whether
// the guild holds it already, and last whether it has a fight.
std::optional<std::string> god_fight_refusal(GuildStore& store, std::int64_t guild_id, std::int64_t god,
                                             std::optional<double> now, rng::Source* rng) {
  // Must precede the name lookup, which indexes GODS.
  if (!is_god(god)) return REFUSE_NO_CHALLENGE;
  const std::string name(GODS[static_cast<std::size_t>(god)].name);
  return on_guild(store, guild_id, std::optional<std::string>(NOT_IN_GUILD),
                  [&](core::Json& g, bool& changed) -> std::optional<std::string> {
                    const std::vector<std::int64_t> held = doc::gods_of(g, changed, rng);
                    if (std::find(held.begin(), held.end(), god) != held.end())
                      return fill_in(REFUSE_GOD_HELD, "god", name);
                    if (auto refusal = challenge_refusal_of(g, changed, now, rng)) return refusal;
                    if (!god_fight(god)) return fill_in(REFUSE_GOD_NOT_READY, "god", name);
                    return std::nullopt;
                  });
}

bool add_god(GuildStore& store, std::int64_t guild_id, std::int64_t god, rng::Source* rng) {
  if (!is_god(god)) {
    log()->warn("guild {}: god {} is no god; it is not added", guild_id, god);
    return false;
  }
  return on_guild(store, guild_id, false, [&](core::Json& g, bool& changed) {
    // gods_of also makes sure that "gods" is an array before the push_back. A guild without gods
    // gets its random one first, and if that is this very god the call returns false with changed
    // already set.
    const std::vector<std::int64_t> held = doc::gods_of(g, changed, rng);
    if (std::find(held.begin(), held.end(), god) != held.end()) return false;
    g["gods"].push_back(god);
    changed = true;
    return true;
  });
}

std::int64_t note_god_loss(GuildStore& store, std::int64_t guild_id, std::optional<double> now) {
  return on_guild(store, guild_id, std::int64_t{0}, [&](core::Json& g, bool& changed) {
    // After losses from another day this starts again at 1. The third loss of a day stores 3, at
    // which challenge_refusal_of refuses.
    const std::int64_t n = doc::god_losses(g, now) + 1;
    g["god_losses"] = core::Json{{"day", day_key(now)}, {"n", n}};
    changed = true;
    return n;
  });
}

}  // namespace ks2::rules::guilds
