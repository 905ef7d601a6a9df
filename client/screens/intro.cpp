/*
 * Plays the title movie by running ffmpeg as a child process that writes raw frames into a pipe. A
 * second ffmpeg, read on a background thread, decodes the whole sound track into memory, and the
 * movie's clock is held back for it. After that update advances the clock and reads as many frames
 * as are due, and draw shows the newest. A key, a mouse button, the end of the stream, a stall or
 * a failed start all lead to _finish, which stops the playback and hands over to the menu.
 */
#include "client/screens/intro.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <utility>

#include "client/assets/vfs.h"
#include "client/platform/paths.h"
#include "client/shell/app.h"
#include "core/log.h"
#include "rules/install/movie.h"

namespace ks2::client::screens::intro {

namespace fs = std::filesystem;

namespace {

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("client.intro");
}

// From the steady clock, so a change of the system time cannot shorten or stretch a limit. Only
// differences between two readings mean anything.
double now_s() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void set_nonblocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

}  // namespace

// Looks beside the pack folder, or in the development root without one, and turns to the program's
// own folder only if the movie is missing there and present here. When neither exists the first
// path is returned, so the caller has to check it.
fs::path TITLE_AVI() {
  const fs::path movie(rules::install::movie::TITLE_MOVIE);
  fs::path beside = assets::vfs::DEV_ROOT();
  if (std::optional<fs::path> packs = assets::vfs::pack_dir()) {
    // For "/games/data/" parent_path gives just "/games/data", so this extra step is needed before
    // the next one can reach "/games".
    if (!packs->has_filename()) packs = packs->parent_path();  // a folder named with a trailing "/"
    beside = packs->parent_path();
  }
  const fs::path installed = beside / movie;
  const fs::path program = paths::bin_dir() / "KS2 Installation" / movie;
  std::error_code ec;
  return !fs::exists(installed, ec) && fs::exists(program, ec) ? program : installed;
}

// No frame size is asked for, so the movie itself must be VID_W by VID_H for the fixed byte count
// in _read_frame to fall on frame boundaries.
std::vector<std::string> video_args(const fs::path& ffmpeg, const fs::path& movie) {
  return {ffmpeg.string(), "-v",       "error", "-i",    movie.string(), "-f",
          "rawvideo",      "-pix_fmt", "rgb24", "pipe:1"};
}

// Asks for the output's own rate and channel count in 16-bit samples. Stereo at 44100 comes to
// 176400 bytes a second.
std::vector<std::string> audio_args(const fs::path& ffmpeg, const fs::path& movie, int rate, int channels) {
  return {ffmpeg.string(),
          "-v",
          "error",
          "-i",
          movie.string(),
          "-vn",
          "-f",
          "s16le",
          "-ar",
          std::to_string(rate),
          "-ac",
          std::to_string(channels),
          "pipe:1"};
}

// Errors go to null because the video reader takes only stdout; a piped stderr that nobody drained
// could fill up and block the decoder.
platform::Streams _popen_kwargs() {
  platform::Streams s;
  s.null_stdin = true;
  s.pipe_stdout = true;
  s.null_stderr = true;
  return s;
}

