/*
 * Gathers presence records for one receiver and writes them out as wire frames. Each item names
 * its character and either an entry of a shared tick or a body in `own_`, so adding a tick's
 * record copies no bytes. The index `add` returns stays good for `set`, `drop` and `source`,
 * because items are replaced or marked, never erased.
 */
#include "server/world/body.h"

#include "proto/messages.h"
#include "proto/qkframe.h"

namespace ks2::server::world {

void Batch::frames_for(std::int64_t receiver, core::Bytes& out) const {
  for (const Item& i : items_) {
    if (i.about == 0 || i.about == receiver) continue;
    if (i.tick != OWN) {
      const core::Bytes& frame = ticks_[i.tick]->entries[i.entry].frame;
      out.insert(out.end(), frame.begin(), frame.end());
    } else {
      // A body in `own_` holds the record alone, so its frame is built here on each call.
      const core::Bytes frame = proto::build(proto::OP_WORLD, proto::SUB_PLAYER_HERE, own_[i.entry].bytes());
      out.insert(out.end(), frame.begin(), frame.end());
    }
  }
}

Batch::Item Batch::item(const std::shared_ptr<const Tick>& tick, std::uint32_t entry) {
  // A batch waits a tick or two for its reader: its ticks are few, the newest last.
  for (std::size_t at = ticks_.size(); at-- > 0;)
    if (ticks_[at] == tick) return {tick->entries[entry].about, static_cast<std::uint32_t>(at), entry};
  if (ticks_.size() >= MAX_TICKS) {
    // A slow reader's: only the ticks its records still come from are kept.
    std::vector<std::uint32_t> kept(ticks_.size(), OWN);
    std::vector<std::shared_ptr<const Tick>> ticks;
    for (Item& i : items_) {
      if (i.tick == OWN) continue;
      if (kept[i.tick] == OWN) {
        // `kept` maps an old index to its new one, OWN meaning not kept yet. Items on ticks 5, 2,
        // 5 leave the list {old 5, old 2} and become 0, 1, 0.
        kept[i.tick] = static_cast<std::uint32_t>(ticks.size());
        ticks.push_back(ticks_[i.tick]);
      }
      // Dropped items are renumbered too, since `source` still follows their index.
      i.tick = kept[i.tick];
    }
    ticks_ = std::move(ticks);
  }
  // When every held tick is still in use, the list grows past MAX_TICKS.
  ticks_.push_back(tick);
  return {tick->entries[entry].about, static_cast<std::uint32_t>(ticks_.size() - 1), entry};
}

std::size_t Batch::add(const std::shared_ptr<const Tick>& tick, std::uint32_t entry) {
  items_.push_back(item(tick, entry));
  return items_.size() - 1;
}

std::size_t Batch::add(std::int64_t about, Body record) {
  own_.push_back(std::move(record));
  items_.push_back({about, OWN, static_cast<std::uint32_t>(own_.size() - 1)});
  return items_.size() - 1;
}

void Batch::set(std::size_t at, const std::shared_ptr<const Tick>& tick, std::uint32_t entry) {
  items_[at] = item(tick, entry);
}

void Batch::set(std::size_t at, std::int64_t about, Body record) {
  if (items_[at].tick == OWN) {
    own_[items_[at].entry] = std::move(record);
    items_[at].about = about;
    return;
  }
  own_.push_back(std::move(record));
  items_[at] = {about, OWN, static_cast<std::uint32_t>(own_.size() - 1)};
}

}  // namespace ks2::server::world
