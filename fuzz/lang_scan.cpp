// The translators' scan reads source files: any bytes must give lines or a DecodeError,
// never a crash or a hang.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/error.h"
#include "rules/lang/scan.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  ks2::rules::lang::LineCatalogue out;
  try {
    ks2::rules::lang::scan_source(text, "client/fuzz.cpp", out);
  } catch (const ks2::core::DecodeError&) {
  }
  for (const auto& [line, place] : out.entries()) (void)ks2::rules::lang::_ui_shown(line);
  return 0;
}
