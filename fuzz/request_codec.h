// What the request codecs' targets check of one reader over arbitrary bytes: it reads
// nothing exactly when the body is shorter than its size, and what it reads writes again
// into a body that reads the same.
#pragma once

#include <cstddef>
#include <optional>

#include "core/bytes.h"
#include "fuzz/check.h"

template <class T>
void check_codec(ks2::core::ByteView body, std::size_t size, std::optional<T> (*read)(ks2::core::ByteView),
                 ks2::core::Bytes (*write)(const T&)) {
  const std::optional<T> q = read(body);
  check(!q == (body.size() < size));
  if (q) check(read(ks2::core::ByteView(write(*q))) == q);
}
