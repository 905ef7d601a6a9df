// The accounts a live connection holds: one connection per account, so that two
// conversations never play one character and write over each other's copies. A log-in
// takes its account's hold and keeps it until the conversation ends; a log-in that finds
// the account held waits a short while for the other connection to end (a client that
// quits and logs in again at once) before it is refused. The operator's ban of an account
// in play asks its connection to end. Each account's change pace is kept here too, so that
// it outlives the connection (account_paces.h). Any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "core/seam.h"
#include "server/serve/account_paces.h"

namespace ks2::server::serve {

class OnlineAccounts {
 public:
  // One account held; let go when it is destroyed. Move-only.
  class Hold {
   public:
    Hold(Hold&& other) noexcept : owner_(other.owner_), account_(other.account_) { other.owner_ = nullptr; }
    Hold& operator=(Hold&& other) noexcept;
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    ~Hold() { release(); }

    KS2_TEST_SEAM std::int64_t account() const { return account_; }

   private:
    friend class OnlineAccounts;
    Hold(OnlineAccounts& owner, std::int64_t account) : owner_(&owner), account_(account) {}
    void release();

    OnlineAccounts* owner_;
    std::int64_t account_;
  };

  // The hold of `account`, waiting up to `wait` for another holder to let it go; nothing
  // when it is held still. Never on the event loop's thread: it may block.
  std::optional<Hold> take(std::int64_t account, std::chrono::milliseconds wait);
  KS2_TEST_SEAM bool held(std::int64_t account) const;

  // Asks the connection that holds `account` to end, telling its player `line` first (may
  // be empty); nothing for an account not held. The ask goes with the hold; a second ask
  // leaves the words of the first, unless the first had none.
  void cut(std::int64_t account, std::string line);
  // The line of the cut asked of the hold of `account`, or nothing while none is asked.
  std::optional<std::string> cut_asked(std::int64_t account) const;

  // Every account's pace of changes, whichever connection holds it.
  AccountPaces& paces() { return paces_; }

 private:
  void release(std::int64_t account);

  mutable std::mutex mu_;
  std::condition_variable freed_;
  std::set<std::int64_t> held_;              // guarded by mu_
  std::map<std::int64_t, std::string> cut_;  // guarded by mu_: held accounts asked to end
  AccountPaces paces_;
};

}  // namespace ks2::server::serve
