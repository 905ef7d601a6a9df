// The guild and guild-war pushes (family 0x06), the two guild requests and the queries
// over the stored state.
#include "proto/requests/guild.h"

#include <algorithm>

#include "client/net/session/families.h"
#include "client/net/session/social.h"
#include "core/bytes.h"
#include "rules/guilds/records.h"
#include "rules/guilds/wire.h"
#include "rules/guildwar/state.h"

namespace ks2::client::net::session {

// The guild rules' wire and the session's frame agree.
static_assert(rules::guilds::FRAME_BODY_MAX == MAX_BODY);
// Equal values here let the handlers pass a frame body straight to the guild rules' parsers and
// let guild_request send what those rules wrote. A code changed on one side only stops the build.
static_assert(rules::guilds::OP_GUILD == OP_GUILD && rules::guilds::SUB_GUILD_INFO == SUB_GUILD_INFO &&
              rules::guilds::SUB_GUILD_STATE == SUB_GUILD_STATE &&
              rules::guilds::SUB_GUILD_ROSTER == SUB_GUILD_ROSTER &&
              rules::guilds::SUB_GUILD_REQUEST == SUB_GUILD_REQUEST &&
              rules::guilds::SUB_GUILD_RESULT == SUB_GUILD_RESULT &&
              rules::guilds::SUB_GUILD_LIST == SUB_GUILD_LIST);

namespace guild_frames {

// A body that does not parse changes nothing, not even the version. A state with team 0 is stored
// as no war at all, yet the time and the version still move, so a reader watching war_version also
// learns that a war went away.
bool on_war(Session& s, const QKFrame& f) {
  const auto state = rules::guildwar::parse_state(f.body);
  if (!state) return true;
  s.war = state->team != 0 ? state : std::nullopt;
  s.war_at = s.clock();
  ++s.war_version;
  return true;
}

bool on_state(Session& s, const QKFrame& f) {
  auto state = rules::guilds::parse_state(f.body);
  if (!state) return true;
  // Id 0 is the state of a character without a guild, so the roster goes with it. Any other id
  // leaves the stored roster in place until the next roster push, which is why
  // guild_applicants_waiting compares the two ids.
  if (state->id == 0) s.guild_roster.reset();
  s.guild = std::move(*state);
  ++s.guild_version;
  return true;
}

bool on_roster(Session& s, const QKFrame& f) {
  auto roster = rules::guilds::parse_roster(f.body);
  if (!roster) return true;
  s.guild_roster = std::move(*roster);
  ++s.guild_version;
  return true;
}

bool on_result(Session& s, const QKFrame& f) {
  // Results queue up instead of replacing each other, and push_capped bounds the queue. An
  // unreadable result is dropped.
  if (auto result = rules::guilds::parse_result(f.body)) push_capped(s.guild_results, std::move(*result));
  return true;
}

bool on_list(Session& s, const QKFrame& f) {
  auto list = rules::guilds::parse_list(f.body);
  if (!list) return true;
  s.guild_list = std::move(*list);
  // The list has its own counter, so a new list does not count as a change of the player's own
  // guild.
  ++s.guild_list_version;
  return true;
}

}  // namespace guild_frames

bool Session::in_guild() const {
  return guild && guild->id != 0;
}

std::string Session::guild_name() const {
  return in_guild() ? guild->name : std::string();
}

std::uint32_t Session::guild_rank() const {
  return in_guild() ? guild->my_rank : static_cast<std::uint32_t>(rules::guilds::RANK_NONE);
}

bool Session::is_guild_head() const {
  const std::uint32_t rank = guild_rank();
  // Membership is tested again beside the rank, so the RANK_NONE that guild_rank gives outside a
  // guild can never count as a head's rank.
  return in_guild() && std::ranges::find(rules::guilds::HEAD_RANKS, rank) != rules::guilds::HEAD_RANKS.end();
}

bool Session::guild_applicants_waiting() const {
  // State and roster come in separate pushes, so applicants count only when both name the same
  // guild. The presence tests come first because the id comparison reads through both optionals.
  return in_guild() && guild_roster && !guild_roster->applicants.empty() && guild_roster->id == guild->id;
}

std::vector<std::uint32_t> Session::guild_gods() const {
  return in_guild() ? guild->gods : std::vector<std::uint32_t>{};
}

// Searches the stored roster for the own character id and returns a copy. It gives nothing before
// the first roster or when the roster does not list the character, and it does not ask in_guild.
std::optional<GuildMember> Session::guild_me() const {
  if (!guild_roster) return std::nullopt;
  for (const GuildMember& m : guild_roster->members) {
    if (m.id == my_char_id) return m;
  }
  return std::nullopt;
}

std::optional<GuildView> Session::guild_view() const {
  if (!in_guild()) return std::nullopt;
  // The view is built from copies, so it stays as it was when a later push replaces the guild
  // state.
  return GuildView{guild->id, guild_name(), guild_rank(), is_guild_head(), guild_gods()};
}

bool Session::guild_request(std::int64_t action, std::int64_t arg, std::string_view text) {
  // Both numbers are converted inside the builder, so a bad one is met while the body is being
  // built, before there is a frame to send.
  return _request("the guild request", OP_GUILD, SUB_GUILD_REQUEST, [&] {
    return rules::guilds::request_body(exact_u32(action, "guild action"), exact_u32(arg, "guild argument"),
                                       text);
  });
}

bool Session::guild_info() {
  return _request("the guild information request", OP_GUILD, SUB_GUILD_INFO,
                  [] { return proto::requests::guild_info_body(); });
}

}  // namespace ks2::client::net::session
