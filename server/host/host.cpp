#include "server/host/host.h"

#include <arpa/inet.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <netinet/in.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <queue>
#include <set>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/line_limit.h"
#include "core/log.h"
#include "core/paced.h"
#include "server/host/poller.h"

namespace ks2::host {

namespace {

using namespace std::chrono_literals;
using proto::QKFrame;

// A connection with this share of its outbox's room unsent (1 / BEHIND_SHARE) waits its
// turn behind those whose peers read theirs, as does one with more frames waiting than a turn
// answers (a flood of requests, read or not): a player's one request comes first.
constexpr std::size_t BEHIND_SHARE = 4;
// The turns with no frame to answer (a tick due, what the world left to send, an end) wait
// behind those with a request, and those behind after both; together they hold at most this
// share of the conversation threads at once (1 / BACKGROUND_THREADS, one at least). Their
// work is mostly the loop's, which takes one hand-off at a time: so many of them keep it as
// busy as more would, and a player's request, taken by the next thread free, finds few of
// theirs ahead of it there however many players tick or flood.
constexpr std::size_t BACKGROUND_THREADS = 4;
// How soon a connection whose outbox has no room looks again, should the poller's word
// that it drained not come (its outbox went below the room between two of its appends).
constexpr auto ROOM_LOOK = 50ms;
// How long the accepting thread waits for a connection before it looks at its stop.
constexpr auto ACCEPT_WAIT = 100ms;
// Nice steps above the ordinary priority of the accepting, I/O and conversation threads,
// where the system allows it: every connection and answer passes through them, so that the
// program's other work (the hashing of a crowd's log-ins) does not hold a request behind
// it; a server that raises its loop keeps it above them.
constexpr int THREAD_PRIORITY = 6;
// Refused connections whose hand-shake is let end, so that they are closed in order, at
// once; one more is closed as it comes.
constexpr std::size_t REFUSING_AT_ONCE = 16;
// File descriptors kept from the connections: the stores, the log, the poller's own, the
// refusals under way and the connections that linger after their close.
constexpr std::size_t FILE_RESERVE = 128;
// The lines any peer can make (its connection accepted, refused, closed before its log-in)
// are told once a minute for each address and kind, the rest at debug; this many keys at
// most, past which they share one count. Those told count in the strangers' share of the log
// too (core/paced.h), so that however many addresses connect, they and the strangers' requests
// together write a few hundred KiB a minute at most.
constexpr auto LINE_EVERY = std::chrono::minutes(1);
constexpr std::size_t LINE_KEYS = 1024;
// A connection before its log-in is at work while it is on a step a stranger cannot take
// for free or for long: its TLS hand-shake under way (until its deadline), its turn running
// (its answers made and written) or parked while its log-in's hash is under way, and for
// this long after its hand-shake's end and after its hello's answer, once each: its next
// step on its way. A frame, answered or not, is no such step. One at work never loses its
// place to a newer connection: the newer one waits before its hand-shake (parked, below),
// so that a crowd arriving at once (after a restart) is served in turn, none of it cut.
constexpr auto AT_WORK = 2s;
// Accepted connections waiting, before their hand-shake, for a place before the log-in,
// every place they could have being at work. A place that frees goes to the one whose
// network, then address, holds fewest places, so that the listener never stops for a
// stranger's places: whoever comes from elsewhere is next. Past this many, one more takes
// the parked place of the newest of a network or address that weighs more than its own,
// or is closed at once.
constexpr std::size_t PARKED_MAX = 1024;
// How often the accepting thread looks again for a free place while none is.
constexpr auto ROOM_WAIT = 20ms;
// The C library's heap. It gives each thread that meets a busy arena one of its own, up to
// eight a core: the host's hundred and more threads came to hold as many arenas, each
// keeping what it once held (some 2 to 3 MiB of a server with twenty players). A few arenas
// serve them all (each thread keeps its own cache of small blocks besides), and what they
// hold free goes back to the system once a minute.
constexpr int HEAP_ARENAS = 4;
constexpr auto HEAP_TRIM_EVERY = 1min;

void bound_heap() {
#if defined(__GLIBC__)
  (void)::mallopt(M_ARENA_MAX, HEAP_ARENAS);
#endif
}
void trim_heap() {
#if defined(__GLIBC__)
  (void)::malloc_trim(0);
#endif
}

long long whole_seconds(std::chrono::milliseconds d) {
  return std::chrono::duration_cast<std::chrono::seconds>(d).count();
}

// The address of a connection's peer, as its socket reports it.
std::string peer_of(int fd) {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return "unknown";
  char text[INET6_ADDRSTRLEN] = {};
  if (addr.ss_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&addr)->sin_addr, text, sizeof text);
  } else if (addr.ss_family == AF_INET6) {
    inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(&addr)->sin6_addr, text, sizeof text);
  }
  return text[0] ? std::string(text) : std::string("unknown");
}

// The network of an address as the socket reported it: its first 24 bits for IPv4 (an
// IPv4 address mapped into IPv6 among them), its first 48 for IPv6; any other text stands
// for itself.
std::string network_of(const std::string& address) {
  in6_addr six{};
  in_addr four{};
  std::array<unsigned char, 16> bytes{};
  std::size_t keep = 0;
  if (inet_pton(AF_INET, address.c_str(), &four) == 1) {
    std::memcpy(bytes.data(), &four, 4);
    keep = 3;
  } else if (inet_pton(AF_INET6, address.c_str(), &six) == 1) {
    std::memcpy(bytes.data(), &six, 16);
    if (IN6_IS_ADDR_V4MAPPED(&six)) {
      std::memmove(bytes.data(), bytes.data() + 12, 4);
      keep = 3;
    } else {
      keep = 6;
    }
  } else {
    return address;
  }
  std::string out = keep == 3 ? "v4" : "v6";
  for (std::size_t i = 0; i < keep; ++i) out += ":" + std::to_string(bytes[i]);
  return out;
}

