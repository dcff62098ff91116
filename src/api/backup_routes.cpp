/*
 * Answers the HTTP requests to take, list, download and restore backups by handing the work to the
 * exporting functions and turning each result into a reply. Taking a backup yields a file name,
 * sent back as data or used to send the zip itself. Restoring accepts an uploaded package or a
 * listed name, and both paths share one handling of errors.
 */
#include <nlohmann/json.hpp>

#include "api/common.h"
#include "api/handlers.h"
#include "export/backup_package.h"
#include "export/out_files.h"
#include "http/envelope.h"
#include "http/server.h"
#include "log/log.h"

namespace api {
namespace {

constexpr const char* kZipType = "application/zip";

}  // namespace

void backup(const http::Request& req, http::Response& res) {
  auto name = exporting::TakeBackup();
  if (!name.ok()) {
    if (name.kind() == base::ErrorKind::kBusy) return http::renderFail(res, "数据库正忙，请稍后再备份");
    return FailWithLog(res, "备份失败", "backup", name.failure());
  }
  logging::Infof("backup written: {}", *name);
  if (WantsDownload(req)) {
    return AnswerFile(req, res, std::string(exporting::kBackupDir) + "/" + *name, *name, kZipType);
  }
  http::renderSucc(res, "备份成功", *name);
}

void backups(const http::Request& req, http::Response& res) {
  // "download=1&name=": one listed backup itself.
  if (WantsDownload(req)) {
    // A missing name becomes an empty string and is left to ExistingFile to judge; no path is put
    // together from the request here.
    const std::string name = http::Param(req, "name").value_or("");
    auto path = exporting::ExistingFile(exporting::kBackupDir, name, "zip");
    if (!path) return http::renderFail(res, "没有这个备份文件");
    return AnswerFile(req, res, *path, name, kZipType);
  }
  auto list = exporting::ListBackups();
  if (!list.ok()) return FailWithLog(res, "获取失败", "list backups", list.failure());
  http::Json rows = http::Json::array();
  for (const auto& b : *list) rows.push_back({{"name", b.Name}, {"size", b.Size}});
  http::renderSucc(res, "获取成功", rows);
}

void restore(const http::Request& req, http::Response& res) {
  // Both branches below assign this, so errors are handled once. On success it holds the name of
  // the backup made of the data as it was before the restore.
  base::Result<std::string> kept = std::string();
  // An uploaded package is used where the request holds it (it may be large);
  // a listed one is read from its file as it is unpacked.
  if (auto upload = req.Part("file")) {
    logging::Infof("restore from upload {} ({} bytes)", logging::Quoted(upload->filename),
                   upload->content.size());
    kept = exporting::RestoreBackup(upload->content);
  } else {
    const std::string name = http::Param(req, "name").value_or("");
    if (name.empty()) return http::renderFail(res, "请选择要恢复的备份文件");
    logging::Infof("restore from {}", logging::Quoted(name));
    kept = exporting::RestoreListedBackup(name);
  }
  if (!kept.ok()) {
    // Invalid input shows the user its reason, since that tells what is wrong with the package.
    if (kept.kind() == base::ErrorKind::kInvalidInput) {
      logging::Errorf("restore refused: {}", kept.error());
      return http::renderFail(res, "恢复失败: " + kept.error());
    }
    if (kept.kind() == base::ErrorKind::kBusy) return http::renderFail(res, "数据库正忙，请稍后再恢复");
    return FailWithLog(res, "恢复失败", "restore", kept.failure());
  }
  http::renderSucc(res, "恢复成功，恢复前的数据已备份为" + *kept, *kept);
}

}  // namespace api
