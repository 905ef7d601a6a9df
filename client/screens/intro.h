// The intro: the title movie played once at start-up, then a fade into the main menu.
//
// The client has no video decoder of its own. The frames come from the external decoder
// `ffmpeg` (found on the search path), run as a child that writes raw RGB frames into a
// pipe; the sound track is decoded once by a second run into raw samples that the audio
// layer plays at the music's level. Any key or mouse button skips the movie; without the
// decoder or the movie the menu follows at once.
//
// Neither decoder can hold the window: the sound is decoded on its own thread (the movie
// waits for it at most AUDIO_WAIT, drawing black and taking input meanwhile, and the
// decode itself is killed at AUDIO_LIMIT), the frame reads of one pass wait for the
// decoder at most READ_WAIT in all, and a decoder that delivers nothing for STALL_LIMIT
// ends the intro.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "client/gfx/surface.h"
#include "client/platform/process.h"
#include "client/shell/screen.h"
#include "core/bytes.h"

namespace ks2::client::screens::intro {

inline constexpr int VID_W = 800;
inline constexpr int VID_H = 600;
inline constexpr double VID_FPS = 25.0;
inline constexpr std::size_t _FRAME_BYTES = std::size_t{VID_W} * VID_H * 3;
// Bounds on the two decoders (see the top of this file).
inline constexpr std::chrono::milliseconds READ_WAIT{100};
inline constexpr double STALL_LIMIT = 3.0;
inline constexpr double AUDIO_WAIT = 3.0;
inline constexpr double AUDIO_LIMIT = 30.0;
// The most sound kept (about six minutes at 48 kHz stereo); the rest is cut off.
inline constexpr std::size_t AUDIO_MAX_BYTES = std::size_t{64} << 20;

// The movie: system/title.avi at the top of the install the art is read from (the parent
// of the packs' folder, KS2_PACK_DIR or an installed copy's Data; without packs, the
// development art folder), else <program root>/KS2 Installation/system/title.avi, the
// first of the two that exists (the first when neither does).
std::filesystem::path TITLE_AVI();

// The decoder's argument lists.
std::vector<std::string> video_args(const std::filesystem::path& ffmpeg, const std::filesystem::path& movie);
std::vector<std::string> audio_args(const std::filesystem::path& ffmpeg, const std::filesystem::path& movie,
                                    int rate, int channels);

// How the video decoder's streams are joined: output into the frame pipe, error output
// discarded, input from /dev/null.
platform::Streams _popen_kwargs();

// Runs the sound decoder to its end and returns what it wrote to its standard output
// (its exit status is not looked at). Nothing written, the decoder not started, or the
// run stopped (`stop`) or past `limit` seconds all give what was read so far, the last
// two after the child is killed; failures are logged as "intro audio decode failed: %s".
core::Bytes decode_audio_run(const std::vector<std::string>& args, double limit, std::stop_token stop = {});

class IntroScreen : public Screen {
 public:
  using Screen::Screen;
  ~IntroScreen() override;

  ScreenKind kind() const override { return ScreenKind::Intro; }
  void on_enter() override;
  void handle_event(const Event& event) override;
  void update(double dt) override;
  void draw(SDL_Surface* surface) override;

  enum class Read { FRAME, END, WAITING };
  // Reads one whole frame from the pipe: FRAME, END at the end of the stream (a partial
  // frame is dropped) or when the decoder has stalled, WAITING when the frame is not
  // whole by `until` (READ_WAIT from now by default; what arrived is kept for the next
  // pass).
  Read _read_frame(std::optional<std::chrono::steady_clock::time_point> until = std::nullopt);
  void _finish();
  // Starts the sound decode on its own thread (nothing when the mixer is not open).
  void _decode_audio(const std::filesystem::path& ffmpeg);

  double t = 0.0;
  int _fidx = -1;
  gfx::Surface _surface;
  std::unique_ptr<platform::Process> _proc;
  bool _finished = false;

  // The bounds, which tests shorten.
  std::chrono::milliseconds read_wait = READ_WAIT;
  double stall_limit = STALL_LIMIT;
  double audio_wait = AUDIO_WAIT;
  double audio_limit = AUDIO_LIMIT;

 private:
  struct AudioJob {
    core::Bytes pcm;
    std::atomic<bool> done{false};
    std::jthread thread;  // last: stopped and joined first
  };

  // The last whole frame read, made into _surface when drawn.
  void show_last_frame();

  std::vector<std::uint8_t> buf_;   // the frame being read
  std::size_t have_ = 0;            // bytes of it read
  std::vector<std::uint8_t> last_;  // the last whole frame
  bool last_dirty_ = false;
  double last_byte_ = 0.0;  // monotonic seconds of the decoder's last delivery
  std::unique_ptr<AudioJob> audio_;
  double audio_since_ = 0.0;   // monotonic seconds when the sound decode began
  bool entering_ = false;      // inside on_enter
  bool handover_due_ = false;  // the menu is asked for on the next pass
};

}  // namespace ks2::client::screens::intro
