// The static file handler over HTTP, on a real server bound to a free port.
#include "http/static_handler.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <string>

#include "assets/asset_store.h"
#include "assets/asset_table.h"
#include "http/server.h"

namespace http {
namespace {

// Headers with the expected answer; the header is printed on a mismatch, as the loop alone would
// not tell which case failed.
TEST(AcceptsGzipTest, HeaderValues) {
  const std::pair<const char*, bool> cases[] = {
      {"gzip", true},
      {"gzip, deflate, br", true},    // what browsers send
      {"deflate, GZIP;q=0.5", true},  // case and q-values
      {"x-gzip", true},
      {"*", true},
      {"br, *;q=0.1", true},
      {"", false},
      {"identity", false},
      {"br, deflate", false},
      {"gzip;q=0", false},     // refused explicitly
      {"gzip;q=0, *", false},  // explicit refusal wins over "*"
      {"*;q=0", false},
      {"gzipx", false},
  };
  for (const auto& [header, want] : cases) EXPECT_EQ(AcceptsGzip(header), want) << header;
}

// Gives each test its own running server with StaticFileHandler installed and a client connected
// to it. Tests fetch a path and compare the answer with what the asset store returns for the same
// name.
class StaticHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip here leaves SetUp before the server starts and the test body does not run, but
    // TearDown still does, so Stop is also called on a server that was never started.
    if (assets::AssetEntryCount() == 0) GTEST_SKIP() << "no front-end embedded in this build";
    server_.SetStaticHandler(StaticFileHandler);
    // Port 0 lets the system choose; the client below needs the port that Bind reports.
    auto port = server_.Bind("127.0.0.1", 0);
    ASSERT_TRUE(port.ok()) << port.error();
    server_.Start(nullptr);
    client_ = std::make_unique<httplib::Client>("127.0.0.1", *port);
    // Otherwise httplib would inflate gzip bodies itself, and the tests could not see the bytes as
    // they were sent.
    client_->set_decompress(false);
  }
  void TearDown() override { server_.Stop(); }

  // The result is empty when the request itself fails, so tests assert it before reading the
  // status or body.
  httplib::Result Get(const std::string& path, const char* acceptEncoding) {
    return client_->Get(path, httplib::Headers{{"Accept-Encoding", acceptEncoding}});
  }

  // Finds the first asset by the fixed ends of its name, so tests need not know the part between:
  // "static/js/manifest." and ".js" match "static/js/manifest.1a.js". Empty when nothing matches,
  // which callers must check.
  static std::string Named(const std::string& prefix, const std::string& suffix) {
    for (size_t i = 0; i < assets::AssetEntryCount(); ++i) {
      std::string p = assets::AssetEntries()[i].path;
      // The size test comes first because the subtraction in the compare would wrap around for a
      // path shorter than the suffix.
      if (p.rfind(prefix, 0) == 0 && p.size() > suffix.size() &&
          p.compare(p.size() - suffix.size(), suffix.size(), suffix) == 0) {
        return p;
      }
    }
    return {};
  }

  Server server_;
  std::unique_ptr<httplib::Client> client_;
};

// "identity" selects the handler's plain branch, so the body must equal the inflated asset and
// carry no Content-Encoding.
TEST_F(StaticHandlerTest, RootIsTheStartPage) {
  auto res = Get("/", "identity");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->get_header_value("Content-Type"), "text/html; charset=utf-8");
  EXPECT_FALSE(res->has_header("Access-Control-Allow-Origin"));
  // StaticFileHandler does not set this header itself; the check covers what the server adds to
  // its answers.
  EXPECT_EQ(res->get_header_value("X-Frame-Options"), "DENY");
  EXPECT_FALSE(res->has_header("Content-Encoding"));
  EXPECT_EQ(res->body, *assets::Asset("index.html"));
}

