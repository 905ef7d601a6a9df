#include "server/serve/handlers/vault_pin.h"

#include <fmt/format.h>

#include <functional>
#include <string>
#include <utility>

#include "core/error.h"
#include "core/log.h"
#include "rules/bank.h"
#include "server/accounts/bank_pin.h"
#include "server/auth/accounts.h"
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

// What the stored record says of the bank before a PIN is tried: a copy of its vault.
struct Held {
  bool found = false;
  bool locked = false;
  Json holder = Json::object();
};

}  // namespace

std::optional<std::uint32_t> bank_pin_tried(const Session& s, Context& ctx, Json holder,
                                            std::optional<std::string> pin) {
  // The guard is the account store's: a program without a log-in keeps only the counts above.
  auth::Accounts* accounts = ctx.door.accounts;
  constexpr auto PIN = auth::Guesses::Secret::Pin;
  const std::string who = s.account ? std::to_string(*s.account) : s.identity;
  if (accounts) {
    if (const auto left =
            ctx.call([&] { return accounts->guesses().locked(PIN, who, s.peer, ctx.clock.now()); })) {
      logger()->info(
          "a PIN of account {} from {} was not tried: too many failed PINs, {:.0f} s of the lock left", who,
          s.peer, *left);
      return rb::CODE_LOCKED;
    }
  }
  const bool right = ctx.call_async<bool>([&](std::function<void(bool)> done) {
    auto& loop = ctx.characters.loop();
    ctx.hashing.submit([&loop, holder = std::move(holder), pin = std::move(pin), done = std::move(done)] {
      const bool ok = rb::check_pin(holder, pin);
      loop.post([ok, done] { done(ok); });
    });
  });
  if (accounts)
    ctx.call([&] {
      if (right) {
        accounts->guesses().succeeded(PIN, who, s.peer, ctx.clock.now());
      } else if (accounts->guesses().failed(PIN, who, s.peer, ctx.clock.now())) {
        logger()->warn("too many failed PINs on account {} or from {}: locked for {:.0f} s", who, s.peer,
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

std::optional<Json> bank_pin_made(Context& ctx, std::string pin) {
  if (!rb::valid_pin(pin)) return std::nullopt;
  return ctx.call_async<Json>([&](std::function<void(Json)> done) {
    auto& loop = ctx.characters.loop();
    ctx.hashing.submit([&loop, pin = std::move(pin), done = std::move(done)] {
      Json record = rb::make_pin(pin);
      loop.post([record = std::move(record), done] { done(record); });
    });
  });
}

std::optional<std::uint32_t> vault_pin(const Session& s, Context& ctx, core::ByteView body) {
  if (body.size() < MIN_BODY)
    throw core::DecodeError(
        fmt::format("a bank request of {} bytes does not read ({} at least)", body.size(), MIN_BODY));
  const rb::Request q = rb::parse_request(body);  // its PINs are never logged
  if (q.guild() ||
      (q.action != rb::ACTION_UNLOCK && q.action != rb::ACTION_SET_PIN && q.action != rb::ACTION_CHANGE_PIN))
    return std::nullopt;
  if (!s.character) return rb::CODE_NOTHING;
  const std::string identity = s.identity;
  const std::int64_t me = *s.character;
  auto& store = ctx.characters;
  const Held held = ctx.call([&] {
    const Json* c = store.record(identity, me);
    if (!c) return Held{};
    Held out{true, sa::pin_locked(*c)};
    if (c->contains("bank")) out.holder["bank"] = c->at("bank");
    return out;
  });
  if (!held.found) return rb::CODE_NOTHING;
  if (held.locked) {
    logger()->info("bank PIN action {} of character {}: locked", q.action, me);
    return rb::CODE_LOCKED;
  }
  const bool has_pin = rb::has_pin(held.holder);
  // The derivations on the hashing threads; the loop serves others meanwhile.
  const auto refused = [&](const std::string& pin) { return bank_pin_tried(s, ctx, held.holder, pin); };
  const auto set = [&](const std::string& pin) {
    const std::optional<Json> record = bank_pin_made(ctx, pin);
    const bool ok = record && ctx.call([&] { return sa::set_bank_pin(store, identity, me, *record); });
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
