// The settings of the environment the server's rules read once, checked at its start: a
// value that cannot be used stops the start with a line naming it (the rules themselves
// would only warn and go on with their default), so that an operator never runs a server
// whose prison hours or mute waits are not the ones asked for.
#pragma once

#include <optional>
#include <string>

namespace ks2::server {

// The first setting that cannot be used: its line; nothing when all can.
std::optional<std::string> settings_problem();
// Throws core::ValueError with that line.
void check_settings();

}  // namespace ks2::server
