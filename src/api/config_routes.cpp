#include "api/common.h"
#include "api/handlers.h"
#include "http/envelope.h"
#include "http/server.h"
#include "store/settings.h"

namespace api {

void cfgs(const Req& req, Res& res) {
  auto m = store::GetCfg();
  if (!m.ok()) return FailWithLog(res, "获取失败", "cfgs", m.failure());
  http::Json data = http::Json::object();
  for (const auto& [name, value] : *m) data[name] = value;  // std::map: alphabetical
  http::renderSucc(res, "获取成功", std::move(data));
}

void saveCfg(const Req& req, Res& res) {
  const char* names[] = {store::kGroupCount, store::kInspactorCount, store::kMerchantCount};
  std::string values[3];
  for (int i = 0; i < 3; ++i) {
    values[i] = http::Param(req, names[i]).value_or("");
    if (values[i].empty()) return http::renderFail(res, "保存配置失败，输入数据无效");
  }
  for (int i = 0; i < 3; ++i) {
    if (auto st = store::SaveCfg(names[i], values[i]); !st.ok()) {
      return FailWithLog(res, "保存失败", "save cfg " + std::string(names[i]) + ": " + st.error());
    }
  }
  http::renderSucc(res, "保存成功");
}

}  // namespace api
