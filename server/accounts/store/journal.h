// The character store's journal: an append-only file beside the store file holding the
// changes marked since the last whole write, so that an answer which told a player a
// change is done survives a killed server even when the debounced whole write had not
// landed yet.
//
// One record per line: the payload's length in decimal, a space, the CRC-32 of the
// payload as 8 lower-case hex digits, a space, the payload, a newline. The store's
// payload is a small store document (the top-level members and the rosters that changed).
//
// A record counts as written once write(2) has returned: the bytes are then the kernel's,
// and a killed process cannot take them back. `sync` (fdatasync) puts them on the disk
// against a power cut too: the store calls it once for all the records of a loop pass,
// before the answers of that pass go out.
//
// Reading stops at the first record that does not read (a torn last record, a bad
// checksum, a length that runs past the end): what lies before is answered, the offset
// where reading stopped is told, and nothing past it is guessed. Whether whole records
// follow the one that does not read tells a torn tail from damage (`whole_records_after`).
//
// Threads: one owner (the store's event loop); no locking.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/seam.h"

namespace ks2::server::accounts {

namespace fs = std::filesystem;

// The journal beside a store file: "<file name>.journal" in the same folder.
fs::path journal_path_for(const fs::path& store_path);

// CRC-32 (the IEEE polynomial, as zlib computes it).
std::uint32_t crc32_of(std::string_view bytes);

// One record's line.
KS2_TEST_SEAM std::string journal_line(std::string_view payload);

struct JournalRead {
  struct Record {
    std::string payload;
    std::uint64_t end = 0;  // the offset just past the record's line
  };
  std::vector<Record> records;
  // Everything the file held (empty when there is no file).
  std::string bytes;
  // Why reading stopped before the end; empty when the whole file read.
  std::string problem;
  // The offset up to which the file read.
  std::uint64_t good = 0;
};

// Reads the journal at `path`; no file reads as empty. Throws core::IoError when the file
// exists but cannot be read.
JournalRead read_journal(const fs::path& path);
// The records of a journal's bytes, read up to the first that is not whole and sound.
JournalRead parse_journal(std::string bytes);
// How many whole and sound records begin in `bytes` past the record at `from` (where
// reading stopped), each looked for wherever a length may begin. None after a torn last
// record, which is what a killed writer leaves; one or more after a damaged one.
std::size_t whole_records_after(std::string_view bytes, std::uint64_t from);

// Copies the bytes of `bytes` from `from` on into a new file beside `path`
// ("<name>.aside-<epoch seconds>[-n]") and cuts the journal at `path` to `from` bytes.
// Answers the new file's path. Throws core::IoError.
fs::path set_journal_aside(const fs::path& path, const std::string& bytes, std::uint64_t from);

class StoreJournal {
 public:
  // `kept`: the records the file at `path` holds now (read and accepted at start-up). The
  // file is opened at the first append, creating its folder when `create_dirs`.
  StoreJournal(fs::path path, std::string kept, bool create_dirs = true);
  ~StoreJournal();
  StoreJournal(const StoreJournal&) = delete;
  StoreJournal& operator=(const StoreJournal&) = delete;

  // Appends one record. Throws core::IoError; a record half written is cut off again.
  void append(std::string_view payload);
  // Puts every record appended so far on the disk (fdatasync; the folder too when the file
  // was new). Nothing to do when all are synced. Throws core::IoError.
  void sync();
  // The offset (counted as `end`) up to which the records are synced.
  std::uint64_t synced() const { return synced_; }
  // The offset past the last record, counted from the store's start (a cut does not
  // lower it): a whole write notes it when it encodes.
  std::uint64_t end() const { return base_ + held_.size(); }
  // Whether the file holds records (none since the last cut that dropped them all).
  bool empty() const { return held_.empty(); }
  // Drops the records up to `covered` (an `end()` noted before a whole write that is now
  // on disk); later records stay. Throws core::IoError.
  void cut(std::uint64_t covered);

 private:
  void open();
  void close();

  fs::path path_;
  bool create_dirs_ = true;
  int fd_ = -1;
  std::uint64_t base_ = 0;  // the offset of held_[0]
  std::string held_;        // the file's content, mirrored
  std::uint64_t synced_ = 0;
  bool created_ = false;  // the file was made by this journal, and its folder is not synced yet
};

}  // namespace ks2::server::accounts