// Counts of keys (addresses, networks): one more, one less (none kept at nought), and how
// many.
using Counts = std::unordered_map<std::string, std::size_t>;
void count_up(Counts& counts, const std::string& key) {
  ++counts[key];
}
void count_down(Counts& counts, const std::string& key) {
  const auto it = counts.find(key);
  if (it != counts.end() && --it->second == 0) counts.erase(it);
}
std::size_t count_of(const Counts& counts, const std::string& key) {
  const auto it = counts.find(key);
  return it == counts.end() ? 0 : it->second;
}

// The soft limit of open files, raised to the hard one where the system allows it.
rlim_t file_limit() {
  static const rlim_t limit = [] {
    rlimit r{};
    if (::getrlimit(RLIMIT_NOFILE, &r) != 0) return rlim_t{0};
    if (r.rlim_cur < r.rlim_max) {
      rlimit raised = r;
      raised.rlim_cur = r.rlim_max;
      if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) r = raised;
    }
    return r.rlim_cur;
  }();
  return limit;
}

}  // namespace

std::size_t default_connections() {
  const rlim_t files = file_limit();
  if (files == RLIM_INFINITY) return std::size_t{1} << 20;
  return std::max<std::size_t>(MIN_CONNECTIONS, files > FILE_RESERVE ? files - FILE_RESERVE : 0);
}

std::string describe(const Limits& l) {
  const auto kib = [](std::size_t b) { return std::to_string(b >> 10) + " KiB"; };
  const auto s = [](std::chrono::milliseconds d) {
    return d.count() % 1000 == 0 ? std::to_string(d.count() / 1000) + " s"
                                 : std::to_string(d.count()) + " ms";
  };
  std::string out;
  const auto line = [&](std::string_view what, const std::string& value) {
    out += "  ";
    out += what;
    out += ": ";
    out += value;
    out += "\n";
  };
  line("connections open at once, in play or not (--connections, at most the file limit's room)",
       std::to_string(l.connections));
  line("connections before their log-in, the longest waiting making room (--before-login)",
       std::to_string(l.before_login));
  line("the same from one address (--per-address)", std::to_string(l.per_address));
  line("TLS hand-shake (--handshake-wait)", s(l.handshake));
  line("hello, from the hand-shake's end (--hello-wait)", s(l.hello));
  line("log-in, from the hand-shake's end (--login-wait)", s(l.login));
  line("silence past the log-in (--idle)", s(l.idle));
  line("answers unsent before requests wait (--outbox-room)", kib(l.outbox_room));
  line("answers unsent at most (--outbox-max)", kib(l.outbox_max));
  line("answers left unread before a cut (--write-stall)", s(l.write_stall));
  line("frames answered in one turn (--frames-per-turn)", std::to_string(l.frames_per_turn));
  line("frames read ahead of the answers (--inbox-frames)", std::to_string(l.inbox_frames));
  line("I/O threads (--io-threads, 0: one per four cores)", std::to_string(l.io_threads));
  line("conversation threads (--conversation-threads)", std::to_string(l.conversation_threads));
  return out;
}

struct Host::Impl {
  Limits limits;
  Factory factory;
  std::shared_ptr<spdlog::logger> log;
  std::function<Clock::time_point()> pace_at;  // the moment a stranger's line counts at
  Listener listener;

  // One connection as the host knows it. Its conversation is run by one conversation
  // thread at a time (`running`), so that its frames are answered in the order they
  // came; the fields marked so are guarded by mu.
  struct Conv final : Line {
    Impl* host = nullptr;
    std::uint64_t number = 0;
    std::string address;
    std::string network;  // network_of(address)
    std::shared_ptr<Backlog> backlog;
    // Guarded by mu.
    bool served = false;     // its hand-shake ended
    bool counted = false;    // it holds one of the `connections`
    bool waiting = false;    // it holds one of the places before the log-in
    bool logged_in = false;  // its conversation passed the log-in
    bool refused = false;    // it is closed once its hand-shake ends
    bool gone = false;       // its socket is closed (`why` said what went wrong)
    // The queue it waits in, if any (an entry left in another is passed over).
    enum class Queue : std::uint8_t { None, Ready, Quiet, Behind } queue = Queue::None;
    bool running = false;     // a conversation thread holds it
    bool held = false;        // its reading waits until its frames are taken
    bool finished = false;    // the host closed it: its frames are dropped
    bool waits_room = false;  // its turn waits for its outbox to drain
    bool rewake = false;      // woken while its turn ran: it comes again at once
    bool parked = false;      // its last turn parked a request: it comes again when woken
    // Its place went to a newer one while its turn ran: what was full then.
    std::optional<std::string> evicted;
    std::string why;
    std::deque<QKFrame> inbox;
    Clock::time_point tick_at = Clock::time_point::max();
    Clock::time_point opened_at{};
    Clock::time_point last_sign{};  // its hand-shake's end, or its hello's answer
    // Set once the host or the conversation closed or cut it: nothing more is answered.
    std::atomic<bool> ended{false};
    std::atomic<bool> peer_gone{false};
    // What its conversation asked to be called when its socket is gone; under `mu`.
    std::function<void()> on_gone;
    // Only the conversation thread that runs it touches these.
    std::unique_ptr<Responder> talk;
    Clock::time_point last_heard{};
    Stage stage = Stage::Hello;

