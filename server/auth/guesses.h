// The server's own guard against guessing a password or a PIN by reconnecting: wrong
// guesses are counted per account and per address in memory, over a sliding window that
// outlasts every connection, and too many within it lock that account (or that address)
// for a while, even for the right secret. It stands beside the counts a connection and a
// stored vault keep (auth::MAX_FAILURES refused passwords lock a connection; the bank's
// stored failures lock a Vault), which it leaves as they are.
//
// Passwords and PINs are counted apart (a guessed PIN does not lock the log-in); the
// account is the account store's key of the name tried (a name that has no account counts
// as well) or the logged-in account of a PIN, the address the connection's socket gave.
// A right guess forgets the account's own failures, also under its address; another
// account's failures from that address stay.
//
// Bounded: a key keeps at most `failures` times and the first 64 bytes of what it names,
// and keys whose window and lock are over are dropped once MAX_KEYS are held (then the
// least recently touched of those not locked). Times are
// the caller's clock (the request layer's Context), Unix seconds. Not thread-safe: the
// store's loop thread only, as the account store.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace ks2::server::auth {

struct GuessLimits {
  int failures = 5;      // wrong guesses within the window that lock
  double window = 60.0;  // seconds
  double lock = 300.0;   // seconds the lock lasts
};

class Guesses {
 public:
  enum class Secret { Password, Pin };
  using Limits = GuessLimits;
  static constexpr std::size_t MAX_KEYS = 65'536;

  explicit Guesses(Limits limits = {});

  // Seconds left of the lock on the account or the address (the longer), or nothing when
  // neither is locked at `now`.
  std::optional<double> locked(Secret secret, std::string_view account, std::string_view address, double now);
  // Counts one wrong guess against the account and the address; reaching the limit within
  // the window locks that one. Whether either is locked now.
  bool failed(Secret secret, std::string_view account, std::string_view address, double now);
  // A right guess: the account's failures go, under the address as well.
  void succeeded(Secret secret, std::string_view account, std::string_view address, double now);
  const Limits& limits() const { return limits_; }
  std::size_t keys() const { return keys_.size(); }

  // "Please try again in 5 minutes." for `seconds` left (rounded up to whole minutes).
  static std::string wait_text(double seconds);

 private:
  struct Key {
    // (time, the account it was made against), oldest first.
    std::deque<std::pair<double, std::string>> failures;
    double locked_until = 0.0;
    double touched = 0.0;
  };
  Key* find(const std::string& key);
  Key& touch(const std::string& key, double now);
  void forget_old(Key& k, double now) const;
  void trim(double now);

  Limits limits_;
  std::map<std::string, Key> keys_;
};

}  // namespace ks2::server::auth
