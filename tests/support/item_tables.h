// A data folder for the item rules' tests: the rules pointed at a scratch folder, the
// item tables and the file watcher forgotten before and after each test, and a writer of
// table files whose every save moves the file's version.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/json.h"
#include "tests/support/temp_dir.h"

namespace ks2::test {

class ItemTablesTest : public ::testing::Test {
 public:
  // A well-formed table entry.
  static core::Json entry(std::int64_t id, const std::string& name, std::int64_t value = 10);

 protected:
  TempDir dir;

  void SetUp() override;
  void TearDown() override;

  // Writes data/<name> with a modification time later than any written before.
  std::filesystem::path put(const std::string& name, const std::string& text);
  std::filesystem::path put_json(const std::string& name, const core::Json& doc);
  // Writes data/<name> as {"items": entries}.
  std::filesystem::path put_items(const std::string& name, const core::Json& entries);
  // Removes data/<name>.
  void remove(const std::string& name);

 private:
  int saves_ = 0;
};

}  // namespace ks2::test
