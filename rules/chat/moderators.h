// Game Moderators: the list of moderator character names (key `names` of gms.json), who
// is a moderator, and how a typed slash line reads as a moderator command. The developer
// accounts and the developer's character are rules/gm.h's.
#pragma once

#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "core/json.h"

namespace ks2::rules::chat {

inline constexpr std::array<std::string_view, 3> GM_BARE_VERBS = {"hurricanes", "spirits", "event"};
inline constexpr std::array<std::string_view, 10> GM_ARG_VERBS = {
    "mute", "unmute", "resetpin", "prison", "release", "check", "event", "feat", "warexp", "service"};

// The moderators' character names, trimmed and in lower case; read again whenever the
// file's modification time moves. A missing file gives an empty set (nothing logged); a
// broken one is logged once per modification time and counts as empty.
std::set<std::string> gm_names();

// Is the character record (a JSON object; null or empty is nobody) a moderator's: its
// name on the list, or its developer flag `gm`.
bool is_gm(const core::Json& character);

struct GmCommand {
  std::string verb;  // lower case
  std::string rest;  // trimmed, case kept
  friend bool operator==(const GmCommand&, const GmCommand&) = default;
};
// A typed line as a moderator command, or nothing for an ordinary line.
std::optional<GmCommand> parse_gm_command(std::string_view text);

}  // namespace ks2::rules::chat
