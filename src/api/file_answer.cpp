// How a file reaches the user: as an attachment in a browser, kept and opened
// on the desktop for the program's window.
#include <nlohmann/json.hpp>

#include "api/common.h"
#include "export/out_files.h"
#include "http/envelope.h"
#include "http/server.h"
#include "log/log.h"
#include "platform/open_document.h"

namespace api {
namespace {

// The program's window asks for the file to be kept on its desktop.
bool WantsKept(const http::Request& req) { return http::Param(req, "save").value_or("") == "1"; }

// The folder of a path the service wrote ("export/a.xlsx" -> "export").
std::string FolderOf(const std::string& path) {
  const size_t cut = path.find_last_of('/');
  return cut == std::string::npos ? "." : path.substr(0, cut);
}

// Opens the kept file `path` and answers where it lies; data: the path.
void AnswerKept(http::Response& res, const std::string& path) {
  const std::string folder = FolderOf(path);
  if (auto st = platform::OpenDocument(path); !st.ok()) {
    logging::Errorf("open kept file {}: {}", path, st.error());
    return http::renderSucc(res, "文件保存在" + folder + "目录中，本机没有能打开它的程序", path);
  }
  logging::Infof("opened kept file {}", path);
  http::renderSucc(res, "文件已打开，保存在" + folder + "目录中", path);
}

}  // namespace

void AnswerFile(const http::Request& req, http::Response& res, const std::string& path,
                const std::string& name, const char* mime) {
  if (WantsKept(req)) return AnswerKept(res, path);
  SendFile(res, path, name, mime);
}

void AnswerBytes(const http::Request& req, http::Response& res, const std::string& bytes,
                 const std::string& stem, const std::string& ext, const char* mime) {
  if (!WantsKept(req)) {
    res.SetHeader("Content-Disposition", "attachment; filename=\"" + stem + "." + ext + "\"");
    return res.SetContent(bytes, mime);
  }
  auto name = exporting::KeepBytes(exporting::kExportDir, stem, ext, bytes);
  if (!name.ok()) return FailWithLog(res, "保存文件失败", "keep " + stem + "." + ext, name.failure());
  AnswerKept(res, std::string(exporting::kExportDir) + "/" + *name);
}

}  // namespace api
