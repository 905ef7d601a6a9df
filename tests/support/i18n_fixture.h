// A client run for the language layer's tests: a development tree in a scratch folder
// (overlays under its data/lang), the language of the run set by flag, and the layer's
// state forgotten before and after each test.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "tests/support/temp_dir.h"

namespace ks2::test {

class I18nTest : public ::testing::Test {
 protected:
  TempDir dir;

  void SetUp() override;
  void TearDown() override;

  // Sets the language of the run.
  void run_in(const std::string& code);
  // Writes an overlay file with a fixed modification time; returns its path.
  std::filesystem::path put_overlay(const std::filesystem::path& file, const std::string& body,
                                    std::chrono::seconds mtime);
  // The program's own overlay file of a language and source.
  std::filesystem::path own(const std::string& code, const std::string& source) const;
};

}  // namespace ks2::test
