#include "export/draws.h"

#include <cstdio>

#include "export/sheet_writer.h"
#include "store/export_rows.h"
#include "store/history.h"

namespace exporting {
namespace {

const std::vector<double> kDrawWidths = {20, 6, 10, 22, 50, 40, 24, 12, 14, 50, 16};
const std::vector<double> kSettingsWidths = {8, 20, 10, 18, 18, 30, 68};

std::string TimeText(const store::DateTime& t) {
  const auto p = t.Local();
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day, p.hour, p.minute,
                p.second);
  return buf;
}

// "张三(44010012345)、李四(44010012346)".
std::string PeopleText(const std::vector<store::Inspactor>& people) {
  std::string out;
  for (const auto& p : people) {
    if (!out.empty()) out += "、";
    out += p.Name;
    if (!p.Number.empty()) out += "(" + p.Number + ")";
  }
  return out;
}

base::Status AddDrawRows(SheetWriter& out, const store::InspactHis& his) {
  const std::string when = TimeText(his.InspactTime);
  if (!his.Groups) return base::Status::Ok();
  for (size_t g = 0; g < his.Groups->size(); ++g) {
    const store::InspactGroup& group = (*his.Groups)[g];
    const std::string number = std::to_string(g + 1);
    const std::string people = group.Inspactors ? PeopleText(*group.Inspactors) : std::string();
    if (!group.Merchants || group.Merchants->empty()) {
      // A group whose entities all left the register still shows who inspects.
      if (auto st = out.AddRow({when, number, group.Leader.Name, group.Leader.Number, people}); !st.ok())
        return st;
      continue;
    }
    for (const store::Merchant& m : *group.Merchants) {
      auto st = out.AddRow({when, number, group.Leader.Name, group.Leader.Number, people, m.Name, m.Number,
                            m.LegalPerson, m.Area, m.Address, m.Phone});
      if (!st.ok()) return st;
    }
  }
  return base::Status::Ok();
}

base::Status AddSettingsRow(SheetWriter& out, const store::InspactHis& his) {
  return out.AddRow({std::to_string(his.ID), TimeText(his.InspactTime), std::to_string(his.GroupCount),
                     std::to_string(his.GpInspactorCount), std::to_string(his.GpMerchantCount), his.DocName,
                     his.ProofHash});
}

// Writes the draws `ids` (loaded one at a time) and publishes the book as `stem`.
base::Result<std::string> WriteDraws(const std::vector<uint64_t>& ids, const std::string& stem) {
  return WriteWorkbook(stem, [&](SheetWriter& out) {
    // Constant-memory mode writes the sheets in order: the results first,
    // then the settings, one short row per draw kept from the first pass.
    std::vector<store::InspactHis> settings;
    settings.reserve(ids.size());
    base::Status st = out.AddSheet("抽查结果", DrawHeader(), kDrawWidths);
    for (size_t i = 0; st.ok() && i < ids.size(); ++i) {
      auto his = store::LoadHis(ids[i]);
      if (!his.ok()) return base::Status(his.failure());
      st = AddDrawRows(out, *his);
      his->Groups.reset();
      settings.push_back(std::move(*his));
    }
    if (st.ok()) st = out.AddSheet("抽取设置", DrawSettingsHeader(), kSettingsWidths);
    for (size_t i = 0; st.ok() && i < settings.size(); ++i) st = AddSettingsRow(out, settings[i]);
    return st;
  });
}

}  // namespace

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
                                             "联系电话"};
  return h;
}

const std::vector<std::string>& DrawSettingsHeader() {
  static const std::vector<std::string> h = {
      "ID", "抽查时间", "分组数量", "每组检查人员数量", "每组抽检单位数量", "文件名", "记录指纹"};
  return h;
}

base::Result<std::string> ExportDraw(uint64_t id) {
  // Loaded once here so that a missing draw is told apart before any file is made.
  auto his = store::LoadHis(id);
  if (!his.ok()) return his.failure();
  return WriteDraws({id}, "抽查结果");
}

base::Result<std::string> ExportDraws(const std::string& fromDay, const std::string& toDay) {
  auto ids = store::HisIdsBetween(fromDay, toDay);
  if (!ids.ok()) return ids.failure();
  return WriteDraws(*ids, "抽查结果_" + fromDay + "_" + toDay);
}

}  // namespace exporting
