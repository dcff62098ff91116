#include "api/handlers.h"
#include "api/register_filter.h"
#include "api/register_routes.h"
#include "store/merchants.h"

namespace api {
namespace {

// The one required field of an entity: the refusal message, or nullptr.
const char* MissingMerchantField(const store::Merchant& mc) {
  return mc.Name.empty() ? "名称必须输入" : nullptr;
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
