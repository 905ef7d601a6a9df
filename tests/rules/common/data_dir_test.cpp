// The data folder the rules library reads its tables from.
#include "rules/common/data_dir.h"

#include <gtest/gtest.h>

namespace ks2::rules::data_dir {
namespace {

TEST(DataDir, DefaultSetAndReset) {
  reset();
  EXPECT_EQ(get(), fs::path("data"));
  EXPECT_EQ(file("exp_scale.json"), fs::path("data") / "exp_scale.json");
  set("/opt/ks2/data");
  EXPECT_EQ(get(), fs::path("/opt/ks2/data"));
  EXPECT_EQ(file("gms.json"), fs::path("/opt/ks2/data/gms.json"));
  reset();
  EXPECT_EQ(get(), fs::path("data"));
}

}  // namespace
}  // namespace ks2::rules::data_dir
