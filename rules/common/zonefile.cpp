/*
 * Decodes binary zone files and TZ rule text, and works out when a rule's daylight saving starts
 * and ends in a given year. Bytes and RuleReader are cursors that only move forward, so the order
 * of their calls is the order of the format itself. parse walks the headers and data blocks with
 * Bytes, then hands the footer's text to parse_rule, whose Rule changes_in can later turn into UTC
 * seconds. Malformed input ends in core::DecodeError through fail, whereas changes_in throws
 * core::ValueError for a rule or year it cannot serve. Results own their strings, so they may
 * outlive the input bytes.
 */
#include "rules/common/zonefile.h"

#include <date/date.h>
#include <fmt/format.h>

#include <limits>

#include "core/error.h"

namespace ks2::rules::zonefile {

namespace {

constexpr std::int64_t DAY = 86400;

[[noreturn]] void fail(const std::string& why) {
  throw core::DecodeError(why);
}

bool digit(char c) {
  return c >= '0' && c <= '9';
}
bool letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// One pass over a TZ rule's text; every failure names the byte it stopped at.
class RuleReader {
 public:
  explicit RuleReader(std::string_view text) : s_(text) {}

  Rule read() {
    Rule r;
    r.standard.abbrev = name();
    // TZ text counts offsets west of Greenwich as positive, while utoff counts east, hence the
    // minus: "EST5" gives -18000.
    r.standard.utoff = -offset(24, "standard time's offset");
    if (done()) return r;
    LocalType dst;
    dst.dst = true;
    dst.abbrev = name();
    // A digit or sign right after the name means an explicit offset. Otherwise daylight time is
    // one hour ahead: "EST5EDT" followed by a comma gives -18000 + 3600 = -14400.
    dst.utoff = (!done() && (digit(peek()) || peek() == '+' || peek() == '-'))
                    ? -offset(24, "daylight saving time's offset")
                    : r.standard.utoff + 3600;
    if (done()) fail_at("daylight saving time without the dates it starts and ends");
    expect(',', "a comma before the start of daylight saving time");
    r.start = date();
    expect(',', "a comma before the end of daylight saving time");
    r.end = date();
    if (!done()) fail_at("more after the end of daylight saving time");
    r.daylight = std::move(dst);
    return r;
  }

 private:
  [[noreturn]] void fail_at(const std::string& why) const {
    fail(fmt::format("TZ rule: {} (at byte {} of {})", why, i_, s_.size()));
  }
  bool done() const { return i_ >= s_.size(); }
  // The NUL given at the end is no letter, digit or sign, so loops such as the one in number stop
  // there without a test of their own.
  char peek() const { return done() ? '\0' : s_[i_]; }
  void expect(char c, const char* what) {
    if (peek() != c) fail_at(std::string("no ") + what);
    ++i_;
  }

  // A zone name: three or more letters, or between < and > three or more letters, digits,
  // "+" and "-".
  std::string name() {
    const std::size_t from = i_;
    if (peek() == '<') {
      ++i_;
      while (!done() && peek() != '>') {
        const char c = peek();
        if (!letter(c) && !digit(c) && c != '+' && c != '-') fail_at("a quoted name holds a byte it may not");
        ++i_;
      }
      if (done()) fail_at("a quoted name is not closed with >");
      // `from` is at the "<" and i_ at the ">", so both brackets are left out: "<-03>" gives
      // "-03".
      std::string out(s_.substr(from + 1, i_ - from - 1));
      ++i_;
      if (out.size() < 3) fail_at("a zone name shorter than three letters");
      return out;
    }
    while (letter(peek())) ++i_;
    if (i_ - from < 3) fail_at("no zone name of three or more letters");
    return std::string(s_.substr(from, i_ - from));
  }

  // Up to `most` digits (at least one), as a number.
  int number(int most, const char* what) {
    // The callers ask for three digits at most, so `v` cannot overflow.
    const std::size_t from = i_;
    int v = 0;
    while (digit(peek()) && i_ - from < static_cast<std::size_t>(most)) v = v * 10 + (s_[i_++] - '0');
    if (i_ == from) fail_at(std::string("no number for ") + what);
    // A digit left over is refused instead of being taken for the next field: "123" where two
    // digits are allowed is an error, not 12.
    if (digit(peek())) fail_at(std::string("too many digits in ") + what);
    return v;
  }

