#include "client/net/qkclient.h"

#include <netdb.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>

#include "client/net/tls.h"
#include "core/error.h"
#include "core/log.h"

namespace ks2::client::net {

namespace {

using Clock = std::chrono::steady_clock;

// OpenSSL writes through plain write(); a peer that has gone must not raise SIGPIPE.
void ignore_sigpipe() {
  static std::once_flag once;
  std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
}

std::string errno_text(int e) {
  return std::strerror(e);
}

// The reason of a failed TLS read or write, with the error queue cleared.
std::string ssl_failure(int err, int saved_errno) {
  if (err == SSL_ERROR_SYSCALL) {
    return tls::last_error_text(saved_errno != 0 ? errno_text(saved_errno) : "connection lost");
  }
  return tls::last_error_text("TLS error");
}

}  // namespace

// One established connection. Shared by the client and its reader, so the socket stays
// open until the last of them lets go; the descriptor is closed in the destructor only.
struct QKClient::Link {
  int fd = -1;
  tls::SslPtr ssl;
  std::mutex io;  // one TLS read or write at a time
  // The design's `_alive`: the connection is up and the reader keeps receiving.
  std::atomic<bool> alive{false};
  std::atomic<bool> shut{false};

  explicit Link(int fd_) : fd(fd_) {}
  ~Link() {
    ssl.reset();
    if (fd >= 0) ::close(fd);
  }
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;

  // Ends the connection in both directions; a receive in progress wakes and ends.
  void shutdown() {
    if (shut.exchange(true)) return;
    {
      std::lock_guard lock(io);
      if (ssl) {
        ERR_clear_error();
        (void)SSL_shutdown(ssl.get());  // best effort close_notify; the socket is non-blocking
        ERR_clear_error();
      }
    }
    ::shutdown(fd, SHUT_RDWR);
  }

  // Bytes read (> 0), 0 at the end of the stream, or -1 with the events to wait for.
  long read_some(std::uint8_t* buf, std::size_t cap, short& want) {
    std::lock_guard lock(io);
    if (ssl) {
      ERR_clear_error();
      errno = 0;
      const int n = SSL_read(ssl.get(), buf, static_cast<int>(cap));
      if (n > 0) return n;
      const int err = SSL_get_error(ssl.get(), n);
      const int saved = errno;
      switch (err) {
        case SSL_ERROR_WANT_READ:
          want = POLLIN;
          return -1;
        case SSL_ERROR_WANT_WRITE:
          want = POLLOUT;
          return -1;
        case SSL_ERROR_ZERO_RETURN:
          return 0;
        default:
          if (shut) return 0;  // our own close ended the read
          throw core::ConnectionError(ssl_failure(err, saved));
      }
    }
    for (;;) {
      const ssize_t n = ::recv(fd, buf, cap, MSG_DONTWAIT);
      if (n >= 0) return n;
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        want = POLLIN;
        return -1;
      }
      if (shut) return 0;
      throw core::ConnectionError(errno_text(errno));
    }
  }

