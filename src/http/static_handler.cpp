/*
 * Turns a request path into an asset name and answers with the stored gzip bytes or the plain
 * file, as the Accept-Encoding header permits. AcceptsGzip splits that header into codings and
 * takes their weights from QValue; StaticFileHandler then picks the asset call to match. In both
 * branches a failed lookup ends in a log line and a 404.
 */
#include "http/static_handler.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "assets/asset_store.h"
#include "base/strings.h"
#include "log/log.h"

namespace http {
namespace {

// The q-value of one coding's parameters ("q=0.5"); 1 when absent.
double QValue(std::string_view params) {
  while (!params.empty()) {
    const size_t semi = params.find(';');
    std::string_view p = base::TrimSpace(params.substr(0, semi));
    // At least one character must follow "q=", so a bare "q=" is skipped like an unknown
    // parameter.
    if (p.size() > 2 && (p[0] == 'q' || p[0] == 'Q') && p[1] == '=') {
      return std::strtod(std::string(p.substr(2)).c_str(), nullptr);
    }
    if (semi == std::string_view::npos) break;
    params.remove_prefix(semi + 1);
  }
  return 1.0;
}

}  // namespace

bool AcceptsGzip(std::string_view header) {
  // -1 means "not named", which differs from a weight of 0: "gzip;q=0, *" leaves gzip at 0 and
  // star at 1, and the answer is no.
  double gzip = -1, star = -1;
  while (!header.empty()) {
    const size_t comma = header.find(',');
    std::string_view item = header.substr(0, comma);
    const size_t semi = item.find(';');
    const std::string coding = base::AsciiLower(base::TrimSpace(item.substr(0, semi)));
    const double q = semi == std::string_view::npos ? 1.0 : QValue(item.substr(semi + 1));
    if (coding == "gzip" || coding == "x-gzip") gzip = std::max(gzip, q);
    if (coding == "*") star = q;
    if (comma == std::string_view::npos) break;
    header.remove_prefix(comma + 1);
  }
  if (gzip >= 0) return gzip > 0;
  return star > 0;
}

void StaticFileHandler(const Request& req, Response& res) {
  std::string name = req.Path();
  if (!name.empty() && name[0] == '/') name.erase(0, 1);
  if (name.empty()) name = "index.html";
  // Set before the branches so that the 404 carries it too; a shared cache then keeps the two
  // encodings apart.
  res.SetHeader("Vary", "Accept-Encoding");

  if (AcceptsGzip(req.Header("Accept-Encoding"))) {
    auto packed = assets::AssetGzip(name);
    if (!packed.ok()) {
      logging::Error(packed.error());
      res.SetStatus(404);
      return;
    }
    // A sized content provider is sent as it is: the server library only
    // compresses in-memory bodies, so the stored gzip is not packed twice.
    const std::string_view bytes = *packed;
    res.SetStatus(200);
    res.SetHeader("Content-Encoding", "gzip");
    // The lambda copies only the view, so the asset's bytes must stay in place until the body is
    // sent.
    res.SetContentProvider(bytes.size(), assets::MediaType(name),
                           [bytes](size_t offset, size_t length, ContentSink& sink) {
                             // Cuts the last piece to what is left: of 100 bytes, offset 90 and
                             // length 64 give 10.
                             const size_t n = std::min(length, bytes.size() - offset);
                             return sink.Write(bytes.data() + offset, n);
                           });
    return;
  }

  auto bytes = assets::Asset(name);
  if (!bytes.ok()) {
    logging::Error(bytes.error());
    res.SetStatus(404);
    return;
  }
  res.SetStatus(200);
  res.SetContent(*bytes, assets::MediaType(name));
}

}  // namespace http
