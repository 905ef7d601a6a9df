// The account requests' readers (rules/account/wire.h) over arbitrary bytes: they never
// throw; what they read is valid UTF-8, and, for a body of ASCII alone, writes again into a
// body that reads the same.
#include <algorithm>
#include <cstdint>

#include "core/bytes.h"
#include "core/text.h"
#include "fuzz/check.h"
#include "rules/account/wire.h"

using namespace ks2;
namespace aw = rules::account;

namespace {

bool ascii(core::ByteView body) {
  return std::ranges::all_of(body, [](std::uint8_t b) { return b < 0x80; });
}

template <class T>
void holds(const std::optional<T>& got, core::ByteView body, core::Bytes (*write)(const T&),
           std::optional<T> (*read)(core::ByteView)) {
  if (!got) return;
  if (ascii(body)) check(read(core::ByteView(write(*got))) == got);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const core::ByteView body(data, size);
  const auto login = aw::read_login_request(body);
  if (login) {
    for (const std::string* s :
         {&login->account, &login->secret, &login->version, &login->language, &login->device})
      check(core::text::valid_utf8(*s));
  }
  holds(login, body, aw::login_request_body, aw::read_login_request);
  holds(aw::read_register_request(body), body, aw::register_request_body, aw::read_register_request);
  holds(aw::read_verify_request(body), body, aw::verify_request_body, aw::read_verify_request);
  holds(aw::read_code_ask(body), body, aw::code_ask_body, aw::read_code_ask);
  holds(aw::read_reset_request(body), body, aw::reset_request_body, aw::read_reset_request);
  return 0;
}
