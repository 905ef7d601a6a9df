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

#include "core/json.h"
#include "core/log.h"
#include "rules/filewatch.h"
#include "rules/items.h"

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

// The file's text, checked to be UTF-8. Throws core::Error (NotFoundError, IoError,
// DecodeError) when it cannot be had.
std::string read_table_text(const std::filesystem::path& path);

// The entry of a type in CATALOG, else in `gear`, else in `imported`; null when none
// holds it. For readers that check many types against one pair of tables.
const EntryPtr* find_entry(ItemType type, const Catalog& gear, const Catalog& imported);

// What a table checked against the catalog was built from: its file and version, and the
// very gear and imported tables it was checked against, so that an edit of either file
// rebuilds it too.
struct CheckedKey {
  std::filesystem::path path;
  filewatch::Version version;
  CatalogPtr gear;
  CatalogPtr imported;
  friend bool operator==(const CheckedKey&, const CheckedKey&) = default;
};

// A table checked against the catalog, as `cache` keeps it: parse(text, gear, imported)
// builds it again when the file's version or either catalog table moved. A missing file
// serves the last table kept, `empty` before any; a file that does not read or parse is
// told to failed(reason) and stands as `empty` until it changes.
template <class T, class Parse, class Failed>
std::shared_ptr<const T> checked_table(Reloaded<CheckedKey, T>& cache, const std::filesystem::path& path,
                                       const std::shared_ptr<const T>& empty, Parse&& parse, Failed&& failed) {
  const auto version = filewatch::mtime(path);
  if (!version) {
    auto last = cache.last();
    return last ? last : empty;
  }
  CatalogPtr g = items::gear();
  CatalogPtr i = items::imported();
  return cache.get(CheckedKey{path, *version, g, i}, [&]() -> std::shared_ptr<const T> {
    try {
      return std::make_shared<const T>(parse(read_table_text(path), *g, *i));
    } catch (const std::exception& e) {
      failed(e.what());
      return empty;
    }
  });
}

// A table value as text: a text as it stands, anything else as its JSON.
std::string text_form(const core::Json& v);

// Forget the shops and the mall, as at start (the tests' reset).
void reset_shops();
void reset_mall();
void reset_crystals();
void reset_quests();

// The logger of the item rules.
std::shared_ptr<spdlog::logger> logger();

}  // namespace ks2::rules::items::detail
