/*
 * Takes the form field "file" out of a request and, for imports, opens it as a workbook; a step
 * that fails logs the cause and answers the request, so a caller given nullptr must return without
 * answering again.
 */
#include "api/upload.h"

#include "http/envelope.h"
#include "http/server.h"
#include "log/log.h"

namespace api {

const std::string* UploadedBytes(const http::Request& req, http::Response& res) {
  auto field = req.Part("file");
  if (!field) {
    logging::Error("upload without the form field file");
    http::renderFail(res, "读取上传文件出错");
    return nullptr;
  }
  logging::Infof("upload file={} size={}", logging::Quoted(field->filename), field->content.size());
  return &field->content;
}

std::unique_ptr<xlsx::Workbook> OpenUploadedWorkbook(const http::Request& req, http::Response& res) {
  const std::string* bytes = UploadedBytes(req, res);
  if (!bytes) return nullptr;
  // The view points into the request's bytes, so the workbook must not outlive the request.
  auto wb = xlsx::Workbook::Open(std::string_view(*bytes));
  if (!wb.ok() || (*wb)->SheetCount() == 0) {
    logging::Errorf("read xlsx error {}", wb.ok() ? "no worksheet" : wb.error());
    http::renderFail(res, "文件不包含有效的Excel");
    return nullptr;
  }
  return std::move(*wb);
}

}  // namespace api
