// The mirror of the guild family (0x06): the guild, its roster, the guild list, the
// action results and the guild war. Filled by guild.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "client/net/session/mirror/caps.h"
#include "rules/guilds/records.h"
#include "rules/guilds/wire.h"
#include "rules/guildwar/state.h"

namespace ks2::client::net::session {

using GuildMember = rules::guilds::Member;
using GuildInfo = rules::guilds::GuildState;  // id 0: the character is in no guild
using GuildRoster = rules::guilds::Roster;
using GuildResult = rules::guilds::Result;
using ListedGuild = rules::guilds::ListedGuild;

// What the NPC dialogue and the windows read of the player's guild.
struct GuildView {
  std::uint32_t id = 0;
  std::string name;
  std::uint32_t rank = 255;
  bool head = false;
  std::vector<std::uint32_t> gods;
  friend bool operator==(const GuildView&, const GuildView&) = default;
};

// The war state as the session keeps it: the last 0x06/0x16 push read by the rules.
using WarState = rules::guildwar::State;

struct GuildState {
  std::optional<GuildInfo> guild;
  std::optional<GuildRoster> guild_roster;
  std::uint64_t guild_version = 0;
  std::vector<ListedGuild> guild_list;
  std::uint64_t guild_list_version = 0;
  PollList<GuildResult> guild_results;
  std::optional<WarState> war;
  double war_at = 0.0;
  std::uint64_t war_version = 0;

  std::vector<GuildResult> poll_guild_results() { return take_all(guild_results); }
};

}  // namespace ks2::client::net::session

// The records that the rules read for the session's poll lists count their rows and texts
// (found beside their types by the capped lists).
namespace ks2::rules::guilds {
inline std::size_t entry_bytes(const Result& r) {
  return sizeof(r) + r.text.size();
}
}  // namespace ks2::rules::guilds
