// The rumour frames over arbitrary bytes: the vote 0x04/0x44 as the server reads it, the
// rumour list 0x04/0x45 and the own rumours 0x04/0x49 as the session reads them. None may
// crash, hang or allocate past what the body holds; what reads back builds again.
#include <cstdint>

#include "core/bytes.h"
#include "core/error.h"
#include "fuzz/check.h"
#include "rules/rumors/wire.h"

using namespace ks2;
using namespace ks2::rules;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const core::ByteView body(data, size);
  if (const auto vote = rumors::parse_request(body)) {
    check(size >= rumors::VOTE_SIZE);
    const core::Bytes again = rumors::request_body(vote->char_id, vote->item, vote->believe, vote->npc);
    check(rumors::parse_request(core::ByteView(again))->char_id == vote->char_id);
  } else {
    check(size < rumors::VOTE_SIZE);
  }
  try {
    const auto [code, rows] = rumors::parse(body);
    check(rows.size() <= (size - rumors::LIST_HEAD) / rumors::LIST_ROW);
    std::vector<std::tuple<std::int64_t, std::int64_t, std::string>> back;
    for (const auto& row : rows) {
      check(row.name.size() <= 3 * rumors::NAME_FIELD);  // at most one replacement per byte
      back.emplace_back(row.char_id, row.item, row.name);
    }
    const core::Bytes again = rumors::body(code, back);
    check(rumors::parse(core::ByteView(again)).second.size() == rows.size());
  } catch (const core::DecodeError&) {
    check(size < rumors::LIST_HEAD);
  }
  const auto mine = rumors::parse_mine(body);
  check(mine.size() <= (size < rumors::MINE_HEAD ? 0 : (size - rumors::MINE_HEAD) / rumors::MINE_ROW));
  return 0;
}
