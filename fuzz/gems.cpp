// The gem rules' readers of outside bytes: the gem service's request, result and sockets
// bodies, and the rules file gems.json with the figures every stone reads under it. No
// crash, nothing read past a body, and what a reader gives builds back whole.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "fuzz/check.h"
#include "rules/gems/table.h"
#include "rules/gems/wire.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ks2::rules;
  const ks2::core::ByteView body(data, size);

  if (const auto request = gems::parse_request(body)) {
    check(request->slots.size() <= 3);
    std::vector<std::int64_t> slots(request->slots.begin(), request->slots.end());
    check(gems::parse_request(gems::request_body(request->service, request->npc_id, slots)) == request);
  }
  if (const auto result = gems::parse_result(body)) check(result->text.size() <= 3 * size);
  const auto [bag, worn] = gems::parse_sockets(body);
  check(worn.size() <= 7 && (bag.size() + worn.size()) * 16 <= size);
  for (const auto& [slot, list] : bag) check(list.size() <= 3 && slot < gems::WORN_BASE);

  std::vector<std::string> problems;
  try {
    const gems::Rules rules =
        gems::parse_rules(std::string_view(reinterpret_cast<const char*>(data), size), problems);
    for (gems::Int id = gems::GEM_BASE - 1; id <= gems::DIAMOND2_BASE + 26; id += 7)
      (void)gems::figure(id, rules);
    check(rules.socket_count() >= 1 && rules.socket_count() <= gems::SOCKETS_MAX);
  } catch (const ks2::core::Error&) {
  }
  return 0;
}
