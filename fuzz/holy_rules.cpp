// The Holy rules file's reader over any text: a text that parses as JSON always gives
// rules, and every line entry and roll position they keep can be drawn (each category a
// draw may pick has keys).
#include <cstdint>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/json.h"
#include "fuzz/check.h"
#include "rules/holy/rules.h"

using namespace ks2;
using namespace ks2::rules;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  core::Json doc;
  try {
    doc = core::parse_json(std::string(reinterpret_cast<const char*>(data), size));
  } catch (const core::Error&) {
    return 0;
  }
  std::vector<std::string> problems;
  const holy::Rules r = holy::Rules::from_document(doc, problems);
  for (const auto& [name, slot] : r.slots) {
    for (const auto* list : {&slot.white, &slot.born}) {
      for (const holy::LineEntry& e : *list) {
        if (!e.keys.empty()) continue;
        for (const std::string& c : e.cats) check(!holy::keys_of(c, slot).empty());
      }
    }
    for (const auto& position : slot.rolled) {
      check(!position.empty());
      for (const std::string& c : position) check(!holy::keys_of(c, slot).empty());
    }
  }
  return 0;
}
