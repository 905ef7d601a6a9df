#include "server/auth/guesses.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <memory>

#include "server/auth/accounts.h"
#include "server/auth/addresses.h"
#include "server/auth/devices.h"

namespace ks2::server::auth {

namespace {

// The longest subject kept of a key, in bytes: far above any account name or address, so
// that a table full of keys stays small whatever the names tried.
constexpr std::size_t SUBJECT_MAX = 64;
// The longest a try may be held busy: a check that never tells how it went (a hash that
// failed) lets the next try go after it.
constexpr double BUSY_MAX = 30.0;
// The longest run counted: the delay is long since at its most by then.
constexpr int RUN_MAX = 64;

std::string_view cut(std::string_view subject) {
  return subject.substr(0, SUBJECT_MAX);
}

std::string key_of(Guesses::Secret secret, char kind, std::initializer_list<std::string_view> parts) {
  std::string out(1, secret == Guesses::Secret::Password ? 'p' : secret == Guesses::Secret::Pin ? 'n' : 'c');
  out += kind;
  for (const std::string_view p : parts) {
    out += '\x1f';
    out += cut(p);
  }
  return out;
}

std::string target_key(const Guesses::Attempt& a) {
  return key_of(a.secret, 'T', {a.target});
}
std::string pair_key(const Guesses::Attempt& a) {
  if (a.anywhere) return key_of(a.secret, 'D', {a.target, a.by});
  return key_of(a.secret, 'L', {a.target, a.by, a.address});
}
std::string address_key(const Guesses::Attempt& a) {
  return key_of(a.secret, 'A', {a.address});
}
std::string proved_key(const Guesses::Attempt& a) {
  return key_of(a.secret, 'V', {a.target, a.address});
}

std::uint64_t hash_of(std::string_view target) {
  return std::hash<std::string_view>{}(cut(target));
}

}  // namespace

Guesses::Guesses(Limits limits) : limits_(limits) {
  limits_.failures = std::max(limits_.failures, 1);
  limits_.names = std::max(limits_.names, 1);
  limits_.max_delay = std::max(limits_.max_delay, limits_.first_delay);
}

Guesses::Entry* Guesses::find(const std::string& key) {
  const auto it = keys_.find(key);
  return it == keys_.end() ? nullptr : &it->second;
}

Guesses::Entry& Guesses::touch(const std::string& key, double now) {
  if (keys_.size() >= std::min(mark_, MAX_KEYS) && !keys_.contains(key)) trim(now);
  Entry& e = keys_[key];
  e.touched = now;
  return e;
}

double Guesses::delay(int run) const {
  if (run <= 0) return 0.0;
  return std::min(limits_.max_delay, limits_.first_delay * std::ldexp(1.0, std::min(run, RUN_MAX) - 1));
}

double Guesses::slowed_until(const Entry& e, double forget, double now) const {
  return e.run > 0 && now - e.last < forget ? e.last + delay(e.run) : 0.0;
}

bool Guesses::spent(Entry& e, double now) const {
  std::erase_if(e.failures, [&](double t) { return t <= now - limits_.window; });
  std::erase_if(e.names, [&](const auto& n) { return n.first <= now - limits_.names_window; });
  if (now - e.last >= std::max(limits_.forget, limits_.names_window)) e.run = 0;
  return e.failures.empty() && e.names.empty() && e.run == 0 && e.locked_until <= now &&
         e.busy_until <= now && e.waiters.empty();
}

void Guesses::trim(double now) {
  // The spent entries go each time the table passes its mark, which is then set to twice
  // what stays: a sweep costs no more than the entries added since the last, and the table
  // holds at most about twice its live keys, however many addresses came and went.
  for (auto it = keys_.begin(); it != keys_.end();)
    it = spent(it->second, now) ? keys_.erase(it) : std::next(it);
  const auto set_mark = [&] { mark_ = std::max(MARK_MIN, 2 * keys_.size()); };
  if (keys_.size() < MAX_KEYS) return set_mark();
  // Still full of live keys: the least recently touched half of those not locked goes (a
  // lock is never forgotten before its time), then, were every key locked, the oldest half.
  for (const bool spare_locks : {true, false}) {
    std::vector<double> times;
    times.reserve(keys_.size());
    // A key with tries queued on it is never dropped: they wait to be woken from it.
    const auto may_go = [&](const Entry& e) {
      return e.waiters.empty() && (!spare_locks || e.locked_until <= now);
    };
    for (const auto& [key, e] : keys_)
      if (may_go(e)) times.push_back(e.touched);
    if (times.empty()) continue;
    auto middle = times.begin() + static_cast<std::ptrdiff_t>(times.size() / 2);
    std::nth_element(times.begin(), middle, times.end());
    const double cut = *middle;
    std::erase_if(keys_, [&](const auto& kv) { return kv.second.touched <= cut && may_go(kv.second); });
    if (keys_.size() < MAX_KEYS) return set_mark();
  }
  set_mark();
}

bool Guesses::trusts(const Attempt& a, double now) {
  if (a.trusted) return true;
  const Entry* proof = find(proved_key(a));
  return proof && proof->locked_until > now;
}

std::string Guesses::busy_key(const Attempt& a, double now) {
  const bool trusted = trusts(a, now);
  std::vector<std::string> keys{pair_key(a)};
  if (!trusted && a.known) keys.push_back(target_key(a));
  for (const std::string& k : keys) {
    Entry* e = find(k);
    if (!e) continue;
    if (e->busy_until > now) return k;
    // A check that never told how it went and has tries queued on it: they are asked again.
    if (!e->waiters.empty()) release(k);
  }
  if (!trusted) {
    std::string k = address_key(a);
    if (const Entry* e = find(k); e && e->run > 0 && e->busy_until > now) return k;
  }
  return {};
}

std::optional<Guesses::Wait> Guesses::refused(const Attempt& a, double now) {
  const std::optional<Wait> wait = held(a, now);
  wake();
  return wait;
}

std::optional<Guesses::Wait> Guesses::waiting(const Attempt& a, double now) {
  Wait wait;
  Entry* pair = find(pair_key(a));
  if (pair && pair->locked_until > now) {
    wait = {pair->locked_until - now, true};
  } else if (pair && slowed_until(*pair, limits_.forget, now) > now) {
    // A try inside its own pair's delay is refused unhashed and counts for nothing: the
    // wait it was told holds, so that an owner retrying after one slip gets in when it ends.
    wait = {slowed_until(*pair, limits_.forget, now) - now, false};
  }
  const bool trusted = trusts(a, now);
  // The target's delay holds every try the target does not know, from whatever address:
  // a fresh address gains no guess over one that guessed already, so that many addresses
  // together get the target's one run of delays. Its owner is known where he logged in
  // before, or proves himself with the e-mail code. An address guessing at many names is
  // slowed as such.
  Entry* target = trusted ? nullptr : find(target_key(a));
  Entry* address = trusted ? nullptr : find(address_key(a));
  const double slowed = std::max(target ? slowed_until(*target, limits_.forget, now) : 0.0,
                                 address ? slowed_until(*address, limits_.names_window, now) : 0.0);
  if (slowed - now > wait.seconds) wait = {slowed - now, false};
  if (wait.seconds > 0.0) return wait;
  return std::nullopt;
}

std::optional<Guesses::Wait> Guesses::held(const Attempt& a, double now) {
  if (std::optional<Wait> wait = waiting(a, now)) return wait;
  const bool trusted = trusts(a, now);
  // Counted before its hash: the pair, and the known target of a try it does not know, are
  // held busy until it is told, so that guesses sent side by side are checked one at a
  // time, not all at once before the first is counted. An address is held so only while it
  // is slowed: every player of one host shares it.
  if (!busy_key(a, now).empty()) return Wait{.seconds = limits_.first_delay, .locked = false, .busy = true};
  touch(pair_key(a), now).busy_until = now + BUSY_MAX;
  if (!trusted && a.known) touch(target_key(a), now).busy_until = now + BUSY_MAX;
  // Found again: a sweep as the others were touched may have dropped it.
  Entry* address = trusted ? nullptr : find(address_key(a));
  if (address && address->run > 0) address->busy_until = now + BUSY_MAX;
  return std::nullopt;
}

bool Guesses::queue(const Attempt& a, double now, Woken woken) {
  const std::string k = busy_key(a, now);
  // Only a pair's check or a target's is waited for; a slowed address's tries are told.
  if (k.empty() || k == address_key(a)) {
    wake();
    return false;
  }
  Entry* e = find(k);
  const bool room = e && e->waiters.size() < WAITERS && queued_ < QUEUED_MAX;
  if (room) {
    e->waiters.push_back(std::move(woken));
    ++queued_;
  }
  wake();
  return room;
}

void Guesses::release(const std::string& k, std::optional<Wait> told) {
  Entry* e = find(k);
  if (!e) return;
  e->busy_until = 0.0;
  for (Woken& w : e->waiters) woken_.emplace_back(std::move(w), told);
  queued_ -= e->waiters.size();
  e->waiters.clear();
}

void Guesses::wake() {
  // Woken in the order they queued, once the call that told the check is done with its
  // entries: a woken try asks again, which touches the table.
  // One that fails as it asks again never keeps the others asleep: its own wait ends with
  // that failure, its answer dropped with it.
  if (waking_) return;
  waking_ = true;
  while (!woken_.empty()) {
    auto now_woken = std::exchange(woken_, {});
    for (auto& [w, told] : now_woken) {
      try {
        w(told);
      } catch (...) {  // NOLINT(bugprone-empty-catch): the dropped answer tells its waiter
      }
    }
  }
  waking_ = false;
}

void Guesses::abandoned(const Attempt& a) {
  for (const std::string& k : {pair_key(a), target_key(a), address_key(a)}) release(k);
  wake();
}

bool Guesses::count_pair(const Attempt& a, double now) {
  Entry& pair = touch(pair_key(a), now);
  spent(pair, now);
  if (now - pair.last >= limits_.forget) pair.run = 0;
  pair.run = std::min(pair.run + 1, RUN_MAX);
  pair.last = now;
  release(pair_key(a));
  pair.failures.push_back(now);
  if (std::ssize(pair.failures) >= limits_.failures) {
    pair.locked_until = std::max(pair.locked_until, now + limits_.lock);
    pair.failures.clear();
  }
  return pair.locked_until > now;
}

bool Guesses::failed(const Attempt& a, double now) {
  // The address's distinct targets, a name that has no account among them as any other (its
  // hash is as dear, and a slowing that left them out would tell which names have one): one
  // past the limit slows the address, and every wrong guess while it is slowed slows it
  // further.
  Entry& address = touch(address_key(a), now);
  spent(address, now);
  release(address_key(a));
  const std::uint64_t h = hash_of(a.target);
  const auto seen = std::ranges::find(address.names, h, &std::pair<double, std::uint64_t>::second);
  bool over = address.run > 0 && now - address.last < limits_.names_window;
  if (seen != address.names.end()) {
    seen->first = now;
  } else {
    if (std::ssize(address.names) >= limits_.names) {
      over = true;
      address.names.erase(address.names.begin());
    }
    address.names.emplace_back(now, h);
  }
  if (over) {
    address.run = std::min((now - address.last < limits_.names_window ? address.run : 0) + 1, RUN_MAX);
    address.last = now;
  }
  // A name that has no account has no run of its own beyond its pair's.
  if (!a.known) {
    const bool locked = count_pair(a, now);
    wake();
    return locked;
  }

  Entry& target = touch(target_key(a), now);
  if (now - target.last >= limits_.forget) target.run = 0;
  target.run = std::min(target.run + 1, RUN_MAX);
  target.last = now;
  // The tries of other addresses queued on the target ask again: the delay this wrong
  // guess set holds them, and they are told it.
  release(target_key(a));
  const bool locked = count_pair(a, now);
  wake();
  return locked;
}

void Guesses::succeeded(const Attempt& a, double now) {
  // The target's run stays: it holds the strangers, not the one who got in (at a place or
  // device the target knows he is never held by it), and ending it at each of his log-ins
  // would give every stranger a fresh start. Only a try it held busy lets it go.
  if (!trusts(a, now)) release(target_key(a));
  release(pair_key(a));
  if (Entry* pair = find(pair_key(a))) {
    pair->failures.clear();
    pair->run = 0;
  }
  release(address_key(a));
  if (Entry* address = find(address_key(a))) {
    std::erase_if(address->names, [h = hash_of(a.target)](const auto& n) { return n.second == h; });
    address->touched = now;
  }
  wake();
}

void Guesses::proved(const Attempt& a, double now) {
  release(target_key(a));
  release(pair_key(a));
  keys_.erase(target_key(a));
  keys_.erase(pair_key(a));
  touch(proved_key(a), now).locked_until = now + PROVED_SECONDS;
  wake();
}

std::string Guesses::try_again_text(double seconds) {
  if (seconds < 60.0) {
    const auto whole = static_cast<std::int64_t>(std::max(1.0, std::ceil(seconds)));
    return fmt::format("Please try again in {} second{}.", whole, whole == 1 ? "" : "s");
  }
  const auto minutes = static_cast<std::int64_t>(std::ceil(seconds / 60.0));
  return fmt::format("Please try again in {} minute{}.", minutes, minutes == 1 ? "" : "s");
}

std::string Guesses::wait_text(double seconds) {
  return "Too many failed attempts. " + try_again_text(seconds);
}

namespace {

Guesses::Attempt password_try(std::string_view key, std::string_view address, bool known = true) {
  return {.secret = Guesses::Secret::Password, .target = key, .address = address, .by = {}, .known = known};
}

// Who tries the account, when it is a device the account knows (one it logged in from, or
// the one it was registered from): that device's tries are a pair of their own, which no
// other's guesses from the address lock or slow. Empty for any other try.
std::string known_device_of(const std::optional<Json>& record, std::string_view device, double now) {
  if (!record) return {};
  const std::optional<DevicePair> pair = parse_device(device);
  if (!device_recent(*record, pair, static_cast<std::int64_t>(now))) return {};
  return "device " + pair->machine + "." + pair->install;
}

// Whether the account knows where the try comes from: a place it logged in from (or was
// registered from) lately, or a device it logged in from lately.
bool known_where(const Json& record, std::string_view address, std::string_view device, double now) {
  const auto t = static_cast<std::int64_t>(now);
  return place_known(record, address, t) || device_recent(record, parse_device(device), t);
}

// One e-mail code's try: the purpose and the account's key are its target. From a place or
// device the account knows it is trusted, as a log-in is: strangers' wrong codes never
// hold the owner there.
struct CodeTry {
  std::string target;
  Guesses::Attempt attempt;
  CodeTry(Accounts& a, std::string_view purpose, std::string_view name, std::string_view address, double now,
          std::string_view device)
      : target(std::string(purpose) + " " + key(name)) {
    const std::optional<Json> record = get(a, name);
    attempt = {.secret = Guesses::Secret::Code,
               .target = target,
               .address = address,
               .by = {},
               .known = record.has_value(),
               .trusted = record && known_where(*record, address, device, now)};
  }
  CodeTry(const CodeTry&) = delete;
  CodeTry& operator=(const CodeTry&) = delete;
};

// One log-in's try as the guard counts it: the account's key of the name, who tries (a
// device the account knows), and the attempt over them. At a place the account knows, a
// known device's pair is its own there, so that a stranger holding the device's text and
// locking its pair elsewhere never holds the owner at home.
struct LogInTry {
  std::string tried, by;
  Guesses::Attempt attempt;
  LogInTry(Accounts& a, std::string_view name, std::string_view address, std::string_view device, double now)
      : tried(key(name)) {
    const std::optional<Json> record = get(a, name);
    by = known_device_of(record, device, now);
    attempt = password_try(tried, address, record.has_value());
    const bool home = record && place_known(*record, address, static_cast<std::int64_t>(now));
    attempt.trusted = home || !by.empty();
    attempt.by = by;
    attempt.anywhere = !by.empty() && !home;
  }
  LogInTry(const LogInTry&) = delete;
  LogInTry& operator=(const LogInTry&) = delete;
};

// A log-in queued on another's running check: asked again each time that check is told.
struct Queued : std::enable_shared_from_this<Queued> {
  Accounts& a;
  std::string name, address, device;
  std::function<double()> now;
  std::function<void(std::optional<Guesses::Wait>)> done;

