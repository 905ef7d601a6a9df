// A request's body read by its codec (proto/requests, or the rules module's wire that owns
// the body), for a row: its handler's reading, or the row's reader.
//
// A row's shortest body is at least its codec's size, so every body the router lets through
// reads. One that does not all the same is refused with the row's refusal: the handler's
// reading throws core::DecodeError, the reader reads nothing, and the router answers either
// as a request that could not be served.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "core/bytes.h"
#include "core/error.h"
#include "proto/messages.h"
#include "server/serve/router.h"

namespace ks2::server::serve {

template <class T>
T read_body(std::optional<T> (*read)(core::ByteView), const proto::QKFrame& f) {
  std::optional<T> q = read(f.body);
  if (!q) {
    throw core::DecodeError(proto::describe_pair(f.opcode, f.subop) + " of " + std::to_string(f.body.size()) +
                            " bytes does not read");
  }
  return std::move(*q);
}

// A row's reader: what the codec reads, put in for the row's serve (`asked<T>`); nothing read
// for a body that does not read.
template <auto Read>
Request read_request(core::ByteView body) {
  auto q = Read(body);
  if (!q) return {};
  return read_as(std::move(*q));
}

}  // namespace ks2::server::serve
