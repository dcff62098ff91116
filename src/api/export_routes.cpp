/*
 * Turns export requests into workbooks and answers them. Each export handler first lets
 * AnswerEarlierFile serve a file that is already written; if that declines, the handler passes its
 * filters, id or days to the exporting functions. Their result, a file name or an error, goes to
 * AnswerWritten, which sends the file or opens it on the desktop. The two draw exports share
 * AnswerDrawExport and differ only in the functions they pass to it. SendFile streams a file in
 * pieces through an open handle.
 */
#include <algorithm>
#include <chrono>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <regex>
#include <system_error>

#include <nlohmann/json.hpp>

#include "api/common.h"
#include "api/handlers.h"
#include "api/register_filter.h"
#include "base/strings.h"
#include "export/draws.h"
#include "export/out_files.h"
#include "export/public_list.h"
#include "export/registers.h"
#include "http/envelope.h"
#include "http/server.h"
#include "log/log.h"
#include "platform/files.h"
#include "platform/open_document.h"

namespace api {
namespace {

constexpr const char* kXlsxType = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
constexpr const char* kExportFailed = "导出失败";

// After a workbook was written: the file itself for a download, otherwise
// it is opened with the desktop's application for it and its name answered.
void AnswerWritten(const http::Request& req, http::Response& res, const base::Result<std::string>& written) {
  // Not-found errors show their own text, invalid input gets the general failure text in front,
  // and any other kind goes through FailWithLog.
  if (!written.ok()) {
    if (written.kind() == base::ErrorKind::kNotFound) return http::renderFail(res, written.error());
    if (written.kind() == base::ErrorKind::kInvalidInput) {
      return http::renderFail(res, std::string(kExportFailed) + ": " + written.error());
    }
    return FailWithLog(res, kExportFailed, "export", written.failure());
  }
  // The result holds a bare file name, so the folder is added here; the answers below still give
  // the name alone.
  const std::string path = std::string(exporting::kExportDir) + "/" + *written;
  logging::Infof("exported {}", path);
  if (WantsDownload(req)) return AnswerFile(req, res, path, *written, kXlsxType);
  // The workbook is already on disk, so a failed open is logged and still answered as success,
  // with a message saying where the file lies.
  if (auto st = platform::OpenDocument(path); !st.ok()) {
    logging::Errorf("open export {}: {}", path, st.error());
    return http::renderSucc(res, "导出成功，文件保存在export目录中", *written);
  }
  http::renderSucc(res, "导出成功", *written);
}

// "download=1&file=<a file of export/>": the file written before, without
// writing it again. True when the request was of that kind (and answered).
bool AnswerEarlierFile(const http::Request& req, http::Response& res) {
  const std::string name = http::Param(req, "file").value_or("");
  // Without download=1 a "file" parameter is ignored and the caller goes on to write a new
  // workbook.
  if (name.empty() || !WantsDownload(req)) return false;
  auto path = exporting::ExistingFile(exporting::kExportDir, name, "xlsx");
  if (!path) {
    http::renderFail(res, "没有这个导出文件");
    return true;
  }
  AnswerFile(req, res, *path, name, kXlsxType);
  return true;
}

// A day of the calendar written yyyy-MM-dd (2026-02-29 and 2026-13-45 are none).
bool IsDay(const std::string& s) {
  // The whole text must match, so "2001-2-3" fails; the fixed digit counts also keep the
  // conversions below within range.
  static const std::regex day(R"((\d{4})-(\d{2})-(\d{2}))");
  std::smatch m;
  if (!std::regex_match(s, m, day)) return false;
  const std::chrono::year_month_day ymd{std::chrono::year(std::stoi(m[1])),
                                        std::chrono::month(static_cast<unsigned>(std::stoi(m[2]))),
                                        std::chrono::day(static_cast<unsigned>(std::stoi(m[3])))};
  // The pattern lets 2026-13-45 through; the calendar check rejects it here.
  return ymd.ok();
}

// An export of draws: the one named by "id", or those of the days "from" to
// "to" (yyyy-MM-dd).
void AnswerDrawExport(const http::Request& req, http::Response& res,
                      base::Result<std::string> (*one)(uint64_t),
                      base::Result<std::string> (*span)(const std::string&, const std::string&)) {
  if (AnswerEarlierFile(req, res)) return;
  const std::string idText = http::Param(req, "id").value_or("");
  // An id takes precedence: "from" and "to" are not read when one is given.
  if (!idText.empty()) {
    auto id = base::ParseUint64(idText);
    if (!id || *id == 0) return http::renderFail(res, "无效的ID");
    return AnswerWritten(req, res, one(*id));
  }
  const std::string from = http::Param(req, "from").value_or("");
  const std::string to = http::Param(req, "to").value_or("");
  if (from.empty() || to.empty()) return http::renderFail(res, "请给出抽取结果的ID，或起止日期(yyyy-MM-dd)");
  if (!IsDay(from) || !IsDay(to)) return http::renderFail(res, "日期格式应为 yyyy-MM-dd");
  // Comparing as text gives calendar order because IsDay has ensured that both are zero-padded,
  // year first.
  if (from > to) return http::renderFail(res, "开始日期不能晚于结束日期");
  AnswerWritten(req, res, span(from, to));
}

}  // namespace

bool WantsDownload(const http::Request& req) { return http::Param(req, "download").value_or("") == "1"; }

void SendFile(http::Response& res, const std::string& path, const std::string& name, const char* mime) {
  std::error_code ec;
  // The path is taken as UTF-8 whatever the system's narrow encoding. An error lands in ec instead
  // of being thrown, and is checked together with the open below.
  const auto size =
      std::filesystem::file_size(std::filesystem::path(std::u8string(path.begin(), path.end())), ec);
  // A shared_ptr runs its deleter even for a null pointer, hence the test before fclose.
  std::shared_ptr<std::FILE> f(platform::OpenFile(path, "rb"), [](std::FILE* p) {
    if (p) std::fclose(p);
  });
  if (ec || !f) return FailWithLog(res, "读取文件失败", "send " + path + ": cannot open");
  // The plain filename is an ASCII stand-by that keeps only the extension: "a.xlsx" gives
  // "download.xlsx", a name without a dot gives "download". The real name follows percent-encoded.
  res.SetHeader(
      "Content-Disposition",
      "attachment; filename=\"download" +
          name.substr(name.find_last_of('.') == std::string::npos ? name.size() : name.find_last_of('.')) +
          "\"; filename*=UTF-8''" + base::PercentEncode(name, ".-_"));  // RFC 5987
  // The lambda's copy of f keeps the file open after this function has returned, until the
  // provider is destroyed.
  res.SetContentProvider(static_cast<size_t>(size), mime,
                         [f](size_t offset, size_t length, http::ContentSink& sink) {
                           // The library asks for the file in order, one piece after the other.
                           (void)offset;
                           char buf[64 * 1024];
                           // Reads at most 64 KiB per call and never more than was asked for:
                           // 150000 bytes go out as 65536, 65536 and 18928.
                           const size_t n = std::fread(buf, 1, std::min(length, sizeof buf), f.get());
                           // Nothing read while bytes are still due means the promised size can't
                           // be met, so the transfer is given up.
                           if (n == 0) return false;
                           return sink.Write(buf, n);
                         });
}

void exportIns(const http::Request& req, http::Response& res) {
  if (AnswerEarlierFile(req, res)) return;
  AnswerWritten(req, res, exporting::ExportInspectors(ReadInspectorFilter(req), ReadTextMatch(req)));
}

void exportMc(const http::Request& req, http::Response& res) {
  if (AnswerEarlierFile(req, res)) return;
  AnswerWritten(req, res, exporting::ExportMerchants(ReadMerchantFilter(req), ReadTextMatch(req)));
}

void exportHis(const http::Request& req, http::Response& res) {
  AnswerDrawExport(req, res, exporting::ExportDraw, exporting::ExportDraws);
}

void exportPublic(const http::Request& req, http::Response& res) {
  AnswerDrawExport(req, res, exporting::ExportPublicList, exporting::ExportPublicLists);
}

void exportTemplate(const http::Request& req, http::Response& res) {
  // With an earlier file requested, "kind" is not looked at.
  if (AnswerEarlierFile(req, res)) return;
  const std::string kind = http::Param(req, "kind").value_or("");
  if (kind == "ins")
    return AnswerWritten(req, res, exporting::WriteTemplate(exporting::Register::kInspector));
  if (kind == "mc") return AnswerWritten(req, res, exporting::WriteTemplate(exporting::Register::kMerchant));
  http::renderFail(res, "无效的模板类型");
}

}  // namespace api
