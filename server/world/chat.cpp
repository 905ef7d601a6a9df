/*
 * Serves the chat lines players send: what a call returns is for the speaker, while lines for
 * others go out through `Players`. `say` takes a copy of the speaker's record, serves or refuses a
 * moderator command, then tests mute, pace and slurs, resolves item and pet links, and hands the
 * line to `whisper` or to the receivers of its channel. The order counts, since each step may end
 * the line and some leave a mark: `pace` keeps its clocks and refusals on the `Player`, and a mute
 * is written to the character store.
 */
#include "server/world/chat.h"

#include <fmt/format.h>
#include <re2/re2.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "core/json.h"
#include "core/log.h"
#include "core/text.h"
#include "proto/messages.h"
#include "rules/chat/chat.h"
#include "rules/chat/filter.h"
#include "rules/chat/moderators.h"
#include "rules/chat/mute.h"
#include "rules/events/levels.h"
#include "rules/events/table.h"
#include "rules/events/timed.h"
#include "rules/friends/lists.h"
#include "rules/guilds/characters.h"
#include "rules/guilds/ranks.h"
#include "rules/items/grants.h"
#include "rules/items/seam.h"
#include "rules/mentor/titles.h"
#include "rules/pets/record.h"
#include "server/accounts/bag/bag.h"
#include "server/accounts/character/lifecycle.h"
#include "server/accounts/character/moderation.h"
#include "server/accounts/character/mute.h"
#include "server/accounts/character/titles.h"
#include "server/accounts/money/bank_pin.h"
#include "server/accounts/pets/pets.h"
#include "server/world/friends.h"
#include "server/world/guild_war.h"
#include "server/world/refusal_lines.h"

