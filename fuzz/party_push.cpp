// The party push (0x03/0x65) as the session reads it, from any bytes: nothing for a short
// body, the empty state for party id 0, else at most as many members and applicants as
// the body holds whole records for, each follow target a member's id.
#include <cstddef>
#include <cstdint>

#include "client/net/session/social.h"
#include "fuzz/check.h"

using namespace ks2::client::net::session;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto p = parse_party_state({data, size});
  check(!p == (size < 16));
  if (!p) return 0;
  check((p->members.size() + p->applicants.size()) * PARTY_RECORD + 12 <= size);
  if (p->id == 0) check(p->leader_id == 0 && p->members.empty() && p->applicants.empty());
  for (const auto& m : p->members) {
    const std::uint32_t ahead = p->follow_target(m.id);
    check(ahead == 0 || p->member(ahead).has_value());
    (void)m.race();
  }
  return 0;
}
