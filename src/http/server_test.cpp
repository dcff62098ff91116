#include "http/server.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "http/envelope.h"
#include "log/log.h"
#include "platform/process.h"
#include "testing/temp_dir.h"

namespace {

class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The method, parameter x and the file of field f, if any, with its size.
    auto echo = [](const httplib::Request& req, httplib::Response& res) {
      std::string seen = req.method + " " + http::Param(req, "x").value_or("-");
      auto f = req.files.find("f");
      if (f != req.files.end()) seen += " " + f->second.filename + ":" + std::to_string(f->second.content.size());
      http::renderSucc(res, "ok", seen);
    };
    server_.Route("/op", echo);
    server_.RouteUpload("/up", echo);
    server_.Route("/login", [this](const httplib::Request&, httplib::Response& res) {
      server_.sessions().newSession(res);
      http::renderSucc(res, "登录成功");
    }, false);
    server_.Route("/boom", [](const httplib::Request&, httplib::Response&) { throw std::runtime_error("boom"); });
    server_.SetStaticHandler([](const httplib::Request& req, httplib::Response& res) {
      res.status = 404;
      res.set_header("X-Static", req.path);
    });
    auto port = server_.Bind("127.0.0.1", 0);
    ASSERT_TRUE(port.ok());
    server_.Start(nullptr);
    client_ = std::make_unique<httplib::Client>("127.0.0.1", *port);
  }
  void TearDown() override { server_.Stop(); }

  std::string LoginCookie() {
    auto r = client_->Get("/login");
    std::string c = r->get_header_value("Set-Cookie");
    return c.substr(0, c.find(';'));
  }

  http::Server server_;
  std::unique_ptr<httplib::Client> client_;
};

TEST_F(ServerTest, OperationsNeedASession) {
  auto r = client_->Get("/op");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 401);
  EXPECT_NE(r->body.find("\"success\":false"), std::string::npos);
  EXPECT_EQ(r->get_header_value("Access-Control-Allow-Headers"), "Content-Type");

  auto forged = client_->Get("/op", {{"Cookie", "sid=0123456789abcdef0123456789abcdef"}});
  EXPECT_EQ(forged->status, 401);

  auto login = client_->Get("/login");
  const std::string cookie = login->get_header_value("Set-Cookie");
  EXPECT_NE(cookie.find("HttpOnly"), std::string::npos);
  EXPECT_NE(cookie.find("SameSite=Strict"), std::string::npos);
  EXPECT_NE(cookie.find("Path=/"), std::string::npos);
  const std::string sid = cookie.substr(0, cookie.find(';'));
  EXPECT_EQ(sid.size(), 4u + 32u);  // "sid=" and 128 bits in hex
  auto ok = client_->Get("/op", {{"Cookie", sid}});
  EXPECT_EQ(ok->status, 200);
  EXPECT_NE(LoginCookie(), sid);  // every login gets a fresh token
}

TEST_F(ServerTest, EveryMethodReachesTheSameHandler) {
  httplib::Headers h{{"Cookie", LoginCookie()}};
  EXPECT_NE(client_->Get("/op?x=1", h)->body.find("\"GET 1\""), std::string::npos);
  EXPECT_NE(client_->Post("/op?x=2", h, "", "text/plain")->body.find("\"POST 2\""), std::string::npos);
  EXPECT_NE(client_->Post("/op", h, httplib::Params{{"x", "3"}})->body.find("\"POST 3\""), std::string::npos);
  EXPECT_NE(client_->Put("/op?x=4", h, "", "text/plain")->body.find("\"PUT 4\""), std::string::npos);
  EXPECT_NE(client_->Delete("/op?x=5", h)->body.find("\"DELETE 5\""), std::string::npos);
  EXPECT_NE(client_->Options("/op?x=6", h)->body.find("\"OPTIONS 6\""), std::string::npos);
  httplib::MultipartFormDataItems items{{"x", "7", "", ""}};
  EXPECT_NE(client_->Post("/op", h, items)->body.find("\"POST 7\""), std::string::npos);
}

// An upload route reads the body itself; its handler must see what it would
// see on any other route.
TEST_F(ServerTest, UploadRoutesSeeTheSameRequest) {
  httplib::Headers h{{"Cookie", LoginCookie()}};
  const std::string big(300 * 1024, 'z');
  for (const char* path : {"/op", "/up"}) {
    SCOPED_TRACE(path);
    const std::string p = path;
    EXPECT_NE(client_->Get(p + "?x=1", h)->body.find("\"GET 1\""), std::string::npos);
    EXPECT_NE(client_->Post(p + "?x=2", h, "body", "text/plain")->body.find("\"POST 2\""), std::string::npos);
    EXPECT_NE(client_->Post(p, h, httplib::Params{{"x", "3"}})->body.find("\"POST 3\""), std::string::npos);
    httplib::MultipartFormDataItems items{{"x", "7", "", ""}, {"f", big, "a.xlsx", ""}, {"g", "gg", "b.txt", ""}};
    EXPECT_NE(client_->Post(p, h, items)->body.find("\"POST 7 a.xlsx:307200\""), std::string::npos);
    EXPECT_EQ(401, client_->Post(p, items)->status);
  }
}

TEST_F(ServerTest, PathsMatchExactlyAndUncleanPathsAreRedirected) {
  auto slash = client_->Get("/op/");
  EXPECT_EQ(slash->status, 404);
  EXPECT_EQ(slash->get_header_value("X-Static"), "/op/");

  struct Case {
    const char* path;
    const char* location;
  } cases[] = {
      {"//op", "/op"},
      {"/a/../op?x=1", "/op?x=1"},
      {"/./op", "/op"},
      {"/static//js/a.js", "/static/js/a.js"},
      {"/a/b/../", "/a/"},
  };
  for (const auto& c : cases) {
    auto r = client_->Get(c.path);
    ASSERT_TRUE(r) << c.path;
    EXPECT_EQ(r->status, 301) << c.path;
    EXPECT_EQ(r->get_header_value("Location"), c.location) << c.path;
  }
}

TEST_F(ServerTest, AThrowingHandlerAffectsOnlyItsRequest) {
  httplib::Headers h{{"Cookie", LoginCookie()}};
  auto r = client_->Get("/boom", h);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 500);
  EXPECT_NE(r->body.find("\"success\":false"), std::string::npos);
  EXPECT_EQ(client_->Get("/op", h)->status, 200);
}

TEST(CleanPath, KeepsCleanPaths) {
  for (const char* p : {"/", "/allInspector", "/allInspector/", "/static/js/app.js"}) {
    EXPECT_EQ(http::CleanPath(p), p);
  }
}

#ifdef LOTVANE_BINARY
// The real program with the port taken: a fatal line last in the day's log and
// exit status 1.
TEST(Program, PortTakenIsFatal) {
  http::Server blocker;
  auto bound = blocker.Bind(http::kListenHost, http::kListenPort);
  if (!bound.ok()) GTEST_SKIP() << "port 8081 is in use by something else";
  testing_support::TempWorkDir dir;
  auto status = platform::RunProgram(LOTVANE_BINARY, {"--headless"});
  ASSERT_TRUE(status.ok()) << status.error();
  EXPECT_EQ(*status, 1);
  std::ifstream in("logs/" + logging::DayFileName(std::chrono::system_clock::now()));
  std::string line, last;
  while (std::getline(in, line)) last = line;
  EXPECT_NE(last.find("level=fatal"), std::string::npos) << last;
  EXPECT_NE(last.find("8081"), std::string::npos) << last;
}
#endif

}  // namespace
