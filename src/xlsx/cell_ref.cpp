/*
 * Converts between column letters and indexes counted from 0, and reads row numbers out of cell
 * references.
 */
#include "xlsx/cell_ref.h"

namespace xlsx {

std::string ColumnLetter(uint32_t index) {
  std::string out;
  uint64_t n = static_cast<uint64_t>(index) + 1;
  while (n > 0) {
    // Letters have no zero digit, hence the step down each round: index 27 starts as 28, gives B,
    // then A, so "AB".
    n -= 1;
    out.insert(out.begin(), static_cast<char>('A' + n % 26));
    n /= 26;
  }
  return out;
}

std::optional<uint32_t> ColumnIndex(std::string_view ref) {
  uint32_t n = 0;
  size_t i = 0;
  // A fourth letter is read only to be rejected below.
  for (; i < ref.size() && i < 4; ++i) {
    char c = ref[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c < 'A' || c > 'Z') break;
    n = n * 26 + static_cast<uint32_t>(c - 'A' + 1);
  }
  if (i == 0 || i > 3 || n > kMaxColumns) return std::nullopt;
  return n - 1;
}

std::optional<int64_t> RowNumber(std::string_view ref) {
  size_t i = 0;
  while (i < ref.size() && ((ref[i] >= 'A' && ref[i] <= 'Z') || (ref[i] >= 'a' && ref[i] <= 'z'))) ++i;
  if (i == ref.size()) return std::nullopt;
  int64_t n = 0;
  for (; i < ref.size(); ++i) {
    if (ref[i] < '0' || ref[i] > '9') return std::nullopt;
    n = n * 10 + (ref[i] - '0');
    // Checked per digit, so n cannot overflow.
    if (n > (int64_t{1} << 40)) return std::nullopt;
  }
  return n;
}

}  // namespace xlsx
