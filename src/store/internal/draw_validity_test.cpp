#include "store/internal/draw_validity.h"

#include <gtest/gtest.h>

namespace store {
namespace {

TEST(ParseValidity, TheFormsOfficesWrite) {
  using K = ValidityEnd::Kind;
  const struct {
    const char* text;
    K kind;
    CivilDate end;
  } cases[] = {
      {"2025-12-31", K::kEnds, {2025, 12, 31}},
      {"2025.12.31", K::kEnds, {2025, 12, 31}},
      {"2025/12/31", K::kEnds, {2025, 12, 31}},
      {"2025年12月31日", K::kEnds, {2025, 12, 31}},
      {"2025年1月5日", K::kEnds, {2025, 1, 5}},
      {"2025-1-5", K::kEnds, {2025, 1, 5}},
      {"20251231", K::kEnds, {2025, 12, 31}},
      {" 2025-12-31 ", K::kEnds, {2025, 12, 31}},
      {"2020.01.01-2025.12.31", K::kEnds, {2025, 12, 31}},
      {"2020-01-01-2025-12-31", K::kEnds, {2025, 12, 31}},
      {"2020年1月1日至2025年12月31日", K::kEnds, {2025, 12, 31}},
      {"2020.01.01~2025.12.31", K::kEnds, {2025, 12, 31}},
      {"有效期至2025年12月31日", K::kEnds, {2025, 12, 31}},
      {"2024-02-29", K::kEnds, {2024, 2, 29}},
      {"46764", K::kEnds, {2028, 1, 12}},     // a date cell's serial day, stored before dates were read
      {" 46022 ", K::kEnds, {2025, 12, 31}},  //
      {"25569", K::kEnds, {1970, 1, 1}},      // the first serial taken as a date
      {"73050", K::kEnds, {2099, 12, 31}},    // the last one
      {"长期", K::kNoEnd, {}},
      {"永久", K::kNoEnd, {}},
      {"2020.01.01-长期", K::kNoEnd, {}},
      // Unreadable: kept in the pool and counted.
      {"", K::kUnreadable, {}},
      {"无", K::kUnreadable, {}},
      {"2025-13-01", K::kUnreadable, {}},
      {"2023-02-29", K::kUnreadable, {}},
      {"2025-12", K::kUnreadable, {}},
      {"25.12.31", K::kUnreadable, {}},
      {"2025年12月", K::kUnreadable, {}},
      {"2025.12.31-2020.01.01", K::kUnreadable, {}},  // a range that ends before it begins
      {"2020.01.01-2022.01.01-2025.12.31", K::kUnreadable, {}},
      {"0571-88886666", K::kUnreadable, {}},
      {"25568", K::kUnreadable, {}},   // five digits outside the dates taken
      {"73051", K::kUnreadable, {}},   //
      {"4676", K::kUnreadable, {}},    // not five digits
      {"467640", K::kUnreadable, {}},  //
      {"46764.5", K::kUnreadable, {}},
  };
  for (const auto& c : cases) {
    const ValidityEnd v = ParseValidity(c.text);
    EXPECT_EQ(v.kind, c.kind) << c.text;
    if (c.kind == K::kEnds) {
      EXPECT_EQ(v.end, c.end) << c.text;
    }
  }
}

}  // namespace
}  // namespace store
