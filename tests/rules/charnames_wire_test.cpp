#include "rules/charnames_wire.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/bytes.h"
#include "proto/messages.h"
#include "rules/charnames.h"

namespace ks2::rules::charnames {
namespace {

// The requests' shortest bodies are the message table's.
TEST(NameRequests, ShortestIsTheTables) {
  EXPECT_EQ(proto::find_message(proto::OP_WORLD, proto::SUB_CREATE)->min_body, CREATE_BODY);
  EXPECT_EQ(proto::find_message(proto::OP_WORLD, proto::SUB_RENAME)->min_body, RENAME_BODY);
}

// Each request is written as the wire carries it, reads back the same, bytes past it read
// past, and a body shorter than it reads as nothing.
TEST(NameRequests, WrittenAsTheWireCarriesItAndReadBack) {
  const CreateRequest made{"Cael", 2, 1};
  const RenameRequest renamed{"Dova"};
  core::ByteWriter create_laid;
  create_laid.u32(1).u32(0xFFFFFFFFu).bytes(std::string_view("Cael")).zeros(11).u8(2).u8(1).zeros(11);
  core::ByteWriter rename_laid;
  rename_laid.bytes(std::string_view("Dova")).zeros(12);
  struct Case {
    const char* what;
    core::Bytes written, laid_out;
    std::size_t shortest;
    std::function<bool(core::ByteView)> reads_back, reads_nothing;
  };
  const Case cases[] = {
      {"create", create_body(made), create_laid.take(), CREATE_BODY,
       [&](core::ByteView b) { return read_create(b) == made; },
       [](core::ByteView b) { return !read_create(b); }},
      {"rename", rename_body(renamed), rename_laid.take(), RENAME_BODY,
       [&](core::ByteView b) { return read_rename(b) == renamed; },
       [](core::ByteView b) { return !read_rename(b); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.written, c.laid_out);
    EXPECT_TRUE(c.reads_back(core::ByteView(c.written)));
    EXPECT_TRUE(c.reads_back(core::ByteView(c.written).first(c.shortest)));
    core::Bytes longer = c.written;
    longer.push_back(0x7F);
    EXPECT_TRUE(c.reads_back(core::ByteView(longer)));
    EXPECT_TRUE(c.reads_nothing(core::ByteView(c.written).first(c.shortest - 1)));
    EXPECT_TRUE(c.reads_nothing(core::ByteView()));
  }
}

// A name that fills the create's field needs no closing NUL; the rename's always has one.
TEST(NameRequests, TheFieldsEnds) {
  const std::string fifteen = "Abcdefghijklmno";
  EXPECT_EQ(read_create(core::ByteView(create_body({fifteen, 0, 0})))->name, fifteen);
  const core::Bytes renamed = rename_body({"Abcdefghijklmnopq"});
  ASSERT_EQ(renamed.size(), RENAME_BODY);
  EXPECT_EQ(renamed.back(), 0);
  EXPECT_EQ(read_rename(core::ByteView(renamed))->name, "Abcdefghijklmno");
}

}  // namespace
}  // namespace ks2::rules::charnames
