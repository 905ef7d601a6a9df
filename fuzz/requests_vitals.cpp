// The heal request's reader (proto/requests/vitals.h) over arbitrary bytes: it never throws,
// reads the empty body and any of a whole word, nothing else, and what it reads writes again
// into a body that reads the same.
#include <cstdint>

#include "core/bytes.h"
#include "fuzz/check.h"
#include "proto/requests/vitals.h"

using namespace ks2;
namespace rq = proto::requests;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const core::ByteView body(data, size);
  const auto heal = rq::read_heal(body);
  check(!heal == (size > 0 && size < rq::HEAL_PARTY_BODY));
  if (heal) check(rq::read_heal(core::ByteView(rq::heal_body(*heal))) == heal);
  return 0;
}
