// The server clock: the one place that names the game's time zone (US Eastern,
// America/New_York) and the one converter between stored moments (UTC epoch seconds,
// fractions allowed) and the server's wall clock. Daily resets, calendars, weekly cuts and
// every shown server time read it; a reset quoted as 5 AM stays 5 AM on the wall clock
// across daylight saving, and the abbreviation switches between EDT and EST.
//
// The zone comes from the system's zone file (tzdata's, read by rules/common/zonefile):
// the transitions it lists and, past the last of them, the rule its footer keeps, so that
// daylight saving goes on after the years the file lists. Where there is no such file, or
// it does not read, a built-in rule of US Eastern time (with daylight saving) takes over
// and the log says so; a fixed UTC-5 never stands in for it.
//
// Also the chat family's time record (0x0f/0x03, 52 bytes), built for the game server and
// read by the client.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/bytes.h"
#include "core/seam.h"

namespace ks2::rules::servertime {

inline constexpr std::string_view ZONE_NAME = "America/New_York";
// The server's daily reset hour (5 AM server time), the default of day_key.
inline constexpr int RESET_HOUR = 5;
// The time record's length.
inline constexpr std::size_t RECORD_LEN = 52;

// The offset from UTC in force and its abbreviation.
struct Offset {
  std::int32_t seconds = 0;
  std::string abbrev;
  friend bool operator==(const Offset&, const Offset&) = default;
};

// A time zone: the offset in force at a UTC moment, and the offset that a wall-clock
// reading takes. A reading that the clock skips or shows twice at a daylight-saving change
// takes the offset in force before the change.
class Zone {
 public:
  virtual ~Zone() = default;
  virtual std::string_view name() const = 0;
  // For a moment in whole UTC seconds since the epoch.
  virtual Offset at_utc(std::int64_t utc_seconds) const = 0;
  // For a wall-clock reading in whole local seconds since the epoch of the local clock.
  virtual Offset at_local(std::int64_t local_seconds) const = 0;
};

// The folder of the system's zone files.
inline constexpr std::string_view ZONE_DIR = "/usr/share/zoneinfo";
// America/New_York from its file under ZONE_DIR. Throws when the name is no zone name, there
// is no such file, or it does not read (core::DecodeError).
std::unique_ptr<Zone> zone_from_files(std::string_view name = ZONE_NAME);
// The zone `name` from a zone file's bytes. Throws core::DecodeError when they do not read.
std::unique_ptr<Zone> zone_from_bytes(std::string_view name, std::string_view bytes);
// The built-in rule of US Eastern time: EST (UTC-5), and EDT (UTC-4) from 2:00 AM on the
// second Sunday of March to 2:00 AM on the first Sunday of November (from 2007; the first
// Sunday of April to the last of October 1987-2006; the last Sunday of April to the last
// of October before, with the wartime starts of 1974 and 1975).
std::unique_ptr<Zone> builtin_eastern();
// `load()`, or the built-in rule when it throws, with one ERROR line in ks2.servertime
// saying what failed and that the built-in rule stands.
std::unique_ptr<Zone> choose_zone(const std::function<std::unique_ptr<Zone>()>& load);
// The zone every conversion uses, chosen once on first use (zone files, else built in).
const Zone& zone();

// A moment read on the server's wall clock.
struct Reading {
  std::int64_t utc_seconds = 0;  // the moment's whole seconds (floored)
  std::int32_t microsecond = 0;  // and its fraction, 0 to 999,999
  Offset offset;                 // in force at the moment
  int year = 1970;
  unsigned month = 1, day = 1;
  unsigned hour = 0, minute = 0, second = 0;
  // Monday 0 ... Sunday 6.
  unsigned weekday = 0;

  // The moment as UTC epoch seconds.
  double epoch() const { return static_cast<double>(utc_seconds) + microsecond / 1e6; }
};

// The clock of one zone. The free functions below use zone().
class Clock {
 public:
  explicit Clock(const Zone& zone) : zone_(&zone) {}

  // The reading of `epoch`, or of the current system time when nothing.
  Reading now(std::optional<double> epoch = std::nullopt) const;
  // "9:10 PM EDT".
  std::string label(std::optional<double> epoch = std::nullopt) const;
  // The offset from UTC in minutes (-240 under daylight saving, -300 otherwise).
  int offset_minutes(std::optional<double> epoch = std::nullopt) const;
  // The reset day the moment falls in, "2026-09-09": the wall-clock date of the moment less
  // `hour` hours (RESET_HOUR when nothing), so the key turns at hour:00 every day.
  std::string day_key(std::optional<double> epoch = std::nullopt,
                      std::optional<int> hour = std::nullopt) const;
  // Seconds until the next top of the hour, from 1.0 to 3600.0.
  double seconds_to_next_hour(std::optional<double> epoch = std::nullopt) const;
  // UTC epoch seconds of a wall-clock reading (skipped or repeated readings take the offset
  // in force before the change).
  std::int64_t to_epoch(int year, unsigned month, unsigned day, unsigned hour = 0, unsigned minute = 0,
                        unsigned second = 0) const;
  // The 52-byte time record of the moment `epoch` (the current time when nothing).
  core::Bytes body(bool is_gm = false, std::optional<double> epoch = std::nullopt) const;

 private:
  const Zone* zone_;
};

Reading now(std::optional<double> epoch = std::nullopt);
// The server zone's offset from UTC in minutes at the moment (a thin alias of the Clock's).
KS2_BY_DESIGN int offset_minutes(std::optional<double> epoch = std::nullopt);
std::string label(std::optional<double> epoch = std::nullopt);
std::string day_key(std::optional<double> epoch = std::nullopt, std::optional<int> hour = std::nullopt);
double seconds_to_next_hour(std::optional<double> epoch = std::nullopt);
std::int64_t to_epoch(int year, unsigned month, unsigned day, unsigned hour = 0, unsigned minute = 0,
                      unsigned second = 0);
// The time record built for the current time, for one receiver.
core::Bytes body(bool is_gm = false);

// The time record as the client reads it.
struct TimeRecord {
  std::uint32_t epoch = 0;      // the moment it was built, UTC epoch seconds
  std::int32_t offset_min = 0;  // the server zone's offset then
  std::string abbrev;           // "EDT", up to its first NUL
  std::string zone;             // "America/New_York", up to its first NUL
  bool is_gm = false;           // the receiver is a Game Moderator
  friend bool operator==(const TimeRecord&, const TimeRecord&) = default;

  // The server clock shown `elapsed` seconds after the record arrived: it runs on from
  // `epoch` with `offset_min` as a fixed offset, in the shape of label ("9:10 PM EDT").
  std::string label_after(double elapsed) const;
};
// Nothing for a body shorter than 52 bytes; bytes after the 52nd are ignored.
std::optional<TimeRecord> parse_record(core::ByteView body);

}  // namespace ks2::rules::servertime
