/*
 * Turns stored characters into the rows a client lists, and guards the two changes a player may
 * ask of that list. Listing tolerates bad records: what cannot be shown is skipped, and odd
 * numbers are forced into range. Creating and deleting run their checks first and then hand over
 * to create_character and delete_player, so a refusal here changes nothing.
 */
#include "server/accounts/character/roster.h"

#include <algorithm>

#include "core/log.h"
#include "proto/records.h"
#include "rules/charnames.h"
#include "server/accounts/character/lifecycle.h"
#include "server/accounts/store/record.h"

namespace ks2::server::accounts {

namespace {

// A stored whole number held to 0..cap; `fallback` when it does not read.
std::int64_t held(const Json& record, std::string_view key, std::int64_t fallback, std::int64_t cap) {
  try {
    // A number out of range is clamped, while one that int_field throws on gives the fallback as
    // passed, unclamped.
    return std::clamp<std::int64_t>(int_field(record, key, fallback), 0, cap);
  } catch (const std::exception&) {
    return fallback;
  }
}

constexpr std::int64_t CLASSES = 4, GENDERS = 2;

}  // namespace

core::Bytes roster_body(CharacterStore& store, std::string_view identity_hex) {
  ensure_gm_character(store, identity_hex);
  const Json roster = store.characters_for(identity_hex);
  core::ByteWriter rows;
  std::uint32_t count = 0;
  for (const Json& rec : roster) {
    if (!rec.is_object()) continue;
    const std::int64_t id = held(rec, "id", 0, 0xFFFFFFFF);
    const Json* name = field(rec, "name");
    if (id == 0 || !name || !name->is_string()) continue;
    // The clamp comes before the remainder, so a negative class becomes 0 and the result stays
    // within 0..3; a stored 6 becomes 2.
    const auto cls = static_cast<std::uint8_t>(held(rec, "class", 0, 255) % CLASSES);
    const auto gender = static_cast<std::uint8_t>(held(rec, "gender", 0, 255) % GENDERS);
    const auto level = static_cast<std::uint16_t>(std::max<std::int64_t>(1, held(rec, "level", 1, 0xFFFF)));
    rows.u32(static_cast<std::uint32_t>(id))
        .bytes(rules::charnames::encode(name->get<std::string>(), proto::CHAR_NAME_FIELD, false));
    rows.zeros(3).u8(cls).u8(gender).u16(level).u8(0);
    // One code for each class and gender pair, from 1 to 8: class 0 with gender 0 gives 1, class 3
    // with gender 1 gives 8.
    rows.u8(static_cast<std::uint8_t>(cls * 2 + gender + 1)).zeros(3);
    ++count;
  }
  // The count leads the body but is known only after the skips, which is why the rows are built
  // apart.
  core::ByteWriter w;
  w.u32(count).bytes(rows.take());
  return w.take();
}

Created create_from_roster(CharacterStore& store, std::string_view identity_hex, std::string_view name,
                           std::int64_t class_byte, std::int64_t gender_byte) {
  if (class_byte < 0 || class_byte >= CLASSES || gender_byte < 0 || gender_byte >= GENDERS)
    return {std::nullopt, std::string(rules::charnames::NOT_ALLOWED_LINE)};
  if (auto why = new_name_refusal(store, name)) return {std::nullopt, *why};
  // Every stored entry counts towards the room, even one the list would skip.
  if (store.characters_for(identity_hex).size() >= ROSTER_ROWS)
    return {std::nullopt, std::string(ROSTER_FULL_LINE)};
  return {create_character(store, identity_hex, name, class_byte, gender_byte), {}};
}

bool may_delete(const Json& record) {
  // Only a stored boolean true frees a character; a 1 or the text "true" does not.
  const Json* spare = field(record, SPARE_FIELD);
  return spare && spare->is_boolean() && spare->get<bool>();
}

std::optional<Json> delete_by_player(CharacterStore& store, const NameCopies& copies,
                                     std::string_view identity_hex, std::int64_t char_id) {
  const Json* c = store.record(identity_hex, char_id);
  if (!c || !may_delete(*c)) return std::nullopt;
  return delete_player(store, copies, identity_hex, char_id);
}

}  // namespace ks2::server::accounts
