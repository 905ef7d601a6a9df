/*
 * Pins the source scanner from its smallest parts up: the test for texts a player would see, the
 * naming of format slots, the scan of one source text, and the walks over the client and server
 * trees. Results are compared as ordered pairs of text and place, so the tests also fix which
 * occurrence of a repeated text wins and in what order texts come out. Snippets go through
 * scan_source directly, while the tree tests write files into a temporary folder and run the whole
 * walk.
 */
#include "rules/lang/scan.h"

#include <gtest/gtest.h>
#include <re2/re2.h>

#include <string>
#include <utility>
#include <vector>

#include "core/error.h"
#include "core/files.h"
#include "tests/support/temp_dir.h"

namespace ks2::rules::lang {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::pair<std::string, std::string>>;

Lines lines_of(const LineCatalogue& c) {
  return Lines(c.entries().begin(), c.entries().end());
}

// Scans a snippet under a fixed path, so expected places are client/x.cpp plus the line counted
// from the snippet's first.
Lines scan(std::string_view text) {
  LineCatalogue out;
  scan_source(text, "client/x.cpp", out);
  return lines_of(out);
}

void put(const fs::path& file, std::string_view body) {
  fs::create_directories(file.parent_path());
  core::write_atomic(file, body, {.sync = false});
}

// A single word needs a capital first letter: Close passes, close does not. A leading #Y or #G is
// looked past, but #B and #E in the same spot make the text fail. Capitals alone pass as OK or HP
// and fail as NAME or MP12, which look like identifiers.
TEST(LangScan, WordTest) {
  // Slots are judged apart from the words around them. {a_b} c passes although a_b c fails on its
  // underscore, and {name}! fails because no letter is left outside the slot.
  const std::pair<std::string_view, bool> cases[] = {
      {"Close", true},
      {"#YClose#E", true},
      {"#GClose", true},
      {"#BClose", false},
      {"close", false},
      {"close2", false},
      {"OK", true},
      {"HP", true},
      {"NAME", false},
      {"MP12", false},
      {"Map001", false},
      {"Sound12a", false},
      {"Slime King", true},
      {"a", false},
      {"12 34", false},
      {"{name}", false},
      {"{who}: {what}", false},
      {"{name} joined", true},
      {"{name}!", false},
      {"Level {level}", true},
      {"Captured {name}!", true},
      {"setText", false},
      {"icon.png", false},
      {"icon.png\n", false},
      {"Read more.", true},
      {"a/b c", false},
      {"a_b c", false},
      {"{a_b} c", true},
      {"x | y", false},
      {"%d items", false},
      {".hidden file", false},
      {"<b>Hi</b> there", false},
      {"=x y", false},
      {"#Y", false},
      {"Éclair", true},
      {"éclair", false},
      {"Done#E", true},
      {"#EDone", false},
      {"v.1 ok", true},
      {"Zone\\x y", false},
      {"\xD9\xA1\xD9\xA2 ab", true},  // digits outside ASCII count only in the stem rule
  };
  for (const auto& [s, want] : cases) EXPECT_EQ(_ui_shown(s), want) << s;
}

// The loop ends at 127 because a single byte above that is not a complete UTF-8 character, so it
// could not stand for a letter.
TEST(LangScan, TheLetterPatternIsTheShownLinesLetterTest) {
  const RE2 letter{std::string(_UI_LETTER)};
  for (int c = 1; c < 128; ++c) {
    const std::string one(1, static_cast<char>(c));
    const bool ascii_letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    EXPECT_EQ(RE2::PartialMatch(one, letter), ascii_letter) << c;
  }
}

TEST(LangScan, SlotNames) {
  // Runs of other characters, underscores included, shrink to one underscore, the ends are
  // trimmed, and only then is the name cut to 40 characters. The last case shows the order: 39
  // letters, one underscore and x make 41, so the cut removes x and leaves a trailing underscore.
  // An expression with nothing usable becomes value.
  const std::pair<std::optional<std::string_view>, std::string_view> cases[] = {
      {"name", "name"},
      {"item.name", "item.name"},
      {"'s' if n!=1 else ''", "s_if_n_1_else"},
      {"'' if count==1 else 's'", "if_count_1_else_s"},
      {"(a + b)", "a_b"},
      {"!!!", "value"},
      {std::nullopt, "value"},
      {"a_very_long_expression_name_that_goes_on_and_on", "a_very_long_expression_name_that_goes_on"},
      {"abcdefghij abcdefghij abcdefghij abcdefghij", "abcdefghij_abcdefghij_abcdefghij_abcdefg"},
      {"abcdefghi_______________________________________x", "abcdefghi_x"},
      {"abcdefghijabcdefghijabcdefghijabcdefghi +x", "abcdefghijabcdefghijabcdefghijabcdefghi_"},
  };
  for (const auto& [expr, want] : cases) EXPECT_EQ(_ui_value_name(expr), want) << expr.value_or("(none)");
}

TEST(LangScan, LiteralsAndTheirPlaces) {
  // The SRC delimiter lets the snippet contain a raw literal of its own. Escapes inside it stay as
  // typed, so \xFF reaches the scanner as four characters of valid source, and only the decoded
  // literal is bad UTF-8. Such a literal is skipped, not treated as an error.
  const std::string src = R"SRC(// "Not In A Comment" at all
/* "Nor In This One"
   at all */
#include "Header Name.h"
#define SHOWN "Macro Text Lost"
namespace ui {
const char* kTitle = "Main Menu";
std::string joined = "Hello "
                     "there";
auto raw = R"x(Raw "text" here)x";
auto u = u8"Wide open";
auto w = L"Not narrow text";
auto bad = "\xFF\xFE broken";
char c = 'A';
auto esc = "Tab\there";
auto n = 1'000'000;
void f() {
  "Standing alone";
  log->info("Logged line here");
  spdlog::warn("Warned line {}", 3);
  auto v = j["Key Text"];
  if (s == "Compared text") {}
  if ("Other side" != s) {}
  bool less = s < "Ordered text";
  Json o{{"Map Key", "Map Value"}, {"Second key", 2}};
  std::vector<Row> rows{{"Row label", 1}};
  draw(a ? "Yes" : "No");
  [[deprecated("Attribute text")]] int x;
  static_assert(true, "Assert text");
  button(core::text::replace_all(s, "Replaced text", "Put text"));
  return;
}
}  // namespace ui
const char* kLast = "Main Menu";
)SRC";
  const Lines got = scan(src);
  const Lines want = {
      // The file's top level (a namespace's body is top level too), then deeper.
      {"Main Menu", "client/x.cpp:7"},
      {"Hello there", "client/x.cpp:8"},
      {"Raw \"text\" here", "client/x.cpp:10"},
      {"Wide open", "client/x.cpp:11"},
      {"Tab\there", "client/x.cpp:15"},
      {"Yes", "client/x.cpp:27"},
      {"No", "client/x.cpp:27"},
      {"Map Value", "client/x.cpp:25"},
      {"Row label", "client/x.cpp:26"},
  };
  EXPECT_EQ(got, want);
}

