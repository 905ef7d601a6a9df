// The character store's journal over any bytes: reading stops at the first record that is
// not whole and sound, never past the bytes; the records lie end to end from the start,
// each its payload before a line end, and what read is read again the same. A record the
// journal writes reads back as itself.
#include <cstdint>
#include <string>

#include "fuzz/check.h"
#include "server/accounts/store/journal.h"

namespace sa = ks2::server::accounts;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const sa::JournalRead read = sa::parse_journal(bytes);
  check(read.good <= size);
  check(read.problem.empty() == (read.good == size));
  std::uint64_t at = 0;
  for (const sa::JournalRead::Record& r : read.records) {
    check(r.end > at + r.payload.size() && r.end <= size);
    check(bytes[r.end - 1] == '\n');
    check(bytes.compare(r.end - 1 - r.payload.size(), r.payload.size(), r.payload) == 0);
    const sa::JournalRead own = sa::parse_journal(sa::journal_line(r.payload));
    check(own.problem.empty() && own.records.size() == 1 && own.records[0].payload == r.payload);
    at = r.end;
  }
  check(at == read.good);
  const sa::JournalRead again = sa::parse_journal(bytes.substr(0, read.good));
  check(again.problem.empty() && again.records.size() == read.records.size());
  return 0;
}
