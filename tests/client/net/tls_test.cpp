/*
 * Checks the client's TLS settings: whether TLS is on, where the server certificate lies, how its
 * fingerprint is taken, and which protocol version the client context offers. The on/off switch
 * and the certificate path depend on both the build kind, set through the paths test hook, and
 * environment variables, which count only when the build is not a player build. The fingerprint
 * tests write small PEM files to a temporary folder and compare the result with that of a freshly
 * made certificate.
 */
#include "client/net/tls.h"

#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include "client/platform/paths.h"
#include "core/error.h"
#include "tests/support/qk_server.h"
#include "tests/support/temp_dir.h"

namespace ks2::client::net::tls {
namespace {

using test::ScopedEnv;
using test::TempDir;

// The paths override is shared state, so it is undone after each test; otherwise a player build
// set here would carry over into the next test.
class TlsModule : public ::testing::Test {
 protected:
  void TearDown() override { paths::testing::reset(); }
};

TEST_F(TlsModule, EnvironmentSwitchesTlsOffInDevelopmentRunsOnly) {
  struct Case {
    std::optional<std::string> value;
    bool on;
  };
  // The value is trimmed and compared without regard to case, so " OFF " and "No\n" switch TLS
  // off. An unknown word such as "disable", or an empty value, leaves it on.
  const Case cases[] = {
      {std::nullopt, true}, {" OFF ", false},  {"0", false}, {"false", false}, {"no", false},
      {"No\n", false},      {"disable", true}, {"1", true},  {"", true},       {"on", true},
  };
  paths::testing::set({.player_build = false});
  for (const Case& c : cases) {
    ScopedEnv env("KS2_TLS", c.value);
    EXPECT_EQ(enabled(), c.on) << (c.value ? *c.value : "<unset>");
  }
  // A player build always speaks TLS.
  paths::testing::set({.player_build = true});
  ScopedEnv env("KS2_TLS", "off");
  EXPECT_TRUE(enabled());
}

TEST_F(TlsModule, CertificatePathFollowsTheEnvironmentInDevelopmentRunsOnly) {
  TempDir dir;
  paths::testing::set({.player_build = false, .repo = dir.path()});
  {
    // An empty variable counts as unset, so the path falls back to the one under the repository.
    ScopedEnv env("KS2_TLS_CERT", "");
    EXPECT_EQ(cert_path(), dir / "data" / "tls" / "server.crt");
  }
  {
    ScopedEnv env("KS2_TLS_CERT", "/elsewhere/my.crt");
    EXPECT_EQ(cert_path(), fs::path("/elsewhere/my.crt"));
    // The variable is still set at this point. A player build ignores it and looks beside its
    // executable.
    paths::testing::set({.player_build = true, .executable = dir / "Bin" / "ks2"});
    EXPECT_EQ(cert_path(), dir / "Bin" / "data" / "tls" / "server.crt");
  }
}

TEST_F(TlsModule, PinnedFingerprintReadsThePemFile) {
  TempDir dir;
  const test::TestCert cert = test::make_cert();
  EXPECT_EQ(cert.fingerprint.size(), 64u);
  EXPECT_EQ(pinned_fingerprint(cert.write_pem(dir.path())), cert.fingerprint);
  // Hashing the DER bytes directly gives the same result as reading the PEM file, so the
  // fingerprint covers the decoded certificate and line ends in the text cannot change it.
  EXPECT_EQ(fingerprint_of(core::as_bytes(cert.der)), cert.fingerprint);

  // Windows line ends and trailing blank lines are fine.
  std::string crlf;
  for (char c : cert.cert_pem) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  EXPECT_EQ(pinned_fingerprint(dir.write("crlf.crt", crlf + "\n\n  ")), cert.fingerprint);

  // A missing file and a malformed one raise different errors, so a caller can tell them apart.
  EXPECT_THROW(pinned_fingerprint(dir / "missing.crt"), core::NotFoundError);
  const std::string bad[] = {
      "",
      " " + cert.cert_pem,               // the header must open the file
      cert.cert_pem + "trailing words",  // the footer must close it
      "-----BEGIN CERTIFICATE-----\n@@@@\n-----END CERTIFICATE-----\n",
      cert.key_pem,
      "-----BEGIN CERTIFICATE-----\n\xc3\xa9\n-----END CERTIFICATE-----\n",  // not ASCII
  };
  for (const std::string& text : bad) {
    EXPECT_THROW(pinned_fingerprint(dir.write("bad.crt", text)), core::ValueError) << text;
  }
}

TEST_F(TlsModule, ClientContextOffersExactlyTls12) {
  SslCtxPtr ctx = client_context();
  ASSERT_TRUE(ctx);
  // Minimum and maximum are both pinned to 1.2, so neither older versions nor TLS 1.3 can be
  // negotiated.
  EXPECT_EQ(SSL_CTX_get_min_proto_version(ctx.get()), TLS1_2_VERSION);
  EXPECT_EQ(SSL_CTX_get_max_proto_version(ctx.get()), TLS1_2_VERSION);
}

}  // namespace
}  // namespace ks2::client::net::tls
