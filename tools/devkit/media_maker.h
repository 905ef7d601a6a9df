// Sound files made with Debian's ffmpeg (for tests and the development world): a short
// sine tone as MP3 or WAV, any wave as MP3; and a plain title movie.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace ks2::devkit {

// Writes `seconds` of a `hz` sine tone to `out`; the container and codec follow the
// extension (".mp3": MP3, ".wav": 16-bit PCM WAVE). Throws std::runtime_error when
// ffmpeg fails.
std::filesystem::path make_tone(const std::filesystem::path& out, double seconds = 0.3, int hz = 440,
                                int rate = 22050);
// `wav` (a RIFF WAVE file) encoded as MP3 by ffmpeg at 44,100 Hz stereo, the format the
// client's mixer opens at, so that the music plays without a conversion on the audio
// thread; bit-exact so that the same input gives the same bytes; `scratch` is a folder
// for the two passing files. Throws
// std::runtime_error when ffmpeg fails.
std::string mp3_of(std::string_view wav, const std::filesystem::path& scratch);
// A plain title movie at `out`: `seconds` of a dark slate field at 800 x 600 and 25 frames a
// second that fades in and out, over a soft tone, as AVI (MPEG-4 video, MP3 sound), the same
// bytes for the same arguments. Throws std::runtime_error when ffmpeg fails.
std::filesystem::path make_title_movie(const std::filesystem::path& out, double seconds = 3.0);
// The file's bytes.
std::string file_bytes(const std::filesystem::path& path);

}  // namespace ks2::devkit
