#include "rules/common/servertime.h"

#include <date/date.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <vector>

#include "core/arith.h"
#include "core/codec.h"
#include "core/error.h"
#include "core/files.h"
#include "core/log.h"
#include "rules/common/zonefile.h"

namespace ks2::rules::servertime {

namespace {

namespace fs = std::filesystem;

constexpr std::int64_t DAY = 86400;
constexpr std::int64_t HOUR = 3600;
// Moments beyond this many seconds from 1970 are refused rather than overflowed.
constexpr double EPOCH_LIMIT = 1e11;

// A zone read from its zone file once: every span of one offset, the file's listed
// transitions first and, past the last of them, the changes its footer's rule makes, up to
// the epoch limit. Each span names its offset in a small table of the zone's own.
class FileZone final : public Zone {
 public:
  FileZone(std::string name, const zonefile::File& file) : name_(std::move(name)) {
    for (const zonefile::LocalType& t : file.types) offsets_.push_back({t.utoff, t.abbrev});
    const auto limit = static_cast<std::int64_t>(EPOCH_LIMIT);
    const std::optional<zonefile::Rule>& rule = file.rule;
    // Before the first transition the first type holds; a file that lists none is its
    // rule's alone, where it has one.
    if (file.transitions.empty() && rule) {
      add(std::numeric_limits<std::int64_t>::min(), offset_of(rule->standard));
    } else {
      add(std::numeric_limits<std::int64_t>::min(), 0);
    }
    for (const zonefile::Transition& t : file.transitions) add(t.at, static_cast<std::uint32_t>(t.type));
    if (!rule) return;
    // From the last listed transition on (from the epoch limit back, with none) the rule
    // rules, as the C library reads the file.
    const std::int64_t from = file.transitions.empty() ? -limit : file.transitions.back().at;
    if (!rule->daylight) {
      add(from, offset_of(rule->standard));
      return;
    }
    // No moment past the epoch limit is read: the changes are worked from the later of the
    // last transition and the limit's other end, up to the limit.
    if (from >= limit) return;
    const std::int64_t first = std::max(from, -limit);
    const std::uint32_t standard = offset_of(rule->standard), daylight = offset_of(*rule->daylight);
    struct Change {
      std::int64_t at;
      bool starts;  // daylight saving starts here (else it ends)
    };
    std::vector<Change> changes;
    for (int y = year_of_utc(first) - 1; y <= year_of_utc(limit) + 1; ++y) {
      const zonefile::Changes c = zonefile::changes_in(*rule, y);
      changes.push_back({c.start, true});
      changes.push_back({c.end, false});
    }
    // An end and the next start at one moment (daylight saving all year) leave it started.
    std::ranges::sort(changes, [](const Change& a, const Change& b) {
      return a.at != b.at ? a.at < b.at : (!a.starts && b.starts);
    });
    // The rule's time at `first`: what the last change up to it left, or before the first
    // change the other time than the one it brings.
    bool in_daylight = !changes.front().starts;
    for (const Change& c : changes) {
      if (c.at > first) break;
      in_daylight = c.starts;
    }
    add(from, in_daylight ? daylight : standard);
    for (const Change& c : changes)
      if (c.at > first) add(c.at, c.starts ? daylight : standard);
  }
  std::string_view name() const override { return name_; }
  Offset at_utc(std::int64_t utc_seconds) const override {
    const auto after = std::ranges::upper_bound(spans_, utc_seconds, {}, &Span::begin);
    return offsets_[(after == spans_.begin() ? spans_.front() : *std::prev(after)).type];
  }
  Offset at_local(std::int64_t local_seconds) const override {
    // The last span whose wall clock has begun; a reading the clock shows twice (the span
    // before still runs on its own clock) and one it skips take the offset in force
    // before the change.
    const auto after = std::ranges::partition_point(
        spans_, [&](const Span& s) { return local_begin(s, offset(s)) <= local_seconds; });
    auto at = after == spans_.begin() ? spans_.begin() : std::prev(after);
    if (at != spans_.begin() && local_seconds < local_begin(*at, offset(*std::prev(at)))) --at;
    return offset(*at);
  }

