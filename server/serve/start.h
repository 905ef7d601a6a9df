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
// AUDIT_BYTES, AUDIT_KEPT older files kept: at the change pace of a player (the most a
// player's requests change, change_pace.h) and a line of some 200 bytes, one player changing
// all the time fills it in about AUDIT_BYTES * (AUDIT_KEPT + 1) / (2 KiB/s), some three days.
inline constexpr std::string_view AUDIT_FILE = "audit.log";
inline constexpr std::uint64_t AUDIT_BYTES = 64ull << 20;
inline constexpr std::size_t AUDIT_KEPT = 7;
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
