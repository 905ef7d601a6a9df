/*
 * Keys holding {slot} parts become templates through ui_pattern, a template is matched against a
 * whole line, and fill writes the captured values into a translation. The slot names of the key
 * and the values of the match travel together into fill, which pairs them up. The tests fix the
 * pattern text, compare the matcher with RE2 on random input, and try long lines and broken UTF-8.
 * A last group checks values_of and colours_of, which list the slots and colour marks of a text in
 * sorted order.
 */
#include "rules/lang/templates.h"

#include <gtest/gtest.h>
#include <re2/re2.h>

#include <random>
#include <string>
#include <vector>

namespace ks2::rules::lang {
namespace {

using Values = std::vector<std::string>;

// Copies the matched views into owned strings, so the result can outlive the line. A key without a
// slot and a line that does not match both give nullopt, so a case that wants nullopt cannot tell
// the two apart.
std::optional<Values> values(std::string_view key, std::string_view line) {
  auto t = ui_pattern(key);
  if (!t) return std::nullopt;
  auto m = t->match(line);
  if (!m) return std::nullopt;
  return Values(m->values.begin(), m->values.end());
}

TEST(LangTemplates, PlainLinesHaveNoTemplate) {
  for (std::string_view key : {"Close", "Level {", "a } b", "", "}{"}) EXPECT_FALSE(ui_pattern(key)) << key;
}

TEST(LangTemplates, PatternTextAndLength) {
  struct Case {
    std::string_view key;
    std::string_view text;
    std::size_t length;
  };
  // A length of 0 skips the length check. Lengths count characters, not bytes: "Año {x}:!" gives 3
  // for the word, 2 for the escaped space, 11 for the group, 2 for ":!" and 2 for \Z, which is 20
  // although ñ takes two bytes.
  const Case cases[] = {
      {"Captured {name}!", R"(Captured\ (?P<v0>.+?)!\Z)", 24},
      {"Level {level}", R"(Level\ (?P<v0>.+?)\Z)", 20},
      {"Bought {n}x {name}", R"(Bought\ (?P<v0>.+?)x\ (?P<v1>.+?)\Z)", 35},
      {"a.b-c#d&e~f|g^h$i\\j(k)l[m]{x}?*+", R"(a\.b\-c\#d\&e\~f\|g\^h\$i\\j\(k\)l\[m\](?P<v0>.+?)\?\*\+\Z)",
       0},
      {"Año {x}:!", "Año\\ (?P<v0>.+?):!\\Z", 20},
  };
  for (const auto& c : cases) {
    auto t = ui_pattern(c.key);
    ASSERT_TRUE(t) << c.key;
    EXPECT_EQ(t->pattern_text(), c.text);
    if (c.length) {
      EXPECT_EQ(t->pattern_length(), c.length) << c.key;
    }
  }
  // Eleven slots: the index of the last one takes two digits.
  std::string key;
  for (int i = 0; i < 11; ++i) key += "{a}";
  // Each group has 10 characters besides its index, so 11 slots give 110. Indexes 0 to 9 add 10,
  // index 10 adds 2 and \Z adds 2, for 124.
  EXPECT_EQ(ui_pattern(key)->pattern_length(), 11u * 10 + 10 * 1 + 2 + 2);
}

TEST(LangTemplates, WholeLineLazyMatches) {
  struct Case {
    std::string_view key;
    std::string_view line;
    std::optional<Values> want;
  };
  // Each slot takes at least one character and as few as the rest of the line allows. In "A 1 B 2
  // B 3" the first slot stops at the first " B " and the last one must run to the end, giving "1"
  // and "2 B 3". A brace that meets another opening brace before it closes is plain text, so "a {b
  // {c} d" has the single slot {c}.
  const Case cases[] = {
      {"Captured {name}!", "Captured Slime King!", Values{"Slime King"}},
      {"Captured {name}!", "Captured !", std::nullopt},
      {"Captured {name}!", "I Captured X!", std::nullopt},
      {"Captured {name}!", "Captured X!!", Values{"X!"}},
      {"Level {level}", "Level 12", Values{"12"}},
      {"Level {level}", "Level 12x", Values{"12x"}},
      {"Level {level}", "Level 1\n2", Values{"1\n2"}},
      {"Level {level}", "Level ", std::nullopt},
      {"{a}{b}", "xyz", Values{"x", "yz"}},
      {"{a}{b}", "x", std::nullopt},
      {"A {x} B {y}", "A 1 B 2 B 3", Values{"1", "2 B 3"}},
      {"a {b {c} d", "a {b Q d", Values{"Q"}},
      {"{}", "x", Values{"x"}},
      {"{}", "", std::nullopt},
      {"{a}{b}", "中文", Values{"中", "文"}},
      {"{a} {b}", "x  y", Values{"x", " y"}},
      {"{a}, {b}, {c}", "1, 2, 3, 4", Values{"1", "2", "3, 4"}},
      {"Bought {n}x {name}", "Bought 3x Iron Sword", Values{"3", "Iron Sword"}},
  };
  for (const auto& c : cases) EXPECT_EQ(values(c.key, c.line), c.want) << c.key << " | " << c.line;
}

// The matcher settles its values as a lazy regular expression would: checked against RE2
// on many small random keys and lines over a tiny alphabet.
TEST(LangTemplates, AgreesWithARegularExpressionEngine) {
  // The fixed seed gives the same keys and lines on each run, so a failure can be repeated.
  std::mt19937 rng(12345);
  const std::string alphabet = "ab{}x";
  const auto random_text = [&](int max) {
    std::string s;
    const int n = static_cast<int>(rng() % (max + 1));
    for (int i = 0; i < n; ++i) s += alphabet[rng() % alphabet.size()];
    return s;
  };
  int matched = 0;
  for (int round = 0; round < 20000; ++round) {
    const std::string key = random_text(8);
    std::string line = random_text(10);
    // With no braces in the line, a key whose literal pieces hold a brace cannot match, and both
    // engines have to agree on that too.
    for (char& c : line) c = c == '{' || c == '}' ? 'b' : c;
    auto t = ui_pattern(key);
    if (!t) continue;
    // The same pattern in RE2's syntax: pieces quoted, lazy groups, end of text.
    std::string re = "(?s)";
    // The key's literal pieces, cut at its slots.
    std::vector<std::string> pieces;
    {
      std::string piece;
      std::size_t i = 0;
      while (i < key.size()) {
        if (key[i] == '{') {
          // An opening brace starts a slot only if the next brace of either kind closes it. For
          // "a{b{x}" the brace at 1 meets another opening brace at 3, so it stays literal and the
          // pieces are "a{b" and "".
          const auto j = key.find_first_of("{}", i + 1);
          if (j != std::string::npos && key[j] == '}') {
            pieces.push_back(piece);
            piece.clear();
            i = j + 1;
            continue;
          }
        }
        piece += key[i++];
      }
      // The last piece is pushed even when empty, so there is one more piece than slots and the
      // loop below can put a group between each pair.
      pieces.push_back(piece);
    }
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      re += RE2::QuoteMeta(pieces[i]);
      if (i + 1 < pieces.size()) re += "(.+?)";
    }
    re += R"(\z)";
    RE2 pattern(re);
    ASSERT_TRUE(pattern.ok()) << re;
    const int groups = pattern.NumberOfCapturingGroups();
    // Entry 0 receives the whole match, so group g is found at g + 1.
    std::vector<re2::StringPiece> sub(groups + 1);
    const bool re_hit = pattern.Match(line, 0, line.size(), RE2::ANCHOR_BOTH, sub.data(), groups + 1);
    auto m = t->match(line);
    ASSERT_EQ(re_hit, m.has_value()) << key << " | " << line;
    if (!re_hit) continue;
    ++matched;
    for (int g = 0; g < groups; ++g)
      EXPECT_EQ(std::string(sub[g + 1]), std::string(m->values[g])) << key << " | " << line;
  }
  // Guards against a run where nearly all pairs fail to match and the values are hardly compared.
  EXPECT_GT(matched, 100);
}

TEST(LangTemplates, HostileLines) {
  auto t = ui_pattern("{a} and {b} and {c}!");
  ASSERT_TRUE(t);
  // Too long to match at all.
  std::string longline = "x and y and " + std::string(MAX_MATCH_BYTES, 'z') + "!";
  EXPECT_FALSE(t->match(longline));
  // Many repeats of the pieces: settled without backtracking blow-up.
  std::string many;
  while (many.size() < MAX_MATCH_BYTES - 10) many += " and ";
  // The loop stops with at most MAX_MATCH_BYTES - 6 bytes in many, and three more are added here,
  // so the line stays under the limit and is really searched.
  const std::string line = "a" + many + "b!";  // the values are views into the line
  auto m = t->match(line);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->values[0], "a");
  // Braces in a line are plain characters.
  std::string braces(MAX_MATCH_BYTES - 2, '{');
  // The key is one slot followed by a literal closing brace. The line is exactly MAX_MATCH_BYTES
  // long, so the match also shows that the limit itself is still allowed.
  auto brace_key = ui_pattern("{x}}");
  EXPECT_TRUE(brace_key->match(braces + "}}"));
  // Bad UTF-8: each stray byte is a character of its own; values keep the bytes.
  auto vals = values("{a}{b}", "\xFF\xC3");
  ASSERT_TRUE(vals);
  EXPECT_EQ((*vals)[0], "\xFF");
  EXPECT_EQ((*vals)[1], "\xC3");
  EXPECT_EQ(values("{a}-{b}", "\xE4\xB8-\x80"), (Values{"\xE4\xB8", "\x80"}));
  // A slot never takes half a character.
  EXPECT_EQ(values("{a}{b}", "\xE4\xB8\xAD\xE6\x96\x87"), (Values{"\xE4\xB8\xAD", "\xE6\x96\x87"}));
}

