/*
 * Turns received message bodies into the session's value types and, at the end, builds the one
 * request body for opening a shop. The parsers are free functions over a byte view and keep
 * nothing between calls, so they can run in any order. Some check lengths and read fixed offsets
 * themselves, while others hand the body to a rules or proto reader and reshape what it returns. A
 * body that cannot be read gives an empty optional, an empty or default value, or an exception
 * from the reader, depending on the parser. Pet and monster names also pass through the naming
 * hook in readers() when one is set.
 */
#include "client/net/session/bodies.h"

#include <algorithm>
#include <limits>
#include <set>

#include "client/net/session/consts.h"
#include "client/net/session/readers.h"
#include "core/error.h"
#include "core/text.h"
#include "proto/bodies.h"
#include "rules/bank.h"
#include "rules/charnames.h"
#include "rules/crafting_wire.h"
#include "rules/events/zadud.h"
#include "rules/fight_wire.h"
#include "rules/forging/rules.h"
#include "rules/items/bag.h"
#include "rules/items/bonus.h"
#include "rules/items/sacks.h"
#include "rules/pets/crystals.h"
#include "rules/postbox_wire.h"
#include "rules/pvp/wire.h"
#include "rules/pvpboard/wire.h"
#include "rules/quests/wire.h"
#include "rules/trade_wire.h"
#include "rules/vendor_wire.h"

