// How the rules stores that hold players' things (friends, guilds, mail) write what a
// player is answered for: once at the end of the loop's pass, before the pass's answers go
// out; a write that fails makes the character store refuse changing requests, and tell the
// players in play, until the state folder takes writes again. And the stop's last writes of
// every store, whose failure the stop's exit status says.
#pragma once

#include <filesystem>
#include <functional>
#include <ostream>
#include <string_view>
#include <vector>

#include "rules/common/store.h"
#include "server/accounts/store/store.h"
#include "server/loop.h"

namespace ks2::server::serve {

// The store option for a server whose loop is `loop`. `characters` answers the character
// store, or null once it is gone; both must outlive the stores made with it.
rules::store::PassCommit pass_commit(EventLoop& loop, std::function<accounts::CharacterStore*()> characters);

// One store's last write: its file, and the write, which throws or answers false when the
// store's changes did not all reach the file.
struct StoreWrite {
  std::filesystem::path file;
  std::function<bool()> write;
};
// Writes every store, whatever the others did; throws core::IoError naming each one not
// written and why.
void write_stores(const std::vector<StoreWrite>& stores);
// The ends of a server's stores at its stop (each frees what it ends). `others` ends the stores
// no other store's end writes (mail, duels, the Deific board, friends); `characters` the
// character store, whose end writes what it holds and hands the save cycles that waited on it
// their next steps, which may write `written_by_characters`' stores (a quest's Guild EXP has
// the guild store written after the character's record); `accounts` the account store.
struct StoreEnds {
  std::function<void()> others;
  std::function<void()> characters;
  std::function<void()> written_by_characters;
  std::function<void()> accounts;
};
// Ends the stores in the order their users need, each end in its own call of `on_loop` (which
// runs its work on the loop's thread after what the loop holds, ThreadLoop), so that what an
// end leaves on the loop runs before the next end: the character store's last save cycles'
// steps before the stores they write are freed.
void end_stores(const std::function<void(const std::function<void()>&)>& on_loop, const StoreEnds& ends);

// The stop's status after `write_all` (a call of write_stores): 0 when everything was
// written; else 1, the failure in the log and on `err` for the operator, as `program` says it.
int stop_status(const std::function<void()>& write_all, std::ostream& err, std::string_view program);

}  // namespace ks2::server::serve
