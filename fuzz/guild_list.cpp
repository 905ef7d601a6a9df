// The guild list push over arbitrary bytes: the reader never reads past the body, keeps
// no more guilds than the body has room for, and what it reads writes back to a body
// that reads to the same list.
#include <cstdint>

#include "fuzz/check.h"
#include "rules/guilds/wire.h"

using namespace ks2;
using namespace ks2::rules;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto list = guilds::parse_list(core::ByteView(data, size));
  if (!list) {
    check(size < guilds::LIST_HEAD);
    return 0;
  }
  check(list->size() <= (size - guilds::LIST_HEAD) / guilds::GUILD_HEAD);
  const auto again = guilds::parse_list(core::ByteView(guilds::list_body(*list)));
  check(again.has_value() && again->size() == list->size());
  for (std::size_t i = 0; i < list->size(); ++i) {
    const auto& a = (*list)[i];
    const auto& b = (*again)[i];
    check(a.id == b.id && a.level == b.level && a.members == b.members && a.applied == b.applied);
  }
  return 0;
}
