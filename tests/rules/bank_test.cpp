/*
 * Pins the bank's rules and its wire forms. Requests and vault states are compared byte for byte
 * and then read back; a state is a fixed head, a row per occupied slot, and a tail of blocks with
 * the gems, holy lines and pet stones by slot. The PIN tests cover what counts as a PIN, how it is
 * hashed and how damaged records are judged. The remaining tests deal with the saved vault, the
 * items it admits and the lines of the guild's log. Item names and quest marks come from a fake
 * catalog.
 */
#include "rules/bank.h"

#include <gtest/gtest.h>

#include <set>

#include "core/error.h"
#include "core/text.h"
#include "rules/gems/wire.h"
#include "rules/holy/wire.h"
#include "rules/pets/crystals.h"
#include "tests/support/hex_bytes.h"
#include "tests/support/item_rules_fake.h"
#include "tests/support/temp_dir.h"

namespace ks2::rules::bank {
namespace {

using core::Json;

using test::bytes_of;
using test::hex_of;

TEST(BankLines, EveryRefusalHasItsLineAndTheActedOnCodesHaveNone) {
  EXPECT_EQ(LINES.size(), 28u);
  EXPECT_FALSE(line(CODE_OK));
  EXPECT_FALSE(line(CODE_NEED_PIN));
  // A code that is not in the table also gives no line, just like the codes that are acted on.
  EXPECT_FALSE(line(30));
  EXPECT_EQ(line(CODE_BAG_FULL), "Inventory is full, please make space.");
  EXPECT_EQ(line(CODE_LOG_EMPTY), "Nothing has been put in or taken out of the Guild Vault yet.");
  // A code listed twice would leave one of its two lines out of reach, so the set refuses a
  // repeat. Being ordered, it also gives the lowest and highest codes for the two checks after the
  // loop.
  std::set<std::uint32_t> codes;
  for (const auto& [code, text] : LINES) {
    EXPECT_TRUE(codes.insert(code).second) << code;
    EXPECT_FALSE(text.empty());
  }
  EXPECT_EQ(*codes.begin(), CODE_WRONG_PIN);
  EXPECT_EQ(*codes.rbegin(), CODE_LOG_EMPTY);
  EXPECT_EQ(VAULT_SLOTS, 72);
}

TEST(BankRequest, BodiesByteForByte) {
  struct Case {
    const char* what;
    core::Bytes body;
    std::string hex;
  };
  // The body is four 32-bit words, the action, a, b and the guild mark, then two texts with a
  // length byte each. A text left out still costs its length byte, so the shortest body is 18
  // bytes and a 4-digit PIN makes it 16 + 1 + 4 + 1 = 22.
  const Case cases[] = {
      {"unlock with a 4-digit PIN: 22 bytes", request_body(ACTION_UNLOCK, 216, 0, "0420"),
       "01000000"
       "d8000000"
       "00000000"
       "00000000"
       "04"
       "30343230"
       "00"},
      {"a = -1 rides as 0xFFFFFFFF", request_body(ACTION_WITHDRAW, -1),
       "06000000ffffffff00000000000000000000"},
      {"a and b keep their low 32 bits", request_body(ACTION_TAKE, 0x100000005LL, 7),
       "040000000500000007000000000000000000"},
      {"the Guild Bank carries 1 in the fourth word", request_body(ACTION_LOG, 486, 0, "", "", true),
       "0c000000e601000000000000010000000000"},
      {"change PIN: both texts", request_body(ACTION_CHANGE_PIN, 329, 0, "1234", "567890"),
       "08000000490100000000000000000000"
       "0431323334"
       "06353637383930"},
  };
  for (const Case& c : cases) EXPECT_EQ(hex_of(c.body), c.hex) << c.what;
  EXPECT_EQ(request_body(ACTION_UNLOCK, 216, 0, "0420").size(), 22u);
  // a and b wrap to their low 32 bits, but the action must fit as given: wrapped, 0x100000000
  // would turn into action 0.
  EXPECT_THROW(request_body(-1), core::ValueError) << "the action is written unchanged, never wrapped";
  EXPECT_THROW(request_body(0x100000000LL), core::ValueError);
  const std::string long_pin(300, '7');
  const core::Bytes cut = request_body(ACTION_UNLOCK, 1, 0, long_pin);
  // The length byte holds 255 at most, so a 300-digit text is cut to 255 and the empty second text
  // adds one byte: 273 in all.
  EXPECT_EQ(cut.size(), 16u + 1 + 255 + 1);
  EXPECT_EQ(cut[16], 255);
}

TEST(BankRequest, ReadBack) {
  const Request q =
      parse_request(core::ByteView(request_body(ACTION_CHANGE_PIN, 329, 9, "1234", "5678", true)));
  EXPECT_EQ(q.action, ACTION_CHANGE_PIN);
  EXPECT_EQ(q.a, 329u);
  EXPECT_EQ(q.b, 9u);
  EXPECT_TRUE(q.guild());
  EXPECT_EQ(q.pin, "1234");
  EXPECT_EQ(q.new_pin, "5678");
  // The head alone is a whole request: a body that ends after its four words reads with both texts
  // empty.
  const Request bare = parse_request(core::ByteView(bytes_of("02000000000000000000000000000000")));
  EXPECT_EQ(bare.action, ACTION_CLOSE);
  EXPECT_EQ(bare.pin, "");
  EXPECT_EQ(bare.new_pin, "");
  EXPECT_THROW(parse_request(core::ByteView(bytes_of("020000000000000000000000000000"))), core::DecodeError);
  // The length byte promises four bytes and three follow. A missing text is allowed, but a cut one
  // is an error.
  EXPECT_THROW(parse_request(core::ByteView(bytes_of("0200000000000000000000000000000004313233"))),
               core::DecodeError)
      << "a PIN cut short by the end";
}

TEST(BankState, EmptyVaultIsTheHeadAndThreeEmptyBlocks) {
  // The head is 24 bytes: code, flags, 64-bit gold, capacity (0x48 is 72) and row count. Three
  // blocks follow, each behind its own length, here 4, 12 and 4 bytes. They are sent even when
  // they hold no pieces, so a reader can always step over them in order.
  const core::Bytes body = state_body(CODE_OK, FLAG_OPEN, 0, Json::object());
  EXPECT_EQ(hex_of(body),
            "00000000"
            "02000000"
            "0000000000000000"
            "48000000"
            "00000000"
            "04000000"
            "00000000"
            "0c000000"
            "000000000000000000000000"
            "04000000"
            "00000000");
  const auto s = parse_state(core::ByteView(body));
  ASSERT_TRUE(s);
  EXPECT_TRUE(s->open());
  EXPECT_FALSE(s->has_pin());
  EXPECT_EQ(s->capacity, 72u);
  EXPECT_TRUE(s->rows.empty());
  // With no rows the tail starts right behind the head.
  EXPECT_EQ(s->tail_at, 24u);
}

TEST(BankState, RowsInNumericSlotOrderAndGoldWhole) {
  // The slots are text keys in JSON, where "10" sorts before "9", so the order on the wire shows
  // that they are compared as numbers. The empty record in slot 2 still gets a row, with type 0
  // and quantity 0.
  const Json items =
      Json::parse(R"({"10": {"type": 20001, "qty": 5}, "9": {"type": 30001, "qty": 1, "gems": [1]},
                                     "2": {}})");
  const core::Bytes body = state_body(CODE_PIN_SET, FLAG_HAS_PIN | FLAG_GUILD, 5000000000LL, items);
  // In hex digits the head takes 48 and the three 12-byte rows 72, so the comparison stops before
  // the tail, where the gems of slot 9 are. The gold is 0x12A05F200, which needs more than 32
  // bits.
  EXPECT_EQ(hex_of(body).substr(0, 48 + 36 * 2),
            "0f000000"
            "05000000"
            "00f2052a01000000"
            "48000000"
            "03000000"
            "020000000000000000000000"
            "09000000"
            "31750000"
            "01000000"
            "0a000000"
            "214e0000"
            "05000000");
  const auto s = parse_state(core::ByteView(body));
  ASSERT_TRUE(s);
  EXPECT_EQ(s->gold, 5000000000ULL);
  EXPECT_TRUE(s->guild());
  EXPECT_TRUE(s->has_pin());
  const std::map<std::int64_t, std::pair<std::int64_t, std::int64_t>> rows{
      {2, {0, 0}}, {9, {30001, 1}}, {10, {20001, 5}}};
  EXPECT_EQ(s->rows, rows);
  // Gold starts at byte 8, which is hex digit 16, and fills eight bytes.
  EXPECT_EQ(hex_of(state_body(0, 0, -7, Json())).substr(16, 16), "0000000000000000")
      << "negative gold goes as 0";
  // A slot that is no number and a negative type are refused, so a damaged record is not sent as
  // some other item.
  EXPECT_THROW(state_body(0, 0, 0, Json::parse(R"({"x": {"type": 1}})")), core::ValueError);
  EXPECT_THROW(state_body(0, 0, 0, Json::parse(R"({"1": {"type": -1}})")), core::ValueError);
}

TEST(BankState, ShortAndCutBodies) {
  EXPECT_FALSE(parse_state(core::ByteView(bytes_of("00000000000000000000000000000000000000000000"))))
      << "23 bytes are not a bank state";
  // The count says 5, the body holds 3 rows and nothing behind them.
  std::string hex =
      "00000000000000000000000000000000"
      "48000000"
      "05000000";
  for (int i = 0; i < 3; ++i)
    hex += "0" + std::to_string(i + 1) +
           "000000"
           "214e0000"
           "01000000";
  const auto s = parse_state(core::ByteView(bytes_of(hex)));
  // A count larger than the rows present is no error: the reader keeps the three whole rows and
  // stops at the end of the body.
  ASSERT_TRUE(s);
  EXPECT_EQ(s->rows.size(), 3u);
  EXPECT_EQ(s->tail_at, 24u + 36) << "the tail is looked for behind the rows read";
  // A slot met twice keeps the later row.
  std::string twice =
      "00000000000000000000000000000000"
      "48000000"
      "02000000"
      "01000000"
      "214e0000"
      "01000000"
      "01000000"
      "224e0000"
      "07000000";
  const std::pair<std::int64_t, std::int64_t> later{20002, 7};
  // Both rows name slot 1, first with 20001 x 1 and then with 20002 x 7.
  EXPECT_EQ(parse_state(core::ByteView(bytes_of(twice)))->rows.at(1), later);
}

TEST(BankState, TheTailCarriesTheVaultPiecesGemsAndHolyLinesBySlot) {
  const core::Bytes body = state_body(0, 0, 0, Json::parse(R"({
      "10": {"type": 1, "qty": 1, "gems": [5, 6]},
      "9": {"type": 2, "qty": 1, "holy": {"base": [["b", "str", 14]]}},
      "3": {"type": 3, "qty": 1}})"));
  const auto s = parse_state(core::ByteView(body));
  ASSERT_TRUE(s);
  // Only tail_at tells where the tail starts, as it moves with the number of rows. The blocks must
  // be taken in order, since each one's length is the only guide to the next.
  core::ByteReader r(core::ByteView(body).subspan(s->tail_at));
  const core::ByteView sockets = r.bytes(r.u32());
  const core::ByteView lines = r.bytes(r.u32());
  // The pieces are keyed by vault slot, not by their order among the rows: the gems stand under 10
  // and the holy lines under 9. Slot 3 has neither and appears in neither block.
  EXPECT_EQ(gems::parse_sockets(sockets).first,
            (std::map<std::uint32_t, std::vector<std::uint32_t>>{{10, {5, 6}}}));
  const auto holy_pieces = holy::parse_lines(lines).first;
  ASSERT_EQ(holy_pieces.size(), 1u);
  EXPECT_EQ(holy_pieces.at(9)["base"].dump(), R"([["b","str",14]])");
}

TEST(BankState, TheVaultsSavedStonesAreThePetStoneBlock) {
  const Json items = Json::parse(
      R"({"12": {"type": 972, "qty": 1, "stone": {"grade": 4, "perfect": false, "lines": [["hit", 2]]}},
          "3": {"type": 1, "qty": 5}})");
  const core::Bytes body = state_body(0, 0, 0, items);
  const core::Bytes stones = petres::stones_body(items);
  // Keeps the step back from the body's end inside the buffer.
  ASSERT_GT(body.size(), stones.size());
  EXPECT_TRUE(
      std::equal(stones.begin(), stones.end(), body.end() - static_cast<std::ptrdiff_t>(stones.size())))
      << "the block closes the body";
  const auto back = petres::parse_stones(core::ByteView(stones));
  // The block lists just the pieces with a saved stone, so slot 3 is absent.
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back.at(12)["grade"], 4);
}

