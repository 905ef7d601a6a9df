// The server's own guard against guessing a password or a PIN, beside the counts a
// connection and a stored vault keep (auth::MAX_FAILURES refused log-ins lock a
// connection; the bank's stored failures lock a Vault), which it leaves as they are. A
// guesser slows himself, never the owner nor his neighbours:
//
// - a pair (a target: an account's name, a character's Vault, a guild's bank; the one who
//   tries a shared target; the address) with a run of wrong guesses makes its own next try
//   wait: 1 s after the first, doubling with each next, at most 60 s; a right guess ends the
//   pair's run (never the target's: the owner's log-ins give strangers no fresh start). A try refused during
//   that wait is never hashed and never lengthens it (every player of one host shares its address, the
//   owner's own retries among them), so that polling wins nothing and loses nothing;
// - one pair guessed wrong `failures` times within the window is locked for `lock` seconds;
// - a target with a run of wrong guesses from anywhere makes every try from an address and
//   device it does not know wait as long as the target's run asks, whether or not that
//   address guessed before, so that many addresses together get one run of delays (five
//   wrong guesses from five addresses hold a sixth for 16 s, and the run's delay is at most
//   a minute). A `trusted` try, from an address or device that logged in to the account
//   within KNOWN_SECONDS (addresses.h) or one that proved itself with the account's e-mail
//   code, is never held by it. The owner at a new place on a new device is held as a
//   stranger is: the mailed reset code lets him in;
// - an address that guessed wrong at more than `names` distinct targets within
//   `names_window`, those that do not exist among them, has its untrusted tries slowed as
//   a target is, without locking any: each such guess costs a hash however the name reads;
// - a guess at a target that does not exist counts toward its own pair and its address's
//   targets, never as a target's run (there is nobody to hold it for).
//
// A try refused here is never hashed. A try is counted before its hash: while one of a pair
// (or of a known target the try's address and device do not know, or from a slowed
// address) is being checked, another is held, so that guesses sent side by side are checked
// one at a time, never a wave at once. A held try of a busy pair or target may queue
// (`queue`, at most WAITERS on each, QUEUED_MAX on all) for the running check instead of
// being told to wait: one of its own pair is asked again once that check is told, so that
// honest tries of one player at one moment are each served in turn; one of another address
// queued on the target is asked again once the check is told (after a wrong guess, the
// target's delay it set holds it and it is told that). Passwords, PINs and e-mail codes
// are counted apart.
//
// Bounded: a pair keeps at most `failures` times, an address at most `names` targets (as
// hashes), every subject its first 64 bytes; the entries whose lock, run and window are over
// are dropped whenever the table passes a mark, twice what stayed after the last sweep (at
// least MARK_MIN), so that it never holds more than about twice its live entries; past
// MAX_KEYS live ones, the least recently touched of those not locked go.
// Times are the caller's clock (the request layer's Context), Unix seconds. Not
// thread-safe: the store's loop thread only, as the account store.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/seam.h"
#include "server/auth/rules.h"

namespace ks2::server::auth {

class Accounts;

struct GuessLimits {
  int failures = MAX_FAILURES;  // wrong guesses of one pair within the window that lock it
  double window = 600.0;        // seconds
  double lock = 300.0;          // seconds the lock lasts
  double first_delay = 1.0;     // seconds a target waits after its first wrong guess, doubled with each next
  double max_delay = 60.0;      // the longest such wait
  int names = 20;               // distinct targets one address may guess wrong within names_window
  double names_window = 600.0;  // seconds
  double forget = 600.0;        // seconds without a wrong guess after which a target's run is forgotten
};

class Guesses {
 public:
  enum class Secret { Password, Pin, Code };
  using Limits = GuessLimits;
  static constexpr std::size_t MAX_KEYS = 65'536;
  static constexpr std::size_t MARK_MIN = 1024;

