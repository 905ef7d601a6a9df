// The one way what a peer sent reaches the log: a server's notice, refusal or name, a file
// it served, the bytes of a frame it got wrong. Every text such a line formats is written
// escaped (log.h: escaped), so that a peer can neither forge a line of its own nor drive a
// terminal; no line passes LINE_BYTES (log.h: a longer one is cut), and the lines of one
// site or kind are paced (paced.h) under its key: at most PACED_LINES and PACED_BYTES a
// minute, the rest counted and told by the next line let through (or at the stop), so that no
// flood of them, of many lines or of long ones, pushes the earlier lines out of the log and
// its rotations.
//
//   static core::log::PeerLog log("ks2.world.talk", "talk notices");
//   log.info("talk notice: {}", line);  // line escaped, cut at 2 KiB; 40 lines, 16 KiB a minute
//
// Numbers and the like are formatted as they are; every argument that reads as a text (a
// std::string, a string_view, a C string: names, e.what(), a path's string()) is escaped.
#pragma once

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "core/log.h"
#include "core/paced.h"
#include "core/seam.h"

namespace ks2::core::log {

// A text from outside as a log line writes it: escaped.
struct Peer {
  std::string_view text;
};

// What an argument of a PeerLog line is formatted as: a text escaped (it lives as long as
// the line's call), anything else a copy of it (numbers, ids).
template <typename T>
auto for_peer_line(T&& value) {
  if constexpr (std::is_convertible_v<T&&, std::string_view>) {
    return Peer{std::string_view(value)};
  } else {
    return std::remove_cvref_t<T>(std::forward<T>(value));
  }
}
template <typename T>
using peer_arg_t = decltype(for_peer_line(std::declval<T>()));

class PeerLog {
 public:
  // Lines of the logger `logger` ("ks2.<module>"), paced under `key`, which names them in
  // the count of those held back ("talk notices": "(12 more line(s) of talk notices held
  // back since the last)").
  PeerLog(const std::string& logger, std::string key);

  template <typename... A>
  void log(spdlog::level::level_enum level, fmt::format_string<peer_arg_t<A>...> f, A&&... a) const {
    write(level, f, std::forward<A>(a)...);
  }
  template <typename... A>
  void debug(fmt::format_string<peer_arg_t<A>...> f, A&&... a) const {
    write(spdlog::level::debug, f, std::forward<A>(a)...);
  }
  template <typename... A>
  void info(fmt::format_string<peer_arg_t<A>...> f, A&&... a) const {
    write(spdlog::level::info, f, std::forward<A>(a)...);
  }
  template <typename... A>
  void warn(fmt::format_string<peer_arg_t<A>...> f, A&&... a) const {
    write(spdlog::level::warn, f, std::forward<A>(a)...);
  }
  template <typename... A>
  void error(fmt::format_string<peer_arg_t<A>...> f, A&&... a) const {
    write(spdlog::level::err, f, std::forward<A>(a)...);
  }

  // The moment a line counts at; the steady clock's now unless a test set another clock.
  static Paced::Clock::time_point now();

 private:
  template <typename... A>
  void write(spdlog::level::level_enum level, fmt::format_string<peer_arg_t<A>...> f, A&&... a) const {
    if (!logger_->should_log(level)) return;  // nothing below the level is counted
    const Paced scope(Paced::Mark{key_, now(), false});
    logger_->log(level, f, for_peer_line(std::forward<A>(a))...);
  }

  std::shared_ptr<spdlog::logger> logger_;
  std::string key_;
};

// The clock every PeerLog's lines count by, for a test that moves time on; nothing: the
// steady clock.
KS2_TEST_SEAM void set_peer_clock(std::function<Paced::Clock::time_point()> clock);

// On: every line any logger writes (but the audit lines, which are the program's own) has
// its control characters, Unicode line separators and bidirectional controls written as
// escaped() writes them, backslashes left as they are: a program whose lines are all of a
// peer's making or its own (the client) cannot have a line forged even by a text that
// reached a plain logger. What a PeerLog wrote already holds none. Whether on or off, a line
// longer than LINE_BYTES is cut (log.h), after the escaping. Off at the start.
void escape_every_line(bool on);

// On: every line any logger writes outside a `Paced` scope (but the audit lines) is paced as
// a PeerLog's are, under the shape of its call: its logger's name and its first words with
// the digits left out. A program whose every line a peer can set off (the client, each of
// whose lines a server's frame can bring about) so keeps no flood of one site's lines, even
// one of its own words or of a text that reached a plain logger; all of them together count
// among the players' lines (paced.h). The count held back is told by the site's next line
// let through, or at the stop (tell_held). Off at the start.
void pace_every_line(bool on);

// Sets the bytes a minute that every player's lines together, and every stranger's, may
// write (STRANGERS_BYTES at the start). A program that talks to one peer only (the client)
// sets it lower, so that its log files hold an hour of that peer's flood.
void pace_together_bytes(std::uint64_t bytes);

}  // namespace ks2::core::log

template <>
struct fmt::formatter<ks2::core::log::Peer> : fmt::formatter<std::string_view> {
  template <typename FormatContext>
  auto format(const ks2::core::log::Peer& p, FormatContext& ctx) const {
    return fmt::formatter<std::string_view>::format(ks2::core::log::escaped(p.text), ctx);
  }
};
