// The session's constants. The protocol's own numbers (the operations and sub-operations
// of proto/messages.def, the codes inside bodies, record sizes and flags both sides use)
// are proto/'s and are seen here under their names, so that requests, the dispatcher and
// the windows say session::SUB_CHARLIST as before; this file keeps what is the client's
// own: the bank and pet numbers of the rules, the limits of the lists the session keeps,
// the words and page keys of the answer codes, and the layout of the status table.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>

#include "core/seam.h"
#include "proto/codes.h"
#include "proto/fight.h"
#include "proto/messages.h"
#include "proto/records.h"
#include "rules/bank.h"
#include "rules/pets/names.h"
#include "rules/pets/record.h"

namespace ks2::client::net::session {

// Operations, sub-operations, body codes, records and the fight's codes (proto/).
using namespace ks2::proto;

// 0x07/0x57 bank request: the guild-bank word and the actions are the bank rules'.
using rules::bank::ACTION_CHANGE_PIN;
using rules::bank::ACTION_CLEAR_PIN;
using rules::bank::ACTION_CLOSE;
using rules::bank::ACTION_DEPOSIT;
using rules::bank::ACTION_LOG;
using rules::bank::ACTION_PET_LOCK;
using rules::bank::ACTION_PET_UNLOCK;
using rules::bank::ACTION_PUT;
using rules::bank::ACTION_SET_PIN;
using rules::bank::ACTION_SORT;
using rules::bank::ACTION_TAKE;
using rules::bank::ACTION_UNLOCK;
using rules::bank::ACTION_WITHDRAW;
using rules::bank::REQ_GUILD;

// The pet record's flags and fields under the session's names: thin aliases of the pet
// rules' (rules/pets/record.h, names.h), which the session's readers use directly. The
// flags: set to Battle, retired, follows in the world, locked behind the bank PIN; one pet
// of 0x05/0x11 (and of trades and shops), the offset of its two u64 experience figures,
// its name field.
KS2_BY_DESIGN inline constexpr std::uint32_t PET_FLAG_ACTIVE = rules::pets::FLAG_ACTIVE;
KS2_BY_DESIGN inline constexpr std::uint32_t PET_FLAG_RETIRED = rules::pets::FLAG_RETIRED;
KS2_BY_DESIGN inline constexpr std::uint32_t PET_FLAG_FOLLOW = rules::pets::FLAG_FOLLOW;
KS2_BY_DESIGN inline constexpr std::uint32_t PET_FLAG_LOCKED = rules::pets::FLAG_LOCKED;
KS2_BY_DESIGN inline constexpr std::size_t PET_RECORD = rules::pets::PET_RECORD;
KS2_BY_DESIGN inline constexpr std::size_t PET_EXP_TAIL = rules::pets::EXP_TAIL;
KS2_BY_DESIGN inline constexpr std::size_t PET_NAME_FIELD = rules::pets::NAME_FIELD;

// The names of the worn set's doll indices (0x07/0x43).
inline constexpr std::array<std::string_view, 7> EQUIP_SLOTS = {"weapon",   "helmet", "armor", "boots",
                                                                "necklace", "bangle", "ring"};

// The layouts the session reads and writes by offset, the protocol's (proto/records.h):
// the status table 0x05/0x01 and the attribute-point requests.
namespace detail {
using namespace proto::status_table;
using proto::PET_POINT_ORDER;
using proto::STAT_POINT_CONST;
using proto::STAT_POINT_SLOTS;
}  // namespace detail
inline constexpr std::string_view STAT_POINTS_TOO_MANY =
    "At most 65535 points can go into one attribute at a time.";

// Limits of what the session keeps.
inline constexpr std::size_t LOG_MAX = 1000;            // status texts kept, oldest dropped
inline constexpr std::size_t RENAME_ANSWERS_MAX = 100;  // unread rename answers kept
// The bytes the status texts, and the unread rename answers, may hold.
inline constexpr std::size_t STATE_LIST_BYTES = std::size_t{1} << 20;
inline constexpr std::size_t CHAT_MAX_LINES = 2000;
// The bytes the chat lines (and each other list of chat texts) may hold, oldest dropped.
inline constexpr std::size_t CHAT_BYTES = std::size_t{2} << 20;
inline constexpr std::size_t TICKER_QUEUE_MAX = 5;
inline constexpr std::size_t CHAT_LINKS_MAX = 400;
inline constexpr std::size_t PARTY_MAX = 5;

// The chat channels' tab names.
inline constexpr std::array<std::pair<std::uint32_t, std::string_view>, 8> CHAT_NAMES = {{{1, "Local"},
                                                                                          {2, "Party"},
                                                                                          {3, "World"},
                                                                                          {4, "Market"},
                                                                                          {5, "Guild"},
                                                                                          {6, "PM"},
                                                                                          {7, "GM"},
                                                                                          {8, "System"}}};

// The words of the shop answers of 0x03/0xD5: every code but VENDOR_OK and VENDOR_CLOSED.
// {town} stands for the market town, the one the server's rule reads (the first of the
// zone table's towns).
inline constexpr std::array<std::pair<std::uint32_t, std::string_view>, 17> VENDOR_WORDS = {{
    {VENDOR_NOT_HERE, "Shops may only be set up in {town}'s market."},
    {VENDOR_BUSY, "Not now -- finish your fight, trade or party first."},
    {VENDOR_NO_NAME, "Give your shop a name (up to 20 letters)."},
    {VENDOR_EMPTY, "List something to sell first."},
    {VENDOR_BAD_LISTING, "Every listing needs a price of 1 to 2,000,000,000 gold."},
    {VENDOR_QUEST_ITEM, "Quest items cannot be sold."},
    {VENDOR_PET_BUSY, "A pet set to Battle or Follow cannot be sold."},
    {VENDOR_PET_LOCKED, "A locked pet cannot be sold."},
    {VENDOR_OPEN_ALREADY, "Your shop is already open."},
    {VENDOR_GONE, "That shop has closed."},
    {VENDOR_SOLD, "That has already been sold."},
    {VENDOR_NO_GOLD, "You do not have enough gold."},
    {VENDOR_NO_ROOM, "Your bag has no room."},
    {VENDOR_PETS_FULL, "You cannot carry another pet."},
    {VENDOR_VENDING, "Not while minding a shop."},
    {VENDOR_SELF, "That is your own shop."},
    {VENDOR_BLOCKED, "You cannot deal with that player."},
}};

// A code and the key of the answering NPC's page for it (the success code has none).
using ReasonKeys = std::pair<std::uint32_t, std::string_view>;

// Enlist answers of 0x04/0x3A.
inline constexpr std::array<ReasonKeys, 4> ENLIST_REASON_KEYS = {{{ENLIST_LEVEL, "level"},
                                                                  {ENLIST_NO_PARTY, "no_party"},
                                                                  {ENLIST_NO_CANDIDATE, "no_candidate"},
                                                                  {ENLIST_FULL, "full"}}};

// Redeem answers of 0x04/0x3C; two codes share the key "empty".
inline constexpr std::array<ReasonKeys, 8> REDEEM_REASON_KEYS = {{{REDEEM_POINTS_SHORT, "points"},
                                                                  {REDEEM_NO_ROOM, "room"},
                                                                  {REDEEM_NO_LUCK, "luck"},
                                                                  {REDEEM_POOL_EMPTY, "empty"},
                                                                  {REDEEM_NO_POOL, "empty"},
                                                                  {REDEEM_NO_PET, "no_pet"},
                                                                  {REDEEM_STEP, "step"},
                                                                  {REDEEM_FULL, "full"}}};

// Quest states of the quest log 0x04/0x31.
inline constexpr std::array<std::pair<std::uint32_t, std::string_view>, 2> QUEST_STATE_NAMES = {
    {{1, "active"}, {2, "done"}}};

// Character rebirth answers of 0x05/0x20.
inline constexpr std::array<ReasonKeys, 5> CHAR_REBORN_REASON_KEYS = {{{CHAR_REBORN_LEVEL, "level"},
                                                                       {CHAR_REBORN_MAX, "max"},
                                                                       {CHAR_REBORN_GEAR, "gear"},
                                                                       {CHAR_REBORN_PICK, "pick"},
                                                                       {CHAR_REBORN_SKILLS, "skills"}}};

// Pet rebirth answers of 0x05/0x1C.
inline constexpr std::array<ReasonKeys, 6> REBORN_REASON_KEYS = {{{REBORN_NO_PET, "no_pet"},
                                                                  {REBORN_CHAR_TIER, "tier"},
                                                                  {REBORN_REPUTATION_SHORT, "reputation"},
                                                                  {REBORN_LEVEL_SHORT, "level"},
                                                                  {REBORN_INTIMACY_SHORT, "intimacy"},
                                                                  {REBORN_AT_MAX, "max"}}};

// The page keys of an accepted gift's outcome (0x04/0x36).
inline constexpr std::array<std::pair<std::uint32_t, std::string_view>, 3> GIVE_OUTCOMES = {
    {{1, "win"}, {2, "fail"}, {3, "max"}}};

// The text a code table holds for `code`, or nothing (for VENDOR_WORDS, the reason keys,
// CHAT_NAMES, QUEST_STATE_NAMES and GIVE_OUTCOMES alike).
template <std::size_t N>
constexpr std::optional<std::string_view> lookup(
    const std::array<std::pair<std::uint32_t, std::string_view>, N>& table, std::uint32_t code) {
  for (const auto& [k, v] : table) {
    if (k == code) return v;
  }
  return std::nullopt;
}

// The skill catalog file: skills.json in the table folder (paths::table_dir(): the data
// folder beside the program unless KS2_DATA_DIR names another).
std::filesystem::path skills_path();

}  // namespace ks2::client::net::session
