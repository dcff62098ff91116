// The route table of the service: the operation paths and their handlers.
#pragma once

#include "http/server.h"

namespace api {

// Registers the operation routes in table order and the static file handler.
void RegisterRoutes(http::Server& server);

}  // namespace api
