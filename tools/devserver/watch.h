// A practice bout the character only watches: Recruit Ada and her wolf against a sparring
// bear, played by the server on its own. The watch mark and the start come first, then the
// spectators (the character and Old Bren, who pulls a face), a first round in two segments
// (paused on the bear), a bear cub joining, and the bear falling; the end pays experience
// and gold. Each frame waits for the client's acknowledgement of the one before (a segment
// by its index), or for the wait to run out.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/bytes.h"
#include "tools/devserver/fight.h"
#include "tools/devserver/reply.h"

namespace ks2::devserver {

// The fight the guard offers to let the character watch.
inline constexpr std::uint32_t WATCH_FIGHT = 2;
inline constexpr std::uint32_t ADA_ID = 700001;
inline constexpr std::uint32_t WOLF_ID = 700101;
inline constexpr std::uint32_t BEAR_ID = 700201;
inline constexpr std::uint32_t CUB_ID = 700202;
inline constexpr std::uint32_t BREN_ID = 7001;
inline constexpr std::uint32_t BREN_FACE = 3;
inline constexpr std::uint32_t WATCH_EXP = 12;
inline constexpr std::uint32_t WATCH_GOLD = 5;

class WatchedFight {
 public:
  WatchedFight(const Figures& me, Clock::time_point now, Clock::duration wait);

  // The watch mark, the start, the spectators and Old Bren's face.
  std::vector<Reply> start();
  // An acknowledgement: the next frame when it answers the one awaited.
  std::vector<Reply> ack(core::ByteView body, Clock::time_point now);
  std::vector<Reply> tick(Clock::time_point now);
  std::optional<Clock::time_point> due() const;
  bool over() const { return beat_ >= BEATS; }

 private:
  static constexpr int BEATS = 5;
  std::vector<Reply> next(Clock::time_point now);

  Figures me_;
  Clock::duration wait_;
  Clock::time_point due_;
  int beat_ = 0;
  // The acknowledgement awaited: the round and its segment (none: the whole round).
  std::uint32_t round_ = 0;
  std::optional<std::uint32_t> segment_;
};

}  // namespace ks2::devserver
