// The development server reads the files of the world it serves: the zone labels beside
// the world's tables, not beside the program.
#include "tools/devserver/server.h"

#include <gtest/gtest.h>

#include "rules/events/labels.h"
#include "tests/tools/devserver_rig.h"

namespace ks2::test {
namespace {

TEST(DevServerFiles, TheZoneLabelsAreReadFromTheServedWorld) {
  Env env;
  env.start();
  EXPECT_EQ(rules::events::map_label(1), "Amberfield");
  EXPECT_EQ(rules::events::map_label(38), "Smithy");
  EXPECT_FALSE(env.log.contains("zone_labels.json unreadable"));
}

}  // namespace
}  // namespace ks2::test
