// Paths of the art namespace: PackNode, the two-form ArtPath, and the module functions
// that read, view, decode and unpack through either form; the art root.
#include <SDL_image.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>

#include "client/assets/vfs.h"
#include "core/codec.h"
#include "core/error.h"
#include "core/files.h"
#include "core/log.h"
#include "core/text.h"

namespace ks2::client::assets::vfs {

namespace {

// The segments of a join operand: "\" is "/", empty and "." segments are dropped.
void append_segments(std::vector<std::string>& parts, std::string_view operand) {
  // Splitting by hand means an operand can only add segments: "/ui\\./icon.png" yields "ui" and
  // "icon.png", and the leading slash does not restart the path. ".." gets no special treatment
  // and is stored like a name.
  std::string text(operand);
  std::replace(text.begin(), text.end(), '\\', '/');
  std::size_t start = 0;
  // The bound is inclusive so that the piece after the last slash is also visited. An empty
  // operand takes one pass, finds an empty segment and adds nothing.
  while (start <= text.size()) {
    std::size_t p = text.find('/', start);
    if (p == std::string::npos) p = text.size();
    std::string seg = text.substr(start, p - start);
    if (!seg.empty() && seg != ".") parts.push_back(std::move(seg));
    start = p + 1;
  }
}

// The position of the suffix's dot in `name`, when it has a suffix.
std::optional<std::size_t> suffix_dot(std::string_view name) {
  // A leading dot or a final dot does not start a suffix, so ".hidden" and "name." have none. In
  // "a.tar.gz" only the last dot counts, which gives the stem "a.tar" and the suffix ".gz".
  std::size_t i = name.rfind('.');
  if (i == std::string_view::npos || i == 0 || i + 1 >= name.size()) return std::nullopt;
  return i;
}

std::string stem_of(const std::string& name) {
  auto dot = suffix_dot(name);
  return dot ? name.substr(0, *dot) : name;
}

// The dot belongs to the suffix, so stem and suffix joined give the name back. with_suffix relies
// on this and adds no dot of its own.
std::string suffix_of(const std::string& name) {
  auto dot = suffix_dot(name);
  return dot ? name.substr(*dot) : std::string();
}

// Decodes bytes for both path forms. Encoding names are compared in lower case with "_" read as
// "-", so "ISO_8859_1" selects the Latin-1 branch. Unknown names of either kind raise ValueError,
// damaged bytes under "strict" DecodeError.
std::string decode_text(std::string bytes, std::string_view encoding, std::string_view errors) {
  std::string enc = core::text::ascii_lower(encoding);
  std::replace(enc.begin(), enc.end(), '_', '-');
  // The mode is settled before any decoding, so an unknown one throws even when the bytes are
  // valid.
  core::codec::Errors mode = errors == "strict"   ? core::codec::Errors::Strict
                             : errors == "ignore" ? core::codec::Errors::Ignore
                             : errors == "replace"
                                 ? core::codec::Errors::Replace
                                 : throw core::ValueError("unknown error mode " + std::string(errors));
  if (enc == "utf-8" || enc == "utf8") {
    if (core::text::valid_utf8(bytes)) return bytes;
    if (mode == core::codec::Errors::Strict) throw core::DecodeError("bytes are not valid UTF-8");
    return mode == core::codec::Errors::Ignore ? core::text::drop_invalid_utf8(bytes)
                                               : core::text::to_valid_utf8(bytes);
  }
  if (enc == "gbk" || enc == "cp936") return core::codec::from_gbk(bytes, mode);
  // Latin-1 assigns a character to each byte value, so no error mode is needed here.
  if (enc == "latin-1" || enc == "latin1" || enc == "iso-8859-1") return core::codec::from_latin1(bytes);
  throw core::ValueError("unknown text encoding " + std::string(encoding));
}

// `kind('text')`, the text quoted as a literal in single quotes.
std::string debug_form(std::string_view kind, const std::string& text) {
  std::string out = std::string(kind) + "('";
  for (char c : text) {
    if (c == '\\' || c == '\'') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      // Four characters and the terminator: byte 0x0a becomes \x0a. The cast to unsigned above
      // keeps bytes from 0x80 up, such as those of UTF-8 text, out of this branch where char is
      // signed.
      char esc[5];
      std::snprintf(esc, sizeof esc, "\\x%02x", static_cast<unsigned char>(c));
      out += esc;
    } else {
      out += c;
    }
  }
  return out + "')";
}

// The letter-case search runs before the read, so a path spelled in another case still finds its
// file.
std::string file_read(const fs::path& path) {
  return core::read_file(on_disk(path));
}

}  // namespace

