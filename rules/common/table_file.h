// A data table read from one file and read again whenever the file's stamp (its
// modification time in nanoseconds and its size) moves, either way. Every table reader
// of the rules library and the client keeps its table in one of these.
//
// The stamp comes from filewatch (rules/common/filewatch.h): a direct file-status query, or on a
// server running the watcher an answer from the watcher's table, so that a slow disk never
// stalls the caller. A reader whose file must be timed by the file system itself turns
// `watched` off.
//
// The rules, the same for every table unless an option below says otherwise:
// - a missing file gives the empty table (not an error, nothing logged); what was read
//   before stays cached, and a file that comes back unchanged is not parsed again;
// - a file whose bytes do not parse gives the empty table for that stamp, logged once
//   ("<name> unreadable: <why>"); it is read again when the stamp moves;
// - a file that exists but cannot be examined or read right now (no access, an I/O
//   error) keeps the table read before, if any, and is tried again at the next call;
//   logged once until it reads again (with empty_on_trouble: the empty table, see below);
// - with a recheck interval, a held table is handed out without looking at the file
//   until that many seconds of the monotonic clock have passed since the last look, as
//   long as the path stays the one it was read from (a new path is looked at at once);
// - within a Pass (below) every table looks at its file once: the calls after the first
//   hand out what the first did.
//
// Safe from any thread: the held table is replaced whole under a lock, never changed in
// place, and callers keep their own snapshot. The file is never read under the lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/files.h"
#include "core/log.h"

namespace ks2::rules::table_file {

namespace fs = std::filesystem;

struct Options {
  // The table's name in log lines ("titles.json").
  std::string name;
  // The logger ("ks2.<module>").
  std::string logger = "ks2.tables";
  // Said after the name in the log line of a table that does not parse (" -- none sent").
  std::string unreadable_note;
  // Seconds between two looks at the file while a table is held; nothing: every call.
  std::optional<double> recheck_seconds;
  // Whether `held` is still the table's path, asked on the calls between two looks in
  // place of building the path again (for a path that costs more to build than to
  // compare): the answer must be `held == path()`. Called under the table's lock, so it
  // reads no table. Nothing: the path is built on every call.
  std::function<bool(const fs::path& held)> same_path;
  // A count that moves whenever the path the table's `path` builds may change (the data
  // folder's data_dir::generation, for a file in it): the path is then built again only
  // when the count has moved, not on every call (for a table asked for many times a
  // second). Nothing: built on every call, or asked of same_path.
  std::function<std::uint64_t()> path_version;
  // A file larger than this does not parse.
  std::uint64_t max_bytes = 64u << 20;
  // Off: nothing is logged (for readers whose files are allowed to be damaged, such as
  // the language overlays, which simply show English).
  bool log = true;
  // On: a file found missing drops the table held, so one that comes back is read again
  // even with the stamp it had.
  bool forget_missing = false;
  // On: a file found missing hands out the table held (the last one read), not the empty
  // table.
  bool keep_missing = false;
  // On: a file that does not parse leaves the table in use (the one held for the file,
  // else the part a parse read ahead of the damage, see Damaged, else the empty table),
  // so that a half-written or damaged file never takes the place of a good table.
  bool keep_last_good = false;
  // On: a file that cannot be examined (no access, a link to itself) counts as missing,
  // and one whose status reads but whose bytes do not (a folder in its place) as one that
  // does not parse: the empty table for that stamp, the file not opened again until the
  // stamp moves. Nothing read before stays in use (for readers that must never show a
  // file's old contents, such as the language overlays).
  bool empty_on_trouble = false;
  // Off: the stamp is asked of the file system on every look, never of filewatch's table.
  bool watched = true;
  // Replaces the log line of a file that does not parse: told why, and whether a table
  // read whole before stays in use (keep_last_good). Not called when `log` is off.
  std::function<void(const std::string& why, bool kept)> unreadable;
  // The other tables this one is built from (their identities): the table is read and
  // built again when any of them was replaced, even with the file unchanged. Called
  // outside the table's lock, before each look at the file.
  std::function<std::vector<std::shared_ptr<const void>>()> inputs;
};

// Thrown by a parse that met damage after reading part of the file: with keep_last_good,
// `partial` serves while no table is held for the file.
template <class T>
struct Damaged : std::runtime_error {
  Damaged(const std::string& why, T partial) : std::runtime_error(why), partial(std::move(partial)) {}
  T partial;
};

// The monotonic clock in seconds (replaceable by tests).
double monotonic_seconds();

// One look at each table's file for as long as this lives on the calling thread: a table
// asked for again in the pass is handed out as the pass first found it, without building
// its path or inputs or asking the file's stamp. For work that asks the same tables
// hundreds of times over, such as the rows of a window filled line by line; an edit of a
// file is then seen by the next pass. A pass opened inside another is part of it. Other
// threads are not affected.
class Pass {
 public:
  Pass();
  ~Pass();
  Pass(const Pass&) = delete;
  Pass& operator=(const Pass&) = delete;

