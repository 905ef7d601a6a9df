// How the install's skill-effect tuning file (data/skill_fx.json) is written: two-space
// indent, UTF-8 as itself, reals in their shortest form that reads back. The client's
// tuning editor saves the file this way; the development world writes its copy so.
#pragma once

#include <string>

#include "core/json.h"

namespace ks2::rules::install::skill_fx {

using core::Json;

// The file's text: two-space indent, UTF-8 as itself, reals in their shortest form that
// reads back (1.0, 1e-05, 1e+16), one line ending after the last brace, CR LF when `crlf`.
// Throws core::ValueError for a value that has no JSON form (a NaN or infinite real).
std::string _document_text(const Json& doc, bool crlf);
// The shortest decimal form of a real that reads back to it: a whole real keeps ".0",
// a decimal exponent below -4 or at least 16 is written as an exponent ("1.5e+16").
std::string real_text(double x);

}  // namespace ks2::rules::install::skill_fx
