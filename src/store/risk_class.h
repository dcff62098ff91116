// The credit-risk classes of market entities (信用风险等级): A (low risk)
// to D (high risk), and the empty text for an entity not classed (未分类).
// Pure; safe from any thread.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace store {

// In the order the classes are listed and drawn: A, B, C, D, then 未分类.
inline constexpr std::array<std::string_view, 5> kRiskClasses = {"A", "B", "C", "D", ""};
inline constexpr size_t kUnclassed = 4;  // the index of 未分类 in kRiskClasses

// The index in kRiskClasses of a stored class; any text that is not one of
// A-D (empty, or a value written by hand into the file) counts as 未分类.
inline size_t RiskClassIndex(std::string_view stored) {
  for (size_t i = 0; i < kUnclassed; ++i) {
    if (stored == kRiskClasses[i]) return i;
  }
  return kUnclassed;
}

// True for the texts a record may hold: A, B, C, D or empty.
inline bool IsRiskClass(std::string_view text) { return text.empty() || RiskClassIndex(text) != kUnclassed; }

// The class as the page names it: "A".."D", "未分类" for the empty one.
inline std::string_view RiskClassLabel(std::string_view stored) {
  const size_t i = RiskClassIndex(stored);
  return i == kUnclassed ? std::string_view("未分类") : kRiskClasses[i];
}

}  // namespace store
