/*
 * Starts and lifts the mute kept in a record's "mute" object. A "since" entry that is set marks
 * the mute as running, while "offenses" outlives it and goes up with each new mute. Both functions
 * edit the store's record in place, copy it for the answer and then save.
 */
#include "server/accounts/character/mute.h"

#include "core/log.h"
#include "rules/chat/chat.h"
#include "rules/chat/mute.h"

namespace ks2::server::accounts {

namespace {

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.accounts");
}

// Replaces the first occurrence of the slot only; a text without the slot comes back unchanged.
std::string fill(std::string_view text, std::string_view slot, std::string_view value) {
  std::string out(text);
  if (const std::size_t at = out.find(slot); at != std::string::npos) out.replace(at, slot.size(), value);
  return out;
}

Json mute_copy(const Json& c) {
  const Json* m = field(c, "mute");
  return m && m->is_object() ? *m : Json::object();
}

}  // namespace

std::optional<Json> mute_character(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                                   std::string_view reason) {
  Json* c = store.record(identity_hex, char_id);
  if (!c) return std::nullopt;
  Json mute = mute_copy(*c);
  // A second mute while one is running returns here, so the count, the start time and the reason
  // all stay as they were.
  if (const Json* since = field(mute, "since"); since && core::truthy(*since)) return *c;
  const Json* had = field(mute, "offenses");
  // A missing or unreadable count is taken as 0, which makes this offense 1; a stored 2 becomes 3.
  const std::int64_t offenses = (had && core::truthy(*had) ? integer_of(*had).value_or(0) : 0) + 1;
  mute["offenses"] = offenses;
  mute["since"] = store.now();
  mute["reason"] = std::string(reason);
  (*c)["mute"] = std::move(mute);
  Json out = *c;
  store.save(identity_hex);
  logger()->info("mute: char={} muted ({}), offense {}", char_id, log_safe(reason), offenses);
  return out;
}

Outcome unmute_character(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                         bool by_gm) {
  Json* c = store.record(identity_hex, char_id);
  if (!c) return {};
  const rules::chat::MuteState state = rules::chat::mute_state(*c, store.now());
  if (!state.muted) return {*c, std::string(rules::chat::UNMUTE_NOT_MUTED)};
  std::int64_t fee = 0;
  if (!by_gm) {
    // Gold is taken only after the game master, wait and fee checks have passed. A purse equal to
    // the fee is enough: 500 gold against a fee of 500 leaves 0. With by_gm the fee stays 0.
    if (state.gm_only) return {*c, std::string(rules::chat::UNMUTE_GM_ONLY)};
    if (state.wait_left > 0)
      return {*c, fill(rules::chat::UNMUTE_WAIT, "{left}",
                       rules::chat::wait_label(static_cast<double>(state.wait_left)))};
    fee = state.fee;
    const std::int64_t purse = int_field(*c, "gold");
    if (purse < fee) return {*c, fill(rules::chat::UNMUTE_FEE, "{fee}", grouped(fee))};
    (*c)["gold"] = purse - fee;
  }
  Json mute = mute_copy(*c);
  // Only the running part is removed; the offenses stay, so the next mute counts on from them.
  mute.erase("since");
  mute.erase("reason");
  (*c)["mute"] = mute;
  Json out = *c;
  store.save(identity_hex);
  const Json* offenses = field(mute, "offenses");
  core::log::audit(logger())->info("unmute: char={} unmuted{} (offenses {})", char_id,
                                   by_gm ? std::string(" by a GM") : " for " + std::to_string(fee) + " gold",
                                   offenses ? integer_of(*offenses).value_or(0) : 0);
  return {std::move(out), std::nullopt};
}

}  // namespace ks2::server::accounts
