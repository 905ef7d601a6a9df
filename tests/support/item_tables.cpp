/*
 * Gives each test a scratch data folder, with the watcher, the item tables and the folder setting
 * reset on both sides of it. The put helpers funnel into put, which writes the text and then dates
 * the file.
 */
#include "tests/support/item_tables.h"

#include <chrono>

#include "rules/common/data_dir.h"
#include "rules/common/filewatch.h"
#include "rules/items/catalog.h"

namespace ks2::test {

void ItemTablesTest::SetUp() {
  rules::filewatch::testing::reset();
  rules::items::testing::reset();
  rules::data_dir::set(dir / "data");
}

void ItemTablesTest::TearDown() {
  rules::data_dir::reset();
  rules::items::testing::reset();
  rules::filewatch::testing::reset();
}

std::filesystem::path ItemTablesTest::put(const std::string& name, const std::string& text) {
  const auto path = dir.write(std::filesystem::path("data") / name, text);
  // Save n is dated n seconds ahead of the clock, so two saves within one clock tick still get
  // different times. The count is shared by all file names.
  std::filesystem::last_write_time(
      path, std::filesystem::file_time_type::clock::now() + std::chrono::seconds(++saves_));
  return path;
}

std::filesystem::path ItemTablesTest::put_json(const std::string& name, const core::Json& doc) {
  return put(name, doc.dump());
}

std::filesystem::path ItemTablesTest::put_items(const std::string& name, const core::Json& entries) {
  return put_json(name, core::Json{{"items", entries}});
}

void ItemTablesTest::remove(const std::string& name) {
  // Removing a file that does not exist is no error.
  std::filesystem::remove(dir / "data" / name);
}

core::Json ItemTablesTest::entry(std::int64_t id, const std::string& name, std::int64_t value) {
  return core::Json{{"id", id},          {"name", name},    {"desc", name + "."},
                    {"stackable", true}, {"max_stack", 99}, {"value", value}};
}

}  // namespace ks2::test
