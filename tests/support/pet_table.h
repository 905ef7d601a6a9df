// A fixture whose data folder holds a pet table of one species (7, "Imp"), so that stored
// pet records build into pet rows: for the tests of bodies that carry pets.
#pragma once

#include <gtest/gtest.h>

#include "rules/common/data_dir.h"
#include "rules/pets/stats.h"
#include "tests/support/temp_dir.h"

namespace ks2::test {

class PetTable : public ::testing::Test {
 protected:
  PetTable() {
    dir_.write("pets.json", R"({"pets": [{"id": 7, "name": "Imp", "file": 31, "growth": [1.1, 1.3],
                                          "rates": {"str": 65, "vit": 92, "dex": 140, "int": 205}}]})");
    rules::data_dir::set(dir_.path());
    rules::pets::reset_cache();
  }
  ~PetTable() override {
    rules::data_dir::reset();
    rules::pets::reset_cache();
  }
  TempDir dir_;
};

}  // namespace ks2::test
