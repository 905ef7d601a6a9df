// Loopback ports held by a test: one bound and listened on by nobody (a connection to it is
// refused), and a listener that completes connections and never reads a byte (a peer that
// has stopped taking what is sent).
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ks2::test {

// A free port on 127.0.0.1, bound and not listened on until `listen()`: until then the
// system refuses every connection to it, and while it is held no other server (another
// test's, started on a port the system hands out) can take it.
class HeldPort {
 public:
  HeldPort() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
      ADD_FAILURE() << "cannot bind a loopback port";
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }
  ~HeldPort() { ::close(fd_); }
  HeldPort(const HeldPort&) = delete;
  HeldPort& operator=(const HeldPort&) = delete;
  int port() const { return port_; }
  // From now on the system completes connections to the port, and nobody reads them.
  void listen() {
    if (::listen(fd_, 4) != 0) ADD_FAILURE() << "cannot listen on port " << port_;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

class DeafListener : public HeldPort {
 public:
  DeafListener() { listen(); }
};

}  // namespace ks2::test
