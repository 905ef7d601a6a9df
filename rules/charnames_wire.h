// The roster's requests that carry a character's name field, one struct, one writer and one
// reader each, so that the client that sends them and the server that serves them share one
// layout (the name field's coding is the name rules', rules/charnames.h).
//
//   0x03/0x0E CREATE  u32 1, u32 0xFFFFFFFF, the 15-byte name field (no closing NUL needed),
//                     u8 the class, u8 the gender, 11 zero bytes: 36 bytes written, the
//                     reader takes the first 25
//   0x03/0xCA RENAME  the 16-byte name field, closed by a NUL
//
// Every reader answers nothing for a body shorter than its `..._BODY`, ignores the bytes past
// it and never throws. The class and the gender are read as sent: the name rules judge them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "core/bytes.h"

namespace ks2::rules::charnames {

struct CreateRequest {
  std::string name;
  std::uint8_t cls = 0, gender = 0;
  friend bool operator==(const CreateRequest&, const CreateRequest&) = default;
};
inline constexpr std::size_t CREATE_NAME_AT = 8, CREATE_NAME_FIELD = 15, CREATE_BODY = 25;
inline constexpr std::size_t CREATE_WRITTEN = 36;
core::Bytes create_body(const CreateRequest& create);
std::optional<CreateRequest> read_create(core::ByteView body);

struct RenameRequest {
  std::string name;
  friend bool operator==(const RenameRequest&, const RenameRequest&) = default;
};
inline constexpr std::size_t RENAME_BODY = 16;
core::Bytes rename_body(const RenameRequest& rename);
std::optional<RenameRequest> read_rename(core::ByteView body);

}  // namespace ks2::rules::charnames
