/*
 * Drives QKClient over loopback TCP against scripted servers and checks what a caller can observe:
 * connect outcomes, received frames, error texts, log lines and queue limits. A test first scripts
 * the server, then starts an attempt with begin_connect and waits for its outcome through
 * poll_connect, or uses the blocking connect, which throws on failure. After that it exchanges
 * frames with send and poll. The waiting helpers poll against a deadline, so a lost event shows up
 * as a failed expectation, not a hang. Environment variables choose between TLS and plain TCP and
 * name the PEM file used as a pin, so they are set before the client connects.
 */
#include "client/net/qkclient.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "client/net/servers.h"
#include "client/net/tls.h"
#include "client/platform/paths.h"
#include "core/error.h"
#include "tests/support/deaf_listener.h"
#include "tests/support/qk_server.h"
#include "tests/support/temp_dir.h"

namespace ks2::client::net {
namespace {

using namespace std::chrono_literals;
using core::Bytes;
using test::LogCapture;
using test::QkScript;
using test::QkServer;
using test::QkTransport;
using test::ScopedEnv;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// The predicate runs before the clock is read, so it is tried at least once even with a zero
// timeout. It may run many times, and callers rely on that by putting work with side effects
// inside it, such as draining a queue.
template <class Pred>
bool eventually(Pred pred, std::chrono::milliseconds timeout = 10s) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

// The outcome of a background attempt, waiting for it to be reported.
std::optional<bool> settle(QKClient& c, std::chrono::milliseconds timeout = 10s) {
  // Each try overwrites r, and has_value() ends the wait, so a reported failure (false) stops it
  // just as a success does. A timeout leaves nullopt, which equals neither true nor false and
  // therefore fails both kinds of expectation. The report is used up here: a later poll_connect
  // returns nullopt.
  std::optional<bool> r;
  eventually([&] { return (r = c.poll_connect()).has_value(); }, timeout);
  return r;
}

// Frames polled until `n` have come (or the time is up).
std::vector<QKFrame> collect(QKClient& c, std::size_t n, std::chrono::milliseconds timeout = 10s) {
  // One poll can hand over several frames, so the result may hold more than n, and on a timeout it
  // holds fewer. Callers therefore check the size before they index into it.
  std::vector<QKFrame> got;
  eventually(
      [&] {
        for (auto& f : c.poll()) got.push_back(std::move(f));
        return got.size() >= n;
      },
      timeout);
  return got;
}

Bytes concat(const std::vector<Bytes>& parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A loopback port on which nothing listens.
int free_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // Zero initialisation leaves sin_port at 0, which asks the system to pick an unused port;
  // getsockname then reads back the one chosen. listen is never called and the socket is closed
  // before returning, so a connect to that port is refused.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
    ADD_FAILURE() << "cannot bind a loopback port";
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

class Transport : public ::testing::Test {
 protected:
  void SetUp() override { paths::testing::set({.player_build = false}); }
  void TearDown() override { paths::testing::reset(); }
  // With no value for either variable, settings in the developer's shell cannot switch TLS off or
  // supply a pin. A test that needs a value declares its own ScopedEnv in its body, and that local
  // is destroyed before these members.
  ScopedEnv tls_{"KS2_TLS", std::nullopt};
  ScopedEnv cert_{"KS2_TLS_CERT", std::nullopt};
};

TEST_F(Transport, ConnectsSendsAndReceivesOverTls) {
  QkServer server;
  server.add(
      QkScript().expect_frame(0x00, 0x02).send_frame(0x00, 0x03, Bytes{1, 2}).expect_frame(0x03, 0x07));
  QKClient client("127.0.0.1", server.port(), server.cert().fingerprint);
  EXPECT_FALSE(client.connected());
  client.begin_connect();
  EXPECT_TRUE(client.connecting());
  EXPECT_EQ(client.poll_connect(), std::nullopt);
  ASSERT_EQ(settle(client), true) << client.error().value_or("");
  EXPECT_TRUE(client.connected());
  EXPECT_FALSE(client.connecting());
  EXPECT_EQ(client.poll_connect(), std::nullopt);  // reported once

  client.send(build(0x00, 0x02));
  const auto got = collect(client, 1);
  ASSERT_EQ(got.size(), 1u);
  // The constructor takes the two codes in the opposite order to send_frame: the script sent
  // opcode 0x00 with subop 0x03, and here 0x03 comes first.
  EXPECT_EQ(got[0], QKFrame(SERVER_ACK, 0x03, 0x00, Bytes{1, 2}));
  client.send(build(0x03, 0x07));
  // The server has to finish its last expect_frame before its failures are read; otherwise the
  // list could be empty only because the script had not got that far.
  EXPECT_TRUE(server.wait_scripts(1));
  EXPECT_THAT(server.failures(), IsEmpty());
  EXPECT_TRUE(client.poll().empty());
}

TEST_F(Transport, PinComesFromTheServerEntryOrThePemFile) {
  test::TempDir dir;
  QkServer server;
  // Each call of run below opens a connection of its own and uses up one script, hence three.
  for (int i = 0; i < 3; ++i) server.add(QkScript().expect_frame(1, 1).send_frame(1, 2));
  const auto run = [&](std::optional<std::string> fingerprint) {
    QKClient client("127.0.0.1", server.port(), fingerprint);
    client.begin_connect();
    EXPECT_EQ(settle(client), true) << client.error().value_or("");
    client.send(build(1, 1));
    EXPECT_EQ(collect(client, 1).size(), 1u);
  };
  // An upper-case fingerprint matches; with a fingerprint the PEM file is not read.
  {
    // Reading this path would fail the connect, so a successful run shows that the fingerprint
    // alone was used.
    ScopedEnv env("KS2_TLS_CERT", (dir / "missing.crt").string());
    std::string upper = server.cert().fingerprint;
    // The inner cast matters because std::toupper is undefined for negative values, which a plain
    // char may hold.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    run(upper);
  }
  // No fingerprint: the PEM file is the pin; an empty fingerprint counts as none.
  ScopedEnv env("KS2_TLS_CERT", server.cert().write_pem(dir.path()).string());
  run(std::nullopt);
  run(std::string());
  EXPECT_TRUE(server.wait_scripts(3));
  EXPECT_THAT(server.failures(), IsEmpty());
}

TEST_F(Transport, AcceptsAnExpiredOrMisnamedCertificateWhoseDigestIsThePin) {
  // The first certificate's validity has already ended and the second carries a name that is not
  // the address dialled. Both must connect, because the digest decides and neither dates nor names
  // do.
  for (const auto& cert : {test::make_cert("localhost", -7200, -3600), test::make_cert("other.example")}) {
    QkServer server({.cert = cert});
    server.add(QkScript().send_frame(5, 6));
    QKClient client("127.0.0.1", server.port(), cert.fingerprint);
    client.begin_connect();
    EXPECT_EQ(settle(client), true) << client.error().value_or("");
    EXPECT_EQ(collect(client, 1).size(), 1u);
  }
}

TEST_F(Transport, PinMismatchIsRefusedBeforeAnythingIsSent) {
  QkServer server;
  server.add(QkScript());
  const test::TestCert other = test::make_cert();
  QKClient client("127.0.0.1", server.port(), other.fingerprint);
  client.begin_connect();
  EXPECT_EQ(settle(client), false);
  EXPECT_FALSE(client.connected());
  // The message shows the first 16 digits of each digest, the received one first and the pinned
  // one second.
  const std::string want = "server certificate mismatch: " + server.cert().fingerprint.substr(0, 16) +
                           "... is not the pinned " + other.fingerprint.substr(0, 16) + "...";
  EXPECT_EQ(client.error(), want);
  EXPECT_THROW(client.send(build(1, 1)), core::ConnectionError);
  EXPECT_TRUE(server.wait_closed(1));
  // The client can only see the certificate by taking part in the handshake, so this zero stands
  // for data sent inside TLS, not for handshake bytes. Waiting for the close first makes the count
  // final.
  EXPECT_EQ(server.bytes_received(), 0u);

  // A fingerprint that is not 64 hexadecimal digits never matches.
  for (std::string bad : {server.cert().fingerprint.substr(0, 63), server.cert().fingerprint + "0",
                          "AB:" + server.cert().fingerprint}) {
    // The three pins are 63, 65 and 67 characters long. The first two share their leading digits
    // with the real digest, so a comparison that looked only at a common prefix would wrongly
    // accept them. The blocking connect is used because it throws the exact exception type, where
    // begin_connect reports false and a text.
    server.add(QkScript());
    QKClient c2("127.0.0.1", server.port(), bad);
    EXPECT_THROW(c2.connect(2.0), tls::PinMismatch);
    EXPECT_FALSE(c2.connected());
  }
  EXPECT_EQ(server.bytes_received(), 0u);
}

TEST_F(Transport, MissingPinFileEndsTheConnectBeforeAnyTlsByte) {
  test::TempDir dir;
  ScopedEnv env("KS2_TLS_CERT", (dir / "missing.crt").string());
  // A plain server counts raw bytes, so even the opening message of a handshake would show up in
  // bytes_received below.
  QkServer server({.transport = QkTransport::Plain});
  server.add(QkScript());
  QKClient client("127.0.0.1", server.port());
  client.begin_connect();
  EXPECT_EQ(settle(client), false);
  EXPECT_THAT(client.error().value_or(""), HasSubstr("missing.crt"));
  EXPECT_TRUE(server.wait_closed(1));
  EXPECT_EQ(server.bytes_received(), 0u);
}

TEST_F(Transport, HandshakeFailuresAreReportedOnce) {
  // Servers that speak only TLS 1.3 or only TLS 1.1 are both turned away, so neither version is
  // among those the client accepts.
  for (QkTransport t : {QkTransport::Tls13Only, QkTransport::Tls11Only, QkTransport::Plain}) {
    QkServer server({.transport = t});
    // These bytes do not form a TLS record, so the plain server makes the handshake fail outright.
    // Had it stayed silent, the error would be a timeout with a different text.
    server.add(QkScript().send_raw(Bytes(64, 'x')));  // a plain server says something
    QKClient client("127.0.0.1", server.port(), server.cert().fingerprint);
    client.begin_connect(3.0);
    EXPECT_EQ(settle(client), false) << static_cast<int>(t);
    EXPECT_THAT(client.error().value_or(""), StartsWith("TLS handshake failed: "));
    EXPECT_EQ(client.poll_connect(), std::nullopt);
    EXPECT_FALSE(client.connected());
  }
}

TEST_F(Transport, PlainTcpWhenTlsIsSwitchedOff) {
  ScopedEnv env("KS2_TLS", "off");
  QkServer server({.transport = QkTransport::Plain});
  server.add(QkScript().expect_frame(0, 2).send_frame(0, 3).close());
  // No fingerprint is given and KS2_TLS_CERT is unset, which works here because a plain connection
  // needs no pin.
  QKClient client("127.0.0.1", server.port());
  client.connect();  // the blocking form
  EXPECT_TRUE(client.connected());
  client.send(build(0, 2));
  EXPECT_EQ(collect(client, 1).size(), 1u);
  EXPECT_TRUE(eventually([&] { return !client.connected(); }));
  EXPECT_EQ(client.error(), std::nullopt);
}

TEST_F(Transport, FailedConnectsReportFalseOnceWithTheReason) {
  {
    LogCapture log;
    const int port = free_port();
    // The pin is well formed at 64 digits, so the failure can only come from the refused
    // connection. The same client makes both attempts, which is what lets the second warning be
    // held back.
    QKClient client("127.0.0.1", port, std::string(64, 'a'));
    client.begin_connect();
    EXPECT_EQ(settle(client), false);
    EXPECT_THAT(client.error().value_or(""), HasSubstr("refused"));
    // The log names the address and the reason, at warning level once for a run of
    // retries that fail the same way.
    client.begin_connect();
    EXPECT_EQ(settle(client), false);
    int warnings = 0;
    for (const auto& line : log.lines()) {
      if (line.level != "warning" ||
          line.text.find("cannot reach the server at 127.0.0.1:" + std::to_string(port)) == std::string::npos)
        continue;
      EXPECT_THAT(line.text, HasSubstr("refused"));
      ++warnings;
    }
    EXPECT_EQ(warnings, 1);
    EXPECT_EQ(client.poll_connect(), std::nullopt);
    EXPECT_FALSE(client.connected());
    EXPECT_THROW(client.connect(), core::ConnectionError);  // the blocking form throws
  }
  {
    // The .invalid domain is reserved for names that do not resolve. Only the presence of an error
    // is checked, since the resolver's wording differs between systems.
    QKClient client("no-such-host.invalid", 9008);
    client.begin_connect(2.0);
    EXPECT_EQ(settle(client), false);
    EXPECT_TRUE(client.error().has_value());
  }
  {
    // Ports end at 65535. Cut down to 16 bits, 70000 would become 4464 and the client would dial
    // the wrong port, so the error has to name the port instead.
    QKClient client("127.0.0.1", 70000);
    client.begin_connect();
    EXPECT_EQ(settle(client), false);
    EXPECT_THAT(client.error().value_or(""), HasSubstr("port"));
  }
}

TEST_F(Transport, ServerSilentAfterAcceptTimesOut) {
  QkServer server({.transport = QkTransport::Silent});
  QKClient client("127.0.0.1", server.port(), server.cert().fingerprint);
  client.begin_connect(0.3);
  client.begin_connect(0.3);  // ignored: one attempt is out
  EXPECT_EQ(settle(client), false);
  EXPECT_EQ(client.error(), "TLS handshake timed out");
  // A single accepted connection shows that the second begin_connect did not start another
  // attempt.
  EXPECT_EQ(server.accepted(), 1u);
  EXPECT_EQ(client.poll_connect(), std::nullopt);
}

TEST_F(Transport, CloseCancelsAnAttemptThatIsOut) {
  QkServer server({.transport = QkTransport::Silent});
  QKClient client("127.0.0.1", server.port(), server.cert().fingerprint);
  client.begin_connect(5.0);
  // Once the server has accepted, the attempt is past the TCP connect and waiting in the
  // handshake, which is the state that close has to interrupt.
  EXPECT_TRUE(eventually([&] { return server.accepted() == 1; }));
  client.close();
  // The 2 s wait is shorter than the attempt's own 5 s limit, so an outcome in time comes from the
  // cancellation and not from a timeout. A cancelled attempt still reports false, but leaves no
  // error.
  EXPECT_EQ(settle(client, 2s), false);
  EXPECT_EQ(client.error(), std::nullopt);
  EXPECT_FALSE(client.connected());
  EXPECT_FALSE(client.connecting());
}

TEST_F(Transport, OrderlyCloseKeepsTheFramesAlreadyReceived) {
  QkServer server;
  server.add(QkScript().send_frame(1, 1).send_frame(2, 2, Bytes(10, 3)).close());
  LogCapture log;
  QKClient client("127.0.0.1", server.port(), server.cert().fingerprint);
  client.begin_connect();
  ASSERT_EQ(settle(client), true);
  // Nothing is polled while waiting for the end, so both frames must still be queued after the
  // connection is gone.
  EXPECT_TRUE(eventually([&] { return !client.connected(); }));
  EXPECT_EQ(client.error(), std::nullopt);
  EXPECT_TRUE(log.contains("closed the connection", "ks2.net")) << "a cut by the server is in the log";
  const auto got = client.poll();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1].body, Bytes(10, 3));
  EXPECT_THROW(client.send(build(1, 1)), core::ConnectionError);
}

TEST_F(Transport, BadFramingEndsTheConnectionWithTheReason) {
  struct Case {
    Bytes bytes;
    std::string error;
  };
  // Both messages give offset 0 although a good frame came earlier, so the offset does not count
  // from the start of the stream. In the second case the bytes 2, 0 after the "QK" mark read as
  // length 2, low byte first; the other way round they would give 512.
  const Case cases[] = {
      {Bytes{'G', 'E', 'T', ' ', '/', ' ', 'H', 'T', 'T', 'P', '/', '1'},
       "not QK-framed data at offset 0: b'GET '"},
      {Bytes{'Q', 'K', 2, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "bad QK frame length 2 at offset 0"},
  };
  for (const Case& c : cases) {
    QkServer server;
    // A good frame first, in a chunk of its own; the bad bytes start the next chunk.
    server.add(QkScript().send_frame(1, 1).pause(50ms).send_raw(c.bytes));
    QKClient client("127.0.0.1", server.port(), server.cert().fingerprint);
    client.begin_connect();
    ASSERT_EQ(settle(client), true);
    EXPECT_TRUE(eventually([&] { return !client.connected(); }));
    EXPECT_EQ(client.error(), c.error);
    // The good frame that came before the bad bytes survives the error and can still be polled.
    EXPECT_EQ(client.poll().size(), 1u);
    EXPECT_TRUE(server.wait_closed(1));  // the transport closed its end
  }
}

TEST_F(Transport, FramesSplitAtEveryByteAndManyInOneReadArriveWholeAndInOrder) {
  std::vector<Bytes> frames;
  // The bodies are 0, 5 and 10 bytes long, so a frame without a body is covered too.
  for (int i = 0; i < 3; ++i)
    frames.push_back(build(0x13, i, Bytes(static_cast<std::size_t>(5 * i), 0x40 + i)));
  std::vector<Bytes> many;
  for (int i = 0; i < 200; ++i) many.push_back(build(7, i, Bytes{static_cast<std::uint8_t>(i)}));
  const Bytes big = build(9, 9, Bytes(MAX_BODY, 0x77));
  QkServer server;
  // Three ways of cutting the stream: one byte at a time, 200 frames in a single write, and one
  // frame with the largest body in pieces of 20000 bytes.
  server.add(QkScript().send_split(concat(frames), 1, 1ms).send_raw(concat(many)).send_split(big, 20000));
  QKClient client("127.0.0.1", server.port(), server.cert().fingerprint);
  client.begin_connect();
  ASSERT_EQ(settle(client), true);
  const auto got = collect(client, 3 + 200 + 1);
  ASSERT_EQ(got.size(), 204u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(got[i].to_bytes(), frames[i]);
  // Indices 0 to 2 hold the first group, 3 to 202 the 200 small frames and 203 the big one. The
  // subop counts up, so a lost or swapped frame shows at its position.
  for (int i = 0; i < 200; ++i) EXPECT_EQ(got[3 + i].subop, i);
  EXPECT_EQ(got[203].body.size(), MAX_BODY);
  EXPECT_TRUE(client.connected());
}

TEST_F(Transport, AFloodBeyondTheQueueCapEndsTheConnection) {
  Bytes flood;
  const Bytes one = build(1, 1);
  // The <= builds one frame more than the cap. The test does not poll until the connection has
  // ended, so nothing drains the queue in between.
  for (std::size_t i = 0; i <= QKClient::MAX_QUEUED_FRAMES; ++i)
    flood.insert(flood.end(), one.begin(), one.end());
  QkServer server;
  server.add(QkScript().send_raw(flood));
  QKClient client("127.0.0.1", server.port(), server.cert().fingerprint);
  client.begin_connect();
  ASSERT_EQ(settle(client), true);
  EXPECT_TRUE(eventually([&] { return !client.connected(); }));
  EXPECT_EQ(client.error(), "receive queue full");
  EXPECT_LE(client.poll().size(), QKClient::MAX_QUEUED_FRAMES);
}

TEST_F(Transport, CloseIsHarmlessAndTheClientCanConnectAgain) {
  QKClient idle;
  idle.close();
  idle.close();
  EXPECT_TRUE(idle.poll().empty());
  EXPECT_EQ(idle.poll_connect(), std::nullopt);
  try {
    idle.send(build(1, 1));
    ADD_FAILURE() << "send without a connection";
  } catch (const core::ConnectionError& e) {
    EXPECT_STREQ(e.what(), "not connected");
  }

  QkServer server;
  server.add(QkScript().send_frame(1, 1));
  // Scripts are used in order of connection: the first serves the connection that is closed below,
  // the second the one made after it.
  server.add(QkScript().expect_frame(2, 2).send_frame(2, 3));
  QKClient client("127.0.0.1", server.port(), server.cert().fingerprint);
  client.begin_connect();
  ASSERT_EQ(settle(client), true);
  EXPECT_EQ(collect(client, 1).size(), 1u);
  client.close();
  client.close();
  EXPECT_FALSE(client.connected());
  client.begin_connect();
  ASSERT_EQ(settle(client), true);
  client.send(build(2, 2));
  const auto got = collect(client, 1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].subop, 3);
  EXPECT_THAT(server.failures(), IsEmpty());
}

TEST_F(Transport, AStaleReaderNeverTouchesTheNewerConnection) {
  // The first connection's server sends garbage a moment after the client has moved on
  // to a second connection, which must see neither the garbage's error nor its frames.
  QkServer server;
  // The old connection's data is due after 150 ms and the new one's frame only after 400 ms. A
  // leaking reader would therefore deliver its frame or its framing error before collect returns,
  // and the checks below would see it.
  server.add(QkScript().pause(150ms).send_frame(1, 1).send_raw(Bytes(32, 'z')));
  server.add(QkScript().pause(400ms).send_frame(3, 3));
  QKClient client("127.0.0.1", server.port(), server.cert().fingerprint);
  client.begin_connect();
  ASSERT_EQ(settle(client), true);
  client.close();
  client.begin_connect();
  ASSERT_EQ(settle(client), true);
  const auto got = collect(client, 1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].opcode, 3);
  EXPECT_EQ(client.error(), std::nullopt);
  EXPECT_TRUE(client.connected());
}

}  // namespace
}  // namespace ks2::client::net

