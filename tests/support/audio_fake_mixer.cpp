/*
 * Stands in for an audio device: each call records itself in the caller's FakeMixerState, and a
 * test reads that state afterwards. The wave and music loaders judge data by its leading bytes
 * alone, and a load is counted before it is judged, so refused data counts too. Sounds go to the
 * first idle channel below the opened count, so nothing plays before a successful opening. Music
 * is a single stream that must be freed before the next load.
 */
#include "tests/support/audio_fake_mixer.h"

#include <cstring>

#include "core/error.h"

namespace ks2::test {

namespace {

using client::audio::SoundPtr;

// The size test comes first because substr(8, 4) throws on a string shorter than 8 bytes. Bytes 4
// to 7, the RIFF size, are not checked.
bool looks_like_wave(std::string_view b) {
  return b.size() >= 16 && b.starts_with("RIFF") && b.substr(8, 4) == "WAVE" && b.substr(12, 4) == "fmt ";
}
// Without an ID3 tag, the first 11 bits must all be set: FF FB passes, since FB & E0 is E0. The
// casts matter where char is signed and 0xFF would read as -1.
bool looks_like_mp3(std::string_view b) {
  return b.starts_with("ID3") || (b.size() >= 2 && static_cast<unsigned char>(b[0]) == 0xFF &&
                                  (static_cast<unsigned char>(b[1]) & 0xE0) == 0xE0);
}

class FakeMixer final : public client::audio::Mixer {
 public:
  explicit FakeMixer(FakeMixerState& s) : s_(s) {}

  std::optional<std::string> open(int channels) override {
    if (s_.open_error) return s_.open_error;
    s_.opened = true;
    s_.channels = channels;
    return std::nullopt;
  }
  std::optional<std::pair<int, int>> output_format() const override {
    if (!s_.opened) return std::nullopt;
    return std::pair{44100, 2};
  }
  SoundPtr load_wave(core::ByteView riff) override {
    ++s_.decodes;
    std::string b(core::as_chars(riff));
    if (!looks_like_wave(b)) throw core::DecodeError("Unrecognized audio format");
    return std::make_shared<FakeSound>(std::move(b));
  }
  SoundPtr load_sound(const client::assets::vfs::ArtPath& path) override {
    return load_wave(core::as_bytes(path.read_bytes()));
  }
  // The length must be a multiple of 4: 8 bytes pass, 6 throw, and empty input gives an empty
  // sound.
  SoundPtr load_raw(core::ByteView pcm) override {
    ++s_.decodes;
    if (pcm.size() % 4) throw core::DecodeError("raw samples do not fill whole frames");
    return std::make_shared<FakeSound>(std::string(core::as_chars(pcm)));
  }
  std::optional<int> play(const SoundPtr& sound, bool loop, double volume) override {
    for (int ch = 0; ch < s_.channels && ch < 64; ++ch) {
      auto& c = s_.chan[static_cast<std::size_t>(ch)];
      if (c.active) continue;
      c = {sound, loop, volume, true};
      s_.plays.emplace_back(ch, static_cast<FakeSound*>(sound.get())->bytes);
      return ch;
    }
    return std::nullopt;
  }
  bool playing(int ch, const SoundPtr& sound) const override {
    if (ch < 0 || ch >= 64) return false;
    const auto& c = s_.chan[static_cast<std::size_t>(ch)];
    return c.active && c.sound == sound;
  }
  // Only the flag is cleared; the sound and volume stay, so level() still answers for a halted
  // channel.
  void halt(int ch) override {
    if (ch >= 0 && ch < 64) s_.chan[static_cast<std::size_t>(ch)].active = false;
  }
  void set_channel_volume(int ch, double volume) override {
    if (ch >= 0 && ch < 64) s_.chan[static_cast<std::size_t>(ch)].volume = volume;
  }
  void load_music_memory(core::ByteView mp3) override {
    ++s_.music_loads;
    if (s_.music_loaded) throw std::logic_error("a music stream is still loaded");
    const std::string b(core::as_chars(mp3));
    if (!looks_like_mp3(b)) throw core::DecodeError("Unrecognized audio format");
    // Only a view is kept, so the caller's buffer must stay alive until free_music() has returned.
    view_ = mp3;
    s_.music_loaded = true;
    s_.music_source = "memory:" + b;
  }
  void load_music_file(const std::filesystem::path& path) override {
    ++s_.music_loads;
    if (s_.music_loaded) throw std::logic_error("a music stream is still loaded");
    std::string b;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
      char buf[4096];
      std::size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) b.append(buf, n);
      std::fclose(f);
    } else {
      throw core::DecodeError("Couldn't open '" + path.string() + "'");
    }
    if (!looks_like_mp3(b)) throw core::DecodeError("Unrecognized audio format");
    // A file stream has no caller's buffer, so touch() then reads nothing.
    view_ = {};
    s_.music_loaded = true;
    s_.music_source = "file:" + path.filename().string();
  }
  void play_music_looping() override {
    touch();
    s_.music_playing = s_.music_loaded;
  }
  void set_music_volume(double v) override {
    touch();
    s_.music_volume = v;
  }
  void free_music() override {
    if (!s_.music_loaded) return;
    // The buffer is read once more before the view is dropped; freeing with nothing loaded returns
    // earlier and is not counted.
    touch();
    s_.music_loaded = false;
    s_.music_playing = false;
    ++s_.music_frees;
    view_ = {};
  }

 private:
  // Reads the whole buffer a memory stream plays from, as the real mixer does while it
  // streams: a buffer freed under the stream shows up in the sanitizer builds.
  void touch() {
    // Volatile keeps the compiler from dropping reads whose sum is never used.
    volatile unsigned sum = 0;
    for (std::uint8_t b : view_) sum = sum + b;
    (void)sum;
  }
  FakeMixerState& s_;
  core::ByteView view_;
};

}  // namespace

// The channel must have been given a sound by play(), as its pointer is followed unchecked. A
// channel at 0.5 with a sound at 0.5 answers 0.25.
double FakeMixerState::level(int ch) const {
  const auto& c = chan[static_cast<std::size_t>(ch)];
  return c.volume * static_cast<const FakeSound*>(c.sound.get())->own_volume;
}

int FakeMixerState::active_count() const {
  int n = 0;
  for (const auto& c : chan) n += c.active ? 1 : 0;
  return n;
}

std::unique_ptr<client::audio::Mixer> fake_mixer(FakeMixerState& state) { return std::make_unique<FakeMixer>(state); }

}  // namespace ks2::test
