#include "export/registers.h"

#include <functional>
#include <string_view>

#include "export/sheet_writer.h"
#include "store/export_rows.h"

namespace exporting {
namespace {

// Last column "组长" is read by the import's header map but not stored; it
// tells the reader of the workbook who leads.
const std::vector<double> kInspactorWidths = {6, 22, 30, 12, 6, 12, 12, 16, 14, 14, 14, 14, 6};
const std::vector<double> kMerchantWidths = {6, 16, 24, 40, 12, 50, 16};

std::vector<std::string_view> InspactorCells(const store::Inspactor& r) {
  return {r.Seq,
          r.Number,
          r.Dept,
          r.Name,
          r.Gender,
          r.StaffType,
          r.Rank,
          r.Phone,
          r.Catagory,
          r.Catagory1,
          r.EnforcementType,
          r.Validity,
          r.IsLeader ? std::string_view("是") : std::string_view()};
}

std::vector<std::string_view> MerchantCells(const store::Merchant& r) {
  return {r.Seq, r.Area, r.Number, r.Name, r.LegalPerson, r.Address, r.Phone};
}

// Writes one sheet named `sheet` through `fill` and publishes it as `stem`.
base::Result<std::string> WriteBook(const std::string& stem, const std::string& sheet,
                                    const std::vector<std::string>& header, const std::vector<double>& widths,
                                    const std::function<base::Status(SheetWriter&)>& fill) {
  return WriteWorkbook(stem, [&](SheetWriter& out) {
    base::Status st = out.AddSheet(sheet, header, widths);
    return st.ok() ? fill(out) : st;
  });
}

}  // namespace

const std::vector<std::string>& InspactorHeader() {
  static const std::vector<std::string> h = {"序号",     "执法证件编号", "单位名称", "姓名",     "性别",
                                             "编制性质", "职务",         "单位电话", "执法类别", "执法类别1",
                                             "执法类型", "有效期",       "组长"};
  return h;
}

const std::vector<std::string>& MerchantHeader() {
  static const std::vector<std::string> h = {"序号", "所属地区", "组织机构代码", "名称",
                                             "法人", "地址",     "电话"};
  return h;
}

base::Result<std::string> ExportInspactors(const store::InspectorFilter& filter) {
  return WriteBook("执法人员", "执法人员", InspactorHeader(), kInspactorWidths, [&](SheetWriter& out) {
    return store::EachInspactor(filter,
                                [&](const store::Inspactor& r) { return out.AddRow(InspactorCells(r)); });
  });
}

base::Result<std::string> ExportMerchants(const store::Merchant& example) {
  return WriteBook("市场主体", "市场主体", MerchantHeader(), kMerchantWidths, [&](SheetWriter& out) {
    return store::EachMerchant(example,
                               [&](const store::Merchant& r) { return out.AddRow(MerchantCells(r)); });
  });
}

base::Result<std::string> WriteTemplate(Register kind) {
  if (kind == Register::kInspactor) {
    store::Inspactor ex;
    ex.Seq = "1";
    ex.Number = "44010012345";
    ex.Dept = "某某市市场监督管理局";
    ex.Name = "张三";
    ex.Gender = "男";
    ex.StaffType = "行政编制";
    ex.Rank = "科员";
    ex.Phone = "020-12345678";
    ex.Catagory = "市场监管";
    ex.EnforcementType = "行政执法";
    ex.Validity = "2030-12-31";
    return WriteBook("执法人员模板", "执法人员", InspactorHeader(), kInspactorWidths,
                     [&](SheetWriter& out) { return out.AddRow(InspactorCells(ex)); });
  }
  store::Merchant ex;
  ex.Seq = "1";
  ex.Area = "某某区";
  ex.Number = "91440101MA5XXXXXXX";
  ex.Name = "某某贸易有限公司";
  ex.LegalPerson = "李四";
  ex.Address = "某某区某某路1号";
  ex.Phone = "13800000000";
  return WriteBook("市场主体模板", "市场主体", MerchantHeader(), kMerchantWidths,
                   [&](SheetWriter& out) { return out.AddRow(MerchantCells(ex)); });
}

}  // namespace exporting