  // Bytes taken (>= 0), or -1 with the events to wait for.
  long write_some(const std::uint8_t* data, std::size_t len, short& want) {
    std::lock_guard lock(io);
    if (ssl) {
      ERR_clear_error();
      errno = 0;
      const int n = SSL_write(ssl.get(), data, static_cast<int>(std::min<std::size_t>(len, 1 << 30)));
      if (n > 0) return n;
      const int err = SSL_get_error(ssl.get(), n);
      const int saved = errno;
      if (err == SSL_ERROR_WANT_WRITE) {
        want = POLLOUT;
        return -1;
      }
      if (err == SSL_ERROR_WANT_READ) {
        want = POLLIN;
        return -1;
      }
      throw core::ConnectionError(ssl_failure(err, saved));
    }
    for (;;) {
      const ssize_t n = ::send(fd, data, len, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n >= 0) return n;
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        want = POLLOUT;
        return -1;
      }
      throw core::ConnectionError(errno_text(errno));
    }
  }

  // Queues `data` behind what is waiting. Throws ConnectionError when the queue would
  // pass MAX_SEND_QUEUE.
  void queue(core::ByteView data) {
    std::lock_guard lock(out_mu);
    if (out.size() + data.size() > MAX_SEND_QUEUE) throw core::ConnectionError("send queue full");
    if (out.empty()) last_taken = std::chrono::steady_clock::now();
    out.append(reinterpret_cast<const char*>(data.data()), data.size());
  }

  // Hands the system what it takes now, without waiting. Throws ConnectionError when the
  // peer has taken nothing for `stall` seconds, or for the socket's or TLS's failure.
  void flush(double stall) {
    std::lock_guard lock(out_mu);
    std::size_t off = 0;
    while (off < out.size()) {
      if (shut) throw core::ConnectionError("connection closed");
      short want = 0;
      const long n =
          write_some(reinterpret_cast<const std::uint8_t*>(out.data()) + off, out.size() - off, want);
      if (n < 0) break;  // the system takes no more now
      off += static_cast<std::size_t>(n);
    }
    const auto now = std::chrono::steady_clock::now();
    if (off > 0) {
      out.erase(0, off);
      last_taken = now;
    }
    if (!out.empty() && std::chrono::duration<double>(now - last_taken).count() > stall) {
      throw core::ConnectionError("the server has taken nothing sent to it for " +
                                  std::to_string(static_cast<int>(stall)) + " seconds");
    }
  }

  std::mutex out_mu;
  std::string out;  // bytes the system has not taken yet, oldest first
  std::chrono::steady_clock::time_point last_taken;
};

QKClient::QKClient(std::string host, int port, std::optional<std::string> fingerprint)
    : host_(std::move(host)), port_(port), fingerprint_(std::move(fingerprint)) {
  ignore_sigpipe();
}

QKClient::~QKClient() {
  close();
  if (connector_.joinable()) {
    connector_.request_stop();
    connector_.join();
  }
  if (reader_.joinable()) {
    reader_.request_stop();
    reader_.join();
  }
}

std::shared_ptr<QKClient::Link> QKClient::open(double timeout, const std::atomic<bool>* cancel) {
  const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                           std::chrono::duration<double>(std::max(timeout, 0.0)));
  if (port_ < 0 || port_ > 65535) throw core::ConnectionError("port out of range: " + std::to_string(port_));
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const int gai = ::getaddrinfo(host_.c_str(), std::to_string(port_).c_str(), &hints, &found);
  if (gai != 0) throw core::ConnectionError(gai == EAI_SYSTEM ? errno_text(errno) : ::gai_strerror(gai));
  std::unique_ptr<addrinfo, void (*)(addrinfo*)> addrs(found, ::freeaddrinfo);

  std::string last = "no address for " + host_;
  std::shared_ptr<Link> link;
  for (addrinfo* ai = addrs.get(); ai != nullptr && !link; ai = ai->ai_next) {
    const int fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
    if (fd < 0) {
      last = errno_text(errno);
      continue;
    }
    auto candidate = std::make_shared<Link>(fd);
    if (::connect(fd, ai->ai_addr, ai->ai_addrlen) != 0) {
      if (errno != EINPROGRESS) {
        last = errno_text(errno);
        continue;
      }
      if (!tls::wait_fd(fd, POLLOUT, deadline, cancel)) throw core::ConnectionError("timed out");
      int soerr = 0;
      socklen_t len = sizeof soerr;
      if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soerr, &len) != 0) soerr = errno;
      if (soerr != 0) {
        last = errno_text(soerr);
        continue;
      }
    }
    link = std::move(candidate);
  }
  if (!link) throw core::ConnectionError(last);
  if (tls::enabled())
    link->ssl = tls::wrap_client(link->fd, host_, fingerprint_, deadline, tls::cert_path(), cancel);
  return link;
}

