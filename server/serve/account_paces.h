// Each account's pace of changes to what the server stores: a bucket of CHANGE_BURST
// changes, refilled by CHANGE_REFILL a second, kept by account id for as long as it is not
// full again, so that it outlives the connection that spent it: an account that logs in
// again finds the bucket as it left it (change_pace.h says which requests take from it).
// A full bucket is as good as none, so only the accounts that changed something within the
// last CHANGE_BURST / CHANGE_REFILL seconds are kept; past MOST of them (far more than a
// server holds connections) the longest untouched go. Any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>

#include "core/seam.h"

namespace ks2::server::serve {

inline constexpr double CHANGE_BURST = 100;
inline constexpr double CHANGE_REFILL = 10;  // changes a second

class AccountPaces {
 public:
  static constexpr std::size_t MOST = 65'536;

  // Takes one change of `account` at `now` (seconds on the server's clock): false when its
  // bucket is empty, and then nothing is taken.
  bool take(std::int64_t account, double now);
  KS2_TEST_SEAM std::size_t kept() const;
  // Lets go of `account`'s bucket, so that its next change finds it full: a test's scenes of
  // one account each start as a fresh player would.
  KS2_TEST_SEAM void forget(std::int64_t account);

 private:
  struct Bucket {
    double left = CHANGE_BURST;
    double at = 0.0;
  };
  void trim(double now);

  mutable std::mutex mu_;
  std::map<std::int64_t, Bucket> buckets_;  // guarded by mu_
  std::size_t mark_ = 1024;                 // the size at which the full buckets are next dropped
};

}  // namespace ks2::server::serve
