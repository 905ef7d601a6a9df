// Pet names: the name limits, the one rule for a nickname (checked by the pet window's
// rename box before sending and by the character store before storing), the rename
// request 0x05/0x27 and the restoring of names stored under an older, shorter cap.
//
// A name field on the wire is NAME_FIELD bytes: the name as ASCII with every other
// character written as one '?', cut to NAME_LIMIT bytes, NUL-filled.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/bytes.h"
#include "core/json.h"
#include "proto/messages.h"
#include "rules/pets/pets.h"

namespace ks2::rules::pets {

inline constexpr std::size_t NAME_FIELD = 16;
inline constexpr Int OLD_NAME_LIMIT = 13;
inline constexpr Int NICK_MIN = 3;
// The numbers are the protocol's (proto/messages.def).
using proto::SUB_PET_RENAME;
inline constexpr std::uint32_t ACTION_RENAME = 11;
// "A pet's name is 3 to 15 English letters or digits, starting with a letter; ..."
extern const std::string NICK_SHAPE_LINE;

// The first `limit` characters of a text (a name cut to its cap).
std::string first_chars(std::string_view text, Int limit);

// The wire's name field of a name.
std::array<std::uint8_t, NAME_FIELD> name_field(std::string_view name);

// Why `name` cannot be a pet's nickname, or nothing when it can; the species' own name
// cut to NAME_LIMIT is always allowed (`species_named` empty: no name is exempt).
std::optional<std::string> nickname_refusal(std::string_view name, std::string_view species_named = {});

// The rename request body: the pet's uid (u32) and the name field. Throws
// core::ValueError for a uid outside 0..2^32-1.
core::Bytes rename_body(Int uid, std::string_view name);
// The (uid, name) of a rename request; nothing for a body under 20 bytes. A name field
// with a byte of 0x80 or more before its first NUL gives the name U+FFFD.
std::optional<std::pair<std::uint32_t, std::string>> parse_rename(core::ByteView body);

// Gives a pet stored with its species' name cut at OLD_NAME_LIMIT its name cut at
// NAME_LIMIT; whether the record's name was rewritten. A pet named by its owner, of an
// unknown species, or not a record is left as it is.
bool restore_name(Json& pet);

}  // namespace ks2::rules::pets
