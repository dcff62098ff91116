#include "api/common.h"
#include "api/draw_answer.h"
#include "api/handlers.h"
#include "api/page_answer.h"
#include "base/strings.h"
#include "http/envelope.h"
#include "http/js_result.h"
#include "http/server.h"
#include "log/log.h"
#include "platform/open_document.h"
#include "store/history.h"
#include "store/record_json.h"

namespace api {
namespace {

// The id parameter as a number; text that is not a number gives 0 (matching
// no draw) and the reading error in `err`.
uint64_t ReadId(const std::string& text, std::string* err) {
  if (auto id = base::ParseUint64(text)) return *id;
  if (err) *err = "parsing \"" + text + "\": invalid syntax";
  return 0;
}

constexpr const char* kDocxType = "application/vnd.openxmlformats-officedocument.wordprocessingml.document";

// "download=1": the draw's own document as an attachment, for a page that is
// not in the program's window (the desktop it would open on is not the
// user's). The file is found by the draw's id alone.
void SendDocument(const Req& req, Res& res, uint64_t id) {
  auto path = store::DocumentPath(id);
  if (!path.ok()) {
    if (path.kind() == base::ErrorKind::kNotFound || path.kind() == base::ErrorKind::kInvalidInput) {
      logging::Errorf("download document of draw {}: {}", id, path.error());
      return http::renderFail(res, "没有这个文档");
    }
    return FailWithLog(res, "下载失败", "download document", path.failure());
  }
  AnswerFile(req, res, *path, path->substr(path->find('/') + 1), kDocxType);
}

}  // namespace

http::Json DrawAnswer(const store::LoadedDraw& draw) {
  http::Json j = store::DrawToJson(draw.his);
  http::Json recusals = http::Json::array();
  for (const store::Recusal& r : draw.recusals) {
    recusals.push_back({{"Time", r.Time.ToRfc3339()},
                        {"Group", r.Group},
                        {"Kind", r.Kind},
                        {"Reason", r.Reason},
                        {"MemberID", r.MemberID},
                        {"MemberName", r.MemberName},
                        {"MemberNumber", r.MemberNumber},
                        {"ReplacementID", r.ReplacementID},
                        {"ReplacementName", r.ReplacementName},
                        {"ReplacementNumber", r.ReplacementNumber}});
  }
  j["Recusals"] = std::move(recusals);
  const store::DrawTerms& t = draw.terms;
  http::Json classes = http::Json::array();
  for (const auto& c : t.classes) {
    classes.push_back({{"Class", c.cls}, {"Ratio", c.ratio}, {"Pool", c.pool}, {"Draw", c.draw}});
  }
  j["Terms"] = {{"Known", t.known},
                {"Validity", t.validity},
                {"RestDays", t.restDays},
                {"YearLimit", t.yearLimit},
                {"Areas", t.areas},
                {"Depts", t.depts},
                {"Categories", t.categories},
                {"Mode", t.byRatio ? "ratio" : "count"},
                {"Classes", std::move(classes)}};
  return j;
}

void allHis(const Req& req, Res& res) {
  const base::Pager pager = ReadPager(req);
  RenderPage(res, store::GetHis(pager), "list draws");
}

void showHis(const Req& req, Res& res) {
  const std::string idText = http::Param(req, "id").value_or("");
  if (idText.empty()) return http::renderFail(res, "获取抽取结果错误，无效的ID");
  auto draw = store::LoadDraw(ReadId(idText, nullptr));
  if (!draw.ok()) {
    if (draw.kind() == base::ErrorKind::kNotFound) return http::renderFail(res, store::kInvalidId);
    return FailWithLog(res, "获取失败", "load draw " + idText, draw.failure());
  }
  http::JsResult r;
  r.Msg = "获取成功";
  r.Success = true;
  r.Data = DrawAnswer(*draw);
  http::renderJson(res, r);
}

void openDoc(const Req& req, Res& res) {
  const std::string idText = http::Param(req, "id").value_or("");
  if (idText.empty()) return http::renderFail(res, "文件地址错误，无法打开文件");
  std::string err;
  const uint64_t id = ReadId(idText, &err);
  if (!err.empty()) logging::Errorf("解析ID出错 {},{}", id, err);
  if (WantsDownload(req)) return SendDocument(req, res, id);
  // Only the draw's own document (found by its id) is handed to the desktop's
  // application for it.
  auto path = store::DocumentPath(id);
  if (!path.ok()) return FailWithLog(res, "打开失败", "open document: " + path.error());
  logging::Info("doc path is " + *path);
  if (auto st = platform::OpenDocument(*path); !st.ok())
    return FailWithLog(res, "打开失败", "open document: " + st.error());
  http::renderSucc(res, "打开成功");
}

}  // namespace api
