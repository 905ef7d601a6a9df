/*
 * Sets up one cast's art and sound from its bank and advances its clock. Construction reads the
 * tuning first, then the control script, or the bare sheet when no script can be read, and derives
 * the centre, the cells, the drawn span, the cues and the mirroring in that order, since later
 * steps use earlier results. Composed banks are further effects held in `parts`, whose clocks are
 * set from this one's. A retune repeats most of these derivations on the art already loaded.
 * Measured frame light sits in one cache shared by all effects.
 */
#include "client/world/battle/skill_effect.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "client/assets/vexa/vexa.h"
#include "client/world/battle/convert.h"
#include "core/error.h"
#include "rules/common/table_value.h"

namespace ks2::client::world::battle::skill_fx {

namespace {

// Built on first use and kept until the program ends; `frame_light` fills it and `reset_all`
// empties it.
std::map<std::pair<std::string, int>, double>& light_cache() {
  static std::map<std::pair<std::string, int>, double> cache;
  return cache;
}

// A whole number as a sound entry gives it: empty values 0, true 1, fractions cut, text
// that spells a whole number; nothing for anything else.
std::optional<std::int64_t> entry_whole(const Json& v) {
  if (convert::empty_value(v)) return 0;
  try {
    return convert::integer(v, "skill_fx: a sound entry");
  } catch (const core::Error&) {
    // Nothing, rather than 0, lets `_derive_cues` drop a malformed entry instead of playing wave 0
    // for it.
    return std::nullopt;
  }
}

// A file name without its folder and its last extension, in lower case.
std::string bare_name(std::string_view path, bool strip_folder) {
  // Sheet paths are stripped of their folder, names from sound entries are not, so "fx/Boom.mda"
  // as a path gives "boom" and matches an entry that says "BOOM".
  if (strip_folder) {
    if (const auto slash = path.find_last_of("/\\"); slash != std::string_view::npos)
      path.remove_prefix(slash + 1);
  }
  if (const auto dot = path.rfind('.'); dot != std::string_view::npos) path = path.substr(0, dot);
  return assets::vfs::lower(path);
}

std::string wave_key(const std::string& sheet, std::size_t w) {
  return sheet + "#wave" + std::to_string(w);
}

// Used before clamping because `std::clamp` hands NaN through; an infinite option also becomes the
// fallback, not the nearest bound.
double finite_or(double v, double fallback) {
  return std::isfinite(v) ? v : fallback;
}

}  // namespace

// Sums each channel over the whole frame, then weighs the means by luma and by area: a fully white
// 100 x 100 frame has luma 1 and 10000 pixels, so its light is 10.0.
double frame_light(assets::loader::AssetStore& assets, std::string_view rel, int index) {
  const std::pair<std::string, int> key{assets::vfs::lower(rel), index};
  auto& cache = light_cache();
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  double light = 0.0;
  try {
    SDL_Surface* s = assets.frame(rel, index, HUE);
    gfx::Surface owned;
    // The loop below reads pixels as 32-bit words with red in bits 16 to 23, so another format is
    // read through a copy. `owned` must outlive the loop, since `s` then points into it.
    if (s->format->format != SDL_PIXELFORMAT_ARGB8888) {
      owned = gfx::copy_surface(s);
      s = owned.get();
    }
    const std::int64_t n = static_cast<std::int64_t>(s->w) * s->h;
    if (n > 0) {
      std::uint64_t sr = 0, sg = 0, sb = 0;
      for (int y = 0; y < s->h; ++y) {
        // The pitch is in bytes and can exceed four times the width, so the row's address is
        // worked out in bytes before the cast.
        const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(s->pixels) +
                                                                 y * s->pitch);
        for (int x = 0; x < s->w; ++x) {
          sr += (row[x] >> 16) & 255;
          sg += (row[x] >> 8) & 255;
          sb += row[x] & 255;
        }
      }
      // Each channel's mean floored to a whole level first.
      const auto count = static_cast<std::uint64_t>(n);
      const std::uint64_t mean_r = sr / count, mean_g = sg / count, mean_b = sb / count;
      const auto r = static_cast<double>(mean_r);
      const auto g = static_cast<double>(mean_g);
      const auto b = static_cast<double>(mean_b);
      light = (0.299 * r + 0.587 * g + 0.114 * b) / 255.0 * static_cast<double>(n) / 1000.0;
    }
  } catch (const std::exception&) {
    light = 0.0;
  }
  // A failed frame is stored too, as 0.0, so it is not loaded again on each draw.
  cache[key] = light;
  return light;
}

