// The small pushes' readers (proto/bodies.h, proto/place.h) over arbitrary bytes: they never throw, read
// nothing under a body's head and no more rows than it holds, and what they read builds
// again into a body that reads the same.
#include <algorithm>
#include <cstdint>
#include <string>

#include "core/bytes.h"
#include "fuzz/check.h"
#include "proto/bodies.h"
#include "proto/place.h"

using namespace ks2;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const core::ByteView body(data, size);
  const auto place = proto::read_place(body);
  check(!place == (size < proto::PLACE_BODY));
  if (place)
    check(proto::read_place(core::ByteView(proto::place_body(place->map, place->x, place->y))) == place);
  const auto notice = proto::read_party_notice(body);
  check(!notice == (size < proto::PARTY_NOTICE_BODY));
  if (notice) check(proto::read_party_notice(core::ByteView(proto::party_notice_body(*notice))) == notice);
  const auto firework = proto::read_firework(body);
  check(!firework == (size < proto::FIREWORK_BODY));
  if (firework) check(proto::read_firework(core::ByteView(proto::firework_body(*firework))) == firework);
  const auto shape = proto::read_shape(body);
  check(!shape == (size < proto::SHAPE_BODY));
  if (shape) check(proto::read_shape(core::ByteView(proto::shape_body(*shape))) == shape);
  const auto box = proto::read_container(body);
  check(!box == (size < proto::CONTAINER_HEAD));
  if (box) {
    check(box->rows.size() * 8 <= size - proto::CONTAINER_HEAD);
    check(proto::read_container(core::ByteView(proto::container_body(*box))) == box);
  }
  const auto marks = proto::read_scroll_marks(body);
  check(!marks == (size < proto::SCROLL_MARKS_HEAD));
  if (marks) {
    check(!marks->by_slot || marks->by_slot->size() * 16 <= size - proto::SCROLL_MARKS_HEAD - 4);
    check(proto::read_scroll_marks(core::ByteView(proto::scroll_marks_body(*marks))) == marks);
  }
  const auto answer = proto::read_code_text(body);
  check(!answer == (size < proto::CODE_TEXT_HEAD));
  if (answer) {
    check(answer->text.find('\0') == std::string::npos);
    // A text of ASCII alone writes back as it was read.
    if (std::ranges::all_of(answer->text, [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
      check(proto::read_code_text(core::ByteView(proto::code_text_body(*answer))) == answer);
  }
  return 0;
}
