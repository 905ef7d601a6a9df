// The client's version and the oldest version the game server admits: the protocol's
// (proto/version.h), which the log-in carries, under the client's names.
#pragma once

#include "proto/version.h"

namespace ks2::client::version {

using proto::version::MIN_SUPPORTED;
using proto::version::parse;
using proto::version::supported;
using proto::version::VERSION;

}  // namespace ks2::client::version
