// A data table read from one file and read again whenever the file's stamp (its
// modification time in nanoseconds and its size) moves, either way. Every table reader
// of the rules library and the client keeps its table in one of these.
//
// The rules, the same for every table:
// - a missing file gives the empty table (not an error, nothing logged); what was read
//   before stays cached, and a file that comes back unchanged is not parsed again;
// - a file whose bytes do not parse gives the empty table for that stamp, logged once
//   ("<name> unreadable: <why>"); it is read again when the stamp moves;
// - a file that exists but cannot be examined or read right now (no access, an I/O
//   error) keeps the table read before, if any, and is tried again at the next call;
//   logged once until it reads again;
// - with a recheck interval, a held table is handed out without looking at the file
//   until that many seconds of the monotonic clock have passed since the last look.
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
#include <string>
#include <string_view>

#include "core/files.h"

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
  // A file larger than this does not parse.
  std::uint64_t max_bytes = 64u << 20;
  // Off: nothing is logged (for readers whose files are allowed to be damaged, such as
  // the language overlays, which simply show English).
  bool log = true;
  // On: a file found missing drops the table held, so one that comes back is read again
  // even with the stamp it had.
  bool forget_missing = false;
};

// The monotonic clock in seconds (replaceable by tests).
double monotonic_seconds();

namespace detail {

// The type-free part: the stamp rules and the log lines.
class Watch {
 public:
  using Erased = std::shared_ptr<const void>;
  using Parse = std::function<Erased(std::string_view bytes)>;

  Watch(Options options, std::function<fs::path()> path, Parse parse, Erased empty);
  Erased get();
  void invalidate();
  // The stamp of the table held, if any.
  std::optional<core::FileStamp> stamp() const;

 private:
  struct Held {
    fs::path path;
    core::FileStamp stamp;
    Erased table;
  };
  enum class Trouble { None, Examine, Read };

  void complain(Trouble kind, const std::string& what);

  const Options options_;
  const std::function<fs::path()> path_;
  const Parse parse_;
  const Erased empty_;
  mutable std::mutex mu_;
  std::optional<Held> held_;
  Erased current_;  // what the calls between two looks hand out
  std::optional<double> checked_;
  Trouble trouble_ = Trouble::None;  // the trouble logged last, until the file reads again
};

}  // namespace detail

// A table of type T (default-constructible: the empty table) parsed by `parse`, which
// throws (core::Error, a JSON error ...) for bytes that do not make a table.
template <class T>
class TableFile {
 public:
  using Parse = std::function<T(std::string_view bytes)>;

  TableFile(Options options, std::function<fs::path()> path, Parse parse)
      : watch_(std::move(options), std::move(path),
               [parse = std::move(parse)](std::string_view bytes) -> detail::Watch::Erased {
                 return std::make_shared<const T>(parse(bytes));
               },
               std::make_shared<const T>()) {}

  // The same with a parse that hands out a shared table itself (never null).
  struct Shared {};
  TableFile(Shared, Options options, std::function<fs::path()> path,
            std::function<std::shared_ptr<const T>(std::string_view bytes)> parse)
      : watch_(std::move(options), std::move(path),
               [parse = std::move(parse)](std::string_view bytes) -> detail::Watch::Erased { return parse(bytes); },
               std::make_shared<const T>()) {}

  // The table as the file stands (see the rules above). Never null.
  std::shared_ptr<const T> get() { return std::static_pointer_cast<const T>(watch_.get()); }
  // Forgets the table held: the next get() reads the file at once, even unchanged.
  void invalidate() { watch_.invalidate(); }
  std::optional<core::FileStamp> stamp() const { return watch_.stamp(); }

 private:
  detail::Watch watch_;
};

namespace testing {
// Replaces the monotonic clock (nothing: the real one).
void set_clock(std::function<double()> clock);
}  // namespace testing

}  // namespace ks2::rules::table_file