// `target_` is the list of points passed in, `target` the single point kept: (0, 0) and (10, 20)
// give (5, 10). When no art can be had the object is still built, but with `done_` set, which
// callers must test.
SkillEffect::SkillEffect(assets::loader::AssetStore& assets, std::int64_t bank_, FxPoint caster_,
                         std::vector<FxPoint> target_, EffectOptions options)
    : bank(bank_),
      pace(std::max(0.05, finite_or(options.pace, 1.0))),
      art_scale(std::clamp(finite_or(options.art_scale, 1.0), MIN_SPRITE_SCALE, MAX_SPRITE_SCALE)),
      caster(caster_),
      skill(options.skill),
      nested(options.nested),
      single(options.single),
      assets_(&assets) {
  if (target_.empty()) {
    target = caster;
  } else {
    double sx = 0.0, sy = 0.0;
    for (const FxPoint& p : target_) {
      sx += p.x;
      sy += p.y;
    }
    target = {sx / static_cast<double>(target_.size()), sy / static_cast<double>(target_.size())};
  }
  // A record passed in the options replaces the bank's own lookup entirely; composed banks get
  // theirs this way. It must be read before anything below, because `depth_scale`, `trim`, `speed`
  // and the cells come from it.
  tuning_ = options.tune ? *options.tune : skill_fx::tuning(bank, skill);
  if (!tuning_.is_object()) tuning_ = DEFAULTS();
  _apply_tuning();
  t = 0.0;
  done_ = false;

  // A target straight above or below the caster counts as rightward.
  const bool rightward = target.x >= caster.x;
  const auto& install = assets.install();
  std::optional<std::string> path = script_name(bank, rightward, install);
  if (single) {
    const Json& side = core::member(tuning_, "single_script");
    // Only a single-target cast may force a side, and the forced script is taken only if it
    // exists; otherwise the one for the cast's direction stays.
    if (side.is_string() && (side == "R" || side == "L")) {
      if (auto forced = script_name(bank, side == "R", install)) path = forced;
    }
  }
  if (path) {
    try {
      ani.emplace((install / *path).read_bytes());
    } catch (const std::exception& e) {
      warn_once("script " + *path,
                "skill effect script " + *path + " unusable (" + e.what() + "); its bare sheet is tried");
      ani.reset();
    }
  }
  // Everything after this block dereferences the script, so the bare sheet is finished by
  // `_init_sheet` and the constructor leaves here either way.
  if (!ani) {
    if (!_init_sheet()) {
      done_ = true;
      warn_once("bank " + std::to_string(bank), "skill effect bank " + std::to_string(bank) +
                                                    " has no script or sheet to draw; its casts show no art");
    }
    return;
  }
  const auto& index = _ani_index(install);
  // The index is searched by lower-case name and gives the spelling to open. A name it lacks is
  // kept as written, so that the sheet keeps its place in the list.
  for (const std::string& name : ani->sheets) {
    const auto it = index.find(assets::vfs::lower(name));
    _sheets.push_back(std::string(ANI_DIR) + "/" + (it == index.end() ? name : it->second));
  }
  for (const std::string& sheet : _sheets) {
    int count = 0;
    std::vector<std::shared_ptr<const std::string>> waves;
    try {
      const auto* mda = dynamic_cast<const assets::vexa::MDAFile*>(&assets.archive(sheet));
      if (!mda) throw core::DecodeError("not a sprite sheet");
      auto [images, sounds] = assets::ani::split_media(*mda);
      count = images;
      for (auto& s : sounds) waves.push_back(std::make_shared<const std::string>(std::move(s)));
    } catch (const std::exception& e) {
      warn_once("sheet " + sheet,
                "skill effect sheet " + sheet + " unusable (" + e.what() + "); its layers draw nothing");
    }
    // Pushed for a sheet that failed as well, with its count 0 and no waves: `_sheets`, `_len` and
    // `_waves` are parallel and are indexed by a layer's sheet number, so skipping one would shift
    // all the later ones.
    _len.push_back(count);
    _waves.push_back(std::move(waves));
  }
  _centre = centre(*ani, depth_scale);
  const CellGroups groups = cell_groups(*ani);
  for (std::size_t k = 0; k < groups.cells.size(); ++k) {
    // Turns the groups round, from cell to slots into slot to cell, so that drawing can find a
    // layer's cell by its `order`.
    for (auto slot : groups.cells[k]) _cell_of[slot] = static_cast<int>(k);
  }
  // Set before `_apply_cells`, which refuses any index not below it.
  cell_count = static_cast<int>(groups.cells.size());
  _apply_cells();
  // A single cast keeps just the first copy of the art. It has to be chosen before the span and
  // the cues, as both look at the chosen copy's layers alone.
  if (single) {
    auto copies = instances(*ani);
    if (!copies.empty()) _cell = std::move(copies.front());
  }
  _derive_span();
  _derive_cues();
  // The art counts as facing right when its centre is not left of the first frame's x. With a
  // centre at 300, a first frame at 200 and a cast going left, the two disagree and the art is
  // mirrored.
  const bool art_right = _centre.x >= ani->frames.front().x;
  _flip = rightward != art_right;
  _build_layers();
}

