/*
 * Answers whether a chat line or a character name holds a listed word, and edits the live part of
 * that list. Both questions use one shared set of compiled patterns, keyed on the time and size of
 * the tracked and live files, so a changed file leads to a rebuild at the next question. A chat
 * line is cut into candidate words that must match in full, while a name is folded into one run of
 * letters that may also match in part. An edit takes a mutex and then a file lock, checks that the
 * live file can be read, changes a view of the lists and writes the whole file back, which empties
 * the pattern cache.
 */
#include "rules/chat/filter.h"

#include <fcntl.h>
#include <re2/re2.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <memory>
#include <mutex>

#include "core/error.h"
#include "core/files.h"
#include "core/log.h"
#include "core/text.h"
#include "rules/chat/chat.h"
#include "rules/common/filewatch.h"

namespace ks2::rules::chat {

namespace {

using core::Json;

// Look-alike characters read as letters: "0" as o, "1" as i, "@" as a ... (design name:
// _LEET, the map of these eleven pairs).
constexpr std::string_view LEET_FROM = "0134578@$!|";
// Paired with LEET_FROM by position, so both strings must keep the same length and order: "4" is
// at index 3 and reads as "a".
constexpr std::string_view LEET_TO = "oieastbasil";

char32_t leet(char32_t c) {
  // The range test must come before the narrowing cast: U+0130 cut to one byte would be 0x30, the
  // digit "0", and would be read as "o".
  if (c >= 0x80) return c;
  std::size_t i = LEET_FROM.find(static_cast<char>(c));
  return i == std::string_view::npos ? c : static_cast<char32_t>(LEET_TO[i]);
}

bool is_edge(char32_t c) {
  return c < 0x80 && EDGE_CHARS.find(static_cast<char>(c)) != std::string_view::npos;
}

bool has_hanzi(std::string_view s) {
  for (char32_t c : core::text::to_u32(s)) {
    if (hanzi(c)) return true;
  }
  return false;
}

// Longest first; among equal lengths, code-point order (any order gives the same answers).
void sort_longest_first(std::vector<std::string>& v) {
  std::stable_sort(v.begin(), v.end(), [](const std::string& a, const std::string& b) {
    auto la = core::text::length(a), lb = core::text::length(b);
    // Comparing UTF-8 strings byte by byte gives code-point order, so the tie-break needs no
    // decoding.
    return la != lb ? la > lb : a < b;
  });
}

// An entry that is not a string becomes its JSON text: 123 gives "123", which the letters rule
// later reduces to nothing.
std::string text_form(const Json& v) {
  if (v.is_string()) return v.get<std::string>();
  return core::dump_json(v, {.indent = -1, .ascii = false});
}

// The tracked file: a missing or unreadable file is an empty object; bytes that are not
// UTF-8 or not JSON throw.
Json read_tracked(const std::filesystem::path& path) {
  std::optional<std::string> bytes = core::try_read_file(path);
  if (!bytes) return Json::object();
  if (!core::text::valid_utf8(*bytes)) throw core::DecodeError("not valid UTF-8");
  return core::parse_json(*bytes);
}

std::vector<std::string> entries_of(const Json& doc, const char* key) {
  std::vector<std::string> out;
  auto it = doc.find(key);
  // An absent key, null or an empty list all mean no entries; any other value that is not a list
  // throws below.
  if (it == doc.end() || !core::truthy(*it)) return out;
  if (!it->is_array()) throw core::DecodeError(std::string(key) + " is not a list");
  for (const auto& e : *it) out.push_back(text_form(e));
  return out;
}

// ---- The live file's reading, strict and lenient ---------------------------------

enum class LiveStatus { Missing, Read, Broken };

// The lists are filled just for Read and the error text just for Broken.
struct LiveRead {
  LiveStatus status = LiveStatus::Missing;
  LiveLists lists;
  std::string error;
};

LiveRead read_live_file(const std::filesystem::path& path) {
  LiveRead r;
  std::string bytes;
  try {
    bytes = core::read_file(path);
  } catch (const core::NotFoundError&) {
    // A missing file is kept apart from a broken one because it is an ordinary empty list that an
    // edit may create, while Broken makes refuse_broken_live stop the edit.
    return r;
  } catch (const core::Error& e) {
    r.status = LiveStatus::Broken;
    r.error = e.what();
    return r;
  }
  Json doc;
  try {
    if (!core::text::valid_utf8(bytes)) throw core::DecodeError("not valid UTF-8");
    doc = core::parse_json(bytes);
  } catch (const core::Error& e) {
    r.status = LiveStatus::Broken;
    r.error = e.what();
    return r;
  }
  // A wrong shape throws instead of setting Broken, so it travels through live and word_list to
  // their callers; in an edit it leaves before anything is written.
  if (!doc.is_object()) throw core::DecodeError("slurs_live.json: the top level is not an object");
  r.lists.added = entries_of(doc, "added");
  r.lists.removed = entries_of(doc, "removed");
  r.status = LiveStatus::Read;
  return r;
}

// RE2 refuses a counted repeat above 1000; a longer run is written out letter by letter
// (n - 1 letters and then "letter+", the same set of texts as "letter{n,}").
constexpr std::size_t ENGINE_MAX_REPEAT = 1000;

// Turns each run of equal letters into "at least that many": "good" gives "g+o{2,}d+", which
// matches "goood" but not "god". Nothing is escaped, so the input must already be reduced by the
// letters rule.
std::string pattern_of(std::string_view reduced, std::size_t max_counted) {
  std::u32string s = core::text::to_u32(reduced);
  std::string out;
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t j = i;
    while (j < s.size() && s[j] == s[i]) ++j;
    std::size_t n = j - i;
    std::string letter = core::text::from_code_point(s[i]);
    if (n == 1) {
      out += letter + "+";
    } else if (n <= max_counted) {
      out += letter + "{" + std::to_string(n) + ",}";
    } else {
      for (std::size_t k = 1; k < n; ++k) out += letter;
      out += letter + "+";
    }
    i = j;
  }
  return out;
}

// ---- The pattern cache -----------------------------------------------------------

struct Stamp {
  // A time of -1 stands for no file, which patterns tests for. The size is compared too, so a
  // rewrite within one timestamp step still shows when the length changes.
  std::int64_t mtime_ns = -1;
  std::int64_t size = -1;
  friend bool operator==(const Stamp&, const Stamp&) = default;
};
struct Key {
  Stamp tracked;
  Stamp live;
  friend bool operator==(const Key&, const Key&) = default;
};

// A finished set is not changed after it is published. A question holds its own shared pointer, so
// replacing the cache does not pull the patterns from under it. A null pattern means nothing is
// listed for that test.
struct Patterns {
  Key key;
  std::shared_ptr<const re2::RE2> whole;
  std::shared_ptr<const re2::RE2> name;
};

std::mutex g_cache_mutex;
std::shared_ptr<const Patterns> g_cache;  // design name: _slurs_cache

Stamp stamp_of(const std::optional<core::FileStamp>& s) {
  if (!s) return {};
  return {s->mtime_ns, s->size};
}

// The shipped list is only read, so its stamp comes through filewatch; the live list is
// saved by this process, so its stamp is asked of the file system itself.
Key mtimes() {
  return {stamp_of(filewatch::mtime(paths().slurs)), stamp_of(core::file_stamp(paths().slurs_live))};
}

std::shared_ptr<const re2::RE2> compile(const std::string& pattern) {
  // An empty pattern would match inside every name, so an empty list becomes a null pointer
  // instead.
  if (pattern.empty()) return nullptr;
  re2::RE2::Options options;
  options.set_log_errors(false);
  // The budget is 256 MiB, because one alternation over the whole list can outgrow RE2's default
  // limit and then fail to compile.
  options.set_max_mem(int64_t{256} << 20);
  auto re = std::make_shared<const re2::RE2>(pattern, options);
  if (!re->ok()) throw core::Error("the word list's pattern does not compile: " + re->error());
  return re;
}

std::shared_ptr<const Patterns> build(const Key& key) {
  Json tracked = read_tracked(paths().slurs);
  LiveLists live_lists = live();
  std::set<std::string> removed;
  // Live entries go through the same letters rule as tracked ones, so a removal written "Foo!"
  // cancels the spelling "foo".
  for (const auto& w : live_lists.removed) removed.insert(letters(w));
  std::set<std::string> all;
  for (auto& s : spellings(tracked)) all.insert(std::move(s));
  for (const auto& w : live_lists.added) all.insert(letters(w));
  std::vector<std::string> list;
  for (const auto& s : all) {
    // An empty spelling must stay out: as an alternative it would let the plural suffix match a
    // lone "s" and the name pattern match any name.
    if (!s.empty() && removed.count(s) == 0) list.push_back(s);
  }
  sort_longest_first(list);
  std::set<std::string> whole_only;
  if (!tracked.is_object()) throw core::DecodeError("the top level is not an object");
  for (const auto& w : entries_of(tracked, "names_whole_only")) whole_only.insert(core::text::lower(w));

  std::string whole_alts;
  std::string name_alts;
  for (const auto& s : list) {
    std::string p = pattern_of(s, ENGINE_MAX_REPEAT);
    if (!whole_alts.empty()) whole_alts += '|';
    whole_alts += p;
    // Short spellings turn up inside ordinary names, so one of four letters is left out of the
    // partial search and one of five goes in; Chinese characters lift that limit. Spellings left
    // out here are still in the whole pattern, so a name that equals one is caught.
    if ((core::text::length(s) >= NAME_SUBSTRING_MIN || has_hanzi(s)) && whole_only.count(s) == 0) {
      if (!name_alts.empty()) name_alts += '|';
      name_alts += p;
    }
  }
  auto out = std::make_shared<Patterns>();
  out->key = key;
  // The group makes the suffix apply to every alternative, not just the last: a listed "foo" also
  // catches "foos", "fooes" and "fooz". The name pattern needs no suffix, since it may match in
  // part.
  if (!list.empty()) out->whole = compile("(?:" + whole_alts + ")" + std::string(SUFFIX));
  out->name = compile(name_alts);
  return out;
}

// The reload rule: nothing listed when both files are missing; else the cached patterns,
// rebuilt when either file's key moved.
std::shared_ptr<const Patterns> patterns() {
  // The stamps are taken before the files are read. If a file changes in between, the new patterns
  // sit under an old key and the next question rebuilds them; the other order could keep stale
  // patterns under a current key.
  Key key = mtimes();
  if (key.tracked.mtime_ns < 0 && key.live.mtime_ns < 0) return nullptr;
  {
    // The lock covers just the pointer, so questions are not held up while another thread reads
    // and compiles. Two threads may build at once, and the last to finish sets the cache.
    std::lock_guard lock(g_cache_mutex);
    if (g_cache && g_cache->key == key) return g_cache;
  }
  std::shared_ptr<const Patterns> fresh;
  try {
    fresh = build(key);
  } catch (const std::exception& e) {
    core::log::get("ks2.chat")->error("slurs.json unreadable: {}", e.what());
    // A failed build is cached as an empty set under the same key, so it is logged and tried again
    // after a file changes or the cache is cleared, not at every chat line. Until then nothing is
    // listed.
    auto empty = std::make_shared<Patterns>();
    empty->key = key;
    fresh = empty;
  }
  std::lock_guard lock(g_cache_mutex);
  g_cache = fresh;
  return fresh;
}

bool full_match(const re2::RE2& re, const std::string& s) {
  return re2::RE2::FullMatch(s, re);
}

// ---- Serialising the live list's edits -------------------------------------------

std::mutex g_edit_mutex;

class FileLock {
 public:
  explicit FileLock(const std::filesystem::path& target) {
    // The lock sits on a file of its own because each write replaces the live file; a lock on the
    // replaced file would not hold back a process that opens the new one.
    std::filesystem::path lock_path = target;
    lock_path += ".lock";
    std::error_code ec;
    // A failure here is left for the open below to report. A bare file name has an empty parent
    // path, hence the ".".
    std::filesystem::create_directories(lock_path.parent_path().empty() ? "." : lock_path.parent_path(), ec);
    fd_ = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) throw core::io_error("cannot open the lock file " + lock_path.string(), errno);
    while (::flock(fd_, LOCK_EX) != 0) {
      if (errno != EINTR) {
        // The error number is saved first because close may overwrite it.
        int e = errno;
        ::close(fd_);
        throw core::io_error("cannot lock " + lock_path.string(), e);
      }
    }
  }
  ~FileLock() {
    if (fd_ >= 0) {
      ::flock(fd_, LOCK_UN);
      ::close(fd_);
    }
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  int fd_ = -1;
};

// The live file must be readable (or missing) before an edit rewrites it.
void refuse_broken_live() {
  // The live function gives empty lists for a broken file, so without this check an edit would
  // write back just its own word and lose the rest.
  LiveRead r = read_live_file(paths().slurs_live);
  if (r.status == LiveStatus::Broken) {
    core::log::get("ks2.chat")->error("slurs_live.json unreadable -- the edit is not saved: {}", r.error);
    throw core::Error("slurs_live.json is unreadable; the edit is not saved: " + r.error);
  }
}

std::string in_quotes(const std::string& w) {
  return "\"" + w + "\"";
}

}  // namespace

