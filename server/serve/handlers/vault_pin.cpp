#include "server/serve/handlers/vault_pin.h"

#include <fmt/format.h>

#include <cmath>
#include <functional>
#include <string>
#include <utility>

#include "core/error.h"
#include "core/log.h"
#include "proto/messages.h"
#include "rules/bank.h"
#include "rules/chat/chat.h"
#include "server/accounts/money/bank_pin.h"
#include "server/auth/accounts.h"
#include "server/auth/guesses.h"
#include "server/auth/hasher.h"

namespace ks2::server::serve {

namespace {

namespace rb = rules::bank;
namespace sa = accounts;
using core::Json;

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.serve");
}

// The request's four words (a missing PIN's count byte reads as an empty PIN).
constexpr std::size_t MIN_BODY = 16;

// What the stored record says of the bank before a PIN is tried.
struct Held {
  bool found = false;
  bool locked = false;
  bool has_pin = false;
};

// The character, as the guard names the one who tries a Guild Bank's PIN, and its own
// Vault, the guard's target of the Vault's PIN.
std::string character_of(const Session& s, std::int64_t character) {
  return fmt::format("{} {}", s.identity, character);
}
std::string vault_of(const Session& s, std::int64_t character) {
  return "vault " + character_of(s, character);
}

// The lane of a PIN's hash for the session's account: the known one while the account has
// its turns there (auth/hasher.h, HashPool::known_turn), else the strangers', so that PINs
// a player sends over and over, each the right one, never keep the owner's log-in or
// strangers' hashes from their threads.
auth::HashPool::Lane pin_lane(const Session& s, Context& ctx) {
  return ctx.hashing.known_turn("pins " + s.identity, ctx.clock.now()) ? auth::HashPool::Lane::Known
                                                                       : auth::HashPool::Lane::Stranger;
}

// One PIN try, `check(done)` starting its derivation on the loop: the guard of the account
// store first (per bank, and per bank, the one who tries and the address), then the
// derivation off the loop, then the counts of its answer.
std::optional<std::uint32_t> tried(const Session& s, Context& ctx, const std::string& bank,
                                   const std::string& by, const std::function<void(sa::PinChecked)>& check) {
  // The guard is the account store's: a program without a log-in keeps only the counts above.
  auth::Accounts* accounts = ctx.door.accounts;
  // A PIN is tried only by a character in play, its own Vault or its guild's bank: each who
  // tries is held by the count of his own tries, never by another's, so that no member's
  // guesses slow the owner or the rest of the guild. A Guild Bank's member is counted from
  // every address together (his addresses are his to multiply, the count is his own); the
  // Vault's tries are its character's, whose owner may be at home while another who has his
  // password guesses elsewhere, so they are counted from each address.
  const auth::Guesses::Attempt attempt{.secret = auth::Guesses::Secret::Pin,
                                       .target = bank,
                                       .address = s.peer,
                                       .by = by,
                                       .known = true,
                                       .trusted = true,
                                       .anywhere = !by.empty()};
  if (accounts) {
    if (const auto wait = ctx.call([&] { return accounts->guesses().refused(attempt, ctx.clock.now()); })) {
      logger()->info("a PIN of {} from {} was not tried: too many failed PINs, {} {:.0f} s", bank, s.peer,
                     wait->locked ? "locked from the address for" : "a wait of", std::ceil(wait->seconds));
      if (wait->locked) return rb::CODE_LOCKED;
      // A wait is no lock: the player is told how long, and the bank asks for the PIN again.
      ctx.out.send(Answer{
          proto::OP_CHAT, proto::SUB_CHAT_LINE,
          rules::chat::line_body(rules::chat::SYSTEM, 0, "System", auth::Guesses::wait_text(wait->seconds))});
      return rb::CODE_NEED_PIN;
    }
  }
  // A try the guard let through holds its pair busy until it is told: one never checked
  // lets it go again.
  const auto untried = [&] {
    if (accounts) ctx.call([&] { accounts->guesses().abandoned(attempt); });
  };
  std::optional<bool> checked;
  try {
    checked = ctx.call_async<std::optional<bool>>([&](sa::PinChecked done) { check(std::move(done)); });
  } catch (...) {
    untried();
    throw;
  }
  // The hashing queue was full: no try was made, so none counts; the bank asks again.
  if (!checked) {
    untried();
    return rb::CODE_NEED_PIN;
  }
  const bool right = *checked;
  if (accounts)
    ctx.call([&] {
      if (right) {
        accounts->guesses().succeeded(attempt, ctx.clock.now());
      } else if (accounts->guesses().failed(attempt, ctx.clock.now())) {
        logger()->warn("too many failed PINs of {} from {}: locked there for {:.0f} s", bank, s.peer,
                       accounts->guesses().limits().lock);
      }
    });
  if (right) return std::nullopt;
  if (s.character) {
    const std::string identity = s.identity;
    const std::int64_t me = *s.character;
    ctx.call([&] { sa::count_pin_failure(ctx.characters, identity, me); });
  }
  return rb::CODE_WRONG_PIN;
}

}  // namespace