TEST(BankPin, WhatIsAPin) {
  // A PIN is four to six ASCII digits. It is handled as text, so the leading zeros of "0007"
  // count, and digits of other scripts are refused although they are digits in Unicode.
  const std::pair<std::optional<std::string_view>, bool> cases[] = {
      {"0007", true},
      {"123456", true},
      {"123", false},
      {"1234567", false},
      {"12a4", false},
      {"", false},
      {std::nullopt, false},
      {" 1234", false},
      {"12\u0663"
       "4",
       false} /* an Arabic-Indic digit */,
      {"\uff11\uff12\uff13\uff14", false} /* full-width digits */,
  };
  for (const auto& [pin, ok] : cases) EXPECT_EQ(valid_pin(pin), ok) << (pin ? *pin : "(none)");
}

// Saved PINs are kept only as salt and hash, so this result must not change: with another round
// count or output form, the PINs already saved would no longer match.
TEST(BankPin, HashMatchesKnownPbkdf2Vectors) {
  // PBKDF2-HMAC-SHA256, 100000 rounds, 32 bytes, salt 00 01 .. 0f.
  EXPECT_EQ(hash_pin("1234", *core::text::unhex("000102030405060708090a0b0c0d0e0f")),
            "869e6c8350c5beb0acc399fbaac3b60d220433896b26a647734d0d8f1586e1fa");
}

