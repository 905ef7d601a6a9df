#include "server/auth/guesses.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

namespace ks2::server::auth {

namespace {

// The longest subject kept of a key, in bytes: far above any account name or address, so
// that a table full of keys stays small whatever the names tried.
constexpr std::size_t SUBJECT_MAX = 64;

std::string_view cut(std::string_view subject) {
  return subject.substr(0, SUBJECT_MAX);
}

std::string key_of(Guesses::Secret secret, char kind, std::string_view subject) {
  std::string out(secret == Guesses::Secret::Password ? "password" : "pin");
  out += kind;
  out += cut(subject);
  return out;
}

}  // namespace

Guesses::Guesses(Limits limits) : limits_(limits) {
  limits_.failures = std::max(limits_.failures, 1);
}

Guesses::Key* Guesses::find(const std::string& key) {
  const auto it = keys_.find(key);
  return it == keys_.end() ? nullptr : &it->second;
}

Guesses::Key& Guesses::touch(const std::string& key, double now) {
  if (keys_.size() >= MAX_KEYS && !keys_.contains(key)) trim(now);
  Key& k = keys_[key];
  k.touched = now;
  return k;
}

void Guesses::forget_old(Key& k, double now) const {
  while (!k.failures.empty() && k.failures.front().first <= now - limits_.window) k.failures.pop_front();
}

void Guesses::trim(double now) {
  for (auto it = keys_.begin(); it != keys_.end();) {
    forget_old(it->second, now);
    it = it->second.failures.empty() && it->second.locked_until <= now ? keys_.erase(it) : std::next(it);
  }
  if (keys_.size() < MAX_KEYS) return;
  // Still full of live keys: the least recently touched half of those not locked goes (a
  // lock is never forgotten before its time), then, were every key locked, the oldest half.
  for (const bool spare_locks : {true, false}) {
    std::vector<double> times;
    times.reserve(keys_.size());
    for (const auto& [key, k] : keys_)
      if (!spare_locks || k.locked_until <= now) times.push_back(k.touched);
    if (times.empty()) continue;
    auto middle = times.begin() + static_cast<std::ptrdiff_t>(times.size() / 2);
    std::nth_element(times.begin(), middle, times.end());
    const double cut = *middle;
    std::erase_if(keys_, [&](const auto& kv) {
      return kv.second.touched <= cut && (!spare_locks || kv.second.locked_until <= now);
    });
    if (keys_.size() < MAX_KEYS) return;
  }
}

std::optional<double> Guesses::locked(Secret secret, std::string_view account, std::string_view address,
                                      double now) {
  double left = 0.0;
  for (const std::string& key : {key_of(secret, '@', account), key_of(secret, '#', address)})
    if (const Key* k = find(key)) left = std::max(left, k->locked_until - now);
  if (left <= 0.0) return std::nullopt;
  return left;
}

bool Guesses::failed(Secret secret, std::string_view account, std::string_view address, double now) {
  bool locked_now = false;
  for (const std::string& key : {key_of(secret, '@', account), key_of(secret, '#', address)}) {
    Key& k = touch(key, now);
    forget_old(k, now);
    k.failures.emplace_back(now, std::string(cut(account)));
    if (k.failures.size() > static_cast<std::size_t>(limits_.failures)) k.failures.pop_front();
    if (k.failures.size() >= static_cast<std::size_t>(limits_.failures)) {
      k.locked_until = std::max(k.locked_until, now + limits_.lock);
      k.failures.clear();
    }
    locked_now = locked_now || k.locked_until > now;
  }
  return locked_now;
}

void Guesses::succeeded(Secret secret, std::string_view account, std::string_view address, double now) {
  if (Key* k = find(key_of(secret, '@', account)); k && k->locked_until <= now) k->failures.clear();
  if (Key* k = find(key_of(secret, '#', address)))
    std::erase_if(k->failures, [&](const auto& f) { return f.second == cut(account); });
}

std::string Guesses::wait_text(double seconds) {
  const auto minutes = static_cast<std::int64_t>(std::max(1.0, std::ceil(seconds / 60.0)));
  return fmt::format("Too many failed attempts. Please try again in {} minute{}.", minutes,
                     minutes == 1 ? "" : "s");
}

}  // namespace ks2::server::auth
