/*
 * Checks that a thrown error carries its kind's name, its message and the place of the throw, and
 * that a kind declared in another namespace is still caught as its base.
 */
#include "core/error.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace ks2::core {
namespace {

TEST(Error, RecordsKindMessageAndPlace) {
  try {
    throw DecodeError("not a VEXA MEDIA FILE");
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "not a VEXA MEDIA FILE");
    EXPECT_STREQ(e.kind(), "DecodeError");
    EXPECT_NE(e.place().find("error_test.cpp:"), std::string::npos);
  }
  IoError io = io_error("cannot open x", ENOENT);
  EXPECT_EQ(io.code(), ENOENT);
  EXPECT_STREQ(io.kind(), "IoError");
  // Only the prefix is pinned; the text after it is left open.
  EXPECT_NE(std::string(io.what()).find("cannot open x: "), std::string::npos);
}

}  // namespace
}  // namespace ks2::core

// An error kind declared in another namespace, as modules outside core declare theirs.
namespace ks2::elsewhere {
KS2_DECLARE_ERROR(FarAwayError, core::ConnectionError);

TEST(Error, KindsDeclareOutsideCore) {
  try {
    // Caught through its base, it still reports the derived name, without the namespace.
    throw FarAwayError("far");
  } catch (const core::ConnectionError& e) {
    EXPECT_STREQ(e.kind(), "FarAwayError");
    EXPECT_STREQ(e.what(), "far");
  }
}
}  // namespace ks2::elsewhere
