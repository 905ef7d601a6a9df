// Private to the item rules: a table read from its file and kept until its key moves,
// and the reading of a table file's text.
//
// The key is what the table was built from: the file's path and version, and for the
// shop and mall tables also the catalog tables they were checked against. A table is
// built whole outside the lock and then put in place in one step, so a reader sees the
// old table or the new one, never half of one; two readers that build at the same moment
// both parse and the later store wins.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "core/log.h"

namespace ks2::rules::items::detail {

template <class Key, class T>
class Reloaded {
 public:
  using Ptr = std::shared_ptr<const T>;

  // The last table kept, or null before the first.
  Ptr last() const {
    std::lock_guard lock(mu_);
    return table_;
  }
  // The kept table when it was built at `key`; otherwise build() is kept under `key`.
  template <class Build>
  Ptr get(const Key& key, Build&& build) {
    {
      std::lock_guard lock(mu_);
      if (table_ && key_ == key) return table_;
    }
    Ptr fresh = build();
    std::lock_guard lock(mu_);
    key_ = key;
    table_ = fresh;
    return fresh;
  }
  void reset() {
    std::lock_guard lock(mu_);
    key_.reset();
    table_.reset();
  }

 private:
  mutable std::mutex mu_;
  std::optional<Key> key_;
  Ptr table_;
};

// The logger of the item rules.
std::shared_ptr<spdlog::logger> logger();

// The file's text, checked to be UTF-8. Throws core::Error (NotFoundError, IoError,
// DecodeError) when it cannot be had.
std::string read_table_text(const std::filesystem::path& path);

}  // namespace ks2::rules::items::detail
