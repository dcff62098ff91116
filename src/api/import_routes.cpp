// The two upload routes of the import: "/imptInspector" and "/imptMc".
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "api/common.h"
#include "api/handlers.h"
#include "http/envelope.h"
#include "http/js_result.h"
#include "http/server.h"
#include "import/csv_book.h"
#include "import/trans.h"
#include "log/log.h"
#include "xlsx/workbook.h"

namespace api {
namespace {

constexpr const char* kNoFile = "读取上传文件出错";
constexpr const char* kNotExcel = "文件不包含有效的Excel";

using SheetOp = import::ImportOutcome (*)(const xlsx::Worksheet&);

// What to tell the user about an upload that is no .xlsx workbook: an
// Excel 97-2003 or WPS file (.xls, .et) and a workbook with a password are
// both compound files; only the second holds an encrypted package.
std::string NotExcelMessage(std::string_view bytes) {
  static constexpr std::string_view kCompound("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  if (bytes.substr(0, kCompound.size()) != kCompound) return kNotExcel;
  // The stream's name in the compound file's directory, in UTF-16LE.
  static constexpr std::string_view kEncrypted("E\0n\0c\0r\0y\0p\0t\0e\0d\0P\0a\0c\0k\0a\0g\0e\0", 32);
  if (bytes.find(kEncrypted) != std::string_view::npos)
    return "工作簿设有打开密码：请先去掉工作簿的密码，再导入";
  return "这是.xls或.et格式的文件：请用Excel或WPS另存为.xlsx后导入";
}

// The detail of an answer: how many rows were added, updated, left as they
// were and skipped, the register's records the sheet did not name, and the
// notes.
http::Json Detail(const import::ImportOutcome& out) {
  http::Json notes = http::Json::array();
  for (const std::string& n : out.notes) notes.push_back(n);
  http::Json missing = http::Json::array();
  for (const store::MissingRecord& m : out.missingList)
    missing.push_back({{"ID", m.id}, {"Name", m.name}, {"Number", m.number}});
  return http::Json{{"Added", out.added},
                    {"Replaced", out.replaced},
                    {"Updated", out.updated},
                    {"FieldsChanged", out.fieldsChanged},
                    {"Unchanged", out.unchanged},
                    {"Missing", out.missing},
                    {"MissingList", missing},
                    {"Skipped", out.skipped},
                    {"Notes", notes}};
}

// Reads the uploaded workbook and hands its first sheet to `op`; answers the envelope.
void ImportUpload(SheetOp op, const Req& req, Res& res) {
  // The request's own copy of the field, not a copy of the upload.
  const std::optional<http::FormPart> field = req.Part("file");
  if (!field) {
    logging::Error("upload without the form field file");
    http::renderFail(res, kNoFile);
    return;
  }
  const http::FormPart& file = *field;
  logging::Infof("impt file={} size={}", logging::Quoted(file.filename), file.content.size());
  std::printf("upload: %s (%s), %zu bytes\n", file.filename.c_str(), file.contentType.c_str(),
              file.content.size());
  if (file.content.size() > http::Server::kMaxBody) {
    http::renderFail(res, kNotExcel);
    return;
  }
  // A CSV file is read as a workbook of one sheet; the package must outlive it.
  std::string csvBook;
  std::string_view bytes = file.content;
  if (import::MaybeCsv(bytes)) {
    auto book = import::CsvAsWorkbook(bytes);
    if (!book.ok()) {
      logging::Errorf("read csv error {}", book.error());
      http::renderFail(res, "无法识别文件的文字编码：请用Excel或WPS另存为.xlsx后导入");
      return;
    }
    csvBook = std::move(*book);
    bytes = csvBook;
  }
  auto wb = xlsx::Workbook::Open(bytes);
  if (!wb.ok()) {
    logging::Errorf("read xlsx error {}", wb.error());
    http::renderFail(res, NotExcelMessage(file.content));
    return;
  }
  std::printf("worksheets: %zu\n", (*wb)->SheetCount());
  std::fflush(stdout);
  if ((*wb)->SheetCount() == 0) {
    logging::Error("read xlsx error: no worksheet");
    http::renderFail(res, kNotExcel);
    return;
  }
  import::ImportOutcome out = op((*wb)->Sheet(0));
  if (!out.missingHeader.empty()) {
    http::renderFail(res, "未找到表头“" + out.missingHeader + "”：请使用下载模板的格式");
    return;
  }
  if (!out.ok()) {
    http::renderFail(res, out.badWorkbook ? kNotExcel : kImportFailed);
    return;
  }
  if (out.count < 1) {
    // A failure that still tells which rows were skipped and why.
    http::JsResult failed;
    failed.Msg = kImportFailed;
    failed.Success = false;
    failed.Data = Detail(out);
    http::renderJson(res, failed);
    return;
  }
  http::renderSucc(res, fmt::format("成功导入{}条数据.", out.count), Detail(out));
}

// An import frees a few hundred megabytes (the upload, the shared strings,
// the table of live ids); they go back at the end, also when it throws (the
// route's guard in the HTTP service then answers kImportFailed).
// The upload handler over one sheet operation.
void impt(SheetOp op, const Req& req, Res& res) {
  ReleaseMemoryOnExit release;
  ImportUpload(op, req, res);
}

}  // namespace

void imptInspector(const Req& req, Res& res) { impt(import::TransInspectorToDb, req, res); }
void imptMc(const Req& req, Res& res) { impt(import::TransMcToDb, req, res); }

}  // namespace api
