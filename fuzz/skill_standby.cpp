// The installation's skills.json as the client reads it for the stand-by rows and kinds
// of skills that no table of the server holds: any bytes give rows or nothing, and every
// row carries a level of 1 and a name that is UTF-8 text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "client/net/session/consts.h"
#include "client/net/skill_tables.h"
#include "core/text.h"
#include "fuzz/check.h"
#include "fuzz/scratch.h"

namespace session = ks2::client::net::session;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_scratch();
  fuzz_put(session::skills_path(), std::string_view(reinterpret_cast<const char*>(data), size));
  session::testing::reset_stand_by();
  for (std::uint32_t id : {0u, 1u, 2u, 10u, 12u, 100u, 4294967295u}) {
    if (const auto row = session::catalog_skill_row(id)) {
      check(row->id == id && row->level == 1);
      check(ks2::core::text::valid_utf8(row->name));
    }
    (void)session::catalog_skill_kind(id);
  }
  (void)session::catalog_skill_kind(-1);
  return 0;
}
