// Cell references: column letters ("A", "Z", "AA") and indexes counted from 0.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace xlsx {

inline constexpr uint32_t kMaxColumns = 16384;  // "A".."XFD"

// "A" for 0, "Z" for 25, "AA" for 26.
std::string ColumnLetter(uint32_t index);

// Index of the column letters that begin `ref` ("B7" gives 1); nullopt when
// `ref` does not begin with 1-3 letters or names a column past "XFD".
std::optional<uint32_t> ColumnIndex(std::string_view ref);

// The row number after the letters of `ref` ("B7" gives 7); nullopt if none.
std::optional<int64_t> RowNumber(std::string_view ref);

}  // namespace xlsx