namespace ks2::server::world::chat {

namespace {

namespace ns = proto;
namespace rc = rules::chat;
namespace sa = server::accounts;
using core::Json;
using core::text::replace_all;

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.world");
}

// Who says it: its stored record (a copy), name and the moment (the store's clock).
struct Speaker {
  // Borrowed from the caller of `say`, so a Speaker must not outlive that call.
  std::string_view identity;
  std::int64_t id = 0;
  Json record;
  std::string name;
  double now = 0.0;
  std::uint32_t stamp = 0;
};

Push line(std::uint32_t channel, std::int64_t from, std::string_view name, std::string_view text,
          std::int64_t to = 0, std::uint32_t stamp = 0, std::uint32_t flags = 0) {
  return {ns::OP_CHAT, ns::SUB_CHAT_LINE, rc::line_body(channel, from, name, text, to, stamp, flags)};
}

// The state is worked out from the record given, so after a mute or unmute the caller must pass
// the changed record, not the copy it took before.
Push mute_push(const Json& record, double now) {
  return {ns::OP_QUEST, ns::SUB_MUTE_STATE, rc::mute_state_body(rc::mute_state(record, now))};
}

bool among(auto const& list, std::uint32_t channel) {
  return std::ranges::find(list, channel) != list.end();
}

// ---- Links ---------------------------------------------------------------------

struct Said {
  std::string text;         // the line's text, its links resolved
  std::vector<Push> links;  // their snapshots, in the line's order
};

// Whether a record's name stands inside a link token as it is.
bool fits_token(std::string_view name) {
  // A link is written as `#L<id>[name]#e`, so a `]` or `#` in the name would end or break the
  // token early. A name that does not fit makes no link, and the typed words stay as plain text.
  return name.find_first_of("]#") == std::string_view::npos && core::text::length(name) <= 40;
}

// The item in the sender's bag slot: its name and snapshot.
std::optional<std::pair<std::string, core::Bytes>> item_link(const Speaker& me, std::int64_t slot) {
  // An empty slot gives no entry and so no link.
  const Json* entry = sa::bag_entry(me.record, slot);
  if (!entry) return std::nullopt;
  const std::int64_t type = sa::number_at(*entry, "type");
  // Fields the bag entry lacks get a fallback, so every snapshot carries the same five keys.
  const auto or_default = [&](std::string_view key, Json fallback) {
    const Json* v = sa::field(*entry, key);
    return v ? *v : fallback;
  };
  const Json snapshot{{"type", type},
                      {"qty", sa::shown_qty(*entry)},
                      {"gems", or_default("gems", Json::array())},
                      {"holy", or_default("holy", Json())},
                      {"stone", or_default("stone", 0)}};
  // The link holds the item as it is at this moment, as JSON text; what later happens to the slot
  // does not change a link already sent.
  const std::string text = core::dump_json(snapshot);
  return std::pair{rules::items_seam::name(type), core::Bytes(text.begin(), text.end())};
}

// The sender's pet of that uid: its name and record row.
std::optional<std::pair<std::string, core::Bytes>> pet_link(const Stores& stores, const Speaker& me,
                                                            std::int64_t uid) {
  const Json pets = sa::pets_for(stores.characters, me.identity, me.id);
  if (!pets.is_array()) return std::nullopt;
  for (const Json& pet : pets) {
    if (sa::number_at(pet, "uid") != uid) continue;
    const Json& n = core::member(pet, "name");
    // Building the row may throw on a stored pet that does not read. That costs the link only: the
    // line still goes out, with the typed words in its place.
    try {
      return std::pair{n.is_string() ? n.get<std::string>() : std::string(), rules::pets::record(pet)};
    } catch (const std::exception& e) {
      logger()->warn("pet {} of character {} makes no link: {}", uid, me.id, e.what());
      return std::nullopt;
    }
  }
  return std::nullopt;
}

// The text with its said tokens resolved against the sender's own record.
Said resolve_links(Players& players, const Stores& stores, const Speaker& me, const std::string& text) {
  Said out;
  // The pattern's groups are the kind (`I` for an item, else a pet), the number (a bag slot or a
  // pet uid) and the name as typed. The matched pieces point into `text`, which must stay
  // unchanged through the loop.
  const re2::RE2& re = rc::say_link_re();
  re2::StringPiece input(text);
  re2::StringPiece m[4];
  std::size_t pos = 0;
  while (pos < text.size() && re.Match(input, pos, text.size(), re2::RE2::UNANCHORED, m, 4)) {
    const std::size_t at = static_cast<std::size_t>(m[0].data() - text.data());
    // The plain text between the last match and this one is copied as it stands.
    out.text.append(text, pos, at - pos);
    const std::string typed(m[3]);
    const std::int64_t number = std::stoll(std::string(m[2]));
    std::optional<std::pair<std::string, core::Bytes>> got;
    // Past MAX_LINKS nothing is looked up and `got` stays empty, so further tokens turn into plain
    // bracketed words while the line itself is still said.
    if (std::ssize(out.links) < rc::MAX_LINKS)
      got = m[1] == "I" ? item_link(me, number) : pet_link(stores, me, number);
    // The name shown comes from the sender's record, not from what was typed, so a link cannot be
    // labelled as something else.
    if (got && fits_token(got->first)) {
      // An id is taken only for a link that is really made. With id 12 and an item named Sword the
      // text gets `#L12[Sword]#e`, and the snapshot pushed beside it carries the same 12.
      const std::int64_t id = players.next_link_id();
      out.text += "#L" + std::to_string(id) + "[" + got->first + "]#e";
      out.links.push_back({ns::OP_CHAT, ns::SUB_CHAT_LINK,
                           rc::link_body(id, m[1] == "I" ? rc::LINK_ITEM : rc::LINK_PET, got->second)});
    } else {
      out.text += "[" + typed + "]";
    }
    // The search goes on after the whole token, so text put into `out` is not searched again.
    pos = at + m[0].size();
  }
  if (pos < text.size()) out.text.append(text, pos);
  return out;
}

// ---- Refusals ------------------------------------------------------------------

// The mute refusal: why, and how long before it may be lifted.
std::vector<Push> muted(const Speaker& me) {
  const rc::MuteState state = rc::mute_state(me.record, me.now);
  std::vector<Push> out{system_line(rc::MUTED)};
  // At most one reason follows the first line. When neither case holds, the player is told just
  // that it is muted, and the state pushed last carries the rest.
  if (state.gm_only) {
    out.push_back(system_line(rc::UNMUTE_GM_ONLY));
  } else if (state.wait_left > 0) {
    out.push_back(system_line(
        replace_all(rc::UNMUTE_WAIT, "{left}", rc::wait_label(static_cast<double>(state.wait_left)))));
  }
  out.push_back(mute_push(me.record, me.now));
  return out;
}

// Mutes the sender for `reason` and tells it so.
std::vector<Push> mute_now(const Stores& stores, const Speaker& me, std::string_view reason,
                           std::string_view told) {
  // `me.record` was copied before the mute, so the push is made from the record the store hands
  // back; the old copy serves only when there is none.
  const auto after = sa::mute_character(stores.characters, me.identity, me.id, reason);
  return {system_line(told), mute_push(after ? *after : me.record, me.now)};
}

// The pace of the sender's lines: nothing when this one may go (its clock noted), else the
// refusal; the sixth refusal inside the flood window mutes it.
std::optional<std::vector<Push>> pace(Players& players, const Stores& stores, const Speaker& me,
                                      std::uint32_t channel) {
  // A speaker who is not in play has no clocks to keep, and its line is let through.
  Player* p = players.find(me.id);
  if (!p) return std::nullopt;
  // A channel listed in CHANNEL_SECONDS is timed by itself; all the others share clock 0, so a
  // line on one of them delays the next on another.
  const bool own_clock =
      std::ranges::any_of(rc::CHANNEL_SECONDS, [&](auto& c) { return c.first == channel; });
  const std::uint32_t clock = own_clock ? channel : 0;
  const double delay = rc::channel_seconds(channel);
  const auto last = p->said_at.find(clock);
  // The clock moves only when a line is let through. A refused line does not lengthen the wait,
  // however often it is tried again.
  if (last == p->said_at.end() || me.now - last->second >= delay) {
    p->said_at[clock] = me.now;
    return std::nullopt;
  }
  // Refusals are counted per player, not per channel, so tries on several channels add up. Those
  // older than the window are dropped before the new one is counted.
  std::erase_if(p->too_soon, [&](double t) { return me.now - t > rc::FLOOD_WINDOW; });
  p->too_soon.push_back(me.now);
  if (std::ssize(p->too_soon) >= rc::FLOOD_STRIKES) {
    // Cleared so that the count starts from nothing once the mute is lifted, instead of muting
    // again at the first refusal.
    p->too_soon.clear();
    logger()->info("character {} floods the chat: muted", me.id);
    return mute_now(stores, me, "flood", rc::MUTED_FLOOD);
  }
  // The time left is told once per wait; a further line inside the same wait gets the short form.
  const auto told = p->wait_told.find(clock);
  // The time of the last accepted line stands for the wait. It is copied, never computed again, so
  // the exact comparison of doubles holds; the next accepted line changes it and the full form is
  // due again.
  if (told != p->wait_told.end() && told->second == last->second)
    return std::vector<Push>{system_line(std::string(rc::TOO_FAST))};
  p->wait_told[clock] = last->second;
  // Tenths of a second, rounded up so that it never reads 0.
  const double left = std::max(0.1, std::ceil((delay - (me.now - last->second)) * 10.0 - 1e-6) / 10.0);
  char figure[32];
  // With a delay of 3 seconds and 1.25 gone, 1.75 is left: 17.5 tenths round up to 18 and the
  // player reads 1.8. The small amount taken off keeps a rounding error just above 12 tenths from
  // reading 1.3.
  std::snprintf(figure, sizeof figure, "%.1f", left);
  return std::vector<Push>{system_line(replace_all(rc::TOO_FAST_WAIT, "{seconds}", figure))};
}

// ---- Moderator commands --------------------------------------------------------

constexpr std::string_view FEAT_USAGE = "Usage: /feat Name [KEY N], N a whole number above 0.";
constexpr std::string_view NO_CHECK = "No activity check is kept on this server: {name} cannot be checked.";
constexpr std::string_view EVENT_USAGE = "Usage: /event, or /event open KEY, or /event close KEY.";
constexpr std::string_view NO_EVENTS = "No timed events are set in this world.";
constexpr std::string_view NO_SUCH_EVENT = "No event is named {key}.";
constexpr std::string_view EVENT_BY_CALENDAR =
    "The calendar keeps the times of {key}: it is not opened or closed by hand.";
constexpr std::string_view NO_HURRICANES = "No Hurricanes are set in this world.";
constexpr std::string_view NO_SPIRITS = "No lair floors keep Spirits in this world.";
constexpr std::string_view NOT_SERVED = "/{verb} is not served here.";

// "/check Name": the named player in play, whom this server keeps no activity check of.
std::vector<Push> check_command(Players& players, std::string_view rest) {
  const Player* target = players.named(rest);
  if (!target) return {system_line(replace_all(rc::GM_NO_SUCH, "{name}", rest))};
  // The answer carries the player's own name as `Players` has it, not as the moderator typed it.
  return {system_line(replace_all(NO_CHECK, "{name}", target->name))};
}

// "/event": each timed event's state as the calendar has it now; "/event open KEY" and
// "/event close KEY" are answered that the calendar keeps the event's times.
std::vector<Push> event_command(const Speaker& me, std::string_view rest) {
  const std::vector<std::string> words = core::text::split_ws(rest);
  if (words.empty()) {
    std::vector<Push> out;
    for (const Json& row : rules::events::timed_rows(me.now)) {
      const std::string key = row.value("key", std::string());
      const double seconds = row.value("seconds", 0.0);
      std::string text = key + (row.value("live", false) ? ": open" : ": closed");
      // A row without `seconds` gets no time at all, which differs from a row whose time is 0.
      if (row.contains("seconds"))
        text += (row.value("live", false) ? ", closes in " : ", opens in ") + rc::wait_label(seconds);
      out.push_back(system_line(text));
    }
    if (out.empty()) out.push_back(system_line(NO_EVENTS));
    return out;
  }
  // The verb may be typed in any case, while the event key is looked up as typed.
  const std::string verb = core::text::ascii_lower(words[0]);
  if (words.size() != 2 || (verb != "open" && verb != "close")) return {system_line(EVENT_USAGE)};
  if (!rules::events::event(words[1])) return {system_line(replace_all(NO_SUCH_EVENT, "{key}", words[1]))};
  // Nothing is changed by either verb; the request is only logged and answered. The key is typed
  // text, so it goes through `log_safe` first.
  logger()->info("moderator {} asks to {} event {}: the calendar keeps its times", me.id, verb,
                 sa::log_safe(words[1]));
  return {system_line(replace_all(EVENT_BY_CALENDAR, "{key}", words[1]))};
}

// "/hurricanes": each Hurricane of the Hurricane event, its map and level.
std::vector<Push> hurricanes_command() {
  std::vector<Push> out;
  // Levels that do not read are logged and leave `out` empty, so the moderator gets the same
  // answer as when no such event is set.
  if (const auto spec = rules::events::event(rules::items::HURRICANE_EVENT)) {
    try {
      for (const rules::events::Level& l : rules::events::levels(*spec))
        out.push_back(system_line(fmt::format("Hurricane {}: map {}, level {}", l.n, l.map, l.level)));
    } catch (const core::Error& e) {
      logger()->warn("the Hurricane event's levels do not read: {}", e.what());
    }
  }
  if (out.empty()) out.push_back(system_line(NO_HURRICANES));
  return out;
}

// "/feat Name [KEY N]": the named character's feat counters, with N (above 0) added to KEY
// first when given; the achievement titles the counts then earn are handed over and the
// character's titles told to it again.
std::vector<Push> feat_command(Players& players, const Stores& stores, const Speaker& me,
                               std::string_view rest) {
  std::vector<std::string> words = core::text::split_ws(rest);
  std::optional<std::pair<std::string, std::int64_t>> add;
  // The line is read from its end, because a name may hold spaces: `Old Tom kills 5` adds 5 to
  // `kills` for `Old Tom`. With two words or fewer, all of it is the name.
  if (words.size() >= 3) {
    const std::string& last = words.back();
    std::int64_t n = 0;
    const auto [end, ec] = std::from_chars(last.data(), last.data() + last.size(), n);
    // The last word must be a number to its last character. `5x`, or a figure too large for 64
    // bits, is taken as part of the name, and only a number of 0 or below gets the usage line.
    if (ec == std::errc() && end == last.data() + last.size()) {
      if (n <= 0) return {system_line(FEAT_USAGE)};
      add.emplace(words[words.size() - 2], n);
      words.resize(words.size() - 2);
    }
  }
  // The words are joined by single spaces, so extra spaces typed inside a name do not matter.
  std::string name;
  for (const std::string& w : words) name += (name.empty() ? "" : " ") + w;
  const Player* target = players.named(name);
  // The player must be in play and also have a stored record; lacking either, the answer is the
  // same.
  const auto found = target ? stores.characters.find_character_by_id(Json(target->character)) : std::nullopt;
  if (!found) return {system_line(replace_all(rc::GM_NO_SUCH, "{name}", name))};
  const std::int64_t id = target->character;
  if (add) {
    const std::int64_t now = sa::note_feat(stores.characters, found->identity, id, add->first, add->second);
    logger()->info("moderator {} adds {} to feat {} of character {}: {}", me.id, add->second,
                   sa::log_safe(add->first), id, now);
  }
  // Runs after the count is added, so that titles reached by this very addition are found. Without
  // an addition it still hands over titles the present counts have earned.
  const std::vector<std::int64_t> earned = sa::sync_feat_titles(stores.characters, found->identity, id);
  // Read again because `found` was taken before the counter and the titles were written.
  const Json* record = stores.characters.record(found->identity, id);
  if (!record) return {};
  if (!earned.empty())
    players.push(id, Push{ns::OP_STATUS_TABLE, ns::SUB_TITLES, rules::mentor::titles_body(*record)});
  tell_top_tiers(players, *record, earned);
  return {system_line(sa::feats_line(*record, earned))};
}

// A moderator's command line served, answered to the moderator alone: never said aloud.
std::vector<Push> moderate(Players& players, const Stores& stores, const Speaker& me,
                           const rc::GmCommand& cmd, rules::rng::Source& dice) {
  // Each command returns as soon as it is served, so past the NOT_SERVED answer below the verb can
  // only be `mute` or `unmute`, and the code there relies on it.
  if (cmd.verb == "feat") return feat_command(players, stores, me, cmd.rest);
  if (cmd.verb == "check") return check_command(players, cmd.rest);
  if (cmd.verb == "event") return event_command(me, cmd.rest);
  if (cmd.verb == "hurricanes") return hurricanes_command();
  if (cmd.verb == "spirits") return {system_line(NO_SPIRITS)};
  if (cmd.verb == "prison")
    return std::vector{system_line(sa::prison_by_moderator(stores.characters, me.name, cmd.rest, dice))};
  if (cmd.verb == "release")
    return std::vector{system_line(sa::release_by_moderator(stores.characters, cmd.rest))};
  if (cmd.verb == "resetpin") {
    // A forgotten PIN struck by name, online or not; the vault's items and gold stay.
    const auto struck = sa::clear_bank_pin(stores.characters, cmd.rest);
    // Nothing struck means nobody to name, so the answer repeats the name as typed.
    if (!struck) return std::vector{system_line(replace_all(rc::GM_NO_CHARACTER, "{name}", cmd.rest))};
    const std::string name = struck->value("name", std::string());
    logger()->info("moderator {} clears the bank PIN of {}", me.id, sa::log_safe(name));
    return std::vector{system_line(replace_all(rc::GM_PIN_CLEARED, "{name}", name))};
  }
  if (cmd.verb != "mute" && cmd.verb != "unmute") {
    // A command whose server part is not in this process (a guild command without the guild
    // store, the test battleground without the war) is refused, not said.
    logger()->info("moderator {}'s command /{} is not served here", me.id, cmd.verb);
    return {system_line(replace_all(NOT_SERVED, "{verb}", cmd.verb))};
  }
  // Unlike `resetpin`, mute and unmute reach only a player in play.
  const Player* target = players.named(cmd.rest);
  const auto found = target ? stores.characters.find_character_by_id(Json(target->character)) : std::nullopt;
  if (!found) return std::vector{system_line(replace_all(rc::GM_NO_SUCH, "{name}", cmd.rest))};
  const std::int64_t id = target->character;
  const double now = stores.characters.now();
  if (cmd.verb == "mute") {
    // Read before the mute is written, so that a player already muted is not told a second time.
    // The mute itself is still written with the moderator's reason.
    const bool was = rc::mute_state(found->record, now).muted;
    const auto after = sa::mute_character(stores.characters, found->identity, id, "moderator");
    if (after && !was) {
      players.push(id, system_line(rc::MUTED_BY_GM));
      players.push(id, mute_push(*after, now));
    }
    core::log::audit(logger())->info("character {} muted by moderator {}", id, me.id);
    return std::vector{system_line(replace_all(rc::GM_MUTED, "{name}", target->name))};
  }
  const sa::Outcome lifted = sa::unmute_character(stores.characters, found->identity, id, true);
  // The player hears of it only when the unmute went through and gave back a record, from which
  // the new state is built.
  if (lifted.record && !lifted.refusal) {
    players.push(id, system_line(rc::UNMUTED_BY_GM));
    players.push(id, mute_push(*lifted.record, now));
  }
  core::log::audit(logger())->info("character {} unmuted by moderator {}", id, me.id);
  return std::vector{system_line(replace_all(rc::GM_UNMUTED, "{name}", target->name))};
}

// ---- Delivery ------------------------------------------------------------------

std::optional<rc::Position> position_of(const Player& p) {
  return rc::Position{static_cast<double>(p.spot.x), static_cast<double>(p.spot.y)};
}

// The line for every receiver (its links just ahead of it) and the sender's own.
std::vector<Push> deliver(Players& players, const std::vector<std::int64_t>& to, const Said& said,
                          const Push& shown, Push echo) {
  for (const std::int64_t id : to) {
    // The line names its links by id alone, so the snapshots must arrive first. Two links to three
    // receivers make nine pushes.
    for (const Push& l : said.links) players.push(id, l);
    players.push(id, shown);
  }
  // The speaker is not among `to`; its copy is returned, in the same order, so it sees its line
  // once.
  std::vector<Push> out = said.links;
  out.push_back(std::move(echo));
  return out;
}

std::vector<Push> whisper(Players& players, const Stores& stores, const Speaker& me,
                          const std::string& target, const Said& said) {
  if (target.empty()) return {system_line(rc::NO_TARGET)};
  const Player* to = players.named(target);
  // Being away, being the speaker itself and not taking the speaker's messages all get one answer,
  // so the sender cannot tell that it is blocked. Without a friends store the last test is
  // skipped.
  if (!to || to->character == me.id ||
      (stores.friends && !friends::takes_messages(*stores.friends, to->character, me.id))) {
    logger()->info("a whisper of character {} to {} is not delivered", me.id, target);
    return {system_line(replace_all(rc::NOT_ONLINE, "{name}", target))};
  }
  const std::int64_t receiver = to->character;
  // The echo keeps the sender's id and names the one whispered to.
  Push echo = line(rc::PM, me.id, to->name, said.text, receiver, me.stamp);
  return deliver(players, {receiver}, said, line(rc::PM, me.id, me.name, said.text, receiver, me.stamp),
                 std::move(echo));
}

// The receivers of a line on a channel other than PM, or the refusal.
std::variant<std::vector<std::int64_t>, Push> receivers(Players& players, const Stores& stores,
                                                        const Speaker& me, std::uint32_t channel) {
  std::vector<std::int64_t> to;
  // Null when the speaker is not in play: a LOCAL line then has no receivers and a PARTY line is
  // refused.
  const Player* p = players.find(me.id);
  // A player who blocks the speaker hears none of its lines, on any channel.
  const auto blocks_me = [&](std::int64_t id) {
    return stores.friends && rules::friends::blocks(*stores.friends, id, me.id);
  };
  // Every channel's list passes through here, so the speaker is left out and blocks apply in one
  // place. `keep` is asked before the block lookup and never about the speaker.
  const auto others = [&](const std::vector<std::int64_t>& ids, auto&& keep) {
    for (const std::int64_t id : ids)
      if (id != me.id && keep(id) && !blocks_me(id)) to.push_back(id);
  };
  switch (channel) {
    case rc::LOCAL:
      if (p) {
        // Within range on the same map, and on the battleground in the same match's copy.
        others(players.on_map(p->spot.map), [&](std::int64_t id) {
          // Relies on `on_map` giving only ids that `find` knows, since the pointer is not tested.
          const Player& o = *players.find(id);
          return rc::in_local_range(position_of(*p), position_of(o)) && same_battleground_copy(*p, o);
        });
      }
      return to;
    case rc::PARTY:
      if (!p || !p->party) return system_line(rc::NO_PARTY);
      others(players.in_party(*p->party), [](std::int64_t) { return true; });
      return to;
    case rc::GUILD: {
      // A server without a guild store answers as if the speaker had no guild.
      const auto guild = stores.guilds
                             ? rules::guilds::of_char(*stores.guilds, rules::guilds::character_of(me.record))
                             : std::nullopt;
      if (!guild) return system_line(rc::NO_GUILD);
      // The guild's members come from its stored record, so those not in play are left out here.
      others(rules::guilds::member_ids(*guild), [&](std::int64_t id) { return players.in_play(id); });
      return to;
    }
    case rc::GM:
      // Looks up the stored record of each other player in play. The list may come out empty,
      // which is no refusal: `say` adds a notice for that case.
      others(players.all(), [&](std::int64_t id) {
        const auto found = stores.characters.find_character_by_id(Json(id));
        return found && sa::is_moderator(stores.characters, found->identity, found->record);
      });
      return to;
    // Any channel number without a case of its own lands here too. PM does not, as `say` sends it
    // to `whisper` first.
    default:  // World, Market and a moderator's System line: everyone in play
      others(players.all(), [](std::int64_t) { return true; });
      return to;
  }
}

}  // namespace