// The effect's fields are written only after every check has passed, so a false return leaves them
// as they were. The cues come after `_frames`, since later waves are timed from the duration.
bool SkillEffect::_init_sheet() {
  const auto path = sheet_name(bank, assets_->install());
  if (!path) return false;
  int count = 0;
  std::vector<std::shared_ptr<const std::string>> waves;
  try {
    const auto* mda = dynamic_cast<const assets::vexa::MDAFile*>(&assets_->archive(*path));
    if (!mda) return false;
    auto [images, sounds] = assets::ani::split_media(*mda);
    count = images;
    for (auto& s : sounds) waves.push_back(std::make_shared<const std::string>(std::move(s)));
  } catch (const std::exception& e) {
    warn_once("sheet " + *path, "skill effect sheet " + *path + " unusable (" + e.what() + ")");
    return false;
  }
  if (count <= 0) return false;
  sheet_only = true;
  _sheets = {*path};
  _len = {count};
  _waves = {std::move(waves)};
  _centre = {};
  _dim.clear();
  _cell.reset();
  _lead = 0;
  _frames = count;
  _derive_cues();
  // A bare sheet carries no layout to tell which way it faces, so it is never mirrored.
  _flip = false;
  _build_layers();
  return true;
}

void SkillEffect::_build_layers() {
  parts.clear();
  // A composed bank does not compose others, which keeps the nesting one level deep even if banks
  // name each other.
  if (nested) return;
  const Json& layers = core::member(tuning_, LAYERS_KEY);
  if (!layers.is_array()) return;
  if (layers.size() > MAX_LAYERS) {
    warn_once("layers " + std::to_string(bank), "skill effect bank " + std::to_string(bank) + " composes " +
                                                    std::to_string(layers.size()) + " banks; the first " +
                                                    std::to_string(MAX_LAYERS) + " play");
  }
  // The limit counts places in the list, so skipped entries use up places too.
  for (std::size_t i = 0; i < layers.size() && i < MAX_LAYERS; ++i) {
    const Json& entry = layers[i];
    if (!entry.is_object() || !entry.contains("bank")) continue;
    std::int64_t layer_bank = 0;
    try {
      layer_bank = convert::integer(entry["bank"], "skill_fx: a layer's bank");
    } catch (const core::Error&) {
      continue;
    }
    // A layer starts from the defaults and takes the entry's fields over them; being passed as
    // `tune`, this record keeps the bank's own tuning from being read.
    Json record = DEFAULTS();
    for (const auto& [k, v] : entry.items())
      if (k != "bank") record[k] = v;
    auto layer = std::make_unique<SkillEffect>(*assets_, layer_bank, caster, std::vector<FxPoint>{target},
                                               EffectOptions{.single = single,
                                                             .tune = std::move(record),
                                                             .nested = true,
                                                             .skill = 0,
                                                             .art_scale = art_scale,
                                                             .pace = pace});
    // A part with neither script nor sheet is dropped, so it cannot lengthen the cast.
    if (layer->ani || layer->sheet_only) parts.push_back(std::move(layer));
  }
}

