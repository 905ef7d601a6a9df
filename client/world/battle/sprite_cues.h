// A fighter's sounds: the RIFF WAVE blobs its battle sheet carries as frame-table entries
// beside the pictures, and which of them accompany the swing, the cast and the item use,
// and when. A sheet the sound bindings list takes its lists from there; any other reads
// them off the blobs' labels, which name the directory window a blob serves ("MC8-11-3":
// the swing, starting on its third frame). Plain data: no pictures, no SDL.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "client/assets/vexa/vexa.h"
#include "client/world/battle/battleaudio.h"
#include "core/bytes.h"

namespace ks2::client::world::battle {

// When a sound starts: chained after the one before (none), on a 1-based frame of its
// bank, or a time in seconds into the bank.
struct NoCue {
  friend bool operator==(const NoCue&, const NoCue&) = default;
};
using Cue = std::variant<NoCue, int, double>;

// One play: when, the audio layer's cache key ("<sheet path>#<full label>") and the WAVE
// file's bytes (shared by every play of the blob).
struct SoundCue {
  Cue cue;
  std::string key;
  std::shared_ptr<const std::string> wave;
};
using CueList = std::vector<SoundCue>;

// One sound blob of a sheet, in storage order.
struct SheetBlob {
  std::string label;  // the full frame-table label
  std::string key;
  std::shared_ptr<const std::string> wave;
};

// The WAVE file an entry's bytes hold (the sheet reader's).
using assets::vexa::wave_of;
// A label without its last point and what follows it.
std::string_view label_stem(std::string_view label);
// The stem lower-cased, every "_" read as "-".
std::string normalised_label(std::string_view label);

// The blobs among a sheet's entries (label, bytes), keyed under `rel`.
std::vector<SheetBlob> sheet_blobs(std::string_view rel,
                                   const std::vector<std::pair<std::string, core::ByteView>>& entries);

// A window's plays by the label rules: frame cues in rising order, then unnumbered ones,
// each in storage order; for the swing, a blob named after its sheet (the lowest index;
// a worded "attack" beats all) or a sheet's only blob when no label names the window.
CueList bank_wavs(const std::vector<SheetBlob>& blobs, int win);
// A role's plays from a binding, blob by blob (entries whose label no blob carries are
// skipped); the swing and the item use take the binding's seconds, the swing a frame cue
// from a window label.
CueList role_list(const battleaudio::Binding& binding, std::string_view role,
                  const std::vector<SheetBlob>& blobs);

// Everything a sprite keeps of its sounds.
struct SheetSounds {
  CueList attack;
  CueList cast;
  CueList item;
  // Normalised label -> (cache key, bytes); of two alike, the later blob.
  std::map<std::string, std::pair<std::string, std::shared_ptr<const std::string>>> by_label;
  bool bound = false;
};
// The sheet's sound lists: from the binding when there is one, else from the labels
// (`cast_is_attack`: the cast plays the swing's bank, and so its sounds).
SheetSounds sheet_sounds(const std::vector<SheetBlob>& blobs, std::int64_t file, int cast_win,
                         bool cast_is_attack, const std::optional<battleaudio::Binding>& binding);

}  // namespace ks2::client::world::battle
