// The art namespace: the game's art and sound read from the ZIP packs of the install's
// "Data" folder (base packs, their "<Name>2" overlays and the overlays' hide lists), or
// from the plain development folder.
//
// PackFS indexes the packs once, case-insensitively; PackNode is a path-like node of
// that namespace; ArtPath is either a node or a plain file-system path, so readers walk
// and read both forms the same way. Big LZMA members are unpacked once per user into a
// shared cache folder and memory-mapped from there; prefetch unpacks members ahead of
// need on a small pool of worker threads.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "client/assets/zip.h"
#include "client/platform/sdl_handles.h"
#include "core/seam.h"
#include "rules/install/packs.h"

namespace ks2::client::assets::vfs {

namespace fs = std::filesystem;

// ---- Constants -------------------------------------------------------------------

// The install's packs, their names and top folders (rules/install/packs.h).
using rules::install::packs::DATA_DIR_NAME;
using rules::install::packs::INFO_MEMBER;
using rules::install::packs::OVERLAY_SUFFIX;
using rules::install::packs::PACK_SUFFIX;
using rules::install::packs::PackKind;
using rules::install::packs::PACKS;
inline constexpr std::string_view DEV_ROOT_NAME = "KS2 Installation";
// Smallest uncompressed LZMA member that gets an unpacked copy.
inline constexpr std::uint64_t UNPACK_MIN = 262144;

// The root of the program's own tree.
fs::path REPO();
// The development art folder: REPO() / "KS2 Installation".
fs::path DEV_ROOT();
// Number of prefetch workers: max(2, min(8, processors - 1)), fixed at first use.
int PREFETCH_THREADS();

// ---- Pack names ------------------------------------------------------------------

// The overlay's stem for a base pack's name: `pack` and OVERLAY_SUFFIX ("Characters" ->
// "Characters2").
std::string overlay_name(std::string_view pack);
// The base pack that `stem` overlays ("Characters2" -> "Characters"), exact case; else nothing.
std::optional<std::string> base_of(std::string_view stem);
// KS2_PACK_DIR when set and not empty; else nothing in development; else
// install_root() / "Data".
std::optional<fs::path> pack_dir();
// Whether this is the player build (asked anew on every call).
bool player_build();
// The case mapping of keys and art caches: Unicode lower case (plain ASCII lowering for
// the install's ASCII names, without a trip through ICU), as rules/install/packs.h has it.
using rules::install::packs::lower;
// The namespace key of a member name or path: stripped of "/" at both ends, split at
// "/", joined again and lower-cased.
std::string key_of(std::string_view name);

// ---- Read-only bytes ---------------------------------------------------------------

// A read-only byte buffer: owned bytes, or a read-only memory map of a file. Copies
// share the same bytes; a map stays valid while any copy lives.
class Buffer {
 public:
  Buffer() = default;
  explicit Buffer(std::string bytes);
  // Maps the whole of `path` read-only (the design's `_map`); nothing when it cannot, when
  // the file is not `size` bytes long, or when `size` is 0.
  static std::optional<Buffer> map_file(const fs::path& path, std::uint64_t size);

  const std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }
  std::span<const std::uint8_t> bytes() const { return {data_, size_}; }
  std::string_view chars() const { return {reinterpret_cast<const char*>(data_), size_}; }
  // True for a memory map of an unpacked copy.
  bool mapped() const { return mapped_; }
  // A map's pages read so far leave the process's memory (they stay in the system's file
  // cache, and are read again from there when touched); nothing for bytes held in memory.
  void release_pages() const;

 private:
  std::shared_ptr<const void> owner_;
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  bool mapped_ = false;
};

// What stat() answers for an art file: its size in bytes and when it last changed (a pack
// member never looks modified: 0).
struct Stat {
  std::uint64_t st_size = 0;
  double mtime = 0.0;  // seconds since the epoch (st_mtime is a POSIX macro)
};

// ---- The unpacked-member cache ----------------------------------------------------

