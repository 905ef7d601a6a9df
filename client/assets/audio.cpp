/*
 * Decides what should be heard and at what level, and drives a Mixer to do it. Music is a single
 * stream identified by its key, while effects, ambient loops and the intro are decoded sounds
 * played on channels. Two caches keep decoded sounds, one by effect name and one by the caller's
 * sheet key. Entering a zone only records its emitters; the loops start, change level and stop in
 * update_listener, which has to be called as the player moves. Gains are worked out from the
 * volume step, the enable flags and the focus. When the mixer fails to open, settings are still
 * kept but playback calls return early.
 */
#include "client/assets/audio.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "core/error.h"
#include "core/log.h"

namespace ks2::client::audio {

namespace {

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("client.audio");
}

assets::vfs::ArtPath install_or_root(std::optional<assets::vfs::ArtPath> install) {
  return install ? *install : assets::vfs::root();
}

}  // namespace

double MUSIC_TRIM(std::string_view key) {
  return key == "Mus025" ? 0.35 : 1.0;
}

// No value means the name is not a button sound, which sends _sound to the effects folder instead.
std::optional<int> _BUTTON_MDA_INDEX(std::string_view name) {
  if (name == "ButtonHover") return 0;
  if (name == "ButtonClick") return 1;
  return std::nullopt;
}

std::string_view _EFC_ALIASES(std::string_view name) {
  return name == "ItemObtained" ? "Back044" : name;
}

// ---- Sheet blobs ---------------------------------------------------------------------------

std::optional<core::ByteView> find_wave_blob(core::ByteView data, std::size_t index) {
  // A "RIFF" counts only with "WAVE" eight bytes after it, so stray matches do not shift the
  // numbering. The search resumes just past each match instead of jumping over the blob, and stops
  // once the wanted one is found.
  const std::string_view s = core::as_chars(data);
  std::vector<std::size_t> starts;
  std::size_t at = s.find("RIFF");
  while (at != std::string_view::npos && starts.size() < index + 1) {
    if (s.substr(at).size() >= 12 && s.substr(at + 8, 4) == "WAVE") starts.push_back(at);
    at = s.find("RIFF", at + 4);
  }
  if (index >= starts.size()) return std::nullopt;
  const std::size_t start = starts[index];
  // The sum is made in 64 bits so a huge size field cannot wrap. A field of 36 claims 44 bytes; if
  // only 30 remain, the view is 30 long.
  const std::uint64_t claimed = static_cast<std::uint64_t>(core::load_u32(data.data() + start + 4)) + 8;
  const std::uint64_t len = std::min<std::uint64_t>(claimed, data.size() - start);
  return data.subspan(start, static_cast<std::size_t>(len));
}

SoundPtr _wav_from_mda(Mixer& mixer, const assets::vfs::ArtPath& path, int index) {
  const std::string name = path.name();
  // Declared outside the try block because the blob is a view into it and must stay valid until
  // load_wave returns.
  assets::vfs::Buffer bytes;
  try {
    bytes = assets::vfs::view(path);
  } catch (const std::exception& e) {
    logger()->warn("mda {} unreadable: {}", name, e.what());
    return nullptr;
  }
  const auto blob =
      index >= 0 ? find_wave_blob(bytes.bytes(), static_cast<std::size_t>(index)) : std::nullopt;
  if (!blob) {
    logger()->warn("mda {} has no WAVE blob {}", name, index);
    return nullptr;
  }
  try {
    return mixer.load_wave(*blob);
  } catch (const std::exception& e) {
    logger()->warn("mda {} WAVE blob {} failed: {}", name, index, e.what());
    return nullptr;
  }
}

// ---- The audio layer -------------------------------------------------------------------------