 private:
  struct Span {
    std::int64_t begin;  // UTC seconds; the span runs to the next one's begin
    std::uint32_t type;  // in offsets_
  };
  const Offset& offset(const Span& s) const { return offsets_[s.type]; }
  std::uint32_t offset_of(const zonefile::LocalType& t) {
    const Offset o{t.utoff, t.abbrev};
    const auto it = std::ranges::find(offsets_, o);
    if (it != offsets_.end()) return static_cast<std::uint32_t>(it - offsets_.begin());
    offsets_.push_back(o);
    return static_cast<std::uint32_t>(offsets_.size() - 1);
  }
  // A span from `begin` on; one of the offset in force already adds nothing, and one at
  // the begin of the last takes its place.
  void add(std::int64_t begin, std::uint32_t type) {
    if (!spans_.empty() && spans_.back().begin == begin) spans_.pop_back();
    if (!spans_.empty() && offset(spans_.back()) == offsets_[type]) return;
    spans_.push_back({begin, type});
  }
  // For a moment within the epoch limit.
  static int year_of_utc(std::int64_t utc_seconds) {
    const date::sys_days d{date::days{core::floor_div(utc_seconds, DAY)}};
    return static_cast<int>(date::year_month_day{d}.year());
  }
  // The wall-clock reading at a span's begin on the clock of `offset` (saturating).
  static std::int64_t local_begin(const Span& s, const Offset& offset) {
    std::int64_t out = 0;
    if (__builtin_add_overflow(s.begin, std::int64_t{offset.seconds}, &out))
      return s.begin < 0 ? std::numeric_limits<std::int64_t>::min()
                         : std::numeric_limits<std::int64_t>::max();
    return out;
  }
  std::string name_;
  std::vector<Offset> offsets_;
  std::vector<Span> spans_;
};

class BuiltinEastern final : public Zone {
 public:
  std::string_view name() const override { return ZONE_NAME; }
  Offset at_utc(std::int64_t utc_seconds) const override {
    const Window w = window(year_of(utc_seconds + STD));
    return (utc_seconds >= w.start_local - STD && utc_seconds < w.end_local - DST) ? edt() : est();
  }
  Offset at_local(std::int64_t local_seconds) const override {
    const Window w = window(year_of(local_seconds));
    // The skipped hour after the start and the repeated hour before the end both take the
    // offset in force before the change.
    return (local_seconds >= w.start_local + HOUR && local_seconds < w.end_local) ? edt() : est();
  }

 private:
  static constexpr std::int64_t STD = -5 * HOUR;
  static constexpr std::int64_t DST = -4 * HOUR;
  static Offset est() { return {static_cast<std::int32_t>(STD), "EST"}; }
  static Offset edt() { return {static_cast<std::int32_t>(DST), "EDT"}; }

  // The wall-clock readings (local seconds) at which daylight saving starts and ends: 2:00 AM
  // on each day.
  struct Window {
    std::int64_t start_local;
    std::int64_t end_local;
  };

