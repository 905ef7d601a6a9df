/*
 * Compares translations with their English by the slots and colour codes that values_of and
 * colours_of pull out of each line, and words the differences for a translator. check_overlay
 * pairs the lines, judge decides on one pair and yields nothing for a sound one, and describe
 * turns a fault into text.
 */
#include "rules/lang/check.h"

#include <algorithm>
#include <optional>

#include "rules/lang/templates.h"

namespace ks2::rules::lang {

namespace {

std::optional<OverlayFault> judge(const std::string& key, const std::string& english,
                                  const std::string& translation) {
  OverlayFault f{.key = key, .english = english, .translation = translation};
  const std::vector<std::string> held = values_of(translation);
  for (const std::string& slot : values_of(english)) {
    // The binary search needs values_of to give its slots sorted. Sorting also puts equal slots
    // side by side, so comparing with back() lists a missing slot once even when the English holds
    // it twice.
    const bool kept = std::binary_search(held.begin(), held.end(), slot);
    if (!kept && (f.lacks.empty() || f.lacks.back() != slot)) f.lacks.push_back(slot);
  }
  std::vector<std::string> ours = colours_of(english);
  std::vector<std::string> theirs = colours_of(translation);
  if (ours != theirs) {
    f.english_colours = std::move(ours);
    f.translation_colours = std::move(theirs);
  }
  // One colour list can be empty while the other is not, as when the translation drops #E, so both
  // are tested; describe then writes "none" for the empty side.
  if (f.lacks.empty() && f.english_colours.empty() && f.translation_colours.empty()) return std::nullopt;
  return f;
}

std::string joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& p : parts) out += (out.empty() ? "" : " ") + p;
  return out.empty() ? "none" : out;
}

}  // namespace

std::vector<OverlayFault> check_overlay(const Catalogue& english, const Document& overlay) {
  std::vector<OverlayFault> out;
  for (const auto& [sid, translation] : overlay.by_id.entries()) {
    const std::string* source = english.find(sid);
    if (!source) continue;
    if (auto f = judge(sid, *source, translation)) out.push_back(std::move(*f));
  }
  for (const auto& [line, translation] : overlay.by_text.entries()) {
    if (auto f = judge(line, line, translation)) out.push_back(std::move(*f));
  }
  return out;
}

std::string describe(const OverlayFault& fault) {
  std::string out = fault.key + ":";
  if (!fault.lacks.empty()) out += " lacks " + joined(fault.lacks);
  if (!fault.english_colours.empty() || !fault.translation_colours.empty()) {
    if (!fault.lacks.empty()) out += ";";
    out += " colours " + joined(fault.english_colours) + ", translated " + joined(fault.translation_colours);
  }
  return out;
}

}  // namespace ks2::rules::lang