TEST(LangScan, ShallowerLiteralsComeFirst) {
  const Lines got = scan(R"(void f() {
  show(pick("Deep line", 1));
  show("Same line");
}
const char* a = "Same line";
)");
  const Lines want = {{"Same line", "client/x.cpp:5"}, {"Deep line", "client/x.cpp:2"}};
  EXPECT_EQ(got, want);
}

TEST(LangScan, FormatCallsGiveTemplates) {
  const Lines got = scan(R"(void f() {
  show(fmt::format("Captured {}!", pet->name));
  show(std::format("Bought {}x {}{}", n, item.name, n != 1 ? "s" : ""));
  show(fmt::format("You have {0} item{1} and {0} gold", count, count == 1 ? "" : "s"));
  show(fmt::format("{}", name));
  show(fmt::format("Level {:>3} of {max}", (level), fmt::arg("max", cap)));
  show(fmt::format("{{Braced}} {} here", x));
  show(fmt::format("Broken {", x));
  fmt::format_to(out, "Written {} line", x);
  log->error(fmt::format("Logged {} line", x));
  if (fmt::format("Compared {}", x) == s) {}
}
)");
  // Slots take their names from the arguments: pet->name becomes pet.name, and a conditional is
  // first turned round, so n != 1 ? "s" : "" reads as 's' if n != 1 else '' and gives
  // s_if_n_1_else. A named argument keeps its own name, hence {max} and not {cap}. Width
  // specifiers go, doubled braces become single ones, and a malformed template stays as written.
  // The lone {} yields {name}, which has no words to show.
  const Lines want = {
      {"Written {x} line", "client/x.cpp:9"},  // one call less deep
      {"Captured {pet.name}!", "client/x.cpp:2"},
      {"Bought {n}x {item.name}{s_if_n_1_else}", "client/x.cpp:3"},
      {"You have {count} item{if_count_1_else_s} and {count} gold", "client/x.cpp:4"},
      {"Level {level} of {max}", "client/x.cpp:6"},
      {"{Braced} {x} here", "client/x.cpp:7"},
      {"Broken {", "client/x.cpp:8"},
  };
  EXPECT_EQ(got, want);
}

