/*
 * Turns stored draws into a workbook of three sheets. Both exports hand a list of draw ids to
 * WriteDraws, which loads one draw at a time, writes its result rows and keeps only what the
 * settings and recusal sheets still need. The header functions and the row builders agree by
 * position alone, so a column that is moved in one must be moved in the other. An error comes back
 * as a base::Status from a row, and the first one stops the loops.
 */
#include "export/draws.h"

#include <cstdio>

#include "export/sheet_writer.h"
#include "store/export_rows.h"
#include "store/history.h"

namespace exporting {
namespace {

// One width for each column of DrawHeader, in its order; the last three belong to the columns that
// the inspectors fill in.
const std::vector<double> kDrawWidths = {20, 6, 10, 22, 50, 40, 24, 12, 14, 50, 16, 30, 12, 40};
const std::vector<double> kSettingsWidths = {8, 20, 10, 18, 18, 30, 68, 14, 16, 24, 24, 24};
const std::vector<double> kRecusalWidths = {8, 20, 6, 12, 20, 24, 30, 20, 20, 24};

// Local time with zero-padded parts, such as "2026-12-15 08:05:09", so the texts also sort by
// time. That is 19 characters, well inside the buffer.
std::string TimeText(const base::DateTime& t) {
  const auto p = t.Local();
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day, p.hour, p.minute,
                p.second);
  return buf;
}

// After the name of a member that has left its register since the draw
// (deleted, or replaced by an import): the row still shows who was drawn.
template <class R>
std::string Gone(const R& r) {
  // A template because inspectors and entities are different types that both carry DeletedAt.
  // Returns an empty text for a present member, so callers can append it without a check.
  return r.DeletedAt ? "（已删除）" : "";
}

// "张三(44010012345)、李四(44010012346)（已删除）".
std::string PeopleText(const std::vector<store::Inspector>& people) {
  std::string out;
  for (const auto& p : people) {
    // The separator goes in front of each person but the first, so none is left over at the end.
    // An empty list gives an empty text.
    if (!out.empty()) out += "、";
    out += p.Name;
    // A person without a number gets no empty brackets.
    if (!p.Number.empty()) out += "(" + p.Number + ")";
    out += Gone(p);
  }
  return out;
}

// Appends the rows of one draw to the open results sheet: one per entity, with the group's cells
// repeated in each, so that a row can be read or filtered by itself. Two groups of three entities
// give six rows.
base::Status AddDrawRows(SheetWriter& out, const store::DrawRecord& his) {
  const std::string when = TimeText(his.DrawTime);
  // A draw without group data adds no row and is not an error.
  if (!his.Groups) return base::Status::Ok();
  for (size_t g = 0; g < his.Groups->size(); ++g) {
    const store::DrawGroup& group = (*his.Groups)[g];
    // The group number is the position in the stored list counted from 1, so the order of Groups
    // must be kept.
    const std::string number = std::to_string(g + 1);
    const std::string people = group.Inspectors ? PeopleText(*group.Inspectors) : std::string();
    const std::string leader = group.Leader.Name + Gone(group.Leader);
    // Covers both an absent list and an empty one. The loop below would write nothing for such a
    // group, and its inspectors would be lost from the sheet.
    if (!group.Merchants || group.Merchants->empty()) {
      // A group drawn without entities still shows who inspects.
      if (auto st = out.AddRow({when, number, leader, group.Leader.Number, people}); !st.ok()) return st;
      continue;
    }
    for (const store::Merchant& m : *group.Merchants) {
      // Eleven cells in the order of DrawHeader; its three further columns get no cell and stay
      // empty. Joined texts such as m.Name + Gone(m) are temporaries that last until this
      // statement ends, so views of them are valid during the call only.
      auto st = out.AddRow({when, number, leader, group.Leader.Number, people, m.Name + Gone(m), m.Number,
                            m.LegalPerson, m.Area, m.Address, m.Phone});
      if (!st.ok()) return st;
    }
  }
  return base::Status::Ok();
}

// "甲区、乙区", or "不限" for a scope that limits nothing.
std::string ScopeText(const std::vector<std::string>& values) {
  // An empty list means that the draw was not limited, which a blank cell would not show.
  if (values.empty()) return "不限";
  std::string out;
  for (const auto& v : values) out += (out.empty() ? "" : "、") + v;
  return out;
}

// "按数量", or "按比例：A类 3%（40户中抽2户）、…、未分类 3%（…）".
std::string ModeText(const store::DrawTerms& t) {
  // Without ratios the class list is not looked at.
  if (!t.byRatio) return "按数量";
  std::string out = "按比例：";
  for (size_t i = 0; i < t.classes.size(); ++i) {
    const auto& c = t.classes[i];
    // The counts are printed as recorded, not worked out again from the ratio. Class "A" with
    // ratio "3", pool 40 and draw 2 gives "A类 3%（40户中抽2户）"; an empty class name is shown as 未分类.
    out += (i ? "、" : "") + (c.cls.empty() ? std::string("未分类") : c.cls + "类") + " " + c.ratio + "%（" +
           std::to_string(c.pool) + "户中抽" + std::to_string(c.draw) + "户）";
  }
  return out;
}

// The first seven cells exist for every draw. The seven on rules and scope follow only when the
// terms are known, so new cells must keep to the order of DrawSettingsHeader on both sides of that
// split.
base::Status AddSettingsRow(SheetWriter& out, const store::LoadedDraw& draw) {
  const store::DrawRecord& his = draw.his;
  std::vector<std::string> row = {std::to_string(his.ID),
                                  TimeText(his.DrawTime),
                                  std::to_string(his.GroupCount),
                                  std::to_string(his.InspectorsPerGroup),
                                  std::to_string(his.GpMerchantCount),
                                  his.DocName,
                                  his.ProofHash};
  // A draw made before its rules were recorded leaves them blank.
  if (const store::DrawTerms& t = draw.terms; t.known) {
    row.insert(row.end(),
               {t.validity ? "是" : "否", std::to_string(t.restDays), ScopeText(t.areas), ScopeText(t.depts),
                ScopeText(t.categories), std::to_string(t.yearLimit), ModeText(t)});
  }
  // The cells are passed as views into `row`, which therefore has to outlive the call.
  return out.AddRow(std::vector<std::string_view>(row.begin(), row.end()));
}

// A kind other than "leader" or "merchant" falls through to the inspectors' title, so a new kind
// needs its own case here.
const char* KindTitle(const std::string& kind) {
  if (kind == "leader") return "组长";
  if (kind == "merchant") return "被抽检单位";
  return "执法人员";
}

// One row per recusal, repeating the draw's ID and time so that it can be matched with the
// settings sheet. A draw without recusals adds nothing.
base::Status AddRecusalRows(SheetWriter& out, const store::LoadedDraw& draw) {
  const store::DrawRecord& his = draw.his;
  for (const store::Recusal& r : draw.recusals) {
    // Names and numbers come from the recusal record itself, with no mark for members that have
    // since left the register.
    auto st = out.AddRow({std::to_string(his.ID), TimeText(his.DrawTime), std::to_string(r.Group),
                          KindTitle(r.Kind), r.MemberName, r.MemberNumber, r.Reason, TimeText(r.Time),
                          r.ReplacementName, r.ReplacementNumber});
    if (!st.ok()) return st;
  }
  return base::Status::Ok();
}

// Writes the draws `ids` (loaded one at a time) and publishes the book as `stem`.
base::Result<std::string> WriteDraws(const std::vector<uint64_t>& ids, const std::string& stem) {
  return WriteWorkbook(stem, [&](SheetWriter& out) {
    // Constant-memory mode writes the sheets in order: the results first,
    // then the settings and the recusals, from one short record per draw
    // kept from the first pass.
    std::vector<store::LoadedDraw> settings;
    settings.reserve(ids.size());
    base::Status st = out.AddSheet("抽查结果", DrawHeader(), kDrawWidths);
    for (size_t i = 0; st.ok() && i < ids.size(); ++i) {
      auto draw = store::LoadDraw(ids[i]);
      // The lambda returns base::Status on its other paths, so the failure is converted explicitly
      // to keep one return type.
      if (!draw.ok()) return base::Status(draw.failure());
      st = AddDrawRows(out, draw->his);
      // Done after the rows are written and before the draw is kept: the groups are the bulky
      // part, and this way only one draw's groups are held at a time, however long the span.
      draw->his.Groups.reset();
      settings.push_back(std::move(*draw));
    }
    // Each step from here runs only while `st` is ok, so a failed row skips the remaining sheets
    // and its error is what the lambda returns.
    if (st.ok()) st = out.AddSheet("抽取设置", DrawSettingsHeader(), kSettingsWidths);
    for (size_t i = 0; st.ok() && i < settings.size(); ++i) st = AddSettingsRow(out, settings[i]);
    if (st.ok()) st = out.AddSheet("回避记录", DrawRecusalHeader(), kRecusalWidths);
    for (size_t i = 0; st.ok() && i < settings.size(); ++i) st = AddRecusalRows(out, settings[i]);
    return st;
  });
}

}  // namespace

