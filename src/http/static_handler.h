// The static file handler: serves the front-end's files from the asset store.
#pragma once

#include <httplib.h>

namespace http {

// Handler of "/" and of every path that is no operation: the request's path
// without its leading "/" ("index.html" when empty) is looked up in the asset
// store; 404 with an empty body (and an error line) when it is not there.
void StaticFileHandler(const httplib::Request& req, httplib::Response& res);

}  // namespace http