void SkillEffect::_apply_cells() {
  _cells.clear();
  const Json& cells = core::member(tuning_, CELLS_KEY);
  if (!cells.is_object()) return;
  std::size_t seen = 0;
  for (auto member = cells.begin(); member != cells.end(); ++member) {
    // Refused entries count toward the limit as well, which bounds the work and not just the
    // result.
    if (++seen > MAX_CELL_ENTRIES) break;
    const std::string& key = member.key();
    const Json& value = member.value();
    const auto index = rules::table_value::integer_text(key);
    if (!index || !value.is_object() || *index < 0 || *index >= cell_count) continue;
    CellOffset off;
    bool usable = true;
    // An absent field keeps its default, but one malformed field discards the cell's whole entry.
    // Values out of range are pulled in: a dx of 9000 becomes 4096.
    const auto read = [&](const char* name, double& into, double lo, double hi) {
      const Json& v = core::member(value, name);
      if (!value.contains(name)) return;
      try {
        const double x = convert::real(v, name);
        // NaN is refused here because the clamp would let it through; infinity is left to the
        // clamp.
        if (std::isnan(x)) throw core::ValueError("not a number");
        into = std::clamp(x, lo, hi);
      } catch (const core::Error&) {
        usable = false;
      }
    };
    read("dx", off.dx, -4096.0, 4096.0);
    read("dy", off.dy, -4096.0, 4096.0);
    read("scale", off.scale, MIN_SPRITE_SCALE, MAX_SPRITE_SCALE);
    if (usable) _cells[static_cast<int>(*index)] = off;
  }
}

// An index with no entry, including the -1 used for a slot outside every cell, gets the neutral
// offset: no move, scale 1.
CellOffset SkillEffect::cell_offsets(int index) const {
  if (auto it = _cells.find(index); it != _cells.end()) return it->second;
  return {};
}

double SkillEffect::_real(std::string_view field, double lo, double hi) {
  return bounded_real(tuning_, field, lo, hi, "bank " + std::to_string(bank));
}

void SkillEffect::_apply_tuning() {
  constexpr double BIG = 1e6;
  gain = _real("gain", 0.0, MAX_GAIN);
  // The lower bound keeps the division in `frame_seconds` away from zero.
  speed = _real("speed", 0.05, BIG);
  sprite_scale = _real("sprite_scale", MIN_SPRITE_SCALE, MAX_SPRITE_SCALE);
  layout_scale_x = _real("layout_x", -64.0, 64.0);
  layout_scale_y = _real("layout_y", -64.0, 64.0);
  shift = {_real("shift_x", -4096.0, 4096.0), _real("shift_y", -4096.0, 4096.0)};
  depth_scale = _real("depth_scale", -64.0, 64.0);
  trim = tuning_.contains("trim") ? !convert::empty_value(tuning_["trim"]) : true;
  // Pace shortens the delay, speed does not: 600 ms at pace 2 is 0.3 s. The cap is applied again
  // after the division because a slow pace can stretch a bounded value: 10000 ms at pace 0.05
  // would be 200 s.
  delay = std::min(MAX_DELAY_SECONDS, _real("delay_ms", 0.0, MAX_DELAY_SECONDS * 1000.0) / 1000.0 / pace);
}

// With trimming, the span runs from the first frame that draws to the last, and empty frames
// between them stay. If only frames 2 to 6 of ten draw, `_lead` is 2 and `_frames` is 5.
void SkillEffect::_derive_span() {
  if (sheet_only) {
    _lead = 0;
    _frames = _len.empty() ? 0 : _len[0];
    return;
  }
  if (!ani) {
    _lead = 0;
    _frames = 1;
    return;
  }
  if (!trim) {
    _lead = 0;
    _frames = ani->frame_count;
    return;
  }
  int first = -1, last = -1;
  for (int i = 0; i < static_cast<int>(ani->frames.size()); ++i) {
    bool draws = false;
    if (_cell) {
      auto it = _cell->find(i);
      draws = it != _cell->end() && !it->second.empty();
    } else {
      draws = !ani->frames[static_cast<std::size_t>(i)].layers.empty();
    }
    if (draws) {
      if (first < 0) first = i;
      last = i;
    }
  }
  // With nothing to draw the span is still one frame, so the cast lasts one frame time.
  if (first < 0) {
    _lead = 0;
    _frames = 1;
  } else {
    _lead = first;
    _frames = last - first + 1;
  }
}

