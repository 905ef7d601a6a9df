// The development world's trade in goods, for one conversation: the NPC shops' stock of
// the world's data/shops.json (a purchase and a sale are the store's, store_bag.h), the
// character's own vendor shop (opened with its name and listings after the checks the
// game server makes, against the stored bag, closed again), and the stall that a second
// player, Marlo, keeps beside the character's spot: browsed, bought from (the price
// Marlo asks paid from the stored purse into the stored bag by the store's purchase), and
// a little after the first look another buyer takes one of its listings, so the browser
// sees the stall change.
//
// Nothing the client sends is trusted: a body is read within its length, a slot, a count
// or a price that does not fit is refused with the game server's refusal, and nothing
// changes then.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "proto/qkframe.h"
#include "tools/devserver/reply.h"
#include "tools/devserver/store_bag.h"

namespace ks2::devserver {

inline constexpr std::uint32_t STALL_KEEPER_ID = 1900003;
inline constexpr std::string_view STALL_KEEPER_NAME = "Marlo";
inline constexpr std::string_view STALL_NAME = "Marlo's Curios";
// Where Marlo stands: this far east of and north of the character's spot at entry.
inline constexpr std::int64_t STALL_EAST = 320, STALL_NORTH = 0;
// Marlo walks in this long after the character enters.
inline constexpr auto STALL_KEEPER_AFTER = std::chrono::milliseconds(1500);
// Another buyer takes Marlo's first listing this long after the character first browses.
inline constexpr auto RIVAL_BUYER_AFTER = std::chrono::seconds(4);
// The uid of the pet on Marlo's stall.
inline constexpr std::uint32_t STALL_PET_UID = 880001;

class Market {
 public:
  using Bag = std::map<std::int64_t, std::pair<std::int64_t, std::int64_t>>;  // slot -> (type, qty)

  Market();

  // Whether the frame is a shop stock or vendor request this keeper answers.
  static bool serves(const proto::QKFrame& f);
  // Marlo's presence beside the character's spot, with his shop's name.
  Reply presence(std::uint32_t map, std::uint32_t x, std::uint32_t y) const;
  // The character entered at (map, x, y): Marlo comes in a moment later (once the zone
  // is up, which forgets the players known before it).
  void entered(std::uint32_t map, std::uint32_t x, std::uint32_t y, Clock::time_point now);
  // Answers the request against the character's stored bag and purse; a stall purchase
  // is followed by the stored bag's pushes.
  std::vector<Reply> handle(const proto::QKFrame& f, StoreBag& stored, Clock::time_point now);
  // Marlo's arrival and the other buyer's purchase, once due.
  std::vector<Reply> tick(Clock::time_point now);
  std::optional<Clock::time_point> due() const;

  struct StallRow {
    std::uint32_t slot = 0, type = 0, qty = 0, price = 0;
  };
  std::vector<StallRow> stall;
  bool stall_pet = true;  // the pet is still listed
  // The character's own shop as the server holds it.
  bool open = false;
  std::string name;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> items;  // (slot, unit price)
  std::vector<std::pair<std::uint32_t, std::uint32_t>> pets;   // (uid, price)
  std::map<std::uint32_t, std::uint32_t> qtys;                 // slot -> quantity

 private:
  std::vector<Reply> stock(core::ByteView body, std::int64_t purse);
  std::vector<Reply> open_shop(core::ByteView body, const Bag& bag);
  std::vector<Reply> close_shop();
  std::vector<Reply> browse(core::ByteView body, Clock::time_point now);
  std::vector<Reply> stall_buy(core::ByteView body, StoreBag& stored);
  Reply stall_push() const;
  Reply mine_push() const;

  std::optional<Clock::time_point> rival_due_;
  std::optional<Clock::time_point> arrival_due_;
  std::uint32_t map_ = 0, x_ = 0, y_ = 0;  // the character's spot at entry
  bool browsed_ = false;
};

// The answer of a buy (0x0A/0x02) or a sale (0x0A/0x04): a code, then the words.
Reply shop_answer(std::uint16_t sub, std::uint32_t code, std::string_view words);
// The vendor answer push (0x03/0xD5): code, argument, text.
Reply vendor_answer(std::uint32_t code, std::uint32_t arg, std::string_view text = {});

}  // namespace ks2::devserver
