// The answer to a list request, the same for the registers and the history:
// "获取成功" with the page's rows as JSON and the paging block.
#pragma once

#include <string>

#include "api/common.h"
#include "base/result.h"
#include "http/envelope.h"
#include "http/js_result.h"
#include "store/page.h"
#include "store/record_json.h"

namespace api {

inline constexpr const char* kListFailed = "获取失败";

// Answers the page, or a failed read with kListFailed (logged as
// "`what`: <error>", through FailWithLog).
template <class R>
void RenderPage(http::Response& res, const base::Result<store::Page<R>>& page, const std::string& what) {
  if (!page.ok()) return FailWithLog(res, kListFailed, what, page.failure());
  http::JsResult r;
  r.Msg = "获取成功";
  r.Success = true;
  r.Data = store::ToJsonList(page->Rows);
  r.Pager = page->Pager;
  http::renderJson(res, r);
}

}  // namespace api
