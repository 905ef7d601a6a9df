// The audio layer's mixer over SDL_mixer.
#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "client/assets/audio.h"
#include "client/platform/sdl_handles.h"
#include "client/platform/stderr_capture.h"
#include "core/error.h"
#include "core/log.h"

namespace ks2::client::audio {

namespace {

// Sample frames mixed at a time: the size SDL_mixer's own documentation gives as its
// reasonable default (about 46 ms at 44.1 kHz). Half of it woke the mixing thread twice
// as often for the same music.
constexpr int MIX_CHUNK_FRAMES = 2048;

// Maps a volume in 0..1 onto SDL_mixer's integer scale and clamps what lies outside. The negated
// test also sends NaN to 0, which v <= 0.0 would let through. With a full level of 128, 0.5 gives
// 64 and 0.3 gives 38 (38.4 rounded).
int to_level(double v) {
  if (!(v > 0.0)) return 0;
  if (v >= 1.0) return MIX_MAX_VOLUME;
  return static_cast<int>(std::lround(v * MIX_MAX_VOLUME));
}

// The stream reads straight from `bytes` without copying, so they must outlive it. SDL takes the
// length as an int, hence the size check before the cast; SDL refuses empty input, which ends as a
// DecodeError. The callers pass 1 as the free-source argument, so SDL_mixer closes the stream even
// when loading fails.
SDL_RWops* rw_of(core::ByteView bytes) {
  if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
    throw core::DecodeError("sound data too large");
  SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
  if (!rw) throw core::DecodeError(SDL_GetError());
  return rw;
}

class SdlSound final : public Sound {
 public:
  SdlSound(ChunkPtr chunk, std::vector<std::uint8_t> samples = {})
      : samples_(std::move(samples)), chunk_(std::move(chunk)) {}
  Mix_Chunk* chunk() const { return chunk_.get(); }

