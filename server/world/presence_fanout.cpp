/*
 * Works out who must be sent which presence records and departures in a flush, and runs that work
 * on a thread of its own. The table `eyes_` links players both ways: whom each was told of, and
 * who was told of it. `note` and `forget` keep the two sides in step, `apply` feeds in tellings
 * and departures reported as `Told` events, and `look` compares the table with the spots in a job,
 * updating it as it adds to the result. `PresenceThread` takes a job from `send`, passes it
 * through `Fanout::run` and hands the result to `done_`.
 */
#include "server/world/presence_fanout.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <unordered_set>
#include <utility>

#include "core/log.h"
#include "server/loop.h"

namespace ks2::server::world {

void Fanout::note(std::int64_t receiver, Eye& eye, std::uint32_t slot, std::int64_t mover, bool told_now) {
  if (mover == receiver) return;
  if (told_now) {
    if (eye.knows(slot, mover)) return;
    eye.told[mover] = slot;
    // `told_at` is indexed by slot, with 0 for nobody: slot 5 on an empty table grows it to six
    // entries.
    if (eye.told_at.size() <= slot) eye.told_at.resize(std::size_t{slot} + 1, 0);
    eye.told_at[slot] = mover;
    eyes_[mover].watchers.insert(receiver);  // an element's place stays as the table grows
    return;
  }
  const auto it = eye.told.find(mover);
  if (it == eye.told.end()) return;
  // The slot may have passed to another mover since. If 17 was told in slot 4 and then 23 took
  // slot 4, dropping 17 must leave 23 in place.
  if (eye.knows(it->second, mover)) eye.told_at[it->second] = 0;
  eye.told.erase(it);
  if (const auto w = eyes_.find(mover); w != eyes_.end()) w->second.watchers.erase(receiver);
}

// Clears only what the receiver was told. Its own watchers stay, since their clients still show
// it.
void Fanout::forget(std::int64_t receiver) {
  const auto it = eyes_.find(receiver);
  if (it == eyes_.end()) return;
  for (const auto& [m, slot] : it->second.told)
    if (const auto x = eyes_.find(m); x != eyes_.end()) x->second.watchers.erase(receiver);
  it->second.told.clear();
  it->second.told_at.clear();
}

void Fanout::apply(const Told& t) {
  switch (t.kind) {
    case Told::RECORD:
    case Told::GONE:
      note(t.receiver, eyes_[t.receiver], t.slot, t.mover, t.kind == Told::RECORD);
      return;
    case Told::FORGET:
      forget(t.receiver);
      return;
    case Told::LEFT: {
      forget(t.receiver);
      const auto it = eyes_.find(t.receiver);
      if (it == eyes_.end()) return;
      // Here the receiver is the one that left. The watchers' tables are edited directly because
      // `note` would erase from the very set this loop walks.
      for (const std::int64_t w : it->second.watchers)
        if (const auto x = eyes_.find(w); x != eyes_.end()) {
          Eye& e = x->second;
          if (const auto at = e.told.find(t.receiver); at != e.told.end()) {
            if (e.knows(at->second, t.receiver)) e.told_at[at->second] = 0;
            e.told.erase(at);
          }
        }
      eyes_.erase(it);
      return;
    }
  }
}

bool Fanout::told_of(std::int64_t receiver, std::int64_t mover) const {
  const auto it = eyes_.find(receiver);
  return it != eyes_.end() && it->second.told.count(mover) != 0;
}

// `entries`, `m.slot` and `m.spot` run in parallel: index i is the same mover in each.
void Fanout::look(const FlushMap& m, FlushResult& result) {
  const std::vector<Tick::Entry>& entries = m.tick->entries;
  std::unordered_set<std::int64_t> here;
  here.reserve(m.seats.size());
  std::size_t slots = 0;
  for (const FlushMap::Receiver& r : m.seats) {
    here.insert(r.character);
    slots = std::max<std::size_t>(slots, std::size_t{r.slot} + 1);
  }
  // A mover may hold no seat, so its slot counts towards the size too; a highest slot of 5 gives
  // six flags.
  for (const std::uint32_t s : m.slot) slots = std::max<std::size_t>(slots, std::size_t{s} + 1);
  std::vector<char> moved(slots, 0);
  for (const std::uint32_t s : m.slot) moved[s] = 1;
  std::vector<std::size_t> seen_by(entries.size(), 0);
  for (const FlushMap::Receiver& o : m.seats) {
    const std::int64_t me = o.character;
    Eye& eye = eyes_[me];
    FlushOut out{me, o.slot, m.map, {}, nullptr, {}};
    // Call this before each `batch->add`: it makes the batch on first use and keeps `item_slot` in
    // step with the batch's items.
    const auto record = [&](std::uint32_t slot) {
      if (!out.batch) out.batch = std::make_shared<Batch>();
      out.item_slot.push_back(slot);
    };
    const auto departure = [&](std::uint32_t slot, std::int64_t mover) {
      out.gone.push_back(mover);
      note(me, eye, slot, mover, false);
    };
    // The others on the map it knows of once it is told, for one that moved.
    std::size_t known = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const std::int64_t mover = entries[i].about;
      if (mover == me) continue;
      const std::uint32_t slot = m.slot[i];
      if (in_view(o.spot, m.spot[i])) {
        // Sent even if the receiver already knows the mover, as its step made a new record; only
        // the first telling needs noting.
        record(slot);
        out.batch->add(m.tick, static_cast<std::uint32_t>(i));
        if (!eye.knows(slot, mover)) note(me, eye, slot, mover, true);
        ++seen_by[i];
        ++known;
      } else if (eye.knows(slot, mover)) {
        departure(slot, mover);
      }
    }
    // Between two players who both stood still nothing changed, so a receiver that did not move
    // skips this pass.
    if (o.slot < moved.size() && moved[o.slot]) {
      // A mover: the others there who did not move come into its view (by the record their
      // map was told last) or walk out of it.
      for (const FlushMap::Receiver& x : m.seats) {
        if (x.character == me || moved[x.slot]) continue;
        const bool sees = in_view(o.spot, x.spot);
        const bool told = eye.knows(x.slot, x.character);
        // With no record to show, the player is not noted as told, so a later flush in which
        // either moves can still bring it into view.
        if (sees && !told && !x.told_record.empty()) {
          record(x.slot);
          out.batch->add(x.character, x.told_record);
          note(me, eye, x.slot, x.character, true);
          ++known;
        } else if (!sees && told) {
          departure(x.slot, x.character);
        } else if (told) {
          ++known;
        }
      }
    }
    // One it was told of that stands elsewhere now, or came after the flush began.
    if (eye.told.size() > known) {
      // Copied because `departure` erases from `eye.told`. For a receiver that stood still,
      // `known` counts movers alone, so this scan may find nobody to drop; `here` decides.
      const std::vector<std::pair<std::int64_t, std::uint32_t>> told(eye.told.begin(), eye.told.end());
      for (const auto& [t, slot] : told)
        if (!here.count(t)) departure(slot, t);
    }
    if (out.batch || !out.gone.empty()) result.outs.push_back(std::move(out));
  }
  // A mover's departure to those told of it who stand elsewhere now (those on the map who no
  // longer see it were told as they were looked at).
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::int64_t mover = entries[i].about;
    const auto x = eyes_.find(mover);
    // By now the watchers on this map are exactly those counted in `seen_by`, so any surplus
    // stands elsewhere: 5 watchers with 4 seen leaves one to tell.
    if (x == eyes_.end() || x->second.watchers.size() <= seen_by[i]) continue;
    // Copied because `note` erases from this set.
    const std::vector<std::int64_t> watchers(x->second.watchers.begin(), x->second.watchers.end());
    for (const std::int64_t w : watchers) {
      const auto at = eyes_.find(w);
      if (here.count(w) || at == eyes_.end() || !at->second.knows(m.slot[i], mover)) continue;
      note(w, at->second, m.slot[i], mover, false);
      result.outs.push_back({w, 0, 0, {mover}, nullptr, {}});
    }
  }
}

