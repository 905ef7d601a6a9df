/*
 * Chains saves so that each step starts only when the one before reports back, and gathers the
 * store's battle calls into one bundle of functions. Steps and bundle hold references to their
 * stores, which must outlive them.
 */
#include "server/accounts/cycle.h"

#include <memory>

#include "server/accounts/growth.h"
#include "server/accounts/talent.h"
#include "server/accounts/titles.h"
#include "server/accounts/vitals.h"

namespace ks2::server::accounts {

SaveStep save_step(CharacterStore& store) {
  return [&store](SaveDone done) { store.save_then(std::move(done)); };
}

// Turns a blocking flush into a step. The answer is given outside the try, so an exception from
// the callback is not taken for a failed flush.
SaveStep flush_step(std::function<void()> flush) {
  return [flush = std::move(flush)](SaveDone done) {
    std::optional<std::string> error;
    try {
      flush();
    } catch (const std::exception& e) {
      error = e.what();
    }
    done(error);
  };
}

SaveStep save_step(rules::store::Store& store) {
  return flush_step([&store] { store.flush(); });
}

SaveCycle& SaveCycle::add(SaveStep step) {
  steps_.push_back(std::move(step));
  return *this;
}

namespace {

// Each pending callback holds a shared pointer to the run, which keeps it alive between steps.
struct Run : std::enable_shared_from_this<Run> {
  std::vector<SaveStep> steps;
  SaveDone done;
  std::size_t next = 0;
  std::optional<std::string> first_error;

  void step() {
    if (next == steps.size()) {
      done(first_error);
      return;
    }
    // The index moves on before the call, because a step may answer at once and re-enter here.
    const SaveStep& s = steps[next++];
    s([self = shared_from_this()](std::optional<std::string> error) {
      // A failure does not stop the chain: later steps still run, and the first error is the one
      // reported.
      if (error && !self->first_error) self->first_error = error;
      self->step();
    });
  }
};

}  // namespace

void SaveCycle::run(SaveDone done) const {
  auto run = std::make_shared<Run>();
  // Copied, so steps added to the cycle later do not affect a run under way.
  run->steps = steps_;
  run->done = std::move(done);
  run->step();
}

BattleStore battle_store(CharacterStore& store) {
  BattleStore b;
  b.find_character = [&store](const std::string& id, std::int64_t c) { return store.find_character(id, c); };
  b.grant_exp = [&store](const std::string& id, std::int64_t c, std::int64_t amount) {
    return accounts::grant_exp_levels(store, id, c, amount);
  };
  b.grant_gold = [&store](const std::string& id, std::int64_t c, std::int64_t amount) {
    return accounts::grant_gold(store, id, c, amount);
  };
  b.set_vitals = [&store](const std::string& id, std::int64_t c, std::optional<std::int64_t> hp,
                          std::optional<std::int64_t> mp) { accounts::set_vitals(store, id, c, hp, mp); };
  b.save_then = [&store](SaveDone done) { store.save_then(std::move(done)); };
  b.note_capture = [&store](const std::string& id, std::int64_t c) {
    accounts::note_feat(store, id, c, "pets_caught");
  };
  b.grant_talent = [&store](const std::string& id, std::int64_t c, std::int64_t amount) {
    accounts::grant_talent(store, id, c, amount);
  };
  return b;
}

}  // namespace ks2::server::accounts
