// The pieces of the sealed connection that need no socket and no TLS session, shared by
// the client's side (client/net/tls.h) and the servers' (tools/qkserve): a certificate's
// fingerprint, a PEM certificate's DER bytes, and the text of OpenSSL's last error.
#pragma once

#include <string>
#include <string_view>

#include "core/bytes.h"

namespace ks2::core::tls {

// SHA-256 of the DER bytes as 64 lower-case hexadecimal digits.
std::string fingerprint_of(core::ByteView der);
// The DER bytes of the one certificate of PEM text. Throws core::ValueError when the text
// is not ASCII or not a PEM certificate.
std::string pem_to_der(std::string_view pem);
// The text of the most recent OpenSSL error (and clears the error queue), or `fallback`.
std::string last_error_text(const std::string& fallback);

}  // namespace ks2::core::tls
