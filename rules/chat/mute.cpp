/*
 * Works out a character's mute from its JSON record and converts the result to and from a fixed
 * binary body. mute_state reads the offense count and the start time, asks mute_terms for the wait
 * and fee, and derives the seconds left. mute_terms multiplies the wait by a factor that
 * mute_wait_scale reads from the environment once and keeps until reload_mute_wait_scale clears
 * it. mute_state_body and parse_mute_state share one field order and have to change together.
 */
#include "rules/chat/mute.h"

#include <fmt/format.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <mutex>

#include "core/arith.h"
#include "core/bytes.h"
#include "core/error.h"
#include "core/log.h"
#include "rules/common/table_value.h"

namespace ks2::rules::chat {

namespace {

// Guards the optional in scale_ref, where empty means that the environment has not been read yet.
std::mutex g_scale_mutex;
std::optional<double>& scale_ref() {
  static std::optional<double> scale;
  return scale;
}

// The factor of a set KS2_MUTE_WAIT_SCALE text, or nothing when it cannot be used.
std::optional<double> scale_of(const std::string& text) {
  const std::optional<double> d = table_value::real_text(text);
  // The negated comparison also refuses NaN, which a plain "below 0" test would let through.
  if (!d || !(*d >= 0.0) || *d > MUTE_WAIT_SCALE_MAX) return std::nullopt;
  return *d;
}

std::string scale_problem_line(const std::string& text) {
  return fmt::format("KS2_MUTE_WAIT_SCALE must be a finite number from 0 to 1000, not '{}'", text);
}

// The factor from the environment; a value that cannot be used is logged and 1 used.
double read_scale() {
  const char* v = std::getenv("KS2_MUTE_WAIT_SCALE");
  if (v == nullptr || *v == '\0') return 1.0;
  const std::string text(v);
  const std::optional<double> d = scale_of(text);
  if (!d) {
    core::log::get("ks2.rules.chat")->warn("{}; the waits are unscaled", scale_problem_line(text));
    return 1.0;
  }
  return *d;
}

double now_seconds() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

// A JSON number or boolean as a double; nothing for null, text or anything else.
std::optional<double> number_of(const core::Json& v) {
  if (v.is_string()) return std::nullopt;
  return table_value::real(v, {.booleans = true});
}

}  // namespace

// Reads the environment afresh and neither uses nor fills the cached factor, so it can run before
// or after mute_wait_scale.
std::optional<std::string> mute_wait_scale_problem() {
  const char* v = std::getenv("KS2_MUTE_WAIT_SCALE");
  if (v == nullptr || *v == '\0') return std::nullopt;
  const std::string text(v);
  if (scale_of(text)) return std::nullopt;
  return scale_problem_line(text);
}

double mute_wait_scale() {
  // Held across the read, so threads that arrive together on the first call cause one read and at
  // most one warning.
  std::lock_guard lock(g_scale_mutex);
  auto& s = scale_ref();
  if (!s) s = read_scale();
  return *s;
}

void reload_mute_wait_scale() {
  std::lock_guard lock(g_scale_mutex);
  scale_ref().reset();
}

std::optional<MuteTerm> mute_terms(double offense) {
  // Positive infinity becomes a number far past the table and so gives nothing; NaN and negative
  // infinity become the first offense. An offense of 2.9 is cut to 2.
  double whole = std::isfinite(offense) ? std::trunc(offense) : (offense > 0 ? 1e18 : 1.0);
  if (whole < 1) whole = 1;
  // Has to come before the cast and the index below, which rely on a value from 1 to the table's
  // size.
  if (whole > static_cast<double>(MUTE_TERMS.size())) return std::nullopt;
  const MuteTerm& row = MUTE_TERMS[static_cast<std::size_t>(whole) - 1];
  // Only the wait is scaled, never the fee: offense 2 with a factor of 0.5 waits 1800 seconds and
  // still costs 500000.
  double wait = core::round_half_even(static_cast<double>(row.wait) * mute_wait_scale());
  return MuteTerm{static_cast<std::int64_t>(wait), row.fee};
}

MuteState mute_state(const core::Json& character, std::optional<double> now) {
  MuteState s;
  const core::Json* entry = nullptr;
  if (character.is_object()) {
    auto it = character.find("mute");
    if (it != character.end() && it->is_object()) entry = &*it;
  }
  if (entry == nullptr) return s;
  if (auto it = entry->find("offenses"); it != entry->end()) {
    if (auto n = number_of(*it)) s.offenses = core::trunc_to<std::int64_t>(*n);
  }
  std::optional<double> since;
  if (auto it = entry->find("since"); it != entry->end()) since = number_of(*it);
  // A missing, unusable or zero start time means not muted. The offense count read above is still
  // returned, so past offenses stay visible.
  if (!since || *since == 0.0) return s;
  s.muted = true;
  double t = now ? *now : now_seconds();
  auto terms = mute_terms(static_cast<double>(s.offenses));
  if (!terms) {
    // Past the table the wait and fee stay 0, so a caller has to look at this flag before reading
    // them as a mute that is free to lift.
    s.gm_only = true;
    return s;
  }
  double left = core::round_half_even(*since + static_cast<double>(terms->wait) - t);
  // With a start of 1000, a wait of 600 and a time of 1250.4, 349.6 rounds to 350 seconds left.
  // Once the wait is over this stays at 0 and muted stays true: time alone does not end the mute
  // here.
  s.wait_left = left < 0 ? 0 : core::trunc_to<std::int64_t>(left);
  s.fee = terms->fee;
  return s;
}

core::Bytes mute_state_body(const MuteState& state) {
  core::ByteWriter w;
  w.u32(state.muted ? 1 : 0);
  w.u32(core::checked_u32(state.offenses, "offenses"));
  w.u32(core::checked_u32(state.wait_left, "wait_left"));
  w.u32(core::checked_u32(state.fee, "fee"));
  w.u32(state.gm_only ? 1 : 0);
  return w.take();
}

std::optional<MuteState> parse_mute_state(core::ByteView body) {
  // The loads below reach byte 19. A longer body is accepted and its extra bytes are ignored.
  if (body.size() < 20) return std::nullopt;
  MuteState s;
  s.muted = core::load_u32(body.data()) != 0;
  s.offenses = core::load_u32(body.data() + 4);
  s.wait_left = core::load_u32(body.data() + 8);
  s.fee = core::load_u32(body.data() + 12);
  s.gm_only = core::load_u32(body.data() + 16) != 0;
  return s;
}

std::string wait_label(double seconds) {
  std::int64_t s = 0;
  if (std::isfinite(seconds) && seconds > 0) {
    // A double near or above 2^63 does not fit the integer, so the cast is used only below this
    // bound.
    s = seconds >= 9.0e18 ? std::numeric_limits<std::int64_t>::max()
                          : static_cast<std::int64_t>(std::trunc(seconds));
  }
  struct Unit {
    std::int64_t length;
    const char* word;
  };
  // Longest first, because the loop stops at the first unit that fits.
  constexpr Unit units[] = {{86400, "day"}, {3600, "hour"}, {60, "minute"}};
  std::int64_t number = s;
  const char* word = "second";
  for (const auto& u : units) {
    if (s >= u.length) {
      // A part unit counts as a whole one, so the label never promises too short a wait: 3601
      // seconds reads "2 hours", and 86399 reads "24 hours" because the unit is chosen before
      // rounding.
      number = s / u.length + (s % u.length != 0 ? 1 : 0);
      word = u.word;
      break;
    }
  }
  std::string out = std::to_string(number) + " " + word;
  if (number != 1) out += "s";
  return out;
}

}  // namespace ks2::rules::chat
