// Red packets: gold from the purse sealed into a Red Packet, which becomes a Sealed Red
// Packet {type 981, qty 1, packet: the gold} that rides the bag like any item until its
// holder opens it into the purse.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "server/accounts/store/store.h"

namespace ks2::server::accounts {

inline constexpr std::string_view PACKET_NONE = "There is no Red Packet there.";
inline constexpr std::string_view PACKET_AMOUNT = "Seal some gold in it.";
inline constexpr std::string_view PACKET_NO_GOLD = "You do not have that much gold.";

struct Sealed {
  std::string refusal;               // empty: sealed
  std::optional<std::int64_t> slot;  // where the sealed packet lies
};
// Seals 1 to RED_PACKET_MAX gold into the Red Packet in `slot`; every test, room included,
// comes before the purse is charged.
Sealed seal_packet(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                   std::int64_t slot, std::int64_t amount);

struct Opened {
  std::optional<std::int64_t> gold;  // nothing: not opened
  std::optional<std::string> refusal;
};
// Opens the Sealed Red Packet in `slot` into the purse. Nothing (no refusal) for no
// character or no sealed packet there; a purse that would pass the bank's PURSE_MAX is
// refused with the bank's purse-full line and the packet stays.
Opened open_packet(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                   std::int64_t slot);

}  // namespace ks2::server::accounts
