// The client's side of the sealed connection: TLS 1.2 through OpenSSL, trusted by a pin.
//
// After the handshake the SHA-256 digest of the server's certificate (DER) is compared
// with the expected digest, and any difference refuses the connection. No certificate
// authority is consulted and the host name is not compared: the pin is the whole trust
// decision. The pin is the server entry's fingerprint, or, for an entry without one, the
// digest of the PEM file data/tls/server.crt beside the program.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "core/bytes.h"
#include "core/error.h"
#include "core/tls.h"

using SSL = struct ssl_st;
using SSL_CTX = struct ssl_ctx_st;

namespace ks2::client::net::tls {

namespace fs = std::filesystem;

// The server's certificate is not the pinned one. A connection error, so every handler
// of a failed connect catches it with the others.
KS2_DECLARE_ERROR(PinMismatch, core::ConnectionError);

struct SslDeleter {
  void operator()(SSL* ssl) const noexcept;
  void operator()(SSL_CTX* ctx) const noexcept;
};
using SslPtr = std::unique_ptr<SSL, SslDeleter>;
using SslCtxPtr = std::unique_ptr<SSL_CTX, SslDeleter>;

// Whether connections speak TLS. The environment variable KS2_TLS ("off", "0", "false" or
// "no", trimmed and case-folded) switches it off, in a development run only: a player
// build always speaks TLS.
bool enabled();

// The folder data/tls beside the program.
fs::path tls_dir();
// The pinned certificate file: KS2_TLS_CERT when set and not empty (development runs
// only), else tls_dir()/server.crt. Worked out afresh at each call.
fs::path cert_path();

// A certificate's fingerprint (SHA-256 of the DER bytes as 64 lower-case hexadecimal
// digits), the DER bytes of a PEM certificate, and the text of OpenSSL's last error are
// core's (core/tls.h), shared with the servers.
using core::tls::fingerprint_of;
using core::tls::last_error_text;
using core::tls::pem_to_der;

// The fingerprint of the certificate in a PEM file. A missing or unreadable file throws
// the file error (core::NotFoundError / core::IoError); bad contents core::ValueError.
std::string pinned_fingerprint(const fs::path& path = cert_path());

// A fresh client context: client role, no peer verification (the pin decides), exactly
// TLS 1.2, the library's default ciphers.
SslCtxPtr client_context();

// Performs the TLS handshake as the client on the connected, non-blocking TCP socket `fd`
// and checks the pin, all before `deadline`. `host` goes out as the server name (SNI).
// `fingerprint` is the server entry's pin; when it is absent or empty the pin is the
// digest of `pem_path`, read before any TLS byte is sent. Turns TCP no-delay on (a
// failure there is ignored). Answers the TLS connection, which owns nothing of `fd`.
// Throws PinMismatch ("server certificate mismatch: <got16>... is not the pinned
// <want16>..."), core::ConnectionError for a failed or timed-out handshake, and the
// errors of pinned_fingerprint. When `cancel` turns true the handshake stops with
// core::ConnectionError("connect cancelled").
SslPtr wrap_client(int fd, const std::string& host, const std::optional<std::string>& fingerprint,
                   std::chrono::steady_clock::time_point deadline, const fs::path& pem_path = cert_path(),
                   const std::atomic<bool>* cancel = nullptr);

// Waits for `events` on `fd` until `deadline`, in short slices so that `cancel` is seen.
// Answers true when the socket is ready, false at the deadline; throws
// core::ConnectionError("connect cancelled") when cancelled.
bool wait_fd(int fd, short events, std::chrono::steady_clock::time_point deadline,
             const std::atomic<bool>* cancel);

}  // namespace ks2::client::net::tls
