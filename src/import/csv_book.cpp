/*
 * Turns CSV bytes into the XML parts of a minimal workbook and zips them into a string.
 * CsvAsWorkbook settles the encoding first; ReadCsv then hands each filled field to a callback
 * that appends a cell to the sheet XML, and Pack writes the parts through libzip and reads the
 * finished archive back. MaybeCsv is a separate look at the leading bytes, which CsvAsWorkbook
 * does not call itself. No state outlives a call.
 */
#include "import/csv_book.h"

#include <zip.h>

#include <memory>
#include <utility>
#include <vector>

#include "base/strings.h"
#include "platform/text_codec.h"
#include "xlsx/cell_ref.h"

namespace import {
namespace {

// True for empty text too, so a file holding nothing but a byte order mark becomes an empty sheet.
bool IsUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    char32_t c;
    const size_t n = base::DecodeUtf8(s, i, &c);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

// `text` as XML character data; characters XML cannot hold are left out.
void AppendXmlText(std::string& out, std::string_view text) {
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    // Compared as unsigned: where char is signed, the bytes of a multi-byte UTF-8 character are
    // negative and would be dropped as control characters.
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') continue;
    switch (ch) {
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '\r':
        // An XML parser turns a literal CR into LF; only the character reference keeps it.
        out += "&#13;";
        break;
      default:
        out += ch;
    }
  }
}

// Calls `cell(row, col, text)` for every non-empty field of the CSV text and
// counts the records; quotes follow RFC 4180 (a quote inside a quoted field
// is doubled), a line ends with LF or CRLF.
template <class Cell>
void ReadCsv(std::string_view s, Cell cell) {
  uint32_t row = 0, col = 0;
  std::string field;
  bool quoted = false, inQuotes = false;
  auto endField = [&] {
    // An empty field gives no cell but still moves `col` on, so in "a,,b" the b stays in column 2.
    if (!field.empty()) cell(row, col, field);
    field.clear();
    quoted = false;
    ++col;
  };
  for (size_t i = 0; i < s.size(); ++i) {
    const char ch = s[i];
    if (inQuotes) {
      if (ch == '"') {
        // Inside quotes, "" is one quote and a single one closes: "b,""c""" gives b,"c".
        if (i + 1 < s.size() && s[i + 1] == '"') {
          field += '"';
          ++i;
        } else {
          inQuotes = false;
        }
      } else {
        field += ch;
      }
      continue;
    }
    // A quote opens a quoted field only at its start; in a"b it is kept as text.
    if (ch == '"' && field.empty() && !quoted) {
      inQuotes = quoted = true;
    } else if (ch == ',') {
      endField();
    } else if (ch == '\n' || ch == '\r') {
      endField();
      // CRLF is taken as one line end, else its LF would count as a further, empty record. A CR
      // alone also ends a record.
      if (ch == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
      ++row;
      col = 0;
    } else {
      field += ch;
    }
  }
  // The last record when no line end follows it, including a field whose quote was never closed.
  // After a final line end both tests fail and no extra record appears.
  if (!field.empty() || col > 0) endField();
}

struct SourceFree {
  void operator()(zip_source_t* s) const { zip_source_free(s); }
};
struct ZipDiscard {
  void operator()(zip_t* z) const { zip_discard(z); }
};

// The parts packed into a zip archive in memory (stored, not deflated: the
// package is read once, at once).
base::Result<std::string> Pack(const std::vector<std::pair<std::string, std::string>>& parts) {
  zip_error_t err;
  zip_error_init(&err);
  std::unique_ptr<zip_source_t, SourceFree> mem(zip_source_buffer_create(nullptr, 0, 0, &err));
  if (!mem) return base::Err("zip buffer");
  // A second reference: the opened archive takes over one and zip_close drops it, while `mem`
  // keeps the buffer alive to be read afterwards.
  zip_source_keep(mem.get());
  std::unique_ptr<zip_t, ZipDiscard> za(zip_open_from_source(mem.get(), ZIP_TRUNCATE, &err));
  if (!za) {
    // A failed open takes no reference, so the extra one is given back here.
    zip_source_free(mem.get());
    return base::Err("zip open");
  }
  for (const auto& [name, content] : parts) {
    // The 0 means libzip neither copies nor frees the data. It is read only in zip_close, so
    // `parts` must stay unchanged until then.
    zip_source_t* src = zip_source_buffer(za.get(), content.data(), content.size(), 0);
    const zip_int64_t index =
        src == nullptr ? -1 : zip_file_add(za.get(), name.c_str(), src, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      // The archive owns `src` only once the add has succeeded.
      if (src != nullptr) zip_source_free(src);
      return base::Err("zip add " + name);
    }
    zip_set_file_compression(za.get(), static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
  }
  if (zip_close(za.get()) < 0) return base::Err("zip close");
  // A successful zip_close has freed the archive, so discarding it again would be a double free;
  // after a failed one `za` still has to discard it.
  za.release();
  zip_stat_t st;
  if (zip_source_stat(mem.get(), &st) < 0 || zip_source_open(mem.get()) < 0) return base::Err("zip read");
  std::string out(static_cast<size_t>(st.size), '\0');
  const zip_int64_t n = zip_source_read(mem.get(), out.data(), out.size());
  zip_source_close(mem.get());
  if (n < 0 || static_cast<size_t>(n) != out.size()) return base::Err("zip read");
  return out;
}

}  // namespace

bool MaybeCsv(std::string_view bytes) {
  if (bytes.empty() || bytes.substr(0, 2) == "PK") return false;
  if (bytes.substr(0, 4) == std::string_view("\xD0\xCF\x11\xE0", 4)) return false;
  // UTF-16 text is turned away here as well, since its commas and Latin letters carry a zero byte.
  return bytes.substr(0, 4096).find('\0') == std::string_view::npos;
}

base::Result<std::string> CsvAsWorkbook(std::string_view bytes) {
  // Left in, the mark would become part of the first field and keep a quote there from opening it.
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  std::string decoded;
  // UTF-8 is tried first because many UTF-8 sequences also decode as GBK, into wrong characters.
  if (!IsUtf8(bytes)) {
    auto gbk = platform::GbkToUtf8(bytes);
    if (!gbk) return base::Err("the text is neither UTF-8 nor GBK", base::ErrorKind::kInvalidInput);
    decoded = std::move(*gbk);
    // `bytes` now views `decoded`, which therefore lives outside this block.
    bytes = decoded;
  }
  std::string sheet =
      "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
  sheet.reserve(bytes.size() * 2 + 256);
  int64_t openRow = -1;
  ReadCsv(bytes, [&](uint32_t row, uint32_t col, const std::string& text) {
    // A row element is opened by its first cell, so a blank record writes none yet keeps its
    // number: "a\n\nb" gives rows 1 and 3.
    if (openRow != row) {
      if (openRow >= 0) sheet += "</row>";
      sheet += "<row r=\"" + std::to_string(row + 1) + "\">";
      openRow = row;
    }
    // An inline string keeps the field as text, so 007 keeps its zeros, and needs no shared string
    // part; xml:space keeps blanks at its ends.
    sheet += "<c r=\"" + xlsx::ColumnLetter(col) + std::to_string(row + 1) +
             "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">";
    AppendXmlText(sheet, text);
    sheet += "</t></is></c>";
  });
  if (openRow >= 0) sheet += "</row>";
  sheet += "</sheetData></worksheet>";
  const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  const std::string pkgRel = "http://schemas.openxmlformats.org/package/2006/relationships";
  // A reader goes from _rels/.rels to the workbook, then by rId1 through the workbook's own
  // relationships to the sheet, so ids, targets and part names must agree. Targets are relative to
  // the folder of the part they belong to.
  return Pack({
      {"[Content_Types].xml",
       "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
       "<Default Extension=\"rels\" "
       "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
       "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
       "<Override PartName=\"/xl/workbook.xml\" "
       "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
       "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
       "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/></Types>"},
      {"_rels/.rels", "<Relationships xmlns=\"" + pkgRel + "\"><Relationship Id=\"rId1\" Type=\"" + rel +
                          "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
      {"xl/workbook.xml",
       "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" xmlns:r=\"" + rel +
           "\"><sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
      {"xl/_rels/workbook.xml.rels", "<Relationships xmlns=\"" + pkgRel +
                                         "\"><Relationship Id=\"rId1\" Type=\"" + rel +
                                         "/worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>"},
      {"xl/worksheets/sheet1.xml", std::move(sheet)},
  });
}

}  // namespace import
