/*
 * Pins down, with hand-worked values, how TZ rule texts and binary zone files are read. A rule
 * text goes through parse_rule, and changes_in turns the parsed rule into the UTC moments of one
 * year's two changes. Zone files are built in memory by Writer: eastern() gives a good one, a test
 * spoils one field of it, and bytes() lays it out for parse. Refusals must be DecodeErrors, and
 * most tests check their text too. The last test reads the machine's own zone files and is skipped
 * where New York's is absent.
 */
#include "rules/common/zonefile.h"

#include <date/date.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/files.h"

namespace ks2::rules::zonefile {
namespace {

using Kind = RuleDate::Kind;

// UTC epoch seconds of a UTC date and time.
std::int64_t utc(int y, unsigned m, unsigned d, int h = 0, int mi = 0) {
  // The day count is widened to 64 bits before it is multiplied: 2040-01-01 is day 25567, and
  // 25567 * 86400 = 2208988800 no longer fits a signed 32-bit number.
  return std::int64_t{
             date::sys_days{date::year{y} / date::month{m} / date::day{d}}.time_since_epoch().count()} *
             86400 +
         h * 3600 + mi * 60;
}

RuleDate month(int m, int w, int d, std::int32_t time = 7200) {
  return {Kind::Month, 0, m, w, d, time};
}
RuleDate day(Kind kind, int n, std::int32_t time = 7200) {
  return {kind, n, 0, 0, 0, time};
}

// Offsets change sign on the way in: the text counts hours west of UTC, the Rule seconds east of
// it, so "EST5" becomes -18000 and "AEST-10" 36000. A daylight name without an offset is one hour
// ahead of standard time, which makes EDT -14400.
TEST(ZoneRule, TheRulesOfTheDatabasesFooters) {
  struct Case {
    const char* text;
    Rule rule;
  };
  const LocalType edt{-4 * 3600, true, "EDT"};
  // A date's time may be negative or pass 24 hours: "100/-167" gives -601200 seconds and "/26"
  // 93600. Daylight time may lie behind standard time, as in "IST-1GMT0", where GMT still carries
  // the daylight flag.
  const std::vector<Case> cases = {
      {"EST5EDT,M3.2.0,M11.1.0", {{-5 * 3600, false, "EST"}, edt, month(3, 2, 0), month(11, 1, 0)}},
      {"AEST-10AEDT,M10.1.0,M4.1.0/3",
       {{10 * 3600, false, "AEST"},
        LocalType{11 * 3600, true, "AEDT"},
        month(10, 1, 0),
        month(4, 1, 0, 3 * 3600)}},
      {"<-04>4<-03>,M9.1.6/24,M4.1.6/24",
       {{-4 * 3600, false, "-04"},
        LocalType{-3 * 3600, true, "-03"},
        month(9, 1, 6, 24 * 3600),
        month(4, 1, 6, 24 * 3600)}},
      {"<-02>2<-01>,M3.5.0/-1,M10.5.0/0",
       {{-2 * 3600, false, "-02"}, LocalType{-3600, true, "-01"}, month(3, 5, 0, -3600), month(10, 5, 0, 0)}},
      {"IST-2IDT,M3.4.4/26,M10.5.0",
       {{2 * 3600, false, "IST"},
        LocalType{3 * 3600, true, "IDT"},
        month(3, 4, 4, 26 * 3600),
        month(10, 5, 0)}},
      {"IST-1GMT0,M10.5.0,M3.5.0/1",
       {{3600, false, "IST"}, LocalType{0, true, "GMT"}, month(10, 5, 0), month(3, 5, 0, 3600)}},
      {"EST5EDT4:30,J60/2:30:15,100/-167",
       {{-5 * 3600, false, "EST"},
        LocalType{-(4 * 3600 + 1800), true, "EDT"},
        day(Kind::Julian, 60, 2 * 3600 + 1800 + 15),
        day(Kind::Zero, 100, -167 * 3600)}},
      {"<+0545>-5:45", {{5 * 3600 + 45 * 60, false, "+0545"}, std::nullopt, {}, {}}},
      {"<-03>3", {{-3 * 3600, false, "-03"}, std::nullopt, {}, {}}},
      {"UTC0", {{0, false, "UTC"}, std::nullopt, {}, {}}},
      {"XYZ+24", {{-24 * 3600, false, "XYZ"}, std::nullopt, {}, {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_rule(c.text), c.rule);
  }
}

TEST(ZoneRule, WhatIsNoRuleIsRefusedSayingWhere) {
  // Several texts stand one step outside a range whose edge reads well elsewhere here: 25 hours in
  // an offset against the 24 of "XYZ+24", or J366 against J365. Others lack a needed part: a
  // daylight name without its two dates is refused, with or without an offset of its own.
  for (const char* text : {"",
                           "ES5",
                           "EST",
                           "E5T5",
                           "EST25",
                           "EST5:60",
                           "EST5:00:60",
                           "EST5x",
                           "EST-005",
                           "EST5EDT",
                           "EST5EDT4",
                           "EST5EDT,M3.2.0",
                           "EST5EDT,M3.2.0,",
                           "EST5EDT,M13.1.0,M11.1.0",
                           "EST5EDT,M0.1.0,M11.1.0",
                           "EST5EDT,M3.6.0,M11.1.0",
                           "EST5EDT,M3.0.0,M11.1.0",
                           "EST5EDT,M3.2.7,M11.1.0",
                           "EST5EDT,M3.2,M11.1.0",
                           "EST5EDT,J0,J365",
                           "EST5EDT,J366,J1",
                           "EST5EDT,366,0",
                           "EST5EDT,M3.2.0/168,M11.1.0",
                           "EST5EDT,M3.2.0/1:,M11.1.0",
                           "EST5EDT,M3.2.0,M11.1.0x",
                           "EST5EDT,M3.2.0,M11.1.0,M1.1.0",
                           "<AB>5",
                           "<ABC5",
                           "<A!C>5",
                           "<>5",
                           "EST5<AB>,M3.2.0,M11.1.0",
                           "EST5EDT;M3.2.0,M11.1.0",
                           "EST5EDT,X3,M11.1.0"}) {
    SCOPED_TRACE(text);
    // Written out instead of EXPECT_THROW because the message is checked as well as the type: it
    // has to name a byte position.
    try {
      (void)parse_rule(text);
      ADD_FAILURE() << "read as a rule";
    } catch (const core::DecodeError& e) {
      EXPECT_NE(std::string(e.what()).find("(at byte "), std::string::npos) << e.what();
    }
  }
}

// The start is told in standard time and the end in daylight time, so one clock time gives two UTC
// hours: for EST5EDT, 2:00 is 7:00 UTC in March (2 + 5) and 6:00 UTC in November (2 + 4).
TEST(ZoneRule, TheChangesOfAYear) {
  struct Case {
    const char* rule;
    int year;
    std::int64_t start, end;
  };
  // A change may fall outside the year asked for: J365/25 in 2040 is 25 hours into December 31, so
  // 1:00 on January 1, 2041 at UTC-4, which is 5:00 UTC.
  const Case cases[] = {
      // The second Sunday of March and the first of November at 2:00 local time.
      {"EST5EDT,M3.2.0,M11.1.0", 2038, utc(2038, 3, 14, 7), utc(2038, 11, 7, 6)},
      {"EST5EDT,M3.2.0,M11.1.0", 2099, utc(2099, 3, 8, 7), utc(2099, 11, 1, 6)},
      // The south: the end (April) comes before the start (October); 3:00 AEDT and 2:00 AEST.
      {"AEST-10AEDT,M10.1.0,M4.1.0/3", 2040, utc(2040, 10, 6, 16), utc(2040, 3, 31, 16)},
      // The fifth week is the last: February 2040 has four Sundays, the last on the 26th;
      // March 2041's last Sunday is the 31st.
      {"GMT0BST,M2.5.0/1,M3.5.0", 2040, utc(2040, 2, 26, 1), utc(2040, 3, 25, 1)},
      {"GMT0BST,M3.5.0/1,M10.5.0", 2041, utc(2041, 3, 31, 1), utc(2041, 10, 27, 1)},
      // 24:00 of a Saturday is the Sunday's midnight; -1:00 the hour before the day.
      {"<-04>4<-03>,M9.1.6/24,M4.1.6/24", 2040, utc(2040, 9, 2, 4), utc(2040, 4, 8, 3)},
      {"<-02>2<-01>,M3.5.0/-1,M10.5.0/0", 2040, utc(2040, 3, 25, 1), utc(2040, 10, 28, 1)},
      // Jn never counts February 29, n does: in the leap year 2040 J60 is March 1, 59 is
      // February 29; in 2041 both are March 1.
      {"EST5EDT,J60/0,59/0", 2040, utc(2040, 3, 1, 5), utc(2040, 2, 29, 4)},
      {"EST5EDT,J60/0,59/0", 2041, utc(2041, 3, 1, 5), utc(2041, 3, 1, 4)},
      {"EST5EDT,0/0,J365/25", 2040, utc(2040, 1, 1, 5), utc(2041, 1, 1, 5)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rule << " " << c.year);
    const Changes got = changes_in(parse_rule(c.rule), c.year);
    EXPECT_EQ(got.start, c.start);
    EXPECT_EQ(got.end, c.end);
  }
  EXPECT_THROW(changes_in(parse_rule("UTC0"), 2040), core::ValueError);
}

// A zone file written here: the version header, an empty version 1 block when `version` is
// not 0, then the data block of the given times (8 bytes each, 4 in version 0), types and
// abbreviations, and the footer.
struct Writer {
  // The raw version byte: 0 means a NUL byte, not the digit. bytes() compares it with 0 only, so
  // '1' still gets both blocks and a footer, and nothing but the byte itself is wrong.
  char version = '2';
  std::vector<std::pair<std::int64_t, std::uint8_t>> transitions;
  // `utoff` is in seconds east of UTC. `index` is a byte offset into `chars`, not the number of an
  // abbreviation.
  struct Type {
    std::int32_t utoff;
    std::uint8_t dst, index;
  };
  std::vector<Type> types{{-5 * 3600, 0, 0}};
  std::string chars = std::string("EST\0", 4);
  std::uint32_t leaps = 0, isstd = 0, isut = 0;
  std::string footer = "\nEST5EDT,M3.2.0,M11.1.0\n";

  // Writes the lowest `bytes` bytes of `v`, highest first. Negative numbers arrive converted to
  // unsigned, which keeps their two's complement form: -18000 in four bytes is ff ff b9 b0.
  static void be(std::string& out, std::uint64_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<char>(v >> (8 * i) & 0xff));
  }
  // A header of these counts; the indicator and leap counts only for the block read (not
  // the empty version 1 block before it).
  void header(std::string& out, std::uint32_t times, std::uint32_t typecnt, std::uint32_t charcnt,
              bool read = true) const {
    out += "TZif";
    out.push_back(version);
    out += std::string(15, '\0');
    // The format fixes the order of these six counts. Four bytes of magic, one of version, 15
    // unused and 6 * 4 of counts make 44 bytes, with the time count at offset 20 + 3 * 4 = 32.
    for (std::uint32_t n : {read ? isut : 0u, read ? isstd : 0u, read ? leaps : 0u, times, typecnt, charcnt})
      be(out, n, 4);
  }
  std::string bytes() const {
    std::string out;
    const int width = version == 0 ? 4 : 8;
    if (version != 0) {
      // Even the empty block has one type and one abbreviation byte: six zero bytes for the type
      // and a lone NUL for its name. With its header it takes 44 + 7 = 51 bytes.
      header(out, 0, 1, 1, false);
      out += std::string(6, '\0') + std::string(1, '\0');
    }
    header(out, static_cast<std::uint32_t>(transitions.size()), static_cast<std::uint32_t>(types.size()),
           static_cast<std::uint32_t>(chars.size()));
    // The times come first and then the type numbers, as two separate arrays, so these two loops
    // can't be merged.
    for (const auto& t : transitions) be(out, static_cast<std::uint64_t>(t.first), width);
    for (const auto& t : transitions) out.push_back(static_cast<char>(t.second));
    for (const Type& t : types) {
      be(out, static_cast<std::uint32_t>(t.utoff), 4);
      out.push_back(static_cast<char>(t.dst));
      out.push_back(static_cast<char>(t.index));
    }
    out += chars;
    out += std::string(leaps * (width + 4) + isstd + isut, '\0');
    if (version != 0) out += footer;
    return out;
  }
};

// EDT has index 4 because "EST" and its NUL fill bytes 0 to 3. The transitions are 2:00 EST and
// 2:00 EDT, in UTC.
Writer eastern() {
  Writer w;
  w.types = {{-5 * 3600, 0, 0}, {-4 * 3600, 1, 4}};
  w.chars = std::string("EST\0EDT\0", 8);
  w.transitions = {{utc(2007, 3, 11, 7), 1}, {utc(2007, 11, 4, 6), 0}};
  return w;
}

TEST(ZoneFile, AFileReadsWhole) {
  const File f = parse(eastern().bytes());
  ASSERT_EQ(f.transitions.size(), 2u);
  EXPECT_EQ(f.transitions[0].at, utc(2007, 3, 11, 7));
  EXPECT_EQ(f.transitions[1].type, 0u);
  EXPECT_EQ(f.types, (std::vector<LocalType>{{-5 * 3600, false, "EST"}, {-4 * 3600, true, "EDT"}}));
  ASSERT_TRUE(f.rule);
  EXPECT_EQ(*f.rule, parse_rule("EST5EDT,M3.2.0,M11.1.0"));
  // An empty footer: no rule; version 1: no footer at all, 32-bit times.
  Writer w = eastern();
  w.footer = "\n\n";
  EXPECT_FALSE(parse(w.bytes()).rule);
  w.version = 0;
  // Only this entry is left once the two of 2007 are erased. Its four bytes ff ff ff ff must be
  // sign-extended, or the time would read as 4294967295.
  w.transitions.push_back({-1, 0});
  w.transitions.erase(w.transitions.begin(), w.transitions.begin() + 2);
  const File old = parse(w.bytes());
  EXPECT_EQ(old.transitions.at(0).at, -1);
  EXPECT_FALSE(old.rule);
  // An abbreviation may end inside another's bytes ("DT" of "EDT").
  w = eastern();
  // Byte 5 of the abbreviations is the D of EDT, so the name runs from there to the NUL at byte 7.
  w.types.push_back({-4 * 3600, 1, 5});
  EXPECT_EQ(parse(w.bytes()).types.back().abbrev, "DT");
  w = eastern();
  w.isstd = w.isut = 2;
  EXPECT_EQ(parse(w.bytes()).types.size(), 2u);
}

TEST(ZoneFile, WhatIsNoZoneFileIsRefused) {
  struct Case {
    const char* what;
    std::function<void(Writer&)> change;
    const char* says;  // a piece of the refusal
  };
  const Case cases[] = {
      {"no transition types", [](Writer& w) { w.types.clear(); }, "no local time type"},
      {"no abbreviations", [](Writer& w) { w.chars.clear(); }, "no abbreviations"},
      {"a transition to a type not there", [](Writer& w) { w.transitions[1].second = 2; }, "to type 2 of 2"},
      {"transitions out of order", [](Writer& w) { std::swap(w.transitions[0], w.transitions[1]); },
       "not after the one before"},
      {"two transitions at one moment", [](Writer& w) { w.transitions[1].first = w.transitions[0].first; },
       "not after the one before"},
      {"an abbreviation index past the abbreviations", [](Writer& w) { w.types[1].index = 8; },
       "outside the abbreviations"},
      {"an abbreviation without its NUL", [](Writer& w) { w.chars = std::string("EST\0EDT", 7); },
       "without its closing NUL"},
      {"an abbreviation with a control byte", [](Writer& w) { w.chars = std::string("EST\0E\nT\0", 8); },
       "not printable ASCII"},
      {"an offset of -2^31", [](Writer& w) { w.types[0].utoff = std::numeric_limits<std::int32_t>::min(); },
       "-2^31"},
      {"a daylight flag of 2", [](Writer& w) { w.types[0].dst = 2; }, "neither 0 nor 1"},
      {"leap seconds", [](Writer& w) { w.leaps = 1; }, "leap seconds"},
      {"a UT indicator count not the types'", [](Writer& w) { w.isut = 1; }, "UT indicator count"},
      {"a standard indicator count not the types'", [](Writer& w) { w.isstd = 3; },
       "standard-time indicator"},
      {"a version of its own", [](Writer& w) { w.version = '1'; }, "version byte 49"},
      {"no footer", [](Writer& w) { w.footer.clear(); }, "cut short in the footer"},
      {"a footer not opened by a new line", [](Writer& w) { w.footer = "EST5\n"; }, "no new line opens"},
      {"a footer not closed", [](Writer& w) { w.footer = "\nEST5"; }, "not closed with a new line"},
      {"bytes after the footer", [](Writer& w) { w.footer += "x"; }, "bytes after the footer"},
      {"a footer's rule that does not read", [](Writer& w) { w.footer = "\nEST5EDT\n"; }, "TZ rule:"},
      {"a footer with a NUL", [](Writer& w) { w.footer = std::string("\nEST5\0\n", 7); }, "not printable"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Writer w = eastern();
    c.change(w);
    try {
      (void)parse(w.bytes());
      ADD_FAILURE() << "read as a zone file";
    } catch (const core::DecodeError& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
  }
  // Every cut of a good file is refused, as are another file's bytes and a huge one.
  const std::string good = eastern().bytes();
  // The lengths run from 0, the empty input, to one byte short, which lacks only the footer's
  // closing new line.
  for (std::size_t n = 0; n < good.size(); ++n) {
    SCOPED_TRACE(n);
    EXPECT_THROW(parse(std::string_view(good).substr(0, n)), core::DecodeError);
  }
  EXPECT_THROW(parse("TZjf" + good.substr(4)), core::DecodeError);
  EXPECT_THROW(parse(good + std::string(MAX_FILE_BYTES, '\n')), core::DecodeError);
  // Counts far past the bytes there are refused before anything is allocated.
  std::string huge = good;
  // The first header and block take 51 bytes, and the time count sits 32 bytes into the next
  // header. Its highest byte becomes 7f, so the count goes from 2 to 2130706434.
  huge[51 + 32] = '\x7f';  // the second header's time count
  EXPECT_THROW(parse(huge), core::DecodeError);
}

// The system's own files read, their footers with them.
TEST(ZoneFile, TheSystemsFilesRead) {
  const std::filesystem::path dir = "/usr/share/zoneinfo";
  if (!std::filesystem::exists(dir / "America/New_York")) GTEST_SKIP() << "no tzdata";
  for (const char* zone : {"America/New_York", "Australia/Sydney", "America/Santiago", "Europe/Dublin",
                           "Africa/Casablanca", "Asia/Kathmandu", "UTC"}) {
    SCOPED_TRACE(zone);
    const File f = parse(core::read_file(dir / zone));
    // Only loose checks are made, as the offsets and rules themselves depend on the tzdata
    // installed.
    EXPECT_FALSE(f.types.empty());
    EXPECT_TRUE(f.rule);
  }
}

}  // namespace
}  // namespace ks2::rules::zonefile