  // [+-]hh[:mm[:ss]] in seconds, the hours at most `max_hours`.
  std::int32_t offset(int max_hours, const char* what) {
    int sign = 1;
    if (peek() == '+' || peek() == '-') sign = s_[i_++] == '-' ? -1 : 1;
    // Three digits are read only when the limit needs them, as with the 167 hours of a change
    // time; zone offsets, limited to 24 hours, get two.
    const int h = number(max_hours > 99 ? 3 : 2, what);
    if (h > max_hours) fail_at(fmt::format("{} of more than {} hours", what, max_hours));
    int m = 0, sec = 0;
    if (peek() == ':') {
      ++i_;
      m = number(2, what);
      if (peek() == ':') {
        ++i_;
        sec = number(2, what);
      }
    }
    if (m > 59 || sec > 59) fail_at(fmt::format("{} with minutes or seconds past 59", what));
    // The sign covers the whole sum, so "-3:30" is -(10800 + 1800) = -12600.
    return sign * (h * 3600 + m * 60 + sec);
  }

  // The first character picks the form: "J", "M" or a bare digit. That digit is not consumed here
  // because it already belongs to the day number. Without a "/" part, `time` keeps its default of
  // 7200 seconds.
  RuleDate date() {
    RuleDate d;
    if (peek() == 'J') {
      ++i_;
      d.kind = RuleDate::Kind::Julian;
      d.day = number(3, "a day of the year");
      if (d.day < 1 || d.day > 365) fail_at("a J day outside 1 to 365");
    } else if (peek() == 'M') {
      ++i_;
      d.kind = RuleDate::Kind::Month;
      d.month = number(2, "a month");
      expect('.', "dot after the month");
      d.week = number(1, "a week");
      expect('.', "dot after the week");
      d.weekday = number(1, "a weekday");
      if (d.month < 1 || d.month > 12 || d.week < 1 || d.week > 5 || d.weekday > 6)
        fail_at("a month outside 1 to 12, a week outside 1 to 5 or a weekday outside 0 to 6");
    } else if (digit(peek())) {
      d.kind = RuleDate::Kind::Zero;
      d.day = number(3, "a day of the year");
      if (d.day > 365) fail_at("a day outside 0 to 365");
    } else {
      fail_at("no date (Jn, n or Mm.w.d)");
    }
    if (peek() == '/') {
      ++i_;
      d.time = offset(167, "the time of a change");
    }
    return d;
  }

  std::string_view s_;
  std::size_t i_ = 0;
};

// Days from 1970-01-01 of the rule date's day in `year`.
std::int64_t day_of(const RuleDate& d, int year) {
  using namespace date;
  const auto y = date::year{year};
  const std::int64_t jan1 = std::int64_t{sys_days{y / January / 1}.time_since_epoch().count()};
  switch (d.kind) {
    case RuleDate::Kind::Julian:
      // J60 is March 1 in every year. January and February take 59 days in a common year, so the
      // offset is 59; a leap year adds one to step over February 29.
      return jan1 + (d.day - 1) + (y.is_leap() && d.day >= 60 ? 1 : 0);
    case RuleDate::Kind::Zero:
      // Counted from zero with February 29 included, so day 59 is March 1 in a common year and
      // February 29 in a leap year.
      return jan1 + d.day;
    case RuleDate::Kind::Month: {
      const auto m = date::month{static_cast<unsigned>(d.month)};
      const sys_days first{y / m / 1};
      const unsigned wd = weekday{first}.c_encoding();  // 0 Sunday
      // Finds the first wanted weekday of the month, then adds whole weeks; the + 7 keeps the
      // unsigned subtraction from wrapping. For M3.2.0 in 2024, March 1 is a Friday (5): 1 + (0 +
      // 7 - 5) % 7 + 7 = 10, so March 10.
      unsigned day =
          1 + (static_cast<unsigned>(d.weekday) + 7 - wd) % 7 + (static_cast<unsigned>(d.week) - 1) * 7;
      // Week 5 means the last such weekday, and the sum can run past the month's end. M10.5.0 in
      // 2024 gives 34, which steps back by seven to October 27.
      const unsigned last = static_cast<unsigned>(year_month_day_last{y, month_day_last{m}}.day());
      while (day > last) day -= 7;
      return std::int64_t{first.time_since_epoch().count()} + (static_cast<std::int64_t>(day) - 1);
    }
  }
  return jan1;
}

// The bytes of a zone file, read front to back.
class Bytes {
 public:
  explicit Bytes(std::string_view b) : b_(b) {}
  std::size_t left() const { return b_.size() - at_; }
  std::size_t at() const { return at_; }
  void need(std::uint64_t n, const char* what) const {
    // Comparing with what is left, instead of adding `n` to at_, means a huge count cannot wrap
    // the sum. As take calls this before moving, at_ never passes the end.
    if (n > left()) fail(fmt::format("zone file: cut short in {} (byte {} of {})", what, at_, b_.size()));
  }
  std::string_view take(std::size_t n, const char* what) {
    need(n, what);
    const std::string_view out = b_.substr(at_, n);
    at_ += n;
    return out;
  }
  std::uint8_t u8(const char* what) { return static_cast<std::uint8_t>(take(1, what)[0]); }
  std::uint32_t be32(const char* what) {
    const std::string_view v = take(4, what);
    std::uint32_t out = 0;
    // The cast to an unsigned byte matters where char is signed: a byte such as 0xff would
    // otherwise extend its sign and overwrite the higher bits already read.
    for (const char c : v) out = out << 8 | static_cast<std::uint8_t>(c);
    return out;
  }
  std::int64_t be64(const char* what) {
    const std::string_view v = take(8, what);
    std::uint64_t out = 0;
    for (const char c : v) out = out << 8 | static_cast<std::uint8_t>(c);
    // The bytes are gathered unsigned and reinterpreted at the end, so eight 0xff bytes give -1.
    return static_cast<std::int64_t>(out);
  }
  std::string_view rest() const { return b_.substr(at_); }

