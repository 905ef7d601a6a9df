// The translators' check of an overlay against the English: a translation that lacks a
// {value} slot of its English line drops that value from what the player reads, and one
// whose colour codes differ from its English draws the line in the wrong colours. Pure:
// the caller reads the files.
#pragma once

#include <string>
#include <vector>

#include "rules/lang/english.h"
#include "rules/lang/lang.h"

namespace ks2::rules::lang {

// One translation that does not carry what its English carries.
struct OverlayFault {
  std::string key;          // the overlay's key: a string id, or the English line itself
  std::string english;      // the English the translation stands for
  std::string translation;  // the overlay's line
  // The slots of the English (values_of) that the translation does not hold, sorted.
  std::vector<std::string> lacks;
  // Both lines' colour codes (colours_of), filled only when they differ.
  std::vector<std::string> english_colours;
  std::vector<std::string> translation_colours;
};

// The faults of `overlay` against the English `english` of its source: each by_id entry
// against the English of its id (an id the English no longer has is not judged here),
// then each by_text entry against its key. In the overlay's order; a sound overlay gives
// none.
std::vector<OverlayFault> check_overlay(const Catalogue& english, const Document& overlay);

// One line for a translator: "<key>: lacks {n} {name}; colours #E #Y, translated #Y".
std::string describe(const OverlayFault& fault);

}  // namespace ks2::rules::lang