TEST(LangScan, MapKeysOnlyInMapLists) {
  const Lines got = scan(R"(void f(const Json& j) {
  Row rows[] = {{"Row One", 1}, {"Row Two", 2}};
  auto m = std::map<std::string, Entry>{{"Key One", {"Value One", 1}}};
  return Json::object({{"Key Two", Json{{"Key Three", "Value Two"}}}});
}
)");
  // The first text of a pair is a key only where the list builds a map or a Json. Row One opens a
  // plain row, so it is shown. Value One opens a list nested inside a map's value, which is no key
  // position either.
  const Lines want = {{"Row One", "client/x.cpp:2"},
                      {"Row Two", "client/x.cpp:2"},
                      {"Value One", "client/x.cpp:3"},
                      {"Value Two", "client/x.cpp:4"}};
  EXPECT_EQ(got, want);
}

TEST(LangScan, DefaultsAreShownLookupsAndMembershipAreNot) {
  const Lines got = scan(R"(void f(std::string s = "Default text") {
  auto v = j.value("key", "Fallback text");
  bool in = std::find(v.begin(), v.end(), "Member text") != v.end() || names.contains("Contained text");
  show(fmt::format("{}{}", a, b), fmt::format("{} {}", a, b), fmt::format("{}x", a));
}
)");
  // The last line of the snippet yields {a}{b}, {a} {b} and {a}x, which leave no words outside the
  // slots, so none of them is listed.
  EXPECT_EQ(got, (Lines{{"Default text", "client/x.cpp:1"}}));
}

TEST(LangScan, SourcesThatDoNotLex) {
  // The final case holds a raw C3 byte in the source itself, unlike an escape spelled out in a
  // literal, so the whole text is refused.
  for (std::string_view src :
       {"auto a = \"open", "/* open", "auto r = R\"x(open", "f(;", "f();)", "auto s = \"\xC3\";"}) {
    LineCatalogue out;
    EXPECT_THROW(scan_source(src, "client/x.cpp", out), core::DecodeError) << src;
  }
  // The brackets balance, so it is the depth that gets refused. Nesting like this has to end in a
  // DecodeError and not in an exhausted stack.
  std::string deep(1000, '(');
  deep += std::string(1000, ')');
  LineCatalogue out;
  EXPECT_THROW(scan_source(deep, "client/x.cpp", out), core::DecodeError);
}

