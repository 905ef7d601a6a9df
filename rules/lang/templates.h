// Line templates: the English of a line put together at run time from fixed words and
// values, kept as a key with a `{name}` slot for each value ("Captured {name}!",
// "Level {level}"). A drawn line is matched whole against a template, and the values it
// carried are written into the key's translation.
//
// Matching is done by a small matcher over the key's literal pieces, not by a regular
// expression engine: it runs in time linear in the line's length (for one template) and
// never recurses. Lines longer than MAX_MATCH_BYTES match no template.
//
// values_of and colours_of give a line's slots and colour codes as sorted lists, so that an
// English line and its translation compare whatever order the translation puts them in;
// the translators' check of an overlay against the English (check.h) reports with them.
//
// All of this is pure: nothing keeps state or touches a file.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/seam.h"

namespace ks2::rules::lang {

// The longest line (in bytes) that a template is matched against; a longer line matches
// no template. Drawn and received lines are far shorter.
inline constexpr std::size_t MAX_MATCH_BYTES = 4096;

// The values a line carried in a template's slots, in slot order; each a view into the
// matched line.
struct Match {
  std::vector<std::string_view> values;
};

// What ui_pattern gives for a key with at least one slot.
class Template {
 public:
  // The key's slot names in the order they stand in the key (a name used twice stands
  // there twice).
  const std::vector<std::string>& names() const { return names_; }
  // The pattern text: each literal piece escaped, a lazy named group per slot, "\Z" at
  // the end. Templates are ordered by its length in characters.
  KS2_TEST_SEAM const std::string& pattern_text() const { return pattern_text_; }
  std::size_t pattern_length() const { return pattern_length_; }

  // Matches the whole of `line`: the pieces in order, at least one character in place of
  // each slot, each value as short as still lets the rest match (settled from left to
  // right); values may hold line breaks. Nothing when the line does not match or is
  // longer than MAX_MATCH_BYTES. The values are views into `line`.
  std::optional<Match> match(std::string_view line) const;

 private:
  friend std::optional<Template> ui_pattern(std::string_view key);
  std::vector<std::string> pieces_;  // one more than there are slots; may be empty
  std::vector<std::string> names_;
  std::string pattern_text_;
  std::size_t pattern_length_ = 0;
  std::size_t min_bytes_ = 0;  // the pieces' lengths plus one byte per slot
};

// The template of a by_text key, or nothing for a plain line (a key without a slot). A
// brace that does not close a slot is literal text.
std::optional<Template> ui_pattern(std::string_view key);

// English name -> its translation (the known names that fill slots translated).
using KnownNames = std::unordered_map<std::string, std::string>;

// The translation with the line's values written in: every "{name}" of the translation
// whose name is one of `names` takes the value of the first slot of that name, replaced by
// its entry in `known` when there is one. The translation is read once, from left to
// right: a value written in is never searched for slots again (a player named "{level}"
// stays "{level}"). A slot whose name is not among `names` stays as written.
std::string fill(std::string_view translation, const std::vector<std::string>& names, const Match& match,
                 const KnownNames* known = nullptr);

// One slot: "{", a run of characters other than braces, "}".
inline constexpr std::string_view _VALUE = R"(\{[^{}]*\})";
// One letter code of the text markup: "#" and an ASCII letter (the colours and "#E").
inline constexpr std::string_view _COLOUR = "#[A-Za-z]";
// A whole slot that holds an optional plural ending ("{s_if_n_1_else}",
// "{if_count_1_else_s}").
inline constexpr std::string_view _PLURAL = R"(\{(?:(?:s|es|y|ies)_if_[^{}]*|if_[^{}]*_else_(?:s|es|ies))\})";

// The slots of `text` (nothing counts as empty), braces included, left to right without
// overlap, those that are plural endings left out, sorted by character code (duplicates
// kept).
std::vector<std::string> values_of(std::optional<std::string_view> text);
// Every "#" followed by an ASCII letter, with the letter, sorted by character code
// (duplicates kept).
std::vector<std::string> colours_of(std::optional<std::string_view> text);

}  // namespace ks2::rules::lang