    std::uint64_t no() const override { return number; }
    const std::string& peer() const override { return address; }
    bool room() const override { return !ended.load() && backlog->load() < host->limits.outbox_room; }
    std::size_t room_left() const override {
      const std::size_t waiting = backlog->load();
      return ended.load() || waiting >= host->limits.outbox_room ? 0 : host->limits.outbox_room - waiting;
    }
    bool send(core::Bytes frames) override {
      if (frames.empty()) return !ended.load();
      if (ended.load() || peer_gone.load()) return false;
      const std::size_t waiting = backlog->load();
      if (waiting + frames.size() > host->limits.outbox_max) {
        cut("its answers would pass the outbox's " + std::to_string(host->limits.outbox_max >> 10) +
            " KiB (" + std::to_string(waiting) + " bytes wait to be sent)");
        return false;
      }
      host->poller->send(number, *backlog, std::move(frames));
      return true;
    }
    std::function<void()> waker() override {
      return [h = host, no = number] { h->wake_turn(no); };
    }
    void close(std::string_view reason) override {
      if (ended.exchange(true)) return;
      host->tell(*this, "closed", spdlog::level::info,
                 "connection " + std::to_string(number) + " closed: " + std::string(reason));
      host->poller->close(number);
    }
    void cut(const std::string& reason) {
      if (ended.exchange(true)) return;
      host->tell(*this, "cut", spdlog::level::warn,
                 "connection " + std::to_string(number) + " of " + address + " cut: " + reason);
      host->poller->cut(number);
    }
  };
  struct Timer {
    Clock::time_point at;
    std::uint64_t no;
    bool operator>(const Timer& o) const { return at > o.at; }
  };

  std::mutex mu;
  // A conversation thread with nothing to do, waiting to be woken.
  struct Idler {
    std::condition_variable wake;
    bool woken = false;  // guarded by mu
  };
  // The conversation threads with nothing to do wait each on its own `Idler`, all but one:
  // that one waits on `timer_wake` for the next turn due, so that a tick wakes one thread, not
  // every one. The one woken is the last that went idle: work stays on the threads its
  // busiest moment needed, so that the C library's per-thread caches of freed memory fill on
  // those alone and the others' stay as small as they were (with 128 threads woken in turn,
  // each came to hold a cache of its own, and the server's memory crept up under steady play).
  std::vector<Idler*> idlers;  // guarded by mu: the most recently idle last
  std::condition_variable timer_wake;
  bool timer_watched = false;                                  // guarded by mu
  Clock::time_point watched_until = Clock::time_point::max();  // guarded by mu
  std::map<std::uint64_t, std::shared_ptr<Conv>> conns;        // guarded by mu, oldest first
  // Guarded by mu: the connections that hold a place, those before their log-in (oldest
  // first) in all and for each address, and the refusals whose hand-shake is under way.
  std::size_t open = 0;
  std::set<std::uint64_t> waiting;
  std::unordered_map<std::string, std::set<std::uint64_t>> waiting_at;
  Counts waiting_in;  // of each network
  std::size_t refusing = 0;
  // Accepted connections waiting for a place before the log-in, oldest first, with how
  // many of them each address and network has; each counts among the `open`. Touched by
  // the accepting thread alone, under mu.
  struct Parked {
    int fd;
    std::string address, network;
  };
  std::deque<Parked> parked;
  Counts parked_at, parked_in;
  // The accepting thread's lines of strangers, told once it has let go of mu.
  struct Later {
    std::string address, kind, text;
  };
  std::vector<Later> later;
  core::LineLimit lines{LINE_EVERY, LINE_KEYS};
  // Guarded by mu: the connections whose turn is to run, first come first served: those with
  // a request to answer (`ready`), then those with none (`quiet`: a tick, a wake, an end), then
  // those with a share of their outbox unsent or more frames waiting than a turn answers
  // (`behind`): a crowd that never reads, or floods, never holds the turn of a player who asks.
  std::deque<std::shared_ptr<Conv>> ready;
  std::deque<std::shared_ptr<Conv>> quiet;
  std::deque<std::shared_ptr<Conv>> behind;
  // Guarded by mu: the turns under way taken from `quiet` or `behind`, and their bound.
  std::size_t background_running = 0;
  std::size_t background_most = 1;
  std::priority_queue<Timer, std::vector<Timer>, std::greater<>> timers;  // guarded by mu
  bool stopping = false;                                                  // guarded by mu
  bool stopped = false;
  std::uint64_t next_no = 0;
  std::unique_ptr<Poller> poller;
  std::vector<std::thread> talkers;
  std::jthread acceptor;

  Impl(SSL_CTX* ctx, std::uint16_t port, Limits l, Factory f, const std::string& log_name,
       std::function<Clock::time_point()> at)
      : limits(l),
        factory(std::move(f)),
        log(core::log::get(log_name)),
        pace_at(std::move(at)),
        listener(port) {
    bound_heap();
    limits.frames_per_turn = std::max<std::size_t>(limits.frames_per_turn, 1);
    limits.inbox_frames = std::max(limits.inbox_frames, limits.frames_per_turn);
    limits.conversation_threads = std::max<std::size_t>(limits.conversation_threads, 1);
    background_most = std::max<std::size_t>(limits.conversation_threads / BACKGROUND_THREADS, 1);
    limits.connections = std::max<std::size_t>(limits.connections, 1);
    limits.before_login = std::max<std::size_t>(limits.before_login, 1);
    limits.per_address = std::max<std::size_t>(limits.per_address, 1);
    if (const rlim_t files = file_limit();
        files != RLIM_INFINITY && limits.connections + FILE_RESERVE > files)
      log->warn(
          "the file limit ({} open files) leaves room for {} connections, not the {} asked for; raise it "
          "(ulimit -n) or lower --connections",
          files, files > FILE_RESERVE ? files - FILE_RESERVE : 0, limits.connections);
    poller = std::make_unique<Poller>(
        ctx,
        PollerOptions{.threads = limits.io_threads,
                      .outbox_max = limits.outbox_max,
                      .outbox_room = limits.outbox_room,
                      .write_stall = limits.write_stall,
                      .frames_at_once = limits.frames_per_turn,
                      .priority = THREAD_PRIORITY},
        PollerHandlers{
            .opened = [this](std::uint64_t no) { return opened(no); },
            .frames = [this](std::uint64_t no,
                             std::vector<QKFrame> frames) { return arrived(no, std::move(frames)); },
            .ended = [this](std::uint64_t no, std::string why) { ended(no, std::move(why)); },
            .drained = [this](std::uint64_t no) { drained(no); }});
    for (std::size_t i = 0; i < limits.conversation_threads; ++i) {
      talkers.emplace_back([this] {
        raise_priority(THREAD_PRIORITY);
        talk();
      });
      pthread_setname_np(talkers.back().native_handle(), ("ks2-talk-" + std::to_string(i)).c_str());
    }
    acceptor = std::jthread([this](std::stop_token st) { accept_loop(st); });
  }

