// The computers accounts log in from, and device bans.
//
// The login messages carry a device text "<machine>.<install>", each part 32 lower-case hex
// digits (either may be missing). An account keeps `devices`, its last DEVICE_MAX devices,
// newest first; the store keeps `device_bans`, a table from device part to ban entry
// (`until`, `reason`, `by`, `at`, `account`, `id`). One device ban bans every part it is
// given, so changing one part alone does not escape it, and lifting any of its parts lifts
// them all. The device text is the client's word: it only ever keys bans and login notes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/auth/accounts.h"
#include "server/auth/rules.h"

namespace ks2::server::auth {

// The longest device text looked at, in bytes: a valid one is 65.
inline constexpr std::size_t DEVICE_TEXT_MAX = 128;
// A repeated login from the account's newest device within this many seconds is not noted.
inline constexpr std::int64_t DEVICE_NOTE_SECONDS = 3600;

// A device as (machine, install): each a device part or empty, never both empty once parsed.
struct DevicePair {
  std::string machine;
  std::string install;
  friend bool operator==(const DevicePair&, const DevicePair&) = default;
};

// Whether a text is a whole device part: exactly 32 of 0-9 and a-f.
bool is_device_part(std::string_view s);
// The device of a login's text (trimmed, any case), or nothing when neither part is usable
// or the text is longer than DEVICE_TEXT_MAX.
std::optional<DevicePair> parse_device(std::optional<std::string_view> text);
// A stored device row's pair (a missing field counts as empty).
DevicePair pair_of_row(const Json& row);
// The usable parts, machine part first (0 to 2).
std::vector<std::string> device_parts(const DevicePair& device);
std::vector<std::string> device_parts(const Json& row);
// "PC 0123abcd/-": at most 8 characters of each part, "-" for an empty one.
std::string device_label(const DevicePair& device);

// Notes a login from `device` on the account (`record` as fetched, found again by its
// name), through the delayed save: nothing for no device, nor for the newest device again
// within the hour.
void note_device(Accounts& a, const Json& record, const std::optional<DevicePair>& device);
// The account's device rows, newest first (entries that are not objects left out).
std::vector<Json> devices_of(const Json& record);
// Whether the account logged in from `device` lately: both of its parts given, a row of the
// account holding both, and the row's `last` (missing: known as before) within
// KNOWN_SECONDS (addresses.h) before `now`.
bool device_recent(const Json& record, const std::optional<DevicePair>& device, std::int64_t now);

// The ban in force on either usable part (the machine part's first), at `now` (the clock's
// time when nothing).
std::optional<Json> device_ban_of(Accounts& a, const std::optional<DevicePair>& device,
                                  std::optional<double> now = std::nullopt);
// The account ban line with "This computer is banned" for its first words.
std::string device_ban_line(const Json& ban);
// Bans every usable part of every device for `seconds` (nothing or 0: permanently).
// Saved at once, also when no part was usable; answers the ban record (a copy).
Json device_ban(Accounts& a, const std::vector<DevicePair>& devices, std::optional<std::int64_t> seconds,
                std::optional<std::string_view> reason, std::optional<std::string_view> by,
                std::optional<std::string_view> account = std::nullopt);
// Lifts the ban on a part (trimmed, any case) and on every part of the same ban: entries
// of the same `id`, or, for entries stored without one, of the same (`at`, `by`,
// `account`). Whether the part had an entry.
bool device_unban(Accounts& a, std::string_view part);
// The bans in force, one row a ban with its `parts` in force, newest `at` first.
std::vector<Json> device_bans(Accounts& a, std::optional<double> now = std::nullopt);
// The stored names, sorted, of the accounts with a device row sharing a usable part.
std::vector<std::string> accounts_on_device(Accounts& a, const DevicePair& device);

}  // namespace ks2::server::auth
