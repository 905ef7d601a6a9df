// The pushed bodies whose layout the session reads itself: the bag and its records, pet
// stones and crystal rolls, service answers, the forger's trade, lotteries, rumors, the
// guild war, boards, the event hint, the mailbox, spectators and fight refusals. Every
// reader stops at the first record the body does not hold whole; none loops over a
// count the body cannot back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/net/session/mirror.h"
#include "core/bytes.h"
#include "rules/common/service_result.h"

namespace ks2::client::net::session {

// ---- Bag and shop (family 0x07) --------------------------------------------------------
// The stacks of a full bag push by slot; with `order`, also the slots that hold a stack in
// the push's order, each once (read in the same pass).
std::map<std::uint32_t, Stack> parse_inventory(core::ByteView body,
                                               std::vector<std::uint32_t>* order = nullptr);
// Slot -> stack, or nothing for a slot the server emptied.
std::map<std::uint32_t, std::optional<Stack>> parse_slot_deltas(core::ByteView body);
std::map<std::string, std::uint32_t> parse_equipment(core::ByteView body);
std::vector<ShopRow> parse_shop_stock(core::ByteView body);
// The bag-stones block by slot, as rules/pets/crystals' read_stone_rows reads it.
std::map<std::uint32_t, SavedStone> parse_stones(core::ByteView body);
// Three length-prefixed bodies from `offset`: the seated gems, the holy-set lines and the
// saved stones of a list of pieces. A length past the end cuts its part at the end; all
// three come back empty unless three lengths are read.
PieceTail parse_piece_tail(core::ByteView body, std::uint64_t offset);
// u32 slot, u32 tier, u32 count, the faces, u8 length and the label; nothing under 12
// bytes or too short for its faces.
std::optional<Lottery> parse_lottery(core::ByteView body);
std::optional<Container> parse_container(core::ByteView body);
std::optional<Sack> parse_sack(core::ByteView body);
// The vault and its guild flag (bit value 4).
std::optional<std::pair<Vault, bool>> parse_vault(core::ByteView body);
// (code, text) of a buy or sell answer, as proto's read_code_text reads it; nothing under
// 4 bytes.
std::optional<Notice> parse_notice(core::ByteView body);
// The own stall (0x03/0xD6): open flag, the Latin-1 name field, item and pet listings,
// then the optional quantities of the item listings in order; nothing under 36 bytes.
std::optional<VendorMine> parse_vendor_mine(core::ByteView body);

// ---- Status (family 0x05) -------------------------------------------------------------------
// The status figures read by offset ("level", "hp_max", "hp", "mp_max", "mp", "atk", "spd",
// "exp", "level_exp", "points", "sta", "int", "str", "agi", "reborn", "reputation",
// "deaths", "pk", "war_exp"), the 64-bit experience pair of a long body replacing "exp"
// and "level_exp"; nothing under 152 bytes.
std::optional<Vitals> parse_status_vitals(core::ByteView body);

// ---- Pet stones (family 0x05) ------------------------------------------------------------
std::optional<StoneRoll> parse_stone_roll(core::ByteView body);
std::optional<StoneAck> parse_stone_ack(core::ByteView body);

// ---- Quests and forging (family 0x04) -----------------------------------------------------
// {exp 0, no trade, level 1} under 4 bytes; the trade and level only with 12 or more.
Forging parse_forging_state(core::ByteView body);
std::optional<EnlistAck> parse_enlist_ack(core::ByteView body);
std::optional<RedeemAck> parse_redeem_ack(core::ByteView body);

// ---- World (family 0x03) -------------------------------------------------------------------
// The duel and deific boards, read by rules::pvpboard::parse; throws core::DecodeError for
// a body cut short (one of 16 to 19 bytes, or one that ends before the kings' count): the
// session drops it and keeps the board it had.
Board parse_board(core::ByteView body);
// ("state", "line"); nothing under 6 bytes.
std::optional<std::pair<std::uint32_t, std::string>> parse_zadud_hint(core::ByteView body);
// (ok, line); throws core::DecodeError for a body too short for its fixed fields. A line
// whose length runs past the body keeps the bytes that are there.
PostResult parse_post_result(core::ByteView body);
// (fresh, letters); throws core::DecodeError for a body cut short.
std::pair<bool, std::vector<Letter>> parse_post_box(core::ByteView body);
std::optional<TradeNotice> parse_trade_notice(core::ByteView body);
std::optional<VendorAnswer> parse_vendor_answer(core::ByteView body);
std::optional<PvpNotice> parse_pvp_notice(core::ByteView body);
// The single mark and the marks by bag slot of a 12-byte-or-longer body.
std::optional<std::pair<std::optional<Mark>, std::map<std::int64_t, Mark>>> parse_scroll_marks(
    core::ByteView body);

// ---- Fights (family 0x0c) ---------------------------------------------------------------------
inline constexpr std::size_t WATCHER_RECORD = 44;
inline constexpr std::size_t WATCHERS_MAX = 32;
std::vector<Watcher> parse_watchers(core::ByteView body);
std::optional<FightRefusal> parse_fight_refuse(core::ByteView body);
// As rules/fight_wire's read_end reads it: throws core::DecodeError under 28 bytes.
FightEnd parse_fight_end(core::ByteView body);
// u32 head, u32 count, then the records as sent; (0, 0, nothing) under 8 bytes.
// The pet table (0x05/0x11), and the pet records inside links, stalls and trades: u32
// Battle pet uid, u32 count, whole 212-byte records; a body under 8 bytes reads as
// (0, no pets).
std::pair<std::uint32_t, std::vector<Pet>> parse_pet_list(core::ByteView body);

// A fight start (0x0C/0x21) or join (0x0C/0x27) as rules/fight_wire's read_fighters reads
// it, the monsters' and pets' names through the language's name tables; a body under 8
// bytes reads as (0, no members). One reader stands for the design's two
// (parse_fight_start, whose head is the background, and parse_fight_join, whose head is
// the round): the bodies differ only in what their first u32 means. Their shared record
// reader (design name: _parse_members) is rules::fight_wire::read_fighter_records.
FightMembers parse_fight_members(core::ByteView body);
// A round frame (0x0C/0x23) as rules/fight_wire's read_round reads it; a body under 8
// bytes reads as an empty complete round 0.
RoundFrame parse_fight_round(core::ByteView body);

// ---- Requests -----------------------------------------------------------------------------------
// One item listing of the own shop: bag slot, unit price and (optionally) the quantity.
struct VendorListing {
  std::int64_t slot = 0;
  std::int64_t price = 0;
  std::optional<std::int64_t> qty;
};
struct VendorPet {
  std::int64_t uid = 0;
  std::int64_t price = 0;
};
// The open-shop request body: the name as Latin-1 ("?" for any other character) cut or
// NUL-filled to VENDOR_NAME_BYTES; the first VENDOR_MAX_ITEMS item listings; every pet
// listing; the quantity block only when every kept item listing carries a quantity (with
// none kept, the block is its count, 0). Throws core::ValueError for a value outside 0 to
// 4294967295.
core::Bytes vendor_open_body(std::string_view name, const std::vector<VendorListing>& listed,
                             const std::vector<VendorPet>& pets);

}  // namespace ks2::client::net::session
