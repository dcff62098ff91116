/*
 * Exercises reading .xlsx packages end to end, with packages built in memory either through
 * libxlsxwriter or by zipping hand-written XML parts. ReadAll is the usual path: it opens the
 * bytes, streams the first sheet and lays each row out by column, so that a test can compare whole
 * rows with plain lists of text. Tests that need special workbooks edit the list from MinimalParts
 * by position, where entry 1 holds the workbook XML and entry 2 its relationships. A workbook only
 * borrows its bytes, so each test keeps them alive while it reads. Column references and date
 * format codes are checked directly, without a package.
 */
#include "xlsx/workbook.h"

#include <gtest/gtest.h>

#include "xlsx/cell_ref.h"
#include "xlsx/test_workbooks.h"

namespace xlsx {
namespace {

using testing::BuildXlsx;
using testing::BuildZip;
using testing::MinimalParts;
using testing::SheetXml;

// All rows of the first sheet as (row number, texts by column A..).
std::vector<std::pair<int64_t, std::vector<std::string>>> ReadAll(const std::string& bytes) {
  std::vector<std::pair<int64_t, std::vector<std::string>>> out;
  // The rows are copied into `out`, so a caller may pass a temporary: it lives until the call is
  // over and nothing refers to it afterwards.
  auto wb = Workbook::Open(bytes);
  EXPECT_TRUE(wb.ok()) << (wb.ok() ? "" : wb.error());
  // EXPECT_TRUE records a failure but does not return, so this check is what keeps a failed open
  // from being dereferenced below. Callers then see an empty list.
  if (!wb.ok() || (*wb)->SheetCount() == 0) return out;
  base::Status st = (*wb)->Sheet(0).ForEachRow([&](const Row& r) {
    std::vector<std::string> texts;
    for (const Cell& c : r.cells) {
      // Texts are placed by column, not by position in the row. A row that stores only A and C
      // grows to 1 and then to 3 texts, the middle one empty; columns after the last stored cell
      // add nothing.
      if (texts.size() <= c.col) texts.resize(c.col + 1);
      texts[c.col] = c.text;
    }
    out.push_back({r.number, texts});
    return true;
  });
  EXPECT_TRUE(st.ok()) << (st.ok() ? "" : st.error());
  return out;
}

TEST(CellRef, LettersAndIndexes) {
  // Column letters count in base 26 without a zero, so each width ends in a run of Z: ZZ is 26 *
  // 26 + 26 - 1 = 701, and AAA follows it. XFD is 24 * 676 + 6 * 26 + 4 - 1 = 16383, the last
  // column.
  const std::pair<uint32_t, const char*> cases[] = {{0, "A"},    {25, "Z"},    {26, "AA"},
                                                    {701, "ZZ"}, {702, "AAA"}, {16383, "XFD"}};
  for (auto [index, letters] : cases) {
    EXPECT_EQ(letters, ColumnLetter(index));
    // The row digits behind the letters must not change the column.
    EXPECT_EQ(index, ColumnIndex(std::string(letters) + "12").value());
  }
  EXPECT_FALSE(ColumnIndex("XFE1"));  // past the last column
  // A reference needs letters to give a column and digits to give a row, so "1" and "B" each fail
  // for one of the two lookups.
  EXPECT_FALSE(ColumnIndex("1"));
  EXPECT_EQ(7, RowNumber("B7").value());
  EXPECT_FALSE(RowNumber("B"));
}

TEST(Worksheet, CellTextRule) {
  std::string bytes = BuildXlsx([](lxw_workbook* wb) {
    lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
    lxw_format* date = workbook_add_format(wb);
    format_set_num_format(date, "yyyy-mm-dd");
    lxw_format* bold = workbook_add_format(wb);
    format_set_bold(bold);
    // Rows and columns count from 0 here, so (0, 0) is A1. Column 6 is never written, which puts
    // the gap in the expected row.
    worksheet_write_string(ws, 0, 0, "张三 ", nullptr);        // shared string, blank kept
    worksheet_write_number(ws, 0, 1, 3.5, nullptr);            // number as written
    worksheet_write_number(ws, 0, 2, 13912345678.0, nullptr);  // phone typed as a number
    lxw_datetime dt = {2019, 3, 28, 0, 0, 0};
    worksheet_write_datetime(ws, 0, 3, &dt, date);              // date: its date
    worksheet_write_boolean(ws, 0, 4, 1, nullptr);              // true as 1
    worksheet_write_formula_num(ws, 0, 5, "=1+1", nullptr, 2);  // formula: stored result
    lxw_rich_string_tuple a = {bold, (char*)"执法"};
    lxw_rich_string_tuple b = {nullptr, (char*)"类别"};
    // The library takes the runs as an array ended by a null pointer, without a count.
    lxw_rich_string_tuple* runs[] = {&a, &b, nullptr};
    worksheet_write_rich_string(ws, 0, 7, runs, nullptr);  // runs: their text joined
  });
  auto rows = ReadAll(bytes);
  ASSERT_EQ(1u, rows.size());
  EXPECT_EQ(1, rows[0].first);
  // Index 6 is the unwritten column G: it shows as an empty text only because H is stored after
  // it.
  std::vector<std::string> want = {"张三 ", "3.5", "13912345678", "2019-03-28", "1", "2", "", "执法类别"};
  EXPECT_EQ(want, rows[0].second);
}

TEST(NumberFormat, DateFormatCodes) {
  const struct {
    const char* code;
    bool date;
  } cases[] = {
      {"yyyy-mm-dd", true},                               // Excel's ISO date
      {"yyyy/m/d;@", true},                               // a text section beside it
      {"yyyy\"年\"m\"月\"d\"日\";@", true},               // Chinese date, units quoted
      {"yyyy年m月d日", true},                             // and unquoted, as WPS writes it
      {"[$-F800]dddd\\,\\ mmmm\\ dd\\,\\ yyyy", true},    // long date with a locale
      {"[DBNum1][$-804]yyyy\"年\"m\"月\"d\"日\"", true},  // Chinese numerals
      {"YYYY-MM-DD", true},                               // capitals
      {"mmm-yy", true},                                   // month and year
      {"m/d/yy h:mm", true},                              // date and time
      {"[$-409]mmmm d, yyyy;@", true},                    //
      {"h:mm", false},                                    // time: mm after an hour is minutes
      {"h:mm:ss AM/PM", false},                           // AM/PM holds an m
      {"mm:ss", false},                                   // mm before seconds is minutes
      {"[h]:mm:ss", false},                               // elapsed time
      {"[mm]:ss", false},                                 //
      {"h\"时\"mm\"分\"", false},                         // Chinese time, units quoted
      {"0.00", false},                                    //
      {"General", false},                                 //
      {"\"Day\" 0", false},                               // letters inside quotes
      {"0\\d", false},                                    // an escaped letter
      {"[Red]0.00", false},                               // a colour is no date
      {"@", false},                                       // text
  };
  // EXPECT lets the remaining codes run after a mismatch, and the streamed code tells which one
  // failed.
  for (const auto& c : cases) EXPECT_EQ(c.date, IsDateFormatCode(c.code)) << c.code;
}

// A workbook as Excel writes it: custom and built-in formats in numFmts and
// cellXfs (cellStyleXfs before them must not count), dates as numbers with a
// style, in either date system.
TEST(Worksheet, DateCellsInBothDateSystems) {
  // A cell's s attribute is an index into cellXfs, and the entry there names the format id: 1
  // leads to 176 (a custom date), 2 to 177 (a duration), 3 to 22, 4 to 14 and 5 to 31. Id 14 is a
  // date when built in, but the numFmt given here replaces it with a plain number format.
  const std::string styles =
      "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
      "<numFmts count=\"3\"><numFmt numFmtId=\"176\" "
      "formatCode=\"yyyy&quot;年&quot;m&quot;月&quot;d&quot;日&quot;\"/>"
      "<numFmt numFmtId=\"177\" formatCode=\"[h]:mm:ss\"/><numFmt numFmtId=\"14\" "
      "formatCode=\"0.00\"/></numFmts>"
      "<cellStyleXfs count=\"2\"><xf numFmtId=\"0\"/><xf numFmtId=\"22\"/></cellStyleXfs>"
      "<cellXfs count=\"6\"><xf numFmtId=\"0\" xfId=\"0\"/><xf numFmtId=\"176\" xfId=\"0\"/>"
      "<xf numFmtId=\"177\" xfId=\"0\"/><xf numFmtId=\"22\" xfId=\"0\"/><xf numFmtId=\"14\" xfId=\"0\"/>"
      "<xf numFmtId=\"31\" xfId=\"0\"/></cellXfs></styleSheet>";
  const std::string row =
      "<row r=\"1\"><c r=\"A1\" s=\"1\"><v>46764</v></c>"   // custom Chinese date
      "<c r=\"B1\" s=\"3\"><v>43552.5</v></c>"              // built-in date and time
      "<c r=\"C1\" s=\"2\"><v>1.5</v></c>"                  // a duration stays a number
      "<c r=\"D1\" s=\"0\"><v>46764</v></c>"                // general: a number
      "<c r=\"E1\" s=\"4\"><v>46764</v></c>"                // id 14 redefined as 0.00
      "<c r=\"F1\" s=\"5\"><v>60</v></c>"                   // East Asian built-in date
      "<c r=\"G1\" s=\"1\" t=\"s\"><v>0</v></c>"            // text in a date style
      "<c r=\"H1\" s=\"1\"><v>-5</v></c>"                   // before the first day
      "<c r=\"I1\" t=\"d\"><v>2025-12-31T00:00:00</v></c>"  // a date cell
      "<c r=\"J1\" s=\"9\"><v>46764</v></c>"                // a style the workbook lacks
      "</row>";
  // The text is itself shaped like a date, and G1 must return it untouched: its v is an index into
  // the shared strings, not a day number, so the date style has no say.
  const std::string sst = "<sst><si><t>2030-12-31</t></si></sst>";
  for (bool date1904 : {false, true}) {
    SCOPED_TRACE(date1904);
    auto parts = MinimalParts(SheetXml(row), sst);
    if (date1904) {
      const std::string tag = "<sheets>";
      // The flag goes in just before the sheet list. The tag has to be present in the part, since
      // inserting at npos would throw.
      parts[1].second.insert(parts[1].second.find(tag), "<workbookPr date1904=\"1\"/>");
    }
    const std::string rels = "</Relationships>";
    // The styles part is found through a relationship of the workbook, so adding the file to the
    // package alone would leave every number without a date style.
    parts[2].second.insert(
        parts[2].second.find(rels),
        "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
        "2006/relationships/styles\" Target=\"styles.xml\"/>");
    parts.push_back({"xl/styles.xml", styles});
    auto rows = ReadAll(BuildZip(parts));
    ASSERT_EQ(1u, rows.size());
    // The two systems lie 1462 days apart, so the same 46764 reads as 2028-01-12 or 2032-01-13.
    // Day 60 is 1900-02-29 in the 1900 system, a day that never existed but that Excel counts;
    // from 1904-01-01 as day 0 it is 1904-03-01. The time half of 43552.5 is dropped, and -5 stays
    // a number in both.
    const std::vector<std::string> want =
        date1904 ? std::vector<std::string>{"2032-01-13", "2023-03-29", "1.5", "46764",      "46764",
                                            "1904-03-01", "2030-12-31", "-5",  "2025-12-31", "46764"}
                 : std::vector<std::string>{"2028-01-12", "2019-03-28", "1.5", "46764",      "46764",
                                            "1900-02-29", "2030-12-31", "-5",  "2025-12-31", "46764"};
    EXPECT_EQ(want, rows[0].second);
  }
}

TEST(Worksheet, InlineStringsAndPhoneticRuns) {
  // C1 holds two runs and a phonetic run. The text of the two runs is joined, while the reading
  // aid in rPh is left out. B1 is not stored and shows as an empty text.
  std::string sheet = SheetXml(
      "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>序号</t></is></c>"
      "<c r=\"C1\" "
      "t=\"inlineStr\"><is><r><t>单位</t></r><r><t>名称</t></r><rPh><t>ふり</t></rPh></is></c></row>");
  auto rows = ReadAll(BuildZip(MinimalParts(sheet)));
  ASSERT_EQ(1u, rows.size());
  EXPECT_EQ((std::vector<std::string>{"序号", "", "单位名称"}), rows[0].second);
}

TEST(Worksheet, GapOfEmptyRowsKeepsLaterRows) {
  std::string bytes = BuildXlsx([](lxw_workbook* wb) {
    lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
    worksheet_write_string(ws, 0, 0, "姓名", nullptr);
    worksheet_write_string(ws, 1, 0, "a", nullptr);
    worksheet_write_string(ws, 6, 0, "b", nullptr);  // rows 3..6 not stored
  });
  auto rows = ReadAll(bytes);
  ASSERT_EQ(3u, rows.size());
  // The writer's row index 6 is row number 7, so the number must come from the row itself and not
  // from its place in the list.
  EXPECT_EQ(7, rows[2].first);
  EXPECT_EQ("b", rows[2].second[0]);
  auto wb = Workbook::Open(bytes);
  ASSERT_TRUE(wb.ok());
  // Counts the three stored rows, not the seven that the highest number would suggest.
  EXPECT_EQ(3, (*wb)->Sheet(0).StoredRowCount().value());
}

// Parts much larger than one read of the archive, rows of changing width:
// every cell arrives whole and no row keeps cells of the row before.
TEST(Worksheet, LargePartsStreamAcrossManyReads) {
  constexpr int kRows = 20000;
  // The tail of 0 to 6 letters varies the length from one string to the next, so a wrong end
  // offset would show up as text from a neighbour.
  auto shared = [](int i) { return "共享文本" + std::to_string(i) + std::string(i % 7, 'x'); };
  std::string sst =
      "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" uniqueCount=\"" +
      std::to_string(kRows) + "\">";
  for (int i = 0; i < kRows; ++i) sst += "<si><t>" + shared(i) + "</t></si>";
  sst += "</sst>";
  std::string rows;
  for (int i = 0; i < kRows; ++i) {
    const std::string n = std::to_string(i + 1);
    rows += "<row r=\"" + n + "\"><c r=\"A" + n + "\" t=\"s\"><v>" + std::to_string(i) + "</v></c>";
    // Rows alternate between the cells A, B, D and A alone. A reader that reuses its row buffer
    // would show B and D again in the narrow rows if it failed to drop them.
    if (i % 2 == 0) {
      rows += "<c r=\"B" + n + "\" t=\"inlineStr\"><is><t>行内" + n + "</t></is></c><c r=\"D" + n + "\"><v>" +
              n + ".5</v></c>";
    }
    rows += "</row>";
  }
  auto got = ReadAll(BuildZip(MinimalParts(SheetXml(rows), sst)));
  ASSERT_EQ(static_cast<size_t>(kRows), got.size());
  for (int i = 0; i < kRows; ++i) {
    const std::string n = std::to_string(i + 1);
    std::vector<std::string> want = {shared(i)};
    // Column C is skipped in the wide rows, hence the empty third text.
    if (i % 2 == 0) want = {shared(i), "行内" + n, "", n + ".5"};
    ASSERT_EQ(i + 1, got[i].first);
    // ASSERT ends the test at the first wrong row, where EXPECT could report thousands.
    ASSERT_EQ(want, got[i].second) << "row " << n;
  }
}

TEST(Workbook, FirstSheetInWorkbookOrder) {
  // The workbook lists sheet2.xml first; file names must not decide.
  auto parts = MinimalParts(SheetXml("<row r=\"1\"><c t=\"inlineStr\"><is><t>second</t></is></c></row>"));
  const std::string ns = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  // Only the order of the sheet elements puts "First" in front: its sheetId, relationship id and
  // file name would all sort it second.
  parts[1].second =
      "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" xmlns:r=\"" + ns +
      "\"><sheets><sheet name=\"First\" sheetId=\"2\" r:id=\"rId7\"/>"
      "<sheet name=\"Second\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
  // One target is relative to the workbook's folder xl/ and the other is absolute from the package
  // root; both forms must lead to a part.
  parts[2].second =
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" Type=\"" +
      ns +
      "/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
      "<Relationship Id=\"rId7\" Type=\"" +
      ns +
      "/worksheet\" Target=\"/xl/worksheets/sheet2.xml\"/>"
      "</Relationships>";
  parts.push_back({"xl/worksheets/sheet2.xml",
                   SheetXml("<row r=\"1\"><c t=\"inlineStr\"><is><t>first</t></is></c></row>")});
  const std::string bytes = BuildZip(parts);  // outlives the workbook
  auto wb = Workbook::Open(bytes);
  ASSERT_TRUE(wb.ok()) << wb.error();
  ASSERT_EQ(2u, (*wb)->SheetCount());
  EXPECT_EQ("First", (*wb)->Sheet(0).name());
  auto head = (*wb)->Sheet(0).FirstRows(1);
  ASSERT_TRUE(head.ok()) << head.error();
  ASSERT_EQ(1u, head->size());
  // The cell has no r attribute, so its column is counted from the start of the row, which makes
  // it column 0.
  EXPECT_EQ("first", (*head)[0].Text(0));
}

// A zip whose sheet part has its compressed bytes corrupted.
std::string DamagedPackage() {
  std::string rows;
  for (int i = 1; i <= 200; ++i)
    rows += "<row r=\"" + std::to_string(i) + "\"><c><v>" + std::to_string(i * 7) + "</v></c></row>";
  std::string bytes = BuildZip(MinimalParts(SheetXml(rows)));
  // The first match is the local header, because the central directory, which repeats the name,
  // comes at the end of a zip.
  size_t at = bytes.find("xl/worksheets/sheet1.xml");  // local header name
  // The name is 24 bytes long, so the changes begin 16 bytes behind it, and the second condition
  // keeps them inside the buffer. XOR with a nonzero value is sure to change each byte it touches.
  for (size_t i = at + 40; i < at + 80 && i < bytes.size(); ++i)
    bytes[i] = static_cast<char>(bytes[i] ^ 0x5a);
  return bytes;
}

TEST(Workbook, BadInputIsAnErrorNeverACrash) {
  // A worksheet of the usual shape whose only cell depends on an entity declared in a DTD, itself
  // made of three others.
  const std::string bomb =
      "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\"><!ENTITY lol2 \"&lol;&lol;&lol;\">]>"
      "<worksheet><sheetData><row><c "
      "t=\"inlineStr\"><is><t>&lol2;</t></is></c></row></sheetData></worksheet>";
  PackageLimits tight;
  tight.maxPartBytes = 4096;
  tight.maxEntries = 5;
  std::string big(100000, ' ');  // inflates far beyond its compressed size
  struct Case {
    const char* what;
    std::string bytes;
    PackageLimits limits;
  } cases[] = {
      {"not a zip", "hello, world", {}},
      {"an .xls file", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(504, '\0'), {}},
      {"empty upload", "", {}},
      {"a zip that is no workbook", BuildZip({{"readme.txt", "hi"}}), {}},
      {"damaged sheet part", DamagedPackage(), {}},
      {"DTD with entities", BuildZip(MinimalParts(bomb)), {}},
      {"malformed XML", BuildZip(MinimalParts("<worksheet><sheetData><row>")), {}},
      {"bad shared string index",
       BuildZip(MinimalParts(SheetXml("<row><c t=\"s\"><v>3</v></c></row>"), "<sst><si><t>x</t></si></sst>")),
       {}},
      {"bad cell reference", BuildZip(MinimalParts(SheetXml("<row><c r=\"1A\"><v>1</v></c></row>"))), {}},
      {"part past the size limit", BuildZip(MinimalParts(SheetXml("<row><c><v>1</v></c></row>" + big))),
       tight},
      {"too many entries", BuildZip({{"a", ""}, {"b", ""}, {"c", ""}, {"d", ""}, {"e", ""}, {"f", ""}}),
       tight},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The bytes belong to `cases`, which outlives the workbook opened in each round.
    auto wb = Workbook::Open(c.bytes, c.limits);
    // Opening does not read any rows, so damage inside a sheet or a bad string index may come to
    // light only in the pass below. An error at either point will do.
    if (!wb.ok()) continue;  // refused when opening
    ASSERT_GT((*wb)->SheetCount(), 0u);
    // The callback never stops the pass, so the reader must get as far as the damage and report
    // it.
    base::Status st = (*wb)->Sheet(0).ForEachRow([](const Row&) { return true; });
    EXPECT_FALSE(st.ok());
  }
}

}  // namespace
}  // namespace xlsx
