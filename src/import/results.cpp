/*
 * Reads a workbook of filled-in check results and stores them for one draw. The draw's entities
 * and the known result kinds are loaded first, then the sheet is streamed once: rows up to the
 * header settle the columns, and later rows are matched to an entity and checked. Accepted rows
 * gather as changes and faulty ones as refusals. The changes go to the store in one call, and only
 * if no row was refused, so the user can correct the sheet and upload it whole again.
 */
#include "import/results.h"

#include <cstdio>
#include <algorithm>
#include <iterator>
#include <map>
#include <optional>
#include <set>

#include "base/identity_text.h"
#include "base/strings.h"
#include "base/work_days.h"
#include "export/draws.h"
#include "store/results.h"

namespace import {
namespace {

constexpr const char* kSheetName = "抽查结果";
constexpr const char* kGoneMark = "（已删除）";
// The rows searched for the header: a title row or two may stand above it.
constexpr int64_t kHeaderRows = 10;

// A column the header lacks stays nullopt. Only the number and kind columns are required for a row
// to count as the header.
struct Columns {
  std::optional<uint32_t> drawTime, name, number, kind, checkedOn, note;
};

// A missing column reads the same as an empty cell, so callers need no separate check for optional
// columns.
std::string Cell(const xlsx::Row& row, const std::optional<uint32_t>& col) {
  if (!col) return {};
  return std::string(base::TrimSpace(row.Text(*col)));
}

// The columns of a header row; the number column also under its short names.
Columns ReadHeader(const xlsx::Row& row) {
  Columns c;
  for (const xlsx::Cell& cell : row.cells) {
    const std::string_view t = base::TrimSpace(cell.text);
    if (t == "抽查时间") c.drawTime = cell.col;
    if (t == "企业名称" || t == "单位名称") c.name = cell.col;
    // The long name is matched as a prefix, so a heading with something appended, such as
    // 统一社会信用代码（必填）, is still found.
    if (t.rfind("统一社会信用代码", 0) == 0 || t == "组织机构代码") c.number = cell.col;
    if (t == exporting::kResultKindColumn) c.kind = cell.col;
    if (t == exporting::kCheckedOnColumn) c.checkedOn = cell.col;
    if (t == exporting::kNoteColumn) c.note = cell.col;
  }
  return c;
}

// Local time as "2026-03-05 09:30:00". ImportResults compares this text with the draw time cell
// and cuts the day from its first 10 characters, so the layout must stay as it is.
std::string DrawTimeText(const base::DateTime& t) {
  const auto p = t.Local();
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day, p.hour, p.minute,
                p.second);
  return buf;
}

// A date cell reads as yyyy-MM-dd; a date typed as text in one of the usual
// forms, or a serial day number left in a General cell, is read too.
std::optional<std::string> CheckDate(const std::string& text) {
  if (auto d = base::ParseDateText(text)) return base::IsoDateText(*d);
  // Exactly five digits are taken as a serial day, so std::stod cannot fail here; shorter or
  // longer numbers are left unread.
  if (text.size() == 5 && text.find_first_not_of("0123456789") == std::string::npos) {
    if (auto d = base::DateOfSerialDay(std::stod(text), false)) return base::IsoDateText(*d);
  }
  return std::nullopt;
}

// Falls back to the first sheet when none has the expected name. The book must have at least one
// sheet and outlive the returned reference.
const xlsx::Worksheet& ResultsSheet(const xlsx::Workbook& book) {
  for (size_t i = 0; i < book.SheetCount(); ++i)
    if (book.Sheet(i).name() == kSheetName) return book.Sheet(i);
  return book.Sheet(0);
}

std::string RowText(int64_t number) { return "第" + std::to_string(number) + "行："; }

}  // namespace