// Blocks until the decoder is done, so it runs on the job's thread. Gives no bytes if the process
// cannot start or passes the limit, and what has been read so far if a stop is requested.
core::Bytes decode_audio_run(const std::vector<std::string>& args, double limit, std::stop_token stop) {
  core::Bytes out;
  platform::Streams streams;
  streams.null_stdin = true;
  streams.pipe_stdout = true;
  streams.pipe_stderr = true;
  auto proc = platform::Process::start(args, std::nullopt, streams);
  if (!proc) {
    logger()->warn("intro audio decode failed: {}", std::string("cannot start ") + args.front());
    return out;
  }
  // Both pipes are drained until each ends, so the decoder can never block on a full one.
  std::vector<pollfd> fds{{proc->stdout_fd(), POLLIN, 0}, {proc->stderr_fd(), POLLIN, 0}};
  const double deadline = now_s() + limit;
  std::vector<std::uint8_t> chunk(1 << 16);
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    if (stop.stop_requested()) {
      proc->kill();
      return out;
    }
    const double left = deadline - now_s();
    if (left <= 0) {
      proc->kill();
      logger()->warn("intro audio decode failed: {}",
                     "no end after " + std::to_string(static_cast<int>(limit)) + " seconds");
      // Sound cut off by the limit is thrown away whole rather than played in part.
      return {};
    }
    // At most 50 ms, so that a stop request is noticed soon, and at least 1 ms, so that the last
    // fraction of time does not spin.
    const int wait_ms = static_cast<int>(std::clamp(left * 1000.0, 1.0, 50.0));
    if (::poll(fds.data(), fds.size(), wait_ms) < 0 && errno != EINTR) break;
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const ssize_t n = ::read(fds[i].fd, chunk.data(), chunk.size());
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) {
        // poll skips negative descriptors, and the outer loop ends once both are negative.
        fds[i].fd = -1;  // this stream has ended
        continue;
      }
      // Past the cap the bytes are still read but dropped, which keeps the decoder from blocking.
      // Those of stderr are dropped as well.
      if (i == 0 && out.size() < AUDIO_MAX_BYTES) {
        const auto keep = std::min<std::size_t>(static_cast<std::size_t>(n), AUDIO_MAX_BYTES - out.size());
        out.insert(out.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(keep));
      }
    }
  }
  if (!proc->wait_for(std::chrono::milliseconds(static_cast<int>(std::max(0.0, deadline - now_s()) * 1000))))
    proc->kill();  // closed its streams but did not end in time
  return out;
}

IntroScreen::~IntroScreen() {
  if (_proc) _proc->kill();
}

void IntroScreen::on_enter() {
  // Tells _finish that the shell is still switching to this screen, so each way out below clears
  // it after any call to _finish.
  entering_ = true;
  t = 0.0;
  _fidx = -1;
  _surface.reset();
  _proc.reset();
  _finished = false;

  const auto ffmpeg = platform::find_program("ffmpeg");
  const fs::path movie = TITLE_AVI();
  std::error_code ec;
  if (!ffmpeg || !fs::exists(movie, ec)) {
    logger()->info("intro skipped ({})", !ffmpeg ? "no ffmpeg" : "no title.avi");
    _finish();
    entering_ = false;
    return;
  }
  _proc = platform::Process::start(video_args(*ffmpeg, movie), std::nullopt, _popen_kwargs());
  if (!_proc) {
    logger()->warn("intro video failed to start: {}", std::strerror(errno));
    _finish();
    entering_ = false;
    return;
  }
  logger()->info("intro plays {}", movie.string());
  // _read_frame relies on this: a blocking read would hold up the whole update while the decoder
  // is slow.
  set_nonblocking(_proc->stdout_fd());
  buf_.assign(_FRAME_BYTES, 0);
  have_ = 0;
  last_byte_ = now_s();
  _decode_audio(*ffmpeg);
  entering_ = false;
}

void IntroScreen::_decode_audio(const fs::path& ffmpeg) {
  const auto format = app && app->audio ? app->audio->output_format() : std::nullopt;
  // Without an output format no job exists, and update starts the movie at once, without sound.
  if (!format) return;
  audio_ = std::make_unique<AudioJob>();
  audio_since_ = now_s();
  // The thread works on the job through a plain pointer. This holds because destroying the job
  // joins the thread first.
  AudioJob* job = audio_.get();
  auto args = audio_args(ffmpeg, TITLE_AVI(), format->first, format->second);
  const double limit = audio_limit;
  job->thread = std::jthread([job, args = std::move(args), limit](std::stop_token stop) {
    job->pcm = decode_audio_run(args, limit, stop);
    // Set after pcm is complete; the release here pairs with the acquire in update, which may then
    // read pcm without a lock.
    job->done.store(true, std::memory_order_release);
  });
}

void IntroScreen::handle_event(const Event& event) {
  if (event.type == EventType::KEYDOWN || event.type == EventType::MOUSEBUTTONDOWN) _finish();
}

