// The routes after the draw: a draw's task details ("/task", "/saveTask"),
// the results of its entities ("/results", "/saveResult", "/resultLog",
// "/imptResults", "/markPublished"), the result kinds ("/resultKinds",
// "/saveResultKind"), the draws' progress ("/resultDraws", "/due") and the
// working-day calendar ("/calendar", "/saveCalendar", "/imptCalendar").
// The publication list ("/exportPublic") is with the other exports.
#pragma once

#include "http/server.h"

namespace api {

void RegisterResultRoutes(http::Server& server);
// The calendar's routes (calendar_routes.cpp); RegisterResultRoutes calls it.
void RegisterCalendarRoutes(http::Server& server);

}  // namespace api
