// The languages the game knows, the sources of translatable text, the overlay file that
// carries one language's translations of one source, and the one lookup rule every
// translated text follows. Shared by the client and the game server.
//
// English is the source language: every text exists in English, and a language adds
// overlays that hold only the strings translated so far. Whatever an overlay lacks, or
// whatever a damaged overlay file cannot give, shows in English; nothing here raises an
// error or writes a log line for a bad overlay file.
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/files.h"
#include "core/json.h"
#include "core/seam.h"
#include "rules/common/table_file.h"

namespace ks2::rules::lang {

namespace fs = std::filesystem;

struct Language {
  std::string_view code;
  std::string_view name;  // as a language list shows it, written in that language
};

// Every language the game knows, in the order a language list shows them.
inline constexpr std::array<Language, 3> LANGUAGES{{
    {"en", "English"},
    {"es", "Espa\xC3\xB1ol"},
    {"zh", "\xE7\xAE\x80\xE4\xBD\x93\xE4\xB8\xAD\xE6\x96\x87"},
}};
// The source language; it has no overlays.
inline constexpr std::string_view DEFAULT = "en";
// The languages whose overlays also translate the names of things (NPCs, items, pets,
// titles, monsters) and the maps' labels.
inline constexpr std::array<std::string_view, 1> NAMES_TRANSLATED{"zh"};
// The sources of translatable text, in the order overlay_names gives them.
inline constexpr std::array<std::string_view, 11> SOURCES{
    "npcs", "quests", "items",  "skills",   "pets", "wednesday_questions",
    "ui",   "server", "titles", "monsters", "maps",
};

// True when `code` is exactly one of the codes of LANGUAGES (no trimming, no folding).
bool is_language(std::string_view code);
// True when `source` is exactly one of SOURCES.
bool is_source(std::string_view source);

// The folder that holds the program (data_dir::program()), the game's tables beside it,
// and the overlays that come with the program, one subfolder per code.
fs::path ROOT();
fs::path DATA();
fs::path LANG_DIR();

// A code of LANGUAGES: the value trimmed of white space and folded to lower case when
// that is a known code, else DEFAULT. Nothing and the empty text give DEFAULT.
std::string normalise(std::optional<std::string_view> code);
// The same for a value read from a JSON file: a text as above; anything else (null,
// numbers, lists, objects) names no language and gives DEFAULT.
std::string normalise_value(const core::Json& code);

// Whether normalise(code) is in NAMES_TRANSLATED.
bool translates_names(std::optional<std::string_view> code);

// "lang/<code>/<source>.json", the pieces as they come.
std::string overlay_name(std::string_view code, std::string_view source);
// The synced file names of one language's overlays, in SOURCES order, for the normalised
// code; empty for DEFAULT (and so for any code the game does not know).
std::vector<std::string> overlay_names(std::optional<std::string_view> code);
// The exact test a synced file name must pass to count as an overlay: exactly the names
// overlay_names gives for the languages other than DEFAULT.
bool is_overlay_name(std::string_view name);
// `root` (LANG_DIR() when none) / code / "<source>.json"; nothing is normalised or tested.
fs::path overlay_path(std::string_view code, std::string_view source,
                      const std::optional<fs::path>& root = std::nullopt);

// A map from text to non-empty text that keeps the order its entries were added in.
class Table {
 public:
  using Entry = std::pair<std::string, std::string>;

  // Adds an entry, or replaces the value of an existing key in place.
  void set(std::string key, std::string value);
  // The value for `key`, or nothing.
  const std::string* find(std::string_view key) const;
  bool contains(std::string_view key) const { return find(key) != nullptr; }
  KS2_TEST_SEAM std::size_t size() const { return entries_.size(); }
  KS2_TEST_SEAM bool empty() const { return entries_.empty(); }
  // The entries in the order they were first added.
  const std::vector<Entry>& entries() const { return entries_; }

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::vector<Entry> entries_;
  std::unordered_map<std::string, std::size_t, Hash, std::equal_to<>> index_;
};

// What one overlay hands its readers. Never changed once built: readers share it and may
// keep what they derive from it for as long as the overlay keeps handing out the same one.
struct Document {
  Table by_id;    // string id -> translation
  Table by_text;  // English text (markup and template slots included) -> translation
};
using DocumentPtr = std::shared_ptr<const Document>;

// A new, empty document.
DocumentPtr empty_document();

// An overlay's two tables from the bytes of its file. Bytes that are not UTF-8, text that
// is not JSON or a top level that is not an object give two empty tables; a member that
// is not an object gives an empty table; entries whose value is not a non-empty text are
// dropped one by one. A leading byte-order mark is allowed.
DocumentPtr parse(std::string_view raw);
// Why the bytes cannot be read as an overlay at all (not UTF-8, not JSON, a top level that
// is not an object), which parse reads as two empty tables; nothing for bytes that read
// (the empty overlay "{}" among them). The client's content sync asks it of the server's
// copy before it keeps it.
std::optional<std::string> trouble(std::string_view raw);

// One overlay file, read at the first doc() and read again whenever the file's size or
// modification time moves (either way). Constructing one never touches the file.
class Overlay {
 public:
  explicit Overlay(fs::path path);

  // The current document, after one look at the file's stamp. A missing or unexaminable
  // file gives empty tables (the same empty document while it stays so), and a file that
  // comes back is read again; a file whose status reads but whose bytes do not gives empty
  // tables too, and is not opened again until its stamp moves. What was read before is
  // never handed out for a file that cannot be read. Nothing is logged.
  DocumentPtr doc();

 private:
  fs::path path_;
  // The file's reader: it holds the design's `_mtime` (the file's stamp at the last read)
  // and `_doc` (the document handed out).
  table_file::TableFile<Document> table_;
};

// The overlay's line for the id, else for the English, else the English. An empty English
// comes back empty without a lookup.
std::string translate(const Document& doc, std::string_view sid, std::string_view english);

namespace testing {

// Points ROOT (and so DATA and LANG_DIR) elsewhere; nothing restores the program's folder.
void set_root(std::optional<fs::path> root);

}  // namespace testing

}  // namespace ks2::rules::lang