Audio::Audio(std::optional<assets::vfs::ArtPath> install, std::unique_ptr<Mixer> mixer)
    : MUSIC_DIR(install_or_root(install) / "music"),
      EFC_DIR(install_or_root(install) / "efc"),
      BUTTON_MDA(install_or_root(install) / "system" / "Button.mda"),
      mixer_(mixer ? std::move(mixer) : make_sdl_mixer()) {
  ok = false;
  // A failed open is not an error for the caller: ok stays false and the object can still be used,
  // silently.
  if (auto err = mixer_->open(_NUM_CHANNELS)) {
    logger()->info("mixer unavailable ({}) \u2014 audio disabled", *err);
  } else {
    ok = true;
  }
}

// Members are destroyed in reverse order of declaration, so mixer_, declared before the buffer and
// the sounds, outlives them.
Audio::~Audio() {
  // The stream may read from _music_buf: let go of it before the buffer goes.
  if (mixer_) mixer_->free_music();
}

// Volume 8 with "Mus025" gives 0.8 * 0.35 = 0.28. The intro uses this gain too, untrimmed when no
// track is set.
double Audio::_music_gain() const {
  if (!(music_enabled && focused)) return 0.0;
  return volume / 10.0 * (_music_key ? MUSIC_TRIM(*_music_key) : 1.0);
}

double Audio::_effect_gain() const {
  if (!(effects_enabled && focused)) return 0.0;
  return volume / 10.0;
}

void Audio::_apply_music_volume() {
  if (ok && _music_key) mixer_->set_music_volume(_music_gain());
}

// Music changes level at once and its stream keeps running at zero. Ambient loops follow at the
// next update_listener, where a zero effect gain leaves nothing wanted.
void Audio::set_focused(bool on) {
  focused = on;
  _apply_music_volume();
}

void Audio::apply_settings(const core::Json& values) {
  // Stands in for missing flags so the lookups below need no special case; static because flags
  // points at it.
  static const core::Json empty = core::Json::object();
  const core::Json* flags = &empty;
  if (values.is_object()) {
    if (auto it = values.find("flags"); it != values.end() && it->is_object()) flags = &*it;
  }
  if (auto it = flags->find("music"); it != flags->end()) music_enabled = core::truthy(*it);
  if (auto it = flags->find("effects"); it != flags->end()) effects_enabled = core::truthy(*it);
  // Starts from the current volume, so set_volume runs even when none was saved. That call is also
  // what brings a changed music flag to the mixer.
  double v = volume;
  if (values.is_object()) {
    // A hand-edited volume that is not a number counts as nothing saved.
    if (auto it = values.find("volume"); it != values.end() && it->is_number()) v = it->get<double>();
  }
  set_volume(v);
}

void Audio::set_volume(double v) {
  // 7.9 becomes 7, -3 becomes 0 and 12 becomes 10. NaN is kept out because clamp would pass it
  // through and converting it to int is undefined.
  if (!std::isnan(v)) volume = static_cast<int>(std::clamp(std::trunc(v), 0.0, 10.0));
  _apply_music_volume();
}

void Audio::set_music_enabled(bool on) {
  music_enabled = on;
  _apply_music_volume();
}

// The emitters are kept, so after switching effects back on the next update_listener starts the
// loops again.
void Audio::set_effects_enabled(bool on) {
  effects_enabled = on;
  if (!on) _stop_ambients();
}

void Audio::play_music(std::optional<std::string_view> key) {
  if (!ok) return;
  // Asking for the track already playing does not restart it. A failed load resets the key, so the
  // same track can be asked for again.
  if (key.has_value() == _music_key.has_value() && (!key || *key == *_music_key)) return;
  // The old track stops and is let go of before anything of the new one is read, so a
  // failed switch leaves no track playing and no stream reading a replaced buffer.
  mixer_->free_music();
  _music_buf.clear();
  _music_buf.shrink_to_fit();
  if (!key) {
    _music_key.reset();
    return;
  }
  // Set before loading because _music_gain looks up the track's trim by this key.
  _music_key = std::string(*key);
  const assets::vfs::ArtPath track = MUSIC_DIR / (std::string(*key) + ".mp3");
  try {
    // A track with a node is read whole into _music_buf, which must stay untouched while the
    // stream plays; otherwise the mixer opens the file on disk.
    if (track.node()) {
      _music_buf = track.read_bytes();
      mixer_->load_music_memory(core::as_bytes(_music_buf));
    } else {
      mixer_->load_music_file(assets::vfs::on_disk(*track.path()));
    }
    // The level goes in before playback starts, so the track does not begin at the previous one's
    // gain.
    mixer_->set_music_volume(_music_gain());
    mixer_->play_music_looping();
  } catch (const std::exception& e) {
    logger()->warn("music {} failed: {}", track.name(), e.what());
    mixer_->free_music();
    _music_buf.clear();
    _music_key.reset();
  }
}

