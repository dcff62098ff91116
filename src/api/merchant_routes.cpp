#include "api/handlers.h"
#include "api/register_filter.h"
#include "api/register_routes.h"
#include "store/merchants.h"
#include "store/risk_class.h"

namespace api {
namespace {

// The refusal of an entity that cannot be saved (no name, or a class that is
// none of A-D), or nullptr.
const char* MissingMerchantField(const store::Merchant& mc) {
  if (mc.Name.empty()) return "名称必须输入";
  if (!store::IsRiskClass(mc.RiskClass)) return "信用风险等级只能是A、B、C、D或未分类";
  return nullptr;
}

}  // namespace

void allMc(const Req& req, Res& res) {
  const store::Merchant example = ReadMerchantFilter(req);
  const base::Pager pager = ReadPager(req);
  RenderPage(res, store::GetMc(pager, example, ReadTextMatch(req)), "list");
}

void addMerchant(const Req& req, Res& res) {
  SaveRecord<store::Merchant>(req, res, "merchant", "merchant str is ", /*logReadError=*/false,
                              MissingMerchantField, store::AddMerchant);
}

void editMerchant(const Req& req, Res& res) {
  SaveRecord<store::Merchant>(
      req, res, "merchant", "merchant str is ", /*logReadError=*/false, MissingMerchantField,
      [clear = ReadClear(req)](const store::Merchant& rec) { return store::UpdateMerchant(rec, clear); });
}

void delMc(const Req& req, Res& res) { DeleteIds(req, res, store::DelMerchant); }

void clearMc(const Req& req, Res& res) { ClearRegister(res, store::ClearMerchant); }

}  // namespace api
