// The registers' duplicates: "/duplicates" lists the live records that share
// a code, "/mergeDuplicates" keeps one of a group and retires the others.
#include <nlohmann/json.hpp>

#include "api/common.h"
#include "api/handlers.h"
#include "http/envelope.h"
#include "http/server.h"
#include "store/duplicates.h"
#include "store/register.h"

namespace api {
namespace {

// The most groups one answer lists.
constexpr size_t kGroupsListed = 200;

// The register named by the parameter "register": "ins" or "mc".
std::optional<store::RegisterKind> ReadRegister(const Req& req) {
  // A missing parameter becomes empty text and ends in nullopt like an unknown name; both handlers
  // then refuse the request before they touch the store.
  const std::string name = http::Param(req, "register").value_or("");
  if (name == "ins") return store::RegisterKind::kInspectors;
  if (name == "mc") return store::RegisterKind::kMerchants;
  return std::nullopt;
}

}  // namespace

void duplicates(const Req& req, Res& res) {
  const auto which = ReadRegister(req);
  if (!which) return http::renderFail(res, "参数register应为ins或mc");
  // The limit counts groups, not records: a listed group is answered with all the records the
  // store returned for it.
  auto groups = store::ListDuplicates(*which, kGroupsListed);
  if (!groups.ok()) return FailWithLog(res, "读取重复记录失败", "duplicates", groups.failure());
  http::Json out = http::Json::array();
  for (const auto& g : *groups) {
    http::Json records = http::Json::array();
    for (const auto& r : g.records) {
      records.push_back({{"ID", r.id},
                         {"Name", r.name},
                         {"Number", r.number},
                         {"CreatedAt", r.createdAt.ToRfc3339()},
                         {"AssignCount", r.assignCount}});
    }
    out.push_back({{"Key", g.key}, {"Records", records}});
  }
  // Without duplicates this is still a success, with an empty array as data.
  http::renderSucc(res, "", out);
}

// The record to keep comes in "keep", those to retire in "ids" or "id". The handler only gathers
// them; refusals of kind kInvalidInput come from the store and are shown as they are.
void mergeDuplicates(const Req& req, Res& res) {
  const auto which = ReadRegister(req);
  if (!which) return http::renderFail(res, "参数register应为ins或mc");
  const std::vector<uint64_t> keep = store::parseStrId(http::Params(req, "keep"));
  std::vector<std::string> others = http::Params(req, "ids");
  // Both spellings may be sent, also together: ids=4&ids=5&id=6 gives 4, 5 and 6. Repeats are not
  // removed here.
  for (std::string& id : http::Params(req, "id")) others.push_back(std::move(id));
  // Exactly one id must be named to keep. With none or several, 0 is passed instead of picking
  // one: keep=7 gives 7, keep=7&keep=8 gives 0.
  const base::Status st =
      store::MergeDuplicates(*which, keep.size() == 1 ? keep[0] : 0, store::parseStrId(others));
  if (!st.ok()) {
    if (st.kind() == base::ErrorKind::kInvalidInput) return http::renderFail(res, st.error());
    return FailWithLog(res, "合并失败", "merge duplicates", st.failure());
  }
  http::renderSucc(res, "合并成功");
}

}  // namespace api