TEST(BankPin, CheckPinTable) {
  const Json salt_record = Json::parse(R"({"salt": "000102030405060708090a0b0c0d0e0f",
                                           "hash": "869e6c8350c5beb0acc399fbaac3b60d220433896b26a647734d0d8f1586e1fa"})");
  // Puts a PIN record at the place where check_pin looks for it, under bank and then pin.
  auto holder = [](const Json& pin) {
    Json h = Json::object();
    h["bank"]["pin"] = pin;
    return h;
  };
  struct Case {
    const char* what;
    Json holder;
    std::optional<std::string_view> candidate;
    bool ok;
  };
  // Each damaged copy differs from the good record in one member, so a refusal can only come from
  // that member.
  Json no_salt = salt_record;
  no_salt.erase("salt");
  Json bad_salt = salt_record;
  bad_salt["salt"] = "zz0102030405060708090a0b0c0d0e0f";
  Json no_hash = salt_record;
  no_hash.erase("hash");
  // Where no PIN is set, with no bank, no holder or an empty record, any candidate passes, even a
  // missing one. Once a record holds something, damage to it refuses even the right PIN, so a
  // broken record does not open the vault.
  const Case cases[] = {
      {"no bank", Json::object(), "", true},
      {"no holder", Json(), std::nullopt, true},
      {"an empty PIN record", holder(Json::object()), "9", true},
      {"the right PIN", holder(salt_record), "1234", true},
      {"a wrong PIN", holder(salt_record), "1235", false},
      {"a two-digit candidate", holder(salt_record), "12", false},
      {"no candidate", holder(salt_record), std::nullopt, false},
      {"no salt", holder(no_salt), "1234", false},
      {"a salt that is not hex", holder(bad_salt), "1234", false},
      {"no hash", holder(no_hash), "1234", false},
      {"a PIN record that is not a record", holder(Json("1234")), "1234", false},
  };
  for (const Case& c : cases) EXPECT_EQ(check_pin(c.holder, c.candidate), c.ok) << c.what;
  EXPECT_TRUE(has_pin(holder(salt_record)));
  EXPECT_FALSE(has_pin(holder(Json::object())));
  EXPECT_FALSE(has_pin(Json()));
}