namespace ks2::client::net {
namespace {

// The screen only says "Server is offline"; the log says why a pin failed.
TEST(PinFailures, AreLoggedWithBothFingerprintsOrTheMissingFile) {
  test::TempDir dir;
  // This suite has no fixture, so it clears KS2_TLS itself.
  test::ScopedEnv tls_on("KS2_TLS", std::nullopt);
  {
    test::QkServer server;
    server.add(test::QkScript());
    const test::TestCert other = test::make_cert();
    test::LogCapture log;
    QKClient client("127.0.0.1", server.port(), other.fingerprint);
    EXPECT_THROW(client.connect(3.0), tls::PinMismatch);
    // The log carries both digests in full, while the client's error text shortens them to 16
    // digits.
    EXPECT_TRUE(log.contains("expected " + other.fingerprint + ", received " + server.cert().fingerprint,
                             "ks2.net.tls"));
  }
  {
    test::ScopedEnv env("KS2_TLS_CERT", (dir / "missing.crt").string());
    test::QkServer server;
    server.add(test::QkScript());
    test::LogCapture log;
    QKClient client("127.0.0.1", server.port());
    EXPECT_THROW(client.connect(3.0), core::Error);
    EXPECT_TRUE(log.contains((dir / "missing.crt").string(), "ks2.net.tls"));
    bool warned = false;
    for (const auto& line : log.lines()) warned |= line.level == "warning";
    EXPECT_TRUE(warned);
  }
  {
    test::LogCapture log;
    // The parsed result is not needed; reading an entry with a malformed fingerprint must itself
    // produce the log line.
    servers::servers_in(
        core::parse_json(R"({"servers": [{"key": "a", "host": "h", "fingerprint": "ab:cd:ef"}]})"));
    EXPECT_TRUE(log.contains("fingerprint of server 'a' is not 64 hexadecimal digits (ab:cd:ef)"));
  }
}

}  // namespace
}  // namespace ks2::client::net