// ---- Letters, words and candidates -----------------------------------------------

bool hanzi(char32_t c) {
  return c >= 0x4E00 && c <= 0x9FA5;
}

// Digits and signs are dropped, not read as letters: "b4d" gives "bd" here but "bad" in normalize.
std::string letters(std::string_view text) {
  std::u32string out;
  for (char32_t c : core::text::to_u32(core::text::lower(text))) {
    if ((c >= U'a' && c <= U'z') || hanzi(c)) out.push_back(c);
  }
  return core::text::from_u32(out);
}

std::string normalize(std::string_view word) {
  std::u32string w = core::text::to_u32(core::text::lower(word));
  // The ends are stripped before look-alikes are read, so "cat!" gives "cat" while "h!t" gives
  // "hit". The result is plain a-z, which lets candidates use size() as a letter count.
  std::size_t b = 0, e = w.size();
  while (b < e && is_edge(w[b])) ++b;
  while (e > b && is_edge(w[e - 1])) --e;
  std::string out;
  for (std::size_t i = b; i < e; ++i) {
    char32_t c = leet(w[i]);
    if (c >= U'a' && c <= U'z') out += static_cast<char>(c);
  }
  return out;
}

std::string spelling_pattern(std::string_view reduced) {
  // No cap is set, so long runs keep the counted form; build passes ENGINE_MAX_REPEAT because its
  // patterns must compile.
  return pattern_of(reduced, std::string_view::npos);
}

