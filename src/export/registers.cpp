/*
 * Writes the registers of inspectors and of entities as workbooks, and empty templates for filling
 * them. SheetOf holds the layout of each register, and exports and templates both open their data
 * sheet through AddRegisterSheet, so they share titles, widths and text columns. An export then
 * streams the matching rows from the store through a cell function into the sheet; a template adds
 * a second sheet with instructions instead.
 */
#include "export/registers.h"

#include <functional>
#include <string_view>

#include "export/sheet_writer.h"
#include "store/export_rows.h"

namespace exporting {
namespace {

// A register's data sheet, in its exports and its template.
struct RegisterSheet {
  const char* name;
  // A reference is enough, because the header functions return function-local statics that last as
  // long as the program.
  const std::vector<std::string>& header;
  std::vector<double> widths;
  std::vector<size_t> textColumns;  // the code and telephone columns: text for the rows a user adds
};

// The last list of each layout holds column positions counted from 0: 1 and 7 are 执法证编号 and 单位电话,
// 2 and 6 are the entity's code and telephone. Moving a column means changing its title, width,
// position here and cell together. As numbers, typed values would suffer in a spreadsheet:
// "02012345678" loses its leading zero, and long codes of digits lose their last places.
const RegisterSheet& SheetOf(Register kind) {
  static const RegisterSheet inspectors{
      "执法人员", InspectorHeader(), {6, 22, 30, 12, 6, 12, 12, 16, 14, 14, 14, 14, 6}, {1, 7}};
  static const RegisterSheet merchants{"市场主体", MerchantHeader(), {6, 12, 32, 36, 12, 40, 16, 14}, {2, 6}};
  // Any kind other than kInspector gets the entities' layout.
  return kind == Register::kInspector ? inspectors : merchants;
}

base::Status AddRegisterSheet(SheetWriter& out, Register kind) {
  const RegisterSheet& sheet = SheetOf(kind);
  return out.AddSheet(sheet.name, sheet.header, sheet.widths, sheet.textColumns);
}

// Thirteen cells in the order of InspectorHeader. They are views into `r`, so they must be used
// while the record is alive; the export passes them on inside the callback that receives it.
std::vector<std::string_view> InspectorCells(const store::Inspector& r) {
  return {r.Seq,
          r.Number,
          r.Dept,
          r.Name,
          r.Gender,
          r.StaffType,
          r.Rank,
          r.Phone,
          r.Category,
          r.Category1,
          r.EnforcementType,
          r.Validity,
          r.IsLeader ? std::string_view("是") : std::string_view("否")};
}

// The 填写说明 sheet of the templates: a line per column (its label, how to
// fill it, an example), then the rules of the whole sheet.
const std::vector<std::vector<std::string_view>> kInspectorGuide = {
    {"序号", "可不填", "1"},
    {"执法证编号", "执法证件编号；与姓名一起认定同一人员，再次导入时替换该人员", "44010012345"},
    {"单位名称", "执法人员所在单位", "某某市市场监督管理局"},
    {"姓名", "必填；姓名为空的行不导入", "张三"},
    {"性别", "男或女", "男"},
    {"编制性质", "", "行政编制"},
    {"职务", "", "科员"},
    {"单位电话", "", "020-12345678"},
    {"执法类别", "", "市场监管"},
    {"执法类别1", "", ""},
    {"执法类型", "", "行政执法"},
    {"有效期限", "执法证的有效期限：日期（如2030-12-31，可填成日期格式），或“长期”", "2030-12-31"},
    {"组长", "是或否（也可填√/×、Y/N、1/0、true/false）；留空为否。没有这一列时，再次导入保留原有的组长标记",
     "否"},
    {"", "", ""},
    {"说明", "在第一个工作表“执法人员”中从第2行起每行填一人，不要改动表头；表头上方可以有标题行", ""},
};

// Lines follow the order of MerchantHeader and repeat its titles, so a change of a column there
// has to be made here too.
const std::vector<std::vector<std::string_view>> kMerchantGuide = {
    {"序号", "可不填", "1"},
    {"所属地区", "", "某某区"},
    {"统一社会信用代码/组织机构代码", "必填；与企业名称一起认定同一市场主体，再次导入时替换该主体",
     "91440101MA5XXXXXXX"},
    {"企业名称", "必填；企业名称为空的行不导入", "某某贸易有限公司"},
    {"法人姓名", "", "李四"},
    {"具体地址", "", "某某区某某路1号"},
    {"联系电话", "", "13800000000"},
    {"信用风险等级",
     "A、B、C、D（低风险到高风险；也可填低风险/一般风险/较高风险/高风险、甲/乙/丙/"
     "丁）；留空为未分类。没有这一列时，再次导入保留原有的等级",
     "A"},
    {"", "", ""},
    {"说明", "在第一个工作表“市场主体”中从第2行起每行填一个市场主体，不要改动表头；表头上方可以有标题行", ""},
};

// Views into `r` in the order of MerchantHeader, with the same limit on their use as
// InspectorCells.
std::vector<std::string_view> MerchantCells(const store::Merchant& r) {
  return {r.Seq, r.Area, r.Number, r.Name, r.LegalPerson, r.Address, r.Phone, r.RiskClass};
}

// Writes the register's sheet through `fill` and publishes it as `stem`.
base::Result<std::string> WriteBook(const std::string& stem, Register kind,
                                    const std::function<base::Status(SheetWriter&)>& fill) {
  return WriteWorkbook(stem, [&](SheetWriter& out) {
    base::Status st = AddRegisterSheet(out, kind);
    // `fill` may add rows at once, since it runs only after the sheet has been opened; otherwise
    // the sheet's error is returned.
    return st.ok() ? fill(out) : st;
  });
}

}  // namespace

const std::vector<std::string>& InspectorHeader() {
  static const std::vector<std::string> h = {"序号",     "执法证编号", "单位名称", "姓名",     "性别",
                                             "编制性质", "职务",       "单位电话", "执法类别", "执法类别1",
                                             "执法类型", "有效期限",   "组长"};
  return h;
}

const std::vector<std::string>& MerchantHeader() {
  static const std::vector<std::string> h = {"序号",     "所属地区",    "统一社会信用代码/组织机构代码",
                                             "企业名称", "法人姓名",    "具体地址",
                                             "联系电话", "信用风险等级"};
  return h;
}

base::Result<std::string> ExportInspectors(const store::InspectorFilter& filter, store::TextMatch match) {
  return WriteBook("执法人员", Register::kInspector, [&](SheetWriter& out) {
    // Rows go out one by one as the store delivers them, and the status of each AddRow is handed
    // back to it.
    return store::EachInspector(
        filter, [&](const store::Inspector& r) { return out.AddRow(InspectorCells(r)); }, match);
  });
}

base::Result<std::string> ExportMerchants(const store::Merchant& example, store::TextMatch match) {
  return WriteBook("市场主体", Register::kMerchant, [&](SheetWriter& out) {
    return store::EachMerchant(
        example, [&](const store::Merchant& r) { return out.AddRow(MerchantCells(r)); }, match);
  });
}

// The data sheet is left with its header only. It has to be added before the instructions, whose
// text sends the user to the first sheet.
base::Result<std::string> WriteTemplate(Register kind) {
  const bool ins = kind == Register::kInspector;
  // Both operands are lvalues of one type, so this binds to the chosen table without copying it.
  const std::vector<std::vector<std::string_view>>& guide = ins ? kInspectorGuide : kMerchantGuide;
  return WriteWorkbook(ins ? "执法人员模板" : "市场主体模板", [&](SheetWriter& out) {
    base::Status st = AddRegisterSheet(out, kind);
    if (!st.ok()) return st;
    st = out.AddSheet("填写说明", {"列名", "填写说明", "示例"}, {30, 70, 30});
    for (size_t i = 0; st.ok() && i < guide.size(); ++i) st = out.AddRow(guide[i]);
    return st;
  });
}

}  // namespace exporting
