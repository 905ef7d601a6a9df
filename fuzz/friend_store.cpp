// The friend store's reading of its file over arbitrary bytes: a document either fails its
// shape check (and would be kept aside) or gets its missing members and answers every
// look-up the rules make of it without a failure.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/error.h"
#include "core/json.h"
#include "fuzz/check.h"
#include "rules/friends/lists.h"
#include "rules/friends/store.h"

using namespace ks2;
namespace friends = rules::friends;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  core::Json doc;
  try {
    doc = core::parse_json(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const core::Error&) {
    return 0;
  }
  if (!friends::check_document(doc).empty()) return 0;
  friends::fill_defaults(doc);
  check(doc["next_mail"].is_number_integer());
  for (const auto& [owner, row] : friends::doc::table(std::as_const(doc), "links").items()) {
    const std::int64_t me = friends::id_of(core::Json(owner));
    for (const auto& [other, when] : row.items()) {
      const std::int64_t them = friends::id_of(core::Json(other));
      // A key written the store's own way ("7", not "07") is found again by its id.
      if (friends::key_of(me) == owner && friends::key_of(them) == other)
        check(friends::doc::relation(doc, me, them) != friends::NONE);
      (void)friends::doc::blocks(doc, them, me);
    }
  }
  return 0;
}
