#include "rules/quiz.h"

#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "core/error.h"
#include "core/failure.h"
#include "core/files.h"
#include "core/first_few.h"
#include "core/log.h"
#include "core/peer_log.h"
#include "rules/common/data_dir.h"
#include "rules/common/filewatch.h"
#include "rules/common/table_value.h"

namespace ks2::rules::quiz {

namespace {

struct Cached {
  core::FileStamp stamp;
  std::shared_ptr<const core::Json> rows;
};

struct State {
  std::mutex mutex;
  std::optional<std::filesystem::path> questions;
  std::map<std::string, Cached> cache;  // the design's `_cache`, by the file's path
};

State& state() {
  static State s;
  return s;
}

// The list under "questions" of a question file's bytes; throws for bytes that are no
// question file at all (nothing under the key is no list: no rows).
core::Json question_list(std::string_view bytes) {
  const core::Json doc = core::parse_json(bytes);
  if (!doc.is_object()) throw core::DecodeError("the top level is not an object");
  const core::Json& value = core::member(doc, "questions");
  if (value.is_null()) return core::Json::array();
  if (!value.is_array()) throw core::DecodeError("\"questions\" is not a list");
  return value;
}

// Why a question row cannot be asked; nothing for one that can.
std::optional<std::string> row_trouble(const core::Json& row) {
  if (!row.is_object()) return "it is not an object";
  const auto choices = row.find("choices");
  if (choices != row.end() && !choices->is_null() && !choices->is_array())
    return "its choices are not a list";
  return std::nullopt;
}

// The question rows with each that cannot be asked left out in its place (null), so that
// the others keep their numbers; said in one line for the reading (the first few by
// number, the rest counted), which tells a file whose every row is left out that it holds
// no question at all.
core::Json asked_rows(core::Json rows, const std::filesystem::path& path) {
  static const core::log::PeerLog left_out_line("ks2.quests", "quiz questions left out");
  std::vector<std::string> left_out;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (const auto why = row_trouble(rows[i])) {
      rows[i] = nullptr;
      left_out.push_back("question " + std::to_string(i) + " does not read (" + *why + ")");
    }
  }
  const std::string name = path.filename().string();
  const std::string listed = core::first_few(left_out);
  if (!left_out.empty() && left_out.size() == rows.size()) {
    left_out_line.warn("{}: {}: no row can be asked, so the file holds no question", name, listed);
  } else if (left_out.size() == 1) {
    left_out_line.warn("{}: {}; it is left out, the others keep their numbers", name, listed);
  } else if (!left_out.empty()) {
    left_out_line.warn("{}: {}: {} questions do not read and are left out; the others keep their numbers",
                       name, listed, left_out.size());
  }
  return rows;
}

// The rows of `path` under `key` (the design's `_read`): a list (anything else holds no rows).
std::shared_ptr<const core::Json> read_rows(const std::filesystem::path& path, std::string_view key) {
  static const auto none = std::make_shared<const core::Json>(core::Json::array());
  const std::optional<core::FileStamp> stamp = filewatch::mtime(path);
  if (!stamp) return none;
  State& s = state();
  std::lock_guard lock(s.mutex);
  const auto it = s.cache.find(path.string());
  if (it != s.cache.end() && it->second.stamp == *stamp) return it->second.rows;
  std::string bytes;
  try {
    bytes = core::read_file(path);
  } catch (const core::Error& e) {
    // Gone or not readable just now (too many open files, no permission, an I/O error):
    // nothing is learnt about the file, so the rows read before stay and the next call
    // tries again.
    core::log::get("ks2.quests")->warn("{} cannot be read just now: {}", path.filename().string(), e.what());
    return it != s.cache.end() ? it->second.rows : none;
  }
  auto rows = none;
  // What the parser says quotes the file, which may be a server's copy: said escaped.
  static const core::log::PeerLog file_line("ks2.quests", "quiz files unreadable");
  try {
    const core::Json doc = core::parse_json(bytes);
    const core::Json& value = core::member(doc, key);
    if (value.is_array()) {
      rows = std::make_shared<const core::Json>(key == "questions" ? asked_rows(value, path) : value);
    } else if (!value.is_null()) {
      file_line.warn("{}: \"{}\" is not a list; it holds no rows", path.filename().string(), key);
    }
  } catch (const core::Error& e) {
    file_line.warn("{} unreadable: {}; it holds no rows", path.filename().string(), e.what());
  }
  s.cache.insert_or_assign(path.string(), Cached{*stamp, rows});
  return rows;
}

std::optional<std::int64_t> index_of(const core::Json& value) {
  const std::optional<std::int64_t> n = table_value::integer_part(value);
  if (!n) return std::nullopt;
  return *n >= BASE ? *n - BASE : *n;
}

}  // namespace

std::filesystem::path questions_path() {
  State& s = state();
  std::lock_guard lock(s.mutex);
  return s.questions ? *s.questions : data_dir::file(QUESTIONS_FILE);
}

void set_questions_path(std::filesystem::path path) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  if (path.empty()) {
    s.questions.reset();
  } else {
    s.questions = std::move(path);
  }
  s.cache.clear();
}

std::filesystem::path answers_path() {
  const char* env = std::getenv(std::string(ANSWERS_ENV).c_str());
  if (env && *env) return env;
  return data_dir::file(ANSWERS_FILE);
}

core::Json questions() {
  return *read_rows(questions_path(), "questions");
}

std::int64_t count() {
  return static_cast<std::int64_t>(read_rows(questions_path(), "questions")->size());
}

bool is_code(const core::Json& value) {
  const std::optional<std::int64_t> n = table_value::integer_part(value);
  return n && *n >= BASE;
}

std::int64_t code(std::int64_t index) {
  return BASE + index;
}

std::optional<core::Json> question(const core::Json& value) {
  const std::optional<std::int64_t> i = index_of(value);
  const auto rows = read_rows(questions_path(), "questions");
  if (!i || *i < 0 || static_cast<std::uint64_t>(*i) >= rows->size()) return std::nullopt;
  const core::Json& row = (*rows)[static_cast<std::size_t>(*i)];
  if (row.is_null()) return std::nullopt;  // a row left out
  return row;
}

std::optional<std::string> questions_trouble(std::string_view bytes) {
  return core::failure_of([&] { question_list(bytes); });
}

bool correct(const core::Json& value, const core::Json& pick) {
  const std::optional<std::int64_t> i = index_of(value);
  const auto answers = read_rows(answers_path(), "answers");
  if (!i || *i < 0 || static_cast<std::uint64_t>(*i) >= answers->size()) return false;
  const std::optional<std::int64_t> right =
      table_value::integer_part((*answers)[static_cast<std::size_t>(*i)]);
  const std::optional<std::int64_t> picked = table_value::integer_part(pick);
  return right && picked && *right < INT64_MAX && *picked == *right + 1;
}

namespace testing {
void reset() {
  State& s = state();
  std::lock_guard lock(s.mutex);
  s.questions.reset();
  s.cache.clear();
}
}  // namespace testing

}  // namespace ks2::rules::quiz
