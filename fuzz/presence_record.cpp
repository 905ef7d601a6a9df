// The presence record (0x03/0x50) from any bytes: nothing under 64 bytes, a record
// otherwise whose tail fields are set only when the body holds them whole; the texts are
// valid UTF-8 whatever the bytes.
#include <cstddef>
#include <cstdint>

#include "client/net/session/social.h"
#include "core/text.h"
#include "fuzz/check.h"

using namespace ks2::client::net::session;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto p = parse_presence({data, size});
  check(!p == (size < PRESENCE_RECORD));
  if (!p) return 0;
  if (size < 68) check(p->skill_total == 0);
  if (size < 96) check(p->pet_file == 0 && p->pet_reborn == 0);
  if (size < 156) check(p->shop.empty());
  check(p->x >= 0 && p->y >= 0);
  for (const auto* text : {&p->name, &p->guild, &p->pet_name, &p->spouse, &p->shop})
    check(ks2::core::text::valid_utf8(*text));
  (void)p->war_team();
  return 0;
}
