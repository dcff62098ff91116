/*
 * Opens a workbook from its bytes by following the package's relationships: root to workbook part,
 * then on to worksheets, styles and shared strings. Open checks that the worksheet parts exist and
 * reads the date styles at once, but only records the name of the shared strings part, which
 * SharedStringsPart::Get parses on first use. The worksheets hold plain pointers to the package,
 * strings and date styles that the Workbook owns, so they must not outlive it.
 */
#include "xlsx/workbook.h"

#include <cstdlib>
#include <map>

#include "xlsx/xml_stream.h"

namespace xlsx {
namespace {

// Relationship types are compared by their ending, because the transitional and strict forms of
// the format use different URI prefixes.
constexpr std::string_view kOfficeDocument = "/officeDocument";
constexpr std::string_view kWorksheet = "/worksheet";
constexpr std::string_view kSharedStrings = "/sharedStrings";
constexpr std::string_view kStyles = "/styles";

bool EndsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// The directory part of a part name, with its trailing slash ("xl/").
std::string DirOf(const std::string& part) {
  size_t slash = part.rfind('/');
  return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

// Resolves a relationship target against the directory of its source part.
std::string Resolve(const std::string& baseDir, const std::string& target) {
  // A leading slash means the package root: from "xl/", "/xl/a.xml" and "a.xml" both give
  // "xl/a.xml".
  std::string path = !target.empty() && target[0] == '/' ? target.substr(1) : baseDir + target;
  std::vector<std::string> segs;
  size_t pos = 0;
  while (pos <= path.size()) {
    size_t next = path.find('/', pos);
    if (next == std::string::npos) next = path.size();
    std::string seg = path.substr(pos, next - pos);
    if (seg == "..") {
      // A ".." above the root is dropped, so the result stays a name within the package.
      if (!segs.empty()) segs.pop_back();
    } else if (!seg.empty() && seg != ".") {
      segs.push_back(seg);
    }
    pos = next + 1;
  }
  std::string out;
  for (const auto& s : segs) out += (out.empty() ? "" : "/") + s;
  return out;
}

struct Relationship {
  std::string type;
  std::string target;
};

class RelsHandler : public XmlHandler {
 public:
  std::map<std::string, Relationship> rels;
  void Start(std::string_view local, const char** attrs) override {
    if (local != "Relationship") return;
    const char* id = Attr(attrs, "Id");
    const char* type = Attr(attrs, "Type");
    const char* target = Attr(attrs, "Target");
    const char* mode = Attr(attrs, "TargetMode");
    // External targets lie outside the package and cannot be read as parts.
    if (!id || !target || (mode && std::string_view(mode) == "External")) return;
    // A relationship without a type is kept with an empty one, which matches none of the suffixes.
    rels[id] = Relationship{type ? type : "", target};
  }
  void End(std::string_view) override {}
};

class SheetsHandler : public XmlHandler {
 public:
  struct Entry {
    std::string name, relId;
  };
  std::vector<Entry> sheets;
  bool date1904 = false;
  void Start(std::string_view local, const char** attrs) override {
    if (local == "workbookPr") {
      const char* v = Attr(attrs, "date1904");
      date1904 = v && (std::string_view(v) == "1" || std::string_view(v) == "true");
      return;
    }
    if (local != "sheet") return;
    const char* name = Attr(attrs, "name");
    const char* id = Attr(attrs, "id");
    if (!id) {
      failure = base::Err("sheet without relationship id in the workbook");
      return;
    }
    sheets.push_back({name ? name : "", id});
  }
  void End(std::string_view) override {}
};

// <sst><si> holds either <t> or runs <r><t>; phonetic runs <rPh> are skipped.
class SharedStringsHandler : public XmlHandler {
 public:
  // `partBytes`: the stated size of the part, a bound for the text it holds.
  SharedStringsHandler(SharedStrings& out, uint64_t partBytes) : out_(out), partBytes_(partBytes) {}
  void Start(std::string_view local, const char** attrs) override {
    if (local == "sst") {
      // Each <si/> takes at least 5 bytes, which bounds a wrong uniqueCount.
      uint64_t count = 0;
      if (const char* n = Attr(attrs, "uniqueCount")) count = std::strtoull(n, nullptr, 10);
      // A part of 100 bytes that claims a million strings reserves room for 20.
      if (count > partBytes_ / 5) count = partBytes_ / 5;
      // Caps the text reserved up front at 512 MiB, however large the stated size is.
      constexpr uint64_t kMaxReserve = 512ull << 20;
      out_.Reserve(static_cast<size_t>(partBytes_ < kMaxReserve ? partBytes_ : kMaxReserve),
                   static_cast<size_t>(count));
    } else if (local == "si") {
      inSi_ = true;
      // Cleared per <si> and not per <t>, so the texts of several runs join into one string.
      cur_.clear();
    } else if (local == "rPh") {
      ++inPhonetic_;
    } else if (local == "t" && inSi_ && inPhonetic_ == 0) {
      inT_ = true;
    }
  }
  void End(std::string_view local) override {
    if (local == "si") {
      // Added even when empty, because cells refer to shared strings by position and a skipped
      // entry would shift those after it.
      if (!out_.Add(cur_)) failure = base::Err("shared strings too large");
      inSi_ = false;
    } else if (local == "rPh") {
      --inPhonetic_;
    } else if (local == "t") {
      inT_ = false;
    }
  }
  void Text(std::string_view text) override {
    if (inT_) cur_.append(text);
  }

 private:
  SharedStrings& out_;
  uint64_t partBytes_;
  std::string cur_;
  bool inSi_ = false;
  bool inT_ = false;
  int inPhonetic_ = 0;
};

base::Result<std::map<std::string, Relationship>> ReadRels(Package& pkg, const std::string& relsPart) {
  RelsHandler h;
  // A missing relationships part means no relationships, not an error.
  if (!pkg.Has(relsPart)) return h.rels;
  auto text = pkg.ReadSmall(relsPart);
  if (!text.ok()) return base::Err(text.error());
  base::Status st = ParseText(*text, relsPart, h);
  if (!st.ok()) return base::Err(st.error());
  return h.rels;
}

// "xl/workbook.xml" -> "xl/_rels/workbook.xml.rels"
std::string RelsPartOf(const std::string& part) {
  std::string dir = DirOf(part);
  return dir + "_rels/" + part.substr(dir.size()) + ".rels";
}

}  // namespace

base::Result<const SharedStrings*> SharedStringsPart::Get() {
  if (!read_) {
    // Set before parsing, so a failed read is not repeated: later calls return the same stored
    // error. With no part name the table stays empty and the call succeeds.
    read_ = true;
    if (!part_.empty()) {
      SharedStringsHandler h(strings_, pkg_->StatedSize(part_));
      status_ = ParsePart(*pkg_, part_, h);
    }
  }
  if (!status_.ok()) return base::Err(status_.error());
  return &strings_;
}

base::Result<std::unique_ptr<Workbook>> Workbook::Open(std::string_view bytes, PackageLimits limits) {
  auto pkg = Package::Open(bytes, limits);
  if (!pkg.ok()) return base::Err(pkg.error());
  std::unique_ptr<Workbook> wb(new Workbook());
  wb->pkg_ = std::move(*pkg);
  Package& p = *wb->pkg_;
  wb->strings_ = std::make_unique<SharedStringsPart>();
  // Points at the package on the heap, whose address stays the same when the Workbook's owner
  // changes.
  wb->strings_->pkg_ = &p;

  // The workbook part: the package's officeDocument relationship, else the usual name.
  std::string wbPart = "xl/workbook.xml";
  auto rootRels = ReadRels(p, "_rels/.rels");
  if (!rootRels.ok()) return base::Err(rootRels.error());
  for (const auto& [id, rel] : *rootRels) {
    // Without a match the usual name stands; with several, the last in order of Id wins.
    if (EndsWith(rel.type, kOfficeDocument)) wbPart = Resolve("", rel.target);
  }
  if (!p.Has(wbPart)) return base::Err("no workbook part in the package");

  auto wbText = p.ReadSmall(wbPart);
  if (!wbText.ok()) return base::Err(wbText.error());
  SheetsHandler sheets;
  base::Status st = ParseText(*wbText, wbPart, sheets);
  if (!st.ok()) return base::Err(st.error());
  auto rels = ReadRels(p, RelsPartOf(wbPart));
  if (!rels.ok()) return base::Err(rels.error());

  const std::string dir = DirOf(wbPart);
  for (const auto& s : sheets.sheets) {
    auto it = rels->find(s.relId);
    // Chart sheets and dialog sheets are not worksheets; skip them.
    if (it == rels->end() || !EndsWith(it->second.type, kWorksheet)) continue;
    Worksheet ws;
    ws.pkg_ = &p;
    ws.strings_ = wb->strings_.get();
    // Still empty here; the styles loop below fills it in place, and every worksheet sees the
    // result through this pointer.
    ws.dates_ = &wb->dates_;
    ws.date1904_ = sheets.date1904;
    ws.name_ = s.name;
    ws.part_ = Resolve(dir, it->second.target);
    if (!p.Has(ws.part_)) return base::Err("missing worksheet part " + ws.part_);
    // Skipped sheets take no slot, so sheet indexes count worksheets only.
    wb->sheets_.push_back(std::move(ws));
  }

  for (const auto& [id, rel] : *rels) {
    if (!EndsWith(rel.type, kStyles)) continue;
    // A workbook without styles shows every number as it is.
    std::string part = Resolve(dir, rel.target);
    // Unlike a missing worksheet or shared strings part, a missing styles part does not fail the
    // open.
    if (!p.Has(part)) break;
    auto dates = ReadDateStyles(p, part);
    if (!dates.ok()) return base::Err(dates.error());
    wb->dates_ = std::move(*dates);
    break;
  }

  for (const auto& [id, rel] : *rels) {
    if (!EndsWith(rel.type, kSharedStrings)) continue;
    std::string part = Resolve(dir, rel.target);
    // Cells hold only indexes into this part, so without it their texts would be lost.
    if (!p.Has(part)) return base::Err("missing shared strings part " + part);
    // Nothing is parsed yet: damage inside this part surfaces from Get(), not from Open.
    wb->strings_->part_ = part;
    break;
  }
  return wb;
}

}  // namespace xlsx