std::vector<std::string> spellings(const Json& tracked) {
  if (!tracked.is_object()) throw core::DecodeError("the top level is not an object");
  std::set<std::string> all;
  auto add = [&](const std::string& w) {
    std::string r = letters(w);
    if (!r.empty()) all.insert(r);
  };
  // The words may be a plain list, or an object whose keys are words and whose values hold further
  // spellings: {"foo": ["fu"]} lists both "foo" and "fu".
  auto it = tracked.find("words");
  if (it != tracked.end() && !it->is_null()) {
    if (it->is_array()) {
      for (const auto& w : *it) add(text_form(w));
    } else if (it->is_object()) {
      for (const auto& [word, value] : it->items()) {
        add(word);
        if (value.is_null() || !core::truthy(value)) continue;
        if (value.is_array()) {
          for (const auto& s : value) add(text_form(s));
        } else if (value.is_string()) {
          // A text value walks as its characters; each single character is a spelling.
          for (char32_t c : core::text::to_u32(value.get<std::string>())) add(core::text::from_code_point(c));
        } else {
          throw core::DecodeError("the spellings of '" + word + "' are not a list");
        }
      }
    } else {
      throw core::DecodeError("words is neither an object nor a list");
    }
  }
  std::vector<std::string> out(all.begin(), all.end());
  sort_longest_first(out);
  return out;
}

