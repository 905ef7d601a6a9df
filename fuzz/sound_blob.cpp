// Sound blobs cut out of a sheet's raw bytes, and the split of a sheet into pictures
// and sounds: every blob lies inside the data and begins with "RIFF".
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "client/assets/ani.h"
#include "client/assets/audio.h"
#include "core/error.h"

using namespace ks2::client;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  for (std::size_t index = 0; index < 4; ++index) {
    const auto blob = audio::find_wave_blob({data, size}, index);
    if (!blob) break;
    if (blob->data() < data || blob->data() + blob->size() > data + size) std::abort();
    if (blob->size() < 8 || std::memcmp(blob->data(), "RIFF", 4) != 0) std::abort();
  }
  try {
    const assets::vexa::MDAFile mda(std::string(reinterpret_cast<const char*>(data), size));
    const auto [images, sounds] = assets::ani::split_media(mda);
    if (images < 0 || static_cast<std::size_t>(images) + sounds.size() > mda.size()) std::abort();
    for (const auto& s : sounds)
      if (s.rfind("RIFF", 0) != 0) std::abort();
  } catch (const ks2::core::Error&) {
  }
  return 0;
}