// Finds the spelling a path has on disk. An exact match is returned at once; otherwise
// "/art/UI/Icon.png" is cut back to an existing "/art" and resolved downwards, perhaps to
// "/art/ui/icon.png". When a segment has no match, or a folder can't be listed, the path comes
// back unchanged, and the caller's own file call then reports the failure.
fs::path on_disk(const fs::path& path) {
  std::error_code ec;
  // symlink_status looks at the link itself, so a link whose target is gone still counts as an
  // exact match.
  if (fs::exists(fs::symlink_status(path, ec)) || path.empty()) return path;
  // The deepest ancestor that exists, then each further segment matched without regard
  // to letter case (the first match in listing order).
  std::vector<fs::path> rest;
  fs::path base = path;
  while (!base.empty() && !fs::exists(base, ec)) {
    // A filesystem root is its own parent; without this test the climb would not end when even the
    // root is not found.
    if (base == base.parent_path()) return path;
    rest.push_back(base.filename());
    base = base.parent_path();
  }
  // The climb pushed the last segment first, so walking in reverse goes from the outermost missing
  // folder down to the file.
  for (auto it = rest.rbegin(); it != rest.rend(); ++it) {
    std::string want = lower(it->string());
    std::optional<fs::path> found;
    // A relative path may climb down to an empty base, which stands for the current directory.
    // Only the listing uses "."; the result is still built on the empty base and gets no "./" in
    // front.
    for (auto d = fs::directory_iterator(base.empty() ? fs::path(".") : base, ec);
         !ec && d != fs::directory_iterator(); d.increment(ec)) {
      if (lower(d->path().filename().string()) == want) {
        found = base / d->path().filename();
        break;
      }
    }
    if (!found) return path;
    base = *found;
  }
  return base;
}

// ---- PackNode ----------------------------------------------------------------------

PackNode::PackNode(std::shared_ptr<PackFS> fs, std::vector<std::string> parts)
    : fs_(std::move(fs)), parts_(std::move(parts)) {}

// Works on a copy of the segments and shares the pack, so the node itself is unchanged. Nothing is
// looked up: a joined node may name an entry that does not exist.
PackNode PackNode::operator/(std::string_view operand) const {
  std::vector<std::string> parts = parts_;
  append_segments(parts, operand);
  return PackNode(fs_, std::move(parts));
}

// Lookups, equality and hashing go through this key, while name() and str() keep the spelling the
// node was built with.
std::string PackNode::key() const {
  return key_of(core::text::join(parts_, "/"));
}

std::string PackNode::name() const {
  return parts_.empty() ? std::string() : parts_.back();
}

std::string PackNode::stem() const {
  return stem_of(name());
}

std::string PackNode::suffix() const {
  return suffix_of(name());
}

PackNode PackNode::parent() const {
  // The top of the pack is its own parent, so a loop that climbs with parent() must stop on an
  // empty name and not on a missing result.
  if (parts_.empty()) return *this;
  return PackNode(fs_, std::vector<std::string>(parts_.begin(), parts_.end() - 1));
}

// Replaces only the last suffix, and the argument brings its own dot: "a.tar.gz" with ".png"
// becomes "a.tar.png", and an empty argument drops ".gz".
PackNode PackNode::with_suffix(std::string_view suffix) const {
  std::vector<std::string> parts = parent().parts_;
  parts.push_back(stem() + std::string(suffix));
  return PackNode(fs_, std::move(parts));
}

std::string PackNode::str() const {
  return "pack:/" + core::text::join(parts_, "/");
}

std::string PackNode::repr() const {
  return debug_form("PackNode", str());
}

bool PackNode::is_file() const {
  return fs_->files().contains(key());
}
bool PackNode::is_dir() const {
  return fs_->dirs().contains(key());
}
bool PackNode::exists() const {
  return is_file() || is_dir();
}

