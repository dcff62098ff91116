/*
 * Serves the inspector register's requests by reading a filter, pager or record from the request
 * and passing it to a store call, with shared helpers writing the answer. Adding and editing share
 * SaveRecord and one field check, so they differ in the store call at the end.
 */
#include "api/handlers.h"
#include "api/register_filter.h"
#include "api/register_routes.h"
#include "store/inspectors.h"

namespace api {
namespace {

// The required fields of an inspector: the refusal message, or nullptr.
const char* MissingInspectorField(const store::Inspector& ins) {
  // Name is tested before Dept, so a record lacking both is refused with the name message alone.
  if (ins.Name.empty()) return "姓名必须输入";
  if (ins.Dept.empty()) return "工作单位必须输入";
  return nullptr;
}

}  // namespace

void allInspector(const Req& req, Res& res) {
  const store::InspectorFilter filter = ReadInspectorFilter(req);
  const base::Pager pager = ReadPager(req);
  RenderPage(res, store::GetInspector(true, pager, filter, ReadTextMatch(req)), "list");
}

void leaders(const Req& req, Res& res) {
  auto rows = store::GetLeaders();
  if (!rows.ok()) return FailWithLog(res, kListFailed, "leaders", rows.failure());
  http::renderSucc(res, "获取成功", store::ToJsonList(*rows));
}

void addInspector(const Req& req, Res& res) {
  SaveRecord<store::Inspector>(req, res, "inspactor", "insStr is ", /*logReadError=*/true,
                               MissingInspectorField, store::AddInspector);
}

void editInspector(const Req& req, Res& res) {
  // The clear list is captured from the request, because the callback is handed only the record.
  SaveRecord<store::Inspector>(
      req, res, "inspactor", "insStr is ", /*logReadError=*/true, MissingInspectorField,
      [clear = ReadClear(req)](const store::Inspector& rec) { return store::UpdateInspector(rec, clear); });
}

void delIns(const Req& req, Res& res) { DeleteIds(req, res, store::DeleteInspectors); }

void clearIns(const Req& req, Res& res) { ClearRegister(res, store::ClearInspector); }

}  // namespace api
