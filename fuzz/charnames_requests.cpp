// The roster's requests with a name field (rules/charnames_wire.h) over arbitrary bytes: their
// readers never throw and read nothing under a request's body and something from any body
// that long; a name of plain letters writes again into a body that reads the same.
#include <algorithm>
#include <cstdint>
#include <string>

#include "core/bytes.h"
#include "fuzz/check.h"
#include "rules/charnames_wire.h"

using namespace ks2;
namespace cn = rules::charnames;

namespace {

bool plain(const std::string& name) {
  return std::ranges::all_of(name, [](char c) { return c >= 'A' && c <= 'z'; });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const core::ByteView body(data, size);
  const auto made = cn::read_create(body);
  check(!made == (size < cn::CREATE_BODY));
  if (made && plain(made->name)) {
    const core::Bytes again = cn::create_body(*made);
    check(again.size() == cn::CREATE_WRITTEN && cn::read_create(core::ByteView(again)) == made);
  }
  const auto renamed = cn::read_rename(body);
  check(!renamed == (size < cn::RENAME_BODY));
  if (renamed && plain(renamed->name) && renamed->name.size() < cn::RENAME_BODY) {
    const core::Bytes again = cn::rename_body(*renamed);
    check(again.size() == cn::RENAME_BODY && cn::read_rename(core::ByteView(again)) == renamed);
  }
  return 0;
}
