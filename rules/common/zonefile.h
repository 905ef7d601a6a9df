// The system's zone files (TZif, versions 1 to 4, as the time-zone database's compiler
// writes them under /usr/share/zoneinfo) and the POSIX TZ rule ("EST5EDT,M3.2.0,M11.1.0")
// that a file of version 2 or later keeps in its footer for every moment after its last
// listed transition. A file lists its transitions only so far (often to 2037, or only to
// the zone's last change of rule); the footer's rule carries the zone on from there.
//
// Both readers take bytes from outside: every count is checked against the bytes that are
// there, every index against its table, and anything that does not read throws
// core::DecodeError saying what is wrong. Nothing here touches a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ks2::rules::zonefile {

// The largest zone file read (the database's largest are a few KiB).
inline constexpr std::size_t MAX_FILE_BYTES = 1u << 20;

// A local time type: the offset from UTC in seconds east of Greenwich, whether it is
// daylight saving time, and its abbreviation ("EDT", "-03").
struct LocalType {
  std::int32_t utoff = 0;
  bool dst = false;
  std::string abbrev;
  friend bool operator==(const LocalType&, const LocalType&) = default;
};

// A day of the rule's calendar and the local time on it, in seconds from that day's
// midnight (-167 h to 167 h; 2:00 when the rule names none).
struct RuleDate {
  enum class Kind {
    Julian,  // Jn: day n of 1 to 365, February 29 never counted
    Zero,    // n: day n of 0 to 365, February 29 counted in a leap year
    Month,   // Mm.w.d: weekday d (0 Sunday) of week w (1 to 4, 5 the last) of month m
  };
  Kind kind = Kind::Month;
  int day = 0;  // Julian and Zero
  int month = 0, week = 0, weekday = 0;
  std::int32_t time = 2 * 3600;
  friend bool operator==(const RuleDate&, const RuleDate&) = default;
};

// A POSIX TZ rule: standard time, and, when the zone keeps one, daylight saving time
// with the day and local time it starts on (read on standard time) and ends on (read on
// daylight saving time).
struct Rule {
  LocalType standard;
  std::optional<LocalType> daylight;
  RuleDate start, end;  // only with daylight saving
  friend bool operator==(const Rule&, const Rule&) = default;
};

// The rule a TZ string gives. Names are three or more letters, or three or more letters,
// digits, "+" and "-" between "<" and ">"; offsets are [+-]hh[:mm[:ss]] west of Greenwich
// (hours 0 to 24); a daylight saving time without an offset is an hour ahead of standard
// time; a rule with daylight saving names its start and end. Throws core::DecodeError.
Rule parse_rule(std::string_view text);

// The moments (UTC seconds) at which daylight saving starts and ends in `year` of the
// proleptic Gregorian calendar (-30000 to 30000). Only for a rule with daylight saving. In
// the southern hemisphere the end comes before the start within the year.
struct Changes {
  std::int64_t start = 0;
  std::int64_t end = 0;
};
Changes changes_in(const Rule& rule, int year);

// A listed transition: from `at` (UTC seconds) on, local time is of type `type`.
struct Transition {
  std::int64_t at = 0;
  std::size_t type = 0;
};

// What a zone file holds.
struct File {
  std::vector<Transition> transitions;  // strictly ascending
  std::vector<LocalType> types;         // at least one; the first serves before the first transition
  std::optional<Rule> rule;             // the footer's (version 2 and later); nothing when empty
};

// Reads a zone file's bytes (at most MAX_FILE_BYTES). The version 1 part is skipped in a
// file of a later version, whose 64-bit part and footer are read. A file with leap
// seconds (the database's "right/" zones) is refused: its times are not UTC seconds.
// Throws core::DecodeError.
File parse(std::string_view bytes);

}  // namespace ks2::rules::zonefile
