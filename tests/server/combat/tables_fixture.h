// Tiny encounter and monster tables in a scratch data folder, for the encounter rules'
// tests: each write moves the file's stamp, so the next lookup reads it again.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "core/files.h"
#include "rules/common/data_dir.h"
#include "rules/encounters/tables.h"
#include "server/combat/encounters.h"
#include "tests/support/temp_dir.h"

namespace ks2::server::combat::test {

struct Tables : ::testing::Test {
  ks2::test::TempDir dir;
  ks2::test::ScopedEnv path{"KS2_ENCOUNTERS_PATH", std::nullopt};
  ks2::test::ScopedEnv chief{"KS2_WILD_CHIEF_CHANCE", std::nullopt};
  ks2::test::ScopedEnv boss{"KS2_WILD_BOSS_CHANCE", std::nullopt};
  int tick = 0;

  Tables() {
    rules::data_dir::set(dir.path());
    rules::encounters::testing::reset();
    testing::reset();
  }
  ~Tables() override {
    rules::data_dir::reset();
    rules::encounters::testing::reset();
    testing::reset();
  }
  void write(const std::string& name, const std::string& text) {
    const auto file = dir / name;
    core::write_atomic(file, text, {.sync = false});
    std::filesystem::last_write_time(
        file, std::filesystem::file_time_type::clock::now() + std::chrono::seconds(++tick));
  }
  void zones(const std::string& rows, const std::string& fights = "[]") {
    write("encounters.json", R"({"zones": )" + rows + R"(, "fights": )" + fights + "}");
  }
  void monsters(const std::string& rows) { write("monsters.json", R"({"monsters": )" + rows + "}"); }
};

}  // namespace ks2::server::combat::test
