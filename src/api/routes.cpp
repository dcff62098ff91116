/*
 * Binds each operation path of the service to its handler on the server passed in. Most handlers
 * are plain functions given as they are; those that need the session table, the login guard or the
 * window key are wrapped in lambdas that capture references into the server, so these routes are
 * usable only while that server lives. Paths that receive a file are registered through
 * RouteUpload, and the static file handler is set last.
 */
#include "api/routes.h"

#include "api/handlers.h"
#include "http/static_handler.h"

namespace api {

void RegisterRoutes(http::Server& server) {
  // Bound as references because the lambdas below run long after this call has returned: what they
  // capture is the server's own object, not a local copy.
  http::SessionTable& sessions = server.sessions();
  http::LoginGuard& logins = server.logins();
  server.RouteUpload("/imptInspector", imptInspector, true, kImportFailed);
  server.RouteUpload("/imptMc", imptMc, true, kImportFailed);
  server.Route("/allInspector", allInspector);
  server.Route("/allMc", allMc);
  server.Route("/allHis", allHis);
  server.Route("/cfgs", cfgs);
  server.Route("/delMc", delMc);
  server.Route("/delIns", delIns);
  server.Route("/clearMc", clearMc);
  server.Route("/clearIns", clearIns);
  server.Route("/duplicates", duplicates);
  server.Route("/mergeDuplicates", mergeDuplicates);
  server.Route(
      "/login",
      [&sessions, &logins, &server](const Req& req, Res& res) {
        // The window key is asked for on each login request, not copied at registration, which is
        // why the server itself is captured too.
        login(sessions, logins, server.windowKey(), req, res);
      },
      /*needSession=*/false);
  // Open without a session: the page reports its engine on its first load,
  // before any login. A report is small; its body is capped.
  server.Route(
      "/clientInfo", [&sessions](const Req& req, Res& res) { clientInfo(sessions, req, res); },
      /*needSession=*/false);
  // The limit finds its route by path, so this string has to stay the same as in the registration
  // above.
  server.LimitBody("/clientInfo", kClientInfoMaxBody);
  server.Route("/logout", [&sessions](const Req& req, Res& res) { logout(sessions, req, res); });
  server.Route("/changePwd",
               [&sessions, &logins](const Req& req, Res& res) { changePwd(sessions, logins, req, res); });
  server.Route("/leaders", leaders);
  server.Route("/assign", assign);
  server.Route("/saveCfg", saveCfg);
  server.Route("/openDoc", openDoc);
  // The path is spelled as callers send it, which differs from the handler's name; the two are
  // tied together only by this line.
  server.Route("/editInspactor", editInspector);
  server.Route("/addInspactor", addInspector);
  server.Route("/editMerchant", editMerchant);
  server.Route("/addMerchant", addMerchant);
  server.Route("/showHis", showHis);
  server.Route("/exportIns", exportIns);
  server.Route("/exportMc", exportMc);
  server.Route("/exportHis", exportHis);
  // `template` is a C++ keyword, so this handler cannot share its path's name.
  server.Route("/template", exportTemplate);
  server.Route("/backup", backup);
  server.Route("/backups", backups);
  // Leaves out the last two arguments that the /impt routes pass, kImportFailed among them.
  server.RouteUpload("/restore", restore);
  server.Route("/verifyHis", verifyHis);
  server.Route("/proofHis", proofHis);
  server.Route("/chainHead", chainHead);
  server.Route("/pools", pools);
  server.Route("/recuse", recuse);
  server.Route("/exportPublic", exportPublic);
  server.Route("/task", task);
  server.Route("/saveTask", saveTask);
  server.Route("/results", results);
  server.Route("/saveResult", saveResult);
  server.Route("/resultLog", resultLog);
  server.RouteUpload("/imptResults", imptResults, true, kImportFailed);
  server.Route("/markPublished", markPublished);
  server.Route("/resultKinds", resultKinds);
  server.Route("/saveResultKind", saveResultKind);
  server.Route("/resultDraws", resultDraws);
  server.Route("/due", due);
  server.Route("/calendar", calendar);
  server.Route("/saveCalendar", saveCalendar);
  server.RouteUpload("/imptCalendar", imptCalendar, true, kImportFailed);
  server.SetStaticHandler(http::StaticFileHandler);
}

}  // namespace api
