// The guild information request's reader (proto/requests/guild.h) over arbitrary bytes: it
// never throws, reads nothing under its word, and what it reads writes again into a body
// that reads the same.
#include <cstdint>

#include "core/bytes.h"
#include "fuzz/check.h"
#include "proto/requests/guild.h"

using namespace ks2;
namespace rq = proto::requests;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const core::ByteView body(data, size);
  const auto info = rq::read_guild_info(body);
  check(!info == (size < rq::GUILD_INFO_BODY));
  if (info) check(rq::read_guild_info(core::ByteView(rq::guild_info_body(*info))) == info);
  return 0;
}