std::vector<PackNode> PackNode::iterdir() const {
  auto it = fs_->dirs().find(key());
  // A file is not a key of the directory table unless a folder shares its key, so listing one
  // normally ends here too.
  if (it == fs_->dirs().end()) throw core::NotFoundError(str());
  std::vector<PackNode> out;
  out.reserve(it->second.size());
  // Children are named by the stored spelling and not by the map's lookup form, so names shown to
  // the user keep their letter case.
  for (const auto& [lower, stored] : it->second.items()) {
    std::vector<std::string> parts = parts_;
    parts.push_back(stored);
    out.emplace_back(fs_, std::move(parts));
  }
  return out;
}

Stat PackNode::stat() const {
  // Entries in a pack carry no time of their own here; the modification time is a constant 0.
  return Stat{fs_->size(key()), 0.0};
}
std::string PackNode::read_bytes() const {
  return fs_->read(key());
}
std::string PackNode::read_text(std::string_view encoding, std::string_view errors) const {
  return decode_text(read_bytes(), encoding, errors);
}
Buffer PackNode::read_view() const {
  return fs_->view(key());
}

// Two nodes are equal only within the same PackFS object. Opening the same folder twice gives
// nodes that compare unequal, even with the same key.
bool operator==(const PackNode& a, const PackNode& b) {
  return a.fs_ == b.fs_ && a.key() == b.key();
}

