// The guild and guild-war pushes (family 0x06) and the two guild requests.
#include "client/net/session_families.h"
#include "client/net/session_readers.h"
#include "core/bytes.h"
#include "rules/guilds/wire.h"

namespace ks2::client::net::session {

namespace {

// A body the parser refuses changes nothing. An accepted one stamps the time and moves the counter
// even when it clears the war, so watchers of war_version also see the end.
bool on_war(Session& s, const QKFrame& f) {
  const auto state = parse_war_state(f.body);
  if (!state) return true;
  // Team 0 stands for no war: the record is emptied, not stored with a zero team.
  s.war = state->team != 0 ? state : std::nullopt;
  s.war_at = s.clock();
  ++s.war_version;
  return true;
}

bool on_guild(Session& s, const QKFrame& f) {
  switch (f.subop) {
    case SUB_GUILD_STATE: {
      if (f.body.size() < 100) return true;
      GuildInfo info;
      info.raw = f.body;
      if (const auto& read = readers().guild_id) info.id = read(f.body);
      // Id 0 means out of a guild, so the roster goes as well; otherwise guild_me would still find
      // the player among the former members.
      if (info.id == 0u) s.guild_roster.reset();
      s.guild = std::move(info);
      ++s.guild_version;
      return true;
    }
    case SUB_GUILD_ROSTER: {
      if (f.body.size() < 8) return true;
      GuildRoster roster;
      roster.raw = f.body;
      if (const auto& read = readers().guild_members) roster.members = read(f.body);
      s.guild_roster = std::move(roster);
      ++s.guild_version;
      return true;
    }
    case SUB_GUILD_RESULT:
      // Results queue up instead of replacing each other; one under 12 bytes is ignored, yet still
      // counts as handled.
      if (f.body.size() >= 12) push_capped(s.guild_results, f.body);
      return true;
    // The default can stand for the list because register_guild_frames routes just four subops
    // here. Another subop registered to on_guild needs its own case, or its body would overwrite
    // guild_list.
    default:  // SUB_GUILD_LIST
      if (f.body.size() < 4) return true;
      s.guild_list = f.body;
      ++s.guild_list_version;
      return true;
  }
}

}  // namespace

void register_guild_frames(Session& s) {
  s.register_branch(OP_GUILD, SUB_WAR_STATE, on_war);
  for (const std::uint16_t sub : {SUB_GUILD_STATE, SUB_GUILD_ROSTER, SUB_GUILD_RESULT, SUB_GUILD_LIST}) {
    s.register_branch(OP_GUILD, sub, on_guild);
  }
}

// Walks the roster for the player's own id and returns a copy of the row. Nothing comes back
// without a roster, without a matching row, or while no guild_members reader is installed, since
// members then stay empty.
std::optional<GuildMember> Session::guild_me() const {
  if (!guild_roster) return std::nullopt;
  const auto own = static_cast<std::int64_t>(my_char_id);
  for (const GuildMember& m : guild_roster->members) {
    if (m.id == own) return m;
  }
  return std::nullopt;
}

bool Session::guild_request(std::int64_t action, std::int64_t arg, std::string_view text) {
  if (!client.connected()) return false;
  // Both figures are checked while the body is built, so one that does not fit throws before
  // _send.
  const core::Bytes body = rules::guilds::request_body(core::checked_u32(action, "guild action"),
                                                       core::checked_u32(arg, "guild argument"), text);
  _send(OP_GUILD, SUB_GUILD_REQUEST, body);
  return true;
}

bool Session::guild_info() {
  if (!client.connected()) return false;
  _send(OP_GUILD, SUB_GUILD_INFO, core::ByteWriter().u32(0).data());
  return true;
}

}  // namespace ks2::client::net::session