TEST(LangTemplates, Fill) {
  // The key must hold a slot, because the template is used without a check. A line that does not
  // match records a failure and yields an empty string.
  const auto run = [](std::string_view key, std::string_view line, std::string_view translation,
                      const KnownNames* known = nullptr) {
    auto t = ui_pattern(key);
    auto m = t->match(line);
    EXPECT_TRUE(m) << key << " | " << line;
    return m ? fill(translation, t->names(), *m, known) : std::string();
  };
  // Known names replace a value only when they have an entry for it: "Iron Sword" turns into
  // "Espada" while "Ann" stays as captured.
  const KnownNames known{{"Iron Sword", "Espada"}, {"3", "tres"}};
  EXPECT_EQ(run("{who} gives {what}", "Ann gives Iron Sword", "{what} de {who}", &known), "Espada de Ann");
  // When a key repeats a slot name, the first value is used for each mention of it.
  EXPECT_EQ(run("{x} and {x}", "1 and 2", "{x}/{x}"), "1/1");
  EXPECT_EQ(run("Level {level}", "Level 12", "Nivel fijo"), "Nivel fijo");
  // A slot the key does not have is left in the translation as written.
  EXPECT_EQ(run("Level {level}", "Level 12", "{other} {level} {level}"), "{other} 12 12");
  EXPECT_EQ(run("Bought {n}x {name}", "Bought 3x Iron Sword", "{n} x {name}", &known), "tres x Espada");
  const KnownNames empty;
  EXPECT_EQ(run("Bought {n}x {name}", "Bought 3x Iron Sword", "{name}", &empty), "Iron Sword");
  // A value written in is never searched for slots again.
  EXPECT_EQ(run("{who} reached level {level}", "{level} reached level 9", "{who} / {level}"), "{level} / 9");
  EXPECT_EQ(run("{a} {b}", "{b} x", "{a}{b}"), "{b}x");
  // Braces around a slot stay.
  EXPECT_EQ(run("Level {level}", "Level 5", "{{level}}"), "{5}");
}

