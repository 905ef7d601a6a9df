// What a rules module's store class shows of the one Store it holds: the reads and edits of
// its document, whether a save waits and its file. The class derives from `Front` and adds
// its own settings, look-ups, flush and harness calls, reaching the Store as `store_`.
#pragma once

#include <string_view>
#include <utility>

#include "rules/common/store.h"

namespace ks2::rules::store {

// A module's store options: `own` (its logger, defaults, check, recheck and dump) with what
// every module's settings give (its file, save delay, pass commit, damage rule and write
// options), which are taken from `settings`.
template <class Settings>
Options module_options(Settings& settings, Options own) {
  own.path = std::move(settings.path);
  own.save_delay = settings.save_delay;
  own.commit = std::move(settings.commit);
  own.keep_on_damage = settings.keep_on_damage;
  own.write = std::move(settings.write);
  return own;
}

class Front {
 public:
  // Calls `f(const Json& doc)`.
  template <class F>
  auto read(F&& f) {
    return store_.read(std::forward<F>(f));
  }
  // Calls `f(Json& doc, bool& changed)`; a save is asked for when `changed` was set: a
  // change a player is answered for (with Options::commit, written before the answer).
  template <class F>
  auto edit(F&& f) {
    return store_.edit(std::forward<F>(f));
  }
  // The same for a change nobody is answered for (bookkeeping): it waits for the delayed save.
  template <class F>
  auto edit_later(F&& f) {
    return store_.edit_later(std::forward<F>(f));
  }
  bool pending() const { return store_.pending(); }
  const fs::path& path() const { return store_.path(); }

 protected:
  explicit Front(Options options) : store_(std::move(options)) {}
  // Writes a pending save now; false when the write failed, logged on `logger` as "<file>
  // save failed: <what went wrong>" (a save of changes nobody was answered for stays
  // pending, answered ones are put back: Store::flush).
  bool flush_logged(std::string_view logger, std::string_view file);

  Store store_;
};

}  // namespace ks2::rules::store
