// Reads a workbook the program wrote back into texts, for tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "xlsx/workbook.h"

namespace testing_support {

using Rows = std::vector<std::vector<std::string>>;

// Every stored row of sheet `index` as texts, columns up to the last stored
// cell; a row shorter than the header is padded to it (cells left empty at
// the end of a row are not stored).
inline Rows ReadSheet(const std::string& bytes, size_t index) {
  Rows out;
  auto wb = xlsx::Workbook::Open(bytes);
  EXPECT_TRUE(wb.ok()) << (wb.ok() ? "" : wb.error());
  if (!wb.ok() || index >= (*wb)->SheetCount()) return out;
  auto st = (*wb)->Sheet(index).ForEachRow([&](const xlsx::Row& r) {
    std::vector<std::string> row;
    for (const auto& c : r.cells) {
      if (row.size() <= c.col) row.resize(c.col + 1);
      row[c.col] = c.text;
    }
    out.push_back(std::move(row));
    return true;
  });
  EXPECT_TRUE(st.ok());
  for (auto& row : out) {
    if (row.size() < out[0].size()) row.resize(out[0].size());
  }
  return out;
}

}  // namespace testing_support
