// A mixer that plays nothing and remembers everything, for the audio layer's logic:
// 64 channels with their sounds, loop flags and levels, the one music stream, and the
// number of decodes. Sounds decode only when they look like RIFF WAVE data.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "client/assets/audio.h"

namespace ks2::test {

class FakeSound final : public client::audio::Sound {
 public:
  explicit FakeSound(std::string b) : bytes(std::move(b)) {}
  std::string bytes;
  double own_volume = 1.0;
};

struct FakeMixerState {
  std::optional<std::string> open_error;  // set before the layer is built to fail the opening
  bool opened = false;
  int channels = 0;
  int decodes = 0;  // wave, file and raw decodes together

  struct Channel {
    client::audio::SoundPtr sound;
    bool loop = false;
    double volume = 1.0;
    bool active = false;
  };
  std::array<Channel, 64> chan;
  std::vector<std::pair<int, std::string>> plays;  // (channel, sound bytes) in order

  // The music stream.
  bool music_loaded = false;
  bool music_playing = false;
  double music_volume = -1.0;
  std::string music_source;  // "memory:<bytes>" or "file:<name>"
  int music_loads = 0;
  int music_frees = 0;

  // Effective level of a channel: its own level times its sound's.
  double level(int ch) const;
  // The sound on a channel ends by itself.
  void finish(int ch) { chan[static_cast<std::size_t>(ch)].active = false; }
  int active_count() const;
};

// The mixer hands its state to the test through `state`, which must outlive it.
std::unique_ptr<client::audio::Mixer> fake_mixer(FakeMixerState& state);

}  // namespace ks2::test
