/*
 * Writes and reads the duel notice body field by field, so a change of layout has to be made in
 * both functions.
 */
#include "rules/pvp/wire.h"

#include "rules/charnames.h"

namespace ks2::rules::pvp {

core::Bytes notice_body(const Notice& notice) {
  core::ByteWriter w;
  w.u32(notice.code).u32(notice.value);
  w.bytes(core::ByteView(charnames::encode(notice.name, NOTICE_BODY - NOTICE_HEAD, false)));
  return w.take();
}

std::optional<Notice> read_notice(core::ByteView body) {
  if (body.size() < NOTICE_HEAD) return std::nullopt;
  Notice out;
  out.code = core::load_u32(body.data());
  out.value = core::load_u32(body.data() + 4);
  // A body of 8 to 23 bytes still gives its code and value, with the name left empty.
  if (body.size() >= NOTICE_BODY)
    out.name = charnames::decode(body.subspan(NOTICE_HEAD, NOTICE_BODY - NOTICE_HEAD));
  return out;
}

}  // namespace ks2::rules::pvp
