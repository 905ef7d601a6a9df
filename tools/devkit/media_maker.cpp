#include "tools/devkit/media_maker.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace ks2::devkit {

std::filesystem::path make_tone(const std::filesystem::path& out, double seconds, int hz, int rate) {
  std::filesystem::create_directories(out.parent_path());
  const std::string codec = out.extension() == ".mp3" ? "-c:a libmp3lame -b:a 32k" : "-c:a pcm_s16le";
  std::ostringstream cmd;
  cmd << "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i 'sine=frequency=" << hz
      << ":duration=" << seconds << "' -ac 1 -ar " << rate << " " << codec << " '" << out.string() << "'";
  if (std::system(cmd.str().c_str()) != 0 || !std::filesystem::exists(out))
    throw std::runtime_error("ffmpeg could not make " + out.string());
  return out;
}

std::string file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace ks2::devkit
