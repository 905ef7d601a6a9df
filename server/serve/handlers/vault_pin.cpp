#include "server/serve/handlers/vault_pin.h"

#include <fmt/format.h>

#include <functional>
#include <string>
#include <utility>

#include "core/error.h"
#include "core/log.h"
#include "rules/bank.h"
#include "server/accounts/bank_pin.h"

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
  bool has_pin = false;
  bool locked = false;
};

}  // namespace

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
    return c ? Held{true, rb::has_pin(*c), sa::pin_locked(*c)} : Held{};
  });
  if (!held.found) return rb::CODE_NOTHING;
  if (held.locked) {
    logger()->info("bank PIN action {} of character {}: locked", q.action, me);
    return rb::CODE_LOCKED;
  }
  // The derivation on the hashing threads; the loop serves others meanwhile.
  const auto right = [&](const std::string& pin) {
    return ctx.call_async<bool>([&](std::function<void(bool)> done) {
      sa::check_bank_pin_async(store, ctx.hashing, identity, me, pin, std::move(done));
    });
  };
  const auto wrong = [&] {
    ctx.call([&] { sa::count_pin_failure(store, identity, me); });
    return rb::CODE_WRONG_PIN;
  };
  const auto set = [&](const std::string& pin) {
    const bool ok = ctx.call_async<bool>([&](std::function<void(bool)> done) {
      sa::set_bank_pin_async(store, ctx.hashing, identity, me, pin, std::move(done));
    });
    return ok ? rb::CODE_PIN_SET : rb::CODE_NOTHING;
  };
  switch (q.action) {
    case rb::ACTION_UNLOCK:
      if (!held.has_pin) return rb::CODE_OK;
      if (q.pin.empty()) return rb::CODE_NEED_PIN;
      return right(q.pin) ? rb::CODE_OK : wrong();
    case rb::ACTION_SET_PIN:
      if (held.has_pin) return rb::CODE_HAS_PIN;
      if (!rb::valid_pin(q.new_pin)) return rb::CODE_BAD_PIN;
      return set(q.new_pin);
    default:  // CHANGE_PIN
      if (!held.has_pin) return rb::CODE_NO_PIN;
      if (!right(q.pin)) return wrong();
      if (!rb::valid_pin(q.new_pin)) return rb::CODE_BAD_PIN;
      return set(q.new_pin);
  }
}

}  // namespace ks2::server::serve
