// The uploaded file of a multipart request (field "file"), as the upload
// routes read it. Used by one request's thread.
#pragma once

#include <memory>
#include <string>

#include "http/request.h"
#include "xlsx/workbook.h"

namespace api {

// The bytes of the field "file", owned by the request; nullptr after
// answering "读取上传文件出错" when there is none.
const std::string* UploadedBytes(const http::Request& req, http::Response& res);

// The uploaded workbook (reading the request's bytes in place); nullptr after
// answering "读取上传文件出错" or "文件不包含有效的Excel".
std::unique_ptr<xlsx::Workbook> OpenUploadedWorkbook(const http::Request& req, http::Response& res);

}  // namespace api
