// Zone files come from the system's database: any bytes read as a whole zone (types, ordered
// transitions, a footer's rule) or are refused with a DecodeError, never a crash, a hang or
// an allocation the bytes do not pay for; a zone read answers every moment with one of its
// offsets. The same bytes read as a TZ rule's text: a rule read gives its changes of any year.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>

#include "core/error.h"
#include "fuzz/check.h"
#include "rules/common/servertime.h"
#include "rules/common/zonefile.h"

using namespace ks2;
namespace zf = rules::zonefile;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    const zf::File f = zf::parse(bytes);
    check(!f.types.empty());
    for (std::size_t i = 0; i < f.transitions.size(); ++i) {
      check(f.transitions[i].type < f.types.size());
      check(i == 0 || f.transitions[i - 1].at < f.transitions[i].at);
    }
    const auto zone = rules::servertime::zone_from_bytes("Fuzz/Zone", bytes);
    for (const std::int64_t t :
         {std::int64_t{0}, std::int64_t{-1}, std::int64_t{2162000000}, std::int64_t{-100000000000},
          std::int64_t{100000000000}, std::numeric_limits<std::int64_t>::min(),
          std::numeric_limits<std::int64_t>::max()}) {
      (void)zone->at_utc(t);
      (void)zone->at_local(t);
    }
  } catch (const core::DecodeError&) {
  }
  try {
    const zf::Rule r = zf::parse_rule(bytes);
    check(r.standard.abbrev.size() >= 3);
    if (r.daylight)
      for (const int y : {-30000, 1970, 2038, 30000}) (void)zf::changes_in(r, y);
  } catch (const core::DecodeError&) {
  }
  return 0;
}
