#include "import/parse.h"

#include <optional>

#include "log/log.h"
#include "xlsx/cell_ref.h"

namespace import {
namespace {

template <class T>
struct Field {
  const char* key;
  std::string T::*member;
};

const Field<store::Inspactor> kInspectorFields[] = {
    {"序号", &store::Inspactor::Seq},
    {"执法证件编号", &store::Inspactor::Number},
    {"单位名称", &store::Inspactor::Dept},
    {"姓名", &store::Inspactor::Name},
    {"性别", &store::Inspactor::Gender},
    {"编制性质", &store::Inspactor::StaffType},
    {"职务", &store::Inspactor::Rank},
    {"单位电话", &store::Inspactor::Phone},
    {"执法类别", &store::Inspactor::Catagory},
    {"执法类别1", &store::Inspactor::Catagory1},
    {"执法类型", &store::Inspactor::EnforcementType},
    {"有效期", &store::Inspactor::Validity},
};

const Field<store::Merchant> kMerchantFields[] = {
    {"序号", &store::Merchant::Seq},
    {"所属地区", &store::Merchant::Area},
    {"组织机构代码", &store::Merchant::Number},
    {"名称", &store::Merchant::Name},
    {"法人", &store::Merchant::LegalPerson},
    {"地址", &store::Merchant::Address},
    {"电话", &store::Merchant::Phone},
};

// Streams the data rows of `sheet` into records of type T.
template <class T, size_t N>
base::Result<ParseCount> ParseRows(const xlsx::Worksheet& sheet, const HeadMap& head,
                                   const Field<T> (&fields)[N], bool keepEmptyNames, const Sink<T>& sink) {
  // Column of each field, or nullopt when its key has no column.
  std::optional<uint32_t> cols[N];
  for (size_t i = 0; i < N; ++i) {
    auto it = head.find(fields[i].key);
    if (it != head.end()) cols[i] = xlsx::ColumnIndex(it->second);
  }
  int64_t count = 0;
  int64_t stored = 0;
  base::Status sinkStatus;
  T rec;
  base::Status st = sheet.ForEachRow([&](const xlsx::Row& row) {
    ++stored;
    if (row.number < 2) return true;
    for (size_t i = 0; i < N; ++i) {
      std::string& f = rec.*(fields[i].member);
      if (cols[i]) {
        f.assign(row.Text(*cols[i]));
      } else {
        f.clear();
      }
    }
    if (!keepEmptyNames && rec.Name.empty()) return true;
    sinkStatus = sink(rec);
    if (!sinkStatus.ok()) return false;
    ++count;
    return true;
  });
  if (!st.ok()) return base::Err(st.error());
  if (!sinkStatus.ok()) return base::Err(sinkStatus.error());
  // The number of stored rows is known only once the sheet has streamed by;
  // a separate counting pass would cost as much as the parse itself.
  return ParseCount{stored, count};
}

constexpr const char* kInspectorPrepare = "准备解析{}条执法人员数据";
constexpr const char* kInspectorDone = "成功解析{}条执法人员数据";
constexpr const char* kMerchantPrepare = "准备解析{}条商户数据";
constexpr const char* kMerchantDone = "成功解析{}条企业信息";

void LogCount(const ParseCount& n, const char* prepareMsg, const char* doneMsg) {
  logging::Infof(fmt::runtime(prepareMsg), n.storedRows - 1);
  logging::Infof(fmt::runtime(doneMsg), n.records);
}

}  // namespace

base::Result<ParseCount> ReadInspectorRows(const xlsx::Worksheet& sheet, const HeadMap& head,
                                           const Sink<store::Inspactor>& sink) {
  return ParseRows(sheet, head, kInspectorFields, false, sink);
}

base::Result<ParseCount> ReadMerchantRows(const xlsx::Worksheet& sheet, const HeadMap& head,
                                          const Sink<store::Merchant>& sink) {
  return ParseRows(sheet, head, kMerchantFields, true, sink);
}

void LogParsedInspectors(const ParseCount& n) { LogCount(n, kInspectorPrepare, kInspectorDone); }
void LogParsedMerchants(const ParseCount& n) { LogCount(n, kMerchantPrepare, kMerchantDone); }

}  // namespace import
