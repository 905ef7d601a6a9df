// The battle sound bindings (battle_audio.json in the data folder): for a battle sheet,
// which of its sound blobs play in the swing ("attack"), the spell ("cast") and the item
// use ("item"), in which order, how many times in a row and at which seconds. A sheet the
// table does not hold gets nothing, and its sprite falls back to the blobs' own names.
//
// The file's stamp is looked at on every call and the file parsed only when it moved. A
// missing file is the empty table; a file that does not read (bad JSON, a sheet key that
// is not an integer, a "repeat" or an "at" second that is not a number, a non-finite
// second) is the empty table too, logged once per change of the file.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ks2::client::world::battle::battleaudio {

namespace fs = std::filesystem;

inline constexpr std::string_view FILE_NAME = "battle_audio.json";
inline constexpr std::array<std::string_view, 3> ROLES{"attack", "cast", "item"};
// The most plays of one blob in a row (a larger "repeat" is cut to this).
inline constexpr std::int64_t REPEAT_MAX = 32;

// One bound blob, as the file gives it.
struct Row {
  std::string label;               // the blob's full label in the sheet's frame table
  std::vector<std::string> roles;  // of ROLES, in the file's order, repeats kept
  std::int64_t repeat = 1;         // 1 .. REPEAT_MAX
  std::vector<double> at;          // seconds, each at least 0.0, finite
  friend bool operator==(const Row&, const Row&) = default;
};
using Table = std::map<std::int64_t, std::vector<Row>>;

// One play of a role: the blob, how many times, and at which seconds.
struct Entry {
  std::string label;
  std::int64_t repeat = 1;
  std::vector<double> at;
  friend bool operator==(const Entry&, const Entry&) = default;
};
// A sheet's roles, each in play order (rows in file order, within a row its roles).
struct Binding {
  std::vector<Entry> attack;
  std::vector<Entry> cast;
  std::vector<Entry> item;
  // The list of a role of ROLES (an unknown name: the empty list).
  const std::vector<Entry>& role(std::string_view name) const;
  friend bool operator==(const Binding&, const Binding&) = default;
};

// The sheet's binding, or nothing when the table does not list the sheet.
std::optional<Binding> bindings(std::int64_t file);
// The table as the file stands now (one look at its stamp).
std::shared_ptr<const Table> _reload();
// The table of a file's bytes; throws for a file that does not read.
Table _parse(std::string_view bytes);
// The file: battle_audio.json in the data folder.
fs::path table_file();

namespace testing {
// Forgets the table held.
void reset();
}  // namespace testing

}  // namespace ks2::client::world::battle::battleaudio
