/*
 * Works out the season flags for a given time and remembers the word last pushed, so that play
 * gets another push only on a change.
 */
#include "tools/devserver/seasons.h"

#include "core/bytes.h"
#include "core/log.h"
#include "proto/wire.h"
#include "rules/common/seasonal.h"

namespace ks2::devserver {

namespace ns = proto;

Reply season_push(std::uint32_t word) {
  return {ns::OP_WORLD, ns::SUB_SEASON, core::ByteWriter().u32(word).take()};
}

Reply SeasonWatch::entry(double epoch) {
  told_ = rules::seasonal::flags(epoch);
  return season_push(*told_);
}

std::optional<Reply> SeasonWatch::changed(double epoch) {
  if (!told_) return std::nullopt;
  const std::uint32_t now = rules::seasonal::flags(epoch);
  if (now == *told_) return std::nullopt;
  core::log::get("ks2.devserver")->info("the season flags move from {} to {}", *told_, now);
  // Replaced only after the log line has used the old word; a repeat call with equal flags then
  // pushes nothing.
  told_ = now;
  return season_push(now);
}

}  // namespace ks2::devserver