std::vector<std::string> candidates(std::string_view text) {
  std::vector<std::string> words;
  for (const auto& piece : core::text::split_ws(text)) {
    std::string w = normalize(piece);
    if (!w.empty()) words.push_back(std::move(w));
  }
  std::vector<std::string> out = words;
  std::string run;
  std::size_t run_len = 0;
  // The loop goes one step past the last word so that a run ending the line is also added: "b a d"
  // gives "bad". A run of one is skipped, being in the list already.
  for (std::size_t i = 0; i <= words.size(); ++i) {
    if (i < words.size() && words[i].size() == 1) {
      run += words[i];
      ++run_len;
      continue;
    }
    if (run_len >= 2) out.push_back(run);
    run.clear();
    run_len = 0;
  }
  for (std::size_t i = 0; i + 1 < words.size(); ++i) {
    // "foo bar" has 3 + 3 letters and is joined to "foobar"; "to day" has 5 and is not. The i + 1
    // form of the loop test also copes with an empty list, where size() - 1 would wrap.
    if (words[i].size() + words[i + 1].size() >= PAIR_MIN) out.push_back(words[i] + words[i + 1]);
  }
  return out;
}

// ---- The two questions -----------------------------------------------------------

bool has_slur(std::string_view text) {
  auto p = patterns();
  if (!p || !p->whole) return false;
  for (const auto& c : candidates(text)) {
    if (full_match(*p->whole, c)) return true;
  }
  // Both readings are needed. As typed, "b#rad" reads as "brad", and just the stripped text shows
  // "bad"; "#bad" is the reverse, since "#b" is a colour code and stripping leaves "ad".
  std::string stripped = strip_codes(text);
  if (stripped == text) return false;
  for (const auto& c : candidates(stripped)) {
    if (full_match(*p->whole, c)) return true;
  }
  return false;
}

bool name_has_slur(std::string_view name) {
  auto p = patterns();
  if (!p) return false;
  std::u32string mapped;
  // Look-alikes must be read before the letters rule, which would drop them: "B4d_Wolf" becomes
  // "badwolf". No ends are stripped here, so a closing "!" counts as "i".
  for (char32_t c : core::text::to_u32(core::text::lower(name))) mapped.push_back(leet(c));
  std::string folded = letters(core::text::from_u32(mapped));
  if (folded.empty()) return false;
  if (p->whole && full_match(*p->whole, folded)) return true;
  return p->name && re2::RE2::PartialMatch(folded, *p->name);
}