// A non-empty `sound` list replaces the automatic cues altogether, even when none of its entries
// is usable. Without one, a bare sheet's waves play at its start and end, and a script's waves
// play where its sheets start. Times count from the first drawn frame, so the span must be
// current.
void SkillEffect::_derive_cues() {
  cues_.clear();
  const double fs = frame_seconds();
  const Json& sound = core::member(tuning_, "sound");
  if (sound.is_array() && !sound.empty()) {
    std::map<std::string, std::size_t> names;
    // When two sheets share a bare name, the later one is found.
    for (std::size_t p = 0; p < _sheets.size(); ++p) names[bare_name(_sheets[p], true)] = p;
    if (sound.size() > MAX_SOUND_ENTRIES) {
      warn_once("sound " + std::to_string(bank), "skill effect bank " + std::to_string(bank) + " lists " +
                                                     std::to_string(sound.size()) + " sounds; the first " +
                                                     std::to_string(MAX_SOUND_ENTRIES) + " play");
    }
    for (std::size_t i = 0; i < sound.size() && i < MAX_SOUND_ENTRIES; ++i) {
      const Json& entry = sound[i];
      if (!entry.is_object()) continue;
      const Json& sheet = core::member(entry, "sheet");
      const std::string name = bare_name(sheet.is_string() ? sheet.get<std::string>()
                                         : sheet.is_null() ? std::string()
                                                           : sheet.dump(),
                                         false);
      const auto at = names.find(name);
      if (at == names.end()) continue;
      const std::size_t p = at->second;
      const auto wave = entry_whole(core::member(entry, "wave"));
      const auto frame = entry_whole(core::member(entry, "frame"));
      if (!wave || !frame || *wave < 0 || static_cast<std::size_t>(*wave) >= _waves[p].size()) continue;
      // Sounds set before the drawn span play at once. With `_lead` 3 and frames of 0.1 s, frame 5
      // sounds at 0.2 s and frame 1 at 0.
      const double steps = std::max(0.0, static_cast<double>(*frame) - static_cast<double>(_lead));
      cues_.push_back({steps * fs, wave_key(_sheets[p], static_cast<std::size_t>(*wave)),
                       _waves[p][static_cast<std::size_t>(*wave)]});
    }
    // Stable, so sounds due at the same time keep the order of the list.
    std::stable_sort(cues_.begin(), cues_.end(),
                     [](const CastCue& a, const CastCue& b) { return a.at < b.at; });
    return;
  }
  if (sheet_only || !ani) {
    if (_waves.empty()) return;
    for (std::size_t w = 0; w < _waves[0].size(); ++w) {
      // The first wave opens the cast and all others fall on the start of the last frame: 15
      // frames at 15 a second put them at about 0.933 s.
      const double at = w == 0 ? 0.0 : std::max(0.0, own_duration() - fs);
      cues_.push_back({at, wave_key(_sheets[0], w), _waves[0][w]});
    }
    return;
  }
  // Each time a layer shows frame 0 of a sheet, that sheet's next wave is dealt, going round: with
  // two waves, three starts get waves 0, 1 and 0.
  std::vector<std::size_t> dealt(_sheets.size(), 0);
  const auto sound_layer = [&](int i, const Layer& layer) {
    if (layer.frame != 0 || layer.sheet < 0 || static_cast<std::size_t>(layer.sheet) >= _waves.size()) return;
    const auto& waves = _waves[static_cast<std::size_t>(layer.sheet)];
    if (waves.empty()) return;
    const std::size_t w = dealt[static_cast<std::size_t>(layer.sheet)] % waves.size();
    dealt[static_cast<std::size_t>(layer.sheet)] = w + 1;
    cues_.push_back(
        {(i - _lead) * fs, wave_key(_sheets[static_cast<std::size_t>(layer.sheet)], w), waves[w]});
  };
  for (int i = _lead; i < _lead + _frames && i < static_cast<int>(ani->frames.size()); ++i) {
    if (_cell) {
      if (auto it = _cell->find(i); it != _cell->end())
        for (const Placed& p : it->second) sound_layer(i, p.layer);
    } else {
      for (const Layer& l : ani->frames[static_cast<std::size_t>(i)].layers) sound_layer(i, l);
    }
  }
}

