// The two upload routes of the import: "/imptInspector" and "/imptMc".
#include <cstdio>
#include <optional>

#include "api/common.h"
#include "api/handlers.h"
#include "http/envelope.h"
#include "http/js_result.h"
#include "http/server.h"
#include "import/trans.h"
#include "log/log.h"
#include "xlsx/workbook.h"

namespace api {
namespace {

constexpr const char* kNoFile = "读取上传文件出错";
constexpr const char* kNotExcel = "文件不包含有效的Excel";

using SheetOp = import::ImportOutcome (*)(const xlsx::Worksheet&);

// The detail of an answer: how many rows were added, replaced and skipped,
// and the notes on them.
http::Json Detail(const import::ImportOutcome& out) {
  http::Json notes = http::Json::array();
  for (const std::string& n : out.notes) notes.push_back(n);
  return http::Json{
      {"Added", out.added}, {"Replaced", out.replaced}, {"Skipped", out.skipped}, {"Notes", notes}};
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
  auto wb = xlsx::Workbook::Open(file.content);
  if (!wb.ok()) {
    logging::Errorf("read xlsx error {}", wb.error());
    http::renderFail(res, kNotExcel);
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
