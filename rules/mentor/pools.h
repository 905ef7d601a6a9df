// The Varuze Ziruzar's pools: data/redeem.json, read by the game server only, re-read when
// the file changes. {"pools": {"<name>": {pool object}, ...}}: what a pool's members mean
// is the character store's roll; here are the table, a pool by name, the completion of a
// name the wire cut at 15 bytes, and the balance a pool's tries are paid from.
//
// Pool names are plain ASCII (the client writes the name as Latin-1 and the server reads it
// as GBK, which agree on ASCII alone): a pool whose name is not is left out, with a warning.
// A file that does not read ("redeem.json unreadable" under ks2.mentor) gives no pools until
// it changes. Safe from any thread: the table is swapped whole, never changed in place.
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json.h"

namespace ks2::rules::mentor {

inline constexpr std::string_view REDEEM_FILE = "redeem.json";
// Bytes of the pool-name field of the redeem request; a name travels in at most 15.
inline constexpr std::size_t POOL_NAME_WIDTH = 16;
inline constexpr std::int64_t TOLL_DRAWS = 2;
// A pool's "currency" -> the character record member its tries are paid from.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 2> CURRENCY_FIELDS{
    {{"redeem", "redeem_points"}, {"contribution", "contribution"}}};

struct Pools {
  // Pool names in file order, and each pool object.
  std::vector<std::string> names;
  std::map<std::string, core::Json, std::less<>> by_name;
};

// redeem.json in the data folder.
std::filesystem::path redeem_path();
// The table as the file stands (empty when missing or unreadable). Never null.
std::shared_ptr<const Pools> pools();
// The pool of that name, or nothing.
std::shared_ptr<const core::Json> pool(std::string_view name);
// The record member that pays tries at the pool: its "currency" ("redeem" when absent or
// empty) through CURRENCY_FIELDS, "redeem_points" for one the table lacks.
std::string currency_field(const core::Json* spec);
// The name completed when the wire cut it to its first 15 bytes and exactly one pool begins
// with them; else the name unchanged.
std::string full_pool_name(std::string_view name);

// The table of a file's bytes (the reader's parse; open to the fuzz target). Throws for a
// file that fails whole.
Pools parse_pools(std::string_view bytes);

namespace testing {
// Forgets the table held.
void reset();
}  // namespace testing

}  // namespace ks2::rules::mentor
