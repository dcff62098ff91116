/*
 * Binds the shared register templates to the Merchant record; the functions here only choose the
 * arguments.
 */
#include "store/merchants.h"

#include "store/internal/register_ops.h"
#include "store/internal/text_filter.h"

namespace store {

base::Result<Page<Merchant>> GetMc(const base::Pager& pager, const Merchant& paramMc, TextMatch match) {
  // The example entity becomes the filter condition, and the last argument tells ListPage whether
  // texts match by part.
  return ListPage<Merchant>(MerchantCond(paramMc, match), pager, {}, match == TextMatch::kPart);
}

base::Status AddMerchant(const Merchant& mc) { return AddRecord(mc); }

base::Status UpdateMerchant(const Merchant& mc, const std::vector<std::string>& clear) {
  return UpdateRecord<Merchant>(mc, nullptr, clear);
}

base::Status DelMerchant(const std::vector<uint64_t>& id) { return DeleteByIds<Merchant>(id); }

base::Status ClearMerchant() { return ClearAll<Merchant>(); }

}  // namespace store
