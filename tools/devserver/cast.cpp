/*
 * Builds one fixed table of actors on first use and hands out references into it. The single
 * accessors pick by position, so reordering the table changes whom they return. Each identity is
 * the SHA-256 of a fixed text and so stays the same from start to start; editing a text gives that
 * actor another identity.
 */
#include "tools/devserver/cast.h"

#include <array>
#include <string>

#include "core/crypto.h"
#include "tools/devserver/friends.h"
#include "tools/devserver/market.h"
#include "tools/devserver/visitor.h"
#include "tools/devserver/watch.h"

namespace ks2::devserver {

namespace {

// The static array is built once and lives until the program ends, which keeps the references
// valid.
const std::array<server::serve::Actor, 5>& cast() {
  static const std::array<server::serve::Actor, 5> actors{
      server::serve::Actor{core::crypto::sha256_hex("development visitor"), VISITOR_ID,
                           std::string(VISITOR_NAME), 1, 1},
      server::serve::Actor{core::crypto::sha256_hex("development stall keeper"), STALL_KEEPER_ID,
                           std::string(STALL_KEEPER_NAME), 1, 0},
      server::serve::Actor{core::crypto::sha256_hex("development bout fighter"), ADA_ID,
                           std::string(ADA_NAME), 1, 1},
      // The names the friend lists show without a script of their own: the friend and the
      // blocked one.
      server::serve::Actor{core::crypto::sha256_hex("development friend"), GUEST_ID, std::string(GUEST_NAME),
                           1, GUEST_ID % 2},
      server::serve::Actor{core::crypto::sha256_hex("development blocked one"), BLOCKED_ID,
                           std::string(BLOCKED_NAME), 1, BLOCKED_ID % 2},
  };
  return actors;
}

}  // namespace

const server::serve::Actor& sable_actor() {
  return cast()[0];
}

const server::serve::Actor& marlo_actor() {
  return cast()[1];
}

const server::serve::Actor& ada_actor() {
  return cast()[2];
}

// A view of the static table, not a copy, so callers may keep it.
std::span<const server::serve::Actor> world_cast() {
  return cast();
}

}  // namespace ks2::devserver
