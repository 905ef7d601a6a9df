// The client's version, which its log-in carries, and the oldest version the game server
// admits. Pure: the client and the servers use the same rules.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace ks2::proto::version {

inline constexpr std::string_view VERSION = "1.3.20.1";
inline constexpr std::string_view MIN_SUPPORTED = "1.3.20.1";

// Whole numbers joined by dots, most significant first; (0) for anything unreadable
// or missing. Tuples compare element by element, a prefix being the lesser.
std::vector<std::int64_t> parse(std::optional<std::string_view> text);

// True when `text` (missing or empty counts as "0") is at least MIN_SUPPORTED.
bool supported(std::optional<std::string_view> text);

}  // namespace ks2::proto::version
