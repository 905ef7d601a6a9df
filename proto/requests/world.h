// The world family's requests (operation 0x03) whose fields are plain figures, one struct, one
// writer and one reader each, so that the client that sends them, the server that serves
// them and the tools that play them share one layout. Little-endian throughout; a body with
// names, items or pets is its rules module's `wire` (the create, the rename, the gift, the
// offer, the letter, the shop opening), a place on a map is `proto/place.h`.
//
//   0x03/0x01 POSITION_TICK   u32 the character, u32 the character again, u16 x, u16 y, u32 0
//                             (16 bytes written; the reader takes the first 12)
//   0x03/0x08 CHARSELECT      u32 the character chosen
//   0x03/0x43 CHAR_DELETE     u32 the character in play
//   0x03/0x61 PARTY_APPLY     u32 the leader applied to
//   0x03/0x62 PARTY_DECIDE    u32 the applicant, u32 the decide code
//   0x03/0x63 PARTY_KICK      u32 the member
//   0x03/0x67 PARTY_TRANSFER  u32 the member the lead goes to
//   0x03/0x72 EVENT_REQUEST   u32 the event, u32 the event action code
//   0x03/0x73 EVENT_FIGHT     u32 the event, u32 the spawn
//   0x03/0x82 TRADE_ASK       u32 the character asked
//   0x03/0x83 TRADE_ANSWER    u32 the asker, u32 TRADE_ACCEPT / TRADE_REFUSE
//   0x03/0x85 TRADE_ACTION    u32 TRADE_LOCK ... TRADE_CANCEL
//   0x03/0xA0 PVP_CHALLENGE   u32 the character challenged
//   0x03/0xA2 PVP_SETTING     u32 1: challenges allowed, 0: refused
//   0x03/0xA6 PVP_WATCH       u32 the character whose fight is watched (0: leave the watch)
//   0x03/0xB0 FRIEND_ADD      u32 the character
//   0x03/0xB1 FRIEND_REMOVE   u32 the character
//   0x03/0xB6 FRIEND_READ     u32 the message
//   0x03/0xB7 FRIEND_INFO_REQUEST     u32 the character
//   0x03/0xB9 FRIEND_SETTING  u32 adds allowed (0/1), u32 messages refused (0/1)
//   0x03/0xBA FRIEND_BLOCK    u32 the character, u32 1: block, 0: unblock
//   0x03/0xCC FRIEND_HISTORY_REQUEST  u32 the character
//   0x03/0xBB MARRY           u32 the NPC
//   0x03/0xBD CELEBRATE       u32 the NPC
//   0x03/0xC0 DIVORCE         u32 the NPC, u32 the divorce kind
//   0x03/0xD2 VENDOR_BROWSE   u32 the seller
//   0x03/0xD4 VENDOR_BUY      u32 the seller, u32 VENDOR_KIND_ITEM / VENDOR_KIND_PET, u32 the
//                             listing's key, u32 the quantity
//
// Every reader answers nothing for a body shorter than its `..._BODY`, ignores the bytes past
// it and never throws. A flag reads as any non-zero word.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "core/bytes.h"
#include "core/seam.h"

