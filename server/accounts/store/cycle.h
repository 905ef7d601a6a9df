// One save cycle across several stores, for an operation that changes two stores at once
// (a trade, a letter, a vault move): each store is written in a fixed order, the next only
// once the one before has answered, and the cycle is acknowledged only when every store
// has its state on disk, or with the first error met (the other stores are still
// written: a store that failed keeps its change pending and writes it again later).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/seam.h"
#include "rules/common/store.h"
#include "server/accounts/store/store.h"

namespace ks2::server::accounts {

// Saves one store; calls its argument once the state is on disk (or with the error).
using SaveStep = std::function<void(SaveDone)>;

// The character store's step: a save acknowledged by the writer.
SaveStep save_step(CharacterStore& store);
// A store of the rules (guilds, mailbox, war, blessings ...): its pending save written at once.
KS2_TEST_SEAM SaveStep save_step(rules::store::Store& store);
// Any store written by a synchronous flush that throws on failure.
SaveStep flush_step(std::function<void()> flush);

class SaveCycle {
 public:
  // Steps run in the order they were added.
  SaveCycle& add(SaveStep step);
  // Runs every step in order; `done` runs once, after the last step answered.
  void run(SaveDone done) const;

 private:
  std::vector<SaveStep> steps_;
};

}  // namespace ks2::server::accounts
