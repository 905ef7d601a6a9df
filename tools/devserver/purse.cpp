#include "tools/devserver/purse.h"

#include <algorithm>
#include <limits>

#include "core/bytes.h"
#include "core/json.h"
#include "core/log.h"
#include "proto/wire.h"
#include "rules/quests/wire.h"

namespace ks2::devserver {

namespace {

namespace ns = proto;

constexpr std::uint32_t END_VICTORY = 1;
constexpr std::size_t END_GOLD_AT = 56;  // behind the character's and the pet's blocks

auto logger() {
  return core::log::get("ks2.devserver");
}

// The gold a won fight's end pays; nothing for another frame or another end.
std::optional<std::uint32_t> won_purse(const Reply& r) {
  if (r.opcode != ns::OP_ACTION || r.subop != ns::SUB_FIGHT_END || r.body.size() < END_GOLD_AT + 4) {
    return std::nullopt;
  }
  if (core::load_u32(r.body.data()) != END_VICTORY) return std::nullopt;
  return core::load_u32(r.body.data() + END_GOLD_AT);
}

}  // namespace

Reply gold_push(std::int64_t gold) {
  const auto held = static_cast<std::uint32_t>(
      std::clamp<std::int64_t>(gold, 0, std::numeric_limits<std::uint32_t>::max()));
  return {ns::OP_VITALS, ns::SUB_VITALS_GOLD, core::ByteWriter().u32(held).take()};
}

Reply Purse::figure() const {
  return gold_push(gold_);
}

void Purse::after_fight(std::vector<Reply>& out, std::uint32_t level) {
  std::optional<std::uint32_t> purse;
  for (const Reply& r : out) {
    if (auto g = won_purse(r)) purse = g;
  }
  if (!purse) return;
  const std::int64_t sum = std::max<std::int64_t>(gold_, 0) + *purse + DRILL_GOLD;
  gold_ = std::min<std::int64_t>(sum, std::numeric_limits<std::uint32_t>::max());
  out.push_back(figure());
  const core::Json granted{{"exp", DRILL_EXP}, {"gold", DRILL_GOLD}, {"levels", 0}, {"level", level}};
  out.push_back({ns::OP_QUEST, ns::SUB_QUEST_REWARD, rules::quests::reward_body(DRILL_QUEST, granted)});
  logger()->info("the won fight pays {} gold and the drill's {}; the purse holds {}", *purse, DRILL_GOLD,
                 gold_);
}

}  // namespace ks2::devserver
