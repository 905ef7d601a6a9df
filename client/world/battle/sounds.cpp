// The sound cues of a fight: the length of a sound blob from its chunk headers, the
// scene's sound queue, and the three arming rules that turn a fighter's swing, item and
// cast sound lists into timed one-shot sounds when the playback starts that bank. Every
// blob is borrowed from the fighter's sprite; the queue holds shared references.
#include <algorithm>
#include <optional>
#include <variant>

#include "client/world/battle/effects.h"
#include "client/world/battle/skill_fx_tuning.h"

namespace ks2::client::world::battle {

namespace {

// The little-endian number of up to four bytes at `at`; the bytes past the blob's end
// are not there (none at all: 0).
std::uint64_t u32_at(std::string_view blob, std::uint64_t at) {
  std::uint64_t v = 0;
  for (std::uint64_t i = 0; i < 4; ++i) {
    if (at + i >= blob.size()) break;
    v |= static_cast<std::uint64_t>(static_cast<unsigned char>(blob[at + i])) << (8 * i);
  }
  return v;
}

// The number a cue carries: a frame number (0 counts as none) or seconds.
std::optional<double> cue_number(const Cue& cue) {
  if (const int* n = std::get_if<int>(&cue)) return *n != 0 ? std::optional<double>(*n) : std::nullopt;
  if (const double* s = std::get_if<double>(&cue)) return *s;
  return std::nullopt;
}
std::optional<int> cue_frame(const Cue& cue) {
  const int* n = std::get_if<int>(&cue);
  return n && *n != 0 ? std::optional<int>(*n) : std::nullopt;
}
std::optional<double> cue_seconds(const Cue& cue) {
  const double* s = std::get_if<double>(&cue);
  return s ? std::optional<double>(*s) : std::nullopt;
}

// A copy of `list` in cue order: numbered entries by number, then the rest; stable.
CueList in_cue_order(const CueList& list) {
  CueList out = list;
  std::stable_sort(out.begin(), out.end(), [](const SoundCue& a, const SoundCue& b) {
    const auto na = cue_number(a.cue);
    const auto nb = cue_number(b.cue);
    if (!na || !nb) return na.has_value() && !nb.has_value();
    return *na < *nb;
  });
  return out;
}

std::string_view bytes_of(const std::shared_ptr<const std::string>& data) {
  return data ? std::string_view(*data) : std::string_view();
}

// The chain: an entry placed after the one before stops, or at `start` when first.
struct Chain {
  double start = 0.0;
  std::optional<double> prev_end;
  std::vector<CastCue> cued;

  double next() const { return prev_end.value_or(start); }
  void place(double at, const std::string& key, const std::shared_ptr<const std::string>& data) {
    cued.push_back({at, key, data});
    prev_end = at + _wave_seconds(bytes_of(data));
  }
};

// A table label as the sheet's blobs are keyed: lower case, "_" read as "-".
std::string table_label(std::string_view label) {
  std::string out(label);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c == '_') c = '-';
  }
  return out;
}

}  // namespace

double _wave_seconds(std::string_view blob) {
  const std::uint64_t n = blob.size();
  std::uint64_t off = 12;
  std::uint64_t rate = 0;
  while (off + 8 <= n) {
    const std::string_view id = blob.substr(static_cast<std::size_t>(off), 4);
    const std::uint64_t size = u32_at(blob, off + 4);
    if (id == "fmt ") {
      rate = u32_at(blob, off + 16);
    } else if (id == "data") {
      if (rate == 0) return 0.0;
      return std::min(WAVE_SECONDS_MAX, static_cast<double>(size) / static_cast<double>(rate));
    }
    off += 8 + size + (size & 1);
  }
  return 0.0;
}

void BattleScene::_queue_sounds(const std::vector<CastCue>& cued) {
  for (const CastCue& c : cued) _pending_sounds.push_back({_clock + c.at, c.key, c.data});
  std::stable_sort(_pending_sounds.begin(), _pending_sounds.end(),
                   [](const TimedSound& a, const TimedSound& b) { return a.due < b.due; });
}

void BattleScene::_arm_swing_sounds(Unit* src) {
  if (!src || !src->sprite) return;
  _arm_bank_sounds(src, src->sprite->attack_wavs, _impact_time(*src->sprite), src->sprite->attack);
}

