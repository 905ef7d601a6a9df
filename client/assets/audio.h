// The client's sound: one looping music track at a time, the intro movie's sound,
// named one-shot interface sounds, one-shots cut out of sprite sheets, and the looping
// ambient sounds a zone places on its map, which swell and fade with the player's
// distance. It also holds the sound settings (music on/off, effects on/off, a volume
// step 0..10) and the focus rule: everything falls silent while the game window does
// not have the input focus.
//
// All mixing goes through the small Mixer interface; the real one is SDL_mixer
// (make_sdl_mixer). Used from the main thread only; no lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "client/assets/vfs.h"
#include "core/bytes.h"
#include "core/json.h"
#include "core/seam.h"

namespace ks2::client::audio {

// ---- The mixer -----------------------------------------------------------------------

// A decoded sound. Its own volume stays at full: every gain is set on the channel it
// plays on, so a sound shared by a one-shot and an ambient loop never carries one's level
// into the other.
class Sound {
 public:
  virtual ~Sound() = default;
};
using SoundPtr = std::shared_ptr<Sound>;

class Mixer {
 public:
  virtual ~Mixer() = default;
  // Opens the output with the library's default format and allocates `channels`
  // channels. Returns the error text on failure.
  virtual std::optional<std::string> open(int channels) = 0;
  // The (frequency, channel count) the output opened with, once open.
  virtual std::optional<std::pair<int, int>> output_format() const = 0;

  // Decoding; each throws core::DecodeError with the library's message.
  virtual SoundPtr load_wave(core::ByteView riff) = 0;
  virtual SoundPtr load_sound(const assets::vfs::ArtPath& path) = 0;
  // Raw signed 16-bit little-endian samples in the opened output format.
  virtual SoundPtr load_raw(core::ByteView pcm) = 0;

  // Plays on the first free channel at `volume` (0..1), once or looping forever; sets
  // the channel's level before the sound starts. Nothing when every channel is busy.
  virtual std::optional<int> play(const SoundPtr& sound, bool loop, double volume) = 0;
  // Whether the channel is still playing `sound` (not some later sound on the same channel).
  virtual bool playing(int channel, const SoundPtr& sound) const = 0;
  virtual void halt(int channel) = 0;
  virtual void set_channel_volume(int channel, double volume) = 0;

  // The one music stream. load_music_* replace nothing: the caller frees the old stream
  // first (free_music). The buffer given to load_music_memory must outlive the stream.
  virtual void load_music_memory(core::ByteView mp3) = 0;               // throws core::DecodeError
  virtual void load_music_file(const std::filesystem::path& path) = 0;  // throws core::DecodeError
  virtual void play_music_looping() = 0;
  virtual void set_music_volume(double volume) = 0;
  // Stops the stream and lets go of it (and of any buffer it read from).
  virtual void free_music() = 0;
};

// SDL_mixer.
std::unique_ptr<Mixer> make_sdl_mixer();

// ---- Constants ---------------------------------------------------------------------------

inline constexpr int _NUM_CHANNELS = 64;
// The sounds of sheets kept decoded (a fight's cries, an effect's sound); past it they all
// go and are decoded again when next played, so a long run of fights does not keep every
// monster's sounds.
inline constexpr std::size_t SHEET_SOUNDS_MAX = 64;
inline constexpr double AMBIENT_FULL = 150.0;
inline constexpr double AMBIENT_CUTOFF = 700.0;
inline constexpr std::string_view PRELOGIN_TRACK = "Menu01";
inline constexpr std::string_view CHARSELECT_TRACK = "Menu02";
// Per-track gain factor; every other track 1.0.
double MUSIC_TRIM(std::string_view key);
// Interface sounds taken from the WAVE blobs of the interface sheet, by blob number.
std::optional<int> _BUTTON_MDA_INDEX(std::string_view name);
// Effect names that play another stem of the effects folder.
std::string_view _EFC_ALIASES(std::string_view name);

// ---- Sheet blobs ---------------------------------------------------------------------------

// The index-th RIFF WAVE blob found by scanning raw bytes (the sheet's container is not
// parsed): the bytes from its "RIFF" for its size field plus 8, cut at the end.
std::optional<core::ByteView> find_wave_blob(core::ByteView data, std::size_t index);
// The index-th WAVE blob of the sheet at `path`, decoded; nothing (logged) on failure.
SoundPtr _wav_from_mda(Mixer& mixer, const assets::vfs::ArtPath& path, int index);

// ---- The audio layer -------------------------------------------------------------------------

// One ambient loop that is playing.
struct AmbientLoop {
  std::string name;
  int channel = 0;
  SoundPtr sound;
};

struct Emitter {
  std::string name;  // a looping sound of the effects folder
  double x = 0.0;    // map pixels
  double y = 0.0;
  friend bool operator==(const Emitter&, const Emitter&) = default;
};

class Audio {
 public:
  // Over the art root (vfs::root()) and SDL_mixer unless given others. `install` is the art
  // root taken once (design name: _INSTALL); the folders below stand on it.
  explicit Audio(std::optional<assets::vfs::ArtPath> install = std::nullopt,
                 std::unique_ptr<Mixer> mixer = nullptr);
  ~Audio();
  Audio(const Audio&) = delete;
  Audio& operator=(const Audio&) = delete;