std::optional<std::pair<int, int>> Audio::output_format() const {
  if (!ok) return std::nullopt;
  return mixer_->output_format();
}

// The new samples are decoded before the old intro is stopped, so a failed decode leaves the old
// one playing.
void Audio::play_intro(core::ByteView pcm) {
  if (!ok || pcm.empty()) return;
  SoundPtr snd;
  try {
    snd = mixer_->load_raw(pcm);
  } catch (const std::exception& e) {
    logger()->warn("intro audio failed: {}", e.what());
    return;
  }
  stop_intro();
  _intro_sound = std::move(snd);
  intro_channel_ = mixer_->play(_intro_sound, false, _music_gain());
}

void Audio::stop_intro() {
  if (!_intro_sound) return;
  // The channel may have been given to another sound after the intro ended, so it is halted only
  // if it still plays this one.
  if (intro_channel_ && ok && mixer_->playing(*intro_channel_, _intro_sound)) mixer_->halt(*intro_channel_);
  intro_channel_.reset();
  _intro_sound.reset();
}

// Looks a sound up by the name asked for, before any alias, and loads it on first use. A failure
// is cached as null, so a missing or broken sound is not tried again.
SoundPtr Audio::_sound(std::string_view name) {
  const std::string key(name);
  if (auto it = _sounds.find(key); it != _sounds.end()) return it->second;
  SoundPtr snd;
  if (auto blob = _BUTTON_MDA_INDEX(name)) {
    snd = _wav_from_mda(*mixer_, BUTTON_MDA, *blob);
  } else {
    const std::string stem(_EFC_ALIASES(name));
    for (const char* suffix : {".wav", ".WAV"}) {
      const assets::vfs::ArtPath candidate = EFC_DIR / (stem + suffix);
      bool exists = false;
      try {
        exists = candidate.exists();
      } catch (const std::exception&) {
        exists = false;
      }
      if (!exists) continue;
      try {
        snd = mixer_->load_sound(candidate);
      } catch (const std::exception& e) {
        logger()->warn("effect {} failed: {}", candidate.name(), e.what());
      }
      // The first spelling that exists settles the search, even if it failed to decode.
      break;
    }
  }
  _sounds.emplace(key, snd);
  return snd;
}

void Audio::play_effect(std::string_view name) {
  // Tested before the lookup, so a muted effect is not loaded at all.
  if (!ok || !effects_enabled || volume <= 0 || !focused) return;
  if (SoundPtr snd = _sound(name)) mixer_->play(snd, false, _effect_gain());
}

// The data is read only when the key is not cached, so a key must stand for the same bytes each
// time. A failed decode is cached as null and stays silent until the cache is emptied.
void Audio::play_wave(std::string_view key, core::ByteView data) {
  if (!ok || !effects_enabled || volume <= 0 || !focused) return;
  const std::string k(key);
  auto it = _sheet_sounds.find(k);
  if (it == _sheet_sounds.end()) {
    if (_sheet_sounds.size() >= SHEET_SOUNDS_MAX) _sheet_sounds.clear();
    SoundPtr snd;
    try {
      snd = mixer_->load_wave(data);
    } catch (const std::exception& e) {
      logger()->warn("wave {} failed: {}", k, e.what());
    }
    it = _sheet_sounds.emplace(k, std::move(snd)).first;
  }
  if (it->second) mixer_->play(it->second, false, _effect_gain());
}

