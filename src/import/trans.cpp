#include "import/trans.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <type_traits>

#include "import/head_map.h"
#include "import/parse.h"
#include "import/pipe.h"
#include "log/log.h"
#include "platform/memory.h"
#include "store/import_merge.h"

namespace import {
namespace {

// The most missing records an answer lists.
constexpr size_t kMissingListed = 1000;

ImportOutcome Failed(std::string error, bool badWorkbook) {
  logging::Errorf("导入失败 {}", error);
  ImportOutcome o;
  o.badWorkbook = badWorkbook;
  o.error = std::move(error);
  return o;
}

// A record on its way from the reading thread to the merge, with its log
// line's text when records are logged one by one.
template <class T>
struct Parsed {
  store::PreparedRecord<T> prepared;  // made ready on the reading thread
  std::string logText;
};

// Reads the header map (with its log lines) and then the rows of a sheet.
template <class T>
struct SheetReader {
  base::Result<SheetHead> (*readHead)(const xlsx::Worksheet&);
  base::Result<ParseCount> (*readRows)(const xlsx::Worksheet&, const SheetHead&, const Sink<T>&);
  void (*logParsed)(const ParseCount&);
};

// The notes of the answer: what the import did besides storing rows, then
// the rows it skipped or read in part.
template <class T>
std::vector<std::string> NotesOf(const ParseCount& n) {
  std::vector<std::string> notes;
  if constexpr (std::is_same_v<T, store::Inspector>) {
    if (!n.leaderColumn && n.records > 0) notes.push_back("表中没有“组长”列：已有的人员保留原有的组长标记");
    if (n.leaderUnreadable > 0) {
      notes.push_back(fmt::format(
          "组长有{}行无法识别，已按“否”导入（可填：是/否、√/×、Y/N、1/0、true/false）", n.leaderUnreadable));
    }
  }
  if constexpr (std::is_same_v<T, store::Merchant>) {
    if (n.riskUnreadable > 0) {
      notes.push_back(
          fmt::format("信用风险等级有{}行无法识别，已按未分类导入（可填：A/B/C/D、低风险/一般风险/较高风险/"
                      "高风险、甲/乙/丙/丁）",
                      n.riskUnreadable));
    }
  }
  if (n.numberAsFloat > 0) {
    notes.push_back(
        fmt::format("{}有{}行是按数字保存的（科学计数），超过15位的末几位已丢失：请把该列设成文本格式，"
                    "重新填写这些行后再导入",
                    CodeLabel<T>(), n.numberAsFloat));
  }
  notes.insert(notes.end(), n.notes.begin(), n.notes.end());
  if (n.moreNotes > 0) notes.push_back(fmt::format("另有{}行的说明未列出", n.moreNotes));
  return notes;
}

// Reads and merges in one stream: the sheet (its shared strings, header and
// rows) is read on a thread of its own while this one begins the merge and
// then stores the records as they come, so no list of the whole sheet is
// held. The log lines keep the order of a parse followed by its merge, except
// that the two parse counts, known only at the end, follow the records.
template <class T>
ImportOutcome Run(const xlsx::Worksheet& sheet, const SheetReader<T>& reader, bool logEach,
                  const char* doneMsg) {
  logging::Batch logBatch;  // one line per record: written in blocks
  using Flow = Pipe<Parsed<T>, ParseCount>;
  std::unique_ptr<store::ImportMerge<T>> merge;
  int64_t count = 0;
  bool storeFailed = false;
  std::string missingHeader;  // written by the reading thread, read once it has ended
  auto begin = [&]() -> base::Status {
    storeFailed = true;
    auto begun = store::ImportMerge<T>::Begin();
    if (!begun.ok()) return begun.failure();
    storeFailed = false;
    merge = std::move(*begun);
    logging::Infof("InsertToDb values [rows 2 and below of sheet {}]", logging::Quoted(sheet.name()));
    return base::Status::Ok();
  };
  auto produce = [&](const typename Flow::Put& put) -> base::Result<ParseCount> {
    auto head = reader.readHead(sheet);
    if (!head.ok()) return head.failure();
    if (head->row == 0 && !head->missing.empty()) {
      missingHeader = head->missing;
      return ParseCount{};
    }
    Parsed<T> item;  // reused: the pipe hands back earlier records' buffers
    return reader.readRows(sheet, *head, [&](T& rec) -> base::Status {
      if (rec.Name.empty()) return base::Status::Ok();
      if (logEach) {
        item.logText.assign("Insert Inspactor ");
        item.logText += rec.ToString();
        item.logText += ' ';
      }
      std::swap(item.prepared.rec, rec);
      store::Prepare(item.prepared);
      if (!put(std::move(item))) return base::Err("stopped");
      return base::Status::Ok();
    });
  };
  auto consume = [&](Parsed<T>& item) -> base::Status {
    storeFailed = true;
    if (logEach) logging::Info(item.logText);
    base::Status st = merge->Add(std::move(item.prepared));
    if (!st.ok()) return st;
    storeFailed = false;
    ++count;
    return base::Status::Ok();
  };
  auto parsed = Flow::Run(produce, consume, begin);
  if (!parsed.ok()) return Failed(parsed.error(), !storeFailed);
  if (!missingHeader.empty()) {
    ImportOutcome o = Failed("no header with " + missingHeader + " in the first rows", false);
    o.missingHeader = missingHeader;
    return o;
  }
  reader.logParsed(*parsed);
  if constexpr (std::is_same_v<T, store::Inspector>) {
    if (!parsed->leaderColumn) merge->KeepLeaders();
  } else {
    if (!parsed->riskColumn) merge->KeepRiskClasses();
  }
  base::Status st = merge->Commit();
  if (!st.ok()) return Failed(st.error(), false);
  logging::Infof(fmt::runtime(doneMsg), count);
  ImportOutcome o;
  o.count = count;
  o.replaced = merge->Replaced();
  o.added = count - o.replaced;
  const store::MergeCounts counts = merge->Counts();
  o.updated = counts.updated;
  o.fieldsChanged = counts.fieldsChanged;
  o.unchanged = counts.unchanged;
  o.missingList = merge->Missing(kMissingListed, &o.missing);
  o.skipped = parsed->skipped;
  o.notes = NotesOf<T>(*parsed);
  return o;
}

base::Result<SheetHead> ReadMcHeadLogged(const xlsx::Worksheet& sheet) {
  auto head = readMcHead(sheet);
  if (head.ok()) {
    for (const auto& [key, letter] : head->map) logging::Infof("Key:{}Value:{}", key, letter);
  }
  return head;
}

// Imports running now.
std::atomic<int> g_running{0};

// The upload and the workbook's buffers are freed by the caller after the
// sheet operation returns, and some of them land in the heap's arenas rather
// than going straight back to the system: hand the free memory back once they
// are gone, so that an idle program does not keep an import's memory. Not
// while another import runs: it would wait for the heap meanwhile, and take
// the memory back page by page (its own end hands it back).
void ReleaseMemoryShortlyAfter() {
  std::thread([] {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    if (g_running.load() == 0) platform::ReleaseFreeMemory();
  }).detach();
}

template <class T>
ImportOutcome RunCounted(const xlsx::Worksheet& sheet, const SheetReader<T>& reader, bool logEach,
                         const char* doneMsg) {
  ++g_running;
  ImportOutcome out = Run(sheet, reader, logEach, doneMsg);
  --g_running;
  ReleaseMemoryShortlyAfter();
  return out;
}

}  // namespace

ImportOutcome TransInspectorToDb(const xlsx::Worksheet& sheet) {
  const SheetReader<store::Inspector> reader{readHeadMap, ReadInspectorRows, LogParsedInspectors};
  return RunCounted(sheet, reader, true, "插入{} 条执法人员数据");
}

ImportOutcome TransMcToDb(const xlsx::Worksheet& sheet) {
  const SheetReader<store::Merchant> reader{ReadMcHeadLogged, ReadMerchantRows, LogParsedMerchants};
  return RunCounted(sheet, reader, false, "插入{} 条被检市场主体数据");
}

}  // namespace import