namespace ks2::client::net::session {

namespace {

// How many records of `size` bytes from `offset` the body holds, at most `count`.
std::size_t whole_records(core::ByteView body, std::size_t offset, std::uint64_t count, std::size_t size) {
  // The sizes are unsigned, so without this test a body shorter than the offset would make the
  // subtraction below wrap to a huge number of records.
  if (body.size() < offset) return 0;
  // Division drops a partial last record: 40 bytes with offset 8 and 16-byte records hold 2, even
  // if the count says 5. The result is at most what the body holds, so callers may loop on it
  // without checking each record. The size must not be zero.
  return static_cast<std::size_t>(std::min<std::uint64_t>(count, (body.size() - offset) / size));
}

// u32 count and 8-byte (u32 key, u32 value) rows from `offset`, stopping at the body's end.
template <class Fn>
void for_records(core::ByteView body, std::size_t offset, std::size_t size, Fn&& fn) {
  if (body.size() < offset + 4) return;
  core::ByteReader r(body);
  r.seek(offset);
  const std::size_t n = whole_records(body, offset + 4, r.u32(), size);
  for (std::size_t i = 0; i < n; ++i) {
    core::ByteReader rec(r.bytes(size));
    fn(rec);
  }
}

}  // namespace

// ---- Bag and shop --------------------------------------------------------------------------

namespace {

// Every bag record in body order as (slot, stack), nothing for an emptied slot.
template <class Fn>
void for_bag_records(core::ByteView body, Fn&& fn) {
  for (const rules::items::SlotRecord& rec : rules::items::read_slot_records(body)) {
    // Either sign alone marks a slot as emptied, so a record with a real type but a quantity of 0
    // never becomes a stack.
    if (rec.type == EMPTY_ITEM_TYPE || rec.qty == 0) {
      fn(rec.slot, std::optional<Stack>());
    } else {
      fn(rec.slot, std::optional<Stack>(Stack{rec.type, rec.qty}));
    }
  }
}

}  // namespace

std::map<std::uint32_t, std::optional<Stack>> parse_slot_deltas(core::ByteView body) {
  std::map<std::uint32_t, std::optional<Stack>> out;
  // The last record for a slot wins, and an emptied slot stays in the map as a key with no stack.
  // Callers can so tell "now empty" from "not mentioned". If slot 5 is filled and then emptied in
  // one body, the result is 5 with nothing, where parse_inventory would keep the stack.
  for_bag_records(body, [&](std::uint32_t slot, std::optional<Stack> stack) { out[slot] = stack; });
  return out;
}

std::map<std::uint32_t, Stack> parse_inventory(core::ByteView body, std::vector<std::uint32_t>* order) {
  // An empty record is left out: it never takes away what an earlier record put in.
  std::map<std::uint32_t, Stack> out;
  // Cleared first, so a vector the caller uses again holds the slots of this push alone.
  if (order) order->clear();
  for_bag_records(body, [&](std::uint32_t slot, std::optional<Stack> stack) {
    if (!stack) return;
    // The assignment has to stand left of the null test, or stacks would be lost whenever no order
    // is asked for. A slot that comes twice takes the later stack but keeps its first place in the
    // order: slots 3, 7, 3 give the order 3, 7.
    if (out.insert_or_assign(slot, *stack).second && order) order->push_back(slot);
  });
  return out;
}

std::map<std::string, std::uint32_t> parse_equipment(core::ByteView body) {
  std::map<std::string, std::uint32_t> out;
  for (const auto [index, type] : rules::items::read_equipment(body)) {
    // The index comes from the body and picks from a fixed table on the next line, so one past the
    // table's end is skipped along with empty places.
    if (type == EMPTY_ITEM_TYPE || index >= EQUIP_SLOTS.size()) continue;
    out[std::string(EQUIP_SLOTS[index])] = type;
  }
  return out;
}

std::vector<ShopRow> parse_shop_stock(core::ByteView body) {
  std::vector<ShopRow> out;
  for (const rules::items::StockRecord& rec : rules::items::read_shop_stock(body))
    out.push_back(ShopRow{rec.position, rec.type, rec.price});
  return out;
}

// Also reads the third part of the tail in parse_piece_tail, so a change here reaches the vault's
// stones as well.
std::map<std::uint32_t, SavedStone> parse_stones(core::ByteView body) {
  return rules::petres::read_stone_rows(body);
}

PieceTail parse_piece_tail(core::ByteView body, std::uint64_t offset) {
  // Offsets are 64-bit and every length is checked against what is left, so no sum of a
  // hostile offset and a declared length can wrap. A declared length that runs past the
  // end gives the part cut at the end; the next length is then missing.
  std::array<core::ByteView, 3> parts;
  std::uint64_t pos = offset;
  for (auto& part : parts) {
    // The first test keeps the subtraction in the second from wrapping. Returning here drops the
    // parts already read too, so a caller gets the result of three lengths or nothing.
    if (body.size() < pos || body.size() - pos < 4) return {};
    const std::uint64_t len = core::load_u32(body.data() + pos);
    pos += 4;
    // Take a 24-byte body read from offset 0 with lengths 4, 4 and 10. The parts start at 4, 12
    // and 20, and the third is cut to the 4 bytes left and still kept. Were the second length 30,
    // its part would use up the body, no third length could be read, and all three would come back
    // empty.
    const std::uint64_t take = std::min<std::uint64_t>(len, body.size() - pos);
    part = body.subspan(static_cast<std::size_t>(pos), static_cast<std::size_t>(take));
    pos += take;
    if (take < len) pos = std::numeric_limits<std::uint64_t>::max();
  }
  PieceTail out;
  out.gems = rules::gems::parse_sockets(parts[0]).first;
  out.holy = rules::items::read_holy_lines(parts[1]).first;
  out.stones = parse_stones(parts[2]);
  return out;
}

std::optional<Lottery> parse_lottery(core::ByteView body) {
  return rules::events::parse_lottery(body);
}

std::optional<Container> parse_container(core::ByteView body) {
  return proto::read_container(body);
}

std::optional<Sack> parse_sack(core::ByteView body) {
  std::optional<rules::items::SackState> read = rules::items::read_sack(body);
  if (!read) return std::nullopt;
  Sack out;
  out.slot = read->slot;
  out.capacity = read->capacity;
  out.code = read->code;
  // A later row for the same slot replaces an earlier one.
  for (const rules::items::SackEntry& row : read->rows) out.rows[row.inner] = Stack{row.type, row.qty};
  return out;
}

std::optional<std::pair<Vault, bool>> parse_vault(core::ByteView body) {
  const std::optional<rules::bank::State> state = rules::bank::parse_state(body);
  if (!state) return std::nullopt;
  Vault out;
  out.code = state->code;
  out.gold = state->gold;
  out.capacity = state->capacity;
  out.has_pin = state->has_pin();
  out.open = state->open();
  // Each bank row is a pair of type and quantity, narrowed here to the 32-bit fields of a stack.
  for (const auto& [slot, row] : state->rows)
    out.rows[static_cast<std::uint32_t>(slot)] =
        Stack{static_cast<std::uint32_t>(row.first), static_cast<std::uint32_t>(row.second)};
  // The bank reader reports where its rows end, so the tail can be read only after the state. A
  // body that stops at the rows still gives a vault, with gems, holy lines and stones left empty.
  PieceTail pieces = parse_piece_tail(body, state->tail_at);
  out.gems = std::move(pieces.gems);
  out.holy = std::move(pieces.holy);
  out.stones = std::move(pieces.stones);
  return std::pair{std::move(out), state->guild()};
}

std::optional<Notice> parse_notice(core::ByteView body) {
  // Not const, so that the text can be moved out below instead of copied.
  auto read = proto::read_code_text(body);
  if (!read) return std::nullopt;
  return Notice{read->code, std::move(read->text)};
}

std::optional<VendorMine> parse_vendor_mine(core::ByteView body) {
  return rules::vendor::read_mine(body);
}

// ---- Status --------------------------------------------------------------------------------------

std::optional<Vitals> parse_status_vitals(core::ByteView body) {
  using namespace detail;
  // The loads below take raw pointers and check nothing, so this one length test has to cover
  // every fixed offset used. Reading a field further into the body means raising the minimum or
  // adding a test of its own.
  if (body.size() < ST_MIN_LEN) return std::nullopt;
  const std::uint8_t* p = body.data();
  Vitals v;
  // Pairs each member with its offset so one loop can fill them all. Some members and offsets go
  // by different names: vit is read from ST_STA and dex from ST_AGI.
  const std::pair<std::uint32_t*, std::size_t> fields[] = {
      {&v.level, ST_LEVEL},   {&v.max_hp, ST_HP_MAX}, {&v.max_mp, ST_MP_MAX},
      {&v.atk, ST_ATK},       {&v.spd, ST_SPD},       {&v.points, ST_POINTS},
      {&v.vit, ST_STA},       {&v.int_, ST_INT},      {&v.str, ST_STR},
      {&v.dex, ST_AGI},       {&v.reborn, ST_REBORN}, {&v.reputation, ST_REPUTATION},
      {&v.deaths, ST_DEATHS}, {&v.pk, ST_PK},         {&v.war_exp, ST_WAR_EXP},
  };
  for (const auto& [field, offset] : fields) *field = core::load_u32(p + offset);
  v.hp = core::load_u32(p + ST_HP_CUR);
  v.mp = core::load_u32(p + ST_MP_CUR);
  v.exp = core::load_u32(p + ST_CUR_EXP);
  v.level_exp = core::load_u32(p + ST_LEVEL_EXP);
  // A longer body carries the two experience figures again as 64-bit values, which can pass the
  // 4294967295 that a u32 holds. This must run after the 32-bit loads, since it overwrites them; a
  // shorter body keeps the 32-bit pair.
  if (body.size() >= ST_BODY + ST_TAIL) {
    v.exp = core::load_u64(p + ST_BODY);
    v.level_exp = core::load_u64(p + ST_BODY + 8);
  }
  return v;
}

// ---- Pet stones ---------------------------------------------------------------------------------

std::optional<StoneRoll> parse_stone_roll(core::ByteView body) {
  namespace pr = rules::petres;
  const auto read = pr::parse_roll(body);
  if (!read) return std::nullopt;
  StoneRoll out;
  out.pet_uid = read->pet_uid;
  out.grade = read->grade;
  out.perfect = read->perfect ? 1 : 0;
  out.can_add = read->can_add ? 1 : 0;
  out.can_save = read->can_save ? 1 : 0;
  // A row the crystal rules know no key for is left out; its place reads as no line.
  for (auto& line : out.lines) line.key = pr::NO_LINE;
  // Bounded by both lists, so rows beyond the places in the result are dropped. Row i always goes
  // to line i: if the second of three rows has an unknown key, the third still lands at index 2
  // and does not move up.
  for (std::size_t i = 0; i < read->lines.size() && i < out.lines.size(); ++i) {
    const auto index = pr::key_index(read->lines[i].first);
    if (!index) continue;
    out.lines[i] = StoneLine{*index, static_cast<std::int32_t>(read->lines[i].second)};
  }
  out.refusal = read->refusal;
  return out;
}

std::optional<StoneAck> parse_stone_ack(core::ByteView body) {
  const auto read = rules::petres::parse_ack(body);
  if (!read) return std::nullopt;
  return StoneAck{read->code, read->action, read->pet_uid, read->text};
}

// ---- Quests and forging ----------------------------------------------------------------------------

Forging parse_forging_state(core::ByteView body) {
  // The forging rules read the push; a push of the balance alone takes the level that
  // balance stands at on the rules file's ladder.
  const rules::forging::State state = rules::forging::parse_state(body);
  return Forging{state.exp, rules::forging::type_code(state.type), state.level};
}

std::optional<EnlistAck> parse_enlist_ack(core::ByteView body) {
  // The two fixed u32 fields, the reason and the name count, must both be there; the 16-byte names
  // follow from offset 8.
  if (body.size() < 8) return std::nullopt;
  EnlistAck out;
  out.reason = core::load_u32(body.data());
  // A 45-byte body that claims 5 names has 37 bytes after the fixed fields, so 2 names are read
  // and the last 5 bytes are ignored.
  const std::size_t n = whole_records(body, 8, core::load_u32(body.data() + 4), 16);
  for (std::size_t i = 0; i < n; ++i)
    out.names.push_back(rules::charnames::decode(body.subspan(8 + 16 * i, 16)));
  return out;
}

std::optional<RedeemAck> parse_redeem_ack(core::ByteView body) {
  if (body.size() < 16) return std::nullopt;
  core::ByteReader r(body);
  RedeemAck out;
  out.reason = r.u32();
  out.kind = r.u32();
  out.prize = r.u32();
  out.balance = r.u32();
  // The stack count is optional: a body of 16 to 19 bytes is a valid answer with no stacks.
  if (body.size() >= 20) {
    // Reading the count moves the reader to offset 20, the same offset the record limit is worked
    // out from. With 36 bytes and a count of 3, two 8-byte rows are read.
    const std::size_t n = whole_records(body, 20, r.u32(), 8);
    for (std::size_t i = 0; i < n; ++i) {
      // The type is read in its own statement because C++ does not fix the order in which a call's
      // arguments are evaluated; two reads inside the call could swap type and quantity.
      const std::uint32_t type = r.u32();
      out.stacks.emplace_back(type, r.u32());
    }
  }
  return out;
}

// ---- World --------------------------------------------------------------------------------------------

Board parse_board(core::ByteView body) {
  // A cut body makes this reader throw, and the exception passes through to the caller, so no
  // half-filled board is ever returned.
  rules::pvpboard::BoardPush push = rules::pvpboard::parse(body);
  Board out{.left = push.left, .points = push.points, .place = push.place};
  for (auto& [points, name] : push.top)
    out.top.push_back(BoardRow{.points = points, .name = std::move(name)});
  // These rows carry a place and no points, while the top rows above carry points and no place;
  // the field left out keeps its default.
  for (auto& [place, name] : push.last) out.last.push_back(BoardRow{.place = place, .name = std::move(name)});
  return out;
}

std::optional<std::pair<std::uint32_t, std::string>> parse_zadud_hint(core::ByteView body) {
  auto hint = rules::events::parse_zadud_hint(body);
  if (!hint) return std::nullopt;
  return std::pair{hint->state, std::move(hint->line)};
}

PostResult parse_post_result(core::ByteView body) {
  // A line whose length runs past the body keeps the bytes that are there.
  auto [ok, line] = rules::postbox::parse_result(body);
  return {ok, std::move(line)};
}

std::pair<bool, std::vector<Letter>> parse_post_box(core::ByteView body) {
  rules::postbox::Listing listing = rules::postbox::parse_box(body);
  return {listing.fresh, std::move(listing.letters)};
}

std::optional<TradeNotice> parse_trade_notice(core::ByteView body) {
  return rules::trade::read_notice(body);
}

std::optional<VendorAnswer> parse_vendor_answer(core::ByteView body) {
  return rules::vendor::read_answer(body);
}

std::optional<PvpNotice> parse_pvp_notice(core::ByteView body) {
  return rules::pvp::read_notice(body);
}

std::optional<std::pair<std::optional<Mark>, std::map<std::int64_t, Mark>>> parse_scroll_marks(
    core::ByteView body) {
  std::optional<proto::ScrollMarks> read = proto::read_scroll_marks(body);
  if (!read) return std::nullopt;
  std::optional<Mark> mark;
  // A map number of 0 or less means no single mark is set.
  if (read->single.map > 0) mark = read->single;
  std::map<std::int64_t, Mark> marks;
  // A slot list that is present but empty still counts, so the single mark is not put in its place
  // and the map comes back empty.
  if (read->by_slot) {
    for (const auto& [slot, m] : *read->by_slot) marks[slot] = m;
  } else if (mark) {
    // The key -1 stands for a mark tied to no slot, as no unsigned bag slot can have that number.
    marks[-1] = *mark;
  }
  return std::pair{mark, std::move(marks)};
}

// ---- Fights ---------------------------------------------------------------------------------------------

std::vector<Watcher> parse_watchers(core::ByteView body) {
  std::vector<Watcher> out;
  if (body.size() < 4) return out;
  // Held to the smallest of three numbers: the declared count, the whole records present and
  // WATCHERS_MAX. A body that declares and holds 40 watchers gives the first 32.
  const std::size_t n =
      std::min(whole_records(body, 4, core::load_u32(body.data()), WATCHER_RECORD), WATCHERS_MAX);
  core::ByteReader r(body);
  r.skip(4);
  for (std::size_t i = 0; i < n; ++i) {
    Watcher w;
    // The reads in this loop must add up to WATCHER_RECORD, three u32 fields and a 32-byte name
    // making 44. Otherwise the reader drifts from the record borders and the count above no longer
    // fits.
    w.char_id = r.u32();
    w.sheet = r.u32();
    w.reborn = r.u32();
    w.name = rules::charnames::decode(r.bytes(32));
    out.push_back(std::move(w));
  }
  return out;
}

std::optional<FightRefusal> parse_fight_refuse(core::ByteView body) {
  // Covers the four u32 reads below; bytes after them are ignored.
  if (body.size() < 16) return std::nullopt;
  core::ByteReader r(body);
  FightRefusal out;
  out.reason = r.u32();
  out.row = r.u32();
  out.cmd = r.u32();
  out.skill = r.u32();
  return out;
}

FightEnd parse_fight_end(core::ByteView body) {
  return rules::fight::read_end(body);
}

std::pair<std::uint32_t, std::vector<Pet>> parse_pet_list(core::ByteView body) {
  auto out = rules::pets::read_list_body(body);
  // The hook may be unset, and the names then stay as they were read. With it set, each name is
  // replaced in place.
  if (const auto& named = readers().named) {
    for (Pet& pet : out.second) pet.name = named("pets", pet.name);
  }
  return out;
}

namespace {

// Monsters' and pets' names through the language's name tables.
std::vector<FightMember> named_fighters(std::vector<FightMember> fighters) {
  // Only monsters and pets are looked up; any other fighter keeps the name from the body, so a
  // player's name is never run through a table.
  if (const auto& named = readers().named) {
    for (FightMember& m : fighters)
      if (m.type == FIGHTER_MONSTER || m.type == FIGHTER_PET)
        m.name = named(m.type == FIGHTER_MONSTER ? "monsters" : "pets", m.name);
  }
  return fighters;
}

}  // namespace

FightMembers parse_fight_members(core::ByteView body) {
  rules::fight::Fighters read = rules::fight::read_fighters(body);
  return {read.head, named_fighters(std::move(read.fighters))};
}

RoundFrame parse_fight_round(core::ByteView body) {
  return rules::fight::read_round(body);
}

// ---- Requests -------------------------------------------------------------------------------------------

core::Bytes vendor_open_body(std::string_view name, const std::vector<VendorListing>& listed,
                             const std::vector<VendorPet>& pets) {
  rules::vendor::Open open{.name = std::string(name)};
  // Listings past VENDOR_MAX_ITEMS are left out without an error, and their values are not checked
  // either.
  for (std::size_t i = 0; i < std::min(listed.size(), VENDOR_MAX_ITEMS); ++i) {
    const VendorListing& l = listed[i];
    // A value that does not fit a u32, such as a price of -1 or 4294967296, throws here, before
    // any body is built. A missing quantity is passed on as missing and not as 0, because the
    // quantity block depends on every kept listing having one.
    open.items.push_back(
        {core::checked_u32(l.slot, "listing slot"), core::checked_u32(l.price, "listing price"),
         l.qty ? std::optional(core::checked_u32(*l.qty, "listing quantity")) : std::nullopt});
  }
  // Pets have no limit here, so every one passed in is checked and sent.
  for (const VendorPet& p : pets)
    open.pets.emplace_back(core::checked_u32(p.uid, "pet uid"), core::checked_u32(p.price, "pet price"));
  return rules::vendor::open_body(open);
}

}  // namespace ks2::client::net::session