void QKClient::begin_connect(double timeout) {
  std::uint64_t gen = 0;
  std::shared_ptr<std::atomic<bool>> cancel;
  {
    std::lock_guard lock(mu_);
    if (connecting_) return;
    error_.reset();
    result_.reset();
    connecting_ = true;
    gen = gen_;
    cancel = cancel_ = std::make_shared<std::atomic<bool>>(false);
  }
  std::jthread finished = std::move(connector_);  // an earlier attempt's thread, already at its end
  try {
    connector_ = std::jthread([this, timeout, gen, cancel] {
      pthread_setname_np(pthread_self(), "qk-connect");
      std::shared_ptr<Link> link;
      std::optional<std::string> failure;
      try {
        link = open(timeout, cancel.get());
      } catch (const std::exception& e) {
        failure = e.what();
      } catch (...) {
        failure = "connect failed";
      }
      Retired retired;  // let go of outside the lock, after it
      bool landed = false;
      std::unique_lock lock(mu_);
      if (failure) {
        // A close while the attempt was out cancels it: false with no error.
        if (gen_ == gen) {
          error_ = *failure;
          const bool again = told_failure_ == failure;
          told_failure_ = failure;
          core::log::get("ks2.net")->log(again ? spdlog::level::debug : spdlog::level::warn,
                                         "cannot reach the server at {}:{}: {}", host_, port_, *failure);
        }
        result_ = false;
      } else if (gen_ != gen || !link) {
        result_ = false;
      } else {
        try {
          retired = install(link);
          told_failure_.reset();
          result_ = true;
          landed = true;
        } catch (const std::exception& e) {
          link->alive = false;
          error_ = e.what();
          result_ = false;
        }
      }
      connecting_ = false;
      lock.unlock();
      if (!landed && link) link->shutdown();
      wake();
    });
  } catch (const std::exception& e) {
    std::lock_guard lock(mu_);
    error_ = e.what();
    result_ = false;
    connecting_ = false;
  }
}

QKClient::Retired::~Retired() {
  if (link) link->shutdown();  // wakes the old reader, which `reader` then joins
}

QKClient::Retired QKClient::install(std::shared_ptr<Link> link) {
  link->alive = true;
  // Started first: when it cannot be, nothing has changed yet.
  std::jthread reader([this, link](std::stop_token stop) {
    pthread_setname_np(pthread_self(), "qk-reader");
    read_loop(stop, link);
  });
  Retired retired;
  retired.reader = std::move(reader_);
  retired.link = std::move(sock_);
  if (retired.link) retired.link->alive = false;
  sock_ = std::move(link);
  reader_ = std::move(reader);
  return retired;
}

void QKClient::connect(double timeout) {
  std::shared_ptr<Link> link = open(timeout, nullptr);
  Retired retired;
  std::lock_guard lock(mu_);
  retired = install(std::move(link));
}

std::optional<bool> QKClient::poll_connect() {
  std::lock_guard lock(mu_);
  std::optional<bool> r = result_;
  result_.reset();
  return r;
}

bool QKClient::connecting() const {
  std::lock_guard lock(mu_);
  return connecting_;
}

bool QKClient::connected() const {
  std::lock_guard lock(mu_);
  return sock_ && sock_->alive;
}

std::optional<std::string> QKClient::error() const {
  std::lock_guard lock(mu_);
  return error_;
}

void QKClient::send(core::ByteView data) {
  std::shared_ptr<Link> link;
  {
    std::lock_guard lock(mu_);
    link = sock_;
  }
  if (!link) throw core::ConnectionError("not connected");
  try {
    link->queue(data);
    link->flush(send_stall);
  } catch (const core::ConnectionError& e) {
    reader_finished(link, e.what());  // the connection is lost, as a failed read loses it
    throw;
  }
}

