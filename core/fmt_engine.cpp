// The one instance of fmt's formatting engine for char text (see fmt_engine.h).
#include "core/fmt_engine.h"

#ifdef KS2_FMT_ENGINE_ONCE
FMT_BEGIN_NAMESPACE
namespace detail {
template void vformat_to<char>(buffer<char>& buf, basic_string_view<char> fmt,
                               basic_format_args<FMT_BUFFER_CONTEXT(type_identity_t<char>)> args,
                               locale_ref loc);
}  // namespace detail
FMT_END_NAMESPACE
#endif
