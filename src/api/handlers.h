// Route handlers: parse parameters, call the store, the import or the draw,
// and render the envelope. One file per area implements them.
#pragma once

#include "http/login_guard.h"
#include "http/request.h"
#include "http/session.h"

namespace api {

using Req = http::Request;
using Res = http::Response;

// Settings
void cfgs(const Req& req, Res& res);
void saveCfg(const Req& req, Res& res);
// Login
// A login from the desktop window (its key in X-Lotvane-Window) is not held
// back by the brake.
void login(http::SessionTable& sessions, http::LoginGuard& guard, const std::string& windowKey,
           const Req& req, Res& res);
// Ends the request's session on the service (the page then forgets its copy).
void logout(http::SessionTable& sessions, const Req& req, Res& res);
// Through the same brake as the login; a change ends every other session.
void changePwd(http::SessionTable& sessions, http::LoginGuard& guard, const Req& req, Res& res);
// Inspector register
void allInspector(const Req& req, Res& res);
void leaders(const Req& req, Res& res);
void addInspector(const Req& req, Res& res);
void editInspector(const Req& req, Res& res);
void delIns(const Req& req, Res& res);
void clearIns(const Req& req, Res& res);
// Merchant register
void allMc(const Req& req, Res& res);
void addMerchant(const Req& req, Res& res);
void editMerchant(const Req& req, Res& res);
void delMc(const Req& req, Res& res);
void clearMc(const Req& req, Res& res);
// Records of a register that share a code, and their merge into one
void duplicates(const Req& req, Res& res);
void mergeDuplicates(const Req& req, Res& res);
// Import
// The answer to a failed import, also when the import throws (routes.cpp).
inline constexpr const char* kImportFailed = "导入失败";
void imptInspector(const Req& req, Res& res);
void imptMc(const Req& req, Res& res);
// Draw and history
void assign(const Req& req, Res& res);
void allHis(const Req& req, Res& res);
void showHis(const Req& req, Res& res);
void openDoc(const Req& req, Res& res);
// A draw's proof (proof_routes.cpp): re-check, the proof file, the newest
// record of the chain, the pool summary before a draw, recusal.
void verifyHis(const Req& req, Res& res);
void proofHis(const Req& req, Res& res);
void chainHead(const Req& req, Res& res);
void pools(const Req& req, Res& res);
void recuse(const Req& req, Res& res);
// Exports: workbooks of the registers, of draws, the templates
void exportIns(const Req& req, Res& res);
void exportMc(const Req& req, Res& res);
void exportHis(const Req& req, Res& res);
void exportTemplate(const Req& req, Res& res);
void exportPublic(const Req& req, Res& res);  // the publication list of results
// After the draw (result_routes.cpp): a draw's task details, the results of
// its entities and their change log, the result kinds, the draws' progress
void task(const Req& req, Res& res);
void saveTask(const Req& req, Res& res);
void results(const Req& req, Res& res);
void saveResult(const Req& req, Res& res);
void resultLog(const Req& req, Res& res);
void imptResults(const Req& req, Res& res);
void markPublished(const Req& req, Res& res);
void resultKinds(const Req& req, Res& res);
void saveResultKind(const Req& req, Res& res);
void resultDraws(const Req& req, Res& res);
void due(const Req& req, Res& res);
// The working-day calendar (calendar_routes.cpp)
void calendar(const Req& req, Res& res);
void saveCalendar(const Req& req, Res& res);
void imptCalendar(const Req& req, Res& res);
// Backup and restore
void backup(const Req& req, Res& res);
void backups(const Req& req, Res& res);
void restore(const Req& req, Res& res);
// The page's report of its engine (client_info_routes.cpp): POST without a
// session records it (log line, kept in memory); GET with one answers the
// last report (data null before any).
inline constexpr size_t kClientInfoMaxBody = 4096;  // bytes of a report's body
inline constexpr size_t kClientInfoField = 300;     // bytes kept of userAgent, polyfills, error
inline constexpr size_t kClientInfoShort = 20;      // bytes kept of documentMode, app
void clientInfo(http::SessionTable& sessions, const Req& req, Res& res);

}  // namespace api