  // One try of a secret.
  struct Attempt {
    Secret secret = Secret::Password;
    std::string_view target;   // what the secret opens: the runs and delays are per target
    std::string_view address;  // the connection's address, as its socket gave it
    std::string_view by = {};  // who tries a shared target; with target and address, the lock's key
    bool known = true;         // false: the target does not exist (no run of its own)
    bool trusted = false;      // from an address or device the target knows: no target or address delay
    bool anywhere = false;     // the pair is (target, by) from whatever address: a known device's
  };
  // Why a try may not be made now: the seconds left, and whether that is a lock (else a delay).
  struct Wait {
    double seconds = 0.0;
    bool locked = false;
    bool busy = false;  // held only because a try of its pair or target is being checked
  };
  // A queued try's answer once the check it waited for is told: nothing, ask again; else
  // the wait to tell it.
  using Woken = std::function<void(std::optional<Wait>)>;
  static constexpr std::size_t WAITERS = 8;
  // The most tries queued at once on every check together (each parked, holding no thread
  // that answers connections), so that a spray of names and addresses keeps few of its
  // tries waiting rather than told to.
  static constexpr std::size_t QUEUED_MAX = 32;

  explicit Guesses(Limits limits = {});

  // What keeps the try from being made at `now` (the longest of the pair's lock and delay
  // and, for an untrusted try, the target's delay and the address's), or nothing: the try
  // may go, and a slowed target or address is held busy until failed() or succeeded() tells
  // how it went. A try refused changes nothing: the wait it tells holds.
  std::optional<Wait> refused(const Attempt& a, double now);
  // The lock or delay refused() would tell the try at `now`, or nothing; it holds nothing
  // busy and changes nothing, so that a try refused for another reason can still be told
  // how long its own wait lasts.
  std::optional<Wait> waiting(const Attempt& a, double now);
  // Queues a try that refused() found busy on the check it waits for; `woken` is called on
  // the loop once that check is told. False, with nothing queued, when WAITERS already wait
  // there or QUEUED_MAX on every check together (or nothing is busy any longer): tell the
  // try the wait refused() gave.
  bool queue(const Attempt& a, double now, Woken woken);
  // A try let go that was never checked (its hash dropped): what it held busy is free.
  void abandoned(const Attempt& a);
  // Counts one wrong guess; whether the pair is locked now.
  bool failed(const Attempt& a, double now);
  // A right guess: the pair's run and count go and the address forgets the target; the
  // target's run of strangers' wrong guesses, the address's own slowing and every lock stay.
  void succeeded(const Attempt& a, double now);
  // The owner proved itself from the attempt's address by other means (the e-mail code):
  // the target's run and the pair's end, and the address's tries of the target are trusted
  // for `PROVED_SECONDS`.
  void proved(const Attempt& a, double now);
  static constexpr double PROVED_SECONDS = 3600.0;
  const Limits& limits() const { return limits_; }
  KS2_TEST_SEAM std::size_t keys() const { return keys_.size(); }

  // "Please try again in 5 minutes." for `seconds` left: whole seconds (rounded up) below a
  // minute, whole minutes (rounded up) from a minute on.
  static std::string try_again_text(double seconds);
  // "Too many failed attempts. " and the wait, for a try held for its failures.
  static std::string wait_text(double seconds);

 private:
  struct Entry {
    std::vector<double> failures;  // a pair's wrong guesses within the window, oldest first
    double locked_until = 0.0;
    int run = 0;                 // a target's (or a slowed address's) wrong guesses in a row
    double last = 0.0;           // when the last of them came
    double busy_until = 0.0;     // a try of it is being checked until then at the latest
    std::vector<Woken> waiters;  // tries queued on that check, first come first
    std::vector<std::pair<double, std::uint64_t>> names;  // an address's targets guessed wrong
    double touched = 0.0;
  };
  Entry* find(const std::string& key);
  Entry& touch(const std::string& key, double now);
  double delay(int run) const;
  // Counts a wrong guess (or a try refused) of the attempt's pair; whether it is locked now.
  bool count_pair(const Attempt& a, double now);
  // The end of a target's or an address's delay; 0 when it has none.
  double slowed_until(const Entry& e, double forget, double now) const;
  bool spent(Entry& e, double now) const;
  void trim(double now);
  // The check of `key` is told: its waiters are woken (after the call that told it, by
  // wake()) with `told`, or asked again when `told` is nothing.
  void release(const std::string& key, std::optional<Wait> told = std::nullopt);
  void wake();
  std::optional<Wait> held(const Attempt& a, double now);
  bool trusts(const Attempt& a, double now);
  // The key whose running check holds the try, or empty.
  std::string busy_key(const Attempt& a, double now);

