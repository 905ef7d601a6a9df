// Overlay files arrive from the server's content sync: any bytes must read as a document
// (possibly empty) without crashing, and every entry kept must be a non-empty text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "rules/lang/lang.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view raw(reinterpret_cast<const char*>(data), size);
  auto doc = ks2::rules::lang::parse(raw);
  // What the content sync's check refuses reads as an empty overlay.
  if (ks2::rules::lang::trouble(raw) && (!doc->by_id.entries().empty() || !doc->by_text.entries().empty()))
    std::abort();
  for (const auto* table : {&doc->by_id, &doc->by_text}) {
    for (const auto& [key, value] : table->entries()) {
      if (value.empty()) std::abort();
      (void)ks2::rules::lang::translate(*doc, key, key);
    }
  }
  return 0;
}
