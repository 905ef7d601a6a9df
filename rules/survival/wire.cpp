/*
 * Writes and reads the bodies of the Survival request and state, and words the notices players
 * see. Writer and reader of a body must keep the same field order. Writers throw for a figure that
 * does not fit a u32, while readers return nothing for a body that is too short. The figures come
 * from the run rules.
 */
#include "rules/survival/wire.h"

#include "core/error.h"
#include "core/text.h"
#include "rules/announcements.h"
#include "rules/rumors/rumors.h"

namespace ks2::rules::survival {

namespace {

std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ", ";
    out += names[i];
  }
  return out;
}

}  // namespace

// Codes without an entry in CODE_LINES, such as CODE_OK, CODE_CLAIMED and CODE_GATE, give nothing,
// so a caller must cope with a code that has no notice.
std::optional<std::string_view> code_line(std::uint32_t code) {
  for (const auto& [c, text] : CODE_LINES) {
    if (c == code) return text;
  }
  return std::nullopt;
}

core::Bytes request_body(std::int64_t action, std::int64_t npc_id) {
  core::ByteWriter w;
  w.u32(core::checked_u32(action, "action")).u32(core::checked_u32(npc_id, "npc id"));
  return w.take();
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> parse_request(core::ByteView body) {
  if (body.size() < 4) return std::nullopt;
  const std::uint32_t action = core::load_u32(body.data());
  // A body of 4 to 7 bytes still carries an action. The second word is loaded only when all 8
  // bytes are there, since the load would otherwise run past the end.
  const std::uint32_t npc = body.size() >= REQUEST_SIZE ? core::load_u32(body.data() + 4) : 0;
  return std::pair{action, npc};
}

core::Bytes state_body(const std::optional<Run>& run, std::int64_t flags, std::int64_t code) {
  // Without a run these stay 0, yet flags and code are still written, so a result can be told
  // where no run exists.
  std::int64_t start = 0, won = 0, bank = 0, next_bank = 0;
  if (run) {
    start = run->start;
    won = run->won;
    const std::int64_t next = next_round(run);
    bank = run_bank(run, won);
    // Past round 30 there is nothing further to win, so 0 is sent instead of the ladder's last
    // entry again.
    next_bank = next <= LAST_ROUND ? run_bank(run, next) : 0;
  }
  core::ByteWriter w;
  // The rules allow a bank up to BANK_MAX, but the field ends at 4294967295: 5000000000 throws
  // here instead of wrapping to 705032704.
  w.u32(core::checked_u32(start, "start"))
      .u32(core::checked_u32(won, "won"))
      .u32(core::checked_u32(bank, "bank"))
      .u32(core::checked_u32(next_bank, "next bank"))
      .u32(core::checked_u32(flags, "flags"))
      .u32(core::checked_u32(code, "code"));
  return w.take();
}

std::optional<State> parse_state(core::ByteView body) {
  if (body.size() < STATE_SIZE) return std::nullopt;
  core::ByteReader r(body);
  State s;
  s.start = r.u32();
  s.won = r.u32();
  s.bank = r.u32();
  s.next_bank = r.u32();
  s.flags = r.u32();
  s.code = r.u32();
  return s;
}

std::string junior_line(const std::vector<std::string>& names) {
  return joined(names) + " must first stand through the Survival Test in " + std::string(JUNIOR_TOWN) +
         " to the last wave.";
}

std::string level_line(const std::vector<std::string>& names) {
  return joined(names) + " must be level " + std::to_string(MIN_LEVEL) + " to take the Survival Test.";
}

std::string runs_line(const std::vector<std::string>& names, std::string_view kind) {
  // Any kind but "ultimate" and "low", "junior" included, gets the plain name.
  const std::string_view test = kind == "ultimate" ? "the Ultimate Survival Test"
                                : kind == "low"    ? "the Senior Survival Test"
                                                   : "the Survival Test";
  return joined(names) + " cannot take " + std::string(test) + " again today.";
}

std::string pc_line(const std::vector<std::string>& names) {
  return joined(names) + " cannot take the Survival Test again today: a PC may start " +
         std::to_string(PC_DAILY_RUNS()) + " runs a day.";
}

std::string short_line(std::int64_t cost) {
  return "Claiming this purse costs " + std::to_string(cost) +
         " Reputation and you have less. You receive nothing from this claim.";
}

std::string challenge_line(std::string_view name, std::int64_t n) {
  return announcements::line("survival_challenge",
                             {{"name", std::string(name)}, {"round", std::to_string(n)}});
}

std::string win_line(std::string_view name, std::int64_t n, std::int64_t gold) {
  return announcements::line(
      "survival_win",
      {{"name", std::string(name)}, {"round", std::to_string(n)}, {"gold", core::text::grouped(gold)}});
}

std::string rumor_line(std::string_view name) {
  return rumors::came_line(rumors::SURVIVAL_RUMOR, name);
}

}  // namespace ks2::rules::survival
