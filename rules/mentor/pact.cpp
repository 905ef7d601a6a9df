/*
 * Answers who may enter a Master and Disciple pact and builds or reads the mentor message bodies.
 * The character record is loose JSON, so fields are fetched through small helpers that turn a
 * missing or mistyped value into a default instead of throwing. The enlistment checks build on the
 * list of active Disciples, while the state message walks the whole stored list, graduates
 * included. Nothing here changes the record.
 */
#include "rules/mentor/pact.h"

#include <algorithm>

#include "core/codec.h"
#include "core/text.h"
#include "rules/charnames.h"
#include "rules/common/table_value.h"
#include "rules/mentor/pools.h"

namespace ks2::rules::mentor {

namespace {

using core::Json;

std::int64_t int_at(const Json& obj, std::string_view key, std::int64_t fallback) {
  if (!obj.is_object()) return fallback;
  const auto it = obj.find(key);
  // An empty text counts as absent, like null. A value that yields no integer also ends in the
  // fallback.
  if (it == obj.end() || it->is_null() || (it->is_string() && it->get_ref<const std::string&>().empty()))
    return fallback;
  return table_value::integer_part(*it).value_or(fallback);
}

std::string text_at(const Json& obj, std::string_view key) {
  if (!obj.is_object()) return {};
  const auto it = obj.find(key);
  return it != obj.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Saturates instead of wrapping: -1 is written as 0, and a value above the u32 range as
// 4294967295.
std::uint32_t u32_of(std::int64_t v) {
  return static_cast<std::uint32_t>(std::clamp<std::int64_t>(v, 0, UINT32_MAX));
}

const Json& member(const Json& obj, std::string_view key) {
  static const Json none;
  if (!obj.is_object()) return none;
  const auto it = obj.find(key);
  return it == obj.end() ? none : *it;
}

}  // namespace

std::vector<Json> active_disciples(const Json& ch) {
  std::vector<Json> out;
  const Json& all = member(ch, "disciples");
  if (!all.is_array()) return out;
  // value() throws on an entry that is not an object, so is_object() is tested first and such
  // entries are skipped.
  for (const auto& e : all)
    if (e.is_object() && e.value("state", Json()) == "active") out.push_back(e);
  return out;
}

bool is_master(const Json& ch) {
  return !active_disciples(ch).empty();
}

bool is_disciple(const Json& ch) {
  const Json& m = member(ch, "master");
  // empty() is true for null, {} and [], but false for a text of no characters, which therefore
  // needs its own test.
  return !m.is_null() && !m.empty() && !(m.is_string() && m.get_ref<const std::string&>().empty());
}

bool can_take_disciple(const Json& ch) {
  // A record without a level counts as level 1 and is refused, being below 6.
  const std::int64_t level = int_at(ch, "level", 1);
  return level >= DISCIPLE_MIN_LEVEL && level <= DISCIPLE_MAX_LEVEL && !is_disciple(ch) && !is_master(ch);
}

std::uint32_t master_refusal(const Json& ch) {
  if (int_at(ch, "level", 1) < MASTER_MIN_LEVEL) return ENLIST_LEVEL;
  // Graduated Disciples take no place: four graduates and three active ones still leave room for
  // one more.
  if (active_disciples(ch).size() >= MAX_DISCIPLES) return ENLIST_FULL;
  return ENLIST_OK;
}

// The body is 32 bytes plus 36 per Disciple, so two Disciples make 104.
core::Bytes state_body(const Json& ch, const LevelOf& level_of) {
  const Json& master = member(ch, "master");
  const Json& disciples = member(ch, "disciples");
  const std::size_t count = disciples.is_array() ? disciples.size() : 0;
  core::ByteWriter w;
  w.u32(u32_of(int_at(ch, "redeem_points", 0)))
      .u32(u32_of(int_at(master, "id", 0)))
      .bytes(charnames::encode(text_at(master, "name"), NAME_WIDTH))
      .u32(static_cast<std::uint32_t>(count));
  // Every element writes a full entry, even one that is not an object (zeros and an empty name),
  // because the count already written must match.
  for (std::size_t i = 0; i < count; ++i) {
    const Json& e = disciples[i];
    const std::int64_t id = int_at(e, "id", 0);
    // Calling an empty std::function throws, so without a lookup the stored level is used.
    const std::optional<std::int64_t> now = level_of ? level_of(id) : std::nullopt;
    // design name: _STATE_CODES (the stored state word to the wire state).
    const std::uint32_t state =
        e.is_object() && e.value("state", Json()) == "graduated" ? STATE_GRADUATED : STATE_ACTIVE;
    w.u32(u32_of(id))
        .u32(u32_of(now.value_or(int_at(e, "level", 0))))
        .u32(u32_of(int_at(e, "fights", 0)))
        .u32(state)
        .u32(u32_of(int_at(e, "points", 0)))
        .bytes(charnames::encode(text_at(e, "name"), NAME_WIDTH));
  }
  // Follows the list, so its offset depends on the count: 28 with no Disciples, 100 with two.
  w.u32(u32_of(int_at(ch, "contribution", 0)));
  return w.take();
}

core::Bytes enlist_ack_body(std::uint32_t reason, const std::vector<std::string>& names) {
  core::ByteWriter w;
  w.u32(reason).u32(static_cast<std::uint32_t>(names.size()));
  for (const std::string& n : names) w.bytes(charnames::encode(n, NAME_WIDTH));
  return w.take();
}

// The two signed numbers are narrowed differently: a prize_id of -1 goes out as 4294967295, a
// balance of -1 as 0.
core::Bytes redeem_ack_body(std::uint32_t reason, std::uint32_t kind, std::int64_t prize_id,
                            std::int64_t balance,
                            const std::vector<std::pair<std::uint32_t, std::uint32_t>>& stacks) {
  core::ByteWriter w;
  w.u32(reason)
      .u32(kind)
      .u32(static_cast<std::uint32_t>(static_cast<std::uint64_t>(prize_id)))
      .u32(u32_of(balance));
  // Without stacks the body ends after 16 bytes; no zero count is written.
  if (!stacks.empty()) {
    w.u32(static_cast<std::uint32_t>(stacks.size()));
    for (const auto& [type, qty] : stacks) w.u32(type).u32(qty);
  }
  return w.take();
}

std::pair<std::string, std::uint32_t> parse_redeem_request(core::ByteView body) {
  if (body.empty()) return {std::string(), 0};
  // The amount sits behind the 16-byte name field. A body of 16 to 19 bytes reads as amount 0, the
  // same as an explicit 0.
  const std::uint32_t amount = body.size() >= 20 ? core::load_u32(body.data() + 16) : 0;
  const std::string name = charnames::decode(body.subspan(0, std::min(POOL_NAME_WIDTH, body.size())));
  return {full_pool_name(name), amount};
}

core::Bytes redeem_request_body(std::string_view pool, std::optional<std::uint32_t> amount) {
  // Converted before the cut, so each character is one byte and the cut cannot split one. A
  // 20-character name keeps its first 15, leaving room for a NUL.
  std::string field = core::codec::to_latin1(core::text::to_valid_utf8(pool), core::codec::Errors::Replace);
  field.resize(std::min<std::size_t>(field.size(), POOL_NAME_WIDTH - 1));
  core::ByteWriter w;
  w.fixed_str(field, POOL_NAME_WIDTH);
  // A given 0 is still written, making 20 bytes; no amount leaves 16.
  if (amount) w.u32(*amount);
  return w.take();
}

}  // namespace ks2::rules::mentor
