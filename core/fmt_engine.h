// fmt's formatting engine for char text (the parser of a format string and the writers of
// every kind of value) is one function template, which fmt 9's headers leave for every file
// to instantiate: each file that logs or formats would instantiate, optimise and emit the
// whole engine again, about a third of a small file's compile time. This declaration says it
// is instantiated once, in fmt_engine.cpp of this library, which every library links.
// (fmt's own library holds an instance too, but under GCC's name for it, which clang spells
// otherwise.)
#pragma once

#include <fmt/format.h>

#if !defined(FMT_HEADER_ONLY) && FMT_VERSION >= 90000 && FMT_VERSION < 100000
#define KS2_FMT_ENGINE_ONCE 1
FMT_BEGIN_NAMESPACE
namespace detail {
extern template void vformat_to<char>(buffer<char>& buf, basic_string_view<char> fmt,
                                      basic_format_args<FMT_BUFFER_CONTEXT(type_identity_t<char>)> args,
                                      locale_ref loc);
}  // namespace detail
FMT_END_NAMESPACE
#endif
