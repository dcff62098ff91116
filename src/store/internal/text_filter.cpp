#include "store/internal/text_filter.h"

namespace store {

std::string ContainsPattern(std::string_view fragment) {
  std::string out = "%";
  for (char ch : fragment) {
    if (ch == '%' || ch == '_' || ch == '\\') out += '\\';
    out += ch;
  }
  out += '%';
  return out;
}

Cond Contains(std::string_view column, std::string_view fragment) {
  return Cond{"\"" + std::string(column) + "\" LIKE ? ESCAPE '\\'", {ContainsPattern(fragment)}};
}

}  // namespace store