// KS2_UNPACK_DIR ("off" in any case turns the cache off); else user_dir()/"unpacked" in
// a player build; else REPO()/"build"/"unpacked". Read anew on every call.
std::optional<fs::path> unpack_dir();
// "<crc32 as 8 hex digits>-<size>-<member name lower-cased, other characters as _>".
std::string unpacked_name(const zip::ZipEntry& entry);
// A read-only map of the whole file at `path` when its size is exactly `size` (> 0).
std::optional<Buffer> map_copy(const fs::path& path, std::uint64_t size);

// The workers that unpack members ahead of need; also the pool of any other art that is
// prepared side by side (terrain tiles). Threads are named "<name>-<n>".
class PrefetchPool {
 public:
  explicit PrefetchPool(int threads, std::string name = "unpack");
  ~PrefetchPool();
  PrefetchPool(const PrefetchPool&) = delete;
  PrefetchPool& operator=(const PrefetchPool&) = delete;
  std::future<void> submit(std::function<void()> task);

 private:
  void run(std::stop_token stop);
  std::mutex mu_;
  std::condition_variable_any cv_;
  std::vector<std::packaged_task<void()>> queue_;
  std::size_t head_ = 0;
  std::vector<std::jthread> workers_;
};

// The process-wide pool, made on first use with PREFETCH_THREADS() workers.
PrefetchPool& prefetch_pool();

// ---- PackFS ------------------------------------------------------------------------

// The children of one folder: lower-cased name -> stored name, in first-entered order.
class Listing {
 public:
  // Adds the child unless its lower-cased name is listed already.
  void add(const std::string& lower, std::string_view stored);
  bool remove(const std::string& lower);
  bool empty() const { return items_.empty(); }
  std::size_t size() const { return items_.size(); }
  const std::vector<std::pair<std::string, std::string>>& items() const { return items_; }

 private:
  std::vector<std::pair<std::string, std::string>> items_;
  std::unordered_map<std::string, std::size_t> index_;
};

class PackFS {
 public:
  struct Member {
    std::shared_ptr<zip::ZipArchive> archive;
    zip::ZipEntry entry;
  };

  // Opens and indexes every pack of the folder. Throws NotFoundError "no .pak files in
  // <folder>" when it holds none. A pack that cannot be opened is left out alone and
  // named in the log with the reader's reason (once per pack and reason); when none
  // opens, throws DecodeError "none of the <n> packs in <folder> could be opened".
  explicit PackFS(fs::path folder);
  // A namespace over `folder` with no packs mounted: every lookup finds nothing (the art
  // root of a run whose packs could not be opened).
  static std::shared_ptr<PackFS> empty(fs::path folder);
  PackFS(const PackFS&) = delete;
  PackFS& operator=(const PackFS&) = delete;

  KS2_TEST_SEAM const std::vector<std::shared_ptr<zip::ZipArchive>>& archives() const { return archives_; }
  const std::unordered_map<std::string, Member>& files() const { return files_; }
  const std::unordered_map<std::string, Listing>& dirs() const { return dirs_; }

  // The whole uncompressed bytes of a file (a prefetched member is served once from
  // memory). Throws NotFoundError "pack:/<key>", or the reader's DecodeError.
  std::string read(const std::string& key);
  // A map of the member's unpacked copy for a big LZMA member, else read(key).
  Buffer view(const std::string& key);
  // Makes a big LZMA member's unpacked copy now, on the calling thread.
  void unpack_ahead(const std::string& key);
  // Unpacks the members side by side on the prefetch pool; returns when all are done.
  void prefetch(const std::vector<std::string>& keys);
  // The member's uncompressed size. Throws NotFoundError "pack:/<key>".
  std::uint64_t size(const std::string& key) const;

