// The pinned certificate file as any bytes: its PEM text gives the DER bytes and their
// fingerprint, or a plain error; never a crash or a read past the text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "client/net/tls.h"
#include "core/bytes.h"
#include "core/error.h"
#include "fuzz/check.h"
#include "fuzz/scratch.h"

namespace tls = ks2::client::net::tls;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto path = fuzz_scratch() / "tls" / "server.crt";
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  fuzz_put(path, bytes);
  try {
    const std::string fingerprint = tls::pinned_fingerprint(path);
    check(fingerprint.size() == 64);
    const std::string der = tls::pem_to_der(bytes);
    check(der.size() <= bytes.size());
    check(tls::fingerprint_of(ks2::core::as_bytes(der)) == fingerprint);
  } catch (const ks2::core::Error&) {
  }
  return 0;
}