// Built from the key that operator== compares, so equal nodes hash alike. The pack is left out:
// the same key in two packs collides, which equality then sorts out.
std::size_t PackNode::hash() const {
  std::size_t h = std::hash<std::string>{}(key());
  return h ^ (std::hash<std::string_view>{}("pack") + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
}

// ---- ArtPath -----------------------------------------------------------------------

ArtPath ArtPath::operator/(std::string_view operand) const {
  // Each ArtPath holds either a node or a disk path, and node() is null for the latter. The
  // methods below branch on that, and path() is dereferenced only once the node is ruled out.
  if (auto n = node()) return *n / operand;
  std::vector<std::string> segs;
  append_segments(segs, operand);
  fs::path p = *path();
  // Segments are appended one at a time after the split, because fs::path would let an operand
  // with a leading slash replace the whole path. Both forms thus join alike.
  for (const auto& s : segs) p /= s;
  return p;
}

std::string ArtPath::name() const {
  return node() ? node()->name() : path()->filename().string();
}
std::string ArtPath::stem() const {
  return stem_of(name());
}
std::string ArtPath::suffix() const {
  return suffix_of(name());
}
ArtPath ArtPath::parent() const {
  if (auto n = node()) return n->parent();
  return path()->parent_path();
}
ArtPath ArtPath::with_suffix(std::string_view suffix) const {
  if (auto n = node()) return n->with_suffix(suffix);
  return path()->parent_path() / (stem() + std::string(suffix));
}
bool ArtPath::exists() const {
  std::error_code ec;
  // The error_code overloads turn a failed query into false, so these three tests do not throw for
  // a file that can't be examined.
  return node() ? node()->exists() : fs::exists(on_disk(*path()), ec);
}
bool ArtPath::is_file() const {
  std::error_code ec;
  return node() ? node()->is_file() : fs::is_regular_file(on_disk(*path()), ec);
}
bool ArtPath::is_dir() const {
  std::error_code ec;
  return node() ? node()->is_dir() : fs::is_directory(on_disk(*path()), ec);
}

Stat ArtPath::stat() const {
  if (auto n = node()) return n->stat();
  std::error_code ec;
  const fs::path file = on_disk(*path());
  // Only regular files have a Stat on disk; a folder ends in NotFoundError, which names the path
  // as the caller spelled it.
  if (!fs::is_regular_file(file, ec)) throw core::NotFoundError(path()->string());
  const std::uintmax_t size = fs::file_size(file, ec);
  const auto written = fs::last_write_time(file, ec);
  if (ec) throw core::NotFoundError(path()->string());
  // The file clock's epoch is its own: measured from now on both clocks.
  const auto since_epoch =
      (written - fs::file_time_type::clock::now()) + std::chrono::system_clock::now().time_since_epoch();
  // A file written 60 seconds ago gives -60 seconds plus the system clock's present time, so the
  // result is in seconds on the system clock.
  return Stat{static_cast<std::uint64_t>(size), std::chrono::duration<double>(since_epoch).count()};
}

std::vector<ArtPath> ArtPath::iterdir() const {
  std::vector<ArtPath> out;
  if (auto n = node()) {
    for (auto& c : n->iterdir()) out.emplace_back(std::move(c));
    return out;
  }
  std::error_code ec;
  fs::path dir = on_disk(*path());
  if (!fs::is_directory(dir, ec)) throw core::NotFoundError(path()->string());
  // The listing reads the resolved folder, but each child is put under the path as the caller
  // wrote it. Later calls resolve the letter case again.
  for (const auto& e : fs::directory_iterator(dir)) out.emplace_back(*path() / e.path().filename());
  return out;
}

std::string ArtPath::read_bytes() const {
  return node() ? node()->read_bytes() : file_read(*path());
}
std::string ArtPath::read_text(std::string_view encoding, std::string_view errors) const {
  return decode_text(read_bytes(), encoding, errors);
}

std::string ArtPath::str() const {
  return node() ? node()->str() : path()->string();
}
std::string ArtPath::repr() const {
  return node() ? node()->repr() : debug_form("Path", path()->string());
}

// ---- Module functions --------------------------------------------------------------

std::string read(const ArtPath& path) {
  return path.read_bytes();
}

// A pack node hands out the pack's own view; a disk file is read whole into a string that the
// Buffer then takes.
Buffer view(const ArtPath& path) {
  if (auto n = path.node()) return n->read_view();
  return Buffer(read(path));
}

// Both forms end in the same null check, so a missing disk file is reported as DecodeError just
// like damaged pixels. The returned pointer owns the surface.
SurfacePtr load_image(const ArtPath& path) {
  SDL_Surface* s = nullptr;
  if (auto n = path.node()) {
    std::string bytes = n->read_bytes();
    std::string name = n->name();
    std::size_t dot = name.rfind('.');
    // A name without a dot gets no hint: SDL_image then goes by the content.
    std::string hint = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    // SDL reads straight from `bytes` without copying, so the string must outlive the stream. The
    // 1 passed to the loader closes the stream on success and failure alike, while `bytes` is
    // still in scope.
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    if (!rw) throw core::DecodeError(SDL_GetError());
    s = IMG_LoadTyped_RW(rw, 1, hint.empty() ? nullptr : hint.c_str());
  } else {
    s = IMG_Load(on_disk(*path.path()).c_str());
  }
  if (!s) throw core::DecodeError(IMG_GetError());
  return SurfacePtr(s);
}

ChunkPtr load_sound(const ArtPath& path) {
  Mix_Chunk* c = nullptr;
  if (auto n = path.node()) {
    std::string bytes = n->read_bytes();
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    if (!rw) throw core::DecodeError(SDL_GetError());
    c = Mix_LoadWAV_RW(rw, 1);  // the chunk owns its decoded samples
  } else {
    c = Mix_LoadWAV(on_disk(*path.path()).c_str());
  }
  if (!c) throw core::DecodeError(Mix_GetError());
  return ChunkPtr(c);
}

// Gathers the keys by pack so that each PackFS gets one call with all its keys, in the order given
// and with duplicates kept. Paths on disk are skipped. The raw pointers hold because the nodes in
// `paths` keep their packs alive.
void prefetch(const std::vector<ArtPath>& paths) {
  std::vector<std::pair<PackFS*, std::vector<std::string>>> groups;
  for (const ArtPath& p : paths) {
    const PackNode* n = p.node();
    if (!n) continue;
    auto it =
        std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == n->fs().get(); });
    if (it == groups.end()) it = groups.insert(groups.end(), {n->fs().get(), {}});
    it->second.push_back(n->key());
  }
  for (auto& [fs, keys] : groups) fs->prefetch(keys);
}

void unpack_ahead(const ArtPath& path) {
  // Does nothing for a path on disk, which has no pack to unpack.
  if (auto n = path.node()) n->fs()->unpack_ahead(n->key());
}