namespace ks2::client::net {
namespace {

using test::DeafListener;

// A peer that stops reading never freezes the caller: sends queue up to a cap, and a
// peer that takes nothing for the stall time is a lost connection.
TEST(SendQueue, APeerThatStopsReadingNeverBlocksTheCaller) {
  test::ScopedEnv plain("KS2_TLS", "off");
  const core::Bytes body(60000, 'x');
  {
    DeafListener deaf;
    QKClient client("127.0.0.1", deaf.port());
    client.connect(3.0);
    const auto start = std::chrono::steady_clock::now();
    bool full = false;
    // The loop offers up to 2000 * 60000 = 120 MB, so the cap has to be reached within that, on
    // top of what the system's socket buffers absorb.
    for (int i = 0; i < 2000 && !full; ++i) {
      try {
        client.send(body);
      } catch (const core::ConnectionError& e) {
        full = true;
        EXPECT_EQ(std::string(e.what()), "send queue full");
      }
    }
    EXPECT_TRUE(full);
    // The peer reads nothing, so a blocking send would get stuck here; finishing in time shows
    // that send only queues.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_FALSE(client.connected());
    EXPECT_EQ(client.error(), "send queue full");
  }
  {
    DeafListener deaf;
    QKClient client("127.0.0.1", deaf.port());
    // Shortened before connecting so that the stall is noticed well within the 10 s allowed below.
    client.send_stall = 0.3;
    client.connect(3.0);
    // The first sends vanish into the system's socket buffers and leave waiting() at 0. Only when
    // those are full does the client hold bytes of its own, and the stall test needs such bytes.
    for (int i = 0; i < 2000 && client.waiting() == 0; ++i) client.send(core::Bytes(20000, 'y'));
    ASSERT_GT(client.waiting(), 0u);  // past what the system holds
    (void)client.poll();
    EXPECT_TRUE(client.connected());  // not yet stalled
    // Polls keep moving what the system still takes; once it takes nothing for the
    // stall time the connection is lost.
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (client.connected() && std::chrono::steady_clock::now() < until) {
      try {
        // If the system takes the remainder after all, nothing is left waiting and no stall could
        // be noticed, so more is sent to keep the queue filled.
        if (client.waiting() == 0) client.send(core::Bytes(20000, 'z'));  // a client that keeps talking
      } catch (const core::ConnectionError&) {
        break;  // the stall was seen by the send itself
      }
      (void)client.poll();
      std::this_thread::sleep_for(50ms);
    }
    EXPECT_FALSE(client.connected()) << client.waiting();
    EXPECT_THAT(client.error().value_or(""), HasSubstr("has taken nothing"));
  }
}

}  // namespace
}  // namespace ks2::client::net
