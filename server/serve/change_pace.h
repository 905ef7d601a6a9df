// How fast an account's requests may change what the server stores: every request whose
// row changes stored state (Row::changes) takes one change of the account's bucket
// (account_paces.h: CHANGE_BURST at once, CHANGE_REFILL a second), once the connection
// logged in to an account, except the reports the client sends on its own clock (the walk's
// position ticks, ten a second in a party; the spot saved as a walk or a zone's load ends; a
// round's acknowledgement), which its player never clicks. A request that finds the bucket
// empty is not served: it is answered as a change refused (`busy_refusal`) and changes
// nothing.
//
// A player clicks a change (a purchase, a Vault move, a donation) at most a few times a
// second, and that only in a short run: the burst holds a run of a hundred clicks however
// fast, and the refill is more than any hand keeps up (a scripted player that fights, trades
// and walks without a pause, as the load runs' do, changes some four a second). A script that
// moves gold in and out of the Vault as fast as the loop answers (hundreds a second) changes
// ten a second at most, and so writes ten audit lines a second at most, however often it
// logs in again: the bucket is the account's, kept by the server across its connections.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "proto/qkframe.h"
#include "server/serve/account_paces.h"
#include "server/serve/context.h"
#include "server/serve/router.h"
#include "server/serve/session.h"

namespace ks2::server::serve {

// What a change refused for the pace tells its player, beside the row's own refusal.
inline constexpr std::string_view TOO_FAST_LINE =
    "Too fast: that was not done. Please wait a moment and try again.";

// A connection's view of its account's pace, kept in `paces` (the server's, OnlineAccounts).
class ChangePace {
 public:
  explicit ChangePace(AccountPaces& paces) : paces_(paces) {}
  // Whether `s`'s request `f` of row `row` is served at `now` (seconds on the server's clock),
  // taking one change of its account's when it counts; false: refused for the pace.
  bool let(const Row& row, const Session& s, const proto::QKFrame& f, double now);

 private:
  AccountPaces& paces_;
};

// The answers of a request refused for the pace: the row's refusal, or what its `unsaved`
// reads of the stores where it is set (the window shows what the stores hold), and the
// System line TOO_FAST_LINE.
std::vector<Answer> busy_refusal(const Row& row, Session& s, Context& ctx, const Request& request);

}  // namespace ks2::server::serve