base::Result<ResultsOutcome> ImportResults(uint64_t hisId, const xlsx::Workbook& book) {
  auto draw = store::LoadResults(hisId);
  if (!draw.ok()) return draw.failure();
  auto kindList = store::ListResultKinds();
  if (!kindList.ok()) return kindList.failure();
  std::set<std::string> kinds;
  for (const auto& k : *kindList) kinds.insert(k.Name);
  // The draw's entities by the keys of their code and name (base::IdentityKey:
  // spaces, full-width forms and case do not tell two apart).
  std::multimap<std::string, const store::EntityResult*> byNumber, byName;
  for (const auto& r : draw->rows) {
    // An entity without a code is left out of byNumber and can be found only by name.
    if (std::string key = base::IdentityKey(r.Number); !key.empty()) byNumber.emplace(std::move(key), &r);
    byName.emplace(base::IdentityKey(r.Name), &r);
  }
  const std::string drawTime = DrawTimeText(draw->task.DrawTime);
  const std::string drawDay = drawTime.substr(0, 10);

  ResultsOutcome out;
  if (book.SheetCount() == 0) {
    out.missingHeader = exporting::kResultKindColumn;
    return out;
  }
  const xlsx::Worksheet& sheet = ResultsSheet(book);
  std::optional<Columns> cols;
  std::vector<store::ResultChange> changes;
  std::map<uint64_t, int64_t> seen;  // entity -> the row that set it
  size_t refused = 0;
  // Every refusal is counted, but only the first kMaxRefusals are spelled out; the rest are summed
  // up in one closing line.
  auto refuse = [&](int64_t row, const std::string& why) {
    if (++refused <= kMaxRefusals) out.refusals.push_back(RowText(row) + why);
  };
  auto st = sheet.ForEachRow([&](const xlsx::Row& row) {
    if (!cols) {
      Columns c = ReadHeader(row);
      if (c.number && c.kind) {
        cols = c;
      }
      return row.number < kHeaderRows;
    }
    const std::string number = Cell(row, cols->number);
    std::string name = Cell(row, cols->name);
    // Lengths are in bytes. The mark is removed so that a name such as 某公司（已删除） is compared as
    // 某公司.
    if (name.size() >= std::string(kGoneMark).size() &&
        name.compare(name.size() - std::string(kGoneMark).size(), std::string::npos, kGoneMark) == 0) {
      name.resize(name.size() - std::string(kGoneMark).size());
    }
    const std::string kind = Cell(row, cols->kind);
    const std::string date = Cell(row, cols->checkedOn);
    const std::string note = Cell(row, cols->note);
    if (number.empty() && name.empty()) return true;                // a group drawn without entities
    if (kind.empty() && date.empty() && note.empty()) return true;  // nothing filled in
    ++out.rows;
    const std::string when = Cell(row, cols->drawTime);
    // The cell must equal the full draw time or be a 10-character date of the same day. For a draw
    // at 2026-03-05 09:30:00, "2026-03-05" passes and "2026-03-05 09:31:00" is refused. An empty
    // cell is not checked.
    if (!when.empty() && when != drawTime) {
      const auto day = base::ParseDateText(when.substr(0, std::min<size_t>(when.size(), 10)));
      if (when.size() != 10 || !day || base::IsoDateText(*day) != drawDay) {
        refuse(row.number, "抽查时间“" + when + "”不是本次抽取（" + drawTime + "）");
        return true;
      }
    }
    // By the code (one renamed since the draw is still itself); when two of
    // the draw share it, by the name among them; without a code, by the name.
    const store::EntityResult* found = nullptr;
    const std::string numberKey = base::IdentityKey(number);
    const std::string nameKey = base::IdentityKey(name);
    if (!numberKey.empty()) {
      auto [it, end] = byNumber.equal_range(numberKey);
      // A code held by a single entity decides alone, whatever name the row gives.
      if (it != end && std::next(it) == end) found = it->second;
      for (; it != end && !found; ++it)
        if (base::IdentityKey(it->second->Name) == nameKey) found = it->second;
    }
    // The name is tried only when the row has no code. A code that is not in the draw is refused
    // even if the name would match.
    if (numberKey.empty() && !nameKey.empty()) {
      auto it = byName.find(nameKey);
      if (it != byName.end()) found = it->second;
    }
    if (!found) {
      refuse(row.number, "单位“" + name + "”（" + number + "）不在本次抽取中");
      return true;
    }
    if (auto earlier = seen.find(found->MerchantID); earlier != seen.end()) {
      refuse(row.number, "与第" + std::to_string(earlier->second) + "行是同一单位");
      return true;
    }
    // Recorded before the remaining checks, so a second row for the same entity is refused even
    // when this one fails below.
    seen.emplace(found->MerchantID, row.number);
    // Reached when a date or note was filled in without a result; wholly unfilled rows were passed
    // over earlier.
    if (kind.empty()) {
      refuse(row.number, "请填写检查结果");
      return true;
    }
    // Kinds must match exactly after trimming; the looser identity key is used only for codes and
    // names.
    if (!kinds.count(kind)) {
      refuse(row.number, "检查结果“" + kind + "”不在结果类型中（可在检查结果页添加）");
      return true;
    }
    std::optional<std::string> checkedOn;
    if (!date.empty()) {
      checkedOn = CheckDate(date);
      if (!checkedOn) {
        refuse(row.number, "检查日期“" + date + "”无法识别，请写成 2026-03-05 的形式");
        return true;
      }
    }
    store::ResultChange c;
    c.merchantId = found->MerchantID;
    c.kind = kind;
    c.checkedOn = checkedOn;
    // An empty note cell leaves the field unset instead of passing an empty string.
    if (!note.empty()) c.note = note;
    changes.push_back(std::move(c));
    return true;
  });
  // A sheet that cannot be read is reported as invalid input, whereas store failures are passed on
  // as they are.
  if (!st.ok()) return base::Err(st.error(), base::ErrorKind::kInvalidInput);
  if (!cols) {
    out.missingHeader = exporting::kResultKindColumn;
    return out;
  }
  if (refused > kMaxRefusals)
    out.refusals.push_back("另有" + std::to_string(refused - kMaxRefusals) + "行被拒绝");
  // A single refused row keeps the whole upload out of the store; the outcome then carries only
  // the row count and the refusals.
  if (refused > 0) return out;
  auto set = store::SetResults(hisId, changes);
  if (!set.ok()) return set.failure();
  out.set = *set;
  return out;
}

}  // namespace import
