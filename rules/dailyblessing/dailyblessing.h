// The Daily Blessings: a seven-day chest climb kept per account (by its login identity in
// hex) in data/daily_blessings.json (KS2_DAILY_PATH, or where a server places it). One
// claim per server date (turning at midnight server time); Day n hands out n God's Chests;
// a Day 7 claim sets 28 Master Keys waiting, which wait until they are taken. A missed
// date restarts the climb at Day 1 unless the claim comes within 36 hours of the one
// before.
//
// Server-side rules. The store is written whole through a temporary file and a rename; a
// file that does not read is logged and kept aside (never read as empty and written over),
// one that cannot be opened for a moment refuses the operation with core::IoError, and a
// failed write throws core::IoError with the change put back. A claim is
// recorded and saved before anything is handed out (note_claim, take_keys), so a failed
// save refuses the claim and nothing is claimed twice or claimed unpaid.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"

namespace ks2::rules::dailyblessing {

inline constexpr std::int64_t CHEST = 44100;
inline constexpr std::int64_t KEY = 44101;
inline constexpr std::int64_t DAYS = 7;
inline constexpr std::int64_t KEYS_A_CLIMB = 28;
inline constexpr int RESET_HOUR = 0;
inline constexpr std::int64_t GRACE_HOURS = 36;

// The store file (the design's `PATH`): KS2_DAILY_PATH when set and not empty, else the
// file given to place_store, else daily_blessings.json in the data folder; fixed at the
// first use.
std::filesystem::path store_path();
// Keeps the store at `file` from now on (a server's state folder; nothing: back to the data
// folder); the store held is written and forgotten first.
void place_store(std::optional<std::filesystem::path> file);
// What is wrong with the store file as the store reads it, or the empty text when it reads
// or is not there. Throws core::IoError when it cannot be read just now.
std::string store_fault();

// A copy of the account's record ({} when it never claimed).
core::Json record(std::string_view identity_hex);
// The blessing day of the moment ("2026-09-09"), turning at midnight server time.
std::string today(std::optional<double> epoch = std::nullopt);
// 0 when `day_key` is claimed already, else the day of the climb a claim now would be.
// Throws core::ValueError for a day key not in the year-month-day form.
std::int64_t next_day(const core::Json& rec, std::string_view day_key,
                      std::optional<double> epoch = std::nullopt);
// Records a claim of `day` and saves (a Day 7 adds KEYS_A_CLIMB to the waiting keys). The
// caller checks the bag's room first and hands the chests out once this returns; a save
// that fails throws core::IoError and keeps nothing of the claim, not even in memory.
void note_claim(std::string_view identity_hex, std::int64_t day, std::string_view day_key,
                std::optional<double> epoch = std::nullopt);
// Sets the account's waiting keys to 0 and saves, before the caller hands them out; a save
// that fails throws core::IoError and the keys still wait.
void take_keys(std::string_view identity_hex);
// Puts the account's record back as `rec` (a copy `record` answered before a claim) and
// saves: a claim whose hand-out could not be written is taken back. A save that fails
// throws core::IoError and keeps the claim.
void put_back(std::string_view identity_hex, const core::Json& rec);

namespace testing {
// Forgets the store (the place given, the path fixed at the first use and the document held).
void reset();
}  // namespace testing

}  // namespace ks2::rules::dailyblessing