// Music carries on if the new zone has the same track, but all loops are halted, even ones the new
// zone also uses; they start again at the next update_listener.
void Audio::enter_zone(std::optional<std::string_view> music_key, const std::vector<Emitter>& ambients) {
  play_music(music_key);
  _stop_ambients();
  _emitters = ambients;
}

// Works out the wanted loops and their levels, halts the others, then adjusts or starts the wanted
// ones. Halting first frees channels for the new loops.
void Audio::update_listener(double px, double py) {
  if (!ok) return;
  const double gain = _effect_gain();
  std::vector<std::pair<std::string, double>> want;
  if (gain > 0) {
    for (const Emitter& e : _emitters) {
      const double dx = px - e.x;
      const double dy = py - e.y;
      const double d = std::sqrt(dx * dx + dy * dy);
      if (d >= AMBIENT_CUTOFF) continue;
      // Full level up to 150 pixels, then a straight fall to zero at 700: at 425 it is 1 - 275 /
      // 550 = 0.5.
      const double v = d <= AMBIENT_FULL ? 1.0 : 1.0 - (d - AMBIENT_FULL) / (AMBIENT_CUTOFF - AMBIENT_FULL);
      // Emitters sharing a name share one loop at the level of the loudest, not the sum: 0.3 and
      // 0.5 give 0.5.
      auto it = std::find_if(want.begin(), want.end(), [&](const auto& w) { return w.first == e.name; });
      if (it == want.end()) {
        if (v > 0.0) want.emplace_back(e.name, v);
      } else if (v > it->second) {
        it->second = v;
      }
    }
  }
  for (auto it = _ambient_channels.begin(); it != _ambient_channels.end();) {
    const bool wanted =
        std::any_of(want.begin(), want.end(), [&](const auto& w) { return w.first == it->name; });
    if (wanted) {
      ++it;
      continue;
    }
    if (mixer_->playing(it->channel, it->sound)) mixer_->halt(it->channel);
    it = _ambient_channels.erase(it);
  }
  for (const auto& wanted : want) {
    const std::string& name = wanted.first;
    const double v = wanted.second;
    auto it = std::find_if(_ambient_channels.begin(), _ambient_channels.end(),
                           [&](const AmbientLoop& c) { return c.name == name; });
    if (it != _ambient_channels.end() && mixer_->playing(it->channel, it->sound)) {
      mixer_->set_channel_volume(it->channel, v * gain);
      continue;
    }
    // Not started yet, or its channel went quiet: start it afresh. A loop that cannot
    // start is forgotten and tried again on the next call.
    if (it != _ambient_channels.end()) it = _ambient_channels.erase(it);
    SoundPtr snd = _sound(name);
    if (!snd) continue;
    auto ch = mixer_->play(snd, true, v * gain);
    if (ch) _ambient_channels.push_back({name, *ch, std::move(snd)});
  }
}

// Leaves _emitters alone, so a caller that wants lasting silence must clear them too, or the next
// update_listener restarts the loops.
void Audio::_stop_ambients() {
  if (ok)
    for (const AmbientLoop& loop : _ambient_channels)
      if (mixer_->playing(loop.channel, loop.sound)) mixer_->halt(loop.channel);
  _ambient_channels.clear();
}

// A screen not named here changes nothing, so the current music and loops carry on. Moving between
// the four pre-login screens keeps their shared track playing without a restart.
void Audio::screen_changed(std::string_view screen_class) {
  if (screen_class == "IntroScreen") {
    play_music(std::nullopt);
  } else if (screen_class == "MenuScreen" || screen_class == "InfoScreen" || screen_class == "ServerScreen" ||
             screen_class == "LoginScreen") {
    play_music(PRELOGIN_TRACK);
    _stop_ambients();
    _emitters.clear();
  } else if (screen_class == "CharSelectScreen") {
    play_music(CHARSELECT_TRACK);
    _stop_ambients();
    _emitters.clear();
  }
}

}  // namespace ks2::client::audio
