/*
 * Reads and flips the Ani Off switch, changing the app's settings in memory before handing the one
 * changed key to the settings module.
 */
#include "client/world/battle/texts.h"

#include <string>

#include "client/platform/settings.h"
#include "client/shell/reach.h"

namespace ks2::client::world::battle {

namespace {

// A settings value read as a switch: true, or a non-zero number.
bool truthy(const core::Json& v) {
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_number_integer()) return v.get<std::int64_t>() != 0;
  if (v.is_number_unsigned()) return v.get<std::uint64_t>() != 0;
  if (v.is_number_float()) return v.get<double>() != 0.0;
  // Null, strings, arrays and objects count as off, even the string "true".
  return false;
}

}  // namespace

bool ani_off(const App& app) {
  if (!reach::settings(app).is_object()) return false;
  const auto it = reach::settings(app).find(std::string(ANI_OFF_SETTING));
  return it != reach::settings(app).end() && truthy(*it);
}

bool toggle_ani_off(App& app) {
  const bool now = !ani_off(app);
  // Writing a string key into an array or a plain value would throw, so such settings are replaced
  // first.
  if (!reach::settings(app).is_object()) reach::settings(app) = core::Json::object();
  reach::settings(app)[std::string(ANI_OFF_SETTING)] = now;
  settings::update(core::Json{{std::string(ANI_OFF_SETTING), now}});
  return now;
}

}  // namespace ks2::client::world::battle
