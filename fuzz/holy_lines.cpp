// The holy-lines push reader over any bytes: it never fails, keeps within the bytes it
// has, and what it read goes out again and reads back the same (less the lines whose key
// index it did not know, which the push leaves out).
#include <cstdint>

#include "core/bytes.h"
#include "fuzz/check.h"
#include "rules/holy/wire.h"
#include "rules/items/bag.h"

using namespace ks2;
using namespace ks2::rules;

namespace {

std::size_t line_count(const core::Json& doc) {
  return doc["base"].size() + doc["fixed"].size() + doc["rolled"].size();
}

// The doc less the lines of an unknown key.
core::Json known(core::Json doc) {
  for (const char* part : {"base", "fixed", "rolled"}) {
    auto& lines = doc[part];
    core::Json kept = core::Json::array();
    for (const auto& l : lines) {
      if (l[1] != "") kept.push_back(l);
    }
    lines = kept;
  }
  return doc;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto [bag, worn] = holy::parse_lines(core::ByteView(data, size));
  check(worn.size() <= 7);
  std::size_t lines = 0;
  core::Json inv = core::Json::object();
  core::Json worn_json = core::Json::object();
  for (const auto& [slot, doc] : bag) {
    check(slot < 4096);
    lines += line_count(doc);
    inv[std::to_string(slot)] = {{"holy", doc}};
  }
  for (const auto& [slot, doc] : worn) {
    lines += line_count(doc);
    worn_json[slot] = doc;
  }
  check((bag.empty() && worn.empty()) || 4 + (bag.size() + worn.size()) * 16 + lines * 12 <= size);
  if (size > items::FRAME_BODY_MAX) return 0;
  const auto [bag2, worn2] = holy::parse_lines(holy::lines_body(inv, worn_json));
  check(bag2.size() == bag.size() && worn2.size() == worn.size());
  for (const auto& [slot, doc] : bag) check(bag2.at(slot) == known(doc));
  for (const auto& [slot, doc] : worn) check(worn2.at(slot) == known(doc));
  return 0;
}
