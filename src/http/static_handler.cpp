#include "http/static_handler.h"

#include "assets/asset_store.h"
#include "log/log.h"

namespace http {

void StaticFileHandler(const httplib::Request& req, httplib::Response& res) {
  std::string name = req.path;
  if (!name.empty() && name[0] == '/') name.erase(0, 1);
  if (name.empty()) name = "index.html";
  res.set_header("Access-Control-Allow-Origin", "*");
  auto bytes = assets::Asset(name);
  if (!bytes.ok()) {
    logging::Error(bytes.error());
    res.status = 404;
    return;
  }
  res.status = 200;
  res.set_content(std::move(*bytes), assets::MediaType(name));
}

}  // namespace http
