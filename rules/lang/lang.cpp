/*
 * Resolves language codes, builds and tests overlay names, and turns an overlay's bytes into the
 * two tables that translate looks in. Bytes go from Overlay's TableFile through parse and
 * read_tables into OverlayReader, whose events fill pending tables that finish turns into Tables.
 * trouble takes the same path but keeps the reason, so it and parse agree on what can be read.
 * DATA and LANG_DIR are worked out from ROOT on each call, so an override set through set_root,
 * under a mutex, shows in the next call.
 */
#include "rules/lang/lang.h"

#include <algorithm>
#include <mutex>
#include <system_error>

#include "core/text.h"
#include "rules/common/data_dir.h"

namespace ks2::rules::lang {

namespace {

std::mutex g_root_mu;
std::optional<fs::path> g_root_override;

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& set, std::string_view v) {
  return std::find(set.begin(), set.end(), v) != set.end();
}

// Reads an overlay file's text straight into its two tables, in one pass and in file
// order, without building a JSON tree (whose ordered objects would make a large file
// cost the square of its size). Within a table a repeated key keeps its first place and
// takes its last value, as a JSON object would; a repeated table member starts afresh.
class OverlayReader : public nlohmann::json_sax<core::Json> {
 public:
  // The tables, or nothing when the text is not an object or does not parse.
  std::optional<std::pair<Table, Table>> result() {
    // failed_ covers text that breaks off after its first brace, where saw_object_ is already
    // true; a top-level array or text parses but leaves saw_object_ false.
    if (failed_ || !saw_object_) return std::nullopt;
    return std::pair<Table, Table>{finish(by_id_), finish(by_text_)};
  }

  // A value that is not a text is recorded as nothing rather than ignored, so inside a table "a":
  // "x" followed by "a": 3 loses the "x" and the entry is dropped.
  bool null() override { return value(std::nullopt); }
  bool boolean(bool) override { return value(std::nullopt); }
  bool number_integer(number_integer_t) override { return value(std::nullopt); }
  bool number_unsigned(number_unsigned_t) override { return value(std::nullopt); }
  bool number_float(number_float_t, const string_t&) override { return value(std::nullopt); }
  bool string(string_t& v) override { return value(std::move(v)); }
  bool binary(binary_t&) override { return value(std::nullopt); }

  bool start_object(std::size_t) override {
    // depth_ is the number of containers open before this one: 0 is the top level, 1 a member such
    // as by_id, 2 an entry inside it. The tests must run before the increment. An object found as
    // an entry's value counts as a non-text, and what it holds at depth 3 is passed over.
    if (depth_ == 0) saw_object_ = true;
    if (depth_ == 2) value(std::nullopt);
    if (depth_ == 1) opened_table();
    ++depth_;
    return true;
  }
  bool end_object() override {
    --depth_;
    // Closing a member clears the target, so the contents of a later array member, also at depth
    // 2, are not filed under the last table.
    if (depth_ == 1) table_ = nullptr;
    return true;
  }
  bool start_array(std::size_t) override {
    // A by_id given as a list empties whatever an earlier by_id had gathered.
    if (depth_ == 1) member_is_not_a_table();
    if (depth_ == 2) value(std::nullopt);
    ++depth_;
    return true;
  }
  bool end_array() override {
    --depth_;
    return true;
  }
  bool key(string_t& k) override {
    if (depth_ == 1) {
      member_ = k;
    } else if (depth_ == 2 && table_) {
      key_ = std::move(k);
    }
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    failed_ = true;
    return false;
  }

 private:
  // Every value a table member has held under each key, the last one standing.
  struct Pending {
    // index holds each key's position in entries. An empty optional marks a last value that was
    // not a text.
    std::vector<std::pair<std::string, std::optional<std::string>>> entries;
    std::unordered_map<std::string, std::size_t> index;
  };

  Pending* member_table() {
    if (member_ == "by_id") return &by_id_;
    if (member_ == "by_text") return &by_text_;
    return nullptr;
  }
  void opened_table() {
    // Null for a member other than by_id and by_text, which makes key and value skip its entries.
    table_ = member_table();
    if (table_) *table_ = Pending{};
  }
  void member_is_not_a_table() {
    if (Pending* t = member_table()) *t = Pending{};
  }
  bool value(std::optional<std::string> v) {
    if (depth_ == 1) {
      member_is_not_a_table();
    } else if (depth_ == 2 && table_) {
      // A repeated key overwrites at its first position: a, b, then a again leaves a before b with
      // the later value.
      if (auto it = table_->index.find(key_); it != table_->index.end()) {
        table_->entries[it->second].second = std::move(v);
      } else {
        table_->index.emplace(key_, table_->entries.size());
        table_->entries.emplace_back(key_, std::move(v));
      }
    }
    return true;
  }
  static Table finish(Pending& p) {
    Table t;
    for (auto& [k, v] : p.entries) {
      // Filtering waits until the end because the last value decides: "x" followed by "" drops the
      // key, while "" followed by "x" keeps "x". Keys and texts are moved out, so the result can
      // be taken once.
      if (v && !v->empty()) t.set(std::move(k), std::move(*v));
    }
    return t;
  }

  int depth_ = 0;
  bool saw_object_ = false;
  bool failed_ = false;
  std::string member_;
  std::string key_;
  Pending* table_ = nullptr;
  Pending by_id_;
  Pending by_text_;
};

}  // namespace

bool is_language(std::string_view code) {
  return std::any_of(LANGUAGES.begin(), LANGUAGES.end(), [&](const Language& l) { return l.code == code; });
}

bool is_source(std::string_view source) {
  return contains(SOURCES, source);
}