// Sender id 0 and no stamp: the line belongs to no character.
Push system_line(std::string_view text) {
  return line(rc::SYSTEM, 0, "System", text);
}

std::vector<std::string> rare_prize_lines(std::string_view finder, const core::Json& rare) {
  std::vector<std::string> out;
  if (!rare.is_array()) return out;
  for (const Json& find : rare) {
    // A find is a pair of whole numbers, type and count. One of another shape is skipped and the
    // rest are still read.
    if (!find.is_array() || find.size() != 2 || !find[0].is_number_integer() || !find[1].is_number_integer())
      continue;
    const std::int64_t type = find[0].get<std::int64_t>();
    const std::string name = rules::items_seam::name(type);
    // A type without a name is shown by number: `[7001, 2]` would read as `item 7001`, twice
    // found.
    const std::string shown = name.empty() ? "item " + std::to_string(type) : name;
    // `world_find` decides from the type and the shown name whether the world hears of it; the
    // others are only logged.
    if (!rc::world_find(type, shown)) {
      logger()->info("{} found {} x {} ({}): a find told to nobody", finder, find[1].get<std::int64_t>(),
                     type, shown);
      continue;
    }
    out.push_back(rc::congrats_line(finder, shown, find[1].get<std::int64_t>()));
  }
  return out;
}