  // Stops the conversations once every connection has ended and been told so.
  void stop() {
    if (stopped) return;
    stopped = true;
    acceptor.request_stop();
    if (acceptor.joinable()) acceptor.join();
    // Every connection ends, each queued to its conversation; the poller stays until the
    // conversations are gone, as one may still be answering.
    poller->stop();
    {
      std::lock_guard lock(mu);
      stopping = true;
      for (Idler* i : idlers) i->wake.notify_one();
    }
    timer_wake.notify_all();
    for (auto& t : talkers) t.join();
    talkers.clear();
    poller.reset();
    tell_held();
    // Ended outside the lock: a conversation's end may wait for a wake under way, which
    // takes the lock.
    std::map<std::uint64_t, std::shared_ptr<Conv>> ended;
    {
      std::lock_guard lock(mu);
      ended.swap(conns);
    }
    ended.clear();
  }

  // What the once-a-minute lines of connections held back and did not tell yet, so that none
  // goes untold at the stop: the sum, with the kind and address that held back most.
  void tell_held() {
    const auto held = lines.take_held();
    if (held.empty()) return;
    std::uint64_t all = 0;
    for (const auto& [key, n] : held) all += n;
    const auto& [most, n] = held.front();
    log->info("{} line(s) of connections held back and not written, {} of them of {}", all, n,
              most.empty() ? "other addresses" : most);
  }

  // Queues `c` for a conversation thread; `asked`: what the turn does answers a request
  // though no frame waits (its work off the threads done). Called with mu held.
  void make_ready(const std::shared_ptr<Conv>& c, bool asked = false) {
    using Queue = Conv::Queue;
    if (c->running) return;
    const bool bulk =
        c->backlog->load() >= limits.outbox_room / BEHIND_SHARE || c->inbox.size() > limits.frames_per_turn;
    const bool request = asked || (!c->inbox.empty() && !c->gone);
    const Queue to = bulk ? Queue::Behind : request ? Queue::Ready : Queue::Quiet;
    // One already waiting moves when what it waits with changed (a request come to one with
    // none, a flood to one with a request): its place in the queue it leaves is passed over.
    if (c->queue == to) return;
    c->queue = to;
    (to == Queue::Ready ? ready : to == Queue::Quiet ? quiet : behind).push_back(c);
    if (!wake_idle() && timer_watched) timer_wake.notify_one();
  }

  // Wakes the idle thread that went idle last; false when there is none. Called
  // with mu held.
  bool wake_idle() {
    if (idlers.empty()) return false;
    Idler* const last = idlers.back();
    idlers.pop_back();
    last->woken = true;
    last->wake.notify_one();
    return true;
  }

  // A turn of connection `no` at once (one running now comes again after it), unless it is
  // gone, not yet served or its outbox has no room (it comes once that drains).
  void wake_turn(std::uint64_t no) {
    std::lock_guard lock(mu);
    const auto c = find(no);
    if (!c || c->gone || c->finished || !c->served) return;
    c->parked = false;
    if (c->waits_room) return;
    if (c->running) {
      c->rewake = true;
    } else {
      // Before the log-in a wake brings a request's answer (a log-in's hash done); past it,
      // what the world left to send.
      make_ready(c, !c->logged_in);
    }
  }

  // Keeps a turn due at `at`. Called with mu held.
  void keep_tick(Conv& c, Clock::time_point at) {
    c.tick_at = at;
    timers.push({at, c.number});
    if (timer_watched && at < watched_until) timer_wake.notify_one();
  }

  // A line of `c`: told as it comes for a connection in play, paced for its address, else as
  // a stranger's.
  void tell(const Conv& c, std::string_view kind, spdlog::level::level_enum level, const std::string& text) {
    if (c.logged_in) {
      // A player can end and open again as often as it likes: its lines count for its
      // address in the log's pacing, as its requests' lines count for it.
      const core::log::Paced paced(
          core::log::Paced::Mark{.key = "address " + c.address,
                                 .at = pace_at ? std::optional<Clock::time_point>(pace_at()) : std::nullopt});
      log->log(level, "{}", text);
      return;
    }
    tell_stranger(c.address, kind, level, text);
  }
  // A line any peer can make as often as it likes (its connection accepted, refused, closed
  // before its log-in, its hand-shake failed). It counts among the lines of its address and
  // of every stranger together (core::log::Paced), so that many addresses together write no
  // more than the strangers' share; and it is written at info at most, so that nothing a
  // stranger does reaches a console that carries warnings and worse (which its keeper may
  // never rotate).
  void tell_stranger(const std::string& address, std::string_view kind, spdlog::level::level_enum level,
                     const std::string& text) {
    const core::log::Paced paced(
        core::log::Paced::Mark{.key = "address " + address,
                               .at = pace_at ? std::optional<Clock::time_point>(pace_at()) : std::nullopt,
                               .stranger = true});
    tell_once(kind, address, std::min(level, spdlog::level::info), text);
  }
  // Once a minute for the kind and `who`, with the count held back since; the rest at debug.
  void tell_once(std::string_view kind, const std::string& who, spdlog::level::level_enum level,
                 const std::string& text) {
    const auto held = lines.let(std::string(kind) + " " + who);
    if (!held) {
      log->debug("{}", text);
    } else if (*held == 0) {
      log->log(level, "{}", text);
    } else {
      log->log(level, "{} ({} more such lines of {} held back since the last)", text, *held, who);
    }
  }