FlushResult Fanout::run(const FlushJob& job) {
  if (on_look) on_look();
  FlushResult out;
  for (const FlushMap& m : job.maps)
    if (m.tick) look(m, out);
  return out;
}

PresenceThread::PresenceThread(std::shared_ptr<Fanout> fanout, Done done)
    : fanout_(std::move(fanout)), done_(std::move(done)) {
  // Raised as the thread that makes it (the loop's) is: a busy machine keeps the look from
  // running no more than it keeps the loop, whose flushes wait for it.
  errno = 0;
  // -1 is also a valid nice value, so only `errno`, cleared beforehand, tells a failure. A nice of
  // -5 gives a raise of 5; 0 or above gives none.
  const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
  const int raised = errno == 0 && nice < 0 ? -nice : 0;
  // Started in the body, once the mutex, condition and job slot that `run` uses are constructed.
  thread_ = std::jthread([this, raised](std::stop_token st) {
    if (raised > 0) raise_thread_priority(raised);
    run(st);
  });
  pthread_setname_np(thread_.native_handle(), "ks2-presence");
}

PresenceThread::~PresenceThread() {
  // The stop ends an idle wait, but a look already under way is finished first, so destruction can
  // block that long.
  thread_.request_stop();
  cv_.notify_all();
  // The jthread joins here, before the members it reads go.
  if (thread_.joinable()) thread_.join();
}

void PresenceThread::send(FlushJob job) {
  {
    std::lock_guard lock(mu_);
    // Only one job is held: one sent before the thread has taken the last replaces it.
    job_ = std::move(job);
  }
  cv_.notify_one();
}

void PresenceThread::run(std::stop_token st) {
  for (;;) {
    FlushJob job;
    {
      std::unique_lock lock(mu_);
      // False only on a stop with no job waiting.
      if (!cv_.wait(lock, st, [&] { return job_.has_value(); })) return;
      // The exchange empties the slot; moving out of the optional alone would leave it engaged and
      // wake the loop again. The look then runs unlocked, so `send` need not wait for it.
      job = std::move(*std::exchange(job_, std::nullopt));
    }
    FlushResult result;
    try {
      result = fanout_->run(job);
    } catch (const std::exception& e) {
      core::log::get("ks2.world")
          ->error("a presence flush was not told ({}); the next one tells its movers", e.what());
      // An empty result still goes to `done_`, so a failed flush is reported as ended too.
      result = {};
    } catch (...) {
      core::log::get("ks2.world")->error("a presence flush was not told; the next one tells its movers");
      result = {};
    }
    if (st.stop_requested()) return;
    try {
      done_(std::move(result));
    } catch (const std::exception& e) {
      core::log::get("ks2.world")->error("a presence flush was not handed back ({})", e.what());
    }
  }
}

}  // namespace ks2::server::world
