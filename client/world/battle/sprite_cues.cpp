/*
 * Picks the WAVE entries out of a sheet and arranges them into lists of timed plays for the swing,
 * the cast and the item use. sheet_blobs makes the blobs, and sheet_sounds then fills the lists
 * through role_list when there is a binding or through bank_wavs when there is not. Each play
 * shares its blob's bytes through a shared pointer, so repeats copy no audio.
 */
#include "client/world/battle/sprite_cues.h"

#include <algorithm>

#include "client/world/battle/sheets.h"
#include "core/text.h"

namespace ks2::client::world::battle {

namespace {

// The cue a window label carries: its third number, else the range's end written before
// its start (a cue put where the end goes), else none.
Cue window_cue(const WindowSound& ws) {
  if (ws.cue) return *ws.cue;
  // With lo 8 and hi 3 the range runs backwards, so 3 is read as the starting frame; with lo 8 and
  // hi 11 it is a plain range and gives no cue.
  if (ws.hi < ws.lo) return ws.hi;
  return NoCue{};
}

// The first blob of a full label (design name: by_full_label, a map built once per sheet;
// here the blobs are searched in order, the first one winning as it does there).
const SheetBlob* first_with_label(const std::vector<SheetBlob>& blobs, std::string_view label) {
  for (const SheetBlob& b : blobs) {
    // Compares the full label exactly, with its case and suffix. The pointer refers into the
    // caller's vector, which must outlive it unchanged.
    if (b.label == label) return &b;
  }
  return nullptr;
}

}  // namespace

std::string_view label_stem(std::string_view label) {
  const std::size_t dot = label.rfind('.');
  return dot == std::string_view::npos ? label : label.substr(0, dot);
}

std::string normalised_label(std::string_view label) {
  std::string out = core::text::lower(label_stem(label));
  std::replace(out.begin(), out.end(), '_', '-');
  return out;
}

std::vector<SheetBlob> sheet_blobs(std::string_view rel,
                                   const std::vector<std::pair<std::string, core::ByteView>>& entries) {
  std::vector<SheetBlob> out;
  for (const auto& [label, bytes] : entries) {
    const auto wave = wave_of(bytes);
    if (!wave) continue;
    // The string owns its copy of the bytes, so a cue can outlive the entry views passed in.
    out.push_back(
        {label, std::string(rel) + "#" + label, std::make_shared<const std::string>(core::as_chars(*wave))});
  }
  return out;
}

CueList bank_wavs(const std::vector<SheetBlob>& blobs, int win) {
  struct Found {
    Cue cue;
    const SheetBlob* blob;
  };
  std::vector<Found> found;
  std::vector<std::pair<int, const SheetBlob*>> own;
  for (const SheetBlob& blob : blobs) {
    const std::string_view stem = label_stem(blob.label);
    if (core::text::lower(stem).find("attack") != std::string::npos) {
      // -1 puts a worded label ahead of any index from 0 up when the lowest is picked below.
      own.emplace_back(-1, &blob);
      continue;
    }
    if (const auto index = match_own_sound(stem)) {
      own.emplace_back(*index, &blob);
      continue;
    }
    const auto ws = match_window_sound(stem);
    // The range must begin on the window's first slot: for window 2, lo 8 passes, while 9 has 9 /
    // 4 == 2 but is refused by its remainder 1.
    if (!ws || ws->lo / 4 != win || ws->lo % 4 != 0) continue;
    found.push_back({window_cue(*ws), &blob});
  }
  if (win == ATTACK_WIN && found.empty() && !own.empty()) {
    // min_element keeps the first of equal indexes, so storage order breaks ties.
    const auto lowest = std::min_element(own.begin(), own.end(),
                                         [](const auto& a, const auto& b) { return a.first < b.first; });
    found.push_back({NoCue{}, lowest->second});
  }
  // The single blob serves the swing even when its label names another window.
  if (win == ATTACK_WIN && found.empty() && blobs.size() == 1) found.push_back({NoCue{}, &blobs.front()});
  // Frame cues in rising order first, then the unnumbered ones.
  std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
    const bool a_none = std::holds_alternative<NoCue>(a.cue);
    const bool b_none = std::holds_alternative<NoCue>(b.cue);
    if (a_none != b_none) return !a_none;
    // Two unnumbered cues must compare as equal: the sort needs a strict ordering, and its
    // stability then keeps their storage order. Cues in seconds must stay out of this list, as
    // std::get<int> throws on a double.
    if (a_none) return false;
    return std::get<int>(a.cue) < std::get<int>(b.cue);
  });
  CueList out;
  for (const Found& f : found) out.push_back({f.cue, f.blob->key, f.blob->wave});
  return out;
}

CueList role_list(const battleaudio::Binding& binding, std::string_view role,
                  const std::vector<SheetBlob>& blobs) {
  CueList out;
  const bool timed_role = role == "attack" || role == "item";
  for (const battleaudio::Entry& entry : binding.role(role)) {
    const SheetBlob* hit = first_with_label(blobs, entry.label);
    if (!hit) continue;
    // A repeat of zero or less still plays once.
    const auto repeat = static_cast<std::size_t>(std::max<std::int64_t>(1, entry.repeat));
    if (timed_role && !entry.at.empty()) {
      for (std::size_t i = 0; i < repeat; ++i) {
        // With one time, 0.2, and repeat 3, the first play starts at 0.2 and the other two are
        // chained. Times beyond the repeat count are dropped.
        const Cue cue = i < entry.at.size() ? Cue{entry.at[i]} : Cue{NoCue{}};
        out.push_back({cue, hit->key, hit->wave});
      }
      continue;
    }
    Cue cue = NoCue{};
    if (role == "attack") {
      if (const auto ws = match_window_sound(label_stem(entry.label)); ws && ws->lo / 4 == ATTACK_WIN)
        cue = window_cue(*ws);
    }
    out.push_back({cue, hit->key, hit->wave});
    // Only the first play carries the cue; the repeats follow on from it.
    for (std::size_t i = 1; i < repeat; ++i) out.push_back({NoCue{}, hit->key, hit->wave});
  }
  return out;
}

SheetSounds sheet_sounds(const std::vector<SheetBlob>& blobs, std::int64_t file, int cast_win,
                         bool cast_is_attack, const std::optional<battleaudio::Binding>& binding) {
  SheetSounds out;
  out.attack = bank_wavs(blobs, ATTACK_WIN);
  out.cast = cast_is_attack ? out.attack : bank_wavs(blobs, cast_win);
  for (const SheetBlob& blob : blobs) out.by_label[normalised_label(blob.label)] = {blob.key, blob.wave};
  out.bound = binding.has_value();
  const bool player = is_player_sheet(file);
  if (binding) {
    // The binding's lists replace those read from the labels, even when they come out empty.
    out.attack = role_list(*binding, "attack", blobs);
    out.cast = role_list(*binding, "cast", blobs);
    out.item = role_list(*binding, "item", blobs);
    if (!player) {
      // The order matters: item falls back on a cast list that may itself have just been filled
      // from the swing. A player sheet's empty lists stay empty.
      if (out.cast.empty()) out.cast = out.attack;
      if (out.item.empty()) out.item = out.cast;
    }
  } else if (player) {
    out.item = bank_wavs(blobs, ITEM_WIN);
  } else {
    out.item = out.cast;
  }
  return out;
}

}  // namespace ks2::client::world::battle
