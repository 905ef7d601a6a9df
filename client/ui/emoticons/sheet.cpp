/*
 * Reads the face sheet, cuts its labelled frames into faces and decodes single frames on demand.
 * sheet parses the file once, runs derives the faces from its labels, and frame_count, box and
 * _native build on those, with the results held in one shared SheetState. While the file cannot be
 * read, nothing derived from it is kept: callers get empty or fallback answers and a later call
 * tries again. Decoded frames are stamped with the round kept in frames.cpp, whose next_round
 * decides when they go.
 */
#include "client/ui/emoticons/sheet.h"

#include <algorithm>
#include <chrono>

#include "client/assets/vexa/vexa.h"
#include "client/assets/vfs.h"
#include "client/gfx/surface.h"
#include "client/ui/emoticons/frames.h"
#include "core/log.h"

namespace ks2::client::ui::emoticons {

namespace {

using SteadyClock = std::chrono::steady_clock;
// A sheet that could not be read is tried again no sooner than this.
constexpr auto RETRY_AFTER = std::chrono::seconds(1);

// runs, raw and boxes all derive from mda, so they must be cleared together with it; reset does so
// by replacing the whole state.
struct SheetState {
  std::function<std::string()> source;
  std::unique_ptr<assets::vexa::MDAFile> mda;  // design name: _mda
  // design name: _runs
  std::optional<std::vector<Run>> runs;
  struct Decoded {
    std::optional<NativeFrame> frame;
    std::uint64_t used = 0;  // the frames' round it was last asked for in
  };
  std::map<int, Decoded> raw;  // design name: _raw
  std::map<int, Box> boxes;    // design name: _boxes
  std::optional<SteadyClock::time_point> next_try;
  bool failure_logged = false;
  int reads = 0;
};

SheetState& state() {
  static SheetState s;
  return s;
}

std::string read_sheet() {
  const auto& s = state();
  if (s.source) return s.source();
  return (assets::vfs::root() / "system" / "phiz.mda").read_bytes();
}

// The parsed sheet, or nothing while it cannot be read (design name: _sheet).
const assets::vexa::MDAFile* sheet() {
  auto& s = state();
  if (s.mda) return s.mda.get();
  const auto now = SteadyClock::now();
  // Without this wait, a picker drawing many faces would read the file again at call after call
  // while it fails.
  if (s.next_try && now < *s.next_try) return nullptr;
  ++s.reads;
  try {
    s.mda = std::make_unique<assets::vexa::MDAFile>(read_sheet());
    if (s.failure_logged) core::log::get("ks2.ui")->info("the face sheet {} reads now", PHIZ);
    return s.mda.get();
  } catch (const std::exception& e) {
    s.next_try = now + RETRY_AFTER;
    if (!s.failure_logged) {
      s.failure_logged = true;
      core::log::get("ks2.ui")->warn(
          "the face sheet {} cannot be read ({}): faces stay blank until it can; check the art packs", PHIZ,
          e.what());
    }
    return nullptr;
  }
}

bool ascii_letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool ascii_digit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

// "Ab012.x" gives letters ab, 3 digits and value 012. Digits alone are accepted with empty
// letters; a label without digits, or with anything between the digits and the first dot, gives
// nothing.
std::optional<FrameKey> frame_key(std::string_view label) {
  const std::string_view stem = label.substr(0, label.find('.'));
  std::size_t i = 0;
  while (i < stem.size() && ascii_letter(stem[i])) ++i;
  const std::size_t letters = i;
  while (i < stem.size() && ascii_digit(stem[i])) ++i;
  if (i == letters || i != stem.size()) return std::nullopt;
  FrameKey key;
  for (std::size_t k = 0; k < letters; ++k) {
    const char c = stem[k];
    key.letters.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  key.digits = i - letters;
  key.value = std::string(stem.substr(letters));
  return key;
}

std::vector<Run> cut_runs(const std::vector<std::string>& labels) {
  std::vector<Run> all;
  if (labels.empty()) return all;
  std::vector<std::optional<FrameKey>> keys;
  keys.reserve(labels.size());
  for (const auto& l : labels) keys.push_back(frame_key(l));
  int start = 0;
  for (std::size_t i = 1; i < keys.size(); ++i) {
    const auto& a = keys[i - 1];
    const auto& b = keys[i];
    // With equal digit counts, comparing the values as text orders them as numbers, whatever their
    // length. Numbers may skip: a01 then a03 continues, but a09 then a010 starts a new run.
    const bool continues =
        a && b && a->letters == b->letters && a->digits == b->digits && b->value > a->value;
    if (!continues) {
      all.push_back({start, static_cast<int>(i) - 1});
      start = static_cast<int>(i);
    }
  }
  all.push_back({start, static_cast<int>(keys.size()) - 1});
  // A run of one frame is no face. Labels a00, a01, b00, c0, c1 give runs 0-1, 2-2 and 3-4, of
  // which the first and last become faces 1 and 2.
  std::vector<Run> out;
  for (const Run& r : all) {
    if (r.last > r.first) out.push_back(r);
  }
  std::vector<Run> tails;
  for (const auto& [face, keep] : SPLITS) {
    if (face > static_cast<int>(out.size())) continue;
    Run& r = out[static_cast<std::size_t>(face - 1)];
    if (r.last - r.first + 1 <= keep) continue;
    // A run 10 to 29 with keep 12 becomes 10 to 21, and 22 to 29 waits in tails. Adding it to out
    // at once could move the vector's storage under r; adding it at the end also leaves the
    // earlier face numbers unchanged.
    tails.push_back({r.first + keep, r.last});
    r.last = r.first + keep - 1;
  }
  out.insert(out.end(), tails.begin(), tails.end());
  return out;
}

// Callers take an empty list to mean that the sheet has not been read, and then keep nothing they
// derive from it. The reference stays good until reset.
const std::vector<Run>& runs() {
  auto& s = state();
  if (s.runs) return *s.runs;
  static const std::vector<Run> none;
  const auto* mda = sheet();
  if (!mda) return none;
  std::vector<std::string> labels;
  labels.reserve(mda->frames.size());
  for (const auto& f : mda->frames) labels.push_back(f.label);
  s.runs = cut_runs(labels);
  return *s.runs;
}

int count() {
  const auto& r = runs();
  return r.empty() ? COUNT_FALLBACK : static_cast<int>(r.size());
}

int frame_count(int n) {
  const auto& r = runs();
  if (n < 1 || n > static_cast<int>(r.size())) return 0;
  const Run& run = r[static_cast<std::size_t>(n - 1)];
  return run.last - run.first + 1;
}

std::optional<NativeFrame> _native(int index) {
  auto& s = state();
  if (auto it = s.raw.find(index); it != s.raw.end()) {
    it->second.used = detail::round();
    return it->second.frame;
  }
  const auto* mda = sheet();
  if (!mda) return std::nullopt;  // not kept: the sheet may read later
  std::optional<NativeFrame> out;
  try {
    if (index < 0) throw std::out_of_range("negative frame index");
    const auto frame = mda->decode(static_cast<std::int64_t>(index), assets::vexa::UI_HUE_ROTATION);
    gfx::Surface surf = gfx::make_surface({frame.width, frame.height}, true);
    SDL_LockSurface(surf.get());
    for (int y = 0; y < frame.height; ++y) {
      auto* row =
          reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(surf->pixels) + y * surf->pitch);
      for (int x = 0; x < frame.width; ++x) {
        const std::size_t k = (static_cast<std::size_t>(y) * static_cast<std::size_t>(frame.width) + x) * 4;
        std::uint32_t r = static_cast<std::uint8_t>(frame.rgba[k]);
        const std::uint32_t g = static_cast<std::uint8_t>(frame.rgba[k + 1]);
        const std::uint32_t b = static_cast<std::uint8_t>(frame.rgba[k + 2]);
        const std::uint32_t a = static_cast<std::uint8_t>(frame.rgba[k + 3]);
        // The interface palette's entry 255 comes out of the decoder as (0, 244, 240).
        if (r == 0 && g == 244 && b == 240) r = 240;
        // Alpha goes in the top byte, then red, green and blue, so the surface has to be 32-bit
        // ARGB.
        row[x] = (a << 24) | (r << 16) | (g << 8) | b;
      }
    }
    SDL_UnlockSurface(surf.get());
    out = NativeFrame{gfx::to_shared(std::move(surf)), frame.anchor_x, frame.anchor_y};
  } catch (const std::exception& e) {
    core::log::get("ks2.ui")->warn("face sheet frame {} does not decode: {}", index, e.what());
    out.reset();
  }
  s.raw[index] = {out, detail::round()};
  return out;
}

int largest_lift(int n) {
  const auto it = BOB.find(n);
  if (it == BOB.end()) return 0;
  int lift = 0;
  for (const auto& [j, l] : it->second) lift = std::max(lift, l);
  return lift;
}

int lift_at(int n, int j) {
  const auto it = BOB.find(n);
  if (it == BOB.end()) return 0;
  const auto jt = it->second.find(j);
  return jt == it->second.end() ? 0 : jt->second;
}

Box box(int n) {
  auto& s = state();
  if (auto it = s.boxes.find(n); it != s.boxes.end()) return it->second;
  const auto& r = runs();
  if (r.empty()) return {};  // not kept: the sheet may read later
  Box out;
  if (n >= 1 && n <= static_cast<int>(r.size())) {
    const Run run = r[static_cast<std::size_t>(n - 1)];
    bool any = false;
    int left = 0, top = 0, right = 0, bottom = 0;
    for (int i = run.first; i <= run.last; ++i) {
      const auto f = _native(i);
      if (!f) continue;
      // Edges are measured from the anchor, so frames of different sizes line up: 20 x 30 with
      // anchor (10, 28) spans -10 to 10 across and -28 to 2 down.
      const int l = -f->anchor_x, t = -f->anchor_y;
      const int rr = l + f->surface->w, bb = t + f->surface->h;
      if (!any) {
        left = l, top = t, right = rr, bottom = bb;
        any = true;
      } else {
        left = std::min(left, l), top = std::min(top, t), right = std::max(right, rr),
        bottom = std::max(bottom, bb);
      }
    }
    if (any) {
      const int lift = largest_lift(n);
      // The lift adds room above only: edges -12, -28, 12, 6 with a lift of 5 give left -12, top
      // -33, width 24, height 39.
      out = {left, top - lift, right - left, bottom - top + lift};
    }
  }
  s.boxes[n] = out;
  return out;
}

namespace detail {
// Boxes outlive the frames they were measured from, so a frame let go is decoded again only when
// its pixels are wanted.
void let_go_natives(std::uint64_t now, std::uint64_t idle) {
  // A frame that did not decode stays known, so that it is not tried (and told) again.
  std::erase_if(state().raw,
                [&](const auto& entry) { return entry.second.frame && entry.second.used + idle <= now; });
}
}  // namespace detail

namespace testing {
// A sheet already parsed stays in use, and reset clears the source as well, so call reset first
// and set the source after it.
void set_sheet_source(std::function<std::string()> source) {
  state().source = std::move(source);
}
void reset() {
  state() = SheetState{};
  detail::reset_frames();
}
void retry_now() {
  state().next_try.reset();
}
// Counts attempts, failed ones included, but not calls turned away by the wait.
int sheet_reads() {
  return state().reads;
}
}  // namespace testing

}  // namespace ks2::client::ui::emoticons