TEST(LangTemplates, ValuesAndColoursAsSortedLists) {
  using Lines = std::vector<std::string>;
  EXPECT_EQ(values_of(std::nullopt), Lines{});
  EXPECT_EQ(values_of("Close"), Lines{});
  // Plural slots are left out. The order is by byte, and 'a' sorts before '}', so {name} comes
  // ahead of {n}.
  EXPECT_EQ(values_of("Bought {n}x {name}{s_if_n_1_else}"), (Lines{"{name}", "{n}"}));
  // Repeated slots are kept, so the list also shows how often each one occurs.
  EXPECT_EQ(values_of("You have {count} item{if_count_1_else_s} and {count} gold"),
            (Lines{"{count}", "{count}"}));
  EXPECT_EQ(values_of("a {b {c} d {}"), (Lines{"{c}", "{}"}));
  EXPECT_EQ(values_of("Caf\xE9 {x\xFF}"), Lines{"{x\xFF}"});  // bytes that are no UTF-8 stay in their slot
  EXPECT_EQ(colours_of(std::nullopt), Lines{});
  EXPECT_EQ(colours_of("#YClose#E"), (Lines{"#E", "#Y"}));
  // A mark is '#' and a letter: the first '#' and "#1" do not count, and upper case sorts before
  // lower case.
  EXPECT_EQ(colours_of("##Y#e #1"), (Lines{"#Y", "#e"}));

  const struct {
    const char* slot;
    bool plural;
  } plurals[] = {
      {"{s_if_}", true},       {"{if__else_s}", true},   {"{ies_if_n}", true}, {"{y_if_x}", true},
      {"{es_if_n > 1}", true}, {"{if_n_else_y}", false}, {"{s}", false},
  };
  // The pattern and values_of are checked on the same slots, so the two cannot drift apart: a
  // plural slot must match in full and also vanish from the list.
  for (const auto& c : plurals) {
    EXPECT_EQ(re2::RE2::FullMatch(c.slot, re2::RE2(std::string(_PLURAL))), c.plural) << c.slot;
    EXPECT_EQ(values_of(c.slot).empty(), c.plural) << c.slot;
  }
  EXPECT_TRUE(re2::RE2::FullMatch("{level}", re2::RE2(std::string(_VALUE))));
  EXPECT_TRUE(re2::RE2::FullMatch("#E", re2::RE2(std::string(_COLOUR))));
}

}  // namespace
}  // namespace ks2::rules::lang