TEST_F(StaticHandlerTest, QueryStringIsIgnored) {
  const std::string js = Named("static/js/manifest.", ".js");
  ASSERT_FALSE(js.empty());
  // The empty query is the baseline; the others include a key without a value and a lone "?".
  for (const char* query : {"", "?t=1", "?a=b&c", "?"}) {
    auto res = Get("/" + js + query, "identity");
    ASSERT_TRUE(res) << query;
    EXPECT_EQ(res->status, 200) << query;
    EXPECT_EQ(res->get_header_value("Content-Type"), "application/javascript");
    EXPECT_EQ(res->body, *assets::Asset(js)) << query;
  }
}

TEST_F(StaticHandlerTest, MissingFileIs404WithEmptyBody) {
  // "/Index.html" shows that case matters, and "/static/" that only the root falls back to
  // index.html.
  for (const char* path : {"/missing.txt", "/Index.html", "/static/", "/allInspector/"}) {
    // Both encodings are tried because each has its own lookup and its own 404 in the handler.
    for (const char* enc : {"identity", "gzip"}) {
      auto res = Get(path, enc);
      ASSERT_TRUE(res) << path;
      EXPECT_EQ(res->status, 404) << path;
      EXPECT_EQ(res->body, "") << path;
      EXPECT_FALSE(res->has_header("Access-Control-Allow-Origin")) << path;
    }
  }
}

// Range is ignored: the whole file comes back with 200, never a part of it
// under that status.
TEST_F(StaticHandlerTest, RangeIsIgnored) {
  // A single range, several ranges, a suffix range and one that starts far into the file.
  for (const char* range : {"bytes=0-9", "bytes=0-1,5-6", "bytes=-4", "bytes=100000000-"}) {
    for (const char* enc : {"identity", "gzip"}) {
      auto res = client_->Get("/index.html", httplib::Headers{{"Accept-Encoding", enc}, {"Range", range}});
      ASSERT_TRUE(res) << range;
      EXPECT_EQ(res->status, 200) << range << " " << enc;
      EXPECT_FALSE(res->has_header("Content-Range")) << range << " " << enc;
      // The plain body is converted to Gunzip's result type, so both encodings share the checks
      // below.
      auto body = std::string(enc) == "gzip" ? assets::Gunzip(res->body, "index.html") : res->body;
      ASSERT_TRUE(body.ok()) << range;
      EXPECT_EQ(*body, *assets::Asset("index.html")) << range << " " << enc;
    }
  }
}

// Clients that accept gzip get the stored member as it is: decoding it once
// gives the file (the server library must not compress it a second time, nor
// switch to brotli for a browser's "gzip, deflate, br").
TEST_F(StaticHandlerTest, GzipPassthroughDecodesToTheFile) {
  const std::string names[] = {"index.html", Named("static/css/app.", ".css"),
                               Named("static/js/vendor.", ".js"), Named("static/img/logo.", ".png"),
                               "favicon.ico"};
  for (const std::string& name : names) {
    // An empty name would request "/" and fetch the start page instead of the file meant here.
    ASSERT_FALSE(name.empty());
    for (const char* enc : {"gzip", "gzip, deflate, br"}) {
      auto res = Get("/" + name, enc);
      ASSERT_TRUE(res) << name;
      EXPECT_EQ(res->status, 200) << name;
      EXPECT_EQ(res->get_header_value("Content-Encoding"), "gzip") << name << " " << enc;
      EXPECT_EQ(res->get_header_value("Vary"), "Accept-Encoding");
      EXPECT_EQ(res->get_header_value("Content-Type"), assets::MediaType(name));
      // Unpacks exactly once: a body compressed twice would still be gzip data here and differ
      // from the asset.
      auto decoded = assets::Gunzip(res->body, name);
      ASSERT_TRUE(decoded.ok()) << name << ": " << decoded.error();
      EXPECT_EQ(*decoded, *assets::Asset(name)) << name;
    }
  }
}

}  // namespace
}  // namespace http