// The last three titles are the constants of the header, so the export and a reader of the
// filled-in sheet can share one spelling.
const std::vector<std::string>& DrawHeader() {
  static const std::vector<std::string> h = {"抽查时间",
                                             "组号",
                                             "组长",
                                             "组长执法证号",
                                             "执法人员",
                                             "企业名称",
                                             "统一社会信用代码/组织机构代码",
                                             "法人姓名",
                                             "所属地区",
                                             "具体地址",
                                             "联系电话",
                                             kResultKindColumn,
                                             kCheckedOnColumn,
                                             kNoteColumn};
  return h;
}

const std::vector<std::string>& DrawSettingsHeader() {
  static const std::vector<std::string> h = {"ID",
                                             "抽查时间",
                                             "分组数量",
                                             "每组检查人员数量",
                                             "每组抽检单位数量",
                                             "文件名",
                                             "记录指纹",
                                             "证件过期不抽",
                                             "近期已抽间隔天数",
                                             "抽取范围：所属地区",
                                             "抽取范围：单位名称",
                                             "抽取范围：执法类别",
                                             "每户每年最多抽取次数",
                                             "抽取方式"};
  return h;
}

const std::vector<std::string>& DrawRecusalHeader() {
  static const std::vector<std::string> h = {"ID",       "抽查时间",    "组号",     "回避人员类别",
                                             "回避人员", "证件号码",    "回避理由", "回避时间",
                                             "替补人员", "替补证件号码"};
  return h;
}

base::Result<std::string> ExportDraw(uint64_t id) {
  // Loaded once here so that a missing draw is told apart before any file is made.
  auto his = store::LoadHis(id);
  // This load serves only as the check; WriteDraws loads the draw again together with its terms
  // and recusals.
  if (!his.ok()) return his.failure();
  return WriteDraws({id}, "抽查结果");
}

base::Result<std::string> ExportDraws(const std::string& fromDay, const std::string& toDay) {
  auto ids = store::HisIdsBetween(fromDay, toDay);
  if (!ids.ok()) return ids.failure();
  // The days become part of the stem, as in "抽查结果_2026-12-01_2026-12-15", so the text of both must
  // be fit for a file name.
  return WriteDraws(*ids, "抽查结果_" + fromDay + "_" + toDay);
}

}  // namespace exporting
