// The rewards desk: quest payouts and the purse's chime.
#include "client/screens/world/desks/rewards.h"

#include <array>
#include <utility>

#include "client/assets/audio.h"
#include "client/screens/world/world.h"
#include "client/shell/app.h"
#include "core/log.h"

namespace ks2::client::screens::world {

namespace {

namespace ns = net::session;

constexpr std::array TAKERS{ns::Taker::Rewards, ns::Taker::Gold};

}  // namespace

std::span<const ns::Taker> RewardsDesk::takers() const {
  return TAKERS;
}

bool RewardsDesk::take(ns::Taker taker, double) {
  if (taker == ns::Taker::Gold) {
    if (world_.link->take_gold_moves() != 0 && world_.app->audio) world_.app->audio->play_effect("money");
    return true;
  }
  take_payouts();
  return held.empty();
}

void RewardsDesk::take_payouts() {
  WorldScreen& w = world_;
  std::vector<ns::QuestReward> work = std::exchange(held, {});
  const std::size_t before = work.size();
  for (auto& r : w.link->take_quest_rewards()) work.push_back(std::move(r));
  if (w.battle) {
    if (work.size() > HELD_REWARDS_MAX) {
      core::log::get("ks2.world")
          ->warn("{} quest payouts held during the fight; the oldest {} are shown no more", work.size(),
                 work.size() - HELD_REWARDS_MAX);
      work.erase(work.begin(), work.end() - static_cast<std::ptrdiff_t>(HELD_REWARDS_MAX));
    }
    held = std::move(work);
    return;
  }
  for (const auto& r : work) {
    if (!r.items.empty() && w.app->audio) w.app->audio->play_effect("ItemObtained");
    if (r.gold != 0) w.obtained_gold(r.gold);
    if (r.exp != 0) w.sysmsg.exp(r.exp);
    if (r.levels != 0) w.msg_level(r.level);
    if (r.pet_exp != 0) {
      w.sysmsg.pet_exp(r.pet_exp);
      if (r.pet_levels != 0) w.sysmsg.pet_level(r.pet_level);
    }
  }
  // One status table answers every payout of the pass. Payouts held through a fight came
  // before its end, whose own status request (the fight's finish) answers them too.
  if (work.size() > before) w.link->request_status();
}

}  // namespace ks2::client::screens::world
