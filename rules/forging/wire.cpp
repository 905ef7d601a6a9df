/*
 * Packs and unpacks the forging bodies, with fields at fixed four-byte offsets. The state body is
 * derived from a character record: the level is computed from the balance, not read from the
 * record, so the two agree when sent. Result bodies go straight through service_result, which
 * alone decides their layout.
 */
#include "rules/forging/wire.h"

#include "core/error.h"
#include "rules/common/table_value.h"
#include "rules/forging/rules.h"

namespace ks2::rules::forging {

using core::Json;

core::Bytes state_body(const Json& character) {
  const Json& exp = core::member(character, "forging_exp");
  const std::int64_t balance = core::truthy(exp) ? table_value::require_integer_part(exp, "Forging EXP") : 0;
  const Json& type = core::member(character, "forging_type");
  const std::uint32_t code = type.is_string() ? type_code(type.get_ref<const std::string&>()) : 0;
  core::ByteWriter w;
  // The range check comes before the level is worked out, so a balance that does not fit a u32
  // throws instead of yielding a level.
  w.u32(core::checked_u32(balance, "Forging EXP"));
  w.u32(code);
  w.u32(static_cast<std::uint32_t>(level_for_exp(balance)));
  return w.take();
}

State parse_state(core::ByteView body) {
  State out;
  if (body.size() < 4) return out;
  out.exp = core::load_u32(body.data());
  // An 8-byte body counts as the short form: bytes 4 to 7 are ignored and the level comes from the
  // balance.
  if (body.size() < 12) {
    out.level = static_cast<std::uint32_t>(level_for_exp(out.exp));
    return out;
  }
  out.type = std::string(type_of_code(core::load_u32(body.data() + 4)));
  out.level = core::load_u32(body.data() + 8);
  return out;
}

core::Bytes request_body(std::int64_t service, std::int64_t npc_id, std::int64_t arg) {
  core::ByteWriter w;
  w.u32(core::checked_u32(service, "forge service"));
  w.u32(core::checked_u32(npc_id, "npc id"));
  w.u32(static_cast<std::uint32_t>(arg));
  return w.take();
}

std::optional<Request> parse_request(core::ByteView body) {
  // Extra bytes after the twelfth are accepted and ignored.
  if (body.size() < 12) return std::nullopt;
  return Request{core::load_u32(body.data()), core::load_u32(body.data() + 4),
                 core::load_u32(body.data() + 8)};
}

core::Bytes result_body(std::int64_t code, std::int64_t service, std::int64_t item_type, std::int64_t detail,
                        std::string_view text) {
  return service_result::body(code, service, item_type, detail, text);
}

std::optional<Result> parse_result(core::ByteView body) {
  return service_result::parse(body);
}

}  // namespace ks2::rules::forging