  // `c` no longer holds a place before the log-in. Called with mu held.
  void leave_waiting(Conv& c) {
    if (!c.waiting) return;
    c.waiting = false;
    waiting.erase(c.number);
    if (const auto it = waiting_at.find(c.address); it != waiting_at.end()) {
      it->second.erase(c.number);
      if (it->second.empty()) waiting_at.erase(it);
    }
    count_down(waiting_in, c.network);
  }
  // `c` no longer holds any place. Called with mu held.
  void release(Conv& c) {
    leave_waiting(c);
    if (c.counted) {
      c.counted = false;
      --open;
    }
  }

  // Closes the connection of `among` (those before their log-in, oldest first) that has
  // waited longest, for a newer one; `why` says what is full. Called with mu held.
  void make_room(const std::set<std::uint64_t>& among, const std::string& why) {
    if (among.empty()) return;
    // One whose turn runs may be passing its log-in right now (its answer on the way, its
    // stage told when the turn ends): the oldest of the others goes first, one past its
    // hand-shake before one in it. When every one is in a turn, the oldest gives up its
    // place now and is closed once its turn ends, unless that turn took it past its log-in
    // (`turn_ended`).
    auto pick = std::ranges::find_if(among, [&](std::uint64_t no) {
      const auto c = find(no);
      return !c->running && c->served;
    });
    if (pick == among.end())
      pick = std::ranges::find_if(among, [&](std::uint64_t no) { return !find(no)->running; });
    const auto c = find(pick == among.end() ? *among.begin() : *pick);
    release(*c);
    if (c->running) {
      c->evicted = why;
      return;
    }
    close_evicted(*c, why);
  }
  // Closes `c`, whose place before the log-in went to a newer one. Called with mu held.
  void close_evicted(Conv& c, const std::string& why) {
    // One that is closing already leaves its place all the same.
    if (c.ended.exchange(true)) return;
    tell_stranger(c.address, "evicted", spdlog::level::info,
                  "connection " + std::to_string(c.number) + " of " + c.address +
                      " closed before its log-in: " + why +
                      "; a newer one takes the place of the one that waited longest");
    // Orderly once its hand-shake ended; one still in its hand-shake goes at once.
    poller->close(c.number);
  }
  // The end of a turn of `c` that lost its place while it ran: past its log-in now, it
  // stays in play and holds a place again (the connections may stand one over their limit
  // for it); else it is closed. Called with mu held.
  void turn_ended(Conv& c) {
    const std::optional<std::string> why = std::exchange(c.evicted, std::nullopt);
    if (!why) return;
    if (c.stage != Stage::Served) {
      close_evicted(c, *why);
      return;
    }
    if (!c.counted) {
      c.counted = true;
      ++open;
    }
  }