  Queued(Accounts& a, std::string_view name, std::string_view address, std::string_view device,
         std::function<double()> now, std::function<void(std::optional<Guesses::Wait>)> done)
      : a(a), name(name), address(address), device(device), now(std::move(now)), done(std::move(done)) {}

  void ask() {
    const double t = now();
    const LogInTry one(a, name, address, device, t);
    std::optional<Guesses::Wait> wait = a.guesses().refused(one.attempt, t);
    if (wait && wait->busy &&
        a.guesses().queue(one.attempt, t, [self = shared_from_this()](std::optional<Guesses::Wait> told) {
          if (told)
            self->done(told);
          else
            self->ask();
        }))
      return;
    done(wait);
  }
};

}  // namespace

std::optional<Guesses::Wait> log_in_refused(Accounts& a, Proof proof, std::string_view name,
                                            std::string_view address, double now, std::string_view device) {
  if (proof == Proof::Token) return std::nullopt;
  const LogInTry one(a, name, address, device, now);
  return a.guesses().refused(one.attempt, now);
}

std::optional<Guesses::Wait> log_in_waiting(Accounts& a, std::string_view name, std::string_view address,
                                            double now, std::string_view device) {
  const LogInTry one(a, name, address, device, now);
  return a.guesses().waiting(one.attempt, now);
}

void log_in_queued(Accounts& a, Proof proof, std::string_view name, std::string_view address,
                   std::function<double()> now, std::string_view device,
                   std::function<void(std::optional<Guesses::Wait>)> done) {
  if (proof == Proof::Token) return done(std::nullopt);
  std::make_shared<Queued>(a, name, address, device, std::move(now), std::move(done))->ask();
}

void log_in_abandoned(Accounts& a, Proof proof, std::string_view name, std::string_view address,
                      std::string_view device) {
  if (proof == Proof::Token) return;
  const LogInTry one(a, name, address, device, a.clock().now());
  a.guesses().abandoned(one.attempt);
}

void log_in_proved(Accounts& a, std::string_view name, std::string_view address, double now) {
  a.guesses().proved(password_try(key(name), address), now);
}

bool log_in_tried(Accounts& a, Proof proof, std::string_view name, std::string_view address, bool right,
                  double now, std::string_view device) {
  if (proof == Proof::Token) return false;
  const LogInTry one(a, name, address, device, now);
  if (right) {
    a.guesses().succeeded(one.attempt, now);
    return false;
  }
  return a.guesses().failed(one.attempt, now);
}

bool log_in_known(Accounts& a, std::string_view name, std::string_view address, std::string_view device,
                  double now) {
  const std::optional<Json> record = get(a, name);
  return record && known_where(*record, address, device, now);
}

std::optional<Guesses::Wait> code_refused(Accounts& a, std::string_view purpose, std::string_view name,
                                          std::string_view address, double now, std::string_view device) {
  const CodeTry one(a, purpose, name, address, now, device);
  return a.guesses().refused(one.attempt, now);
}

void code_tried(Accounts& a, std::string_view purpose, std::string_view name, std::string_view address,
                std::optional<bool> right, double now, std::string_view device) {
  const CodeTry one(a, purpose, name, address, now, device);
  if (!right)
    a.guesses().abandoned(one.attempt);
  else if (*right)
    a.guesses().succeeded(one.attempt, now);
  else
    a.guesses().failed(one.attempt, now);
}

}  // namespace ks2::server::auth
