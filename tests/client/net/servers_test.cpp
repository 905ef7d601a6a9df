/*
 * Runs JSON text through the server-list reader and checks which servers come out and which one is
 * chosen. The first tests work on strings alone: parse_doc gives a document, and servers_in or
 * pick_in reads it. The later ones write files in a temporary folder and go through pick, which
 * adds the ENV_SERVER variable and the file to the same choice. Environment variables and the
 * paths test settings are shared by the whole process, so tests that depend on them set them
 * first. LOCAL is the answer whenever a document yields no usable entry.
 */
#include "client/net/servers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/platform/paths.h"
#include "tests/support/temp_dir.h"

namespace ks2::client::net::servers {
namespace {

using core::Json;

// This is the normal form that accepted spellings must come back as: 64 lower-case hex digits. It
// holds letters as well as figures, so a reader that forgot to fold case would fail on the output
// of fp_pairs.
const std::string kFp = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";

// kFp as 32 upper-case pairs joined by `sep`.
std::string fp_pairs(const std::string& sep) {
  std::string out;
  // Stepping by two needs an even length, or i + 1 would run past the last digit. The separator
  // goes before a pair and not before the first, so 32 pairs get 31 separators: "00:11:22" and so
  // on up to "FF".
  for (std::size_t i = 0; i < kFp.size(); i += 2) {
    if (i) out += sep;
    out += static_cast<char>(std::toupper(kFp[i]));
    out += static_cast<char>(std::toupper(kFp[i + 1]));
  }
  return out;
}

// The defaults are what an entry without "port" and "fingerprint" must read as. The key is taken
// as given, so expected values have to spell it in lower case already.
Server srv(std::string key, std::string name, std::string host, std::uint16_t port = 9008,
           std::optional<std::string> fp = std::nullopt) {
  return Server{std::move(key), std::move(name), std::move(host), port, std::move(fp)};
}

// The text is pasted between the brackets unchecked, so a caller may pass one element, several
// with commas between them, or elements that are not objects.
std::vector<Server> list_of(const std::string& entries) {
  return servers_in(parse_doc("{\"servers\": [" + entries + "]}"));
}

// Each entry is tested as the only one in its list. The key is folded to lower case, while a
// missing, null or empty name falls back to the key as it was written, so "Alpha" gives key
// "alpha" and name "Alpha".
TEST(ServerList, EntriesAsTheFileWritesThem) {
  struct Case {
    std::string entry;
    std::optional<Server> want;  // nothing: the entry is invalid
  };
  // Faults weigh differently by member. An absent port means 9008, but a port that is present and
  // unusable, null included, costs the whole entry. A fingerprint that cannot be used is only
  // dropped: 63 digits still give a server, without a fingerprint.
  const std::vector<Case> cases = {
      {R"({"key": "Alpha", "host": "a.example"})", srv("alpha", "Alpha", "a.example")},
      {R"({"key": "ALPHA", "name": "First", "host": "10.0.0.1", "port": 7000, "extra": 1})",
       srv("alpha", "First", "10.0.0.1", 7000)},
      {R"({"key": "Beta", "name": null, "host": "b"})", srv("beta", "Beta", "b")},
      {R"({"key": "Beta", "name": "", "host": "b"})", srv("beta", "Beta", "b")},
      {R"({"key": " Sp ", "host": "h"})", srv(" sp ", " Sp ", "h")},  // not trimmed
      {R"({"key": "ÄRA", "host": "h"})", srv("ära", "ÄRA", "h")},
      {R"({"key": 12, "name": 3.5, "host": 127})", srv("12", "3.5", "127")},  // numbers as text
      // Ports: integers, digit strings, real numbers cut to their integer part, 1..65535.
      {R"({"key": "p", "host": "h", "port": "9010"})", srv("p", "p", "h", 9010)},
      {R"({"key": "p", "host": "h", "port": "09010"})", srv("p", "p", "h", 9010)},
      {R"({"key": "p", "host": "h", "port": 1.9})", srv("p", "p", "h", 1)},
      {R"({"key": "p", "host": "h", "port": 65535.7})", srv("p", "p", "h", 65535)},
      {R"({"key": "p", "host": "h", "port": 1})", srv("p", "p", "h", 1)},
      {R"({"key": "p", "host": "h", "port": 65535})", srv("p", "p", "h", 65535)},
      {R"({"key": "p", "host": "h", "port": 0})", std::nullopt},
      {R"({"key": "p", "host": "h", "port": 0.5})", std::nullopt},
      {R"({"key": "p", "host": "h", "port": -1})", std::nullopt},
      {R"({"key": "p", "host": "h", "port": 65536})", std::nullopt},
      {R"({"key": "p", "host": "h", "port": "65536"})", std::nullopt},
      {R"({"key": "p", "host": "h", "port": "99999999999999999999999999"})", std::nullopt},
      {R"({"key": "p", "host": "h", "port": 18446744073709551615})", std::nullopt},
      {R"({"key": "p", "host": "h", "port": -9223372036854775808})", std::nullopt},
      {R"({"key": "p", "host": "h", "port": 1e300})", std::nullopt},
      {R"({"key": "p", "host": "h", "port": "abc"})", std::nullopt},
      {R"({"key": "p", "host": "h", "port": ""})", std::nullopt},
      {R"({"key": "p", "host": "h", "port": "-5"})", std::nullopt},
      {R"({"key": "p", "host": "h", "port": "90 10"})", std::nullopt},
      {R"({"key": "p", "host": "h", "port": null})", std::nullopt},
      {R"({"key": "p", "host": "h", "port": true})", std::nullopt},
      {R"({"key": "p", "host": "h", "port": [9008]})", std::nullopt},
      // Required members and the element's own type.
      {R"({"name": "x", "host": "h"})", std::nullopt},
      {R"({"key": "k", "name": "x"})", std::nullopt},
      {R"({"key": null, "host": "h"})", std::nullopt},
      {R"({"key": "k", "host": ["h"]})", std::nullopt},
      {R"("just a string")", std::nullopt},
      {R"(["k", "h"])", std::nullopt},
      {R"(null)", std::nullopt},
      {R"(7)", std::nullopt},
      // Fingerprints.
      {R"({"key": "f", "host": "h", "fingerprint": ")" + kFp + R"("})", srv("f", "f", "h", 9008, kFp)},
      {R"({"key": "f", "host": "h", "fingerprint": ")" + fp_pairs(":") + R"("})",
       srv("f", "f", "h", 9008, kFp)},
      {R"({"key": "f", "host": "h", "fingerprint": ")" + kFp.substr(1) + R"("})", srv("f", "f", "h")},
      {R"({"key": "f", "host": "h", "fingerprint": null})", srv("f", "f", "h")},
      {R"({"key": "f", "host": "h", "fingerprint": ["x"]})", srv("f", "f", "h")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    std::vector<Server> got = list_of(c.entry);
    // An invalid entry leaves the list empty, and an empty list is answered with LOCAL, so LOCAL
    // is the expected value for those rows. Comparing whole vectors also proves that nothing else
    // was added.
    EXPECT_EQ(got, std::vector<Server>{c.want.value_or(LOCAL)});
  }
}

TEST(ServerList, InvalidEntriesAreSkippedInFileOrder) {
  std::vector<Server> got = list_of(R"(
      {"key": "one", "host": "h1"},
      {"host": "no key"},
      {"key": "two", "host": "h2", "port": "nine"},
      "plain",
      {"key": "three", "host": "h3", "port": 70000},
      {"key": "four"},
      {"key": "Five", "host": "h5", "port": "9011"})");
  // Two of the seven elements survive, in their original order. LOCAL is not among them, because
  // it is added only when nothing valid is left.
  EXPECT_EQ(got, (std::vector<Server>{srv("one", "one", "h1"), srv("five", "Five", "h5", 9011)}));
}

// Unparsable text, a wrong top-level type and a "servers" value of the wrong type must all end the
// same way, without an exception. Several texts do contain a server "a", behind a byte order mark
// or with the closing brace missing, so a more lenient reader would be noticed here.
TEST(ServerList, DocumentsWithoutEntriesGiveLocalAlone) {
  const std::vector<std::string> docs = {
      "",
      "not json",
      "[{\"key\": \"a\", \"host\": \"h\"}]",
      "\xEF\xBB\xBF{\"servers\": [{\"key\": \"a\", \"host\": \"h\"}]}",
      "{\"servers\": [{\"key\": \"a\", \"host\": \"h\"}]",
      "{}",
      "{\"servers\": null}",
      "{\"servers\": []}",
      "{\"servers\": true}",
      "{\"servers\": 5}",
      "{\"servers\": \"x\"}",
      "{\"servers\": {\"key\": \"a\", \"host\": \"h\"}}",
      "{\"servers\": [{\"host\": \"h\"}, 3], \"default\": \"a\"}",
  };
  for (const std::string& text : docs) {
    SCOPED_TRACE(text);
    Json doc = parse_doc(text);
    EXPECT_EQ(servers_in(doc), std::vector<Server>{LOCAL});
    // Asking for a key cannot help when the list is empty, not even when the key or the document's
    // default is "a".
    EXPECT_EQ(pick_in(doc, "a", "local"), LOCAL);
    EXPECT_EQ(pick_in(doc, std::nullopt, std::nullopt), LOCAL);
  }
}

// What counts is the number of hex digits once the other characters are left out: exactly 64 pass.
// Dropping one leaves 63 and adding "0" makes 65, both refused; the "sha256:" label brings four of
// its own, which makes 68.
TEST(ServerList, CleanFingerprint) {
  const std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> cases = {
      {kFp, kFp},
      {fp_pairs(":"), kFp},
      {fp_pairs(" "), kFp},
      {fp_pairs("-"), kFp},
      {"  " + kFp + "\n", kFp},
      {kFp.substr(1), std::nullopt},
      {kFp + "0", std::nullopt},
      {"sha256:" + kFp, std::nullopt},  // the label's own a, 2, 5 and 6 count as digits
      {"", std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const auto& [raw, want] : cases) {
    SCOPED_TRACE(raw.value_or("<nothing>"));
    std::optional<std::string_view> view;
    // The view borrows the characters of an element of cases, which outlives the call. An absent
    // value stays absent instead of turning into an empty string, so both inputs are really tried.
    if (raw) view = *raw;
    EXPECT_EQ(_clean_fp(view), want);
  }
}

// The no_env member keeps a server chosen in the developer's own environment from deciding these
// tests. A test that wants the variable set puts its own ScopedEnv on top.
class ServerFile : public ::testing::Test {
 protected:
  // The path is fixed, so a test that needs a second list writes it through dir under another
  // name.
  fs::path write(const std::string& text) { return dir.write("data/servers.json", text); }
  test::TempDir dir;
  test::ScopedEnv no_env{ENV_SERVER, std::nullopt};
};

TEST_F(ServerFile, MissingFileGivesLocalWhateverIsAsked) {
  fs::path none = dir / "data" / "servers.json";
  EXPECT_EQ(proto::servers::_doc(none), Json::object());
  EXPECT_EQ(proto::servers::all_servers(none), std::vector<Server>{LOCAL});
  EXPECT_EQ(pick(std::nullopt, none), LOCAL);
  EXPECT_EQ(pick("alpha", none), LOCAL);
  // From here both the argument and the variable name a server, and neither can be found in a list
  // that does not exist.
  test::ScopedEnv env(ENV_SERVER, "beta");
  EXPECT_EQ(pick("alpha", none), LOCAL);
  EXPECT_EQ(proto::servers::all_servers(dir.path()),
            std::vector<Server>{LOCAL});  // a folder is no file either
}

// Candidates are tried in a fixed order: the argument, the variable, the file's default, then the
// first entry. One that matches nothing is passed over and does not end the search.
TEST_F(ServerFile, PickOrder) {
  const fs::path with_default = write(R"({
    "servers": [
      {"key": "ALPHA", "name": "Alpha", "host": "a"},
      {"key": "beta", "host": "b"},
      {"key": "Gamma", "host": "g1"},
      {"key": "gamma", "host": "g2"}
    ],
    "default": "Beta"
  })");
  const fs::path no_default = dir.write("other.json", R"({
    "servers": [{"key": "dup", "host": "d1"}, {"key": "dup", "host": "d2"}, {"key": "x", "host": "hx"}],
    "default": "nowhere"
  })");
  struct Case {
    fs::path file;
    std::optional<std::string> key;
    std::optional<std::string> env;
    std::string want_host;
  };
  // Duplicates behave differently by route. Asking for "DUP" finds the later entry, d2, but
  // falling through to the first entry gives d1, although both have the key "dup".
  const std::vector<Case> cases = {
      {with_default, "Alpha", std::nullopt, "a"},
      {with_default, "alpha", "beta", "a"},
      {with_default, "nope", "GAMMA", "g2"},  // a later entry with the same key wins
      {with_default, "nope", "nope", "b"},    // the file's default
      {with_default, std::nullopt, std::nullopt, "b"},
      {with_default, "", "", "b"},                  // empty candidates are skipped
      {with_default, " alpha", std::nullopt, "b"},  // candidates are not trimmed
      {with_default, "local", std::nullopt, "b"},   // LOCAL only stands in for an empty list
      {no_default, "DUP", std::nullopt, "d2"},
      {no_default, std::nullopt, std::nullopt, "d1"},  // default names nothing: the first entry
      {no_default, "zzz", "yyy", "d1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key.value_or("<none>") + " / " + c.env.value_or("<none>"));
    // pick reads the variable itself, so it has to be in place before the call. The object lives
    // for one round, which keeps a row's value from reaching the next.
    test::ScopedEnv env(ENV_SERVER, c.env);
    Server got = pick(c.key, c.file);
    EXPECT_EQ(got.host, c.want_host);
    // The file route and the pure function must agree; pick_in gets the variable's value as an
    // argument instead of reading it.
    EXPECT_EQ(got, pick_in(proto::servers::_doc(c.file), c.key, c.env));
  }
  test::ScopedEnv env(ENV_SERVER, "ALPHA");
  EXPECT_EQ(pick(std::nullopt, with_default), srv("alpha", "Alpha", "a"));
}

// The number 7 has to match the key "7". That entry stands second on purpose: if the default were
// ignored, the first entry would win and give "ha". A null default names nothing, so there the
// first entry is right.
TEST_F(ServerFile, DefaultIsReadAsText) {
  const fs::path file =
      write(R"({"servers": [{"key": "a", "host": "ha"}, {"key": "7", "host": "h7"}], "default": 7})");
  EXPECT_EQ(pick(std::nullopt, file).host, "h7");
  const fs::path no = dir.write("no.json", R"({"servers": [{"key": "a", "host": "ha"}], "default": null})");
  EXPECT_EQ(pick(std::nullopt, no).host, "ha");
}

// This reads the real list next to the built program, so changing that file means changing the
// expectations here. The reset comes first so that path settings from another test cannot redirect
// it.
TEST(ServerPath, ShippedListHoldsTheLocalAndTheDevelopmentServer) {
  paths::testing::reset();
  test::ScopedEnv env(ENV_SERVER, std::nullopt);
  EXPECT_EQ(path(), paths::bin_dir() / "data" / "servers.json");
  // Neither pins a fingerprint: each pins a certificate file of this machine.
  EXPECT_EQ(proto::servers::all_servers(path()),
            (std::vector<Server>{srv("local", "Local", "127.0.0.1", 9008),
                                 srv("dev", "Development", "127.0.0.1", 9009)}));
  // The list's own "local" entry is found through its default, so it must stay equal to the
  // built-in LOCAL.
  EXPECT_EQ(pick(), LOCAL);
  EXPECT_EQ(proto::servers::_doc(path()).value("default", ""), "local");
}

TEST(ServerPath, TheVariableMovesTheListInADevelopmentRunOnly) {
  test::TempDir dir;
  test::ScopedEnv env(std::string(PATH_ENV), "/elsewhere/servers.json");
  paths::testing::set({.player_build = false, .repo = dir.path()});
  EXPECT_EQ(path(), fs::path("/elsewhere/servers.json"));
  // The variable is still set at this point. A player build passes it over and takes the folder of
  // the executable instead.
  paths::testing::set({.player_build = true, .executable = dir / "Bin" / "ks2"});
  EXPECT_EQ(path(), dir / "Bin" / "data" / "servers.json");
  // The settings outlive the test, so they are put back for the ones that follow. The checks above
  // use EXPECT, which does not return early, so a failed one still reaches this line.
  paths::testing::reset();
}

}  // namespace
}  // namespace ks2::client::net::servers

namespace ks2::client::net::servers {
namespace {

// Each fallback is kept, and said: what was asked and what is used instead.
TEST(ServerFallbacks, AreLoggedWithWhatWasAskedAndWhatIsUsed) {
  test::TempDir dir;
  test::ScopedEnv no_env{ENV_SERVER, std::nullopt};
  const fs::path good =
      dir.write("good.json", R"({"servers": [{"key": "a", "host": "ha"}], "default": "a"})");
  // The text stops after a comma with the outer object open, so it cannot be parsed even though
  // its one entry is complete.
  const fs::path broken = dir.write("broken.json", R"({"servers": [{"key": "a", "host": "ha"}],)");
  struct Case {
    fs::path file;
    std::optional<std::string> key;
    std::optional<std::string> env;
    std::vector<std::string> said;  // fragments of one warning each
  };
  // The first two rows differ in where the unknown name came from, and the message must say which:
  // the option or the variable. A request that is met stays silent.
  const std::vector<Case> cases = {
      {good, "zz", std::nullopt, {"--server 'zz' names no server of the list; using 'a'"}},
      {good, std::nullopt, "yy", {"KS2_SERVER 'yy' names no server of the list; using 'a'"}},
      {good, "a", std::nullopt, {}},
      {broken,
       std::nullopt,
       std::nullopt,
       {"server list " + broken.string() + " unreadable", "built-in local"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.string() + " " + c.key.value_or("-") + " " + c.env.value_or("-"));
    test::ScopedEnv env(ENV_SERVER, c.env);
    // The capture has to exist before pick runs, since the warnings are written during that call.
    test::LogCapture log;
    pick(c.key, c.file);
    std::size_t warnings = 0;
    for (const auto& line : log.lines()) warnings += line.level == "warning";
    // The count is exact, so a fallback that warned twice would fail, as would a warning for a
    // request that was met. The broken file has two fragments to find but still only one warning.
    EXPECT_EQ(warnings, c.said.empty() ? 0u : 1u);
    for (const std::string& fragment : c.said) EXPECT_TRUE(log.contains(fragment)) << fragment;
  }
}

}  // namespace
}  // namespace ks2::client::net::servers
