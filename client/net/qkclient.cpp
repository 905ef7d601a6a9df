#include "client/net/qkclient.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <openssl/err.h>
#include <openssl/ssl.h>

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

std::string errno_text(int e) { return std::strerror(e); }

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
        case SSL_ERROR_WANT_READ: want = POLLIN; return -1;
        case SSL_ERROR_WANT_WRITE: want = POLLOUT; return -1;
        case SSL_ERROR_ZERO_RETURN: return 0;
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

  void send_all(core::ByteView data) {
    std::size_t off = 0;
    while (off < data.size()) {
      if (shut) throw core::ConnectionError("connection closed");
      short want = 0;
      const long n = write_some(data.data() + off, data.size() - off, want);
      if (n >= 0) {
        off += static_cast<std::size_t>(n);
        continue;
      }
      // Wait for room outside the lock. A short slice: when the TLS write waits for a
      // read, the reader may take that data first and the write simply retries.
      pollfd p{fd, want, 0};
      if (::poll(&p, 1, 100) < 0 && errno != EINTR) throw core::io_error("poll", errno);
    }
  }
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
  const auto deadline =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(std::max(timeout, 0.0)));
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
  if (tls::enabled()) link->ssl = tls::wrap_client(link->fd, host_, fingerprint_, deadline, tls::cert_path(), cancel);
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
      std::shared_ptr<Link> link;
      std::optional<std::string> failure;
      try {
        link = open(timeout, cancel.get());
      } catch (const std::exception& e) {
        failure = e.what();
      } catch (...) {
        failure = "connect failed";
      }
      std::jthread old_reader;
      std::unique_lock lock(mu_);
      if (failure) {
        // A close while the attempt was out cancels it: false with no error.
        if (gen_ == gen) error_ = *failure;
        result_ = false;
      } else if (gen_ != gen || !link) {
        result_ = false;
      } else {
        try {
          old_reader = std::move(reader_);
          sock_ = link;
          link->alive = true;
          start_reader(link, lock);
          result_ = true;
        } catch (const std::exception& e) {
          sock_.reset();
          error_ = e.what();
          result_ = false;
        }
      }
      connecting_ = false;
      lock.unlock();
      if (!result_.value_or(false) && link) link->shutdown();
    });
  } catch (const std::exception& e) {
    std::lock_guard lock(mu_);
    error_ = e.what();
    result_ = false;
    connecting_ = false;
  }
}

void QKClient::start_reader(std::shared_ptr<Link> link, std::unique_lock<std::mutex>&) {
  reader_ = std::jthread([this, link](std::stop_token stop) { read_loop(stop, link); });
}

void QKClient::connect(double timeout) {
  std::shared_ptr<Link> link = open(timeout, nullptr);
  std::jthread old_reader;
  std::shared_ptr<Link> old_link;
  std::unique_lock lock(mu_);
  old_reader = std::move(reader_);
  old_link = std::move(sock_);
  if (old_link) old_link->alive = false;
  sock_ = link;
  link->alive = true;
  start_reader(link, lock);
  lock.unlock();
  if (old_link) old_link->shutdown();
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
  link->send_all(data);
}

std::vector<QKFrame> QKClient::poll() {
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
    core::Bytes buf;
    std::vector<std::uint8_t> chunk(RECV_SIZE);
    while (!stop.stop_requested() && link->alive) {
      short want = 0;
      const long n = link->read_some(chunk.data(), chunk.size(), want);
      if (n < 0) {
        // Wait outside the lock; the slice lets a stop request be seen.
        pollfd p{link->fd, want, 0};
        if (::poll(&p, 1, 200) < 0 && errno != EINTR) throw core::io_error("poll", errno);
        continue;
      }
      if (n == 0) break;  // the server closed the connection
      buf.insert(buf.end(), chunk.begin(), chunk.begin() + n);
      std::vector<QKFrame> frames;
      const std::size_t used = cut_frames(buf, frames);
      buf.erase(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(used));
      if (frames.empty()) continue;
      std::lock_guard lock(mu_);
      if (sock_ != link) break;  // closed or replaced: these frames belong to no one
      for (QKFrame& f : frames) {
        if (rx_.size() >= MAX_QUEUED_FRAMES || rx_bytes_ + f.body.size() > MAX_QUEUED_BYTES) {
          throw core::ConnectionError("receive queue full");
        }
        rx_bytes_ += f.body.size();
        rx_.push_back(std::move(f));
      }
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
}

}  // namespace ks2::client::net
