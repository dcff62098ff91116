/*
 * Turns a draw record into a finished .docx on disk. GenAssignDoc drives it: it takes the current
 * time, settles the directory, has BuildAssignDoc lay out the paragraphs in memory, and passes the
 * result to SaveUnderFreeName, which reserves a name in the directory and writes the file. The
 * record learns the name only after the write has succeeded. Nothing is shared between calls but
 * the directory itself, where the exclusive create decides who gets a name.
 */
#include "docx/result_doc.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <fmt/format.h>

#include "log/dirs.h"
#include "platform/files.h"
#include "platform/window.h"

namespace docx {

namespace {

constexpr const char* kSignatureLine = "抽取人员签字：            监督人员签字：            领导签字：";
// Counts the plain name as the first try, so the last one is "<stem>-1000<ext>".
constexpr int kMaxNameTries = 1000;

// Local() applies the offset stored in the value, so a draw made at +08:00 prints its own wall
// clock: 1553756873 gives "2019-03-28 15:07:53". Fractions of a second are dropped.
std::string TimeLine(const base::DateTime& t) {
  const base::DateTime::Parts p = t.Local();
  return fmt::format("{:04d}-{:02d}-{:02d} {:02d}:{:02d}:{:02d}", p.year, p.month, p.day, p.hour, p.minute,
                     p.second);
}

// W3CDTF in UTC for the core properties.
std::string CreatedText(const base::DateTime& t) {
  // With the offset set to 0 on a copy, Local() yields UTC: 15:07:53 at +08:00 becomes 07:07:53Z.
  base::DateTime utc = t;
  utc.offset = 0;
  const base::DateTime::Parts p = utc.Local();
  return fmt::format("{:04d}-{:02d}-{:02d}T{:02d}:{:02d}:{:02d}Z", p.year, p.month, p.day, p.hour, p.minute,
                     p.second);
}

// The k-th candidate for `name`: the name itself, then "<stem>-k<ext>".
std::string Candidate(const std::string& name, int k) {
  if (k == 1) return name;
  // Splits at the last dot, so "taken.docx" with k = 2 gives "taken-2.docx"; a name without a dot
  // gets the number at its end.
  const size_t dot = name.rfind('.');
  const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
  const std::string ext = dot == std::string::npos ? "" : name.substr(dot);
  return stem + "-" + std::to_string(k) + ext;
}

// Writes a whole group as one run, its lines parted by breaks. `n` is the printed number, which
// the caller counts. Each member brings the break before it, so a list that is empty or absent
// leaves just its heading.
void AppendGroup(Document& doc, const store::DrawGroup& group, int n) {
  Run& run = doc.AddParagraph().AddRun();
  run.AddText(fmt::format("第{}组:", n)).AddBreak();
  run.AddText("[组长]").AddBreak().AddText(group.Leader.ToString()).AddBreak();
  run.AddText("[执法人员]");
  if (group.Inspectors) {
    for (const store::Inspector& ins : *group.Inspectors) run.AddBreak().AddText(ins.ToString());
  }
  // Two breaks: one ends the last line, the other leaves a blank line before the next heading.
  run.AddBreak().AddBreak().AddText("[被抽检单位]");
  if (group.Merchants) {
    for (const store::Merchant& mc : *group.Merchants) run.AddBreak().AddText(mc.ToString());
  }
  run.AddBreak();
}

// Any kind other than "leader" and "merchant" gets the inspector title.
const char* KindTitle(const std::string& kind) {
  if (kind == "leader") return "组长";
  if (kind == "merchant") return "被抽检单位";
  return "执法人员";
}

// "Bob" with number "C3" gives "Bob(C3)"; without a number the brackets go too.
std::string Who(const std::string& name, const std::string& number) {
  return number.empty() ? name : name + "(" + number + ")";
}

}  // namespace

std::string RecusalLine(const store::Recusal& r) {
  return fmt::format("第{}组 {} {} 回避，理由：{}；替补：{}；回避时间 {}", r.Group, KindTitle(r.Kind),
                     Who(r.MemberName, r.MemberNumber), r.Reason, Who(r.ReplacementName, r.ReplacementNumber),
                     TimeLine(r.Time));
}

// Precise to the second only, so two draws in one second ask for the same name; SaveUnderFreeName
// tells them apart.
std::string GenDocName(const base::DateTime& genTime) {
  const base::DateTime::Parts p = genTime.Local();
  const std::string stamp = fmt::format("{:04d}年{:02d}月{:02d}日{:02d}时{:02d}分{:02d}秒", p.year, p.month,
                                        p.day, p.hour, p.minute, p.second);
  return stamp + ".docx";
}

// ProofHash is printed as the record holds it; nothing is shortened here.
std::string ProofLine(const store::DrawRecord& his) {
  return "抽取凭证：抽取时间 " + TimeLine(his.DrawTime) + "，记录序号 " + std::to_string(his.ProofSeq) +
         "，记录指纹 " + his.ProofHash + "；复核：在“历史记录查询”中按“复核”核对";
}

// `t` reaches only the created property; every time shown on the page comes from the draw or its
// recusals.
Document BuildAssignDoc(const store::DrawRecord& his, const base::DateTime& t,
                        const std::vector<store::Recusal>& recusals) {
  Document doc;
  doc.properties.title = "抽检结果";
  doc.properties.creator = platform::kProductTitle;
  doc.properties.created = CreatedText(t);

  doc.AddParagraph("Title", Justification::kCenter).AddRun().AddText(platform::kProductTitle);
  doc.AddParagraph("Title", Justification::kCenter).AddRun().AddText("抽检结果");
  // Always the draw's own time; a document written after a recusal says when
  // each recusal was made on a line of its own.
  doc.AddParagraph("", Justification::kCenter).AddRun().AddText("抽取时间 ").AddText(TimeLine(his.DrawTime));
  for (const store::Recusal& r : recusals) {
    doc.AddParagraph("", Justification::kCenter).AddRun().AddText("回避时间 ").AddText(TimeLine(r.Time));
  }

  int n = 1;
  if (his.Groups) {
    for (const store::DrawGroup& group : *his.Groups) {
      // Skipped before n is raised, so the printed numbers have no gaps: of three groups with the
      // second lacking a leader, the third is printed as 2.
      if (group.Leader.ID == 0) continue;
      AppendGroup(doc, group, n++);
    }
  }
  if (!recusals.empty()) {
    doc.AddParagraph().AddRun().AddText("回避记录");
    for (const store::Recusal& r : recusals) doc.AddParagraph().AddRun().AddText(RecusalLine(r));
  }
  // The last run written is the last group's (or recusal's), or a time line's.
  doc.paragraphs.back().runs.back().AddBreak().AddBreak().AddBreak();

  doc.AddParagraph().AddRun().AddText(kSignatureLine);
  if (!his.ProofHash.empty()) doc.AddParagraph().AddRun().AddText(ProofLine(his));
  return doc;
}

base::Result<std::string> SaveUnderFreeName(const Document& doc, const std::string& dir,
                                            const std::string& name) {
  for (int k = 1; k <= kMaxNameTries; ++k) {
    const std::string candidate = Candidate(name, k);
    const std::string path = dir + candidate;
    // Claim the name with an empty file; Save then replaces it with the document.
    std::FILE* claim = platform::CreateExclusive(path);
    if (claim == nullptr) {
      // Only a taken name is worth another try; any other error ends the search at once and is
      // reported.
      if (errno == EEXIST) continue;
      return base::Err("create " + path + ": " + std::strerror(errno));
    }
    // The claim is the file's existence, not the open handle, so it can be closed before Save
    // renames over it.
    std::fclose(claim);
    base::Status saved = doc.Save(path);
    if (!saved.ok()) {
      std::error_code ec;
      // A failed Save leaves what was at the path, here the empty claim, so it is removed. The
      // path bytes are taken as UTF-8 because the names contain Chinese characters, and the
      // error_code form keeps a failed removal from throwing and hiding the Save error.
      std::filesystem::remove(std::filesystem::path(std::u8string(path.begin(), path.end())), ec);
      return base::Err(saved.error());
    }
    return candidate;
  }
  return base::Err("no free name for " + dir + name);
}

base::Status GenAssignDoc(store::DrawRecord& his, const std::vector<store::Recusal>& recusals) {
  // Read once, so the created property and the file name show the same moment.
  const base::DateTime t = base::DateTime::Now();
  std::string dir = logging::CheckOrCreatePath(kDocDir) ? kDocDir : "./";
  // SaveUnderFreeName joins directory and name without adding anything, so "doc" must become
  // "doc/"; "./" stays as it is.
  if (dir.back() != '/' && dir.back() != '\\') dir += '/';
  his.DocPath = dir;
  // Until the file is written the record names none: the base name may be
  // another draw's file of the same second.
  his.DocName.clear();

  const Document doc = BuildAssignDoc(his, t, recusals);
  auto used = SaveUnderFreeName(doc, his.DocPath, GenDocName(t));
  if (!used.ok()) return used.failure();
  his.DocName = *used;
  return base::Status::Ok();
}

}  // namespace docx
