// Small text helpers shared by every subsystem.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace base {

// ASCII case-insensitive equality (how JSON members are matched to fields).
bool EqualFold(std::string_view a, std::string_view b);

// Number of Unicode code points in UTF-8 text (invalid bytes count one each).
size_t CodePoints(std::string_view s);

// Left-aligns `s` in a field of `width` code points, padding with spaces; never cuts.
std::string PadRight(std::string_view s, int64_t width);

// Decimal whole number with an optional sign and nothing else; nullopt otherwise.
std::optional<int64_t> ParseInt64(std::string_view s);
// Unsigned decimal number of up to 64 bits, digits only; nullopt otherwise.
std::optional<uint64_t> ParseUint64(std::string_view s);

std::vector<std::string> Split(std::string_view s, char sep);

}  // namespace base