// Speed and pace multiply: a 50 ms script frame at speed 1 and pace 2 lasts 0.025 s. The cap
// matters at the slow end, where speed and pace of 0.05 would hold a bare sheet's frame for about
// 26.7 s.
double SkillEffect::frame_seconds() const {
  const double s = std::max(0.05, speed) * pace;
  double fs = 0.0;
  if (sheet_only) {
    fs = 1.0 / (SHEET_FPS * s);
  } else if (ani) {
    fs = (ani->frame_ms / 1000.0) / s;
  }
  return std::min(fs, MAX_FRAME_SECONDS);
}

double SkillEffect::own_duration() const {
  return std::min(_frames * frame_seconds(), MAX_CAST_SECONDS);
}

// Parts count with their delay, so an own length of 1 s and a part of 0.8 s delayed by 0.5 s last
// 1.3 s. `own_duration` is enough for a part, as parts have none of their own.
double SkillEffect::duration() const {
  double d = own_duration();
  for (const auto& p : parts) d = std::max(d, p->delay + p->own_duration());
  return d;
}

bool SkillEffect::update(double dt) {
  if (done_) return false;
  // Written as a negated test so that NaN is caught too; such a step, like a negative one, moves
  // nothing.
  if (!(dt > 0.0) || !std::isfinite(dt)) dt = 0.0;
  t += dt;
  // Set from this clock rather than advanced, so parts cannot drift. A part still waiting is held
  // at 0, and `draw` works out for itself whether its delay is over.
  for (auto& p : parts) p->t = std::max(0.0, t - p->delay);
  if (t >= duration()) {
    done_ = true;
    return false;
  }
  return true;
}

int SkillEffect::frame_index() const {
  if (!ani) return 0;
  const double k = std::trunc(t / std::max(0.000001, frame_seconds()));
  // Clamped as a double before the cast, since a large quotient may not fit an int. With `_lead`
  // 2, five frames of 0.1 s and t at 0.35, the step is 3 and the frame 5; past the end it stays on
  // frame 6.
  const double step = std::clamp(k, 0.0, static_cast<double>(std::max(0, _frames - 1)));
  const int i = _lead + static_cast<int>(step);
  return std::max(0, std::min(i, ani->frame_count - 1));
}

// Sums what the last `draw` stored, so it is current only after drawing.
double SkillEffect::total_light() const {
  double sum = light;
  for (const auto& p : parts) sum += p->light;
  return sum;
}

void SkillEffect::retune(const Json& fields) {
  if (fields.is_object()) {
    for (const auto& [k, v] : fields.items()) tuning_[k] = v;
  }
  _apply_tuning();
  // Dimmed copies are stored without the gain in their key, so they must go when the gain may have
  // changed.
  _dim.clear();
  for (auto& p : parts) p->_dim.clear();
  if (sheet_only) {
    _derive_span();
  } else if (ani) {
    _centre = centre(*ani, depth_scale);
    // Rebuilds the cells from the record, which replaces offsets set by `snap_cells`, as those are
    // kept only in `_cells`. The parts are not rebuilt.
    _apply_cells();
    _derive_span();
  }
  _derive_cues();
}

void install() {
  cast_art_maker() = [](assets::loader::AssetStore& assets,
                        const CastRequest& r) -> std::unique_ptr<CastArt> {
    std::vector<FxPoint> target;
    for (const auto& [x, y] : r.target) target.push_back({x, y});
    auto effect = std::make_unique<SkillEffect>(
        assets, r.bank, FxPoint{r.caster.first, r.caster.second}, std::move(target),
        EffectOptions{.single = r.single, .skill = r.skill, .art_scale = r.art_scale, .pace = r.pace});
    // An effect that is done at birth found no art, and the caller gets null in place of an object
    // that would draw nothing.
    if (effect->done()) return nullptr;
    return effect;
  };
}

namespace testing {
void reset_all() {
  light_cache().clear();
  skill_fx::testing::reset_index();
  skill_fx::testing::reset();
}
}  // namespace testing

}  // namespace ks2::client::world::battle::skill_fx