TEST(BankPin, MadePinsAreSaltedAndNeverHoldThePin) {
  const Json a = make_pin("0420");
  const Json b = make_pin("0420");
  // Each PIN gets a fresh salt, so two holders with the same PIN do not share a hash. The sizes
  // below are hex digits: 16 bytes of salt and 32 of hash.
  EXPECT_NE(a["salt"], b["salt"]);
  EXPECT_NE(a["hash"], b["hash"]);
  EXPECT_EQ(a["salt"].get<std::string>().size(), 32u);
  EXPECT_EQ(a["hash"].get<std::string>().size(), 64u);
  for (const Json& record : {a, b}) {
    Json h;
    h["bank"]["pin"] = record;
    EXPECT_TRUE(check_pin(h, "0420"));
    EXPECT_FALSE(check_pin(h, "0421"));
    // The salt and hash are random hex, which may hold the digits by chance; no member is the PIN.
    for (const auto& [key, value] : record.items()) {
      EXPECT_NE(value, Json("0420")) << key;
      EXPECT_NE(value, Json(420)) << key;
    }
    EXPECT_EQ(record.dump().find("\"0420\""), std::string::npos);
  }
  // Caught by hand because the message itself has to be looked at: an error text may be shown or
  // logged, and it must not carry what was typed.
  try {
    make_pin("12x45");
    ADD_FAILURE() << "a text that is not a PIN is refused";
  } catch (const core::ValueError& e) {
    EXPECT_EQ(std::string(e.what()).find("12x45"), std::string::npos) << "the refused text is not repeated";
  }
}

