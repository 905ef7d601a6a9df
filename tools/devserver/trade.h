// Sable's trade for the development world. Some time after the character enters, Sable
// (the scripted second player) asks to trade; a yes opens the trade with her offer on the
// table (a Gripesack and 250 gold) and her side locked. The character's offer is checked
// against the bag the character store holds as the request comes, and answered with the
// trade state; once both sides are locked she confirms, and the character's confirm is
// settled by the store (server/accounts/trade: the offered stacks checked again and moved
// with the gold, or nothing moved), the trade closes and the stored bag and gold are
// pushed. A cancel closes it with nothing moved. The sack requests are the store's
// (store_bag.h); the sack's wire forms are here.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "core/bytes.h"
#include "core/json.h"
#include "proto/qkframe.h"
#include "tools/devserver/reply.h"

namespace ks2::devserver {

inline constexpr std::uint32_t GRIPESACK = 49196;
inline constexpr std::uint32_t SABLE_GOLD = 250;

// A sack request (0x07/0x55 body: u32 action, the sack's bag slot, the other slot (a bag
// slot to put, an inner slot to take), the count); nothing for a short body.
struct SackAsk {
  std::int64_t action = 0, slot = 0, other = 0, qty = 0;
};
std::optional<SackAsk> parse_sack(core::ByteView body);
// The state (0x07/0x56) of the Gripesack in bag slot `slot` holding `rows` (inner slot
// text -> {"type", "qty"}), with a result code.
Reply sack_reply(std::int64_t slot, std::int64_t code, const core::Json& rows);

class TradeDesk {
 public:
  using Bag = std::map<std::int64_t, std::pair<std::int64_t, std::int64_t>>;  // slot -> (type, qty)

  // `ask_at`: when Sable asks (nothing: she never does).
  explicit TradeDesk(std::optional<Clock::time_point> ask_at) : ask_at_(ask_at) {}

  // Whether the frame is a trade request this desk answers.
  static bool serves(const proto::QKFrame& f);
  // Answers it against `bag`, the stored bag as it stands now; `dump` makes the bag and gold
  // pushes sent after a settlement.
  std::vector<Reply> handle(const proto::QKFrame& f, const Bag& bag,
                            const std::function<std::vector<Reply>()>& dump);
  std::vector<Reply> tick(Clock::time_point now);
  std::optional<Clock::time_point> due() const { return ask_at_; }

  bool open() const { return open_; }

  // Settles a confirmed trade in the character store: the character's gold and (bag slot,
  // count) stacks against Sable's offer; nothing when it went through, else the notice that
  // ends the trade unmoved. Empty: no store is attached, and a confirm moves nothing.
  using Settle = std::function<std::optional<std::uint32_t>(
      std::int64_t gold, const std::vector<std::pair<std::int64_t, std::int64_t>>& stacks)>;
  Settle settle;
  // The trade rules' check of an offer (the gold, then each stack: held, not a quest item)
  // against the stored character: nothing when it may be offered, else the notice that
  // refuses it. Empty: the stacks are checked against the bag alone.
  using CheckOffer = std::function<std::optional<std::uint32_t>(
      std::int64_t gold, const std::vector<std::pair<std::int64_t, std::int64_t>>& stacks)>;
  CheckOffer check;

 private:
  struct Staged {
    std::int64_t slot = 0, type = 0, qty = 0;
  };
  Reply state() const;
  Reply notice(std::uint32_t code, std::uint32_t argument = 0) const;

  std::optional<Clock::time_point> ask_at_;
  bool asked_ = false;
  bool open_ = false;
  bool my_locked_ = false, my_confirmed_ = false, their_confirmed_ = false;
  std::int64_t my_gold_ = 0;
  std::vector<Staged> mine_;
};

}  // namespace ks2::devserver
