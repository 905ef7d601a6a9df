#include "tools/devserver/trade.h"

#include <algorithm>
#include <iterator>

#include "core/bytes.h"
#include "core/json.h"
#include "core/log.h"
#include "proto/wire.h"
#include "rules/charnames.h"
#include "rules/items/sacks.h"
#include "rules/trade.h"
#include "tools/devserver/visitor.h"

namespace ks2::devserver {

namespace {

namespace ns = proto;
namespace items = rules::items;
namespace rt = rules::trade;

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.devserver");
}

constexpr std::int64_t SACK_SLOTS = 96;

}  // namespace

std::optional<SackAsk> parse_sack(core::ByteView body) {
  if (body.size() < 16) return std::nullopt;
  core::ByteReader r(body);
  // A braced list reads its figures in order.
  return SackAsk{r.u32(), r.u32(), r.u32(), r.u32()};
}

Reply sack_reply(std::int64_t slot, std::int64_t code, const core::Json& rows) {
  return {ns::OP_STATUS, ns::SUB_SACK_STATE, items::sack_body(slot, SACK_SLOTS, code, rows)};
}

bool TradeDesk::serves(const proto::QKFrame& f) {
  return f.opcode == ns::OP_WORLD && (f.subop == ns::SUB_TRADE_ANSWER || f.subop == ns::SUB_TRADE_OFFER ||
                                      f.subop == ns::SUB_TRADE_ACTION || f.subop == ns::SUB_TRADE_ASK);
}

Reply TradeDesk::notice(std::uint32_t code, std::uint32_t argument) const {
  core::ByteWriter w;
  w.u32(code).u32(VISITOR_ID).u32(argument).bytes(rules::charnames::encode(VISITOR_NAME, 16, false));
  return {ns::OP_WORLD, ns::SUB_TRADE_NOTICE, w.take()};
}

Reply TradeDesk::state() const {
  core::ByteWriter w;
  w.u32(open_ ? 1 : 0).u32(VISITOR_ID).bytes(rules::charnames::encode(VISITOR_NAME, 16, false));
  w.u32(my_locked_ ? 1 : 0).u32(my_confirmed_ ? 1 : 0).u32(1).u32(their_confirmed_ ? 1 : 0);
  w.u32(static_cast<std::uint32_t>(my_gold_));
  for (std::size_t i = 0; i < rt::MAX_ITEMS; ++i) {
    if (i < mine_.size()) {
      w.u32(static_cast<std::uint32_t>(mine_[i].slot)).u32(static_cast<std::uint32_t>(mine_[i].type));
      w.u32(static_cast<std::uint32_t>(mine_[i].qty));
    } else {
      w.u32(ns::TRADE_EMPTY_SLOT).u32(0).u32(0);
    }
  }
  w.u32(SABLE_GOLD).u32(GRIPESACK).u32(1);
  for (std::size_t i = 1; i < rt::MAX_ITEMS; ++i) w.u32(0).u32(0);
  return {ns::OP_WORLD, ns::SUB_TRADE_STATE, w.take()};
}

std::vector<Reply> TradeDesk::tick(Clock::time_point now) {
  if (!ask_at_ || now < *ask_at_) return {};
  ask_at_.reset();
  asked_ = true;
  logger()->info("{} asks to trade", VISITOR_NAME);
  return {notice(ns::TRADE_ASKED)};
}

std::vector<Reply> TradeDesk::handle(const proto::QKFrame& f, const Bag& bag,
                                     const std::function<std::vector<Reply>()>& dump) {
  core::ByteReader r(f.body);
  const auto closed = [&](std::uint32_t code, std::uint32_t arg) {
    open_ = my_locked_ = my_confirmed_ = their_confirmed_ = false;
    mine_.clear();
    my_gold_ = 0;
    return std::vector<Reply>{state(), notice(code, arg)};
  };
  if (f.subop == ns::SUB_TRADE_ASK) {
    if (f.body.size() < 4 || r.u32() != VISITOR_ID) return {};
    asked_ = true;  // Sable always asks back
    return {notice(ns::TRADE_ASKED)};
  }
  if (f.subop == ns::SUB_TRADE_ANSWER) {
    if (f.body.size() < 8 || !asked_) return {};
    const std::uint32_t asker = r.u32(), verdict = r.u32();
    asked_ = false;
    if (asker != VISITOR_ID || verdict != ns::TRADE_ACCEPT) return {};
    open_ = true;
    logger()->info("the trade with {} is open", VISITOR_NAME);
    return {notice(ns::TRADE_OPENED), state()};
  }
  if (!open_) return {};
  if (f.subop == ns::SUB_TRADE_OFFER) {
    if (my_locked_ || f.body.size() < rt::OFFER_BODY) return {notice(ns::TRADE_BAD_OFFER)};
    const rt::OfferCells cells = rt::parse_offer(f.body);
    const std::vector<rt::Pair> items = rt::clean_items(cells.items);
    if (check) {
      if (const auto why = check(std::max<std::int64_t>(0, cells.gold), items)) {
        logger()->info("the offer to {} is refused: notice {}", VISITOR_NAME, *why);
        return {notice(*why), state()};
      }
    }
    mine_.clear();
    for (const auto& [slot, qty] : items) {
      const auto it = bag.find(slot);
      if (it == bag.end() || it->second.second < qty) return {notice(ns::TRADE_BAD_OFFER), state()};
      mine_.push_back({slot, it->second.first, qty});
    }
    my_gold_ = std::max<std::int64_t>(0, cells.gold);
    return {state()};
  }
  if (f.subop != ns::SUB_TRADE_ACTION || f.body.size() < 4) return {};
  switch (r.u32()) {
    case ns::TRADE_LOCK:
      my_locked_ = true;
      their_confirmed_ = true;  // Sable confirms as soon as both sides are locked
      return {state()};
    case ns::TRADE_UNLOCK:
      my_locked_ = my_confirmed_ = their_confirmed_ = false;
      return {state()};
    case ns::TRADE_CONFIRM: {
      if (!my_locked_) return {notice(ns::TRADE_NOT_LOCKED)};
      // The locked stacks are read again: one that changed ends the trade unmoved.
      for (const Staged& s : mine_) {
        const auto it = bag.find(s.slot);
        if (it == bag.end() || it->second.first != s.type || it->second.second < s.qty) {
          return closed(ns::TRADE_CANCELLED, 1);
        }
      }
      if (!settle) {
        logger()->warn("the trade with {} is confirmed with no store to settle it; nothing moves",
                       VISITOR_NAME);
        return closed(ns::TRADE_CANCELLED, 1);
      }
      std::vector<std::pair<std::int64_t, std::int64_t>> stacks;
      for (const Staged& s : mine_) stacks.emplace_back(s.slot, s.qty);
      if (const auto why = settle(my_gold_, stacks)) return closed(*why, 1);
      logger()->info("the trade with {} is settled in the store: {} stack(s) and {} gold for her offer",
                     VISITOR_NAME, mine_.size(), my_gold_);
      std::vector<Reply> out = closed(ns::TRADE_DONE, 0);
      std::ranges::move(dump(), std::back_inserter(out));
      return out;
    }
    case ns::TRADE_CANCEL:
      return closed(ns::TRADE_CANCELLED, 1);
    default:
      return {};
  }
}

}  // namespace ks2::devserver
