/*
 * Decides which cell styles show a number as a date. ReadDateStyles parses the styles part through
 * StylesHandler, which gathers the workbook's own format codes by id and the format id of each
 * cell style in order. Each id is then judged by its code through IsDateFormatCode, or by
 * IsDateFormatId when the workbook defines no code for it.
 */
#include "xlsx/styles.h"

#include <cstdlib>
#include <map>

#include "xlsx/xml_stream.h"

namespace xlsx {
namespace {

// Lower-cases an ASCII letter.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Needs `at` no greater than s.size(), since the subtraction is unsigned, and `word` in lower
// case, since only `s` is folded.
bool StartsNoCase(std::string_view s, size_t at, std::string_view word) {
  if (s.size() - at < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    if (Lower(s[at + i]) != word[i]) return false;
  }
  return true;
}

// <numFmts><numFmt numFmtId= formatCode=/></numFmts> and <cellXfs><xf numFmtId=/>...
// (<cellStyleXfs> holds <xf> too; only those of <cellXfs> are cell styles).
class StylesHandler : public XmlHandler {
 public:
  std::map<int, std::string> codes;
  std::vector<int> xfFormats;
  void Start(std::string_view local, const char** attrs) override {
    if (local == "numFmt") {
      const char* id = Attr(attrs, "numFmtId");
      const char* code = Attr(attrs, "formatCode");
      if (id && code) codes[std::atoi(id)] = code;
    } else if (local == "cellXfs") {
      inCellXfs_ = true;
    } else if (local == "xf" && inCellXfs_) {
      const char* id = Attr(attrs, "numFmtId");
      // An xf without an id still takes a slot, as format 0, so that positions keep matching the
      // cells' style numbers.
      xfFormats.push_back(id ? std::atoi(id) : 0);
    }
  }
  void End(std::string_view local) override {
    if (local == "cellXfs") inCellXfs_ = false;
  }

 private:
  bool inCellXfs_ = false;
};

}  // namespace

bool IsDateFormatId(int id) {
  return (id >= 14 && id <= 22) || (id >= 45 && id <= 47) || (id >= 27 && id <= 31) || id == 36 ||
         (id >= 50 && id <= 54) || id == 57 || id == 58;
}

bool IsDateFormatCode(std::string_view code) {
  // The date and time letters in order, one per run ("yyyy" is one y).
  std::string tokens;
  bool chinese = false;  // an unquoted 年, 月 or 日
  for (size_t i = 0; i < code.size();) {
    const char c = code[i];
    if (c == '"') {
      const size_t close = code.find('"', i + 1);
      i = close == std::string_view::npos ? code.size() : close + 1;
    } else if (c == '\\' || c == '_' || c == '*') {
      i += 2;  // an escaped character, the width of one, a fill character
    } else if (c == '[') {
      const size_t close = code.find(']', i + 1);
      const std::string_view inside =
          code.substr(i + 1, (close == std::string_view::npos ? code.size() : close) - i - 1);
      // [h], [mm], [ss]: elapsed time; anything else ([Red], [$-804], [DBNum1]) shows no date.
      const char first = inside.empty() ? '\0' : Lower(inside[0]);
      // Only a bracket made of one repeated letter counts: "[mm]" adds an m, while "[Magenta]"
      // starts with m but adds nothing.
      bool same = true;
      for (char ch : inside) same = same && Lower(ch) == first;
      if (same && (first == 'h' || first == 'm' || first == 's')) tokens += first;
      i = close == std::string_view::npos ? code.size() : close + 1;
    } else if (StartsNoCase(code, i, "am/pm")) {
      // Skipped whole, or the m of "am/pm" would count as a month.
      i += 5;
    } else if (StartsNoCase(code, i, "a/p")) {
      i += 3;
    } else if (code.substr(i, 3) == "年" || code.substr(i, 3) == "月" || code.substr(i, 3) == "日") {
      chinese = true;
      i += 3;
    } else {
      const char l = Lower(c);
      if (l == 'y' || l == 'm' || l == 'd' || l == 'h' || l == 's') {
        // Only the first letter of a run adds a token, so "yyyy-mm-dd" gives "ymd" and "h:mm"
        // gives "hm".
        if (i == 0 || Lower(code[i - 1]) != l) tokens += l;
      }
      ++i;
    }
  }
  if (chinese) return true;
  for (size_t t = 0; t < tokens.size(); ++t) {
    const char l = tokens[t];
    if (l == 'y' || l == 'd') return true;
    if (l != 'm') continue;
    // In "hms" the m follows an h and in "ms" it precedes an s, so both are minutes; in "my"
    // neither holds and it is a month.
    const bool afterHour = t > 0 && tokens[t - 1] == 'h';
    const bool beforeSeconds = t + 1 < tokens.size() && tokens[t + 1] == 's';
    if (!afterHour && !beforeSeconds) return true;
  }
  return false;
}

base::Result<DateStyles> ReadDateStyles(Package& pkg, const std::string& part) {
  StylesHandler h;
  base::Status st = ParsePart(pkg, part, h);
  if (!st.ok()) return base::Err(st.error());
  DateStyles out(h.xfFormats.size());
  for (size_t i = 0; i < h.xfFormats.size(); ++i) {
    const int id = h.xfFormats[i];
    auto code = h.codes.find(id);
    // A code found in the workbook wins over the built-in meaning of the same id.
    out[i] = code != h.codes.end() ? IsDateFormatCode(code->second) : IsDateFormatId(id);
  }
  return out;
}

}  // namespace xlsx