namespace {

std::mutex _root_lock;
// Points into opened_roots() and owns nothing. It is read without the lock, so it may be set only
// once the root it points to is complete.
std::atomic<const ArtPath*> _root{nullptr};
std::optional<fs::path> _missing;  // under _root_lock
// Every root ever opened; reset_root only forgets which one is current.
std::vector<std::unique_ptr<const ArtPath>>& opened_roots() {
  static std::vector<std::unique_ptr<const ArtPath>> roots;
  return roots;
}

// The root of a run whose packs in `folder` did not open: an empty namespace, one per
// folder, with one warning per reason (the errors of the opening name the folder or the
// pack). The opening is tried again on the next call. Called under _root_lock.
const ArtPath& without_packs(const fs::path& folder, const std::string& reason) {
  static std::map<fs::path, std::pair<std::string, std::unique_ptr<const ArtPath>>> fallbacks;
  // The entry is created on first use and lives in a static map, so the returned reference remains
  // valid after a later call has opened the packs.
  auto& [said, empty] = fallbacks[folder];
  if (said != reason) {
    core::log::get("ks2.vfs")->warn(
        "the art packs could not be opened ({}); running without art. Reinstall the game, or point "
        "KS2_PACK_DIR "
        "at a folder of its .pak files",
        reason);
    // Repeating the last reason is silent, which keeps the retries on each root() call from
    // flooding the log.
    said = reason;
  }
  if (!empty) empty = std::make_unique<const ArtPath>(PackNode(PackFS::empty(folder)));
  _missing = folder;
  return *empty;
}

}  // namespace

// Opens the art root on first use and returns the same object afterwards. A pack folder gives a
// node root, no folder a disk root at DEV_ROOT(). The reference stays valid even after reset_root.
const ArtPath& root() {
  if (const ArtPath* r = _root.load(std::memory_order_acquire)) return *r;
  std::lock_guard lock(_root_lock);
  // Another thread may have finished the opening while this one waited for the lock; without the
  // second look the packs would be opened twice.
  if (const ArtPath* r = _root.load(std::memory_order_acquire)) return *r;
  std::optional<fs::path> folder = pack_dir();
  std::unique_ptr<const ArtPath> made;
  // Each attempt starts with a clean record, so a folder that failed earlier is not reported once
  // an opening succeeds.
  _missing.reset();
  if (!folder) {
    const fs::path dev = DEV_ROOT();
    std::error_code ec;
    if (!fs::is_directory(dev, ec) || fs::is_empty(dev, ec)) {
      core::log::get("ks2.vfs")->warn(
          "no game files in {}: running without art (scripts/run writes a development "
          "world; KS2_PACK_DIR names a folder of .pak packs)",
          dev.string());
      _missing = dev;
    }
    // An absent or empty development folder still becomes the root and is kept, so unlike failed
    // packs it is warned about once and not tried again.
    made = std::make_unique<const ArtPath>(dev);
  } else {
    try {
      made = std::make_unique<const ArtPath>(PackNode(std::make_shared<PackFS>(*folder)));
    } catch (const std::exception& e) {
      // Returns without setting _root, which is what makes the next call try again.
      return without_packs(*folder, e.what());
    }
  }
  const ArtPath* r = made.get();
  opened_roots().push_back(std::move(made));
  // The release store comes last and pairs with the acquire load at the top: a thread that sees
  // the pointer also sees the finished ArtPath behind it.
  _root.store(r, std::memory_order_release);
  return *r;
}

// Also true while the packs can't be opened, since the fallback root is an empty pack node.
bool packed() {
  return root().node() != nullptr;
}

std::optional<fs::path> missing_art() {
  // Makes sure an opening has been tried, so that _missing means something. It must come before
  // the lock, because root() takes the same non-recursive mutex.
  root();
  std::lock_guard lock(_root_lock);
  return _missing;
}

namespace testing {
void reset_root() {
  // Taking the lock makes a reset wait for an opening in progress, so that opening can't put its
  // root back afterwards.
  std::lock_guard lock(_root_lock);
  _root.store(nullptr, std::memory_order_release);
}
}  // namespace testing

}  // namespace ks2::client::assets::vfs
