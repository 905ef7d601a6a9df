/*
 * Turns a notice code into the sentence a player reads, and picks the backdrop number a duel is
 * drawn on. Both functions look up a constant table and fall back when the key is not listed, so
 * neither reports an error. They share no changing state and can be called in any order.
 */
#include "rules/pvp/pvp.h"

#include "core/text.h"

namespace ks2::rules::pvp {

const std::map<std::int64_t, std::string_view> LINES = {
    {NOTICE_CLOSED, "This player does not have challenges enabled."},
    {NOTICE_BUSY, "{name} is busy."},
    {NOTICE_NOT_HERE, "That player is not here."},
    {NOTICE_SELF_BUSY, "Not during a fight."},
    {NOTICE_REFUSED, "That player cannot be challenged."},
    {NOTICE_NOT_LEADER, "Only the party leader can challenge."},
    {NOTICE_OWN_PARTY, "You cannot challenge your own party."},
    {NOTICE_POINTS, "You earn {value} Kung Fu points."},
    {NOTICE_FOUGHT, "You fought this player already."},
    {NOTICE_OWN_GUILD, "You cannot challenge your own guild."},
    {NOTICE_WAR_NOT_NOW, "Only inside the arena, once the war has begun."},
    {NOTICE_PRISON, "Not from prison."},
    {NOTICE_PRISONER, "{name} is in prison."},
    {NOTICE_WATCH_NO_FIGHT, "{name} is not in a fight."},
    {NOTICE_WATCH_CLOSED, "This fight cannot be watched."},
    {NOTICE_WATCH_WAR, "Guild War cannot be watched."},
    {NOTICE_WATCH_FULL, "Too many people are watching this fight."},
    {NOTICE_WATCH_TRADING, "Not while trading."},
    {NOTICE_WATCH_MEMBER, "Only the party leader can watch a fight."},
};

const std::map<std::int64_t, std::int64_t> TOWN_BACKDROPS = {{2, 19}, {3, 18}};

std::string line(std::int64_t code, std::string_view name, std::int64_t value) {
  const auto it = LINES.find(code);
  if (it == LINES.end()) return {};
  // The number goes in first, so that a name holding "{value}" is shown as typed.
  std::string out = core::text::replace_all(it->second, "{value}", core::text::grouped(value));
  // For example, code 2 with no name gives "That player is busy.", and code 8 with the value 1200
  // gives "You earn 1,200 Kung Fu points."
  return core::text::replace_all(out, "{name}", name.empty() ? std::string_view("That player") : name);
}

std::int64_t backdrop(std::optional<std::int64_t> map_no, std::optional<std::int64_t> wild_bg) {
  if (wild_bg) return *wild_bg;
  // An absent map number is looked up as 0, which the table does not list, so it ends at the
  // default 18; map 2 without a wild backdrop gives 19.
  const auto it = TOWN_BACKDROPS.find(map_no.value_or(0));
  return it == TOWN_BACKDROPS.end() ? DEFAULT_BACKDROP : it->second;
}

}  // namespace ks2::rules::pvp