// Gives each test its own source tree. The announcement defaults are a global hook, and leaving
// them set would add lines to the scans of later tests.
class LangScanTree : public ::testing::Test {
 protected:
  test::TempDir dir;
  void TearDown() override { set_announcement_defaults(nullptr); }
};

TEST_F(LangScanTree, InterfaceScanWalksTheClientTree) {
  put(dir / "client" / "b.cpp", "auto x = \"Second file\";\n");
  put(dir / "client" / "a" / "z.h", "auto x = \"First file\";\nauto y = \"Second file\";\n");
  put(dir / "client" / "admin" / "edit.cpp", "auto x = \"Editor only\";\n");
  put(dir / "client" / "world" / "zones.cpp", "auto x = \"Zone registry\";\n");
  put(dir / "client" / "notes.txt", "auto x = \"Not a source\";\n");
  put(dir / "rules" / "r.cpp", "auto x = \"Rules line\";\n");
  // Second file occurs in two sources and keeps the place in client/a/z.h, which is walked before
  // client/b.cpp. The admin folder, world/zones.cpp, the text file and the rules tree contribute
  // nothing.
  const Lines want = {{"First file", "client/a/z.h:1"}, {"Second file", "client/a/z.h:2"}};
  EXPECT_EQ(lines_of(_ui_english(dir.path())), want);

  // One unreadable source stops the interface scan, so a partial catalogue is never returned; a
  // root without a client folder is simply empty.
  put(dir / "client" / "c.cpp", "auto x = \"open;\n");
  EXPECT_THROW(_ui_english(dir.path()), core::DecodeError);
  EXPECT_TRUE(_ui_english(dir / "nothing").empty());
}

