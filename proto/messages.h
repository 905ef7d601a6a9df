// The table of the protocol's messages (proto/messages.def): every operation and every
// (operation, sub-operation) pair, with its name, its direction and its shortest body.
// The OP_ and SUB_ constants are made from the same rows.
//
// A sub-operation number means something only together with its operation (0x0E is the
// character creation under 0x03, the shop stock under 0x07 and the token request under
// 0x10): a receiver always tests the pair, and the table is keyed by the pair.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace ks2::proto {

#define KS2_OPERATION(name, number) inline constexpr std::uint16_t name = number;
#define KS2_MESSAGE(op, name, sub, direction, min, words)
#include "core/seam.h"
#include "proto/messages.def"
#undef KS2_OPERATION
#undef KS2_MESSAGE

#define KS2_OPERATION(name, number)
#define KS2_MESSAGE(op, name, sub, direction, min, words) inline constexpr std::uint16_t name = sub;
#include "proto/messages.def"
#undef KS2_OPERATION
#undef KS2_MESSAGE

// Who sends a message: the client (a request), the server (a push), or both (one number
// for the ask and its answer).
enum class Direction : std::uint8_t { REQUEST, PUSH, BOTH };

struct Operation {
  std::uint16_t op;
  std::string_view name;  // "OP_WORLD"
};

struct Message {
  std::uint16_t op;
  std::uint16_t sub;
  std::string_view name;  // the constant's name, "SUB_AUTH_TOKEN_ISSUE"
  Direction direction;
  // The shortest body a reader of the message takes; 0 where the readers take any body.
  std::uint16_t min_body;
  // The message as the logs name it ("purchase"); "" where they name it by `name`.
  std::string_view words;
};

// Every operation and every message, in the order of proto/messages.def.
KS2_TEST_SEAM std::span<const Operation> operations();
KS2_TEST_SEAM std::span<const Message> messages();

// The row of the pair, or null when the protocol has no such message.
const Message* find_message(std::uint16_t op, std::uint16_t sub) noexcept;
// The operation's name, or "" when the protocol has no such operation.
std::string_view operation_name(std::uint16_t op) noexcept;
// The pair's name ("SUB_FIGHT_END"), or "" when the protocol has no such message.
std::string_view message_name(std::uint16_t op, std::uint16_t sub) noexcept;
// The pair as the logs name it: its words ("fight end"), else its name, else "" when the
// protocol has no such message.
std::string_view message_words(std::uint16_t op, std::uint16_t sub) noexcept;
// "0x0c/0x24 SUB_FIGHT_END", or "0x0c/0x99" for a pair the table does not hold: the
// pair as the logs write it.
std::string describe_pair(std::uint16_t op, std::uint16_t sub);

}  // namespace ks2::proto
