/*
 * Plays effect sheets that run once and end, and limits how many fireworks are live at a time. A
 * SpellEffect copies its frames when it is built and then picks one from the elapsed time t, while
 * a FireworkShow asks the asset store for frames on each draw. The caps rest on two lists of end
 * times kept for the whole program: entries leave by lapsing, not when an effect is destroyed. The
 * makers turn a failed load into a null pointer and one log line, so callers must expect null. For
 * the show, admit has to run before may_sound, which reads the list as admit left it.
 */
#include "client/world/spelleffect.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <set>

#include "client/assets/audio.h"
#include "client/world/fireshow.h"
#include "core/bytes.h"
#include "core/error.h"
#include "core/log.h"
#include "rules/items/chests.h"

namespace ks2::client::world::spelleffect {

namespace {

auto logger() {
  return core::log::get("ks2.effects");
}

// Names of the sheets already warned about, shared by the makers and the show.
std::set<std::string>& reported() {
  static std::set<std::string> sheets;
  return sheets;
}

// design name: _live_until (the end times of the admitted shows).
std::vector<double>& live_shows() {
  static std::vector<double> until;
  return until;
}
// End times of the sheet fireworks, kept apart from the shows' list so that neither kind takes the
// other's room.
std::vector<double>& live_sheet_fireworks() {
  static std::vector<double> until;
  return until;
}

// Prunes the entries that have lapsed by `now` and books one lasting `seconds` when fewer
// than `cap` remain.
bool book(std::vector<double>& until, std::size_t cap, double now, double seconds) {
  // An entry ending exactly at `now` already frees its place: with a cap of 8 and eight booked,
  // one of them until 12.0, a call at 12.0 leaves seven and books the new one.
  std::erase_if(until, [now](double end) { return end <= now; });
  if (until.size() >= cap) return false;
  until.push_back(now + seconds);
  return true;
}

const assets::vexa::MDAFile& sheet_file(assets::loader::AssetStore& assets, std::string_view rel) {
  // The pointer form of the cast gives null for another kind of archive, which becomes an
  // exception here so that the makers' catch blocks handle it like an unreadable file.
  const auto* mda = dynamic_cast<const assets::vexa::MDAFile*>(&assets.archive(rel));
  if (!mda) throw core::DecodeError(std::string(rel) + " is not a sprite sheet");
  return *mda;
}

void play(audio::Audio* audio, std::string_view sheet,
          const std::optional<std::pair<std::string, std::string>>& sound) {
  // A null player or a sheet without a sound entry means silence, not an error.
  if (!audio || !sound) return;
  audio->play_wave(std::string(sheet) + "#" + sound->first, core::as_bytes(sound->second));
}

// Where a frame's top-left lands on the surface: the point cut toward zero, less the
// camera and the frame's anchor, in 64 bits. A point no map reaches (a server's u32 of
// 2^31 or more, or no number) lands OFF pixels out, where nothing is drawn, rather than
// going through an int it does not fit.
int onto(double point, int cam, int anchor) {
  constexpr std::int64_t OFF = std::int64_t{1} << 24;
  // The test is written negated because comparisons with NaN are false, so NaN takes this branch
  // too and never reaches the integer cast.
  if (!(std::abs(point) < static_cast<double>(OFF))) return static_cast<int>(OFF);
  // A point of 100.7 with the camera at 40 and an anchor of 12 gives 100 - 40 - 12 = 48.
  const std::int64_t at = static_cast<std::int64_t>(std::trunc(point)) - cam - anchor;
  return static_cast<int>(std::clamp(at, -OFF, OFF));
}

}  // namespace

void report_unreadable(std::string_view sheet, const std::exception& e, std::string_view consequence) {
  // The insert fails for a sheet already in the set, so the consequence logged is that of the
  // first failure; a show that is both silent and invisible logs one of the two.
  if (!reported().insert(std::string(sheet)).second) return;
  logger()->warn(
      "the effect sheet {} cannot be read ({}): {}; reinstall the game's art if this keeps happening", sheet,
      e.what(), consequence);
}

double monotonic_seconds() {
  // The steady clock does not jump when the system time is set, but its zero point is arbitrary:
  // only differences between two readings mean anything.
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::optional<std::pair<std::string, std::string>> _wave_blob(const assets::vexa::MDAFile& mda) {
  for (std::size_t i = 0; i < mda.frames.size(); ++i) {
    // The bytes are copied into a string, so the result does not depend on the archive staying
    // loaded.
    if (const auto wave = assets::vexa::wave_of(mda.payload(i))) {
      return std::pair{mda.frames[i].label, std::string(core::as_chars(*wave))};
    }
  }
  return std::nullopt;
}

// ---- SpellEffect ------------------------------------------------------------------------

SpellEffect::SpellEffect(assets::loader::AssetStore& assets, audio::Audio* audio, std::string sheet_,
                         double x_, double y_, std::optional<std::vector<int>> indices, double scale)
    : sheet(std::move(sheet_)), x(x_), y(y_), audio_(audio) {
  // Uses the member, because the parameter `sheet_` was moved from in the initialiser list.
  const assets::vexa::MDAFile& mda = sheet_file(assets, sheet);
  std::vector<int> order;
  if (indices) {
    order = std::move(*indices);
  } else {
    for (std::size_t i = 0; i < mda.size(); ++i) order.push_back(static_cast<int>(i));
  }
  // Skipped entries leave no gap, so positions in `frames` can differ from the sheet's own
  // indices, and the running time counts kept frames only: 12 entries with one sound among them
  // play 11 frames, about 0.73 seconds.
  for (const int i : order) {
    SDL_Surface* shared = nullptr;
    std::pair<int, int> anchor;
    try {
      std::tie(shared, anchor) = assets.frame_anchored(sheet, i, assets::vexa::UI_HUE_ROTATION, false, scale);
    } catch (const std::exception&) {
      continue;  // the sound entry, an index past the end, a frame that does not decode
    }
    if (!shared) continue;
    // The store's surface is shared and premultiplying changes pixels in place, so the work is
    // done on a copy this effect owns.
    gfx::Surface own = gfx::copy_surface(shared);
    gfx::premultiply_and_dim(own.get(), 255);
    frames.emplace_back(std::move(own), anchor);
  }
  _sound = _wave_blob(mda);
}

bool SpellEffect::finished() const {
  // An effect that kept no frames is finished from the start, whatever t is.
  return frames.empty() || t >= static_cast<double>(frames.size()) * FRAME_SECONDS;
}

std::size_t SpellEffect::index() const {
  // Negative times are caught before the cast, since converting a negative double to an unsigned
  // type is undefined.
  if (frames.empty() || t < 0.0) return 0;
  // At t = 0.5 the quotient is 7.5, so frame 7 shows. The minimum below holds the last frame for
  // times past the end.
  const auto k = static_cast<std::size_t>(std::trunc(t / FRAME_SECONDS));
  return std::min(k, frames.size() - 1);
}

void SpellEffect::draw(SDL_Surface* surface, int cam_x, int cam_y) {
  // This also guards the lookup below: index() returns 0 for an empty list, where there is no
  // frame 0.
  if (finished()) return;
  auto& [surf, anchor] = frames[index()];
  gfx::add_onto(surf.get(), surface, onto(x, cam_x, anchor.first), onto(y, cam_y, anchor.second));
}

void SpellEffect::play_sound() {
  play(audio_, sheet, _sound);
}

// ---- FireworkShow -----------------------------------------------------------------------

bool FireworkShow::admit(std::optional<double> now) {
  // The place stays taken for the full length of a show from `now`, even if the show ends early.
  // `now` must come from the same clock as the earlier bookings, as it is compared with their end
  // times.
  return book(live_shows(), fireshow::MAX_LIVE, now.value_or(monotonic_seconds()), fireshow::SECONDS);
}

bool FireworkShow::may_sound() {
  // The count includes the show just admitted, hence "at most" rather than "fewer than". Nothing
  // is pruned here, so the answer is right only straight after admit.
  return live_shows().size() <= static_cast<std::size_t>(fireshow::MAX_SOUNDS);
}

const std::vector<Shot>& FireworkShow::_shots() {
  // Built once on first use and kept for the program's life, which lets every show hold a plain
  // reference to it.
  static const std::vector<Shot> table = [] {
    const auto ranges = fireshow::clip_ranges();
    std::vector<Shot> out;
    for (const fireshow::Shot& s : fireshow::SHOTS) {
      // Headings are degrees counted counter-clockwise from the right, and dy is negated because
      // surface rows grow downward. A heading of 60 with a distance of 200 gives dx = 100, dy =
      // about -173 and a bow of 0.5 * 200 * 0.22 = 22; a vertical shot has practically no bow.
      const double heading = s.heading * std::numbers::pi / 180.0;
      const double distance = s.distance;
      Shot shot;
      shot.t0 = s.t0;
      shot.rise = fireshow::rise_seconds(distance);
      shot.dx = std::cos(heading) * distance;
      shot.dy = -std::sin(heading) * distance;
      shot.bow = std::abs(std::cos(heading)) * distance * 0.22;
      // A clip without a range keeps frames at 0, so its shell climbs but draws no burst.
      if (const auto it = ranges.find(s.clip); it != ranges.end()) {
        shot.first = it->second.first;
        shot.frames = it->second.second;
      }
      out.push_back(shot);
    }
    return out;
  }();
  return table;
}

// Only the pointers are kept, so the store and a non-null player must outlive the show.
FireworkShow::FireworkShow(assets::loader::AssetStore& assets, audio::Audio* audio, double x_, double y_)
    : x(x_), y(y_), shots(_shots()), assets_(&assets), audio_(audio) {}

bool FireworkShow::finished() const {
  return t >= fireshow::SECONDS;
}

void FireworkShow::draw(SDL_Surface* surface, int cam_x, int cam_y) {
  if (finished()) return;
  // The camera is taken off here, in floating point; that is why _blit passes 0 as the camera to
  // onto().
  const double ox = x - static_cast<double>(cam_x);
  const double oy = y - static_cast<double>(cam_y);
  try {
    for (const Shot& s : shots) {
      const double age = t - s.t0;
      if (age < 0.0) continue;
      if (age >= s.rise) {
        // Counts clip frames from the end of the climb: at 10 frames a second, 0.35 seconds into
        // the burst gives k = 3. Once k reaches the clip's length the shell draws nothing more.
        const auto k = static_cast<int>(std::trunc((age - s.rise) / (1.0 / fireshow::FPS)));
        if (k < s.frames) _blit(surface, s.first + k, ox + s.dx, oy + s.dy);
        continue;
      }
      // The climbing shell is a trail of sparks, each 0.03 seconds behind the one before; those
      // not yet launched wait at the launch point. The division by the rise is defined, as 0 <=
      // age < rise holds here.
      for (int i = 0; i < fireshow::SPARK_FRAMES; ++i) {
        const double lag = std::max(age - 0.03 * i, 0.0) / s.rise;
        // Slows the climb toward its top: halfway through the time (lag 0.5) the spark has covered
        // u = 0.75 of the way. The sine is zero at both ends of u, so the arc still meets the
        // launch and burst points.
        const double u = 1.0 - (1.0 - lag) * (1.0 - lag);
        _blit(surface, i, ox + s.dx * u, oy + s.dy * u - std::sin(std::numbers::pi * u) * s.bow);
      }
    }
  } catch (const std::exception& e) {
    report_unreadable(fireshow::SHEET, e, "the firework show shows nothing");
    // Makes finished() true, so the failing sheet is not asked for again on every later draw.
    t = fireshow::SECONDS;  // the show ends here
  }
}

void FireworkShow::_blit(SDL_Surface* surface, int index, double px, double py) {
  const auto [frame, anchor] = assets_->frame_anchored(fireshow::SHEET, index, assets::vexa::UI_HUE_ROTATION);
  if (!frame) return;
  gfx::add_onto(frame, surface, onto(px, 0, anchor.first), onto(py, 0, anchor.second));
}

void FireworkShow::play_sound() {
  try {
    play(audio_, fireshow::SHEET, _wave_blob(sheet_file(*assets_, fireshow::SHEET)));
  } catch (const std::exception& e) {
    // Leaves t alone: a failure here costs the sound and does not end the show.
    report_unreadable(fireshow::SHEET, e, "the firework show is silent");
  }
}

// ---- The makers -------------------------------------------------------------------------

std::unique_ptr<SpellEffect> heal(assets::loader::AssetStore& assets, audio::Audio* audio, double x, double y,
                                  double scale) {
  try {
    auto fx =
        std::make_unique<SpellEffect>(assets, audio, std::string(HEAL_SHEET), x, y, std::nullopt, scale);
    fx->play_sound();
    return fx;
  } catch (const std::exception& e) {
    report_unreadable(HEAL_SHEET, e, "the heal shows no sparkle");
    return nullptr;
  }
}

std::unique_ptr<SpellEffect> level_up(assets::loader::AssetStore& assets, double x, double y) {
  // Names the frames explicitly so that any further entries of this sheet stay out of the burst.
  std::vector<int> burst(LEVEL_FRAMES);
  for (int i = 0; i < LEVEL_FRAMES; ++i) burst[static_cast<std::size_t>(i)] = i;
  try {
    return std::make_unique<SpellEffect>(assets, nullptr, std::string(LEVEL_SHEET), x, y, std::move(burst));
  } catch (const std::exception& e) {
    report_unreadable(LEVEL_SHEET, e, "the level-up shows no burst");
    return nullptr;
  }
}

std::unique_ptr<OneShot> firework(assets::loader::AssetStore& assets, audio::Audio* audio, std::int64_t bank,
                                  double x, double y, std::optional<double> now) {
  if (bank == fireshow::BANK) {
    // The booking must come before may_sound below, which counts this show among the live ones.
    if (!FireworkShow::admit(now)) return nullptr;
    auto show = std::make_unique<FireworkShow>(assets, audio, x, y);
    if (FireworkShow::may_sound()) show->play_sound();
    return show;
  }
  const auto& sheets = rules::items::FIREWORK_SHEETS;
  const auto it = std::find_if(sheets.begin(), sheets.end(), [&](const auto& e) { return e.first == bank; });
  if (it == sheets.end()) return nullptr;
  // Refused before anything is built: a flood of fireworks costs no sheet decoding.
  const double at = now.value_or(monotonic_seconds());
  // Only prunes and checks; the booking waits until the frames are loaded, because the length of
  // the effect depends on how many were kept.
  std::erase_if(live_sheet_fireworks(), [at](double end) { return end <= at; });
  if (live_sheet_fireworks().size() >= MAX_SHEET_LIVE) return nullptr;
  std::unique_ptr<SpellEffect> fx;
  try {
    fx = std::make_unique<SpellEffect>(assets, audio, std::string(it->second), x, y);
  } catch (const std::exception& e) {
    report_unreadable(it->second, e, "that firework shows nothing");
    return nullptr;
  }
  // Uses the same `at` as the check above. A sheet that failed to load has returned by now, so it
  // takes up no place.
  if (!book(live_sheet_fireworks(), MAX_SHEET_LIVE, at, fx->seconds())) return nullptr;
  // The new firework is already in the count: the first two live ones sound and a third is silent.
  if (live_sheet_fireworks().size() <= MAX_SHEET_SOUNDS) fx->play_sound();
  return fx;
}

namespace testing {
// These lists outlive a single test, so bookings and reports would otherwise carry over into the
// next one.
void reset() {
  live_shows().clear();
  live_sheet_fireworks().clear();
  reported().clear();
}
}  // namespace testing

}  // namespace ks2::client::world::spelleffect
