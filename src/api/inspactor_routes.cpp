/*
 * Answers the requests on the inspector register by joining the shared register helpers to the
 * store's inspector functions; adding and editing share one save helper and one required-field
 * check, while the leaders list builds its own answer.
 */
#include "api/handlers.h"
#include "api/register_filter.h"
#include "api/register_routes.h"
#include "store/inspactors.h"

namespace api {
namespace {

// The required fields of an inspector: the refusal message, or nullptr.
const char* MissingInspactorField(const store::Inspactor& ins) {
  // Name is tested before Dept, so a record lacking both is refused with the name message.
  if (ins.Name.empty()) return "姓名必须输入";
  if (ins.Dept.empty()) return "工作单位必须输入";
  return nullptr;
}

}  // namespace

void allInspector(const Req& req, Res& res) {
  const store::InspectorFilter filter = ReadInspectorFilter(req);
  const base::Pagger pagger = ReadPagger(req);
  RenderPage(res, store::GetInspector(true, pagger, filter, ReadTextMatch(req)), "list");
}

void leaders(const Req& req, Res& res) {
  auto rows = store::GetLeaders();
  // Must return before the dereference below, since a failed result has no list to render.
  if (!rows.ok()) return FailWithLog(res, kListFailed, "leaders", rows.failure());
  http::renderSucc(res, "获取成功", store::ToJsonList(*rows));
}

void addInspactor(const Req& req, Res& res) {
  SaveRecord<store::Inspactor>(req, res, "inspactor", "insStr is ", /*logReadError=*/true,
                               MissingInspactorField, store::AddInspector);
}

void editInspactor(const Req& req, Res& res) {
  // The capture reads the clear value while the request's arguments are prepared, before
  // SaveRecord runs, because UpdateInspector needs it beside the record.
  SaveRecord<store::Inspactor>(
      req, res, "inspactor", "insStr is ", /*logReadError=*/true, MissingInspactorField,
      [clear = ReadClear(req)](const store::Inspactor& rec) { return store::UpdateInspector(rec, clear); });
}

void delIns(const Req& req, Res& res) { DeleteIds(req, res, store::DeleteInspectors); }

void clearIns(const Req& req, Res& res) { ClearRegister(res, store::ClearInspactor); }

}  // namespace api