std::size_t QKClient::waiting() const {
  std::shared_ptr<Link> link;
  {
    std::lock_guard lock(mu_);
    link = sock_;
  }
  if (!link) return 0;
  std::lock_guard lock(link->out_mu);
  return link->out.size();
}

void QKClient::flush_sends() {
  std::shared_ptr<Link> link;
  {
    std::lock_guard lock(mu_);
    link = sock_;
  }
  if (!link || !link->alive) return;
  try {
    link->flush(send_stall);
  } catch (const std::exception& e) {
    reader_finished(link, e.what());
  }
}

std::vector<QKFrame> QKClient::poll() {
  flush_sends();
  std::lock_guard lock(mu_);
  std::vector<QKFrame> out(std::make_move_iterator(rx_.begin()), std::make_move_iterator(rx_.end()));
  rx_.clear();
  rx_bytes_ = 0;
  return out;
}

void QKClient::close() {
  std::shared_ptr<Link> link;
  {
    std::lock_guard lock(mu_);
    ++gen_;
    if (cancel_) *cancel_ = true;
    link = std::move(sock_);
    sock_.reset();
    if (link) link->alive = false;
  }
  if (link) link->shutdown();
}

void QKClient::read_loop(std::stop_token stop, std::shared_ptr<Link> link) {
  std::optional<std::string> why;
  try {
    FrameReader reader;
    std::vector<QKFrame> frames;
    while (!stop.stop_requested() && link->alive) {
      short want = 0;
      const std::span<std::uint8_t> room = reader.space().first(RECV_SIZE);
      const long n = link->read_some(room.data(), room.size(), want);
      if (n < 0) {
        // Wait outside the lock; the slice lets a stop request be seen.
        pollfd p{link->fd, want, 0};
        if (::poll(&p, 1, 200) < 0 && errno != EINTR) throw core::io_error("poll", errno);
        continue;
      }
      if (n == 0) {
        // The server closed the connection (a kick, a ban, a stop): said in the log once,
        // unless this side closed or replaced it first.
        std::lock_guard lock(mu_);
        if (sock_ == link && !stop.stop_requested())
          core::log::get("ks2.net")->warn("the server at {}:{} closed the connection", host_, port_);
        break;
      }
      frames.clear();
      reader.commit(static_cast<std::size_t>(n), frames);
      if (frames.empty()) continue;
      std::size_t bytes = 0;
      for (const QKFrame& f : frames) bytes += f.body.size();
      {
        std::lock_guard lock(mu_);
        if (sock_ != link) break;  // closed or replaced: these frames belong to no one
        // The frames of one read go to the queue together or not at all: they share their
        // chunk's count, so none may stay behind on this thread once others are queued.
        if (rx_.size() + frames.size() > MAX_QUEUED_FRAMES || rx_bytes_ + bytes > MAX_QUEUED_BYTES) {
          throw core::ConnectionError("receive queue full");
        }
        rx_bytes_ += bytes;
        for (QKFrame& f : frames) rx_.push_back(std::move(f));
        frames.clear();
      }
      wake();
    }
  } catch (const std::exception& e) {
    why = e.what();
  } catch (...) {
    why = "receive failed";
  }
  reader_finished(link, std::move(why));
}

void QKClient::reader_finished(const std::shared_ptr<Link>& link, std::optional<std::string> why) {
  {
    std::lock_guard lock(mu_);
    if (why && sock_ == link) {
      error_ = *why;
      core::log::get("ks2.net")->warn("connection to {}:{} lost: {}", host_, port_, *why);
    }
    link->alive = false;
  }
  link->shutdown();
  wake();
}

void QKClient::set_waker(std::function<void()> waker) {
  std::lock_guard lock(waker_mu_);
  waker_ = std::move(waker);
}

void QKClient::wake() {
  // Called under its own lock, so that the waker set_waker replaces is done with before
  // set_waker returns (its owner may be going away); never with mu_ held.
  std::lock_guard lock(waker_mu_);
  if (waker_) waker_();
}

}  // namespace ks2::client::net
