/*
 * Makes a self-signed certificate or loads an existing pair from PEM, both ending in the same
 * Cert. The fingerprint is taken from the DER bytes, so it does not depend on how the PEM text is
 * laid out. Failures that are checked go through one helper that throws with OpenSSL's error text.
 */
#include "server/host/cert.h"

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>

#include <memory>

#include "core/bytes.h"
#include "core/error.h"
#include "core/files.h"
#include "core/tls.h"
#include "server/host/openssl.h"

namespace ks2::host {

namespace {

namespace tls = core::tls;

using namespace detail;

[[noreturn]] void fail(const std::string& what) {
  throw core::ValueError(what + ": " + tls::last_error_text("OpenSSL error"));
}

// The BIO keeps ownership of the bytes, so they are copied out by length before it is freed.
std::string bio_text(BIO* bio) {
  char* data = nullptr;
  const long len = BIO_get_mem_data(bio, &data);
  return std::string(data, static_cast<std::size_t>(len));
}

std::string der_of(X509* x) {
  // A null pointer makes i2d_X509 allocate the buffer itself, which is why OPENSSL_free must
  // release it.
  unsigned char* der = nullptr;
  const int len = i2d_X509(x, &der);
  if (len <= 0) fail("i2d_X509");
  std::string out(reinterpret_cast<char*>(der), static_cast<std::size_t>(len));
  OPENSSL_free(der);
  return out;
}

}  // namespace

namespace detail {

// The BIO reads straight from `text` without copying, so the string must outlive it unchanged.
BioPtr memory(const std::string& text) {
  return BioPtr(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
}

}  // namespace detail

Cert make_cert(const std::string& common_name, long not_before_s, long not_after_s) {
  PkeyPtr key(EVP_EC_gen("P-256"));
  if (!key) fail("EC key");
  X509Ptr x(X509_new());
  if (!x) fail("X509_new");
  // The version field counts from zero: 2 means X.509 v3.
  X509_set_version(x.get(), 2);
  unsigned char serial[8];
  if (RAND_bytes(serial, sizeof serial) != 1) fail("RAND_bytes");
  // Clearing the top bit keeps the serial below 2^63, so its DER integer needs no extra leading
  // zero byte; 0xff becomes 0x7f.
  serial[0] &= 0x7f;
  BnPtr bn(BN_bin2bn(serial, sizeof serial, nullptr));
  if (!bn || !BN_to_ASN1_INTEGER(bn.get(), X509_get_serialNumber(x.get()))) fail("serial number");
  X509_gmtime_adj(X509_getm_notBefore(x.get()), not_before_s);
  X509_gmtime_adj(X509_getm_notAfter(x.get()), not_after_s);
  X509_NAME* name = X509_get_subject_name(x.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(common_name.c_str()), -1, -1, 0);
  // Issuer equal to subject, with the signature made by the certificate's own key, makes it
  // self-signed.
  X509_set_issuer_name(x.get(), name);
  X509_set_pubkey(x.get(), key.get());
  // Signing comes after every field is set, because the signature covers them all. X509_sign
  // returns the signature's size, so 0 is failure.
  if (X509_sign(x.get(), key.get(), EVP_sha256()) == 0) fail("X509_sign");

  Cert out;
  BioPtr cb(BIO_new(BIO_s_mem()));
  PEM_write_bio_X509(cb.get(), x.get());
  out.cert_pem = bio_text(cb.get());
  BioPtr kb(BIO_new(BIO_s_mem()));
  PEM_write_bio_PrivateKey(kb.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr);
  out.key_pem = bio_text(kb.get());
  out.der = der_of(x.get());
  out.fingerprint = tls::fingerprint_of(core::as_bytes(out.der));
  return out;
}

Cert cert_from_pem(std::string cert_pem, std::string key_pem) {
  BioPtr cb = memory(cert_pem);
  X509Ptr x(PEM_read_bio_X509(cb.get(), nullptr, nullptr, nullptr));
  if (!x) fail("not a PEM certificate");
  BioPtr kb = memory(key_pem);
  PkeyPtr key(PEM_read_bio_PrivateKey(kb.get(), nullptr, nullptr, nullptr));
  if (!key) fail("not a PEM private key");
  if (X509_check_private_key(x.get(), key.get()) != 1) fail("the key does not match the certificate");
  Cert out;
  out.der = der_of(x.get());
  out.fingerprint = tls::fingerprint_of(core::as_bytes(out.der));
  // Moved only after both parses, since the BIOs read from these strings.
  out.cert_pem = std::move(cert_pem);
  out.key_pem = std::move(key_pem);
  return out;
}

fs::path Cert::write_pem(const fs::path& dir, const std::string& name) const {
  fs::path p = dir / name;
  // Only the certificate is written; the private key stays in key_pem.
  core::write_atomic(p, cert_pem, {.sync = false});
  return p;
}

}  // namespace ks2::host
