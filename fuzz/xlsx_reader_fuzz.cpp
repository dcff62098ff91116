// libFuzzer target for the workbook reader: any bytes given as an upload must
// end in a workbook or an error, never a crash, a hang or unbounded memory.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "xlsx/workbook.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  xlsx::PackageLimits limits;
  limits.maxPartBytes = 8u << 20;
  limits.maxTotalBytes = 32u << 20;
  limits.maxSmallPartBytes = 1u << 20;
  auto wb = xlsx::Workbook::Open(std::string_view(reinterpret_cast<const char*>(data), size), limits);
  if (!wb.ok()) return 0;
  for (size_t i = 0; i < (*wb)->SheetCount(); ++i) {
    const xlsx::Worksheet& sheet = (*wb)->Sheet(i);
    (void)sheet.HeaderRow();
    size_t cells = 0;
    (void)sheet.ForEachRow([&](const xlsx::Row& row) {
      cells += row.cells.size();
      for (const xlsx::Cell& c : row.cells) (void)row.Text(c.col);
      return true;
    });
  }
  return 0;
}