WordList word_list() {
  WordList out;
  Json tracked;
  try {
    // An unreadable tracked file counts as empty, so the live lists can still be shown and edited.
    // A tracked file of the wrong shape still throws, from spellings below.
    tracked = read_tracked(paths().slurs);
  } catch (const core::Error&) {
    tracked = Json::object();
  }
  out.tracked = spellings(tracked);
  LiveLists l = live();
  auto reduce = [](const std::vector<std::string>& in) {
    std::set<std::string> s;
    for (const auto& w : in) {
      std::string r = letters(w);
      if (!r.empty()) s.insert(r);
    }
    return std::vector<std::string>(s.begin(), s.end());
  };
  out.added = reduce(l.added);
  out.removed = reduce(l.removed);
  return out;
}

// ---- The live word list ----------------------------------------------------------

LiveLists live() {
  // The status is dropped here, so a caller cannot tell a missing file from a broken one.
  return read_live_file(paths().slurs_live).lists;
}

void clear_slurs_cache() {
  std::lock_guard lock(g_cache_mutex);
  g_cache.reset();
}

void write_live(const std::set<std::string>& added, const std::set<std::string>& removed) {
  Json doc = Json::object();
  doc["_comment"] = std::string(LIVE_COMMENT);
  doc["added"] = Json::array();
  for (const auto& w : added) doc["added"].push_back(w);
  doc["removed"] = Json::array();
  for (const auto& w : removed) doc["removed"].push_back(w);
  std::string text = core::dump_json(doc, {.indent = 2, .ascii = true}) + "\n";
  core::write_atomic(paths().slurs_live, text);
  // A rewrite of equal length within one timestamp step would leave the stamps unchanged, so the
  // cache is emptied by hand once the new file is in place.
  clear_slurs_cache();
}

namespace {

// What the edits work on: the three lists as word_list gives them.
struct LiveView {
  std::set<std::string> tracked;
  std::set<std::string> added;
  std::set<std::string> removed;
  bool counts(const std::string& w) const {
    return added.count(w) > 0 || (tracked.count(w) > 0 && removed.count(w) == 0);
  }
};

// One read-change-write step over the live file, serialised within the process (mutex)
// and across processes (a lock file beside it); `change` gives a refusal or edits the
// view, which is then written.
std::optional<std::string> edit_live(const std::function<std::optional<std::string>(LiveView&)>& change) {
  std::lock_guard guard(g_edit_mutex);
  FileLock lock(paths().slurs_live);
  refuse_broken_live();
  // The lists are read under the lock, so an edit that another process has just finished is kept
  // and not overwritten.
  WordList l = word_list();
  LiveView v{{l.tracked.begin(), l.tracked.end()},
             {l.added.begin(), l.added.end()},
             {l.removed.begin(), l.removed.end()}};
  // A refusal returns before the write and leaves the file untouched.
  if (auto refusal = change(v)) return refusal;
  write_live(v.added, v.removed);
  return std::nullopt;
}

}  // namespace

std::optional<std::string> add_live_word(std::string_view word) {
  std::string w = letters(word);
  // The length is taken after reduction, so "a1b2c3" counts as three letters and is refused.
  std::size_t need = has_hanzi(w) ? LIVE_WORD_MIN_CJK : LIVE_WORD_MIN;
  if (core::text::length(w) < need) return std::string(LIVE_TOO_SHORT);
  return edit_live([&](LiveView& v) -> std::optional<std::string> {
    if (v.counts(w)) return in_quotes(w) + " is already on the list.";
    // A tracked word gets here just when a live removal hides it; erasing that removal below
    // brings it back, with no second entry among the additions.
    if (v.tracked.count(w) == 0) v.added.insert(w);
    v.removed.erase(w);
    return std::nullopt;
  });
}

std::optional<std::string> remove_live_word(std::string_view word) {
  std::string w = letters(word);
  return edit_live([&](LiveView& v) -> std::optional<std::string> {
    if (!v.counts(w)) return in_quotes(w) + " is not on the list.";
    v.added.erase(w);
    // The tracked file is not edited, so dropping one of its words means recording a removal. A
    // word that was just a live addition is simply erased.
    if (v.tracked.count(w) > 0) v.removed.insert(w);
    return std::nullopt;
  });
}

}  // namespace ks2::rules::chat