 private:
  std::uint64_t outer_;  // the pass open before this one (0: none)
};

namespace detail {

// The type-free part: the stamp rules and the log lines.
class Watch {
 public:
  using Erased = std::shared_ptr<const void>;
  using Parse = std::function<Erased(std::string_view bytes)>;
  // What a typed parse throws for a Damaged: the reason and the part read.
  struct DamagedErased : std::runtime_error {
    DamagedErased(const std::string& why, Erased partial)
        : std::runtime_error(why), partial(std::move(partial)) {}
    Erased partial;
  };

  Watch(Options options, std::function<fs::path()> path, Parse parse, Erased empty);
  // The table as it stands (within a pass, as the pass first found it).
  Erased get();
  void invalidate();

 private:
  using Inputs = std::vector<Erased>;
  struct Held {
    fs::path path;
    core::FileStamp stamp;
    Erased table;
    Inputs inputs;
    bool good = false;  // the table was read whole from the file
  };
  enum class Trouble { None, Examine, Read };

  // The table as the file stands now.
  Erased look();
  void complain(Trouble kind, const std::string& what);
  // The table handed out between two looks, if the recheck interval holds it now for
  // `path` (null: asked of same_path). Under the lock.
  Erased held_within_recheck(const fs::path* path) const;
  // The table's path as it stands (the one built for this path_version, if any).
  std::shared_ptr<const fs::path> build_path();

  const Options options_;
  const std::function<fs::path()> path_;
  const Parse parse_;
  const Erased empty_;
  mutable std::mutex mu_;
  std::optional<Held> held_;
  Erased current_;  // what the calls between two looks hand out
  std::optional<double> checked_;
  Trouble trouble_ = Trouble::None;  // the trouble logged last, until the file reads again
  std::optional<std::pair<std::uint64_t, std::shared_ptr<const fs::path>>> built_;  // with path_version
  // The pass that last looked at the file (0: none) and what it was handed.
  std::uint64_t looked_in_ = 0;
  Erased pass_table_;
};

}  // namespace detail

// A table of type T (default-constructible: the empty table) parsed by `parse`, which
// throws (core::Error, a JSON error ...) for bytes that do not make a table.
template <class T>
class TableFile {
 public:
  using Parse = std::function<T(std::string_view bytes)>;

  // `empty` is the table of a missing or unparsed file.
  TableFile(Options options, std::function<fs::path()> path, Parse parse, T empty = T())
      : watch_(
            std::move(options), std::move(path),
            [parse = std::move(parse)](std::string_view bytes) -> detail::Watch::Erased {
              try {
                return std::make_shared<const T>(parse(bytes));
              } catch (Damaged<T>& d) {
                throw detail::Watch::DamagedErased(d.what(), std::make_shared<const T>(std::move(d.partial)));
              }
            },
            std::make_shared<const T>(std::move(empty))) {}

  // The same with a parse that hands out a shared table itself (never null).
  struct Shared {};
  TableFile(Shared, Options options, std::function<fs::path()> path,
            std::function<std::shared_ptr<const T>(std::string_view bytes)> parse)
      : watch_(
            std::move(options), std::move(path),
            [parse = std::move(parse)](std::string_view bytes) -> detail::Watch::Erased {
              return parse(bytes);
            },
            std::make_shared<const T>()) {}

  // The table as the file stands (see the rules above). Never null.
  std::shared_ptr<const T> get() { return std::static_pointer_cast<const T>(watch_.get()); }
  // Forgets the table held: the next get() reads the file at once, even unchanged.
  void invalidate() { watch_.invalidate(); }

 private:
  detail::Watch watch_;
};

// A rules file laid over built-in defaults: `parse` reads the file's bytes and notes each
// value it could not take (that value keeps its default) in `problems`, each warned as
// "<name>: <problem>; <stands>"; a file that does not read leaves `defaults` standing,
// logged as an error. The options carry the name and the logger.
template <class Rules>
TableFile<Rules> over_defaults(Options options, std::function<fs::path()> path,
                               std::function<Rules(std::string_view, std::vector<std::string>&)> parse,
                               Rules defaults, std::string stands) {
  const std::string name = options.name, logger = options.logger;
  options.unreadable = [name, logger](const std::string& why, bool) {
    core::log::get(logger)->error("{} unreadable -- the defaults stand ({})", name, why);
  };
  return TableFile<Rules>(
      std::move(options), std::move(path),
      [parse = std::move(parse), name, logger, stands = std::move(stands)](std::string_view text) {
        std::vector<std::string> problems;
        Rules r = parse(text, problems);
        for (const std::string& p : problems) core::log::get(logger)->warn("{}: {}; {}", name, p, stands);
        return r;
      },
      std::move(defaults));
}

namespace testing {
// Replaces the monotonic clock (nothing: the real one).
void set_clock(std::function<double()> clock);
}  // namespace testing

}  // namespace ks2::rules::table_file
