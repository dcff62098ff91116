#include "import/trans.h"

#include "import/head_map.h"
#include "import/merge.h"
#include "import/parse.h"
#include "log/log.h"
#include "store/db.h"

namespace import {
namespace {

ImportOutcome Failed(std::string error, bool badWorkbook) {
  logging::Errorf("导入失败 {}", error);
  ImportOutcome o;
  o.badWorkbook = badWorkbook;
  o.error = std::move(error);
  return o;
}

// Parses and merges in one stream: each parsed record goes straight into the
// open transaction, so no list of the whole sheet is ever held.
template <class T, class ParseFn>
ImportOutcome Run(const xlsx::Worksheet& sheet, const HeadMap& head, ParseFn parse, bool logEach,
                  const char* doneMsg) {
  auto db = store::OpenDb();
  if (!db.ok()) return Failed(db.error(), false);
  auto merge = Merge<T>::Begin(**db);
  if (!merge.ok()) return Failed(merge.error(), false);
  logging::Infof("InsertToDb values [rows 2 and below of sheet {}]", logging::Quoted(sheet.name()));
  int64_t count = 0;
  bool storeFailed = false;
  auto parsed = parse(sheet, head, [&](const T& rec) -> base::Status {
    if (rec.Name.empty()) return base::Status::Ok();
    if (logEach) logging::Infof("Insert Inspactor {} ", rec.ToString());
    base::Status st = (*merge)->Add(rec);
    if (!st.ok()) {
      storeFailed = true;
      return st;
    }
    ++count;
    return base::Status::Ok();
  });
  if (!parsed.ok()) return Failed(parsed.error(), !storeFailed);
  base::Status st = (*merge)->Commit();
  if (!st.ok()) return Failed(st.error(), false);
  logging::Infof(fmt::runtime(doneMsg), count);
  ImportOutcome o;
  o.count = count;
  return o;
}

}  // namespace

ImportOutcome TransInspectorToDb(const xlsx::Worksheet& sheet) {
  auto head = readHeadMap(sheet);
  if (!head.ok()) return Failed(head.error(), true);
  auto parse = [](const xlsx::Worksheet& s, const HeadMap& h, const Sink<store::Inspactor>& sink) {
    return ParseInspector(s, h, sink);
  };
  return Run<store::Inspactor>(sheet, *head, parse, true, "插入{} 条执法人员数据");
}

ImportOutcome TransMcToDb(const xlsx::Worksheet& sheet) {
  auto head = readMcHead(sheet);
  if (!head.ok()) return Failed(head.error(), true);
  for (const auto& [key, letter] : *head) logging::Infof("Key:{}Value:{}", key, letter);
  auto parse = [](const xlsx::Worksheet& s, const HeadMap& h, const Sink<store::Merchant>& sink) {
    return ParseMerchant(s, h, sink);
  };
  return Run<store::Merchant>(sheet, *head, parse, false, "插入{} 条被检市场主体数据");
}

}  // namespace import
