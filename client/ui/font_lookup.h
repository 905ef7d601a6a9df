// The system font lookup: a face list (comma-separated, lower-case, space-free
// Windows face names such as "microsoftsansserif,arial") gives the font file of the
// first installed face, or a TrueType font of it.
//
// On Linux the Windows faces are rarely installed, so each name is tried first as
// itself and then as the metric-compatible Debian faces of the alias table (Microsoft
// Sans Serif and Arial as Liberation Sans, Lucida Console as DejaVu Sans Mono, SimSun
// and Microsoft YaHei as WenQuanYi Micro Hei). Faces are found through fontconfig.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/ui/font.h"
#include "client/ui/ttf_font.h"

namespace ks2::client::ui::font_lookup {

// A face name as the lookup compares it: lower case, without spaces.
std::string normalise(std::string_view family);

// The families tried for one name of a face list: the name itself, then its aliases.
std::vector<std::string> candidates(std::string_view name);

// The file of the first installed face of the list (an alias counts as installed), or
// nothing when no face of the list is installed.
std::optional<FaceFile> find_face(std::string_view face_list, bool bold = false, bool italic = false);

// A TrueType font of the first installed face of the list at `size` pixels, in the
// styles asked for (synthetic bold and slant where the file lacks them). Never fails:
// a list with no installed face, or a file that does not open, falls back to the
// system's default sans face and at last to BoxFont, each fallback logged once.
std::shared_ptr<Font> open_font(std::string_view face_list, int size, bool bold = false, bool italic = false);

// open_font's fallback chain for a face already looked up (`face` nothing when none
// was found); `what` names the request in the log.
std::shared_ptr<Font> open_face(const std::optional<FaceFile>& face, std::string_view what, int size,
                                bool bold, bool italic);

// Forgets the remembered lookups.
void reset();

namespace testing {
// Makes the default sans face unavailable, to reach the last resort.
void disable_default_face(bool disabled);
}  // namespace testing

}  // namespace ks2::client::ui::font_lookup
