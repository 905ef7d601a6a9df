// The item requests byte for byte through the scripted TLS server, the arguments they
// refuse before anything is sent or changed, and the typed pushes behind them: the own
// stall and the seated gems.
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "client/net/session.h"
#include "core/error.h"
#include "rules/crafting_wire.h"
#include "tests/support/deaf_listener.h"
#include "tests/support/mirror_frames.h"
#include "tests/support/request_recorder.h"
#include "tests/support/temp_dir.h"

namespace ks2::client::net::session {
namespace {

using core::Bytes;
using test::cat;
using test::frame;
using test::u32s;
using ::testing::IsEmpty;

// One request that is accepted while the link is up, with the frame it must produce. Three tests
// share the table: connected, offline, and with a send that fails. Only the first looks at op, sub
// and body.
struct Sent {
  std::string name;
  // The session is passed in rather than captured, so the same row can be run against any test's
  // session.
  std::function<bool(Session&)> call;  // what the request answered
  std::uint16_t op;
  std::uint16_t sub;
  Bytes body;
};

// Kept at namespace scope so that the lambdas in the table can name them without a capture, and so
// that they outlive every call.
const std::vector<std::int64_t> kGemSlots{4, 9};
const std::vector<std::int64_t> kHolySlots{30};

// Order matters to the connected test, which runs the rows on one session and matches frames by
// index. In particular "dispose ask" has to come before "dispose go", since the first notes the
// pair that the second clears.
std::vector<Sent> requests() {
  // Four numbers, then two texts, each led by a length byte: 4 and the digits, then 0 for the
  // empty second text. A bank request with no texts therefore ends in 0, 0.
  const Bytes pin4 = cat({u32s({ACTION_UNLOCK, 77, 0, 0}), Bytes{4, '1', '2', '3', '4', 0}});
  // Argument order and wire order differ in places: move_item(3, 10) sends 10 before 3, and buy(5,
  // 3) sends the quantity 3 before 5. Slot lists are filled up with 0xFFFFFFFF, gems to three
  // entries and holy_roll to four, so {4, 9} becomes 4, 9, FFFFFFFF. The gamble stake takes eight
  // bytes: 500 is 0x1F4, sent as F4 01 and six zeros. Where only the low 32 bits travel, (1LL <<
  // 32) + 7 arrives as 7 and -2 as FFFFFFFE.
  return {
      {"request_inventory", [](Session& s) { return s.request_inventory(); }, OP_STATUS, SUB_INVENTORY, {}},
      {"use_item", [](Session& s) { return s.use_item(3, 9); }, OP_STATUS, SUB_INVENTORY_USE,
       u32s({0, 3, 9})},
      {"open_ticket", [](Session& s) { return s.open_ticket(5); }, OP_STATUS, SUB_INVENTORY_USE,
       u32s({0, 5, 0})},
      {"claim_ticket", [](Session& s) { return s.claim_ticket(GAMBLE_SLOT); }, OP_STATUS, SUB_LOTTERY_CLAIM,
       u32s({0xFFFFFFFF})},
      {"drop_item", [](Session& s) { return s.drop_item(8); }, OP_STATUS, SUB_INVENTORY_DROP, u32s({8})},
      {"move_item", [](Session& s) { return s.move_item(3, 10); }, OP_STATUS, SUB_INVENTORY_DELTA,
       Bytes{0x0A, 0, 0x03, 0}},
      {"sort_bag", [](Session& s) { return s.sort_bag(); }, OP_STATUS, SUB_SORT_BAG, {}},
      {"split_item", [](Session& s) { return s.split_item(2, 4, 500); }, OP_STATUS, SUB_SPLIT_STACK,
       u32s({2, 4, 500})},
      {"equip_item", [](Session& s) { return s.equip_item(6); }, OP_STATUS, SUB_EQUIP, u32s({6})},
      {"unequip_item", [](Session& s) { return s.unequip_item("ring"); }, OP_STATUS, SUB_UNEQUIP, u32s({6})},
      {"grant_item any", [](Session& s) { return s.grant_item(700, 5); }, OP_STATUS, SUB_ADMIN_GRANT,
       u32s({700, 5, SLOT_ANY})},
      {"grant_item clears", [](Session& s) { return s.grant_item(700, 0, 12); }, OP_STATUS, SUB_ADMIN_GRANT,
       u32s({700, 0, 12})},
      {"gamble", [](Session& s) { return s.gamble(500); }, OP_STATUS, SUB_GAMBLE,
       Bytes{0xF4, 0x01, 0, 0, 0, 0, 0, 0}},
      {"gem_request", [](Session& s) { return s.gem_request(rules::gems::SERVICE_COMBINE, 31, kGemSlots); },
       OP_STATUS, SUB_GEM_REQUEST, u32s({2, 31, 4, 9, 0xFFFFFFFF})},
      {"holy_roll", [](Session& s) { return s.holy_roll(40, 7, kHolySlots); }, OP_STATUS, SUB_HOLY_ROLL,
       u32s({0, 40, 7, 30, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF})},
      {"forge_request", [](Session& s) { return s.forge_request(rules::forging::CRAFT, 12, 4100); }, OP_QUEST,
       SUB_FORGE_REQUEST, u32s({1, 12, 4100})},
      // The argument travels as its low 32 bits: -1 is FF FF FF FF.
      {"forge_request arg", [](Session& s) { return s.forge_request(rules::forging::REFORGE, 12, -1); },
       OP_QUEST, SUB_FORGE_REQUEST, u32s({2, 12, 0xFFFFFFFF})},
      {"request_shop", [](Session& s) { return s.request_shop(12); }, OP_STATUS, SUB_SHOP_STOCK, u32s({12})},
      {"buy", [](Session& s) { return s.buy(5, 3); }, OP_SHOP, SUB_BUY, Bytes{3, 0, 5, 0}},
      {"buy most", [](Session& s) { return s.buy(5, 65535); }, OP_SHOP, SUB_BUY, Bytes{0xFF, 0xFF, 5, 0}},
      {"sell", [](Session& s) { return s.sell(9); }, OP_SHOP, SUB_SELL, Bytes{1, 0, 9, 0}},
      {"dispose ask", [](Session& s) { return s.dispose(7, 2); }, OP_SHOP, SUB_SELL, Bytes{2, 0, 7, 0, 1}},
      {"dispose go", [](Session& s) { return s.dispose(7, 2, true); }, OP_SHOP, SUB_SELL,
       Bytes{2, 0, 7, 0, 2}},
      {"sack_request", [](Session& s) { return s.sack_request(1, 12); }, OP_STATUS, SUB_SACK_REQUEST,
       u32s({1, 12, 0, 0})},
      {"bank close", [](Session& s) { return s.bank_request(ACTION_CLOSE); }, OP_STATUS, SUB_BANK_REQUEST,
       cat({u32s({2, 0, 0, 0}), Bytes{0, 0}})},
      {"bank guild", [](Session& s) { return s.bank_request(ACTION_WITHDRAW, 500, 0, {}, {}, true); },
       OP_STATUS, SUB_BANK_REQUEST, cat({u32s({6, 500, 0, 1}), Bytes{0, 0}})},
      {"bank unlock", [](Session& s) { return s.bank_request(ACTION_UNLOCK, 77, 0, "1234"); }, OP_STATUS,
       SUB_BANK_REQUEST, pin4},
      {"bank most gold", [](Session& s) { return s.bank_request(ACTION_DEPOSIT, 0xFFFFFFFFll); }, OP_STATUS,
       SUB_BANK_REQUEST, cat({u32s({5, 0xFFFFFFFF, 0, 0}), Bytes{0, 0}})},
      // The bank's arguments, the ingot count and the mall quantity travel as their low 32
      // bits; the server judges them.
      {"bank_request amount", [](Session& s) { return s.bank_request(ACTION_DEPOSIT, -1); }, OP_STATUS,
       SUB_BANK_REQUEST, cat({u32s({5, 0xFFFFFFFF, 0, 0}), Bytes{0, 0}})},
      {"bank_request amount big", [](Session& s) { return s.bank_request(ACTION_WITHDRAW, (1LL << 32) + 7); },
       OP_STATUS, SUB_BANK_REQUEST, cat({u32s({6, 7, 0, 0}), Bytes{0, 0}})},
      {"bank_request b", [](Session& s) { return s.bank_request(ACTION_PUT, 3, -2); }, OP_STATUS,
       SUB_BANK_REQUEST, cat({u32s({3, 3, 0xFFFFFFFE, 0}), Bytes{0, 0}})},
      {"buy_gold_ingots", [](Session& s) { return s.buy_gold_ingots(328, 3); }, OP_STATUS, SUB_INGOT_BUY,
       u32s({328, 3})},
      {"buy_gold_ingots count", [](Session& s) { return s.buy_gold_ingots(328, -1); }, OP_STATUS,
       SUB_INGOT_BUY, u32s({328, 0xFFFFFFFF})},
      {"buy_mall_item", [](Session& s) { return s.buy_mall_item(2, 9001, 4, 1); }, OP_STATUS, SUB_MALL_BUY,
       u32s({2, 9001, 4, 1})},
      {"buy_mall_item qty", [](Session& s) { return s.buy_mall_item(0, 1, -1, 1); }, OP_STATUS, SUB_MALL_BUY,
       u32s({0, 1, 0xFFFFFFFF, 1})},
      {"dom_double", [](Session& s) { return s.dom_double(188, 2); }, OP_STATUS, SUB_DOM_DOUBLE,
       u32s({188, 2})},
  };
}

// Requests whose arguments do not fit: each is logged, answers false and sends nothing.
std::vector<std::pair<std::string, std::function<bool(Session&)>>> refused() {
  // The limit follows the width on the wire. open_ticket fails at 1LL << 32, but move_item already
  // at 65536, and buy and dispose at 70000, because those fields are two bytes wide. A quantity of
  // 0 fits its field and is still refused by buy.
  return {
      {"use_item slot", [](Session& s) { return s.use_item(-1); }},
      {"open_ticket slot", [](Session& s) { return s.open_ticket(1LL << 32); }},
      {"move_item slot", [](Session& s) { return s.move_item(1, 65536); }},
      {"split_item count", [](Session& s) { return s.split_item(1, -3, 5); }},
      {"grant_item count", [](Session& s) { return s.grant_item(700, -2, -1); }},
      {"gamble stake", [](Session& s) { return s.gamble(-1); }},
      {"gem_request slot",
       [](Session& s) {
         // The list is local to the lambda and lives until the call returns, which is enough
         // because the request is refused within that call.
         const std::vector<std::int64_t> slots{-4};
         return s.gem_request(1, 0, slots);
       }},
      {"forge_request service", [](Session& s) { return s.forge_request(-1, 0, 5); }},
      {"request_shop id", [](Session& s) { return s.request_shop(-5); }},
      {"buy qty 0", [](Session& s) { return s.buy(5, 0); }},
      {"buy qty big", [](Session& s) { return s.buy(5, 70000); }},
      {"sell qty", [](Session& s) { return s.sell(5, -2); }},
      {"dispose slot", [](Session& s) { return s.dispose(70000, 1); }},
      {"dispose qty", [](Session& s) { return s.dispose(7, -1, true); }},
      {"sack_request qty", [](Session& s) { return s.sack_request(2, 1, 2, -1); }},
      {"bank_request action", [](Session& s) { return s.bank_request(-1); }},
      {"buy_gold_ingots npc", [](Session& s) { return s.buy_gold_ingots(-328, 3); }},
      {"buy_mall_item tab", [](Session& s) { return s.buy_mall_item(-1, 1, 1, 1); }},
      {"buy_mall_item currency", [](Session& s) { return s.buy_mall_item(0, 1, 1, 1LL << 32); }},
      {"dom_double hours", [](Session& s) { return s.dom_double(188, -1); }},
  };
}

TEST(ItemRequests, EachSendsItsExactBodyAndRefusedOnesSendNothing) {
  const auto cases = requests();
  // Sized by the accepted rows alone; the refused calls must not add a frame.
  test::RequestRecorder rec(cases.size());
  ASSERT_TRUE(rec.ready());
  Session& s = rec.session();
  // Every field that a successful request would change starts with a recognisable value. Left at
  // their defaults, a refused call that wrongly cleared one would go unnoticed.
  s.lottery = Lottery{1, 2, {}, "old"};
  s.dispose_pending = std::pair<std::uint32_t, std::uint32_t>{1, 1};
  s.shop_id = 3;
  s.shop_stock = {ShopRow{1, 2, 3}};
  // Refused first: no local effect, nothing sent (any stray frame would shift the rest).
  test::LogCapture log;
  for (const auto& [name, call] : refused()) {
    SCOPED_TRACE(name);
    // Cleared for each row, so that the "not sent" line found afterwards must come from this call
    // and not from an earlier one.
    log.clear();
    EXPECT_FALSE(call(s));
    EXPECT_TRUE(log.contains("not sent", "ks2.session"));
  }
  // These are the effects a refusal must not have: open_ticket and gamble would drop the lottery
  // answer, dispose would replace the pending pair, and request_shop would change the shop and
  // empty its stock.
  EXPECT_TRUE(s.lottery);
  EXPECT_EQ(s.dispose_pending, (std::pair<std::uint32_t, std::uint32_t>{1, 1}));
  EXPECT_EQ(s.shop_id, 3u);
  EXPECT_EQ(s.shop_stock.size(), 1u);
  EXPECT_TRUE(s._pending_uses.empty());
  // Same slot, and a name that is no worn slot: false, nothing sent.
  EXPECT_FALSE(s.move_item(3, 3));
  // Both of these answer false too, but they stay out of refused() because its loop also demands a
  // "not sent" log line, which is not checked here.
  EXPECT_FALSE(s.unequip_item("tail"));

  for (const Sent& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(c.call(s));
    if (c.name == "open_ticket" || c.name == "gamble") {
      EXPECT_FALSE(s.lottery);
      // Put back after each of the two, so that gamble, which comes later in the table, again has
      // an answer to clear.
      s.lottery = Lottery{};
    }
    if (c.name == "dispose ask") {
      // Asking replaces the seeded pair {1, 1} with slot 7 and quantity 2. Confirming with true
      // then empties it as soon as the frame is sent, with no reply from the server needed.
      EXPECT_EQ(s.dispose_pending, (std::pair<std::uint32_t, std::uint32_t>{7, 2}));
    }
    if (c.name == "dispose go") {
      EXPECT_FALSE(s.dispose_pending);
    }
    if (c.name == "request_shop") {
      // The new shop id is set and the old rows are emptied at once, so stock of shop 3 is not
      // shown under shop 12 while the answer is on its way.
      EXPECT_EQ(s.shop_id, 12u);
      EXPECT_THAT(s.shop_stock, IsEmpty());
    }
  }
  const std::vector<QKFrame> got = rec.frames();
  // An assertion rather than an expectation, because the loop below indexes got by the position in
  // cases.
  ASSERT_EQ(got.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(got[i].key(), std::make_pair(cases[i].op, cases[i].sub));
    EXPECT_EQ(got[i].body, cases[i].body);
  }
}

TEST(ItemRequests, NothingGoesOutWhileDisconnected) {
  test::OfflineSession o;
  Session& s = o.s;
  // A count of 1 and one row of six numbers, so that use_item(3, 9) is tried against a bag with
  // something in it and the empty pending list below means more than an empty bag would.
  o.feed(OP_STATUS, SUB_INVENTORY, cat({u32s({1}), u32s({3, 1, 5, 200, 0, 0})}));
  s.lottery = Lottery{};
  s.dispose_pending = std::pair<std::uint32_t, std::uint32_t>{1, 1};
  for (const Sent& c : requests()) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(c.call(s));
  }
  EXPECT_TRUE(s._pending_uses.empty());
  // open_ticket clears the answer even while down; gamble does not.
  EXPECT_FALSE(s.lottery);
  // Set again because the open_ticket row in the loop cleared it; only then can gamble be tested
  // on its own.
  s.lottery = Lottery{};
  EXPECT_FALSE(s.gamble(5));
  EXPECT_TRUE(s.lottery);
  // Neither dispose row touched the pair: asking did not store {7, 2} and confirming did not clear
  // {1, 1}. The shop id likewise stays at 0.
  EXPECT_EQ(s.dispose_pending, (std::pair<std::uint32_t, std::uint32_t>{1, 1}));
  EXPECT_EQ(s.shop_id, 0u);
}

using test::DeafListener;

// The connection is up when the request looks, and the send itself fails (the peer has
// stopped taking bytes): the request answers false and notes nothing.
TEST(ItemRequests, AFailedSendAnswersFalseAndLeavesNothingPending) {
  // Set before the first client connects and held by its scope for the whole test, as each row
  // opens a connection of its own.
  test::ScopedEnv plain("KS2_TLS", "off");
  for (const Sent& c : requests()) {
    SCOPED_TRACE(c.name);
    // A fresh listener and client for each row, since the failed send closes the connection and
    // the next row needs one that is still up.
    DeafListener deaf;
    QKClient client("127.0.0.1", deaf.port());
    client.connect(3.0);
    ASSERT_TRUE(client.connected());
    // Keeps sending until the client itself has to hold bytes back, which means the socket takes
    // no more. The 4000 rounds of 20,000 bytes, 80 MB in all, only stop the loop from running
    // forever; the assertion below tells whether the goal was reached.
    for (int i = 0; i < 4000 && client.waiting() == 0; ++i) client.send(Bytes(20000, 'y'));
    ASSERT_GT(client.waiting(), 0u);
    client.send_stall = -1.0;  // whatever still waits now counts as stalled
    Session s(client);
    s.update({frame(OP_STATUS, SUB_INVENTORY, cat({u32s({1}), u32s({3, 1, 5, 200, 0, 0})}))});
    s.lottery = Lottery{1, 2, {}, "old"};
    s.dispose_pending = std::pair<std::uint32_t, std::uint32_t>{1, 1};
    s.shop_id = 4;
    // Checked again right before the call. If the link were already down, the request would take
    // the offline path and this test would repeat the one above.
    ASSERT_TRUE(client.connected());
    EXPECT_FALSE(c.call(s));
    // It is the request's own send that finds the stall and drops the link, so the false answer
    // comes from a failed send and not from an early look at the connection.
    EXPECT_FALSE(client.connected());
    EXPECT_TRUE(s._pending_uses.empty());
    EXPECT_EQ(s.dispose_pending, (std::pair<std::uint32_t, std::uint32_t>{1, 1}));
    EXPECT_EQ(s.shop_id, 4u);
    // Only gamble is checked, because it clears the old answer after a successful send, while
    // open_ticket clears it whatever happens.
    if (c.name == "gamble") {
      EXPECT_TRUE(s.lottery);
    }
  }
}

// Off line, every kind of request is logged once, not on every try.
TEST(ItemRequests, OfflineTriesAreLoggedOncePerKind) {
  test::OfflineSession o;
  test::LogCapture log;
  for (int tick = 0; tick < 20; ++tick) {
    EXPECT_FALSE(o.s.request_inventory());
    EXPECT_FALSE(o.s.sort_bag());
    // Calls the common send directly with another opcode as the third kind. The two above share
    // OP_STATUS and differ only in the sub-opcode, so a count of three also shows that they are
    // told apart.
    EXPECT_FALSE(o.s._send(OP_WORLD, 0x01));
  }
  std::size_t lines = 0;
  for (const auto& l : log.lines()) lines += l.text.find("not connected") != std::string::npos;
  // Sixty tries, three kinds on each of twenty ticks, leave three lines.
  EXPECT_EQ(lines, 3u);
}

// ---- The own stall --------------------------------------------------------------------

Bytes name24(std::string_view name) {
  // Starts out as all zeros, so a short name is padded to the fixed width, and a longer one is cut
  // there with no closing zero.
  Bytes out(VENDOR_NAME_BYTES, 0);
  std::copy_n(name.begin(), std::min<std::size_t>(name.size(), VENDOR_NAME_BYTES), out.begin());
  return out;
}

TEST(VendorMine, TableOfBodies) {
  using Pairs = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
  using Qtys = std::map<std::uint32_t, std::uint32_t>;
  // The name is sent with the single byte E9 for its last letter and is expected back as UTF-8, C3
  // A9.
  const Bytes head = cat({u32s({1}), name24("Caf\xe9")});
  struct Case {
    std::string name;
    Bytes body;
    std::optional<VendorMine> want;
  };
  // 36 bytes is the least that parses: 4 for the leading number, 24 for the name and two counts of
  // 4. After that, what is whole is kept. In "quantities cut short" the values 7 and 8 go to slots
  // 1 and 2 in listing order and slot 3 gets none. A repeated slot takes the later price, 11, but
  // stays first. The count 0xFFFFFFFF yields one pair, so reading must stop at the end of the body
  // and not trust the count.
  const std::vector<Case> cases = {
      {"35 bytes", test::cut(cat({head, u32s({0, 0})}), 35), std::nullopt},
      {"36 bytes", cat({head, u32s({0, 0})}), VendorMine{true, "Caf\xc3\xa9", {}, {}, Qtys{}}},
      {"two items then the end", cat({head, u32s({2, 4, 100, 5, 200})}),
       VendorMine{true, "Caf\xc3\xa9", Pairs{{4, 100}, {5, 200}}, {}, Qtys{}}},
      {"quantities cut short", cat({head, u32s({3, 1, 10, 2, 20, 3, 30, 1, 9, 900, 5, 7, 8})}),
       VendorMine{true, "Caf\xc3\xa9", Pairs{{1, 10}, {2, 20}, {3, 30}}, Pairs{{9, 900}},
                  Qtys{{1, 7}, {2, 8}}}},
      {"a repeated slot keeps its place", cat({head, u32s({3, 1, 10, 2, 20, 1, 11, 0})}),
       VendorMine{true, "Caf\xc3\xa9", Pairs{{1, 11}, {2, 20}}, {}, Qtys{}}},
      {"a count past the body", cat({head, u32s({0xFFFFFFFF, 1, 10})}),
       VendorMine{true, "Caf\xc3\xa9", Pairs{{1, 10}}, {}, Qtys{}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each body is tried twice, straight through the parser and as a push. A body the parser
    // rejects must leave the session's stall at its default and the version at 0.
    EXPECT_EQ(parse_vendor_mine(c.body), c.want);
    test::OfflineSession o;
    o.feed(OP_WORLD, SUB_VENDOR_MINE, c.body);
    EXPECT_EQ(o.s.vendor_mine_version, c.want ? 1u : 0u);
    EXPECT_EQ(o.s.vendor_mine, c.want.value_or(VendorMine{}));
  }
  // A default stall has no quantities at all, whereas a parsed one has at least an empty map. The
  // comparisons above depend on that difference.
  EXPECT_FALSE(VendorMine{}.qtys);
}

// A full frame of listings, every bag slot a new one, reads whole and in order, the last
// listing included (its speed at a full frame is bench/own_shop_push.cpp's).
TEST(VendorMine, AFullFrameOfListingsReadsWhole) {
  // 8000 pairs of 8 bytes make 64,000, and the number, name and three counts around them add 40,
  // so the body stays below the limit; 8185 pairs would be the most that fit.
  constexpr std::uint32_t FULL = 8000;  // about what a 65,527-byte body holds
  core::ByteWriter w;
  w.u32(1).fixed_str("Stall", VENDOR_NAME_BYTES).u32(FULL);
  // The price is the slot plus 7, so that swapped or shifted fields show up in the comparison.
  for (std::uint32_t slot = 0; slot < FULL; ++slot) w.u32(slot).u32(slot + 7);
  w.u32(0).u32(0);
  const auto mine = parse_vendor_mine(w.take());
  ASSERT_TRUE(mine);
  ASSERT_EQ(mine->items.size(), FULL);
  for (std::uint32_t slot = 0; slot < FULL; ++slot)
    ASSERT_EQ(mine->items[slot], (std::pair<std::uint32_t, std::uint32_t>{slot, slot + 7})) << slot;
}

// ---- Seated gems --------------------------------------------------------------------------

TEST(Sockets, BagAndWornPiecesFromOnePush) {
  test::OfflineSession o;
  // A count of 4, then rows of a slot and three gems, where a 0 means no gem. Slots from 4096 up
  // are worn pieces: 4096 + 6 is the ring, the same 6 that unequip_item sends, and 4096 + 7
  // matches no worn slot here, so its row is left out.
  const Bytes body = u32s({4, 3, 71, 0, 72, 4096 + 6, 80, 0, 0, 4096 + 7, 1, 1, 1, 9, 0, 0, 0});
  o.feed(OP_STATUS, SUB_SOCKETS, body);
  // Slot 3 keeps its gems in order with the gap closed. Slot 9 has none and still gets an entry,
  // so a piece without gems differs from one that was not listed.
  EXPECT_EQ(o.s.bag_gems, (GemsBySlot{{3, {71, 72}}, {9, {}}}));
  EXPECT_EQ(o.s.worn_gems, (std::map<std::string, std::vector<std::uint32_t>>{{"ring", {80}}}));
  EXPECT_EQ(o.s.sockets_version, 1u);
  // Cut short: only the whole rows.
  o.feed(OP_STATUS, SUB_SOCKETS, test::cut(body, 4 + 16 + 15));
  // The cut leaves the count, the first row and 15 of the 16 bytes of the second. Each push
  // replaces both maps, so the ring from the earlier push is gone and not carried over.
  EXPECT_EQ(o.s.bag_gems, (GemsBySlot{{3, {71, 72}}}));
  EXPECT_THAT(o.s.worn_gems, IsEmpty());
  // Two bytes are too few even for the count, yet the push is taken as an empty one: the maps are
  // emptied and the version still rises, unlike the stall, where a short body changes nothing.
  o.feed(OP_STATUS, SUB_SOCKETS, Bytes{1, 0});
  EXPECT_THAT(o.s.bag_gems, IsEmpty());
  EXPECT_EQ(o.s.sockets_version, 3u);
}

}  // namespace
}  // namespace ks2::client::net::session
