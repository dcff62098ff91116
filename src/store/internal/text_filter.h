// The condition of a register's list and export from an example record: its
// non-empty texts compared with the stored ones as a whole or as a part of
// them (store::TextMatch). Private to src/store; safe from any thread.
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "store/register.h"
#include "store/internal/repo.h"
#include "store/internal/search_index.h"

namespace store {

// `fragment` as a LIKE pattern matching any text that contains it, with "\"
// as the escape character: "%", "_" and "\" in it stand for themselves.
std::string ContainsPattern(std::string_view fragment);

// `"column" LIKE ? ESCAPE '\'` with the pattern of ContainsPattern.
Cond Contains(std::string_view column, std::string_view fragment);

// Exact equality on every non-zero field of `example` (kWhole), or, for
// kPart, containment for its non-empty texts and equality for the rest.
// The texts' rows are first narrowed by the register's search index where it
// covers them (search_index.h).
template <class R>
Cond FilterCond(const R& example, TextMatch match) {
  if (match == TextMatch::kWhole) return ExampleCond(example);
  Cond c;
  std::vector<TextPart> parts;
  for (const auto& f : Table<R>::Fields()) {
    if (IsZeroField(example, f)) continue;
    if (const auto* text = std::get_if<std::string R::*>(&f.member)) {
      c = And(std::move(c), Contains(f.column, example.**text));
      parts.push_back({f.column, example.**text});
    } else {
      c = And(std::move(c), Eq(f.column, FieldValue(example, f)));
    }
  }
  return And(IndexedParts(Table<R>::kName, parts), c);
}

// FilterCond for the entity register, its RiskClass compared as a whole in
// either match: a class A-D, or kUnclassedFilter for the entities without one.
Cond MerchantCond(Merchant example, TextMatch match);

}  // namespace store
