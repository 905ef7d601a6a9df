/*
 * Writes and reads the create and rename requests, passing both name fields through encode and
 * decode; each reader checks the length before it slices.
 */
#include "rules/charnames_wire.h"

#include "rules/charnames.h"

namespace ks2::rules::charnames {

namespace {

constexpr std::uint32_t CREATE_MARK = 1, CREATE_SENTINEL = 0xFFFFFFFFu;
// 8 + 15 puts the class at 23 and the gender at 24, the last byte of the 25 that read_create asks
// for.
constexpr std::size_t CREATE_CLASS_AT = CREATE_NAME_AT + CREATE_NAME_FIELD;

}  // namespace

core::Bytes create_body(const CreateRequest& create) {
  core::ByteWriter w;
  w.u32(CREATE_MARK).u32(CREATE_SENTINEL);
  // No closing NUL, so a 15-byte name fills the field.
  w.bytes(encode(create.name, CREATE_NAME_FIELD, false));
  w.u8(create.cls).u8(create.gender);
  w.zeros(CREATE_WRITTEN - CREATE_BODY);
  return w.take();
}

std::optional<CreateRequest> read_create(core::ByteView body) {
  if (body.size() < CREATE_BODY) return std::nullopt;
  return CreateRequest{decode(body.subspan(CREATE_NAME_AT, CREATE_NAME_FIELD)), body[CREATE_CLASS_AT],
                       body[CREATE_CLASS_AT + 1]};
}

core::Bytes rename_body(const RenameRequest& rename) {
  return encode(rename.name, RENAME_BODY, true);
}

std::optional<RenameRequest> read_rename(core::ByteView body) {
  if (body.size() < RENAME_BODY) return std::nullopt;
  return RenameRequest{decode(body.first(RENAME_BODY))};
}

}  // namespace ks2::rules::charnames
