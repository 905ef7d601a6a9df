// The market between two real players over their own TLS connections to the development
// server, each driven through the client's own session: a shop opens only in the market town;
// a player buys a row of another player's shop, the gold and the stack moved between the two
// stored records and kept through a restart; a row bought out is refused when bought again,
// nothing moved; and the elder takes a gift of the give window out of the stored bag. (The
// judging's every refusal: the request layer's tests.)
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "client/headless/player.h"
#include "core/json.h"
#include "proto/codes.h"
#include "server/accounts/bag/bag.h"
#include "server/accounts/character/location.h"
#include "server/movement/scrolls.h"
#include "tests/server/accounts/pet_record.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/devserver_company.h"
#include "tests/tools/devserver_players.h"
#include "tests/tools/devserver_state.h"
#include "tools/devserver/server.h"

namespace ks2::test {
namespace {

namespace ns = client::net::session;
using core::Json;

constexpr std::int64_t RED_POTION = 7001, COPPER_RING = 7004;
constexpr std::int64_t TOWNS = 49006;   // the Scroll of Towns
constexpr std::int64_t ELDER = 9001;    // whose give window takes Red Potions
constexpr std::int64_t MARKET_MAP = 2;  // Harrowgate, the market town
constexpr std::uint32_t RED_SLOT = 60, RING_SLOT = 61;

// What the store holds of a character: its gold and its Red Potions.
struct Held {
  std::int64_t gold = 0;
  std::int64_t reds = 0;
  friend bool operator==(const Held&, const Held&) = default;
};
Held held(devserver::DevServer& dev, std::int64_t id) {
  return on_stored(dev, id, [&](server::accounts::CharacterStore& store, const std::string& identity) {
    const Json* c = store.record(identity, id);
    Held h{server::accounts::number_at(*c, "gold"), 0};
    const Json bag = c->value("inventory", Json::object());
    for (const auto& [slot, e] : bag.items())
      if (e.value("type", std::int64_t{0}) == RED_POTION) h.reds += e.value("qty", std::int64_t{0});
    return h;
  });
}

// Changes the stored record of a character out of play.
void stored(devserver::DevServer& dev, std::int64_t id, const std::function<void(Json&)>& change) {
  on_stored(dev, id, [&](server::accounts::CharacterStore& store, const std::string& identity) {
    change(*store.record(identity, id));
    store.save(identity);
    return 0;
  });
}

// A player of an account of its own, made, its stored record changed by `seed` and its
// stored spot put on `map`, then in the world again there.
std::unique_ptr<headless::Player> placed(devserver::DevServer& dev, const std::string& name, std::int64_t map,
                                         const std::function<void(Json&)>& seed) {
  auto first = own_player(dev, "mk", name);
  const std::int64_t id = first->character().id;
  first->quit();
  first.reset();
  devserver::ServerCore& core = dev.core();
  for (int i = 0; i < 2000 && core.call([&] { return core.players().in_play(id); }); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  stored(dev, id, seed);
  on_stored(dev, id, [&](server::accounts::CharacterStore& store, const std::string& identity) {
    return server::accounts::set_location(store, identity, id, map, 1300, 1200) != nullptr;
  });
  return own_player(dev, "mk", name, 0, false);
}

ns::VendorAnswer vendor_answer(headless::Player& p, const std::string& what) {
  return first_polled(p, what, [&] { return p.session().poll_vendor_answers(); });
}

TEST(DevMarket, AShopOutsideTheMarketTownIsRefused) {
  TempDir state;
  devserver::DevServer server(players_server(state.path()));
  auto p = placed(server, "Ambersell", 1, [](Json& c) {
    c["inventory"][std::to_string(RED_SLOT)] = Json{{"type", RED_POTION}, {"qty", 4}};
  });
  ASSERT_EQ(p->map(), 1u);
  ASSERT_TRUE(p->session().vendor_open("Amber Goods", {{RED_SLOT, 30, 4}}, {}));
  EXPECT_EQ(vendor_answer(*p, "the open's answer").code, ns::VENDOR_NOT_HERE);
  devserver::ServerCore& core = server.core();
  const std::int64_t id = p->character().id;
  EXPECT_EQ(core.call([&] { return core.players().stall(id) != nullptr; }), false);
}

TEST(DevMarket, APlayerBuysARowOfAnotherPlayersShopKeptThroughARestart) {
  TempDir state;
  std::int64_t seller_id = 0, buyer_id = 0;
  Held seller_after, buyer_after;
  {
    devserver::DevServer server(players_server(state.path()));
    auto seller = placed(server, "Stallash", MARKET_MAP, [](Json& c) {
      c["gold"] = 10;
      c["inventory"][std::to_string(RED_SLOT)] = Json{{"type", RED_POTION}, {"qty", 4}};
      c["inventory"][std::to_string(RING_SLOT)] = Json{{"type", COPPER_RING}, {"qty", 1}};
    });
    auto buyer = placed(server, "Stallbo", MARKET_MAP, [](Json& c) { c["gold"] = 500; });
    seller_id = seller->character().id;
    buyer_id = buyer->character().id;
    ASSERT_EQ(seller->map(), static_cast<std::uint32_t>(MARKET_MAP));
    ASSERT_EQ(buyer->map(), static_cast<std::uint32_t>(MARKET_MAP));
    ASSERT_TRUE(seller->session().vendor_open("Ash Goods", {{RED_SLOT, 30, 4}, {RING_SLOT, 70, 1}}, {}));
    ASSERT_EQ(vendor_answer(*seller, "the open's answer").code, ns::VENDOR_OK);
    const Held seller_before = held(server, seller_id), buyer_before = held(server, buyer_id);

    ASSERT_TRUE(buyer->session().vendor_browse(seller_id));
    buyer->wait_for("the shop", [&] { return buyer->session().vendor_stall.has_value(); });
    EXPECT_EQ(buyer->session().vendor_stall->items.size(), 2u);
    ASSERT_TRUE(buyer->session().vendor_buy(seller_id, ns::VENDOR_KIND_ITEM, RED_SLOT, 4));
    ASSERT_EQ(vendor_answer(*buyer, "the purchase's answer").code, ns::VENDOR_OK);
    seller_after = held(server, seller_id);
    buyer_after = held(server, buyer_id);
    EXPECT_EQ(seller_after, (Held{seller_before.gold + 120, seller_before.reds - 4}));
    EXPECT_EQ(buyer_after, (Held{buyer_before.gold - 120, buyer_before.reds + 4}));
    // The seller is told its gold as the store holds it.
    seller->wait_for("the seller's gold",
                     [&] { return seller->session().gold == static_cast<std::uint32_t>(seller_after.gold); });

    // The row is bought out: bought again it is sold, and nothing moves.
    ASSERT_TRUE(buyer->session().vendor_buy(seller_id, ns::VENDOR_KIND_ITEM, RED_SLOT, 1));
    EXPECT_EQ(vendor_answer(*buyer, "the second purchase's answer").code, ns::VENDOR_SOLD);
    EXPECT_EQ(held(server, seller_id), seller_after);
    EXPECT_EQ(held(server, buyer_id), buyer_after);
  }
  devserver::DevServer again(players_server(state.path()));
  EXPECT_EQ(held(again, seller_id), seller_after);
  EXPECT_EQ(held(again, buyer_id), buyer_after);
}

// A stack stored without its count is one item: listed whole, it is sold as one and leaves
// the seller's bag for the buyer's, the price paid once.
TEST(DevMarket, AStackStoredWithoutItsCountSellsAsOne) {
  TempDir state;
  devserver::DevServer server(players_server(state.path()));
  auto seller = placed(server, "Bareash", MARKET_MAP, [](Json& c) {
    c["gold"] = 10;
    c["inventory"][std::to_string(RED_SLOT)] = Json{{"type", RED_POTION}};
  });
  auto buyer = placed(server, "Barebo", MARKET_MAP, [](Json& c) { c["gold"] = 500; });
  const std::int64_t seller_id = seller->character().id, buyer_id = buyer->character().id;
  ASSERT_TRUE(seller->session().vendor_open("Bare Goods", {{RED_SLOT, 30, std::nullopt}}, {}));
  ASSERT_EQ(vendor_answer(*seller, "the open's answer").code, ns::VENDOR_OK);
  const std::int64_t buyer_reds = held(server, buyer_id).reds;
  ASSERT_TRUE(buyer->session().vendor_browse(seller_id));
  buyer->wait_for("the shop", [&] { return buyer->session().vendor_stall.has_value(); });
  ASSERT_TRUE(buyer->session().vendor_buy(seller_id, ns::VENDOR_KIND_ITEM, RED_SLOT, 1));
  EXPECT_EQ(vendor_answer(*buyer, "the purchase's answer").code, ns::VENDOR_OK);
  const bool seller_holds =
      on_stored(server, seller_id, [&](server::accounts::CharacterStore& store, const std::string& identity) {
        return store.record(identity, seller_id)
            ->value("inventory", Json::object())
            .contains(std::to_string(RED_SLOT));
      });
  EXPECT_FALSE(seller_holds);
  EXPECT_EQ(held(server, seller_id).gold, 40);
  EXPECT_EQ(held(server, buyer_id), (Held{470, buyer_reds + 1}));
}

// A pet listed in a shop is shown as it is stored: renamed after the buyer looked, its
// purchase is refused with the look-again line and the stall shown again with the new name,
// and the buyer, shown it so, buys the pet he was shown.
TEST(DevMarket, AListedPetIsShownAndSoldAsItIsNow) {
  TempDir state;
  devserver::DevServer server(players_server(state.path()));
  constexpr std::uint32_t FOX = 5;
  auto seller = placed(server, "Petsell", MARKET_MAP, [](Json& c) {
    c["pets"] = Json::array({server::accounts::test_fixture::plain_pet(FOX, "Ember Fox")});
    c["next_pet_uid"] = FOX + 1;
    c["active_pet"] = nullptr;
    c["follow_pet"] = nullptr;
  });
  auto buyer = placed(server, "Petbuy", MARKET_MAP, [](Json& c) { c["gold"] = 500; });
  const std::int64_t seller_id = seller->character().id, buyer_id = buyer->character().id;
  ASSERT_TRUE(seller->session().vendor_open("Fox Den", {}, {{FOX, 10}}));
  ASSERT_EQ(vendor_answer(*seller, "the open's answer").code, ns::VENDOR_OK);
  auto& s = buyer->session();
  const auto shown_pet = [&] {
    return s.vendor_stall && s.vendor_stall->pets.size() == 1 ? s.vendor_stall->pets[0].first.name
                                                              : std::string("no pet");
  };
  ASSERT_TRUE(s.vendor_browse(seller_id));
  buyer->wait_for("the shop", [&] { return shown_pet() == "Ember Fox"; });

  ASSERT_TRUE(seller->session().rename_pet(FOX, "Dud"));
  // The names of the stored pets of a character.
  const auto stored_names = [&](std::int64_t id) {
    return on_stored(server, id, [&](server::accounts::CharacterStore& store, const std::string& identity) {
      std::vector<std::string> names;
      for (const Json& pet : store.record(identity, id)->value("pets", Json::array()))
        names.push_back(pet.value("name", std::string()));
      return names;
    });
  };
  seller->wait_for("the rename", [&] { return stored_names(seller_id) == std::vector<std::string>{"Dud"}; });
  const std::uint64_t before = s.vendor_stall_version;
  ASSERT_TRUE(s.vendor_buy(seller_id, ns::VENDOR_KIND_PET, FOX, 1));
  const ns::VendorAnswer refused = vendor_answer(*buyer, "the purchase's answer");
  EXPECT_EQ(refused.code, ns::VENDOR_SOLD);
  EXPECT_EQ(refused.text, "That listing has changed since you looked. Please look again.");
  EXPECT_EQ(held(server, buyer_id).gold, 500);
  buyer->wait_for("the stall shown again", [&] { return s.vendor_stall_version > before; });
  EXPECT_EQ(shown_pet(), "Dud");

  ASSERT_TRUE(s.vendor_buy(seller_id, ns::VENDOR_KIND_PET, FOX, 1));
  EXPECT_EQ(vendor_answer(*buyer, "the second purchase's answer").code, ns::VENDOR_OK);
  EXPECT_EQ(held(server, buyer_id).gold, 490);
  EXPECT_TRUE(stored_names(seller_id).empty());
  EXPECT_TRUE(std::ranges::count(stored_names(buyer_id), "Dud") == 1);
}

// A shop stands where it was opened: its keeper read a Scroll of Towns to the Smithy, and the
// shop is closed on the server, its keeper told so and free to walk, its plate gone from
// the buyer's screen and a browse of it answered that it closed.
TEST(DevMarket, AShopClosesWhenItsKeeperIsCarriedAway) {
  TempDir state;
  devserver::DevServer server(players_server(state.path()));
  auto seller = placed(server, "Roamsell", MARKET_MAP, [](Json& c) {
    c["inventory"][std::to_string(RED_SLOT)] = Json{{"type", RED_POTION}, {"qty", 4}};
    c["inventory"][std::to_string(RING_SLOT)] = Json{{"type", TOWNS}, {"qty", 1}};
  });
  auto buyer = placed(server, "Roambuy", MARKET_MAP, [](Json&) {});
  const std::int64_t seller_id = seller->character().id;
  auto& s = seller->session();
  ASSERT_TRUE(s.vendor_open("Roam Goods", {{RED_SLOT, 30, 4}}, {}));
  ASSERT_EQ(vendor_answer(*seller, "the open's answer").code, ns::VENDOR_OK);
  seller->wait_for("the own shop open", [&] { return s.vendor_mine.open; });
  const auto plate = [&] {
    const auto* r = buyer->session().players.find(static_cast<std::uint32_t>(seller_id));
    return r ? r->shop : std::string();
  };
  buyer->wait_for("the seller's plate", [&] { return plate() == "Roam Goods"; });

  const auto smithy = server::movement::nurse_arrival("Smithy");
  ASSERT_TRUE(smithy);
  ASSERT_TRUE(
      s.request_teleport(smithy->map, static_cast<double>(smithy->x), static_cast<double>(smithy->y)));
  EXPECT_EQ(vendor_answer(*seller, "the close's answer").code, ns::VENDOR_CLOSED);
  seller->wait_for("the own shop closed", [&] { return !s.vendor_mine.open; });
  seller->wait_for("the move to the Smithy", [&] { return s.location && s.location->map == smithy->map; });
  devserver::ServerCore& core = server.core();
  EXPECT_FALSE(core.call([&] { return core.players().stall(seller_id) != nullptr; }));
  buyer->wait_for("the plate gone", [&] { return plate().empty(); });
  ASSERT_TRUE(buyer->session().vendor_browse(seller_id));
  EXPECT_EQ(vendor_answer(*buyer, "the browse's answer").code, ns::VENDOR_GONE);
}

TEST(DevMarket, TheElderTakesAGiftOutOfTheStoredBag) {
  TempDir state;
  devserver::DevServer server(players_server(state.path()));
  headless::Player p(player_options(server));
  p.connect();
  p.log_in();
  const std::int64_t id = p.enter().id;
  stored(server, id, [](Json& c) {
    c["inventory"][std::to_string(RED_SLOT)] = Json{{"type", RED_POTION}, {"qty", 3}};
  });
  const Held before = held(server, id);
  ASSERT_TRUE(talk_seen(server, p, ELDER));
  ASSERT_TRUE(p.session().give_gifts(ELDER, {{RED_SLOT, 2}}));
  const auto got = first_polled(p, "the gift's result", [&] { return p.session().poll_give_results(); });
  EXPECT_EQ(got.result, ns::GIVE_ACCEPTED);
  EXPECT_EQ(got.item, static_cast<std::uint32_t>(RED_POTION));
  EXPECT_EQ(held(server, id), (Held{before.gold, before.reds - 2}));
}

// The bag's give cursor on the elder opens no talk: the gift is served all the same, the
// elder standing in reach.
TEST(DevMarket, TheElderTakesAGiftWithTheGiveCursorWithoutATalk) {
  TempDir state;
  devserver::DevServer server(players_server(state.path()));
  headless::Player p(player_options(server));
  p.connect();
  p.log_in();
  const std::int64_t id = p.enter().id;
  stored(server, id, [](Json& c) {
    c["inventory"][std::to_string(RED_SLOT)] = Json{{"type", RED_POTION}, {"qty", 3}};
  });
  const Held before = held(server, id);
  ASSERT_TRUE(p.session().give_gifts(ELDER, {{RED_SLOT, 1}}));
  const auto got = first_polled(p, "the gift's result", [&] { return p.session().poll_give_results(); });
  EXPECT_EQ(got.result, ns::GIVE_ACCEPTED);
  EXPECT_EQ(held(server, id), (Held{before.gold, before.reds - 1}));
}

}  // namespace
}  // namespace ks2::test
