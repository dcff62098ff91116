// The static file handler: serves the front-end's files from the asset store.
// Stateless; safe on any number of request threads.
#pragma once

#include <string_view>

#include "http/request.h"

namespace http {

// Handler of "/" and of every path that is no operation: the request's path
// without its leading "/" ("index.html" when empty) is looked up in the asset
// store; 404 with an empty body (and an error line) when it is not there.
// A client that accepts gzip gets the stored gzip bytes as they are, with
// Content-Encoding gzip; any other client gets the inflated file.
void StaticFileHandler(const Request& req, Response& res);

// True when an Accept-Encoding header value allows gzip ("gzip", "x-gzip" or
// "*" with a q-value above 0, and gzip not refused explicitly).
bool AcceptsGzip(std::string_view acceptEncoding);

}  // namespace http
