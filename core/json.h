// JSON at the edges: reading files into ordered JSON, the truth and whole-number
// notions of the game's tables, and the writers' output forms. Code past the edge reads
// plain structs, not JSON.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace ks2::core {

using Json = nlohmann::ordered_json;

// Deepest nesting of arrays and objects a document may have; deeper documents are refused
// (a hostile file could otherwise exhaust the stack of every later copy or walk).
inline constexpr std::size_t MAX_JSON_DEPTH = 256;

// Parses JSON text (UTF-8). Throws DecodeError with the parser's message, or
// "JSON nested deeper than 256 levels"; a leading UTF-8 byte-order mark does not parse
// ("unexpected UTF-8 byte-order mark").
Json parse_json(std::string_view text);
// Reads and parses a file. Throws NotFoundError, IoError or DecodeError.
Json read_json_file(const std::filesystem::path& path);
// Reads and parses a file; nothing for any failure.
std::optional<Json> try_read_json_file(const std::filesystem::path& path);

// The member `key` of `record`; a null value when the record is not an object or lacks it.
const Json& member(const Json& record, std::string_view key);

// The tables' notion of truth: null, false, 0, 0.0, "", [] and {} are false; all else true.
bool truthy(const Json& v);

// A whole number: an integer, or a finite real number without a fractional part.
// Booleans, texts and everything else give nothing.
std::optional<std::int64_t> as_whole(const Json& v);

// A copy of `v` whose objects (at every depth) have their keys sorted by character code.
Json sorted_keys(const Json& v);

struct DumpOptions {
  int indent = 2;     // -1 for one line
  bool ascii = true;  // characters outside ASCII as \uXXXX escapes
  bool sort_keys = false;
};
// JSON text of `v`; invalid UTF-8 in texts is replaced rather than thrown.
std::string dump_json(const Json& v, const DumpOptions& options = {});

}  // namespace ks2::core
