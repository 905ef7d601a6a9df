// The fight message feed: every fight message but the start and the watch mark (save the
// mark that ends a watch) reaches the running scene here, in the order the session
// received them. The feed only records: the playback acknowledges rounds, the orders send
// actions, the drawing shows.
#include <algorithm>
#include <set>

#include "client/world/battle/scene.h"
#include "core/log.h"

namespace ks2::client::world::battle {

namespace {
auto logger() {
  return core::log::get("ks2.battle");
}
}  // namespace

std::string_view refuse_text(std::uint32_t reason) {
  if (reason > 0xFFFF) return REFUSE_FALLBACK;
  return lookup(REFUSE_TEXT, static_cast<int>(reason)).value_or(REFUSE_FALLBACK);
}

void BattleScene::feed(const net::session::FightEntry& entry) {
  using net::session::FightKind;
  // A unit's mark is kept only for figures on this field: a mark for any other id would
  // never be drawn or expire.
  const auto on_field = [&](std::int64_t uid) {
    const bool watching =
        std::any_of(watchers_.begin(), watchers_.end(), [&](const auto& w) { return w.first == uid; });
    if (_unit_by_id(uid) || watching) return true;
    logger()->debug("a {} notice names unit {}, which is not in this fight; ignored",
                    net::session::fight_kind_name(entry.kind), uid);
    return false;
  };
  switch (entry.kind) {
    case FightKind::Round: {
      const net::session::RoundFrame& frame = entry.round;
      const std::int64_t number = frame.round;
      // The fight is over once its end is in: a round after it opens nothing and plays
      // nothing, so no server can keep the player on a field that has been decided.
      if (end_result_) {
        if (playback_.drop(Playback::Dropped::RoundAfterEnd)) {
          logger()->warn("round {} came after the fight's end; it and any later one are dropped", number);
        }
        return;
      }
      // Rounds are taken as the server sends them, but for one of another fight (one still
      // watched when ours began, say, or another fight against the same pack): its blows
      // would land on our field and its acknowledgement answer for a round we never fought,
      // so it never enters this one. An event of ours naming a unit this fight never had
      // falls alone: the rest of the round plays and is acknowledged.
      std::size_t strays = 0;
      const std::optional<std::vector<net::session::FightEvent>> played =
          _events_of_this_fight(frame, strays);
      if (!played) {
        if (playback_.drop(Playback::Dropped::ForeignRound)) {
          logger()->warn("round {} is of another fight; it and any such later one are dropped", number);
        }
        return;
      }
      if (strays > 0 && playback_.drop(Playback::Dropped::StrayRound)) {
        logger()->warn(
            "round {} names units this fight never had in {} of its events; those events are left out "
            "(and any such in later rounds)",
            number, strays);
      }
      const bool open = frame.phase != net::session::ROUND_DONE;
      const std::int64_t waited = frame.unit;
      std::optional<std::int64_t> waits_on;
      if (waited != 0 && _own_unit_ids().contains(waited)) waits_on = waited;
      const bool opens = playback_.take_round(number, open, waits_on, static_cast<std::int64_t>(frame.seq));
      playback_.restart_end_wait();
      const bool idle = playback_.idle();
      const std::size_t take = playback_.queue(*played);
      // A round's segments share the time of the round; what an earlier round still playing
      // has left carries over, what a played one left does not.
      if (opens) {
        playback_.add_round_time(_honest_round_t(), !idle);
      }
      if (take < played->size()) {
        logger()->warn("round {} brings {} events beyond the {} the playback can hold; they are dropped",
                       number, played->size() - take, MAX_QUEUED_EVENTS);
      }
      // Items settle once per closed round, whether it came whole or as its last segment.
      if (!open) _settle_items();
      if (!opens) return;
      orders_.set_round_pending(false);
      if (party_fight_) {
        orders_.empty_gauges();
        _round_fill = true;
        _fill_t = 0.0;
        _fill_hold = _party_fill_time();
      }
      if (playback_.round_no() > AWAIT_AFTER_ROUND && !await_shown_) {
        await_shown_ = true;
        await_t_ = 0.0;
      }
      return;
    }
    case FightKind::Watch:
      // The server no longer seats this spectator: the watched fight is left at once.
      if (spectating_ && !entry.watch && playback_.state() != ScenePhase::End) {
        logger()->info("the server ended the watch; leaving the watched fight");
        _enter_end();
      }
      return;
    case FightKind::End: {
      // The first end stands: a later one is dropped, so no server can change the spoils
      // shown once the fight is decided.
      if (end_result_) {
        if (playback_.drop(Playback::Dropped::EndAfterEnd))
          logger()->warn("a second end of the fight came; it and any later one are dropped");
        return;
      }
      // However many rounds are still queued, the fight's playback after its end takes at
      // most what one honest round of this field takes; the rest lands at once.
      playback_.hold_time_to(_honest_round_t());
      end_result_ = entry.end;
      // The end closes a round still open: no unit of it waits for an order any more, and
      // what it queued plays out before the fight ends.
      playback_.close_for_end();
      return;
    }
    case FightKind::Away: {
      const std::int64_t uid = entry.unit.first;
      if (!on_field(uid)) return;
      if (entry.unit.second != 0) {
        away_units_.insert(uid);
      } else {
        away_units_.erase(uid);
      }
      return;
    }
    case FightKind::Face: {
      const std::int64_t uid = entry.unit.first;
      if (on_field(uid)) unit_faces_[uid] = {static_cast<int>(entry.unit.second), std::nullopt};
      return;
    }
    case FightKind::Watchers:
      _set_watchers(entry.watchers);
      return;
    case FightKind::Refused:
      if (!spectating_) _refused(entry.refused);
      return;
    case FightKind::Join:
      _join(entry.members.members);
      return;
    case FightKind::Start:
      return;  // a start builds the scene; it is no message of a scene already up
  }
}

std::optional<std::vector<net::session::FightEvent>> BattleScene::_events_of_this_fight(
    const net::session::RoundFrame& frame, std::size_t& strays) const {
  // Monster ids repeat in every fight against the same pack, so naming a monster of ours
  // tells nothing; a fighter this fight never had tells an event is another's. The one
  // unknown an event of ours may name is the unit a change brings in, from its change on.
  // A round with such strays is ours only when what is left of it names a fighter of our
  // side (a monster's blows alone could be another fight's against the same pack); the
  // unit a paused round waits on counts as named, so a pause of another fight (no event,
  // or only its monsters') is not answered here. A brought unit is of our side only when
  // what brought it is: a monster of our pack changing among another fight's events tells
  // nothing of whose round it is.
  strays = 0;
  std::set<std::int64_t> brought;
  std::set<std::int64_t> brought_by_ours;
  bool names_our_side = false;
  const auto known = [&](std::int64_t id) { return id == 0 || brought.contains(id) || _fought_here(id); };
  const auto ours = [&](std::int64_t id) { return brought_by_ours.contains(id) || _on_our_side(id); };
  std::vector<net::session::FightEvent> kept;
  kept.reserve(frame.events.size());
  for (const net::session::FightEvent& e : frame.events) {
    const std::int64_t src = e.src;
    const std::int64_t tgt = e.tgt;
    const bool brings = e.cmd == CMD_CHANGE && tgt != src && tgt != 0 && known(src) && !known(tgt);
    if (!known(src) || (!known(tgt) && !brings)) {
      ++strays;
      continue;
    }
    if (brings) {
      brought.insert(tgt);
      if (ours(src)) brought_by_ours.insert(tgt);
    }
    names_our_side = names_our_side || ours(src) || ours(tgt);
    kept.push_back(e);
  }
  if (const std::int64_t waits = frame.unit; waits != 0) {
    if (!known(waits)) {
      ++strays;
    } else {
      names_our_side = names_our_side || ours(waits);
    }
  }
  if (strays > 0 && !names_our_side) return std::nullopt;
  return kept;
}

bool BattleScene::_on_our_side(std::int64_t uid) const {
  return std::any_of(units_.begin(), units_.end(),
                     [uid](const std::unique_ptr<Unit>& u) { return u->id == uid && u->m.slot < 10; });
}

bool BattleScene::_fought_here(std::int64_t uid) const {
  return start_ids_.contains(uid) ||
         std::find(joined_ids_.begin(), joined_ids_.end(), uid) != joined_ids_.end();
}

void BattleScene::_note_joined(std::int64_t uid) {
  if (_fought_here(uid)) return;
  if (joined_ids_.size() >= MAX_JOINED_IDS) joined_ids_.pop_front();
  joined_ids_.push_back(uid);
}

void BattleScene::_refused(const net::session::FightRefusal& refusal) {
  orders_.set_round_pending(false);
  orders_.set_committed(false);
  if (refusal.row != 0) {
    orders_.set("pet", Order{std::nullopt, orders_.pet_armed_target(), 0, 0});
    orders_.forget_prior("pet");
  } else {
    orders_.set("player", Order{std::nullopt, orders_.armed_target(), 0, 0});
    orders_.forget_prior("player");
  }
  orders_.empty_gauges();
  _catch_banner(refuse_text(refusal.reason));
}

void BattleScene::_join(const std::vector<net::session::FightMember>& members) {
  std::size_t dropped = 0;
  for (const auto& m : members) {
    Point cell;
    if (m.slot >= 10) {
      cell = enemy_slots_[std::min<std::size_t>(m.slot - 10, enemy_slots_.size() - 1)];
    } else {
      cell = player_slots_[m.slot < player_slots_.size() ? m.slot : 0];
    }
    const std::int64_t uid = m.id;
    _note_joined(uid);
    const auto waiting = _arrivals.find(uid);
    if (waiting == _arrivals.end() && _arrivals.size() >= MAX_ARRIVALS) {
      ++dropped;
      continue;
    }
    // The unit it replaces waits off the field, named by nothing but `_arrivals`: freed.
    if (waiting != _arrivals.end()) {
      const Unit* old = waiting->second;
      std::erase_if(units_, [old](const std::unique_ptr<Unit>& held) { return held.get() == old; });
    }
    Unit* u = units_.emplace_back(std::make_unique<Unit>(*assets_, m, cell)).get();
    u->gone = true;
    _arrivals[uid] = u;
  }
  // The first join with fighters beyond the bound is logged; a flood of them is not.
  if (dropped > 0 && playback_.drop(Playback::Dropped::JoinBeyond)) {
    logger()->warn(
        "a join names {} fighters beyond the {} that can wait to join; they are left out (and those of any "
        "later such join)",
        dropped, MAX_ARRIVALS);
  }
}

void BattleScene::_catch_banner(std::string_view text) {
  banner_runs_ = {BannerRun{std::string(text), CATCH_BANNER_INK}};
  banner_on_ = true;
}

}  // namespace ks2::client::world::battle
