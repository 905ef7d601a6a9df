// The embedded sound of an effect sheet from any bytes: a sheet or a plain error; the
// sound found, if any, is a RIFF/WAVE image no longer than its entry and the first such
// entry of the frame table.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "client/assets/vexa/vexa.h"
#include "client/world/spelleffect.h"
#include "core/error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ks2::client;
  try {
    const assets::vexa::MDAFile mda(std::string(reinterpret_cast<const char*>(data), size));
    const auto sound = world::spelleffect::_wave_blob(mda);
    if (!sound) return 0;
    const std::string& wave = sound->second;
    if (wave.size() < 12 || wave.compare(0, 4, "RIFF") != 0 || wave.compare(8, 4, "WAVE") != 0) std::abort();
    for (std::size_t i = 0; i < mda.frames.size(); ++i) {
      if (!assets::vexa::wave_of(mda.payload(i))) continue;
      if (mda.frames[i].label != sound->first || mda.payload(i).size() < wave.size()) std::abort();
      break;
    }
  } catch (const ks2::core::Error&) {
  }
  return 0;
}
