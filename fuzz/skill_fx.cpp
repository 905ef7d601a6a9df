// The skill-effect tuning file from any bytes: its tables or a plain error; every merged
// record's tint is at most three whole numbers 0-255 and its layers and sounds objects;
// every real the writer spells reads back to itself; and the file the writer makes of
// the records reads back with no more records than it was given.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "client/world/battle/skill_fx_tuning.h"
#include "core/error.h"

namespace fx = ks2::client::world::battle::skill_fx;
using ks2::core::Json;

namespace {

void check_reals(const Json& v) {
  if (v.is_number_float()) {
    const double x = v.get<double>();
    if (std::strtod(fx::real_text(x).c_str(), nullptr) != x) std::abort();
  } else if (v.is_structured()) {
    for (const auto& e : v) check_reals(e);
  }
}

void check_merged(const Json& rec) {
  const Json& tint = rec["bg_tint"];
  if (tint.is_array()) {
    if (tint.size() > 3) std::abort();
    for (const auto& c : tint)
      if (!c.is_number_integer() || c.get<std::int64_t>() < 0 || c.get<std::int64_t>() > 255) std::abort();
  }  // a tint that is no list is kept as the file has it
  for (const char* key : {"layers", "sound"}) {
    if (rec.contains(key) && rec[key].is_array())
      for (const auto& e : rec[key])
        if (!e.is_object()) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    const fx::Tables t = fx::_parse(text);
    for (const auto& [sheet, cues] : t.cast)
      for (const auto& c : cues)
        if (!(c.at >= 0.0 && c.at <= fx::MAX_CUE_SECONDS)) std::abort();
    const Json none = Json::object();
    for (const auto& [bank, rec] : t.banks) {
      check_merged(fx::merge(rec, none));
      for (const auto& [skill, srec] : t.skills) check_merged(fx::merge(rec, srec));
      check_reals(rec);
    }
    Json doc = Json::object();
    doc["banks"] = fx::section(t.banks);
    doc["skills"] = fx::section(t.skills);
    const fx::Tables again = fx::_parse(fx::_document_text(doc, size % 2 == 1));
    if (again.banks.size() > t.banks.size() || again.skills.size() > t.skills.size()) std::abort();
  } catch (const ks2::core::Error&) {
  }
  return 0;
}
