// The account store: every player account in one JSON document (data/auth.json), held in
// memory, written whole and atomically after each change, the login bookkeeping written
// by a timer on the event loop, and read again when another process (the account
// administration tool) rewrote the file.
//
// Lookups hand out copies of records; an operation that changes a record finds it again by
// its key inside one call, so nothing keeps a reference into the document.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/files.h"
#include "core/json.h"
#include "core/line_limit.h"
#include "core/seam.h"
#include "rules/common/store.h"
#include "server/auth/ask_budget.h"
#include "server/auth/guesses.h"
#include "server/auth/registrations.h"
#include "server/auth/rules.h"
#include "server/loop.h"
#include "server/random.h"

namespace ks2::server::auth {

namespace fs = std::filesystem;
using core::Json;

// The settings, given by the server at its start.
struct Settings {
  fs::path path;
  // The new accounts one address may make at once before they go at a pace (registrations.h).
  double registration_burst = Registrations::BURST;
  // Seconds of the delayed save; 0 or less writes every save at once.
  double save_delay = 3.0;
  // Hashing threads, at least 1.
  int hash_workers = 1;
  // The hashing threads' nice value: five steps below the ordinary priority, so that the
  // threads every answer passes through (the loop, the sockets, the conversations) run
  // before a crowd's hashes, which would otherwise hold a connection's hand-shake and hello
  // behind them (measured with 1,000 log-ins at once: the last hello answered after 4.8 s
  // with the pool three steps above, 1.0 s with it five below, the hashes done as soon).
  int hash_nice = 5;
  // PBKDF2 iterations of every new hash, and of the stand-in hash of an unknown name.
  int iterations = 600'000;
  core::AtomicWriteOptions write{};
};
// The hashing threads KS2_HASH_WORKERS asks for (raised to 1; unset or empty: the processor
// count less one, at least 1). Throws core::ValueError for a value that does not read.
int hash_workers_from_env();

// Whether account authentication is on: KS2_AUTH, read at each call, turns it off when it
// is "off", "0", "false" or "no" (trimmed, any case).
bool enabled();

// The store key of a name: trimmed and lower-cased (design name: _key).
std::string key(std::optional<std::string_view> name);

class HashPool;

class Accounts {
 public:
  // Loads the store. Throws core::DecodeError when the file does not read (it is left as it
  // is: the server does not start) and core::IoError when it cannot be opened just now.
  Accounts(Settings settings, EventLoop& loop, SecureRandom& random);
  ~Accounts();
  Accounts(const Accounts&) = delete;
  Accounts& operator=(const Accounts&) = delete;

  // Calls `f(const Json& doc)` on the store, read again first when its file changed.
  template <class F>
  auto read(F&& f) {
    return store_.read(std::forward<F>(f));
  }
  // Calls `f(Json& doc, bool& changed)`; a change is written at once (throws core::IoError
  // when that fails: the change stays in memory and pending). On a loop that batches its
  // wake-ups (EventLoop::at_batch_end) the changes of one wake-up are written together at
  // its end, before its answers go out; a write that fails there is logged and the delayed
  // save writes it again.
  template <class F>
  auto edit(F&& f) {
    if (!loop_.batches() || !loop_.in_loop()) return store_.edit_now(std::forward<F>(f));
    write_at_batch_end();
    return store_.edit(std::forward<F>(f));
  }
  // As `edit`, but a change goes through the delayed save (login bookkeeping).
  template <class F>
  auto edit_soon(F&& f) {
    return store_.edit(std::forward<F>(f));
  }

  // Replaces the document in memory from the file at the next use.
  KS2_TEST_SEAM void reload() { store_.reload(); }
  // Writes a pending delayed save now (the server's exit). Throws core::IoError.
  void flush() { store_.flush(); }
  KS2_TEST_SEAM bool pending() const { return store_.pending(); }

  const Settings& settings() const { return settings_; }
  EventLoop& loop() { return loop_; }
  const Clock& clock() const { return loop_.clock(); }
  SecureRandom& random() { return random_; }
  // The hashing threads, made at the first use.
  HashPool& hasher();
  // Whether the hashing threads run: a first hash was asked for.
  KS2_TEST_SEAM bool has_hasher() const;
  // The wrong passwords and PINs counted per account and address while the server runs
  // (in memory only, on the loop): what locks a guesser who reconnects.
  Guesses& guesses() { return guesses_; }
  // The pace of new accounts from each address (registrations.h), on the loop.
  Registrations& registrations() { return registrations_; }
  // The asks for a code mail from places and devices the accounts do not know (rules.h
  // CODE_ASKS_*), on the loop.
  AskBudget& code_asks() { return code_asks_; }
  // The refusals a peer that has not logged in can ask for at will, logged at most once a
  // minute for each address with the count held back (at most REFUSAL_ADDRESSES addresses
  // apart, the rest sharing one count), so that no peer can fill the log.
  static constexpr std::size_t REFUSAL_ADDRESSES = 256;
  core::LineLimit& refusal_lines() { return refusal_lines_; }

 private:
  Settings settings_;
  EventLoop& loop_;
  SecureRandom& random_;
  rules::store::Store store_;
  std::unique_ptr<HashPool> hasher_;
  Guesses guesses_;
  Registrations registrations_{settings_.registration_burst};
  AskBudget code_asks_{{CODE_ASKS_BURST, CODE_ASKS_EVERY},
                       {2 * CODE_ASKS_BURST, CODE_ASKS_EVERY / 2},
                       {CODE_ASKS_HOST_BURST, CODE_ASKS_HOST_EVERY},
                       CODE_ASKS_HOST_RESERVE};
  core::LineLimit refusal_lines_{std::chrono::minutes(1), REFUSAL_ADDRESSES};
  std::uint64_t identity_check_ = 0;  // the developer check this store installed (rules/gm)
  bool write_armed_ = false;          // a write waits for the end of the loop's wake-up
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);

  void write_at_batch_end();
};

// The record filed under `key(name)`, or nothing.
std::optional<Json> get(Accounts& a, std::optional<std::string_view> name);
// The first record, in the store's order, whose e-mail (trimmed, lower-cased) is `email`
// trimmed and lower-cased; nothing for an empty address.
std::optional<Json> get_by_email(Accounts& a, std::optional<std::string_view> email);
// Every record, by id.
std::vector<Json> all_accounts(Accounts& a);

// A record's member as text (empty when absent or not text) and as a whole number (0).
std::string text_member(const Json& record, std::string_view k);
std::int64_t int_member(const Json& record, std::string_view k);

// The live record under `k` inside a document, or null.
Json* find(Json& doc, const std::string& k);

}  // namespace ks2::server::auth
