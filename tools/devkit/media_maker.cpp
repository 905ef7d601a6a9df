/*
 * These helpers build ffmpeg command lines, run them through the shell with std::system and throw
 * std::runtime_error when no usable result appears. The tone and movie makers leave the file at
 * the caller's path and hand that path back, while mp3_of works through two temporary files and
 * returns the encoded bytes.
 */
#include "tools/devkit/media_maker.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace ks2::devkit {

std::filesystem::path make_tone(const std::filesystem::path& out, double seconds, int hz, int rate) {
  std::filesystem::create_directories(out.parent_path());
  // The match is case-sensitive, and every extension other than ".mp3" gets 16-bit PCM.
  const std::string codec = out.extension() == ".mp3" ? "-c:a libmp3lame -b:a 32k" : "-c:a pcm_s16le";
  std::ostringstream cmd;
  cmd << "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i 'sine=frequency=" << hz
      << ":duration=" << seconds << "' -ac 1 -ar " << rate << " " << codec << " '" << out.string() << "'";
  if (std::system(cmd.str().c_str()) != 0 || !std::filesystem::exists(out))
    throw std::runtime_error("ffmpeg could not make " + out.string());
  return out;
}

std::string mp3_of(std::string_view wav, const std::filesystem::path& scratch) {
  std::filesystem::create_directories(scratch);
  // The names are fixed, so calls that overlap need separate scratch folders.
  const std::filesystem::path in = scratch / "mp3_of.wav", out = scratch / "mp3_of.mp3";
  {
    // The block closes the stream, so the samples are flushed before ffmpeg opens the file.
    std::ofstream f(in, std::ios::binary | std::ios::trunc);
    f.write(wav.data(), static_cast<std::streamsize>(wav.size()));
    if (!f) throw std::runtime_error("cannot write " + in.string());
  }
  const std::string cmd =
      "ffmpeg -nostdin -hide_banner -loglevel error -y -i '" + in.string() +
      "' -fflags +bitexact -flags:a +bitexact -map_metadata -1 -ar 44100 -ac 2 -c:a libmp3lame -b:a 48k '" +
      out.string() + "'";
  const int rc = std::system(cmd.c_str());
  std::string bytes = rc == 0 ? file_bytes(out) : std::string();
  // Both files go before the result is judged, so a failed encode does not leave them behind
  // either.
  std::filesystem::remove(in);
  std::filesystem::remove(out);
  if (bytes.empty()) throw std::runtime_error("ffmpeg could not encode " + in.string() + " as MP3");
  return bytes;
}

std::filesystem::path make_title_movie(const std::filesystem::path& out, double seconds) {
  std::filesystem::create_directories(out.parent_path());
  const int frames = static_cast<int>(seconds * 25);
  // The cap of a third keeps the two fades apart in short clips: 3 s is 75 frames with 12-frame
  // fades, the second from frame 63, while 1 s is 25 frames with 8-frame fades.
  const int fade = std::min(12, frames / 3);
  std::ostringstream cmd;
  cmd << "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "
         "'color=c=0x28323f:size=800x600:rate=25:duration="
      << seconds << "' -f lavfi -i 'sine=frequency=262:duration=" << seconds << "' -vf 'fade=in:0:" << fade
      << ",fade=out:" << frames - fade << ":" << fade
      << "' -af 'volume=0.3' -fflags +bitexact -flags:v +bitexact -flags:a +bitexact -map_metadata -1"
      << " -c:v mpeg4 -q:v 4 -c:a libmp3lame -b:a 64k -ar 44100 -ac 2 -shortest '" << out.string() << "'";
  if (std::system(cmd.str().c_str()) != 0 || !std::filesystem::exists(out)) {
    // The error_code form keeps a failed removal from replacing the ffmpeg error.
    std::error_code ec;
    std::filesystem::remove(out, ec);
    throw std::runtime_error("ffmpeg could not make " + out.string());
  }
  return out;
}

std::string file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace ks2::devkit
