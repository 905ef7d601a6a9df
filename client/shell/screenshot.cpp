/*
 * Encodes a surface as PNG in memory, then puts the bytes on disk. take() encodes before it claims
 * a name, so a surface that cannot be encoded leaves no file behind. claim_path and encode_png
 * report failure by throwing; take() and save_as() turn those exceptions into a log warning and an
 * empty or false answer.
 */
#include "client/shell/screenshot.h"

#include <SDL_image.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <string>
#include <system_error>

#include "client/gfx/surface.h"
#include "client/platform/folders.h"
#include "client/platform/paths.h"
#include "client/shell/services.h"
#include "core/error.h"
#include "core/files.h"
#include "core/log.h"

namespace ks2::client::screenshot {

namespace {

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.client.screenshot");
}

double epoch_now() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// floor rounds down where a bare cast would round towards zero: 1700.9 gives 1700, and -0.5 gives
// -1.
long long whole_seconds(double now) {
  return static_cast<long long>(std::floor(now));
}

// The first try carries no number: stamp 1700 gives CAP1700.png for n = 1 and CAP1700_2.png for n
// = 2.
fs::path candidate(const fs::path& folder, long long stamp, int n) {
  std::string name = std::string(PREFIX) + std::to_string(stamp);
  if (n > 1) name += "_" + std::to_string(n);
  return folder / (name + ".png");
}

// Collects what SDL writes into a string.
struct Sink {
  std::string bytes;
};

// Answers the number of objects, as SDL expects of a write, not bytes: size 4 and count 3 append
// 12 bytes and answer 3.
size_t sink_write(SDL_RWops* rw, const void* data, size_t size, size_t count) {
  auto* sink = static_cast<Sink*>(rw->hidden.unknown.data1);
  sink->bytes.append(static_cast<const char*>(data), size * count);
  return count;
}
Sint64 sink_size(SDL_RWops* rw) {
  return static_cast<Sint64>(static_cast<Sink*>(rw->hidden.unknown.data1)->bytes.size());
}
// The sink only appends, so a seek moves nothing and answers the end whatever offset is asked.
Sint64 sink_seek(SDL_RWops* rw, Sint64, int) {
  return sink_size(rw);
}
size_t sink_read(SDL_RWops*, void*, size_t, size_t) {
  return 0;
}
// Frees the SDL_RWops alone; the Sink is a local of encode_png, which still reads its bytes after
// the close.
int sink_close(SDL_RWops* rw) {
  SDL_FreeRW(rw);
  return 0;
}

// The surface as PNG bytes (opaque RGB: the window's picture has no transparency).
std::string encode_png(SDL_Surface* surface) {
  gfx::Surface rgb(SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_RGB24, 0));
  if (!rgb) throw core::Error(std::string("cannot convert the picture: ") + SDL_GetError());
  Sink sink;
  SDL_RWops* rw = SDL_AllocRW();
  if (!rw) throw core::Error(std::string("cannot encode the picture: ") + SDL_GetError());
  rw->type = SDL_RWOPS_UNKNOWN;
  rw->size = sink_size;
  rw->seek = sink_seek;
  rw->read = sink_read;
  rw->write = sink_write;
  rw->close = sink_close;
  rw->hidden.unknown.data1 = &sink;
  // The final 1 hands rw over to be closed by SDL_image, through sink_close, so it is not closed
  // again here.
  if (IMG_SavePNG_RW(rgb.get(), rw, 1) != 0)
    throw core::Error(std::string("cannot encode the picture: ") + SDL_GetError());
  return std::move(sink.bytes);
}

}  // namespace

bool is_key(const Event& event) {
  return (event.type == EventType::KEYUP && event.key == SDLK_PRINTSCREEN) ||
         (event.type == EventType::KEYDOWN && event.key == SDLK_F8);
}

fs::path directory() {
  if (paths::player_build()) return platform::pictures_dir() / std::string(paths::GAME_NAME);
  return paths::repo() / std::string(FOLDER);
}

fs::path next_path(const std::optional<fs::path>& folder, std::optional<double> now) {
  const fs::path dir = folder ? *folder : directory();
  const long long stamp = whole_seconds(now ? *now : epoch_now());
  for (int n = 1;; ++n) {
    fs::path p = candidate(dir, stamp, n);
    std::error_code ec;
    // symlink_status does not follow links, so a link whose target is gone still counts as a taken
    // name. At MAX_TRIES the name is returned even if it exists, which ends the loop.
    if (!fs::exists(fs::symlink_status(p, ec)) || n >= MAX_TRIES) return p;
  }
}

fs::path claim_path(const fs::path& folder, double now) {
  const long long stamp = whole_seconds(now);
  for (int n = 1; n <= MAX_TRIES; ++n) {
    fs::path p = candidate(folder, stamp, n);
    // O_EXCL makes the test and the creation one step; the empty file then holds the name until
    // the picture replaces it.
    const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::close(fd);
      return p;
    }
    // Only a taken name is worth another number; an error such as a missing folder ends the search
    // at once.
    if (errno != EEXIST) throw core::io_error("cannot create " + p.string(), errno);
  }
  throw core::IoError("no free picture name in " + folder.string(), EEXIST);
}

std::optional<fs::path> take(SDL_Surface* surface, SessionApi* session,
                             const std::optional<fs::path>& folder) {
  fs::path path;
  try {
    const fs::path dir = folder ? *folder : directory();
    const std::string png = encode_png(surface);
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) throw core::IoError("cannot make " + dir.string() + ": " + ec.message(), ec.value());
    path = claim_path(dir, epoch_now());
    try {
      core::write_atomic(path, png, {.create_dirs = false});
    } catch (...) {
      // The error_code form of remove does not throw, so the write's own exception is the one that
      // reaches the outer handler.
      std::error_code ignored;
      fs::remove(path, ignored);  // give the claimed name back
      throw;
    }
  } catch (const std::exception& e) {
    // Only core::Error carries a place; for other exceptions the last two fields of the message
    // stay empty.
    const auto* err = dynamic_cast<const core::Error*>(&e);
    logger()->warn("screenshot not saved: {}{}{}", e.what(), err ? " at " : "", err ? err->place() : "");
    return std::nullopt;
  }
  if (session) {
    if (net::session::ChatState* chat = session->chat()) {
      // The clock is read again after the save, so this stamp can be later than the one in the
      // file name.
      const auto stamp = static_cast<std::uint32_t>(whole_seconds(epoch_now()));
      net::session::append_chat(
          *chat, {ChatLine{ChatWindowApi::MESSAGE, 0, "", 0, stamp, 0, std::string(LINE) + path.string()}});
    }
  }
  logger()->info("picture saved: {}", path.string());
  return path;
}

bool save_as(SDL_Surface* surface, const fs::path& file) {
  try {
    // Writes to the exact name given, with no claim and no numbering, unlike take().
    core::write_atomic(file, encode_png(surface));
  } catch (const std::exception& e) {
    logger()->warn("the picture {} was not saved: {}", file.string(), e.what());
    return false;
  }
  return true;
}

}  // namespace ks2::client::screenshot