  static int year_of(std::int64_t local_seconds) {
    const date::sys_days d{date::days{core::floor_div(local_seconds, DAY)}};
    return static_cast<int>(date::year_month_day{d}.year());
  }
  static std::int64_t at_two(date::sys_days d) { return d.time_since_epoch().count() * DAY + 2 * HOUR; }
  static date::sys_days nth(int y, unsigned m, unsigned n) {
    return date::sys_days{date::year{y} / date::month{m} / date::Sunday[n]};
  }
  static date::sys_days last(int y, unsigned m) {
    return date::sys_days{date::year{y} / date::month{m} / date::Sunday[date::last]};
  }
  static Window window(int y) {
    if (y >= 2007) return {at_two(nth(y, 3, 2)), at_two(nth(y, 11, 1))};
    if (y >= 1987) return {at_two(nth(y, 4, 1)), at_two(last(y, 10))};
    if (y == 1974) return {at_two(date::sys_days{date::year{1974} / 1 / 6}), at_two(last(y, 10))};
    if (y == 1975) return {at_two(date::sys_days{date::year{1975} / 2 / 23}), at_two(last(y, 10))};
    return {at_two(last(y, 4)), at_two(last(y, 10))};
  }
};

// Whole seconds (floored) and microseconds of an epoch, the fraction rounded half to even.
std::pair<std::int64_t, std::int32_t> split(double epoch) {
  if (!std::isfinite(epoch) || std::fabs(epoch) > EPOCH_LIMIT)
    throw core::ValueError("not a moment the server clock can read: " + fmt::format("{}", epoch));
  double whole = std::floor(epoch);
  double micro = std::nearbyint((epoch - whole) * 1e6);
  if (micro >= 1e6) {
    whole += 1;
    micro -= 1e6;
  }
  return {static_cast<std::int64_t>(whole), static_cast<std::int32_t>(micro)};
}

double system_epoch() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

// The civil fields of a wall-clock reading given in local seconds.
void fill_civil(Reading& r, std::int64_t local_seconds) {
  const std::int64_t days = core::floor_div(local_seconds, DAY);
  const std::int64_t secs = local_seconds - days * DAY;
  const date::sys_days d{date::days{days}};
  const date::year_month_day ymd{d};
  r.year = static_cast<int>(ymd.year());
  r.month = static_cast<unsigned>(ymd.month());
  r.day = static_cast<unsigned>(ymd.day());
  r.hour = static_cast<unsigned>(secs / HOUR);
  r.minute = static_cast<unsigned>(secs % HOUR / 60);
  r.second = static_cast<unsigned>(secs % 60);
  r.weekday = (date::weekday{d}.c_encoding() + 6) % 7;
}

std::string label_of(unsigned hour, unsigned minute, const std::string& abbrev) {
  const unsigned h12 = hour % 12 == 0 ? 12 : hour % 12;
  return fmt::format("{}:{:02d} {} {}", h12, minute, hour < 12 ? "AM" : "PM", abbrev);
}

}  // namespace

std::unique_ptr<Zone> zone_from_bytes(std::string_view name, std::string_view bytes) {
  return std::make_unique<FileZone>(std::string(name), zonefile::parse(bytes));
}

std::unique_ptr<Zone> zone_from_files(std::string_view name) {
  // A zone's name is a path under the database's folder, never out of it.
  const bool named = !name.empty() && name.front() != '/' && name.find("..") == std::string_view::npos &&
                     std::ranges::all_of(name, [](char c) {
                       return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                              c == '/' || c == '_' || c == '-' || c == '+';
                     });
  if (!named) throw core::ValueError("not a zone name: " + std::string(core::codec::to_ascii(name)));
  const fs::path file = fs::path(ZONE_DIR) / std::string(name);
  std::ifstream in(file, std::ios::binary);
  if (!in) throw core::NotFoundError("no zone file " + file.string());
  std::string bytes(zonefile::MAX_FILE_BYTES + 1, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (in.bad()) throw core::IoError("the zone file " + file.string() + " cannot be read", 0);
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  try {
    return zone_from_bytes(name, bytes);
  } catch (const core::DecodeError& e) {
    throw core::DecodeError(file.string() + ": " + e.what());
  }
}

std::unique_ptr<Zone> builtin_eastern() {
  return std::make_unique<BuiltinEastern>();
}

std::unique_ptr<Zone> choose_zone(const std::function<std::unique_ptr<Zone>()>& load) {
  std::string why;
  try {
    if (std::unique_ptr<Zone> z = load()) return z;
    why = "no zone";
  } catch (const std::exception& e) {
    why = e.what();
  } catch (...) {
    why = "unknown failure";
  }
  core::log::get("ks2.servertime")
      ->error(
          "no IANA zone '{}' ({}); server time follows the built-in US Eastern rule (EST, EDT under daylight "
          "saving) until the tzdata package is installed",
          ZONE_NAME, why);
  return builtin_eastern();
}

const Zone& zone() {
  // Never destroyed: a clock read while the program ends (a thread still running, another
  // static's end) finds the zone whole.
  static const Zone* const z = choose_zone([] { return zone_from_files(); }).release();
  return *z;
}

Reading Clock::now(std::optional<double> epoch) const {
  const auto [whole, micro] = split(epoch ? *epoch : system_epoch());
  Reading r;
  r.utc_seconds = whole;
  r.microsecond = micro;
  r.offset = zone_->at_utc(whole);
  fill_civil(r, whole + r.offset.seconds);
  return r;
}

std::string Clock::label(std::optional<double> epoch) const {
  const Reading r = now(epoch);
  return label_of(r.hour, r.minute, r.offset.abbrev);
}

int Clock::offset_minutes(std::optional<double> epoch) const {
  return static_cast<int>(core::floor_div<std::int64_t>(now(epoch).offset.seconds, 60));
}

std::string Clock::day_key(std::optional<double> epoch, std::optional<int> hour) const {
  const Reading r = now(epoch);
  const std::int64_t h = hour ? *hour : RESET_HOUR;
  // Plain clock arithmetic on the reading: the offset is not looked up again.
  Reading shifted;
  fill_civil(shifted, r.utc_seconds + r.offset.seconds - h * HOUR);
  return fmt::format("{:04d}-{:02d}-{:02d}", shifted.year, shifted.month, shifted.day);
}

double Clock::seconds_to_next_hour(std::optional<double> epoch) const {
  const Reading r = now(epoch);
  const double into = static_cast<double>(r.minute * 60 + r.second) + r.microsecond / 1e6;
  return std::max(1.0, 3600.0 - into);
}

std::int64_t Clock::to_epoch(int year, unsigned month, unsigned day, unsigned hour, unsigned minute,
                             unsigned second) const {
  const date::year_month_day ymd{date::year{year}, date::month{month}, date::day{day}};
  if (!ymd.ok() || hour > 23 || minute > 59 || second > 59)
    throw core::ValueError(fmt::format("not a wall-clock reading: {:04d}-{:02d}-{:02d} {:02d}:{:02d}:{:02d}",
                                       year, month, day, hour, minute, second));
  const std::int64_t local =
      date::sys_days{ymd}.time_since_epoch().count() * DAY + hour * HOUR + minute * 60 + second;
  return local - zone_->at_local(local).seconds;
}

core::Bytes Clock::body(bool is_gm, std::optional<double> epoch) const {
  const Reading r = now(epoch);
  if (r.utc_seconds < 0 || r.utc_seconds > UINT32_MAX)
    throw core::ValueError("the time record cannot carry the moment " + std::to_string(r.utc_seconds));
  core::ByteWriter w;
  w.u32(static_cast<std::uint32_t>(r.utc_seconds));
  w.i32(static_cast<std::int32_t>(offset_minutes(epoch)));
  w.fixed_str(core::codec::to_ascii(r.offset.abbrev).substr(0, 7), 8);
  w.fixed_str(core::codec::to_ascii(zone_->name()).substr(0, 31), 32);
  w.u32(is_gm ? 1 : 0);
  return w.take();
}

Reading now(std::optional<double> epoch) {
  return Clock(zone()).now(epoch);
}

int offset_minutes(std::optional<double> epoch) {
  return Clock(zone()).offset_minutes(epoch);
}
std::string label(std::optional<double> epoch) {
  return Clock(zone()).label(epoch);
}
std::string day_key(std::optional<double> epoch, std::optional<int> hour) {
  return Clock(zone()).day_key(epoch, hour);
}
double seconds_to_next_hour(std::optional<double> epoch) {
  return Clock(zone()).seconds_to_next_hour(epoch);
}
std::int64_t to_epoch(int year, unsigned month, unsigned day, unsigned hour, unsigned minute,
                      unsigned second) {
  return Clock(zone()).to_epoch(year, month, day, hour, minute, second);
}
core::Bytes body(bool is_gm) {
  return Clock(zone()).body(is_gm);
}

std::string TimeRecord::label_after(double elapsed) const {
  const double moment = static_cast<double>(epoch) + (std::isfinite(elapsed) ? std::max(0.0, elapsed) : 0.0);
  const auto [whole, micro] = split(moment);
  (void)micro;
  Reading r;
  fill_civil(r, whole + std::int64_t{offset_min} * 60);
  return label_of(r.hour, r.minute, abbrev);
}

std::optional<TimeRecord> parse_record(core::ByteView body) {
  if (body.size() < RECORD_LEN) return std::nullopt;
  core::ByteReader r(body);
  TimeRecord t;
  t.epoch = r.u32();
  t.offset_min = r.i32();
  t.abbrev = core::codec::from_ascii(r.fixed_str(8));
  t.zone = core::codec::from_ascii(r.fixed_str(32));
  t.is_gm = r.u32() != 0;
  return t;
}

}  // namespace ks2::rules::servertime
