// What a game server fills in before it serves anyone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace ks2::server::serve {

// The file of the changes' lines (core::log::audit_to_file) in a server's state folder: a
// purchase, a Vault or Guild Bank move, a letter, a grant, an operator's act, each naming the
// character. The diagnostic log's turnover never takes it; it turns over on its own at
// AUDIT_BYTES, AUDIT_KEPT older files kept, 1 GiB in all. At the change pace of an account
// (change_pace.h: ten changes a second, kept across its connections), each change writing
// some 110 bytes (a Vault move's line) to some 500 (the longest lines, two of them), one
// account changing all the time writes 1.1 to 5 KiB/s and so finds its oldest line kept
// 2.4 to 11 days; a full server's 1,000 accounts doing so together, 3.5 to 16 minutes.
inline constexpr std::string_view AUDIT_FILE = "audit.log";
inline constexpr std::uint64_t AUDIT_BYTES = 64ull << 20;
inline constexpr std::size_t AUDIT_KEPT = 15;
// Writes the changes' lines to `folder`'s AUDIT_FILE from now on.
void keep_audit(const std::filesystem::path& folder);

// The rules' seams the item, pet and quest rules ask through, filled as the client fills
// them: a Gem Sack takes gems and the sort knows them, a worn set counts its seated gems and
// Holy lines, a shape potion is an item the server uses, the pet rows carry the Defiler's
// picks and the quest picks a Deific round's pick. Then the battle engine's settings from
// the environment: a level-gap factor that is no number throws core::ValueError here, so a
// bad setting stops the start rather than the first hit of the first fight.
void prepare_rules();

}  // namespace ks2::server::serve
