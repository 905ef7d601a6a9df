// The NPC gate's conversions and offer readers over any JSON value: an integer, a text, the
// gifts, one choice's offers, a quest condition and a choice's gotos answer or throw
// core::Error, never crash; an offer read equals itself and hashes alike.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/error.h"
#include "core/json.h"
#include "fuzz/check.h"
#include "rules/npcgate.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ks2::rules::npcgate;
  using ks2::core::Json;
  Json v;
  try {
    v = ks2::core::parse_json(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const ks2::core::Error&) {
    return 0;
  }
  const auto guarded = [](auto&& f) {
    try {
      f();
    } catch (const ks2::core::Error&) {
    }
  };
  guarded([&] { (void)to_int(v); });
  (void)to_text(v);
  guarded([&] { (void)_gifts(v); });
  guarded([&] {
    for (const Offer& o : _choice_offers(v)) {
      check(o == Offer(o.tag(), o.args()));
      check(OfferHash{}(o) == OfferHash{}(Offer(o.tag(), o.args())));
    }
  });
  guarded([&] { (void)_stage_of(v, 12); });
  guarded([&] {
    if (v.is_object()) (void)_gotos(v, 12, 3);
  });
  guarded([&] { (void)offers_of(v); });
  return 0;
}
