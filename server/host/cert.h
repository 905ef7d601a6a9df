// Self-signed certificates for a QK server on this machine: made at run time with
// OpenSSL (an EC P-256 key, signed with SHA-256), never taken from the tree.
#pragma once

#include <filesystem>
#include <string>

#include "core/seam.h"

namespace ks2::host {

namespace fs = std::filesystem;

// A certificate and its private key.
struct Cert {
  std::string cert_pem;
  std::string key_pem;
  std::string der;
  std::string fingerprint;  // SHA-256 of `der`, 64 lower-case hexadecimal digits
  // Writes the certificate's PEM to dir/name and answers the path.
  KS2_TEST_SEAM fs::path write_pem(const fs::path& dir, const std::string& name = "server.crt") const;
};

// A fresh certificate for `common_name`. Validity is given in seconds relative to now
// (negative for the past), so an expired certificate is make_cert("localhost", -7200, -3600).
// Throws core::ValueError when OpenSSL fails.
Cert make_cert(const std::string& common_name = "localhost", long not_before_s = -3600,
               long not_after_s = 365L * 86400);

// The certificate and key of two PEM texts, checked to belong together. Throws
// core::ValueError ("not a PEM certificate", "not a PEM private key", "the key does not
// match the certificate").
Cert cert_from_pem(std::string cert_pem, std::string key_pem);

}  // namespace ks2::host
