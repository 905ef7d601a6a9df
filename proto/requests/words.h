// What the request codecs of plain figures share: a body of little-endian u32 words, one
// after another, written from a request's fields and read back into them. A body shorter
// than its words reads as nothing; bytes past them are not read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <tuple>

#include "core/bytes.h"

namespace ks2::proto::requests::detail {

template <std::size_t N>
core::Bytes words_body(const std::array<std::uint32_t, N>& words) {
  core::ByteWriter w;
  for (const std::uint32_t v : words) w.u32(v);
  return w.take();
}

template <std::size_t N>
std::optional<std::array<std::uint32_t, N>> read_words(core::ByteView body) {
  if (body.size() < 4 * N) return std::nullopt;
  std::array<std::uint32_t, N> words{};
  for (std::size_t i = 0; i < N; ++i) words[i] = core::load_u32(body.data() + 4 * i);
  return words;
}

// A request of N unsigned words, its fields in body order.
template <class T, std::size_t N>
std::optional<T> read_words_as(core::ByteView body) {
  const auto words = read_words<N>(body);
  if (!words) return std::nullopt;
  return std::apply([](auto... w) { return T{w...}; }, *words);
}

}  // namespace ks2::proto::requests::detail
