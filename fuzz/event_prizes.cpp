// The lottery answer's and Zuvevad Uvura's hint's readers over any bytes: each reads or
// says no without failing, reads valid UTF-8, and what it reads builds a body that reads
// back the same.
#include <cstdint>

#include "core/text.h"
#include "fuzz/check.h"
#include "rules/events/lottery.h"
#include "rules/events/zadud.h"

using namespace ks2;
using namespace ks2::rules;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const core::ByteView body(data, size);
  if (const auto answer = events::parse_lottery(body)) {
    check(core::text::to_valid_utf8(answer->label) == answer->label);
    std::vector<std::int64_t> cells(answer->faces.begin(), answer->faces.end());
    if (answer->label.size() <= 255)
      check(events::parse_lottery(events::lottery_body(answer->slot, answer->tier, cells, answer->label)) ==
            answer);
  } else {
    check(size < 12 || (size - 12) / 4 < (static_cast<std::uint64_t>(data[8]) | data[9] << 8 |
                                          data[10] << 16 | static_cast<std::uint64_t>(data[11]) << 24));
  }
  const auto hint = events::parse_zadud_hint(body);
  check(hint.has_value() == (size >= 6));
  if (hint) {
    check(core::text::to_valid_utf8(hint->line) == hint->line);
    if (hint->line.size() <= 0xFFFF)
      check(events::parse_zadud_hint(events::zadud_hint_body(hint->state, hint->line)) == hint);
  }
  return 0;
}
