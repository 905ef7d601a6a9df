// Owning handles for SDL objects. Every one is released before SDL_Quit (and the mixer's
// before Mix_CloseAudio): the objects that hold them are torn down first.
#pragma once

#include <SDL.h>
#include <SDL_mixer.h>

#include <memory>

namespace ks2::client {

struct SurfaceDeleter {
  void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

struct ChunkDeleter {
  void operator()(Mix_Chunk* c) const { Mix_FreeChunk(c); }
};
using ChunkPtr = std::unique_ptr<Mix_Chunk, ChunkDeleter>;

}  // namespace ks2::client