namespace ks2::proto::requests {

struct PositionTick {
  std::uint32_t character = 0;
  std::uint16_t x = 0, y = 0;
  friend bool operator==(const PositionTick&, const PositionTick&) = default;
};
inline constexpr std::size_t POSITION_TICK_BODY = 12;
core::Bytes position_tick_body(const PositionTick& tick);
std::optional<PositionTick> read_position_tick(core::ByteView body);

struct CharSelect {
  std::uint32_t character = 0;
  friend bool operator==(const CharSelect&, const CharSelect&) = default;
};
KS2_TEST_SEAM inline constexpr std::size_t CHAR_SELECT_BODY = 4;
core::Bytes char_select_body(const CharSelect& select);
std::optional<CharSelect> read_char_select(core::ByteView body);

struct CharDelete {
  std::uint32_t character = 0;
  friend bool operator==(const CharDelete&, const CharDelete&) = default;
};
KS2_TEST_SEAM inline constexpr std::size_t CHAR_DELETE_BODY = 4;
core::Bytes char_delete_body(const CharDelete& doomed);
std::optional<CharDelete> read_char_delete(core::ByteView body);

struct PartyApply {
  std::uint32_t leader = 0;
  friend bool operator==(const PartyApply&, const PartyApply&) = default;
};
KS2_TEST_SEAM inline constexpr std::size_t PARTY_APPLY_BODY = 4;
core::Bytes party_apply_body(const PartyApply& apply);
std::optional<PartyApply> read_party_apply(core::ByteView body);

struct PartyDecide {
  std::uint32_t applicant = 0, verdict = 0;
  friend bool operator==(const PartyDecide&, const PartyDecide&) = default;
};
KS2_TEST_SEAM inline constexpr std::size_t PARTY_DECIDE_BODY = 8;
core::Bytes party_decide_body(const PartyDecide& decide);
std::optional<PartyDecide> read_party_decide(core::ByteView body);

struct PartyKick {
  std::uint32_t member = 0;
  friend bool operator==(const PartyKick&, const PartyKick&) = default;
};
KS2_TEST_SEAM inline constexpr std::size_t PARTY_KICK_BODY = 4;
core::Bytes party_kick_body(const PartyKick& kick);
std::optional<PartyKick> read_party_kick(core::ByteView body);

struct PartyTransfer {
  std::uint32_t member = 0;
  friend bool operator==(const PartyTransfer&, const PartyTransfer&) = default;
};
KS2_TEST_SEAM inline constexpr std::size_t PARTY_TRANSFER_BODY = 4;
core::Bytes party_transfer_body(const PartyTransfer& transfer);
std::optional<PartyTransfer> read_party_transfer(core::ByteView body);

struct EventRequest {
  std::uint32_t event = 0, action = 0;
  friend bool operator==(const EventRequest&, const EventRequest&) = default;
};
inline constexpr std::size_t EVENT_REQUEST_BODY = 8;
core::Bytes event_request_body(const EventRequest& request);
std::optional<EventRequest> read_event_request(core::ByteView body);

struct EventFight {
  std::uint32_t event = 0, spawn = 0;
  friend bool operator==(const EventFight&, const EventFight&) = default;
};
inline constexpr std::size_t EVENT_FIGHT_BODY = 8;
core::Bytes event_fight_body(const EventFight& fight);
std::optional<EventFight> read_event_fight(core::ByteView body);

struct TradeAsk {
  std::uint32_t other = 0;
  friend bool operator==(const TradeAsk&, const TradeAsk&) = default;
};
KS2_TEST_SEAM inline constexpr std::size_t TRADE_ASK_BODY = 4;
core::Bytes trade_ask_body(const TradeAsk& ask);
std::optional<TradeAsk> read_trade_ask(core::ByteView body);

struct TradeAnswer {
  std::uint32_t asker = 0, verdict = 0;
  friend bool operator==(const TradeAnswer&, const TradeAnswer&) = default;
};
KS2_TEST_SEAM inline constexpr std::size_t TRADE_ANSWER_BODY = 8;
core::Bytes trade_answer_body(const TradeAnswer& answer);
std::optional<TradeAnswer> read_trade_answer(core::ByteView body);

struct TradeAction {
  std::uint32_t action = 0;
  friend bool operator==(const TradeAction&, const TradeAction&) = default;
};
KS2_TEST_SEAM inline constexpr std::size_t TRADE_ACTION_BODY = 4;
core::Bytes trade_action_body(const TradeAction& action);
std::optional<TradeAction> read_trade_action(core::ByteView body);

struct PvpChallenge {
  std::uint32_t target = 0;
  friend bool operator==(const PvpChallenge&, const PvpChallenge&) = default;
};
KS2_TEST_SEAM inline constexpr std::size_t PVP_CHALLENGE_BODY = 4;
core::Bytes pvp_challenge_body(const PvpChallenge& challenge);
std::optional<PvpChallenge> read_pvp_challenge(core::ByteView body);

struct PvpSetting {
  bool allow = false;
  friend bool operator==(const PvpSetting&, const PvpSetting&) = default;
};
KS2_TEST_SEAM inline constexpr std::size_t PVP_SETTING_BODY = 4;
core::Bytes pvp_setting_body(const PvpSetting& setting);
std::optional<PvpSetting> read_pvp_setting(core::ByteView body);

struct PvpWatch {
  std::uint32_t target = 0;  // 0: leave the fight watched
  friend bool operator==(const PvpWatch&, const PvpWatch&) = default;
};
KS2_TEST_SEAM inline constexpr std::size_t PVP_WATCH_BODY = 4;
core::Bytes pvp_watch_body(const PvpWatch& watch);
std::optional<PvpWatch> read_pvp_watch(core::ByteView body);

struct FriendAdd {
  std::uint32_t other = 0;
  friend bool operator==(const FriendAdd&, const FriendAdd&) = default;
};
KS2_TEST_SEAM inline constexpr std::size_t FRIEND_ADD_BODY = 4;
core::Bytes friend_add_body(const FriendAdd& add);
std::optional<FriendAdd> read_friend_add(core::ByteView body);

struct FriendRemove {
  std::uint32_t other = 0;
  friend bool operator==(const FriendRemove&, const FriendRemove&) = default;
};
KS2_TEST_SEAM inline constexpr std::size_t FRIEND_REMOVE_BODY = 4;
core::Bytes friend_remove_body(const FriendRemove& remove);
std::optional<FriendRemove> read_friend_remove(core::ByteView body);

struct FriendRead {
  std::uint32_t message = 0;
  friend bool operator==(const FriendRead&, const FriendRead&) = default;
};
KS2_TEST_SEAM inline constexpr std::size_t FRIEND_READ_BODY = 4;
core::Bytes friend_read_body(const FriendRead& read);
std::optional<FriendRead> read_friend_read(core::ByteView body);

struct FriendInfoRequest {
  std::uint32_t other = 0;
  friend bool operator==(const FriendInfoRequest&, const FriendInfoRequest&) = default;
};
KS2_TEST_SEAM inline constexpr std::size_t FRIEND_INFO_REQUEST_BODY = 4;
core::Bytes friend_info_request_body(const FriendInfoRequest& request);
std::optional<FriendInfoRequest> read_friend_info_request(core::ByteView body);

struct FriendSetting {
  bool allow_add = false, refuse_msg = false;
  friend bool operator==(const FriendSetting&, const FriendSetting&) = default;
};
KS2_TEST_SEAM inline constexpr std::size_t FRIEND_SETTING_BODY = 8;
core::Bytes friend_setting_body(const FriendSetting& setting);
std::optional<FriendSetting> read_friend_setting(core::ByteView body);

struct FriendBlock {
  std::uint32_t other = 0;
  bool on = false;
  friend bool operator==(const FriendBlock&, const FriendBlock&) = default;
};
KS2_TEST_SEAM inline constexpr std::size_t FRIEND_BLOCK_BODY = 8;
core::Bytes friend_block_body(const FriendBlock& block);
std::optional<FriendBlock> read_friend_block(core::ByteView body);

struct FriendHistoryRequest {
  std::uint32_t other = 0;
  friend bool operator==(const FriendHistoryRequest&, const FriendHistoryRequest&) = default;
};
KS2_TEST_SEAM inline constexpr std::size_t FRIEND_HISTORY_REQUEST_BODY = 4;
core::Bytes friend_history_request_body(const FriendHistoryRequest& request);
std::optional<FriendHistoryRequest> read_friend_history_request(core::ByteView body);

struct Marry {
  std::uint32_t npc = 0;
  friend bool operator==(const Marry&, const Marry&) = default;
};
KS2_TEST_SEAM inline constexpr std::size_t MARRY_BODY = 4;
core::Bytes marry_body(const Marry& marry);
std::optional<Marry> read_marry(core::ByteView body);

struct Celebrate {
  std::uint32_t npc = 0;
  friend bool operator==(const Celebrate&, const Celebrate&) = default;
};
KS2_TEST_SEAM inline constexpr std::size_t CELEBRATE_BODY = 4;
core::Bytes celebrate_body(const Celebrate& celebrate);
std::optional<Celebrate> read_celebrate(core::ByteView body);

struct Divorce {
  std::uint32_t npc = 0, kind = 0;
  friend bool operator==(const Divorce&, const Divorce&) = default;
};
KS2_TEST_SEAM inline constexpr std::size_t DIVORCE_BODY = 8;
core::Bytes divorce_body(const Divorce& divorce);
std::optional<Divorce> read_divorce(core::ByteView body);

struct VendorBrowse {
  std::uint32_t seller = 0;
  friend bool operator==(const VendorBrowse&, const VendorBrowse&) = default;
};
KS2_TEST_SEAM inline constexpr std::size_t VENDOR_BROWSE_BODY = 4;
core::Bytes vendor_browse_body(const VendorBrowse& browse);
std::optional<VendorBrowse> read_vendor_browse(core::ByteView body);

struct VendorBuy {
  std::uint32_t seller = 0, kind = 0, key = 0, qty = 0;
  friend bool operator==(const VendorBuy&, const VendorBuy&) = default;
};
KS2_TEST_SEAM inline constexpr std::size_t VENDOR_BUY_BODY = 16;
core::Bytes vendor_buy_body(const VendorBuy& buy);
std::optional<VendorBuy> read_vendor_buy(core::ByteView body);

}  // namespace ks2::proto::requests