  // Internals, open to the tests.
  static std::vector<std::string> _hides(const zip::ZipArchive& archive, const zip::ZipEntry& entry);
  bool _store(const fs::path& folder, const fs::path& path, std::string_view data);
  std::optional<std::string> _own_read(const std::string& key);
  void _prefetch_one(const std::string& key);
  void _sweep(const fs::path& folder);
  bool _ahead_holds(const std::string& key);
  KS2_TEST_SEAM std::size_t _ahead_size();
  KS2_TEST_SEAM bool _swept() const { return swept_.load(); }

 private:
  void _add(std::string_view name, const std::shared_ptr<zip::ZipArchive>& archive,
            const zip::ZipEntry& entry);
  void _remove(const std::string& key);
  const Member& member(const std::string& key) const;
  std::optional<std::string> _ahead_take(const std::string& key);
  void _ahead_put(const std::string& key, std::string bytes);

  struct EmptyTag {};
  PackFS(fs::path folder, EmptyTag);

  fs::path folder_;
  std::mutex _lock;  // serialises reads through the shared handles
  std::vector<std::shared_ptr<zip::ZipArchive>> archives_;
  std::unordered_map<std::string, Member> files_;
  std::unordered_map<std::string, Listing> dirs_;
  std::mutex ahead_mu_;
  std::unordered_map<std::string, std::string> _ahead;
  std::atomic<bool> swept_{false};
  // Unpacked copies whose bytes this run has checked against their CRC-32.
  bool _copy_checked(const fs::path& path, const Buffer& map, std::uint32_t crc);
  std::mutex checked_mu_;
  std::unordered_set<std::string> checked_;
};

// ---- Paths -------------------------------------------------------------------------

// A path-like, case-insensitive node of one pack namespace. Immutable; compares by
// namespace identity and key; keeps the spelling it was built with.
class PackNode {
 public:
  explicit PackNode(std::shared_ptr<PackFS> fs, std::vector<std::string> parts = {});

  // This node's segments followed by those of `operand` ("\" counts as "/"; empty and
  // "." segments are dropped; ".." stays).
  PackNode operator/(std::string_view operand) const;
  const std::shared_ptr<PackFS>& fs() const { return fs_; }
  KS2_TEST_SEAM const std::vector<std::string>& parts() const { return parts_; }
  std::string key() const;
  std::string name() const;
  // The name without its suffix, and its last extension with the dot ("a.b.c": "a.b" and
  // ".c"; ".hidden" and "file." have none).
  KS2_BY_DESIGN std::string stem() const;
  KS2_BY_DESIGN std::string suffix() const;
  // All segments but the last; the root's parent is the root.
  KS2_BY_DESIGN PackNode parent() const;
  // The stem followed by `suffix`, unchecked (an empty one removes the old suffix).
  KS2_BY_DESIGN PackNode with_suffix(std::string_view suffix) const;
  // "pack:/" + the segments joined with "/".
  std::string str() const;
  // PackNode('pack:/...'): quotes and backslashes escaped, control characters as \xNN.
  KS2_BY_DESIGN std::string repr() const;

  bool is_file() const;
  bool is_dir() const;
  bool exists() const;
  // The folder's children in listing order. Throws NotFoundError (the text form).
  std::vector<PackNode> iterdir() const;
  // The member's uncompressed size, mtime 0. Throws NotFoundError for anything but a file.
  KS2_BY_DESIGN Stat stat() const;
  std::string read_bytes() const;
  // Decodes with "utf-8" (also "gbk", "latin-1"); errors "strict" (DecodeError on a bad
  // sequence), "replace" or "ignore". ValueError for another encoding or mode.
  KS2_BY_DESIGN std::string read_text(std::string_view encoding = "utf-8",
                                      std::string_view errors = "strict") const;
  Buffer read_view() const;

  friend bool operator==(const PackNode& a, const PackNode& b);
  std::size_t hash() const;

 private:
  std::shared_ptr<PackFS> fs_;
  std::vector<std::string> parts_;
};

