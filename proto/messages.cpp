/*
 * Expands proto/messages.def into two constant tables and answers lookups over them. The tables
 * keep the order of the .def rows, while a separate index of row numbers, sorted by pair at
 * compile time, serves the binary search in find_message. Two static_asserts stop the build on a
 * repeated pair or on a message whose operation has no row. The message name functions all go
 * through find_message, and the pointers and views handed out refer to static data, so they stay
 * valid for the whole run.
 */
#include "proto/messages.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

namespace ks2::proto {

namespace {

constexpr Operation OPERATIONS[] = {
#define KS2_OPERATION(name, number) {number, #name},
#define KS2_MESSAGE(op, name, sub, direction, min, words)
#include "proto/messages.def"
#undef KS2_OPERATION
#undef KS2_MESSAGE
};

constexpr Message MESSAGES[] = {
#define KS2_OPERATION(name, number)
#define KS2_MESSAGE(op, name, sub, direction, min, words) {op, sub, #name, Direction::direction, min, words},
#include "proto/messages.def"
#undef KS2_OPERATION
#undef KS2_MESSAGE
};

constexpr std::size_t COUNT = std::size(MESSAGES);

// The operation fills the high 16 bits, so keys order by operation first and sub-operation second:
// 0x0C/0x24 gives 0x000C0024.
constexpr std::uint32_t key_of(std::uint16_t op, std::uint16_t sub) {
  return (std::uint32_t{op} << 16) | sub;
}

// The rows' places ordered by pair, for the lookup.
constexpr std::array<std::uint16_t, COUNT> by_pair() {
  std::array<std::uint16_t, COUNT> order{};
  for (std::size_t i = 0; i < COUNT; ++i) order[i] = static_cast<std::uint16_t>(i);
  std::sort(order.begin(), order.end(), [](std::uint16_t a, std::uint16_t b) {
    return key_of(MESSAGES[a].op, MESSAGES[a].sub) < key_of(MESSAGES[b].op, MESSAGES[b].sub);
  });
  return order;
}
constexpr std::array<std::uint16_t, COUNT> BY_PAIR = by_pair();

// Equal keys become neighbours once sorted, so comparing each row with the one before it finds any
// repeat.
constexpr bool pairs_unique() {
  for (std::size_t i = 1; i < COUNT; ++i) {
    const Message& a = MESSAGES[BY_PAIR[i - 1]];
    const Message& b = MESSAGES[BY_PAIR[i]];
    if (key_of(a.op, a.sub) == key_of(b.op, b.sub)) return false;
  }
  return true;
}
static_assert(pairs_unique(), "proto/messages.def names one (operation, sub-operation) pair twice");

constexpr bool operations_known() {
  for (const Message& m : MESSAGES) {
    if (std::none_of(std::begin(OPERATIONS), std::end(OPERATIONS),
                     [&](const Operation& o) { return o.op == m.op; }))
      return false;
  }
  return true;
}
static_assert(operations_known());

}  // namespace

std::span<const Operation> operations() {
  return OPERATIONS;
}

std::span<const Message> messages() {
  return MESSAGES;
}

const Message* find_message(std::uint16_t op, std::uint16_t sub) noexcept {
  const std::uint32_t key = key_of(op, sub);
  const auto it = std::lower_bound(
      BY_PAIR.begin(), BY_PAIR.end(), key,
      [](std::uint16_t row, std::uint32_t k) { return key_of(MESSAGES[row].op, MESSAGES[row].sub) < k; });
  // The search stops at the first key not below the wanted one, so an absent pair lands on the end
  // or on a larger key; both cases must give null.
  if (it == BY_PAIR.end()) return nullptr;
  const Message& m = MESSAGES[*it];
  return key_of(m.op, m.sub) == key ? &m : nullptr;
}

std::string_view operation_name(std::uint16_t op) noexcept {
  for (const Operation& o : OPERATIONS) {
    if (o.op == op) return o.name;
  }
  return {};
}

std::string_view message_name(std::uint16_t op, std::uint16_t sub) noexcept {
  const Message* m = find_message(op, sub);
  return m ? m->name : std::string_view();
}

std::string_view message_words(std::uint16_t op, std::uint16_t sub) noexcept {
  const Message* m = find_message(op, sub);
  if (!m) return {};
  return m->words.empty() ? m->name : m->words;
}

std::string describe_pair(std::uint16_t op, std::uint16_t sub) {
  const std::string_view name = message_name(op, sub);
  // An empty name marks a pair without a row, which is then written as numbers alone.
  if (name.empty()) return fmt::format("0x{:02x}/0x{:02x}", op, sub);
  return fmt::format("0x{:02x}/0x{:02x} {}", op, sub, name);
}

}  // namespace ks2::proto