 private:
  std::vector<std::uint8_t> samples_;  // raw samples the chunk plays from (declared first: freed last)
  ChunkPtr chunk_;
};

// Gives null for an empty pointer and for a Sound of another class, so that play() and playing()
// need just one check.
Mix_Chunk* chunk_of(const SoundPtr& s) {
  auto* sdl = dynamic_cast<SdlSound*>(s.get());
  return sdl ? sdl->chunk() : nullptr;
}

class SdlMixer final : public Mixer {
 public:
  // The order matters: music and channels are stopped while the device is still open, then the
  // device is closed, then the subsystem is given back. Each step depends on how far open_device()
  // got, so a mixer that failed to open is torn down correctly too.
  ~SdlMixer() override {
    free_music();
    if (open_) {
      Mix_HaltChannel(-1);
      Mix_CloseAudio();
    }
    if (inited_audio_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

  std::optional<std::string> open(int channels) override {
    // The sound system's own complaints (no card, no server) go to the log at debug level;
    // the player reads the client's one line about audio.
    platform::StderrCapture quiet;
    auto said = [&quiet] {
      const std::string text = quiet.take();
      if (!text.empty()) core::log::get("client.audio")->debug("the sound system said: {}", text);
    };
    std::optional<std::string> err = open_device(channels);
    // Taken after the attempt whatever its outcome, so that complaints from a failed open reach
    // the log as well.
    said();
    return err;
  }

  std::optional<std::string> open_device(int channels) {
    if (!SDL_WasInit(SDL_INIT_AUDIO)) {
      if (SDL_InitSubSystem(SDL_INIT_AUDIO) < 0) return std::string(SDL_GetError());
      // Set only when this object started the subsystem; audio that was already running is left
      // running by the destructor.
      inited_audio_ = true;
    }
    if (Mix_OpenAudio(MIX_DEFAULT_FREQUENCY, MIX_DEFAULT_FORMAT, MIX_DEFAULT_CHANNELS, MIX_CHUNK_FRAMES) < 0)
      return std::string(Mix_GetError());
    // Set before the channels are allocated, so that the destructor closes the device even when a
    // shortfall is reported below.
    open_ = true;
    if (Mix_AllocateChannels(channels) != channels) return std::string(Mix_GetError());
    Mix_Init(MIX_INIT_MP3);
    return std::nullopt;
  }

  std::optional<std::pair<int, int>> output_format() const override {
    int freq = 0, chans = 0;
    Uint16 format = 0;
    if (!open_ || Mix_QuerySpec(&freq, &format, &chans) == 0) return std::nullopt;
    return std::pair{freq, chans};
  }

  SoundPtr load_wave(core::ByteView riff) override {
    // SDL_mixer converts the samples to the output format in a buffer the chunk owns, so `riff`
    // may go once this returns.
    Mix_Chunk* c = Mix_LoadWAV_RW(rw_of(riff), 1);
    if (!c) throw core::DecodeError(Mix_GetError());
    return std::make_shared<SdlSound>(ChunkPtr(c));
  }

  SoundPtr load_sound(const assets::vfs::ArtPath& path) override {
    return std::make_shared<SdlSound>(assets::vfs::load_sound(path));
  }

  SoundPtr load_raw(core::ByteView pcm) override {
    int freq = 0, chans = 0;
    Uint16 format = 0;
    // Raw samples are played as they stand, with no conversion, so the device has to be open and
    // its sample format has to match. Rate and channel count are not checked here: the caller
    // matches them to output_format().
    if (!open_ || Mix_QuerySpec(&freq, &format, &chans) == 0) throw core::DecodeError("mixer is not open");
    if (format != AUDIO_S16LSB) throw core::DecodeError("mixer output is not signed 16-bit little-endian");
    if (pcm.size() > std::numeric_limits<Uint32>::max()) throw core::DecodeError("sound data too large");
    std::vector<std::uint8_t> samples(pcm.begin(), pcm.end());
    Mix_Chunk* c = Mix_QuickLoad_RAW(samples.data(), static_cast<Uint32>(samples.size()));
    if (!c) throw core::DecodeError(Mix_GetError());
    // The chunk points into the vector's heap buffer. Moving the vector hands that buffer over
    // without relocating it, so the pointer stays good inside the SdlSound.
    return std::make_shared<SdlSound>(ChunkPtr(c), std::move(samples));
  }

  std::optional<int> play(const SoundPtr& sound, bool loop, double volume) override {
    Mix_Chunk* c = chunk_of(sound);
    if (!c) return std::nullopt;
    Mix_VolumeChunk(c, MIX_MAX_VOLUME);
    // Level the channel before the sound starts on it, so nothing of an earlier level
    // is ever heard.
    const int ch = Mix_GroupAvailable(-1);
    if (ch < 0) return std::nullopt;
    Mix_Volume(ch, to_level(volume));
    const int got = Mix_PlayChannel(ch, c, loop ? -1 : 0);
    if (got < 0) return std::nullopt;
    return got;
  }

  bool playing(int channel, const SoundPtr& sound) const override {
    Mix_Chunk* c = chunk_of(sound);
    // A channel remembers its last chunk after it ends and may since have been given to another
    // sound, so both tests are needed. A negative channel would make Mix_Playing count all the
    // channels.
    return c && channel >= 0 && Mix_Playing(channel) && Mix_GetChunk(channel) == c;
  }

  void halt(int channel) override {
    // To SDL_mixer -1 means every channel, so a negative number must not get through.
    if (channel >= 0) Mix_HaltChannel(channel);
  }

  void set_channel_volume(int channel, double volume) override {
    if (channel >= 0) Mix_Volume(channel, to_level(volume));
  }

  void load_music_memory(core::ByteView mp3) override {
    free_music();
    // Music is decoded while it plays, so the bytes behind `mp3` must stay alive until
    // free_music(). The old music is already gone here: a failed load leaves none.
    music_ = Mix_LoadMUSType_RW(rw_of(mp3), MUS_MP3, 1);
    if (!music_) throw core::DecodeError(Mix_GetError());
  }

  void load_music_file(const std::filesystem::path& path) override {
    free_music();
    music_ = Mix_LoadMUS(path.c_str());
    if (!music_) throw core::DecodeError(Mix_GetError());
  }

  void play_music_looping() override {
    if (music_ && Mix_PlayMusic(music_, -1) < 0) throw core::DecodeError(Mix_GetError());
  }

  void set_music_volume(double volume) override {
    if (open_) Mix_VolumeMusic(to_level(volume));
  }

  void free_music() override {
    if (!music_) return;
    // Halted first, because Mix_FreeMusic would otherwise wait for a running fade-out to end.
    // Clearing the pointer makes a second call harmless, which the loaders and the destructor rely
    // on.
    Mix_HaltMusic();
    Mix_FreeMusic(music_);
    music_ = nullptr;
  }

 private:
  bool inited_audio_ = false;
  bool open_ = false;
  Mix_Music* music_ = nullptr;
};

}  // namespace

std::unique_ptr<Mixer> make_sdl_mixer() {
  return std::make_unique<SdlMixer>();
}

}  // namespace ks2::client::audio
