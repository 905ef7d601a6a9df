/*
 * Unwraps a PEM certificate to its DER bytes, hashes DER bytes into a fingerprint and turns
 * OpenSSL's queued errors into text. PEM text goes through pem_to_der before fingerprint_of, which
 * hashes the bytes exactly as given.
 */
#include "core/tls.h"

#include <openssl/err.h>
#include <openssl/evp.h>

#include "core/crypto.h"
#include "core/error.h"
#include "core/text.h"

namespace ks2::core::tls {

namespace {

constexpr std::string_view PEM_HEADER = "-----BEGIN CERTIFICATE-----";
constexpr std::string_view PEM_FOOTER = "-----END CERTIFICATE-----";

}  // namespace

std::string fingerprint_of(core::ByteView der) {
  return core::crypto::sha256_hex(core::as_chars(der));
}

std::string pem_to_der(std::string_view pem) {
  for (unsigned char c : pem) {
    if (c >= 0x80) throw core::ValueError("certificate file is not ASCII text");
  }
  const std::string trimmed = core::text::strip(pem);
  // The header must open the raw text, while white space may follow the footer. The size test
  // refuses a header and footer that share their dashes and keeps the length below from wrapping.
  if (!pem.starts_with(PEM_HEADER) || !std::string_view(trimmed).ends_with(PEM_FOOTER) ||
      trimmed.size() < PEM_HEADER.size() + PEM_FOOTER.size()) {
    throw core::ValueError("certificate file is not a PEM certificate");
  }
  std::string b64;
  for (char c : std::string_view(trimmed).substr(PEM_HEADER.size(),
                                                 trimmed.size() - PEM_HEADER.size() - PEM_FOOTER.size())) {
    if (c == '\r' || c == '\n' || c == ' ' || c == '\t') continue;
    b64 += c;
  }
  if (b64.empty() || b64.size() % 4 != 0) throw core::ValueError("certificate file is not a PEM certificate");
  // Four Base64 characters decode to three bytes, padding included, so this is the full size
  // EVP_DecodeBlock writes.
  std::string der(b64.size() / 4 * 3, '\0');
  const int n =
      EVP_DecodeBlock(reinterpret_cast<unsigned char*>(der.data()),
                      reinterpret_cast<const unsigned char*>(b64.data()), static_cast<int>(b64.size()));
  if (n < 0) throw core::ValueError("certificate file is not a PEM certificate");
  // EVP_DecodeBlock counts the padding as zero bytes; drop them.
  std::size_t len = static_cast<std::size_t>(n);
  // "QQ==" decodes to three bytes, of which one is kept. The longer ending is tested first because
  // it also ends with "=".
  if (b64.ends_with("==")) {
    len -= 2;
  } else if (b64.ends_with("=")) {
    len -= 1;
  }
  der.resize(len);
  return der;
}

std::string last_error_text(const std::string& fallback) {
  unsigned long code = ERR_get_error();
  // Empties the thread's queue so that leftovers are not reported for a later failure.
  ERR_clear_error();
  if (code == 0) return fallback;
  char buf[256];
  ERR_error_string_n(code, buf, sizeof buf);
  return buf;
}

}  // namespace ks2::core::tls
