// Helpers for tests: workbooks built with libxlsxwriter and hand-made
// packages built with libzip, returned as the bytes of the file.
#pragma once

#include <xlsxwriter.h>
#include <zip.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace xlsx::testing {

inline std::string TempPath(const char* ext) {
  static int n = 0;
  return (std::filesystem::temp_directory_path() /
          ("lotvane_xlsx_" + std::to_string(getpid()) + "_" + std::to_string(n++) + ext))
      .string();
}

inline std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Builds a workbook: `fill` gets the workbook and adds sheets and cells.
inline std::string BuildXlsx(const std::function<void(lxw_workbook*)>& fill) {
  std::string path = TempPath(".xlsx");
  lxw_workbook* wb = workbook_new(path.c_str());
  fill(wb);
  workbook_close(wb);
  std::string bytes = ReadFileBytes(path);
  std::remove(path.c_str());
  return bytes;
}

// One sheet of text cells: rows[i][j] goes to row i, column j; empty texts are skipped.
inline std::string BuildTextSheet(const std::vector<std::vector<std::string>>& rows) {
  return BuildXlsx([&](lxw_workbook* wb) {
    lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
    for (size_t i = 0; i < rows.size(); ++i) {
      for (size_t j = 0; j < rows[i].size(); ++j) {
        if (!rows[i][j].empty()) {
          worksheet_write_string(ws, static_cast<lxw_row_t>(i), static_cast<lxw_col_t>(j), rows[i][j].c_str(),
                                 nullptr);
        }
      }
    }
  });
}

// A zip archive of the given (name, content) entries.
inline std::string BuildZip(const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string path = TempPath(".zip");
  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  for (const auto& [name, content] : entries) {
    char* copy = static_cast<char*>(malloc(content.size() + 1));
    memcpy(copy, content.data(), content.size());
    zip_source_t* src = zip_source_buffer(z, copy, content.size(), 1);
    zip_file_add(z, name.c_str(), src, ZIP_FL_OVERWRITE);
  }
  zip_close(z);
  std::string bytes = ReadFileBytes(path);
  std::remove(path.c_str());
  return bytes;
}

// The parts of a minimal workbook whose first sheet is `sheetXml` and whose
// shared strings part is `sstXml` (none when empty).
inline std::vector<std::pair<std::string, std::string>> MinimalParts(const std::string& sheetXml,
                                                                     const std::string& sstXml = "") {
  const std::string ns = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  std::vector<std::pair<std::string, std::string>> parts = {
      {"_rels/.rels",
       "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
       "<Relationship Id=\"rId1\" Type=\"" +
           ns +
           "/officeDocument\" Target=\"xl/workbook.xml\"/>"
           "</Relationships>"},
      {"xl/workbook.xml",
       "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" xmlns:r=\"" + ns +
           "\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
      {"xl/_rels/workbook.xml.rels",
       "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
       "<Relationship Id=\"rId1\" Type=\"" +
           ns + "/worksheet\" Target=\"worksheets/sheet1.xml\"/>" +
           (sstXml.empty() ? std::string()
                           : "<Relationship Id=\"rId2\" Type=\"" + ns +
                                 "/sharedStrings\" Target=\"sharedStrings.xml\"/>") +
           "</Relationships>"},
      {"xl/worksheets/sheet1.xml", sheetXml},
  };
  if (!sstXml.empty()) parts.push_back({"xl/sharedStrings.xml", sstXml});
  return parts;
}

// A worksheet part around the given <row> elements.
inline std::string SheetXml(const std::string& rows) {
  return "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>" + rows +
         "</sheetData></worksheet>";
}

}  // namespace xlsx::testing