std::string guild_bank_key(std::int64_t guild) {
  return fmt::format("guild {}", guild);
}

std::optional<std::uint32_t> bank_pin_tried(const Session& s, Context& ctx, const std::string& bank,
                                            Json holder, std::optional<std::string> pin) {
  const std::string by = s.character ? character_of(s, *s.character) : s.identity;
  return tried(s, ctx, bank, by, [&](sa::PinChecked done) {
    sa::check_pin_async(ctx.characters.loop(), ctx.hashing, std::move(holder), std::move(pin),
                        std::move(done), pin_lane(s, ctx));
  });
}

std::optional<std::uint32_t> vault_pin_tried(const Session& s, Context& ctx, std::optional<std::string> pin) {
  if (!s.character) return rb::CODE_NOTHING;
  const std::int64_t me = *s.character;
  return tried(s, ctx, vault_of(s, me), {}, [&](sa::PinChecked done) {
    sa::check_bank_pin_async(ctx.characters, ctx.hashing, s.identity, me, std::move(pin), std::move(done),
                             pin_lane(s, ctx));
  });
}

std::optional<Json> bank_pin_made(const Session& s, Context& ctx, std::string pin) {
  return ctx.call_async<std::optional<Json>>([&](std::function<void(std::optional<Json>)> done) {
    sa::make_pin_async(ctx.characters.loop(), ctx.hashing, std::move(pin), std::move(done), pin_lane(s, ctx));
  });
}

std::optional<std::uint32_t> vault_pin(const Session& s, Context& ctx, core::ByteView body) {
  if (body.size() < MIN_BODY)
    throw core::DecodeError(
        fmt::format("a bank request of {} bytes does not read ({} at least)", body.size(), MIN_BODY));
  return vault_pin(s, ctx, rb::parse_request(body));  // its PINs are never logged
}

std::optional<std::uint32_t> vault_pin(const Session& s, Context& ctx, const rb::Request& q) {
  if (q.guild() ||
      (q.action != rb::ACTION_UNLOCK && q.action != rb::ACTION_SET_PIN && q.action != rb::ACTION_CHANGE_PIN))
    return std::nullopt;
  if (!s.character) return rb::CODE_NOTHING;
  const std::string identity = s.identity;
  const std::int64_t me = *s.character;
  auto& store = ctx.characters;
  const Held held = ctx.call([&] {
    const Json* c = store.record(identity, me);
    return c ? Held{true, sa::pin_locked(*c), rb::has_pin(*c)} : Held{};
  });
  if (!held.found) return rb::CODE_NOTHING;
  if (held.locked) {
    logger()->info("bank PIN action {} of character {}: locked", q.action, me);
    return rb::CODE_LOCKED;
  }
  const bool has_pin = held.has_pin;
  // The derivations on the hashing threads; the loop serves others meanwhile.
  const auto refused = [&](const std::string& pin) { return vault_pin_tried(s, ctx, pin); };
  const auto set = [&](const std::string& pin) {
    const bool ok = ctx.call_async<bool>([&](std::function<void(bool)> done) {
      sa::set_bank_pin_async(store, ctx.hashing, identity, me, pin, std::move(done), pin_lane(s, ctx));
    });
    return ok ? rb::CODE_PIN_SET : rb::CODE_NOTHING;
  };
  switch (q.action) {
    case rb::ACTION_UNLOCK:
      if (!has_pin) return rb::CODE_OK;
      if (q.pin.empty()) return rb::CODE_NEED_PIN;
      return refused(q.pin).value_or(rb::CODE_OK);
    case rb::ACTION_SET_PIN:
      if (has_pin) return rb::CODE_HAS_PIN;
      if (!rb::valid_pin(q.new_pin)) return rb::CODE_BAD_PIN;
      return set(q.new_pin);
    default:  // CHANGE_PIN
      if (!has_pin) return rb::CODE_NO_PIN;
      if (const auto no = refused(q.pin)) return *no;
      if (!rb::valid_pin(q.new_pin)) return rb::CODE_BAD_PIN;
      return set(q.new_pin);
  }
}

}  // namespace ks2::server::serve
