#include "server/accounts/store/journal.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "core/error.h"
#include "core/files.h"

namespace ks2::server::accounts {

namespace {

constexpr std::size_t MAX_LENGTH_DIGITS = 12;

std::string io_message(const fs::path& path, const char* what, int err) {
  return "accounts journal " + path.string() + ": " + what + ": " + std::strerror(err);
}

// A record's head: its payload's length and checksum, each followed by a space.
constexpr std::size_t HEAD_MAX = 40;
using Head = std::array<char, HEAD_MAX>;
std::string_view head_of(std::string_view payload, Head& head) {
  const int n = std::snprintf(head.data(), head.size(), "%zu %08x ", payload.size(),
                              static_cast<unsigned>(crc32_of(payload)));
  return {head.data(), static_cast<std::size_t>(n)};
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

fs::path journal_path_for(const fs::path& store_path) {
  fs::path out = store_path;
  out += ".journal";
  return out;
}

std::uint32_t crc32_of(std::string_view bytes) {
  return static_cast<std::uint32_t>(
      ::crc32_z(::crc32_z(0, Z_NULL, 0), reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()));
}

std::string journal_line(std::string_view payload) {
  Head head;
  const std::string_view h = head_of(payload, head);
  std::string line;
  line.reserve(h.size() + payload.size() + 1);
  line.append(h);
  line.append(payload);
  line.push_back('\n');
  return line;
}

JournalRead read_journal(const fs::path& path) {
  JournalRead out;
  std::error_code ec;
  if (!fs::exists(path, ec)) {
    if (ec && ec != std::errc::no_such_file_or_directory)
      throw core::IoError("cannot examine the accounts journal " + path.string() + ": " + ec.message(),
                          ec.value());
    return out;
  }
  try {
    return parse_journal(core::read_file(path));
  } catch (const core::NotFoundError&) {
    return out;
  }
}

namespace {

// The record whose line begins at `pos`: its payload and the offset past its line, or
// why it does not read there.
struct OneRecord {
  std::string_view payload;
  std::size_t end = 0;
  std::string problem;
};
OneRecord record_at(std::string_view all, std::size_t pos) {
  OneRecord out;
  std::size_t p = pos;
  std::uint64_t length = 0;
  std::size_t digits = 0;
  while (p < all.size() && all[p] >= '0' && all[p] <= '9' && digits < MAX_LENGTH_DIGITS) {
    length = length * 10 + static_cast<std::uint64_t>(all[p] - '0');
    ++p;
    ++digits;
  }
  if (digits == 0 || p >= all.size() || all[p] != ' ') {
    out.problem = p >= all.size() ? "cut short in its length" : "no length";
    return out;
  }
  ++p;
  if (all.size() - p < 9) {
    out.problem = "cut short in its checksum";
    return out;
  }
  std::uint32_t sum = 0;
  bool hex_ok = true;
  for (int k = 0; k < 8; ++k) {
    const int d = hex_digit(all[p + static_cast<std::size_t>(k)]);
    if (d < 0) hex_ok = false;
    sum = (sum << 4) | static_cast<std::uint32_t>(d < 0 ? 0 : d);
  }
  if (!hex_ok || all[p + 8] != ' ') {
    out.problem = "no checksum";
    return out;
  }
  p += 9;
  if (all.size() - p < length + 1) {
    out.problem = "cut short (" + std::to_string(length) + " bytes announced, " +
                  std::to_string(all.size() - p) + " there)";
    return out;
  }
  const std::string_view payload = all.substr(p, static_cast<std::size_t>(length));
  if (all[p + length] != '\n') {
    out.problem = "no line end after its payload";
    return out;
  }
  if (crc32_of(payload) != sum) {
    out.problem = "bad checksum";
    return out;
  }
  out.payload = payload;
  out.end = p + static_cast<std::size_t>(length) + 1;
  return out;
}

}  // namespace

JournalRead parse_journal(std::string bytes) {
  JournalRead out;
  out.bytes = std::move(bytes);
  const std::string_view all = out.bytes;
  std::size_t pos = 0;
  while (pos < all.size()) {
    OneRecord one = record_at(all, pos);
    if (!one.problem.empty()) {
      out.problem = "record " + std::to_string(out.records.size() + 1) + " at byte " + std::to_string(pos) +
                    ": " + one.problem;
      break;
    }
    pos = one.end;
    out.records.push_back({std::string(one.payload), pos});
  }
  out.good = pos;
  return out;
}

std::size_t whole_records_after(std::string_view bytes, std::uint64_t from) {
  std::size_t found = 0;
  std::size_t p = static_cast<std::size_t>(from) + 1;
  while (p < bytes.size()) {
    // A record's line begins with its length: the first digit of a run of them.
    if (bytes[p] < '0' || bytes[p] > '9' || (bytes[p - 1] >= '0' && bytes[p - 1] <= '9')) {
      ++p;
      continue;
    }
    const OneRecord one = record_at(bytes, p);
    if (one.problem.empty()) {
      ++found;
      p = one.end;
    } else {
      ++p;
    }
  }
  return found;
}

fs::path set_journal_aside(const fs::path& path, const std::string& bytes, std::uint64_t from) {
  const auto epoch =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  fs::path aside;
  for (int n = 0;; ++n) {
    aside = path;
    aside += ".aside-" + std::to_string(epoch) + (n ? "-" + std::to_string(n) : "");
    std::error_code ec;
    if (!fs::exists(aside, ec)) break;
  }
  const std::string_view rest = std::string_view(bytes).substr(static_cast<std::size_t>(from));
  core::write_atomic(aside, rest);
  std::error_code ec;
  fs::resize_file(path, from, ec);
  if (ec)
    throw core::IoError(
        "cannot cut the accounts journal " + path.string() + " after setting its tail aside: " + ec.message(),
        ec.value());
  return aside;
}

StoreJournal::StoreJournal(fs::path path, std::string kept, bool create_dirs)
    : path_(std::move(path)), create_dirs_(create_dirs), held_(std::move(kept)), synced_(held_.size()) {}

StoreJournal::~StoreJournal() {
  close();
}

void StoreJournal::open() {
  if (fd_ >= 0) return;
  if (create_dirs_ && !path_.parent_path().empty()) {
    std::error_code ec;
    fs::create_directories(path_.parent_path(), ec);
  }
  std::error_code ec;
  if (!fs::exists(path_, ec)) created_ = true;
  fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd_ < 0) throw core::IoError(io_message(path_, "cannot open", errno), errno);
}

void StoreJournal::sync() {
  if (synced_ >= end() || fd_ < 0) {
    synced_ = std::max(synced_, end());
    return;
  }
  if (core::sync_data(fd_, path_) != 0) {
    const int err = errno;
    throw core::IoError(io_message(path_, "cannot sync", err), err);
  }
  if (created_) {
    // A new file's name is on the disk once its folder is synced.
    fs::path dir = path_.parent_path();
    if (dir.empty()) dir = ".";
    const int d = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d >= 0) {
      ::fsync(d);
      ::close(d);
    }
    created_ = false;
  }
  synced_ = end();
}

void StoreJournal::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void StoreJournal::append(std::string_view payload) {
  open();
  // The line is made in place at the end of the mirror, the one copy of the payload, and
  // written from there; the mirror drops it again when the write fails.
  const std::size_t at = held_.size();
  Head head;
  held_.append(head_of(payload, head));
  held_.append(payload);
  held_.push_back('\n');
  const std::string_view line = std::string_view(held_).substr(at);
  // write(2) having returned is enough against a killed process: the page cache holds the
  // bytes. The sync against a power cut is `sync`, once for a pass's records.
  std::size_t done = 0;
  while (done < line.size()) {
    const long n = core::write_some(fd_, path_, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int err = n < 0 ? errno : ENOSPC;
      held_.resize(at);
      // A half record would hide every later one from the replay: cut it off again.
      if (done > 0 && ::ftruncate(fd_, static_cast<off_t>(at)) != 0) close();
      throw core::IoError(io_message(path_, "cannot append a record", err), err);
    }
    done += static_cast<std::size_t>(n);
  }
}

void StoreJournal::cut(std::uint64_t covered) {
  if (covered <= base_) return;
  const std::uint64_t drop = std::min<std::uint64_t>(covered - base_, held_.size());
  if (drop == held_.size()) {
    if (fd_ >= 0) {
      if (::ftruncate(fd_, 0) != 0) throw core::IoError(io_message(path_, "cannot truncate", errno), errno);
    } else {
      std::error_code ec;
      if (fs::exists(path_, ec)) {
        fs::resize_file(path_, 0, ec);
        if (ec)
          throw core::IoError("cannot truncate the accounts journal " + path_.string() + ": " + ec.message(),
                              ec.value());
      }
    }
  } else {
    // Later records stay: they replace the file whole, and the next append opens anew.
    const std::string rest = held_.substr(static_cast<std::size_t>(drop));
    // Synced when it holds records not yet synced: the file replaces the one they were in.
    core::write_atomic(path_, rest, {.sync = synced_ < end()});
    close();
  }
  held_.erase(0, static_cast<std::size_t>(drop));
  base_ += drop;
}

}  // namespace ks2::server::accounts