 private:
  std::string_view b_;
  std::size_t at_ = 0;
};

// The counts that size a data block. They are declared in the order header reads them, which is
// their order in the file.
struct Header {
  char version = 0;
  std::uint32_t isutcnt = 0, isstdcnt = 0, leapcnt = 0, timecnt = 0, typecnt = 0, charcnt = 0;
};

Header header(Bytes& in) {
  if (in.take(4, "the header") != "TZif") fail("zone file: no TZif mark at its start");
  Header h;
  h.version = static_cast<char>(in.u8("the header"));
  if (h.version != 0 && (h.version < '2' || h.version > '9'))
    fail(fmt::format("zone file: version byte {} is none of 0 and '2' to '9'", static_cast<int>(h.version)));
  // These 15 bytes are passed over without a check; the six counts follow directly.
  in.take(15, "the header");
  h.isutcnt = in.be32("the header");
  h.isstdcnt = in.be32("the header");
  h.leapcnt = in.be32("the header");
  h.timecnt = in.be32("the header");
  h.typecnt = in.be32("the header");
  h.charcnt = in.be32("the header");
  return h;
}

// The length of a data block of these counts with times of `width` bytes.
std::uint64_t block_bytes(const Header& h, std::uint64_t width) {
  // Each transition takes a time and a one-byte type index, each type 4 + 1 + 1 bytes, each leap
  // second a time and four more bytes. The sum is made in 64 bits because the counts are 32-bit
  // values from the file, whose products could overflow 32 bits.
  return std::uint64_t{h.timecnt} * (width + 1) + std::uint64_t{h.typecnt} * 6 + h.charcnt +
         std::uint64_t{h.leapcnt} * (width + 4) + h.isstdcnt + h.isutcnt;
}

File block(Bytes& in, const Header& h, std::uint64_t width) {
  // Must run before anything is sized from the counts: the allocations below are then bounded by
  // the bytes actually present.
  in.need(block_bytes(h, width), "a data block");
  if (h.typecnt == 0) fail("zone file: no local time type");
  if (h.charcnt == 0) fail("zone file: no abbreviations");
  if (h.isutcnt != 0 && h.isutcnt != h.typecnt)
    fail("zone file: a UT indicator count that is not the types'");
  if (h.isstdcnt != 0 && h.isstdcnt != h.typecnt)
    fail("zone file: a standard-time indicator count that is not the types'");
  // With this refusal no leap-second records stand between the abbreviations and the indicators,
  // so the reads below can go straight from one to the other.
  if (h.leapcnt != 0) fail("zone file: leap seconds (its times are not UTC seconds)");
  File out;
  out.transitions.resize(h.timecnt);
  // Four-byte times pass through a signed 32-bit value so that moments before 1970 stay negative
  // when widened: 0xffffffff is -1, not 4294967295.
  for (Transition& t : out.transitions)
    t.at = width == 8 ? in.be64("the transition times")
                      : static_cast<std::int32_t>(in.be32("the transition times"));
  for (std::size_t i = 0; i < out.transitions.size(); ++i) {
    // Equal times are refused as well, which gives the strictly ascending order that File
    // promises.
    if (i > 0 && out.transitions[i].at <= out.transitions[i - 1].at)
      fail(fmt::format("zone file: transition {} is not after the one before", i));
  }
  // The file holds all the times first and then all the type indexes, so this has to be a second
  // loop.
  for (Transition& t : out.transitions) {
    t.type = in.u8("the transition types");
    if (t.type >= h.typecnt) fail(fmt::format("zone file: a transition to type {} of {}", t.type, h.typecnt));
  }
  // A type names its abbreviation by a position in a table that comes after all the types, so the
  // raw fields are held until that table has been read.
  struct Raw {
    std::int32_t utoff;
    std::uint8_t dst, index;
  };
  std::vector<Raw> raw(h.typecnt);
  for (Raw& r : raw) {
    r.utoff = static_cast<std::int32_t>(in.be32("the local time types"));
    r.dst = in.u8("the local time types");
    r.index = in.u8("the local time types");
  }
  const std::string_view chars = in.take(h.charcnt, "the abbreviations");
  // The indicators are not used, but must be consumed so that `in` stands at the footer when parse
  // goes on.
  in.take(h.isstdcnt + std::size_t{h.isutcnt}, "the indicators");
  for (const Raw& r : raw) {
    if (r.utoff == std::numeric_limits<std::int32_t>::min()) fail("zone file: an offset of -2^31 seconds");
    if (r.dst > 1) fail("zone file: a daylight saving flag neither 0 nor 1");
    if (r.index >= chars.size()) fail("zone file: an abbreviation outside the abbreviations");
    // The name runs from the index to the next NUL, and the index may point inside a longer name:
    // with "LMT", NUL, "EST", NUL, index 4 gives "EST".
    const std::size_t end = chars.find('\0', r.index);
    if (end == std::string_view::npos) fail("zone file: an abbreviation without its closing NUL");
    const std::string_view abbrev = chars.substr(r.index, end - r.index);
    for (const char c : abbrev)
      if (c < 0x20 || c > 0x7e) fail("zone file: an abbreviation that is not printable ASCII");
    // Types keep the file's order, because each transition's `type` is an index into this list.
    out.types.push_back({r.utoff, r.dst == 1, std::string(abbrev)});
  }
  return out;
}

}  // namespace

Rule parse_rule(std::string_view text) {
  return RuleReader(text).read();
}

Changes changes_in(const Rule& rule, int year) {
  // Without daylight saving, `start` and `end` hold only defaults and there is no daylight offset
  // to read below.
  if (!rule.daylight) throw core::ValueError("a TZ rule without daylight saving has no changes");
  // Checked before date::year is built, since that type holds only a 16-bit year.
  if (year < -30000 || year > 30000) throw core::ValueError(fmt::format("no rule changes of year {}", year));
  // UTC is local time minus the offset in force just before the change: standard for the start,
  // daylight for the end. For "EST5EDT,M3.2.0,M11.1.0" in 2024 the start is March 10, 2:00 + 5 h =
  // 7:00 UTC, and the end is November 3, 2:00 + 4 h = 6:00 UTC.
  return {day_of(rule.start, year) * DAY + rule.start.time - rule.standard.utoff,
          day_of(rule.end, year) * DAY + rule.end.time - rule.daylight->utoff};
}

File parse(std::string_view bytes) {
  if (bytes.size() > MAX_FILE_BYTES)
    fail(fmt::format("zone file: {} bytes, more than the {} a zone file may hold", bytes.size(),
                     MAX_FILE_BYTES));
  Bytes in(bytes);
  const Header first = header(in);
  // Version byte 0 means a single block with 4-byte times and no footer, so `rule` stays empty.
  if (first.version == 0) return block(in, first, 4);
  // A later version repeats the data with 64-bit times after the first block, then the
  // footer.
  in.need(block_bytes(first, 4), "the version 1 data block");
  in.take(static_cast<std::size_t>(block_bytes(first, 4)), "the version 1 data block");
  const Header second = header(in);
  if (second.version != first.version) fail("zone file: its two headers name different versions");
  File out = block(in, second, 8);
  if (in.u8("the footer") != '\n') fail("zone file: no new line opens the footer");
  const std::string_view rest = in.rest();
  const std::size_t end = rest.find('\n');
  if (end == std::string_view::npos) fail("zone file: the footer is not closed with a new line");
  // The closing new line must be the file's last byte.
  if (end + 1 != rest.size()) fail("zone file: bytes after the footer");
  const std::string_view tz = rest.substr(0, end);
  for (const char c : tz)
    if (c < 0x20 || c > 0x7e) fail("zone file: the footer's rule is not printable ASCII");
  // An empty footer, two new lines in a row, is valid and leaves `rule` without a value; any other
  // text must parse completely or the whole file is refused.
  if (!tz.empty()) out.rule = parse_rule(tz);
  return out;
}

}  // namespace ks2::rules::zonefile
