// The world screen's desks, one of each, made with the screen: the takers of the routing
// table's rows with what their rows open (desk.h). The screen finds a taker's desk by
// desk_of; each desk answers for the takers it names.
#pragma once

#include <array>

#include "client/net/session/routes.h"
#include "client/screens/world/desks/answers.h"
#include "client/screens/world/desks/bag.h"
#include "client/screens/world/desks/containers.h"
#include "client/screens/world/desks/effects.h"
#include "client/screens/world/desks/exits.h"
#include "client/screens/world/desks/fight.h"
#include "client/screens/world/desks/party.h"
#include "client/screens/world/desks/quests.h"
#include "client/screens/world/desks/rewards.h"
#include "client/screens/world/desks/social.h"
#include "client/screens/world/desks/speech.h"
#include "client/screens/world/desks/trade.h"

namespace ks2::client::screens::world {

class WorldScreen;

struct Desks {
  explicit Desks(WorldScreen& world);
  Desks(const Desks&) = delete;
  Desks& operator=(const Desks&) = delete;

  TradeDesk trade;
  ShopDesk shop;
  DuelDesk duel;
  MailDesk mail;
  WeddingDesk wedding;
  PetStoneDesk pet_stone;
  PartyDesk party;
  BagDesk bag;
  AnswersDesk answers;
  RewardsDesk rewards;
  QuestDesk quests;
  ContainerDesk containers;
  SpeechDesk speech;
  FightDesk fight;
  EffectsDesk effects;
  ExitDesk exits;

  // The desk of each taker (null: the screen's own code takes it, or nobody here).
  std::array<Desk*, net::session::TAKERS> desk_of{};
};

}  // namespace ks2::client::screens::world
