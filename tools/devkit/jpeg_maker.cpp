/*
 * Encodes SDL surfaces as JPEG or PNG bytes held in a string, and makes plain two-tone test
 * pictures through the same path. Each encoder puts a Sink on its own stack, wraps it in an
 * SDL_RWops and hands that to SDL_image, whose writes grow the string. Failures to encode or to
 * create the picture leave as std::runtime_error carrying SDL's message.
 */
#include "tools/devkit/jpeg_maker.h"

#include <SDL_image.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace ks2::devkit {

namespace {

// A growing memory stream for IMG_Save*_RW, which SDL does not offer ready-made.
struct Sink {
  std::string bytes;
  std::size_t pos = 0;
};

// The stream only borrows the sink, which must outlive it.
SDL_RWops* sink_rw(Sink* sink) {
  SDL_RWops* rw = SDL_AllocRW();
  rw->hidden.unknown.data1 = sink;
  rw->size = [](SDL_RWops* c) -> Sint64 {
    return static_cast<Sint64>(static_cast<Sink*>(c->hidden.unknown.data1)->bytes.size());
  };
  rw->seek = [](SDL_RWops* c, Sint64 off, int whence) -> Sint64 {
    auto* s = static_cast<Sink*>(c->hidden.unknown.data1);
    Sint64 base = whence == RW_SEEK_SET   ? 0
                  : whence == RW_SEEK_CUR ? static_cast<Sint64>(s->pos)
                                          : static_cast<Sint64>(s->bytes.size());
    s->pos = static_cast<std::size_t>(base + off);
    return static_cast<Sint64>(s->pos);
  };
  rw->read = [](SDL_RWops* c, void* p, std::size_t size, std::size_t n) -> std::size_t {
    auto* s = static_cast<Sink*>(c->hidden.unknown.data1);
    std::size_t want = size * n, have = s->pos < s->bytes.size() ? s->bytes.size() - s->pos : 0;
    // Only whole items are copied: with 25 bytes left, a request for 3 items of 10 takes 20 and
    // returns 2. The inner test avoids dividing by zero.
    std::size_t take = std::min(want, have) / (size ? size : 1) * size;
    std::memcpy(p, s->bytes.data() + s->pos, take);
    s->pos += take;
    return size ? take / size : 0;
  };
  rw->write = [](SDL_RWops* c, const void* p, std::size_t size, std::size_t n) -> std::size_t {
    auto* s = static_cast<Sink*>(c->hidden.unknown.data1);
    std::size_t len = size * n;
    // Grows only when the write runs past the end, so going back to patch earlier bytes keeps the
    // tail: 6 bytes at position 4 of 8 give 10.
    if (s->bytes.size() < s->pos + len) s->bytes.resize(s->pos + len);
    std::memcpy(s->bytes.data() + s->pos, p, len);
    s->pos += len;
    return n;
  };
  // Frees the stream alone, so the bytes remain readable after SDL_image closes it (the argument 1
  // in the save calls).
  rw->close = [](SDL_RWops* c) -> int {
    SDL_FreeRW(c);
    return 0;
  };
  return rw;
}

}  // namespace

std::string encode_jpeg(SDL_Surface* surface, int quality) {
  Sink sink;
  if (IMG_SaveJPG_RW(surface, sink_rw(&sink), 1, quality) != 0) {
    throw std::runtime_error(std::string("IMG_SaveJPG_RW: ") + IMG_GetError());
  }
  return sink.bytes;
}

std::string encode_png(SDL_Surface* surface) {
  Sink sink;
  if (IMG_SavePNG_RW(surface, sink_rw(&sink), 1) != 0) {
    throw std::runtime_error(std::string("IMG_SavePNG_RW: ") + IMG_GetError());
  }
  return sink.bytes;
}

std::string jpeg_of(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b, int quality) {
  std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)> s(
      SDL_CreateRGBSurfaceWithFormat(0, std::max(1, width), std::max(1, height), 32,
                                     SDL_PIXELFORMAT_ARGB8888),
      &SDL_FreeSurface);
  if (!s) throw std::runtime_error(std::string("cannot make a picture: ") + SDL_GetError());
  SDL_SetSurfaceBlendMode(s.get(), SDL_BLENDMODE_NONE);
  SDL_FillRect(s.get(), nullptr, SDL_MapRGBA(s->format, r, g, b, 255));
  // The top tenth is painted at half brightness, at least one row: 60 rows of 600, 1 of 5.
  SDL_Rect band{0, 0, width, std::max(1, height / 10)};
  SDL_FillRect(s.get(), &band, SDL_MapRGBA(s->format, r / 2, g / 2, b / 2, 255));
  return encode_jpeg(s.get(), quality);
}

std::string tile_jpeg(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return jpeg_of(800, 600, r, g, b);
}

}  // namespace ks2::devkit
