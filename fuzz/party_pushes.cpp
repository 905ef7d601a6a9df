// The party state reader (rules/party_wire.h) over arbitrary bytes: it never throws, reads
// no more rows than the body holds whole, and what it read builds again into a body that
// reads the same.
#include <cstdint>

#include "core/bytes.h"
#include "fuzz/check.h"
#include "rules/party_wire.h"

using namespace ks2;
namespace party = ks2::rules::party;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto p = party::read_state(core::ByteView(data, size));
  check(!p == (size < party::HEAD));
  if (!p) return 0;
  check((p->members.size() + p->applicants.size()) * party::ROW + 12 <= size);
  if (p->id == 0) check(p->leader_id == 0 && p->members.empty() && p->applicants.empty());
  const auto again = party::read_state(core::ByteView(party::state_body(*p)));
  check(again && again->id == p->id && again->leader_id == p->leader_id &&
        again->members.size() == p->members.size() && again->applicants.size() == p->applicants.size());
  return 0;
}
