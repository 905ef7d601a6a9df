// The forging rules' readers of outside bytes: the forging state, forge request and
// result bodies, the rules file forging.json with the ladder and prices read under it,
// and a dialogue's race line. No crash and nothing read past a body.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "fuzz/check.h"
#include "rules/forging/rules.h"
#include "rules/forging/trade.h"
#include "rules/forging/wire.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ks2::rules;
  const ks2::core::ByteView body(data, size);

  const forging::State state = forging::parse_state(body);
  check(state.type.empty() || forging::is_type(state.type));
  if (const auto request = forging::parse_request(body))
    check(forging::parse_request(forging::request_body(request->service, request->npc_id, request->arg)) ==
          request);
  if (const auto result = forging::parse_result(body)) check(result->text.size() <= 3 * size);

  std::vector<std::string> problems;
  try {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const forging::Rules rules = forging::parse_rules(text, problems);
    for (forging::Int exp : {-1L, 0L, 500L, 1L << 40})
      check(forging::level_for_exp(exp, rules) >= 1 &&
            forging::level_for_exp(exp, rules) <= forging::MAX_LEVEL);
    (void)forging::parse_line(ks2::core::parse_json(text));
  } catch (const ks2::core::Error&) {
  }
  return 0;
}