std::vector<Push> say(Players& players, const Stores& stores, std::string_view identity, std::int64_t me,
                      const rc::Say& said, rules::rng::Source& dice) {
  // The caller's id must be in the store under this identity, else the line is dropped with no
  // answer to the player.
  const Json* record = stores.characters.record(identity, me);
  if (!record) {
    logger()->warn("character {} is not in the store; its SAY is dropped", me);
    return {};
  }
  // The record is copied, so the store writes made further on do not alter what the later steps
  // read.
  Speaker who{.identity = identity, .id = me, .record = *record, .now = stores.characters.now()};
  const Json& n = core::member(who.record, "name");
  who.name = n.is_string() ? n.get<std::string>() : std::string();
  // Whole seconds held to 32 bits: 12.9 gives 12, a time below 0 gives 0, and one too large gives
  // 4294967295. The conversion would be undefined without the clamp.
  who.stamp = static_cast<std::uint32_t>(std::clamp<double>(std::floor(who.now), 0.0, 4294967295.0));
  const bool gm = sa::is_moderator(stores.characters, identity, who.record);
  // Commands come before the mute and pace tests, so a muted moderator can still use them and they
  // move no clock. A command typed by anyone else ends here and is not said.
  if (const auto cmd = rc::parse_gm_command(said.text)) {
    if (!gm) {
      refusal_line(*logger(), spdlog::level::info, me,
                   "character {} is no moderator: its command /{} is refused, not said", me, cmd->verb);
      return {system_line(core::text::replace_all(rc::NOT_GM_COMMAND, "{verb}", cmd->verb))};
    }
    return moderate(players, stores, who, *cmd, dice);
  }
  const std::uint32_t channel = said.channel;
  if (channel == rc::SYSTEM && !gm) return {system_line(rc::NOT_GM)};
  // Comes before `pace`, so lines tried while muted on these channels neither move a clock nor
  // count as flooding.
  if (among(rc::MUTED_CHANNELS, channel) && rc::mute_state(who.record, who.now).muted) return muted(who);
  // Comes before the slur test, so a line sent too soon is refused for its pace and its words are
  // not looked at. A line that passes has its clock set even if the slur test then stops it.
  if (auto refused = pace(players, stores, who, channel)) return std::move(*refused);
  // The test reads the text as typed, before links put stored names into it.
  if (rc::has_slur(said.text)) {
    logger()->info("character {} says a listed slur: muted", me);
    return mute_now(stores, who, "slur", rc::MUTED_SLUR);
  }
  // A player's blinking is held to its bounds (none on World and Market) before it goes out.
  const Said text = resolve_links(players, stores, who, rc::limit_blink(channel, said.text));
  if (channel == rc::PM) return whisper(players, stores, who, said.target, text);
  auto to = receivers(players, stores, who, channel);
  // Only a missing party or guild refuses the line here. An empty list goes on, and the speaker
  // still gets its echo.
  if (Push* refused = std::get_if<Push>(&to)) return {std::move(*refused)};
  const auto& ids = std::get<std::vector<std::int64_t>>(to);
  // Only these two channels set the bubble flag; the speaker's echo is the same push and has it
  // too.
  const bool spoken = channel == rc::LOCAL || channel == rc::PARTY;
  const Push shown = line(channel, me, who.name, text.text, 0, who.stamp, spoken ? rc::FLAG_BUBBLE : 0);
  std::vector<Push> out = deliver(players, ids, text, shown, shown);
  // The speaker's echo is kept and the notice comes after it. The line is logged, since nobody
  // else received it.
  if (channel == rc::GM && ids.empty()) {
    logger()->info("a GM line of character {} with no moderator in play: {}", me, sa::log_safe(text.text));
    out.push_back(system_line(rc::NO_GM_ONLINE));
  }
  return out;
}

std::optional<Push> mute_state(accounts::CharacterStore& characters, std::string_view identity,
                               std::int64_t me) {
  // A character unknown to the store gives no push, rather than the state of an empty record.
  const Json* record = characters.record(identity, me);
  if (!record) return std::nullopt;
  return mute_push(*record, characters.now());
}

// These lines go to everyone in play, the character itself included, and past the block lists that
// `receivers` applies. A record without a name as text gives an empty one.
void tell_top_tiers(Players& players, const core::Json& character, const std::vector<std::int64_t>& earned) {
  const core::Json& name = core::member(character, "name");
  for (const std::string& line :
       rules::mentor::top_tier_lines(name.is_string() ? name.get<std::string>() : std::string(), earned)) {
    players.push_all(system_line(line));
    logger()->info("announced to every character in play: {}", line);
  }
}

}  // namespace ks2::server::world::chat
