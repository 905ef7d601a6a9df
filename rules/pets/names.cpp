/*
 * Cuts, checks, encodes and repairs pet names. Lengths are counted in code points, through to_u32,
 * while the wire field is a fixed run of single bytes. A rename is built by rename_body and read
 * back by parse_rename, which does not judge the name; nickname_refusal does that as a separate
 * step. restore_name stands apart and rewrites a stored record in place by comparing it with the
 * species table.
 */
#include "rules/pets/names.h"

#include <algorithm>

#include "core/error.h"
#include "core/text.h"
#include "rules/charnames.h"
#include "rules/common/table_value.h"

namespace ks2::rules::pets {

namespace {

std::string text_field(const Json& pet, const char* key) {
  auto it = pet.find(key);
  if (it == pet.end() || it->is_null()) return {};
  if (it->is_string()) return it->get<std::string>();
  return core::dump_json(*it, {.indent = -1, .ascii = false});
}

}  // namespace

std::string first_chars(std::string_view text, Int limit) {
  const std::u32string chars = core::text::to_u32(text);
  // Counting code points rather than bytes keeps the cut from splitting a multi-byte character.
  if (static_cast<Int>(chars.size()) <= limit) return std::string(text);
  std::string out;
  for (std::size_t i = 0; i < static_cast<std::size_t>(limit); ++i)
    out += core::text::from_code_point(chars[i]);
  return out;
}

const std::string NICK_SHAPE_LINE =
    "A pet's name is " + std::to_string(NICK_MIN) + " to " + std::to_string(NAME_LIMIT) +
    " English letters or digits, starting with a letter; a - _ or single space may "
    "stand between them.";

std::array<std::uint8_t, NAME_FIELD> name_field(std::string_view name) {
  std::array<std::uint8_t, NAME_FIELD> out{};
  const std::u32string chars = core::text::to_u32(name);
  // Stopping at 15 characters leaves the sixteenth byte zero, so the field ends in a NUL even for
  // a name of full length.
  for (std::size_t i = 0; i < chars.size() && i < static_cast<std::size_t>(NAME_LIMIT); ++i) {
    out[i] = chars[i] < 0x80 ? static_cast<std::uint8_t>(chars[i]) : static_cast<std::uint8_t>('?');
  }
  return out;
}

std::optional<std::string> nickname_refusal(std::string_view name, std::string_view species_named) {
  // This comes before the shape test, because a species' own name may hold characters or a length
  // that the nickname rule refuses.
  if (!species_named.empty() && name == first_chars(species_named, NAME_LIMIT)) return std::nullopt;
  const std::u32string chars = core::text::to_u32(name);
  const bool ascii = std::all_of(chars.begin(), chars.end(), [](char32_t c) { return c < 0x80; });
  const auto n = static_cast<Int>(chars.size());
  if (!ascii || n < NICK_MIN || n > NAME_LIMIT) return NICK_SHAPE_LINE;
  std::optional<std::string> why = charnames::refusal(name);
  // The shared character-name rule words its shape refusal for characters, so the pet's line
  // replaces it; its other refusals pass through unchanged.
  if (why && *why == charnames::SHAPE_LINE) return NICK_SHAPE_LINE;
  return why;
}

core::Bytes rename_body(Int uid, std::string_view name) {
  const std::uint32_t id = core::checked_u32(uid, "pet uid");
  const auto field = name_field(name);
  core::ByteWriter w;
  w.u32(id).bytes(core::ByteView(field.data(), field.size()));
  return w.take();
}

std::optional<std::pair<std::uint32_t, std::string>> parse_rename(core::ByteView body) {
  if (body.size() < 4 + NAME_FIELD) return std::nullopt;
  const std::uint32_t uid = core::load_u32(body.data());
  std::string raw;
  for (std::size_t i = 4; i < 4 + NAME_FIELD && body[i] != 0; ++i) raw += static_cast<char>(body[i]);
  const bool ascii =
      std::all_of(raw.begin(), raw.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  return std::pair{uid, ascii ? raw : std::string("\xEF\xBF\xBD")};
}

bool restore_name(Json& pet) {
  if (!pet.is_object()) return false;
  if (auto nick = pet.find("nick"); nick != pet.end() && core::truthy(*nick)) return false;
  Int species_id = 0;
  if (auto s = pet.find("species"); s != pet.end() && core::truthy(*s)) {
    species_id = table_value::integer_part(*s, {.booleans = true}).value_or(0);
  }
  const auto entry = species(species_id);
  if (!entry) return false;
  const std::string full = entry->is_object() ? text_field(*entry, "name") : std::string();
  const std::string stored = text_field(pet, "name");
  const std::string want = first_chars(full, NAME_LIMIT);
  // A name of 13 characters or fewer was never cut. For a 20-character species name, a stored text
  // equal to its first 13 characters becomes the first 15; another text is left alone, and a
  // second call finds `stored == want` and changes nothing.
  if (static_cast<Int>(core::text::to_u32(full).size()) <= OLD_NAME_LIMIT || stored == want ||
      stored != first_chars(full, OLD_NAME_LIMIT)) {
    return false;
  }
  pet["name"] = want;
  return true;
}

}  // namespace ks2::rules::pets