  bool ok = false;
  bool music_enabled = true;
  bool effects_enabled = true;
  int volume = 8;
  bool focused = true;

  void set_focused(bool on);
  // Adopts "flags.music", "flags.effects" and "volume" of the saved settings; a missing
  // or unusable value keeps the current one.
  void apply_settings(const core::Json& values);
  // Truncated and clamped to 0..10 (a value that is not a number keeps the current one).
  void set_volume(double v);
  void set_music_enabled(bool on);
  void set_effects_enabled(bool on);
  void play_music(std::optional<std::string_view> key);
  // The (frequency, channel count) the mixer opened with, which the intro's samples
  // must match; nothing while the mixer is unavailable.
  std::optional<std::pair<int, int>> output_format() const;
  void play_intro(core::ByteView pcm);
  void stop_intro();
  void play_effect(std::string_view name);
  void play_wave(std::string_view key, core::ByteView data);
  void enter_zone(std::optional<std::string_view> music_key, const std::vector<Emitter>& ambients);
  void update_listener(double px, double py);
  // The class name of the screen taking over ("MenuScreen", "CharSelectScreen" ...).
  void screen_changed(std::string_view screen_class);

  double _music_gain() const;
  double _effect_gain() const;
  void _apply_music_volume();
  SoundPtr _sound(std::string_view name);
  void _stop_ambients();

  // Read-only views for the tests.
  KS2_TEST_SEAM const std::optional<std::string>& music_key() const { return _music_key; }
  KS2_TEST_SEAM const std::vector<Emitter>& emitters() const { return _emitters; }
  KS2_TEST_SEAM const std::vector<AmbientLoop>& ambient_channels() const { return _ambient_channels; }
  KS2_TEST_SEAM bool intro_playing() const { return _intro_sound != nullptr; }
  std::size_t cached_sounds() const { return _sounds.size(); }
  std::size_t cached_sheet_sounds() const { return _sheet_sounds.size(); }

  const assets::vfs::ArtPath MUSIC_DIR;
  const assets::vfs::ArtPath EFC_DIR;
  const assets::vfs::ArtPath BUTTON_MDA;

 private:
  std::unique_ptr<Mixer> mixer_;
  std::optional<std::string> _music_key;
  std::string _music_buf;
  SoundPtr _intro_sound;
  std::optional<int> intro_channel_;
  std::unordered_map<std::string, SoundPtr> _sounds;
  std::unordered_map<std::string, SoundPtr> _sheet_sounds;
  std::vector<Emitter> _emitters;
  std::vector<AmbientLoop> _ambient_channels;  // in the order they were started
};

}  // namespace ks2::client::audio
