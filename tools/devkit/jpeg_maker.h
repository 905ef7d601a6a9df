// JPEG pictures made with SDL_image (for tests and the development world), for terrain
// tiles and winter art.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>

namespace ks2::devkit {

// A width x height picture filled with (r, g, b), with a darker stripe along its top row
// band so that position shows, encoded as a baseline JPEG.
std::string jpeg_of(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b, int quality = 80);
// An 800 x 600 terrain tile of one colour.
std::string tile_jpeg(std::uint8_t r, std::uint8_t g, std::uint8_t b);
// Any surface encoded as a JPEG.
std::string encode_jpeg(SDL_Surface* surface, int quality = 80);
// Any surface encoded as a PNG.
std::string encode_png(SDL_Surface* surface);

}  // namespace ks2::devkit
