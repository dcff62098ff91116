// libFuzzer target for the workbook reader: any bytes given as an upload must
// end in a workbook or an error, never a crash, a hang or unbounded memory.
// Inputs that begin with "PK" are read as the whole package. Others are
// wrapped into a valid package as the sheet part (before the first NUL) and
// the shared strings part (after it), so that mutations reach the XML readers
// instead of stopping at the archive's checksums.
#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "xlsx/workbook.h"

namespace {

void Add(zip_t* z, const char* name, std::string_view content) {
  zip_source_t* s = zip_source_buffer(z, content.data(), content.size(), 0);
  if (s && zip_file_add(z, name, s, ZIP_FL_OVERWRITE) < 0) zip_source_free(s);
}

// A package around the given sheet and shared strings texts (empty on failure).
std::string Wrap(std::string_view sheet, std::string_view sst) {
  static const std::string ns = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  static const std::string rootRels = "<Relationships><Relationship Id=\"rId1\" Type=\"" + ns +
                                      "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>";
  static const std::string workbook =
      "<workbook xmlns:r=\"" + ns +
      "\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
  static const std::string wbRels = "<Relationships><Relationship Id=\"rId1\" Type=\"" + ns +
                                    "/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
                                    "<Relationship Id=\"rId2\" Type=\"" +
                                    ns + "/sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>";
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* src = zip_source_buffer_create(nullptr, 0, 0, &err);
  zip_t* z = src ? zip_open_from_source(src, ZIP_TRUNCATE, &err) : nullptr;
  zip_error_fini(&err);
  if (!z) {
    if (src) zip_source_free(src);
    return {};
  }
  zip_source_keep(src);
  Add(z, "_rels/.rels", rootRels);
  Add(z, "xl/workbook.xml", workbook);
  Add(z, "xl/_rels/workbook.xml.rels", wbRels);
  Add(z, "xl/worksheets/sheet1.xml", sheet);
  Add(z, "xl/sharedStrings.xml", sst);
  std::string out;
  if (zip_close(z) == 0 && zip_source_open(src) == 0) {
    char buf[4096];
    zip_int64_t n;
    while ((n = zip_source_read(src, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    zip_source_close(src);
  } else {
    zip_discard(z);
  }
  zip_source_free(src);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  std::string wrapped;
  if (in.substr(0, 2) != "PK") {
    size_t nul = in.find('\0');
    std::string_view sheet = in.substr(0, nul);
    std::string_view sst = nul == std::string_view::npos ? std::string_view("<sst/>") : in.substr(nul + 1);
    wrapped = Wrap(sheet, sst);
    in = wrapped;
  }
  xlsx::PackageLimits limits;
  limits.maxPartBytes = 8u << 20;
  limits.maxTotalBytes = 32u << 20;
  limits.maxSmallPartBytes = 1u << 20;
  auto wb = xlsx::Workbook::Open(in, limits);
  if (!wb.ok()) return 0;
  for (size_t i = 0; i < (*wb)->SheetCount(); ++i) {
    const xlsx::Worksheet& sheet = (*wb)->Sheet(i);
    (void)sheet.FirstRows(10);
    size_t cells = 0;
    (void)sheet.ForEachRow([&](const xlsx::Row& row) {
      cells += row.cells.size();
      for (const xlsx::Cell& c : row.cells) (void)row.Text(c.col);
      return true;
    });
  }
  return 0;
}
