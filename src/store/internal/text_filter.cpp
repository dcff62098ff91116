/*
 * Builds the conditions of a register search: fragments become escaped LIKE patterns passed as
 * bound values, and MerchantCond takes RiskClass out of its own copy of the example, so that a
 * class is compared whole even in a part match.
 */
#include "store/internal/text_filter.h"

#include "store/merchants.h"

namespace store {

std::string ContainsPattern(std::string_view fragment) {
  std::string out = "%";
  for (char ch : fragment) {
    // "5%_" becomes "%5\%\_%". An empty fragment gives "%%", which matches every text but not
    // NULL.
    if (ch == '%' || ch == '_' || ch == '\\') out += '\\';
    out += ch;
  }
  out += '%';
  return out;
}

Cond Contains(std::string_view column, std::string_view fragment) {
  return Cond{"\"" + std::string(column) + "\" LIKE ? ESCAPE '\\'", {ContainsPattern(fragment)}};
}

Cond MerchantCond(Merchant example, TextMatch match) {
  std::string risk;
  risk.swap(example.RiskClass);
  Cond c = FilterCond(example, match);
  // Without coalesce a NULL risk_class would make NOT IN yield NULL, and the row would be left
  // out.
  if (risk == kUnclassedFilter)
    return And(std::move(c), Cond{"coalesce(risk_class, '') NOT IN ('A','B','C','D')", {}});
  if (!risk.empty()) return And(std::move(c), Eq("risk_class", risk));
  return c;
}

}  // namespace store
