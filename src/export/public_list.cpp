/*
 * Writes one sheet with the entities that have a result, for one draw or for a span of days. Both
 * exports go through WriteLists, which first reads the settings and then the results of all draws
 * into memory, and only then starts the workbook.
 */
#include "export/public_list.h"

#include "export/sheet_writer.h"
#include "store/export_rows.h"
#include "store/results.h"
#include "store/settings.h"

namespace exporting {
namespace {

const std::vector<double> kWidths = {6, 40, 24, 30, 12, 40, 30, 14, 36, 68};

base::Result<std::string> WriteLists(const std::vector<uint64_t>& ids, const std::string& stem) {
  auto cfg = store::GetCfg();
  if (!cfg.ok()) return cfg.failure();
  // Read once, so all rows of a list name the same organisation.
  const std::string org = (*cfg)[store::kOrgName];
  // Every draw is read before the file is started: a draw that cannot be
  // read leaves no file.
  std::vector<store::DrawResults> draws;
  for (uint64_t id : ids) {
    auto loaded = store::LoadResults(id);
    if (!loaded.ok()) return loaded.failure();
    draws.push_back(std::move(*loaded));
  }
  return WriteWorkbook(stem, [&](SheetWriter& out) {
    base::Status st = out.AddSheet("公示表", PublicListHeader(), kWidths);
    // Runs on across the draws and counts only rows that are written: three entities of which one
    // has no result, then a draw with one result, are numbered 1, 2 and 3.
    int64_t number = 0;
    for (const store::DrawResults& d : draws) {
      for (const store::EntityResult& r : d.rows) {
        // Stops at the first failed row, and before any row if the sheet could not be added.
        if (!st.ok()) return st;
        if (r.Kind.empty()) continue;
        const std::string seq = std::to_string(++number);
        // In the order of PublicListHeader. The two Kind fields differ: the task's is the type of
        // inspection, the row's is the result.
        st = out.AddRow({seq, r.Name, r.Number, d.task.Name, d.task.Kind, d.task.Items, org, d.task.EndDate,
                         r.Kind, d.task.ProofHash});
      }
    }
    return st;
  });
}

}  // namespace

const std::vector<std::string>& PublicListHeader() {
  static const std::vector<std::string> h = {"序号",     "企业名称",    "统一社会信用代码", "抽查任务名称",
                                             "抽查类型", "抽查事项",    "检查实施机关",     "检查完成日期",
                                             "检查结果", "抽取记录指纹"};
  return h;
}

base::Result<std::string> ExportPublicList(uint64_t id) {
  // With the id in the stem, lists of different draws made in the same second do not compete for a
  // name.
  return WriteLists({id}, "公示表_" + std::to_string(id));
}

base::Result<std::string> ExportPublicLists(const std::string& fromDay, const std::string& toDay) {
  auto ids = store::HisIdsBetween(fromDay, toDay);
  if (!ids.ok()) return ids.failure();
  return WriteLists(*ids, "公示表_" + fromDay + "_" + toDay);
}

}  // namespace exporting
