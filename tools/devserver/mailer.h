// The development server's mail: every e-mail code goes to a file of its own in the state
// folder's outbox (outbox/), written whole beside its final name and then renamed, so that a
// reader never meets half a message. No mail leaves the machine; a developer (or a test)
// reads the code there. The log names the file and the account, never the code.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "server/serve/context.h"

namespace ks2::devserver {

namespace fs = std::filesystem;

inline constexpr std::string_view OUTBOX_DIR = "outbox";

// The mailer of the request layer's door (Context::door.mail) over `state`/outbox: false,
// with the reason logged, when the message cannot be written.
std::function<bool(const server::serve::Context::Mail&)> outbox_mailer(const fs::path& state);

// The code of the newest message in `state`/outbox to the account `name` (any case) for
// `purpose` ("verify" or "reset"), or nothing.
std::optional<std::string> newest_code(const fs::path& state, std::string_view name,
                                       std::string_view purpose);

}  // namespace ks2::devserver
