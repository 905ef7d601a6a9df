// The face sheet, system/phiz.mda: every face's animation laid end to end, with nothing
// but the frames' labels to tell where one face ends and the next begins. This cuts the
// sheet into faces (face N is the N-th run of frames), decodes each frame once, and gives
// every face one fixed box: the union of its frames laid by their anchors, with room for
// its bob. Everything counts faces (1 to 82 with the game's sheet), never typed codes.
//
// The sheet is read on first need. A read that fails is not kept: faces stay blank and
// the next call tries again (at most once a second), so one bad start does not leave the
// faces empty for the whole run; the failure is logged once. Once read, the faces and
// boxes stay as first computed for the life of the process; a decoded frame is let go
// once a whole round passes without it (frames.h). Main thread only.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/ui/emoticons/codes.h"

namespace ks2::client::ui::emoticons {

inline constexpr std::string_view PHIZ = "system/phiz.mda";
inline constexpr int LINE_ICON = 32;  // a face's nominal size in a chat line
inline constexpr double FPS = 10.0;   // frames a second of every face
inline constexpr int COUNT_FALLBACK = 81;
// Faces whose run holds two animations: face -> frames it keeps; the rest becomes a new
// face after all the sheet's faces.
inline const std::map<int, int> SPLITS{{49, 25}};
// Faces drawn raised on some frames: face -> {frame position -> lift in pixels}.
inline const std::map<int, std::map<int, int>> BOB{{62, {{4, 3}, {5, 0}, {6, 3}, {7, 0}}}};

// A face's frames: sheet frame indices, both ends included.
struct Run {
  int first = 0;
  int last = 0;
  friend bool operator==(const Run&, const Run&) = default;
};

// A frame's key: the stem's leading letters (lower case), digit count, digits' value
// (kept as the digit string: equal lengths compare as numbers do).
struct FrameKey {
  std::string letters;
  std::size_t digits = 0;
  std::string value;
  friend bool operator==(const FrameKey&, const FrameKey&) = default;
};
// The key of a frame label ("10001.1", "win0001"), or nothing when the stem does not fit
// (design name: _RUN_RE, letters then digits to the stem's end).
std::optional<FrameKey> frame_key(std::string_view label);
// Cuts frame labels into runs: a rising counter under the same letters and digit count,
// single frames dropped, SPLITS applied, tails appended.
std::vector<Run> cut_runs(const std::vector<std::string>& labels);

// One decoded frame at the art's own pixels with its anchor.
struct NativeFrame {
  std::shared_ptr<SDL_Surface> surface;
  int anchor_x = 0;
  int anchor_y = 0;
};

struct Box {
  int left = 0, top = 0, width = 0, height = 0;
  friend bool operator==(const Box&, const Box&) = default;
};

// The faces as runs (entry N-1 is face N); empty while the sheet cannot be read.
const std::vector<Run>& runs();
// count() (declared with the codes): the number of runs, or COUNT_FALLBACK when none.
int frame_count(int n);
std::optional<NativeFrame> _native(int index);
Box box(int n);
int largest_lift(int n);
int lift_at(int n, int j);

namespace testing {
// Where the sheet's bytes come from (the art root's system/phiz.mda unless replaced); a
// source that throws is a sheet that cannot be read.
void set_sheet_source(std::function<std::string()> source);
// Forgets the sheet and every face, frame, box and body made from it; restores the art
// root as the source.
void reset();
// Lets the next call try a sheet that failed at once, without the wait.
void retry_now();
// How many times the sheet was read (successfully or not).
int sheet_reads();
}  // namespace testing

}  // namespace ks2::client::ui::emoticons
