/*
 * Turns stores into steps that answer through a callback, and chains those steps so that each one
 * starts from the callback of the one before. A run copies the step list, so the SaveCycle may be
 * gone before the last answer comes.
 */
#include "server/accounts/store/cycle.h"

#include <memory>

namespace ks2::server::accounts {

SaveStep save_step(CharacterStore& store) {
  return [&store](SaveDone done) { store.save_then(std::move(done)); };
}

SaveStep flush_step(std::function<void()> flush) {
  return [flush = std::move(flush)](SaveDone done) {
    std::optional<std::string> error;
    try {
      flush();
    } catch (const std::exception& e) {
      error = e.what();
    }
    // Called outside the try: an exception from `done` itself is not taken for a failed flush,
    // which would call it a second time.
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
    const SaveStep& s = steps[next++];
    // The captured shared_ptr is what keeps the run alive while a step waits.
    s([self = shared_from_this()](std::optional<std::string> error) {
      if (error && !self->first_error) self->first_error = error;
      self->step();
    });
  }
};

}  // namespace

void SaveCycle::run(SaveDone done) const {
  auto run = std::make_shared<Run>();
  run->steps = steps_;
  run->done = std::move(done);
  run->step();
}

}  // namespace ks2::server::accounts