  Limits limits_;
  std::map<std::string, Entry> keys_;
  std::size_t mark_ = MARK_MIN;  // the size at which the spent entries are next swept
  std::vector<std::pair<Woken, std::optional<Wait>>> woken_;  // to be woken as the call ends
  bool waking_ = false;
  std::size_t queued_ = 0;  // tries in the waiters of every entry
};

// The guard over the account store's log-ins, a target being the account store's key of
// the name tried (a name that has no account is no known target). A log-in by a saved
// token is never held back and never counted. On the store's loop.
enum class Proof { Password, Token };
// What keeps a log-in from being tried now, or nothing. The try is trusted when the
// account logged in from the address within KNOWN_SECONDS (its `places`, addresses.h),
// when `device` (the client's device text) is one the account knows lately (it logged in
// from it, or was registered from it), or when the address proved itself with the e-mail
// code. Trust goes first for a known device: its tries are counted as a pair of their own
// (the device in place of `by`), so that no other's guesses from the same address, neither
// the name's lock there nor the address's many names, ever hold it; only its own wrong
// guesses do: at a place the account knows, there alone; elsewhere from whatever address
// (its text sent from many addresses is one guesser, with one run of delays and one lock),
// so that a stranger who holds the text and locks it never locks the owner at home.
KS2_TEST_SEAM std::optional<Guesses::Wait> log_in_refused(Accounts& a, Proof proof, std::string_view name,
                                                          std::string_view address, double now,
                                                          std::string_view device = {});
// The lock or delay log_in_refused would tell a log-in by password at `now`, or nothing;
// it holds nothing busy and counts nothing.
std::optional<Guesses::Wait> log_in_waiting(Accounts& a, std::string_view name, std::string_view address,
                                            double now, std::string_view device = {});
// As log_in_refused, but a try held only by another's running check of its pair or target
// queues for it (Guesses::queue) and is asked again when that check is told: `done` is
// called on the loop, at once or later, with what keeps the try from being made, or
// nothing (it goes, as log_in_refused let it). `now` reads the clock when it is asked.
void log_in_queued(Accounts& a, Proof proof, std::string_view name, std::string_view address,
                   std::function<double()> now, std::string_view device,
                   std::function<void(std::optional<Guesses::Wait>)> done);
// A log-in let through by log_in_refused whose password was never checked (its hash
// dropped with its connection): what it held busy is let go.
void log_in_abandoned(Accounts& a, Proof proof, std::string_view name, std::string_view address,
                      std::string_view device = {});
// Whether a log-in at `name` comes from a place or device the account knows (as
// log_in_refused trusts it, the e-mail code aside): its hash goes before strangers'.
bool log_in_known(Accounts& a, std::string_view name, std::string_view address, std::string_view device,
                  double now);
// The account's password reset by its e-mail code from the address: its delays end there.
void log_in_proved(Accounts& a, std::string_view name, std::string_view address, double now);
// How a log-in that was tried went: `right`, the password was the account's. Whether the
// name is now locked from the address.
// `device` as log_in_refused was given it, so that the try is counted in the same pair.
bool log_in_tried(Accounts& a, Proof proof, std::string_view name, std::string_view address, bool right,
                  double now, std::string_view device = {});

// The guard over the e-mail codes (`purpose` "verify" or "reset"), a target being the
// purpose with the account's key: wrong codes are paced by the address that sends them (a
// pair's delays and lock, as passwords), and every address the account does not know
// waits the account's whole run of them; from a place or device the account knows (as a
// log-in's), a try is held by its own pair alone, so that strangers' wrong codes never keep
// the owner from entering the code mailed to him there. What keeps a code from being
// judged now, or nothing (the try then holds its pair until code_tried tells how it went).
std::optional<Guesses::Wait> code_refused(Accounts& a, std::string_view purpose, std::string_view name,
                                          std::string_view address, double now, std::string_view device = {});
// How a code let through by code_refused went: `right`, or wrong, or nothing when it was not
// judged after all (a good code with a new password that does not do).
void code_tried(Accounts& a, std::string_view purpose, std::string_view name, std::string_view address,
                std::optional<bool> right, double now, std::string_view device = {});

}  // namespace ks2::server::auth
