// Points the title table's reader at a test's own file for the life of one object, and
// back at the data folder's titles.json after it.
#pragma once

#include <filesystem>
#include <optional>
#include <utility>

#include "rules/titles.h"

namespace ks2::test {

class TitlesAt {
 public:
  explicit TitlesAt(std::filesystem::path file) { rules::titles::testing::set_path(std::move(file)); }
  ~TitlesAt() { rules::titles::testing::set_path(std::nullopt); }
  TitlesAt(const TitlesAt&) = delete;
  TitlesAt& operator=(const TitlesAt&) = delete;
};

}  // namespace ks2::test
