/*
 * Checks the conversion by a round trip: CSV text goes through CsvAsWorkbook, the package is
 * opened with the xlsx reader, and its rows are flattened to strings for comparison. MaybeCsv is
 * tested on raw bytes alone.
 */
#include "import/csv_book.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "xlsx/workbook.h"

namespace import {
namespace {

// The rows of the package's sheet as "A1=text|B1=text", one string a row.
std::vector<std::string> Rows(const std::string& csv) {
  auto book = CsvAsWorkbook(csv);
  EXPECT_TRUE(book.ok()) << book.error();
  // EXPECT_TRUE does not stop the function, so a failed result must not be dereferenced below.
  if (!book.ok()) return {};
  auto wb = xlsx::Workbook::Open(*book);
  EXPECT_TRUE(wb.ok()) << wb.error();
  std::vector<std::string> out;
  auto st = (*wb)->Sheet(0).ForEachRow([&](const xlsx::Row& row) {
    std::string line;
    // Columns count from 0 and the row number goes in front, as in 1:0=a|1=b, so skipped cells and
    // rows show up as gaps.
    for (const auto& c : row.cells) line += (line.empty() ? "" : "|") + std::to_string(c.col) + "=" + c.text;
    out.push_back(std::to_string(row.number) + ":" + line);
    return true;
  });
  EXPECT_TRUE(st.ok()) << st.error();
  return out;
}

// The GBK bytes are not valid UTF-8 (C3 is followed by FB), which forces the fallback. In the
// quotes case column 2 and row 2 are missing from the result because they are empty.
TEST(CsvBook, FilesAsOfficeProgramsSaveThem) {
  struct Case {
    const char* what;
    std::string csv;
    std::vector<std::string> rows;
  } cases[] = {
      {"UTF-8 with a byte order mark, CRLF",
       "\xEF\xBB\xBF名称,代码\r\n甲,91\r\n",
       {"1:0=名称|1=代码", "2:0=甲|1=91"}},
      {"GBK (Notepad's ANSI on a Chinese Windows)", "\xC3\xFB\xB3\xC6,x\n", {"1:0=名称|1=x"}},
      {"quotes, a comma and a line break inside, empty fields",
       "a,\"b,\"\"c\"\"\",,\"d\ne\"\n\n<&>",
       {"1:0=a|1=b,\"c\"|3=d\ne", "3:0=<&>"}},
      {"no line end at the end", "x,y", {"1:0=x|1=y"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.rows, Rows(c.csv));
  }
}

TEST(CsvBook, WhatIsNoCsv) {
  EXPECT_FALSE(MaybeCsv("PK\x03\x04..."));
  // These bytes hold no NUL, so only the signature test can refuse them.
  EXPECT_FALSE(MaybeCsv(std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)));
  // The explicit length keeps the NUL and the c after it in the string.
  EXPECT_FALSE(MaybeCsv(std::string("a,b\0c", 5)));
  EXPECT_TRUE(MaybeCsv("名称,代码\n"));
  // Neither UTF-8 nor GBK: a lone lead byte at the end.
  EXPECT_EQ(base::ErrorKind::kInvalidInput, CsvAsWorkbook("a,\x81").failure().kind);
}

}  // namespace
}  // namespace import