fs::path ROOT() {
  std::lock_guard lock(g_root_mu);
  if (g_root_override) return *g_root_override;
  return data_dir::program();
}

fs::path DATA() {
  return ROOT() / "data";
}

fs::path LANG_DIR() {
  return DATA() / "lang";
}

std::string normalise(std::optional<std::string_view> code) {
  if (!code || code->empty()) return std::string(DEFAULT);
  if (is_language(*code)) return std::string(*code);  // already a code: nothing to fold
  std::string folded = core::text::lower(core::text::strip(*code));
  return is_language(folded) ? folded : std::string(DEFAULT);
}

std::string normalise_value(const core::Json& code) {
  if (!code.is_string()) return std::string(DEFAULT);
  return normalise(std::string_view(code.get_ref<const std::string&>()));
}

bool translates_names(std::optional<std::string_view> code) {
  // "ZH" folds to "zh" and passes; an unknown code becomes DEFAULT, which is not in the list.
  return contains(NAMES_TRANSLATED, normalise(code));
}

std::string overlay_name(std::string_view code, std::string_view source) {
  std::string name = "lang/";
  name.append(code).append("/").append(source).append(".json");
  return name;
}

std::vector<std::string> overlay_names(std::optional<std::string_view> code) {
  const std::string c = normalise(code);
  std::vector<std::string> names;
  if (c == DEFAULT) return names;
  names.reserve(SOURCES.size());
  for (auto source : SOURCES) names.push_back(overlay_name(c, source));
  return names;
}

bool is_overlay_name(std::string_view name) {
  const std::vector<std::string> parts = core::text::split(name, "/");
  if (parts.size() != 3 || parts[0] != "lang") return false;
  if (!is_language(parts[1]) || parts[1] == DEFAULT) return false;
  constexpr std::string_view kExt = ".json";
  const std::string& file = parts[2];
  // The extension is tested before its length is subtracted, so a short name cannot wrap the size.
  // "lang/es/ui.json" passes; "lang/ES/ui.json" does not, since is_language folds nothing.
  if (!core::text::ends_with(file, kExt)) return false;
  return is_source(std::string_view(file).substr(0, file.size() - kExt.size()));
}

fs::path overlay_path(std::string_view code, std::string_view source, const std::optional<fs::path>& root) {
  const fs::path base = root ? *root : LANG_DIR();
  return base / std::string(code) / (std::string(source) + ".json");
}

void Table::set(std::string key, std::string value) {
  if (auto it = index_.find(key); it != index_.end()) {
    entries_[it->second].second = std::move(value);
    return;
  }
  // The key is copied into the index before the next line moves it away. Entries are never
  // removed, so stored positions stay valid.
  index_.emplace(key, entries_.size());
  entries_.emplace_back(std::move(key), std::move(value));
}

const std::string* Table::find(std::string_view key) const {
  auto it = index_.find(key);
  // The pointer reaches into entries_ and is good until a later set, which may reallocate the
  // vector or replace the value.
  return it == index_.end() ? nullptr : &entries_[it->second].second;
}

DocumentPtr empty_document() {
  return std::make_shared<const Document>();
}

namespace {

// An overlay's two tables, or nothing and `why` they cannot be read at all.
std::optional<std::pair<Table, Table>> read_tables(std::string_view raw, std::string& why) {
  std::string_view body = raw;
  if (body.substr(0, 3) == "\xEF\xBB\xBF") body.remove_prefix(3);
  if (!core::text::valid_utf8(body)) {
    why = "not valid UTF-8";
    return std::nullopt;
  }
  // The return value of sax_parse is dropped because parse_error has by then set failed_, which
  // result() reports as no tables.
  OverlayReader reader;
  try {
    (void)core::Json::sax_parse(body.begin(), body.end(), &reader);
  } catch (const std::exception& e) {
    why = e.what();
    return std::nullopt;
  }
  auto tables = reader.result();
  if (!tables) why = "not JSON whose top level is an object";
  return tables;
}

}  // namespace

std::optional<std::string> trouble(std::string_view raw) {
  std::string why;
  if (read_tables(raw, why)) return std::nullopt;
  return why;
}

DocumentPtr parse(std::string_view raw) {
  std::string why;
  auto tables = read_tables(raw, why);
  if (!tables) return empty_document();
  auto doc = std::make_shared<Document>();
  doc->by_id = std::move(tables->first);
  doc->by_text = std::move(tables->second);
  return doc;
}

// path_ is declared before table_, so it is set by the time the name is taken from it; the
// parameter has been moved from by then. The callback reads path_ through this, so table_ must
// stay with the Overlay that built it.
Overlay::Overlay(fs::path path)
    : path_(std::move(path)),
      table_(
          table_file::TableFile<Document>::Shared{},
          {.name = path_.filename().string(),
           .logger = "ks2.lang",
           .log = false,
           .forget_missing = true,
           .empty_on_trouble = true},
          [this] { return path_; }, [](std::string_view bytes) { return parse(bytes); }) {}

DocumentPtr Overlay::doc() {
  return table_.get();
}

std::string translate(const Document& doc, std::string_view sid, std::string_view english) {
  if (english.empty()) return std::string(english);
  // The id wins over the English text, so one use of a line can be translated differently from the
  // rest. The tables parse builds hold no empty text, so a hit in them has something to show.
  if (const std::string* t = doc.by_id.find(sid)) return *t;
  if (const std::string* t = doc.by_text.find(english)) return *t;
  return std::string(english);
}

namespace testing {

void set_root(std::optional<fs::path> root) {
  std::lock_guard lock(g_root_mu);
  // ROOT copies the override out under the same lock, so a caller keeps the path it got even when
  // this replaces it.
  g_root_override = std::move(root);
}

}  // namespace testing

}  // namespace ks2::rules::lang