// An art path: a pack node, or a path of the plain file system (development folder, or
// a file named by a string). Both answer the operations the readers use, and both look
// names up without regard to letter case (a plain path through on_disk).
class ArtPath {
 public:
  ArtPath(PackNode node) : v_(std::move(node)) {}
  ArtPath(fs::path path) : v_(std::move(path)) {}
  ArtPath(const char* path) : v_(fs::path(path)) {}
  ArtPath(const std::string& path) : v_(fs::path(path)) {}

  const PackNode* node() const { return std::get_if<PackNode>(&v_); }
  const fs::path* path() const { return std::get_if<fs::path>(&v_); }

  ArtPath operator/(std::string_view operand) const;
  std::string name() const;
  // As a node's, by the same rule for both forms.
  KS2_BY_DESIGN std::string stem() const;
  KS2_BY_DESIGN std::string suffix() const;
  KS2_BY_DESIGN ArtPath parent() const;
  KS2_BY_DESIGN ArtPath with_suffix(std::string_view suffix) const;
  bool exists() const;
  bool is_file() const;
  KS2_BY_DESIGN bool is_dir() const;
  std::vector<ArtPath> iterdir() const;
  // A node's stat(); a file's size and modification time. NotFoundError for a folder or
  // nothing.
  KS2_BY_DESIGN Stat stat() const;
  std::string read_bytes() const;
  KS2_BY_DESIGN std::string read_text(std::string_view encoding = "utf-8",
                                      std::string_view errors = "strict") const;
  std::string str() const;
  // A node's repr(); Path('...') for a plain path.
  KS2_BY_DESIGN std::string repr() const;

  friend bool operator==(const ArtPath& a, const ArtPath& b) = default;

 private:
  std::variant<PackNode, fs::path> v_;
};

// The file a plain path names on disk: the path itself when it exists, else the path
// whose missing segments match existing names without regard to letter case (the art
// names mix cases freely, and the development folder may lie on a case-sensitive
// volume); the path unchanged when nothing matches.
fs::path on_disk(const fs::path& path);

// ---- Module functions --------------------------------------------------------------

// The bytes of a node's member or of a file.
std::string read(const ArtPath& path);
// A node's read_view(); for a file, its plain bytes.
Buffer view(const ArtPath& path);
// An image decoded by SDL_image: a node's bytes from memory, typed by the text after the
// last "." of its name; a file by name. Throws DecodeError with SDL_image's message.
SurfacePtr load_image(const ArtPath& path);
// A sound chunk decoded by SDL_mixer (the format taken from the content). Throws
// DecodeError with SDL_mixer's message.
ChunkPtr load_sound(const ArtPath& path);
// Unpacks the nodes' members ahead of need, grouped by namespace; plain paths are skipped.
void prefetch(const std::vector<ArtPath>& paths);
// Makes a node's big member's unpacked copy now; a plain path does nothing.
void unpack_ahead(const ArtPath& path);
// The art root, opened once per process: a node over the packs of pack_dir(), or the
// development folder when there is none. When the packs cannot be opened (a missing,
// empty or damaged folder, a pack that is no ZIP archive) one warning names the pack and
// the reason, and the root is an empty namespace: the run goes on without art, as a
// development tree without an installation does. A failed opening is tried again on the
// next call.
const ArtPath& root();
// Whether the art root is a pack node.
bool packed();
// The folder the game's files were looked for in when none were found there (no such
// folder, an empty one, packs that do not open), or nothing when there is art: what the
// front screens tell a player who started the program without its files.
std::optional<fs::path> missing_art();

namespace testing {
// Forgets the opened art root (tests only; nodes of the old root stay valid).
void reset_root();
// Replaces the process-wide prefetch pool by one with `threads` workers (tests and
// benchmarks; no prefetch may be running).
void set_prefetch_threads(int threads);
}  // namespace testing

}  // namespace ks2::client::assets::vfs

template <>
struct std::hash<ks2::client::assets::vfs::PackNode> {
  std::size_t operator()(const ks2::client::assets::vfs::PackNode& n) const { return n.hash(); }
};