TEST(BankVault, CopiesGoldAndAdmission) {
  test::FakeItemRules catalog;
  Json holder = Json::parse(R"({"bank": {"items": {"3": {"type": 20001, "qty": 4}}, "gold": 1200}})");
  // vault_of gives a copy: changing slot 3 and adding slot 4 leaves the holder with its single
  // item.
  Json copy = vault_of(holder);
  copy["3"] = 1;
  copy["4"] = 2;
  EXPECT_EQ(holder["bank"]["items"].size(), 1u);
  EXPECT_EQ(vault_of(Json::object()), Json::object());
  EXPECT_EQ(saved_gold(holder), 1200);
  // Missing gold and gold that is not a number both count as 0 and raise no error.
  EXPECT_EQ(saved_gold(Json::parse(R"({"bank": {}})")), 0);
  EXPECT_EQ(saved_gold(Json::parse(R"({"bank": {"gold": "lots"}})")), 0);
  // A type is refused when it is known as a quest item. One that the catalog does not know is let
  // in.
  EXPECT_FALSE(accepts(23001)) << "listed quest item";
  EXPECT_FALSE(accepts(777)) << "marked quest item";
  EXPECT_TRUE(accepts(20001));
  EXPECT_TRUE(accepts(424242)) << "a type the catalog lacks";
}

TEST(BankLog, LinesAsTheGuildHeadReadsThem) {
  test::FakeItemRules catalog;
  // 1700000000 is 2023-11-14 22:13:20 UTC, 17:13 in New York (EST).
  struct Case {
    const char* entry;
    const char* line;
  };
  // The clock follows New York's summer time: 1688000000 is 00:53 UTC on June 29 and shows as
  // 20:53 the day before. A quantity of one, or none, is left out; a missing name shows as a
  // question mark, and an unknown type as its number. The act "sort" reads like a take.
  const Case cases[] = {
      {R"({"at": 1700000000, "name": "Aya", "act": "deposit", "gold": 50000})",
       "11/14 17:13 Aya deposited 50,000 gold"},
      {R"({"at": 1700000000, "name": "Aya", "act": "withdraw", "gold": 7})",
       "11/14 17:13 Aya withdrew 7 gold"},
      {R"({"at": 1700000000, "name": "Aya", "act": "put", "type": 20001, "qty": 3})",
       "11/14 17:13 Aya put in 3 x Red Potion"},
      {R"({"at": 1700000000, "name": "Aya", "act": "take", "type": 98765, "qty": 1})",
       "11/14 17:13 Aya took out item 98765"},
      {R"({"at": 1700000000, "name": "Aya", "act": "sort", "type": 30001})",
       "11/14 17:13 Aya took out Iron Sword"},
      {R"({"at": 1688000000, "act": "put", "type": 20002})", "06/28 20:53 ? put in Blue Potion"},
  };
  for (const Case& c : cases) EXPECT_EQ(log_line(Json::parse(c.entry)), c.line) << c.entry;

  Json bank = Json::object();
  // The log is kept oldest first and the newest 20 lines are shown in that order, so of m0 to m24
  // the first five drop out and m5 leads.
  for (int i = 0; i < 25; ++i)
    bank["log"].push_back(
        Json{{"at", 1700000000}, {"name", "m" + std::to_string(i)}, {"act", "deposit"}, {"gold", 1}});
  const auto last = log_lines(bank);
  ASSERT_EQ(last.size(), 20u);
  EXPECT_EQ(last.front(), "11/14 17:13 m5 deposited 1 gold");
  EXPECT_EQ(last.back(), "11/14 17:13 m24 deposited 1 gold");
  // A limit of 0 is raised to 1, so one line still comes back.
  EXPECT_EQ(log_lines(bank, 0).size(), 1u);
  // With fewer entries than the limit, all three are given.
  bank["log"].erase(bank["log"].begin() + 3, bank["log"].end());
  EXPECT_EQ(log_lines(bank).size(), 3u);
  EXPECT_TRUE(log_lines(Json()).empty());
}

}  // namespace
}  // namespace ks2::rules::bank
