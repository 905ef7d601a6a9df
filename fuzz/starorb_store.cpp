// The star-orb store's reading of its file over arbitrary bytes: a document either
// fails its shape check (and would be kept aside) or every ball of it reads by number.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/error.h"
#include "core/json.h"
#include "fuzz/check.h"
#include "rules/starorbs/starorbs.h"

using namespace ks2;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  core::Json doc;
  try {
    doc = core::parse_json(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const core::Error&) {
    return 0;
  }
  if (!doc.is_object() || !rules::starorbs::check_document(doc).empty()) return 0;
  const auto it = doc.find("balls");
  if (it == doc.end()) return 0;
  const auto by_number = rules::starorbs::index_balls(*it);
  check(by_number.size() <= it->size());
  return 0;
}
