// Route handlers: parse parameters, call the store, the import or the draw,
// and render the envelope. One file per area implements them.
#pragma once

#include <httplib.h>

#include "http/login_guard.h"
#include "http/session.h"

namespace api {

using Req = httplib::Request;
using Res = httplib::Response;

// Settings
void cfgs(const Req& req, Res& res);
void saveCfg(const Req& req, Res& res);
// Login
// A login from the desktop window (its key in X-Lotvane-Window) is not held
// back by the brake.
void login(http::SessionTable& sessions, http::LoginGuard& guard, const std::string& windowKey,
           const Req& req, Res& res);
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
// The page's report of its engine (client_info_routes.cpp): POST without a
// session records it (log line, kept in memory); GET with one answers the
// last report (data null before any).
inline constexpr size_t kClientInfoMaxBody = 4096;  // bytes of a report's body
inline constexpr size_t kClientInfoField = 300;     // bytes kept of userAgent, polyfills, error
inline constexpr size_t kClientInfoShort = 20;      // bytes kept of documentMode, app
void clientInfo(http::SessionTable& sessions, const Req& req, Res& res);

}  // namespace api