TEST_F(LangScanTree, ServerScanAddsTheDataLines) {
  // Names decide what is left out of rules: lang.cpp, lang_scan.cpp and the lang folder are
  // skipped, but language.cpp is scanned despite the shared beginning. Files starting with test_
  // are skipped at each level tried here.
  put(dir / "rules" / "guild.cpp", "auto x = \"Guild founded\";\n");
  put(dir / "rules" / "broken.cpp", "auto x = \"open;\n");
  put(dir / "rules" / "lang.cpp", "auto x = \"Language line\";\n");
  put(dir / "rules" / "lang_scan.cpp", "auto x = \"Language scan line\";\n");
  put(dir / "rules" / "language.cpp", "auto x = \"Language of the run\";\n");
  put(dir / "rules" / "test_guild.cpp", "auto x = \"Test line\";\n");
  // Two folders below rules is too deep to be scanned, while guilds/bank.cpp, one folder down, is
  // read.
  put(dir / "rules" / "deep" / "deeper" / "x.cpp", "auto x = \"Deep line\";\n");
  // A module folder is read as its module: its files are scanned, a left-out module's are not.
  put(dir / "rules" / "guilds" / "bank.cpp", "auto x = \"Guild bank opened\";\n");
  put(dir / "rules" / "guilds" / "test_bank.cpp", "auto x = \"Test line\";\n");
  put(dir / "rules" / "lang" / "scan.cpp", "auto x = \"Language scan line\";\n");
  // The server's side at any depth, as the tree lays it out; its host says nothing.
  put(dir / "server" / "loop.cpp", "auto x = \"Loop line\";\n");
  put(dir / "server" / "auth" / "accounts.cpp", "auto x = \"That name is taken.\";\n");
  put(dir / "server" / "serve" / "handlers" / "latin.cpp", "auto x = \"Caf\xE9\";\n");
  put(dir / "server" / "serve" / "handlers" / "trade.cpp",
      "auto x = \"Trade refused\";\nauto y = \"Guild founded\";\n");
  put(dir / "server" / "world" / "trades.cpp", "auto x = \"You are already trading.\";\n");
  put(dir / "server" / "host" / "link.cpp", "auto x = \"Host line\";\n");
  put(dir / "server" / "world" / "test_trades.cpp", "auto x = \"Test line\";\n");
  const fs::path data = dir / "data";
  // Data lines do not go through the word test, so boss and fair are collected in lower case.
  // Blank texts and the number are dropped, and the welcome text adds nothing because
  // rules/guild.cpp has already supplied it.
  put(data / "announcements.json",
      R"({"lines": {"welcome": "Guild founded", "boss": "boss", "blank": "  ", "n": 5},
          "ticker": {"every_seconds": 60, "lines": ["Tick one", ""]}})");
  // Texts are picked by member name at different depths: announce, line and label count, and a
  // label may also be a list of texts. open_line is a different name and is not collected.
  put(data / "events.json",
      R"({"events": {"fair": {"announce": "fair", "open_line": "Not collected",
          "announce_before": {"minutes": 5, "line": "Soon"}, "prizes": [{"label": "Gold"}], "label": ["In a list"]}}})");

  // Files directly in rules come before those in its module folders, and the server tree follows
  // in path order. Guild founded also stands in trade.cpp but keeps its first place.
  Lines want = {{"Guild founded", "rules/guild.cpp:1"},
                {"Language of the run", "rules/language.cpp:1"},
                {"Guild bank opened", "rules/guilds/bank.cpp:1"},
                {"That name is taken.", "server/auth/accounts.cpp:1"},
                {"Loop line", "server/loop.cpp:1"},
                {"Trade refused", "server/serve/handlers/trade.cpp:1"},
                {"You are already trading.", "server/world/trades.cpp:1"}};
  // Without the announcement rules the announcement step adds nothing.
  Lines events = {{"fair", "data/events.json:announce"},
                  {"Soon", "data/events.json:line"},
                  {"Gold", "data/events.json:label"},
                  {"In a list", "data/events.json:label"}};
  Lines all = want;
  all.insert(all.end(), events.begin(), events.end());
  // A file that is not UTF-8 text cannot be read: the scan stops.
  EXPECT_THROW(_server_english(data, dir.path()), core::DecodeError);
  // With this file gone the scan completes, even though rules/broken.cpp has an unclosed literal.
  // A source that is valid UTF-8 but does not lex is passed over here, while the interface scan
  // throws.
  fs::remove(dir / "server" / "serve" / "handlers" / "latin.cpp");
  EXPECT_EQ(lines_of(_server_english(data, dir.path())), all);

  // A default may be an object, whose text member is taken, or a plain string; the empty one adds
  // no line.
  set_announcement_defaults([] {
    return AnnouncementDefaults{
        {"join", core::Json{{"text", "Welcome {name}"}}}, {"plain", "Plain default"}, {"empty", ""}};
  });
  // Setting the defaults switches on the whole announcement step, so boss and the ticker line from
  // the data file appear only now. They follow the defaults and precede the event lines.
  all = want;
  all.insert(all.end(), {{"Welcome {name}", "announcements.DEFAULTS:join"},
                         {"Plain default", "announcements.DEFAULTS:plain"},
                         {"boss", "data/announcements.json:boss"},
                         {"Tick one", "data/announcements.json:ticker"}});
  all.insert(all.end(), events.begin(), events.end());
  EXPECT_EQ(lines_of(_server_english(data, dir.path())), all);

  // A damaged announcements file ends that step only; the defaults stay.
  put(data / "announcements.json", "{not json");
  // A missing events file adds no lines and raises no error, which leaves the source lines and the
  // two defaults.
  fs::remove(data / "events.json");
  all = want;
  all.insert(all.end(), {{"Welcome {name}", "announcements.DEFAULTS:join"},
                         {"Plain default", "announcements.DEFAULTS:plain"}});
  EXPECT_EQ(lines_of(_server_english(data, dir.path())), all);
}

}  // namespace
}  // namespace ks2::rules::lang