void BattleScene::_arm_bank_sounds(Unit* src, const CueList& wavs, double fallback_t,
                                   std::optional<Bank> bank) {
  if (!src || !src->sprite) return;
  BattleSprite& spr = *src->sprite;
  const Bank group = bank ? *bank : spr.attack;
  Chain chain{fallback_t};
  for (const SoundCue& w : wavs) {
    double at = chain.next();
    if (const auto s = cue_seconds(w.cue)) {
      at = *s;
    } else if (const auto frame = cue_frame(w.cue)) {
      // A numbered swing blob sounds on its frame as the swing plays it: pose "attack".
      at = spr.frame_start(group, *frame - 1, "attack");
    }
    chain.place(at, w.key, w.wave);
  }
  _queue_sounds(chain.cued);
}

void BattleScene::_arm_item_sounds(Unit* src) {
  if (!src || !src->sprite) return;
  const CueList list = src->sprite->bound ? src->sprite->item_wavs : in_cue_order(src->sprite->item_wavs);
  Chain chain{0.0};
  for (const SoundCue& w : list) chain.place(cue_seconds(w.cue).value_or(chain.next()), w.key, w.wave);
  _queue_sounds(chain.cued);
}

void BattleScene::_arm_cast_sounds(Unit* src) {
  if (!src || !src->sprite) return;
  BattleSprite& spr = *src->sprite;
  const CueList ordered = spr.bound ? spr.cast_wavs : in_cue_order(spr.cast_wavs);
  const std::vector<skill_fx::Cue> table =
      skill_fx::cast_cues(spr.file).value_or(std::vector<skill_fx::Cue>{});

  // A monster's or pet's cast played on its swing's bank: the swing, stretched.
  if (table.empty() && spr.cast == spr.attack && !is_player_sheet(spr.file)) {
    const double attack = spr.attack_duration();
    const double k = spr.cast_duration() / (attack != 0.0 ? attack : 1.0);
    const double impact =
        std::min(spr.cast_duration() * IMPACT_AT, spr.frame_start(spr.cast, IMPACT_CAP_FRAMES, "cast"));
    Chain chain{impact};
    for (const SoundCue& w : spr.cast_wavs) {
      double at = chain.next();
      if (const auto s = cue_seconds(w.cue)) {
        at = *s * k;
      } else if (const auto frame = cue_frame(w.cue)) {
        at = spr.frame_start(spr.cast, *frame - 1, "cast");
      }
      chain.place(at, w.key, w.wave);
    }
    _queue_sounds(_fit_cast_chain(src, chain.cued));
    return;
  }

  Chain chain{0.0};
  const bool named =
      std::any_of(table.begin(), table.end(), [](const skill_fx::Cue& c) { return c.blob.has_value(); });
  if (named) {
    // Only the rows that name a blob sound; a name the sheet lacks is silent.
    for (const skill_fx::Cue& row : table) {
      if (!row.blob) continue;
      const auto it = spr.wavs_by_label.find(table_label(*row.blob));
      if (it == spr.wavs_by_label.end()) continue;
      chain.place(std::max(0.0, spr._retime_cue(row.at)), it->second.first, it->second.second);
    }
  } else {
    for (std::size_t i = 0; i < ordered.size(); ++i) {
      const SoundCue& w = ordered[i];
      double at = chain.next();
      if (i < table.size()) {
        at = std::max(0.0, spr._retime_cue(table[i].at));
      } else if (!spr.bound) {
        if (const auto frame = cue_frame(w.cue)) {
          at = spr.frame_start(spr.cast, *frame - 1, "cast");
        } else if (const auto s = cue_seconds(w.cue)) {
          at = *s;
        }
      }
      chain.place(at, w.key, w.wave);
    }
  }
  _queue_sounds(_fit_cast_chain(src, chain.cued));
}

std::vector<CastCue> BattleScene::_fit_cast_chain(Unit* src, std::vector<CastCue> cued) const {
  if (cued.size() < 2 || !src || !src->sprite) return cued;
  const double last = cued.back().at;
  const double end = src->sprite->cast_duration();
  if (last <= end || last <= 0.0) return cued;
  for (CastCue& c : cued) c.at *= end / last;
  return cued;
}

}  // namespace ks2::client::world::battle
