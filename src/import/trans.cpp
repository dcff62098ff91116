#include "import/trans.h"

#include "import/head_map.h"
#include "import/merge.h"
#include "import/parse.h"
#include "import/pipe.h"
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

// Parses and merges in one stream: the sheet is read on a thread of its own
// while this one stores the records, so no list of the whole sheet is held.
// The log lines come in the order of a parse followed by its merge, except
// that the two parse counts, known only at the end, follow the records.
template <class T, class ReadFn>
ImportOutcome Run(const xlsx::Worksheet& sheet, const HeadMap& head, ReadFn read,
                  void (*logParsed)(const ParseCount&), bool logEach, const char* doneMsg) {
  logging::Batch logBatch;  // one line per record: written in blocks
  auto db = store::OpenDb();
  if (!db.ok()) return Failed(db.error(), false);
  auto merge = Merge<T>::Begin(**db);
  if (!merge.ok()) return Failed(merge.error(), false);
  logging::Infof("InsertToDb values [rows 2 and below of sheet {}]", logging::Quoted(sheet.name()));
  int64_t count = 0;
  bool storeFailed = false;
  auto produce = [&](const typename Pipe<T, ParseCount>::Put& put) {
    return read(sheet, head, [&](const T& rec) -> base::Status {
      if (rec.Name.empty()) return base::Status::Ok();
      if (!put(rec)) return base::Err("stopped");
      return base::Status::Ok();
    });
  };
  auto consume = [&](const T& rec) -> base::Status {
    if (logEach) logging::Infof("Insert Inspactor {} ", rec.ToString());
    base::Status st = (*merge)->Add(rec);
    if (!st.ok()) {
      storeFailed = true;
      return st;
    }
    ++count;
    return base::Status::Ok();
  };
  auto parsed = Pipe<T, ParseCount>::Run(produce, consume);
  if (!parsed.ok()) return Failed(parsed.error(), !storeFailed);
  logParsed(*parsed);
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
  return Run<store::Inspactor>(sheet, *head, ReadInspectorRows, LogParsedInspectors, true,
                               "插入{} 条执法人员数据");
}

ImportOutcome TransMcToDb(const xlsx::Worksheet& sheet) {
  auto head = readMcHead(sheet);
  if (!head.ok()) return Failed(head.error(), true);
  for (const auto& [key, letter] : *head) logging::Infof("Key:{}Value:{}", key, letter);
  return Run<store::Merchant>(sheet, *head, ReadMerchantRows, LogParsedMerchants, false,
                              "插入{} 条被检市场主体数据");
}

}  // namespace import