  void accept_loop(const std::stop_token& stop) {
    raise_priority(THREAD_PRIORITY);
    auto trim_at = Clock::now() + HEAP_TRIM_EVERY;
    while (!stop.stop_requested()) {
      if (const auto now = Clock::now(); now >= trim_at) {
        trim_heap();
        trim_at = now + HEAP_TRIM_EVERY;
      }
      bool waits = false;
      {
        std::unique_lock lock(mu);
        admit_parked();
        tell_later(lock);
        waits = !parked.empty();
      }
      // The listener is never held: every newcomer is seen and let in, or parked, as its
      // address's and network's share of the places says. While some wait, the places that
      // free are looked for often.
      const int fd = listener.accept(waits ? ROOM_WAIT : ACCEPT_WAIT);
      if (fd < 0) {
        // Out of file descriptors: what waits to be accepted waits a moment rather than
        // being tried again at once.
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
          tell_once("accept", "the listener", spdlog::level::warn,
                    std::string("a connection cannot be accepted: ") + std::strerror(errno));
          std::this_thread::sleep_for(ACCEPT_WAIT);
        }
        continue;
      }
      accept_one(fd);
    }
    std::lock_guard lock(mu);
    for (const Parked& p : parked) {
      ::close(p.fd);
      --open;
    }
    parked.clear();
    parked_at.clear();
    parked_in.clear();
  }

  // Whether `c`, before its log-in, is at work (AT_WORK): its hand-shake under way, its turn
  // running (its answers made and written), or its hand-shake ended or its hello answered a
  // moment ago. Called with mu held.
  static bool at_work(const Conv& c, Clock::time_point now) {
    return c.running || c.parked || !c.served || now - c.last_sign < AT_WORK;
  }
  // Whether one of `among` is not at work and would give its place to a newer one. Called
  // with mu held.
  bool one_idle(const std::set<std::uint64_t>& among, Clock::time_point now) {
    return std::ranges::any_of(among, [&](std::uint64_t no) {
      const auto c = find(no);
      return c && !at_work(*c, now);
    });
  }
  // Closes the one of `among` that waited longest and is not at work, for a newer one;
  // false when every one is at work. Called with mu held.
  bool evict_idle(const std::set<std::uint64_t>& among, const std::string& why, Clock::time_point now) {
    for (const std::uint64_t no : among) {
      const auto c = find(no);
      if (!c || at_work(*c, now)) continue;
      release(*c);
      close_evicted(*c, why);
      return true;
    }
    return false;
  }
  // Whether the places before the log-in leave room for one more connection. Called with
  // mu held.
  bool room_for_newer() { return waiting.size() < limits.before_login || one_idle(waiting, Clock::now()); }
  // Whether `address`'s own places before the log-in leave room for one more. Called with mu
  // held.
  bool room_at(const std::string& address, Clock::time_point now) {
    const auto mine = waiting_at.find(address);
    return mine == waiting_at.end() || mine->second.size() < limits.per_address ||
           one_idle(mine->second, now);
  }
  // Whether a connection of `address` would find a place before the log-in. Called with mu
  // held.
  bool place_for(const std::string& address, Clock::time_point now) {
    return room_at(address, now) && room_for_newer();
  }
  // The places before the log-in an address holds. Called with mu held.
  std::size_t places_at(const std::string& address) const {
    const auto it = waiting_at.find(address);
    return it == waiting_at.end() ? 0 : it->second.size();
  }
  // The places before the log-in a network or an address holds, with its parked
  // connections: what it weighs against a newcomer's. Called with mu held.
  std::size_t weight(bool of_network, const std::string& key) const {
    return of_network ? count_of(waiting_in, key) + count_of(parked_in, key)
                      : places_at(key) + count_of(parked_at, key);
  }
  // Takes `p` out of the parked connections. Called with mu held.
  void unpark(std::deque<Parked>::iterator p) {
    count_down(parked_at, p->address);
    count_down(parked_in, p->network);
    --open;  // counted again if it takes a place
    parked.erase(p);
  }
  // Parks `fd` of `address` to wait for a place; a full line makes room, its newest of a
  // network, else an address, that weighs more than the newcomer's does with it going.
  // False, nothing parked, when none does. Called with mu held.
  bool park(int fd, const std::string& address, const std::string& network) {
    if (parked.size() >= PARKED_MAX) {
      bool made = false;
      for (const bool of_network : {true, false}) {
        const std::string& mine_key = of_network ? network : address;
        const std::size_t mine = weight(of_network, mine_key) + 1;
        std::string heaviest;
        std::size_t most = 0;
        for (const Parked& p : parked) {
          const std::string& of = of_network ? p.network : p.address;
          if (of == mine_key) continue;
          if (const std::size_t w = weight(of_network, of); w > most) {
            most = w;
            heaviest = of;
          }
        }
        if (heaviest.empty() || most <= mine) continue;
        const auto newest = std::find_if(parked.rbegin(), parked.rend(), [&](const Parked& p) {
          return (of_network ? p.network : p.address) == heaviest;
        });
        const std::string from = newest->address;
        ::close(newest->fd);
        unpark(std::next(newest).base());
        later.push_back({from, "turned away",
                         "a connection from " + from + " that waited to begin closed: " +
                             std::to_string(PARKED_MAX) + " wait, and its " +
                             (of_network ? "network" : "address") + " weighs more than a newcomer's"});
        made = true;
        break;
      }
      if (!made) return false;
    }
    parked.push_back({fd, address, network});
    count_up(parked_at, address);
    count_up(parked_in, network);
    ++open;
    return true;
  }
  // Gives the places freed since to the parked connections, the one whose network, then
  // address, holds fewest places first (the one that waited longest among equals). Called
  // with mu held.
  void admit_parked() {
    const auto now = Clock::now();
    while (!parked.empty() && room_for_newer()) {
      auto best = parked.end();
      std::pair<std::size_t, std::size_t> least{};
      std::unordered_map<std::string, bool> room;  // of each address looked at
      for (auto it = parked.begin(); it != parked.end(); ++it) {
        const std::pair<std::size_t, std::size_t> held{count_of(waiting_in, it->network),
                                                       places_at(it->address)};
        if (best != parked.end() && !(held < least)) continue;
        auto [at, fresh] = room.try_emplace(it->address, false);
        if (fresh) at->second = room_at(it->address, now);
        if (!at->second) continue;
        best = it;
        least = held;
      }
      if (best == parked.end()) return;
      const Parked p = *best;
      unpark(best);
      take(p.fd, p.address, p.network, now);
    }
  }

  // Tells the lines `later` holds, with mu let go; it is held again on return.
  void tell_later(std::unique_lock<std::mutex>& lock) {
    if (later.empty()) return;
    std::vector<Later> lines_now = std::exchange(later, {});
    lock.unlock();
    for (const Later& l : lines_now) tell_stranger(l.address, l.kind, spdlog::level::info, l.text);
    lock.lock();
  }

  void accept_one(int fd) {
    const std::string address = peer_of(fd);
    const std::string network = network_of(address);
    std::unique_lock lock(mu);
    const auto now = Clock::now();
    if (open < limits.connections && !place_for(address, now)) {
      // Every place it could have before the log-in is at work: it waits, before its
      // hand-shake, for the first that frees, ahead of those whose network or address holds
      // more of them.
      if (park(fd, address, network)) {
        tell_once("parked", "the listener", spdlog::level::info,
                  "a connection from " + address +
                      " waits to begin: every place before the log-in it could have is at work");
      } else {
        ::close(fd);
        later.push_back({address, "turned away",
                         "a connection from " + address + " closed at once: " + std::to_string(PARKED_MAX) +
                             " wait to begin, none of a network or address that weighs more than its own"});
      }
      tell_later(lock);
      return;
    }
    take(fd, address, network, now);
    tell_later(lock);
  }

  // Gives the accepted `fd` of `address` a place, making room as the limits say. Called with
  // mu held.
  void take(int fd, const std::string& address, const std::string& network, Clock::time_point now) {
    auto c = std::make_shared<Conv>();
    c->host = this;
    c->address = address;
    c->network = network;
    if (const auto mine = waiting_at.find(c->address);
        mine != waiting_at.end() && mine->second.size() >= limits.per_address) {
      const std::string why =
          std::to_string(limits.per_address) + " connections of that address wait for their log-in";
      if (!evict_idle(mine->second, why, now)) make_room(mine->second, why);
    } else if (waiting.size() >= limits.before_login) {
      const std::string why = std::to_string(limits.before_login) + " connections wait for their log-in";
      if (!evict_idle(waiting, why, now)) make_room(waiting, why);
    }
    if (open >= limits.connections)
      make_room(waiting, std::to_string(limits.connections) + " connections are open");
    c->number = ++next_no;
    if (open >= limits.connections) {
      // Every place is held by a player in play: the hand-shake ends and the connection is
      // closed in order, which the client tells as a server it cannot get into.
      const std::string why = std::to_string(limits.connections) + " connections are open, every one in play";
      if (refusing >= REFUSING_AT_ONCE) {
        ::close(fd);
        later.push_back({c->address, "refused",
                         "a connection from " + c->address + " refused at once: " + why + " and " +
                             std::to_string(REFUSING_AT_ONCE) + " refusals are under way"});
        return;
      }
      c->refused = true;
      ++refusing;
      conns.emplace(c->number, c);
      c->backlog = poller->add(c->number, fd, Clock::now() + limits.handshake);
      later.push_back({c->address, "refused",
                       "connection " + std::to_string(c->number) + " from " + c->address +
                           " refused: " + why + "; closed once its hand-shake ends"});
      return;
    }
    c->counted = true;
    ++open;
    c->waiting = true;
    waiting.insert(c->number);
    waiting_at[c->address].insert(c->number);
    count_up(waiting_in, c->network);
    conns.emplace(c->number, c);
    // Under the lock: the poller's word of its hand-shake waits for its backlog.
    c->backlog = poller->add(c->number, fd, Clock::now() + limits.handshake);
    later.push_back(
        {c->address, "accepted", "connection " + std::to_string(c->number) + " accepted from " + c->address});
  }

  std::shared_ptr<Conv> find(std::uint64_t no) {
    const auto it = conns.find(no);
    return it == conns.end() ? nullptr : it->second;
  }

  // The hand-shake ended: the conversation begins and its deadlines run. On an I/O thread.
  bool opened(std::uint64_t no) {
    std::lock_guard lock(mu);
    const auto c = find(no);
    if (!c || c->ended || c->refused) return false;
    c->served = true;
    c->opened_at = Clock::now();
    c->last_sign = c->opened_at;
    make_ready(c);
    return true;
  }

  // Frames for a conversation, on an I/O thread; false holds the reading while the inbox
  // is full.
  bool arrived(std::uint64_t no, std::vector<QKFrame> frames) {
    std::lock_guard lock(mu);
    const auto c = find(no);
    if (!c || c->finished || c->ended) return true;
    for (QKFrame& f : frames) c->inbox.push_back(std::move(f));
    if (!c->waits_room && !c->parked) make_ready(c);
    if (c->inbox.size() < limits.inbox_frames) return true;
    c->held = true;
    return false;
  }

  void drained(std::uint64_t no) {
    std::lock_guard lock(mu);
    const auto c = find(no);
    if (!c || !c->waits_room) return;
    c->waits_room = false;
    if (!c->parked) make_ready(c);
  }

  void ended(std::uint64_t no, std::string why) {
    std::function<void()> gone;
    {
      std::lock_guard lock(mu);
      const auto c = find(no);
      if (!c) return;
      release(*c);
      if (c->refused && !c->gone) --refusing;
      c->gone = true;
      c->peer_gone = true;
      c->why = std::move(why);
      c->waits_room = false;
      gone = std::exchange(c->on_gone, {});
      make_ready(c);
    }
    if (gone) gone();  // outside the lock: it may end a wait of the turn under way
  }

  // When the stage the connection stands in must be passed, and what is said when not.
  std::pair<Clock::time_point, std::string> deadline(const Conv& c) const {
    const auto silent = c.last_heard + limits.idle;
    const auto said = "said nothing for " + std::to_string(whole_seconds(limits.idle)) + " s";
    std::pair<Clock::time_point, std::string> at{silent, said};
    if (c.stage == Stage::Hello && c.opened_at + limits.hello < at.first) {
      at = {c.opened_at + limits.hello,
            "no hello within " + std::to_string(whole_seconds(limits.hello)) + " s"};
    } else if (c.stage == Stage::LogIn && c.opened_at + limits.login < at.first) {
      at = {c.opened_at + limits.login,
            "not logged in within " + std::to_string(whole_seconds(limits.login)) + " s"};
    }
    return at;
  }

  // A conversation thread: takes the next connection with frames, a turn due or an end,
  // and runs its turn.
  void talk() {
    std::unique_lock lock(mu);
    for (;;) {
      const auto now = Clock::now();
      while (!timers.empty() && timers.top().at <= now) {
        const Timer t = timers.top();
        timers.pop();
        if (const auto c = find(t.no); c && c->tick_at == t.at) {
          c->tick_at = Clock::time_point::max();
          if (c->waits_room && c->backlog->load() < limits.outbox_room) c->waits_room = false;
          if (!c->waits_room) make_ready(c);
        }
      }
      // At the stop every turn left goes, whatever share of the threads it takes.
      const bool background = background_running < background_most || stopping;
      if (ready.empty() && !(background && (!quiet.empty() || !behind.empty()))) {
        if (stopping) return;
        if (timer_watched) {
          Idler me;
          idlers.push_back(&me);
          me.wake.wait(lock, [&] { return me.woken || stopping; });
          if (!me.woken) std::erase(idlers, &me);
        } else {
          // This thread watches the next turn due (a copy of its time: the queue may grow
          // and move its timers while the lock is let go).
          timer_watched = true;
          watched_until = timers.empty() ? now + 1s : timers.top().at;
          timer_wake.wait_until(lock, watched_until);
          timer_watched = false;
          watched_until = Clock::time_point::max();
          wake_idle();  // another idle thread takes the watch over
        }
        continue;
      }
      const Conv::Queue from = !ready.empty()   ? Conv::Queue::Ready
                               : !quiet.empty() ? Conv::Queue::Quiet
                                                : Conv::Queue::Behind;
      auto& first = from == Conv::Queue::Ready ? ready : from == Conv::Queue::Quiet ? quiet : behind;
      const std::shared_ptr<Conv> c = std::move(first.front());
      first.pop_front();
      if (c->queue != from) continue;  // it moved to another queue meanwhile
      c->queue = Conv::Queue::None;
      const bool gone = c->gone;
      if (!gone && !c->finished && c->served && c->backlog->load() >= limits.outbox_room) {
        // Its answers wait unsent: nothing more of it is answered until they drain.
        c->waits_room = true;
        keep_tick(*c, now + ROOM_LOOK);
        continue;
      }
      c->running = true;
      const bool in_background = from != Conv::Queue::Ready;
      if (in_background) ++background_running;
      // What came before an orderly end is still answered, as it was read; the frames of a
      // connection cut or failed are not.
      const bool answer = !c->finished && (gone ? c->why.empty() && c->talk : c->served);
      std::vector<QKFrame> frames;
      const std::size_t take = gone ? c->inbox.size() : std::min(c->inbox.size(), limits.frames_per_turn);
      if (answer) {
        for (std::size_t i = 0; i < take; ++i) {
          frames.push_back(std::move(c->inbox.front()));
          c->inbox.pop_front();
        }
      }
      const bool resume = c->held && c->inbox.size() < limits.inbox_frames && std::exchange(c->held, false);
      const Stage before = c->stage;  // written by the thread that runs its turn alone
      lock.unlock();
      if (resume) poller->resume(c->number);
      Responder::Turn turn;
      if (answer) turn = run(*c, frames);
      if (gone) {
        c->talk.reset();
        if (c->refused) {
          // Told when it was refused.
        } else if (!c->why.empty()) {
          tell(*c, "failed", spdlog::level::warn, "connection " + std::to_string(c->number) + " " + c->why);
        } else {
          tell(*c, "ended", spdlog::level::info,
               "connection " + std::to_string(c->number) + " of " + c->address + " ended");
        }
      } else if (c->ended) {
        c->talk.reset();  // what it holds (an account's one connection) is let go at once
      }
      lock.lock();
      c->running = false;
      if (in_background) {
        --background_running;
        if (!quiet.empty() || !behind.empty()) wake_idle();
      }
      // Its hello answered: its peer is on its way to its log-in. Once for a connection; no
      // other frame, answered or not, is such a sign.
      if (before == Stage::Hello && c->stage == Stage::LogIn) c->last_sign = Clock::now();
      if (gone) {
        conns.erase(c->number);
        continue;
      }
      turn_ended(*c);
      if (c->ended) {
        release(*c);
        c->finished = true;
        c->inbox.clear();
        if (c->held) poller->resume(c->number);
        continue;
      }
      if (!c->logged_in && c->stage == Stage::Served) {
        c->logged_in = true;
        leave_waiting(*c);
      }
      // What it left unanswered comes first in its next turn.
      for (std::size_t i = frames.size(); i > turn.answered; --i)
        c->inbox.push_front(std::move(frames[i - 1]));
      // Woken while it ran: before the log-in, a request's answer waits (as at wake_turn).
      // A turn that parked a request comes again when woken (one woken while it ran, at once).
      const bool woken = std::exchange(c->rewake, false);
      c->parked = turn.parked && !woken;
      if (c->gone || (!c->parked && (!c->inbox.empty() || woken))) {
        make_ready(c, woken && !c->logged_in);
      } else if (c->served) {
        const auto due = deadline(*c).first;
        keep_tick(*c, turn.next ? std::min(*turn.next, due) : due);
      }
    }
  }

  // One turn of the connection's conversation, made on its first: its deadline looked at,
  // then its frames answered.
  Responder::Turn run(Conv& c, const std::vector<QKFrame>& frames) {
    const auto now = Clock::now();
    try {
      if (!c.talk) {
        c.last_heard = now;
        c.talk = factory(c);
        c.stage = c.talk->stage();
        if (auto gone = c.talk->when_gone()) {
          std::unique_lock lock(mu);
          if (!c.peer_gone) {
            c.on_gone = std::move(gone);
          } else {
            lock.unlock();
            gone();  // gone already
          }
        }
      }
      if (!frames.empty()) c.last_heard = now;
      if (!c.peer_gone) {
        if (auto [at, why] = deadline(c); now >= at) {
          if (!c.ended.exchange(true)) {
            tell(c, "deadline", spdlog::level::info,
                 "connection " + std::to_string(c.number) + " " + why + "; closed");
            poller->close(c.number);
          }
          return {};
        }
      }
      Responder::Turn turn = c.talk->turn(frames, c);
      turn.answered = std::min(turn.answered, frames.size());
      c.stage = c.talk->stage();
      return turn;
    } catch (const std::exception& e) {
      c.cut(std::string("its conversation failed: ") + e.what());
      return {};
    }
  }
};

Host::Host(SSL_CTX* ctx, std::uint16_t port, Limits limits, Factory factory, const std::string& log_name,
           std::function<Clock::time_point()> pace_at) {
  std::signal(SIGPIPE, SIG_IGN);
  impl_ = std::make_unique<Impl>(ctx, port, limits, std::move(factory), log_name, std::move(pace_at));
}

Host::~Host() {
  impl_->stop();
}

std::uint16_t Host::port() const {
  return impl_->listener.port();
}

}  // namespace ks2::host