// Collects one frame across as many calls as it takes: on WAITING the bytes so far stay in buf_
// and the next call goes on from have_. END covers the end of the stream, a read error and a
// stall.
IntroScreen::Read IntroScreen::_read_frame(std::optional<std::chrono::steady_clock::time_point> until) {
  const int fd = _proc->stdout_fd();
  const auto deadline = until.value_or(std::chrono::steady_clock::now() + read_wait);
  while (have_ < _FRAME_BYTES) {
    const ssize_t n = ::read(fd, buf_.data() + have_, _FRAME_BYTES - have_);
    if (n > 0) {
      have_ += static_cast<std::size_t>(n);
      last_byte_ = now_s();
      continue;
    }
    if (n == 0) return Read::END;  // a partial frame is dropped
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return Read::END;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      // A stall is counted from the last byte received, not from the start of this call, so it can
      // build up over many short waits.
      if (now_s() - last_byte_ >= stall_limit) {
        logger()->warn("intro video stalled: nothing for {} seconds", stall_limit);
        return Read::END;
      }
      return Read::WAITING;
    }
    pollfd p{fd, POLLIN, 0};
    ::poll(&p, 1, static_cast<int>(left.count()));
  }
  // Swapping hands over the frame without a copy. The buffer that comes back may still be empty
  // the first time, hence the size check.
  std::swap(buf_, last_);
  if (buf_.size() != _FRAME_BYTES) buf_.assign(_FRAME_BYTES, 0);
  have_ = 0;
  last_dirty_ = true;
  ++_fidx;
  return Read::FRAME;
}

// Converts only the newest frame, however many were read since the last draw. The wrapper borrows
// the memory of last_, which a later read will overwrite, so the picture is copied out.
void IntroScreen::show_last_frame() {
  if (!last_dirty_) return;
  last_dirty_ = false;
  SDL_Surface* wrap =
      SDL_CreateRGBSurfaceWithFormatFrom(last_.data(), VID_W, VID_H, 24, VID_W * 3, SDL_PIXELFORMAT_RGB24);
  if (!wrap) return;
  _surface = gfx::copy_surface(wrap);
  SDL_FreeSurface(wrap);
}

void IntroScreen::update(double dt) {
  if (_finished) {
    if (handover_due_ && app) {
      handover_due_ = false;
      app->enter_menu();
    }
    return;
  }
  if (!_proc) return;
  if (audio_) {
    // The movie's clock starts with its sound, which it waits for at most audio_wait.
    if (audio_->done.load(std::memory_order_acquire)) {
      if (app && app->audio && !audio_->pcm.empty()) app->audio->play_intro(audio_->pcm);
      audio_.reset();
    } else if (now_s() - audio_since_ < audio_wait) {
      // Returns before t advances, so picture and sound start together.
      return;
    } else {
      logger()->warn("intro audio decode failed: {}", "not ready in time; the movie plays silently");
      audio_.reset();  // stops the decode and joins its thread
    }
  }
  t += dt;
  // The number of the frame due now. At 15 frames a second, 0.5 s gives 7.5, cut to 7, and the
  // loop reads until _fidx is 7. Since _fidx starts at -1, frame 0 is due at once.
  const double target = std::trunc(t * VID_FPS);
  // The whole pass waits for the decoder at most read_wait, however many frames are due.
  const auto until = std::chrono::steady_clock::now() + read_wait;
  while (_fidx < target) {
    const Read r = _read_frame(until);
    if (r == Read::END) {
      _finish();
      return;
    }
    // The clock keeps running, so a later pass reads the missed frames in a row and shows the last
    // of them.
    if (r == Read::WAITING) break;
  }
}

void IntroScreen::draw(SDL_Surface* surface) {
  show_last_frame();
  if (!_surface) {
    // Black until the first frame arrives, which includes the wait for the sound.
    gfx::fill(surface, {0, 0, 0, 255});
    return;
  }
  if (_surface->w == surface->w && _surface->h == surface->h) {
    gfx::blit_copy(_surface.get(), surface);
    return;
  }
  gfx::Surface scaled = gfx::scale_smooth(_surface.get(), {surface->w, surface->h});
  gfx::blit_copy(scaled.get(), surface);
}

void IntroScreen::_finish() {
  if (_finished) return;
  // Set before anything else, so that a second key press or a late end of stream cannot ask for
  // the menu again.
  _finished = true;
  if (_proc) {
    _proc->kill();
    _proc.reset();
  }
  // Only a request, so the switch to the menu does not wait here; the thread is joined when the
  // job is destroyed.
  if (audio_) audio_->thread.request_stop();
  if (app && app->audio) app->audio->stop_intro();
  // The menu is asked for on the next pass when the intro ends while the shell is still
  // switching to it, so that the menu's music is the last the audio layer hears of.
  if (entering_) {
    handover_due_ = true;
  } else if (app) {
    app->enter_menu();
  }
}

}  // namespace ks2::client::screens::intro
