/*
 * Turns a comma-separated face list into a font file through fontconfig, and that file into a
 * font. find_face tries the names in list order, each followed by its aliases, and remembers the
 * answer per list and style; open_face opens the result or steps down to the default face and then
 * to boxes. One process-wide state holds the remembered answers, and its mutex is held around
 * every fontconfig query made here.
 */
#include "client/ui/font_lookup.h"

#include <fontconfig/fontconfig.h>

#include <map>
#include <mutex>
#include <tuple>

#include "core/text.h"

namespace ks2::client::ui::font_lookup {

namespace {

// Windows faces and the Debian faces drawn with the same metrics in their place.
const std::map<std::string, std::vector<std::string>, std::less<>>& aliases() {
  // Keys must be in normalise's form, because candidates looks them up that way: "Microsoft YaHei"
  // is found as "microsoftyahei".
  static const std::map<std::string, std::vector<std::string>, std::less<>> table = {
      {"microsoftsansserif", {"Liberation Sans"}},   {"arial", {"Liberation Sans"}},
      {"lucidaconsole", {"DejaVu Sans Mono"}},       {"simsun", {"WenQuanYi Micro Hei"}},
      {"nsimsun", {"WenQuanYi Micro Hei"}},          {"microsoftyahei", {"WenQuanYi Micro Hei"}},
      {"microsoftyaheiui", {"WenQuanYi Micro Hei"}},
  };
  return table;
}

struct PatternDeleter {
  void operator()(FcPattern* p) const noexcept { FcPatternDestroy(p); }
};
using PatternPtr = std::unique_ptr<FcPattern, PatternDeleter>;

struct State {
  std::mutex mu;
  // A miss is stored as an empty optional, so a list with nothing installed is not searched again
  // until reset.
  std::map<std::tuple<std::string, bool, bool>, std::optional<FaceFile>> found;
  bool default_disabled = false;
  // fontconfig's own tables are released when the program ends.
  ~State() { FcFini(); }
};
State& state() {
  static State s;
  return s;
}

// Asks fontconfig for its best face for `family` (or its default face when `family`
// is empty) and gives it when its family is the one asked for (any family when
// `exact` is false).
std::optional<FaceFile> match(const std::string& family, bool bold, bool italic, bool exact) {
  PatternPtr pat(FcPatternCreate());
  if (!pat) return std::nullopt;
  FcPatternAddString(pat.get(), FC_FAMILY,
                     reinterpret_cast<const FcChar8*>(family.empty() ? "sans-serif" : family.c_str()));
  FcPatternAddInteger(pat.get(), FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pat.get(), FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pat.get(), FC_SCALABLE, FcTrue);
  // Both substitutions have to run before FcFontMatch, which expects a pattern with the
  // configuration's rules and the defaults filled in.
  if (!FcConfigSubstitute(nullptr, pat.get(), FcMatchPattern)) return std::nullopt;
  FcDefaultSubstitute(pat.get());
  FcResult result = FcResultNoMatch;
  PatternPtr found(FcFontMatch(nullptr, pat.get(), &result));
  if (!found || result != FcResultMatch) return std::nullopt;

  // fontconfig answers with its nearest face even when the family is absent, so a match alone
  // proves nothing; the names must be compared.
  FaceFile face;
  bool family_ok = !exact;
  std::string want = normalise(family);
  FcChar8* value = nullptr;
  // A face can carry several family names, for instance in different languages. The first is kept
  // unless a later one equals the request, and with `exact` one of them must.
  for (int i = 0; FcPatternGetString(found.get(), FC_FAMILY, i, &value) == FcResultMatch; ++i) {
    std::string got = reinterpret_cast<const char*>(value);
    if (i == 0) face.family = got;
    if (normalise(got) == want) {
      family_ok = true;
      face.family = got;
    }
  }
  if (!family_ok) return std::nullopt;
  if (FcPatternGetString(found.get(), FC_FILE, 0, &value) != FcResultMatch) return std::nullopt;
  face.path = reinterpret_cast<const char*>(value);
  int n = 0;
  if (FcPatternGetInteger(found.get(), FC_INDEX, 0, &n) == FcResultMatch) face.index = n;
  // These flags describe the file found, not the request: bold asked for and a regular file found
  // leaves `bold` false, which tells open_face to synthesise it.
  if (FcPatternGetInteger(found.get(), FC_WEIGHT, 0, &n) == FcResultMatch)
    face.bold = n >= FC_WEIGHT_DEMIBOLD;
  if (FcPatternGetInteger(found.get(), FC_SLANT, 0, &n) == FcResultMatch) face.italic = n != FC_SLANT_ROMAN;
  return face;
}

}  // namespace

std::string normalise(std::string_view family) {
  std::string out;
  for (char c : core::text::ascii_lower(family)) {
    if (c != ' ') out.push_back(c);
  }
  return out;
}

std::vector<std::string> candidates(std::string_view name) {
  std::vector<std::string> out{std::string(name)};
  auto it = aliases().find(normalise(name));
  // "arial" gives "arial", then "Liberation Sans"; a name outside the table gives just itself.
  if (it != aliases().end()) out.insert(out.end(), it->second.begin(), it->second.end());
  return out;
}

std::optional<FaceFile> find_face(std::string_view face_list, bool bold, bool italic) {
  auto& st = state();
  std::lock_guard lock(st.mu);
  // The key is the list as written, so "arial,simsun" and "arial, simsun" are looked up
  // separately.
  auto key = std::make_tuple(std::string(face_list), bold, italic);
  if (auto it = st.found.find(key); it != st.found.end()) return it->second;
  std::optional<FaceFile> face;
  for (const auto& name : core::text::split(face_list, ",")) {
    std::string trimmed = core::text::strip(name);
    if (trimmed.empty()) continue;
    for (const auto& family : candidates(trimmed)) {
      // An alias of an earlier name beats a later name: for "simsun,arial", WenQuanYi Micro Hei is
      // tried before arial itself.
      if ((face = match(family, bold, italic, true))) break;
    }
    if (face) break;
  }
  st.found.emplace(std::move(key), face);
  return face;
}

std::shared_ptr<Font> open_face(const std::optional<FaceFile>& face, std::string_view what, int size,
                                bool bold, bool italic) {
  std::string error;
  if (face) {
    // A style is synthesised only when the file lacks it; otherwise a bold file would be
    // emboldened twice.
    if (auto f = TtfFont::open(*face, size, bold && !face->bold, italic && !face->italic, &error)) return f;
    warn_once("open:" + face->path.string(),
              "font file " + face->path.string() + " does not open (" + error + "); using the default face");
  } else {
    warn_once("face:" + std::string(what),
              "no installed face for \"" + std::string(what) + "\"; using the default face");
  }
  std::optional<FaceFile> fallback;
  {
    // The mutex is not recursive; find_face has released its own lock before open_font gets here.
    // This one ends before the font is opened.
    auto& st = state();
    std::lock_guard lock(st.mu);
    // With no family named, whatever face fontconfig picks is accepted. The answer is not
    // remembered, so each fallback asks again.
    if (!st.default_disabled) fallback = match("", bold, italic, false);
  }
  if (fallback) {
    if (auto f = TtfFont::open(*fallback, size, bold && !fallback->bold, italic && !fallback->italic, &error))
      return f;
  }
  warn_once("nofont", "no font file opens; drawing text as boxes");
  return std::make_shared<BoxFont>(size);
}

std::shared_ptr<Font> open_font(std::string_view face_list, int size, bool bold, bool italic) {
  return open_face(find_face(face_list, bold, italic), face_list, size, bold, italic);
}

void reset() {
  auto& st = state();
  std::lock_guard lock(st.mu);
  // Only lookups are dropped: fonts already handed out live on with their holders, and the
  // default-face switch keeps its setting.
  st.found.clear();
}

namespace testing {
void disable_default_face(bool disabled) {
  auto& st = state();
  std::lock_guard lock(st.mu);
  st.default_disabled = disabled;
}
}  // namespace testing

}  // namespace ks2::client::ui::font_lookup
