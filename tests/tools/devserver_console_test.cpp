// The devserver program's standard error, which scripts/run keeps in the state folder's
// stdout.txt and never rotates: a start, a stranger's connection and a stop write no line
// under a warning there (the log file has them); --verbose writes them there too. Strangers
// from many addresses whose hand-shakes fail and whose connections close write no line
// there, and no more than the strangers' share of the log file, the count held back told. A
// player's refused requests write no line there either; the changes a player makes are in the
// state folder's audit file, beside the log, and nothing else is, and in the log not at all.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/bytes.h"
#include "core/json.h"
#include "core/paced.h"
#include "proto/messages.h"
#include "rules/bank.h"
#include "server/serve/start.h"
#include "tests/support/raw_tls.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/devserver_process.h"
#include "tests/tools/devserver_state.h"
#include "tools/devserver/accounts.h"
#include "tools/devserver/characters.h"
#include "tools/devserver/server.h"

namespace ks2::test {
namespace {

std::string read_all(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

TEST(DevServerConsole, ThePlainServerWritesWarningsAndWorseOnlyAndVerboseEveryLine) {
  for (const bool verbose : {false, true}) {
    SCOPED_TRACE(verbose ? "--verbose" : "plain");
    TempDir state, out;
    const std::filesystem::path errors = out.path() / "stderr.txt";
    {
      ServerProcess server(devserver_binary(), world(), state.path(),
                           verbose ? std::vector<std::string>{"--verbose"} : std::vector<std::string>{}, {},
                           errors);
      ASSERT_GT(server.port(), 0);
      RawTls stranger(static_cast<std::uint16_t>(server.port()), "127.0.0.1");
      ASSERT_TRUE(stranger.shaken() && greeted(stranger));
    }  // stopped with SIGTERM, and waited for
    const std::string console = read_all(errors);
    const std::string log = read_all(state.path() / std::string(devserver::LOG_FILE));
    EXPECT_NE(log.find("] [info] "), std::string::npos) << "the log file has the info lines";
    EXPECT_EQ(console.find("] [info] ") != std::string::npos, verbose) << console;
  }
}

// A plain TCP connection from `from` that sends what is no TLS hello; true once the server
// closed it (the bound only guards a hang).
bool failed_handshake(int port, const char* from) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in me{};
  me.sin_family = AF_INET;
  ::inet_pton(AF_INET, from, &me.sin_addr);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<std::uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  constexpr std::string_view NOT_TLS = "GET / HTTP/1.0\r\n\r\n";
  bool closed = ::bind(fd, reinterpret_cast<sockaddr*>(&me), sizeof me) == 0 &&
                ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0 &&
                ::send(fd, NOT_TLS.data(), NOT_TLS.size(), MSG_NOSIGNAL) == static_cast<long>(NOT_TLS.size());
  if (closed) {
    pollfd p{fd, POLLIN, 0};
    char c[256];
    closed = ::poll(&p, 1, 60000) > 0 && ::recv(fd, c, sizeof c, 0) <= 0;
  }
  ::close(fd);
  return closed;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

TEST(DevServerConsole, StrangersFromManyAddressesWriteTheirShareOfTheLogAndNothingOnTheConsole) {
  TempDir state, out;
  const std::filesystem::path errors = out.path() / "stderr.txt";
  // Four lines each without a bound of all strangers together: accepted, its hand-shake
  // failed, a code resend whose name does not read (a warning), a connection ended.
  constexpr int ADDRESSES = 300;
  const auto begun = std::chrono::steady_clock::now();
  {
    ServerProcess server(devserver_binary(), world(), state.path(), {}, {}, errors);
    ASSERT_GT(server.port(), 0);
    for (int a = 0; a < ADDRESSES; ++a) {
      const std::string from = "127.0." + std::to_string(10 + a / 200) + "." + std::to_string(1 + a % 200);
      ASSERT_TRUE(failed_handshake(server.port(), from.c_str())) << from;
      RawTls closing(static_cast<std::uint16_t>(server.port()), from.c_str());
      ASSERT_TRUE(closing.shaken() && greeted(closing)) << from;
      ASSERT_TRUE(closing.send(proto::OP_AUTH, proto::SUB_AUTH_RESEND)) << from;
      auto f = closing.frame();
      while (f && !(f->opcode == proto::OP_AUTH && f->subop == proto::SUB_AUTH_RESEND_ACK))
        f = closing.frame();
      ASSERT_TRUE(f) << from << ": the resend is answered";
    }
  }  // stopped with SIGTERM, and waited for
  const double minutes =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count() / 60.0;
  const auto log = lines_of(read_all(state.path() / std::string(devserver::LOG_FILE)));
  const auto console = lines_of(read_all(errors));
  std::size_t bytes = 0;
  for (const std::string& l : log) bytes += l.size();
  // The strangers' share of each minute begun, beside the start's and the stop's own lines.
  constexpr std::size_t OWN = 80;
  const std::size_t share = core::log::STRANGERS_LINES * (static_cast<std::size_t>(minutes) + 1) + OWN;
  EXPECT_LE(log.size(), share) << minutes * 60.0 << " s";
  EXPECT_LE(bytes, share * 400);
  const auto told = [](const std::vector<std::string>& lines, std::string_view what) {
    std::size_t n = 0;
    for (const std::string& l : lines) n += l.find(what) != std::string::npos ? 1 : 0;
    return n;
  };
  EXPECT_GT(told(log, "handshake failed"), 0u);
  EXPECT_GT(told(log, "line(s) of strangers held back"), 0u) << "the count held back is told";
  EXPECT_GT(told(log, "a code resend from 127.0.1"), 0u);
  EXPECT_EQ(told(console, "connection ") + told(console, "127.0.1"), 0u) << read_all(errors).substr(0, 4000);
}

// The development account's character in the world by the teller, over a real connection to
// the real program: requests that do not read (a warning each, the player's) and Vault moves.
TEST(DevServerConsole, APlayersRefusedRequestsWriteNothingOnTheConsoleAndItsChangesGoToTheAuditFile) {
  constexpr std::uint32_t ZAREDIR = 1001;
  constexpr int BAD = 30, MOVES = 20;  // the moves within the change pace's burst
  TempDir state, out;
  {
    devserver::ServerCore core(test_core(state.path()));
    devserver::open_dev_account(core);
    ASSERT_TRUE(devserver::place_dev_character(core, ZAREDIR, 1, 940, 1050));
    core.call([&] {
      const auto found = core.characters().find_character_by_id(core::Json(ZAREDIR));
      core.characters().edit(found->identity, ZAREDIR, [](core::Json& ch) {
        ch["gold"] = 1000;
        return true;
      });
    });
  }
  const std::filesystem::path errors = out.path() / "stderr.txt";
  {
    ServerProcess server(devserver_binary(), world(), state.path(), {}, {}, errors);
    ASSERT_GT(server.port(), 0);
    RawTls player(static_cast<std::uint16_t>(server.port()), "127.0.0.1");
    ASSERT_TRUE(player.shaken());
    enter_dev_character(ZAREDIR, [&](std::uint16_t op, std::uint16_t sub, const core::Bytes& body) {
      ASSERT_TRUE(player.send(op, sub, body));
    });
    core::ByteWriter talk;
    talk.u32(216);  // the teller
    ASSERT_TRUE(player.send(proto::OP_QUEST, proto::SUB_TALK, talk.take()));
    ASSERT_TRUE(player.send(proto::OP_STATUS, proto::SUB_BANK_REQUEST,
                            rules::bank::request_body(rules::bank::ACTION_UNLOCK, 216)));
    for (int i = 0; i < BAD; ++i)
      ASSERT_TRUE(player.send(proto::OP_STATUS, proto::SUB_BANK_REQUEST, core::Bytes(64, 0xff)));
    for (int i = 0; i < MOVES; ++i)
      ASSERT_TRUE(player.send(proto::OP_STATUS, proto::SUB_BANK_REQUEST,
                              rules::bank::request_body(rules::bank::ACTION_DEPOSIT, 1)));
    // The opening's answer and each move's, after the bad ones (which are answered nothing).
    int answered = 0;
    while (answered < 1 + MOVES) {
      const auto f = player.frame(std::chrono::seconds(60));
      ASSERT_TRUE(f) << answered << " answered";
      answered += f->opcode == proto::OP_STATUS && f->subop == proto::SUB_BANK_STATE ? 1 : 0;
    }
  }  // stopped with SIGTERM, and waited for
  const std::string console = read_all(errors);
  const std::string log = read_all(state.path() / std::string(devserver::LOG_FILE));
  const auto audit = lines_of(read_all(state.path() / std::string(server::serve::AUDIT_FILE)));
  EXPECT_NE(log.find("could not be served"), std::string::npos) << "the log has the player's refusals";
  EXPECT_EQ(console.find("could not be served"), std::string::npos) << console.substr(0, 4000);
  std::size_t moves = 0;
  for (const std::string& l : audit) {
    moves += l.find("bank_gold: id=1001 deposit 1 ") != std::string::npos ? 1 : 0;
    EXPECT_EQ(l.find("could not be served"), std::string::npos) << "the audit file has the changes alone";
  }
  EXPECT_EQ(moves, static_cast<std::size_t>(MOVES));
  // The log carries none of the changes' lines, only the count its stop tells.
  EXPECT_EQ(log.find("bank_gold: id=1001"), std::string::npos) << "a change's line in the log";
  EXPECT_NE(log.find("change line(s) since it was opened"), std::string::npos);
}

}  // namespace
}  // namespace ks2::test
