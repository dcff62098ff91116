#include "http/server.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <new>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "http/envelope.h"
#include "log/log.h"
#include "platform/process.h"
#include "platform/socket.h"
#include "testing/log_capture.h"
#include "testing/temp_dir.h"

namespace {

class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The method, parameter x and the file of field f, if any, with its size.
    auto echo = [](const http::Request& req, http::Response& res) {
      std::string seen = req.Method() + " " + http::Param(req, "x").value_or("-");
      if (auto f = req.Part("f")) seen += " " + f->filename + ":" + std::to_string(f->content.size());
      http::renderSucc(res, "ok", seen);
    };
    server_.Route("/op", echo);
    // The size of parameter x as the handler sees it.
    server_.Route("/size", [](const http::Request& req, http::Response& res) {
      http::renderSucc(res, "ok", http::Param(req, "x").value_or("").size());
    });
    server_.RouteUpload("/up", echo);
    server_.Route(
        "/login",
        [this](const http::Request&, http::Response& res) {
          http::renderSucc(res, "登录成功", server_.sessions().newSession(res));
        },
        false);
    server_.Route("/boom", [](const http::Request&, http::Response&) { throw std::runtime_error("boom"); });
    server_.RouteUpload(
        "/boomUpload", [](const http::Request&, http::Response&) { throw std::bad_alloc(); }, true,
        "导入失败");
    server_.SetStaticHandler([](const http::Request& req, http::Response& res) {
      res.SetStatus(404);
      res.SetHeader("X-Static", req.Path());
    });
    auto port = server_.Bind("127.0.0.1", 0);
    ASSERT_TRUE(port.ok());
    server_.Start(nullptr);
    client_ = std::make_unique<httplib::Client>("127.0.0.1", *port);
  }
  void TearDown() override { server_.Stop(); }

  // Logs in; returns the cookie ("sid=...") and keeps the page token in token_.
  std::string LoginCookie() {
    auto r = client_->Get("/login");
    std::string c = r->get_header_value("Set-Cookie");
    token_ = nlohmann::json::parse(r->body)["data"].get<std::string>();
    return c.substr(0, c.find(';'));
  }
  // A fresh session's cookie and token, as the page sends them.
  httplib::Headers Auth() {
    const std::string sid = LoginCookie();
    return {{"Cookie", sid}, {"X-Lotvane-Token", token_}};
  }

  // Sends `head` (the request line and headers but for Host and the blank
  // line; `host` is sent as the Host header unless empty), then `body`, then
  // reads the answer until the service closes the connection or 10 s pass.
  // `closed` tells whether it closed.
  std::string Raw(const std::string& head, const std::string& body = "", const std::string& host = "",
                  bool* closed = nullptr) {
    std::string req = head + "\r\n";
    if (host != "-") req += "Host: " + (host.empty() ? Self() : host) + "\r\n";
    req += "\r\n" + body;
    const platform::RawAnswer got = platform::RawRoundTrip(server_.port(), req);
    if (closed) *closed = got.closed;
    return got.bytes;
  }
  std::string Self() const { return "127.0.0.1:" + std::to_string(server_.port()); }

  http::Server server_;
  std::unique_ptr<httplib::Client> client_;
  std::string token_;
};

std::string StatusLine(const std::string& answer) { return answer.substr(0, answer.find("\r\n")); }

// Value of header `name` in a raw answer, "<none>" when absent.
std::string HeaderOf(const std::string& answer, const std::string& name) {
  const std::string key = "\r\n" + name + ": ";
  const size_t at = answer.find(key);
  if (at == std::string::npos || at > answer.find("\r\n\r\n")) return "<none>";
  const size_t from = at + key.size();
  return answer.substr(from, answer.find("\r\n", from) - from);
}

std::string BodyOf(const std::string& answer) {
  const size_t at = answer.find("\r\n\r\n");
  return at == std::string::npos ? "" : answer.substr(at + 4);
}

TEST_F(ServerTest, OperationsNeedASession) {
  auto r = client_->Get("/op");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 401);
  EXPECT_NE(r->body.find("\"success\":false"), std::string::npos);
  EXPECT_FALSE(r->has_header("Access-Control-Allow-Origin"));

  auto forged = client_->Get("/op", {{"Cookie", "sid=0123456789abcdef0123456789abcdef"}});
  EXPECT_EQ(forged->status, 401);

  auto login = client_->Get("/login");
  const std::string cookie = login->get_header_value("Set-Cookie");
  EXPECT_NE(cookie.find("HttpOnly"), std::string::npos);
  EXPECT_NE(cookie.find("SameSite=Strict"), std::string::npos);
  EXPECT_NE(cookie.find("Path=/"), std::string::npos);
  const std::string sid = cookie.substr(0, cookie.find(';'));
  EXPECT_EQ(sid.size(), 4u + 32u);  // "sid=" and 128 bits in hex
  const std::string token = nlohmann::json::parse(login->body)["data"].get<std::string>();
  auto ok = client_->Get("/op", {{"Cookie", sid}, {"X-Lotvane-Token", token}});
  EXPECT_EQ(ok->status, 200);
  EXPECT_NE(LoginCookie(), sid);  // every login gets a fresh token
}

TEST_F(ServerTest, EveryMethodReachesTheSameHandler) {
  httplib::Headers h = Auth();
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
  httplib::Headers h = Auth();
  const std::string big(300 * 1024, 'z');
  for (const char* path : {"/op", "/up"}) {
    SCOPED_TRACE(path);
    const std::string p = path;
    EXPECT_NE(client_->Get(p + "?x=1", h)->body.find("\"GET 1\""), std::string::npos);
    EXPECT_NE(client_->Post(p + "?x=2", h, "body", "text/plain")->body.find("\"POST 2\""), std::string::npos);
    EXPECT_NE(client_->Post(p, h, httplib::Params{{"x", "3"}})->body.find("\"POST 3\""), std::string::npos);
    httplib::MultipartFormDataItems items{
        {"x", "7", "", ""}, {"f", big, "a.xlsx", ""}, {"g", "gg", "b.txt", ""}};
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
      {"//op", "/op"},     {"/a/../op?x=1", "/op?x=1"},
      {"/./op", "/op"},    {"/static//js/a.js", "/static/js/a.js"},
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
  httplib::Headers h = Auth();
  auto r = client_->Get("/boom", h);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 500);
  EXPECT_NE(r->body.find("\"success\":false"), std::string::npos);
  EXPECT_EQ(client_->Get("/op", h)->status, 200);
  // A route registered with its failure answer gives that one instead.
  auto up = client_->Post("/boomUpload", h, httplib::MultipartFormDataItems{{"file", "x", "a.xlsx", ""}});
  ASSERT_TRUE(up);
  EXPECT_EQ(up->status, 200);
  EXPECT_NE(up->body.find(R"("msg":"导入失败","code":0,"success":false)"), std::string::npos) << up->body;
  EXPECT_EQ(client_->Get("/op", h)->status, 200);
}

// Who may talk: only this machine's own names with the listened port. A page
// that has its own name resolve to 127.0.0.1 sends that name and is refused
// before any handler, the static one included.
TEST_F(ServerTest, OnlyThisMachinesNamesAreServed) {
  const std::string port = std::to_string(server_.port());
  struct Case {
    std::string host;   // "-": no Host header
    std::string extra;  // further header lines
    bool served;
  } cases[] = {
      {"127.0.0.1:" + port, "", true},
      {"localhost:" + port, "", true},
      {"LocalHost:" + port, "", true},
      {"[::1]:" + port, "", true},
      {"attacker.example:" + port, "", false},  // a rebound name
      {"localhost.attacker.example:" + port, "", false},
      {"127.0.0.1:" + port + ".attacker.example:" + port, "", false},
      {"127.0.0.1", "", false},                                            // no port
      {"127.0.0.1:1" + port, "", false},                                   // another port
      {"-", "", false},                                                    // none at all
      {"127.0.0.1:" + port, "\r\nHost: attacker.example:" + port, false},  // two
  };
  for (const auto& c : cases) {
    for (const char* path : {"/login?name=admin&pwd=x", "/index.html", "/op"}) {
      SCOPED_TRACE(c.host + c.extra + " " + path);
      testing_support::LogCapture log;
      std::string head = std::string("GET ") + path + " HTTP/1.1\r\nConnection: close" + c.extra;
      const std::string answer =
          c.host == "-" ? Raw(head + "\r\nX-No-Host: 1", "", "-") : Raw(head, "", c.host);
      if (c.served) {
        EXPECT_NE(StatusLine(answer), "HTTP/1.1 403 Forbidden");
        EXPECT_EQ(log.Text().find("refused a request for host"), std::string::npos);
      } else {
        EXPECT_EQ(StatusLine(answer), "HTTP/1.1 403 Forbidden");
        EXPECT_NE(BodyOf(answer).find("\"success\":false"), std::string::npos);
        EXPECT_EQ(HeaderOf(answer, "Set-Cookie"), "<none>");
        EXPECT_NE(log.Text().find("level=error"), std::string::npos);
        EXPECT_NE(log.Text().find("refused a request for host"), std::string::npos);
      }
    }
  }
}

// Who may talk: a body is read only once its request is admitted. Each of
// these announces 120 MB and sends 1 MB: the answer comes at once, and the
// connection is ended instead of the rest being read.
TEST_F(ServerTest, ABodyIsNeverReadBeforeItsRequestIsAdmitted) {
  const std::string sid = LoginCookie();
  const std::string mb(1 << 20, 'z');
  const std::string big = "Content-Length: 125829120";
  struct Case {
    const char* what;
    std::string head;
    std::string host;
    const char* status;
  } cases[] = {
      {"upload without a session",
       "POST /up HTTP/1.1\r\nContent-Type: multipart/form-data; boundary=b\r\n" + big, "",
       "401 Unauthorized"},
      {"form without a session",
       "POST /op HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded\r\n" + big, "",
       "401 Unauthorized"},
      {"forged session", "PUT /op HTTP/1.1\r\nCookie: sid=0123456789abcdef0123456789abcdef\r\n" + big, "",
       "401 Unauthorized"},
      {"foreign host", "POST /login HTTP/1.1\r\n" + big, "evil.example:" + std::to_string(server_.port()),
       "403 Forbidden"},
      {"login body past 1 MiB",
       "POST /login HTTP/1.1\r\nContent-Type: multipart/form-data; boundary=b\r\n" + big, "",
       "413 Payload Too Large"},
      {"login body without a length", "POST /login HTTP/1.1\r\nTransfer-Encoding: chunked", "",
       "411 Length Required"},
      {"compressed body",
       "POST /op HTTP/1.1\r\nCookie: " + sid + "\r\nX-Lotvane-Token: " + token_ +
           "\r\nContent-Encoding: gzip\r\n" + big,
       "", "415 Unsupported Media Type"},
      {"body to a static path", "POST /index.html HTTP/1.1\r\n" + big, "", "400 Bad Request"},
      {"body with a GET",
       "GET /op HTTP/1.1\r\nCookie: " + sid + "\r\nX-Lotvane-Token: " + token_ + "\r\n" + big, "",
       "400 Bad Request"},
      {"body to an unclean path",
       "POST //op HTTP/1.1\r\nCookie: " + sid + "\r\nX-Lotvane-Token: " + token_ + "\r\n" + big, "",
       "301 Moved Permanently"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    bool closed = false;
    const std::string answer = Raw(c.head, mb, c.host, &closed);
    EXPECT_EQ(StatusLine(answer), std::string("HTTP/1.1 ") + c.status);
    EXPECT_TRUE(closed);
    EXPECT_EQ(HeaderOf(answer, "Connection"), "close");
    if (std::string(c.status).rfind("301", 0) == 0) {
      EXPECT_EQ(HeaderOf(answer, "Location"), "/op");
    } else {
      EXPECT_NE(BodyOf(answer).find("\"success\":false"), std::string::npos);
    }
  }
  EXPECT_EQ(client_->Get("/op", {{"Cookie", sid}, {"X-Lotvane-Token", token_}})->status, 200);
}

// Answers: a redirect's Location is the cleaned path percent-encoded, so that
// it never leaves this host and carries no raw byte a header must not hold.
TEST_F(ServerTest, RedirectsStayOnThisHost) {
  struct Case {
    std::string target;
    const char* location;
  } cases[] = {
      {"//%5Cevil.com", "/%5Cevil.com"},  // "/\evil.com" is "//evil.com" to a browser
      {"//\\evil.com", "/%5Cevil.com"},
      {"/x/../%3Fa=b", "/%3Fa%3Db"},  // not a query
      {"//a%20b", "/a%20b"},          // a space
      {"//%01x", "/%01x"},            // a control byte
      {"//%0d%0aSet-Cookie:%20a=b", "/%0D%0ASet-Cookie%3A%20a%3Db"},
      {"//%E4%B8%AD", "/%E4%B8%AD"},           // UTF-8 stays encoded
      {"//a?b=\x01&c=%01", "/a?b=%01&c=%01"},  // the query's raw control byte
      {"/%2F%2Fevil.com/", "/evil.com/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    const std::string answer = Raw("GET " + c.target + " HTTP/1.1\r\nConnection: close");
    EXPECT_EQ(StatusLine(answer), "HTTP/1.1 301 Moved Permanently");
    EXPECT_EQ(HeaderOf(answer, "Location"), c.location);
  }
}

// Answers: operations ignore Range, whatever it asks for.
TEST_F(ServerTest, OperationsIgnoreRange) {
  const std::string sid = LoginCookie();
  const std::string full = client_->Get("/op?x=1", {{"Cookie", sid}, {"X-Lotvane-Token", token_}})->body;
  struct Case {
    std::string head;
    bool login;
  } cases[] = {
      {"GET /op?x=1 HTTP/1.1\r\nCookie: " + sid + "\r\nX-Lotvane-Token: " + token_ + "\r\nRange: bytes=0-9",
       false},
      {"GET /op?x=1 HTTP/1.1\r\nCookie: " + sid + "\r\nX-Lotvane-Token: " + token_ +
           "\r\nRange: bytes=0-1,4-5",
       false},
      {"GET /op?x=1 HTTP/1.1\r\nCookie: " + sid + "\r\nX-Lotvane-Token: " + token_ + "\r\nRange: bytes=-3",
       false},
      {"GET /login HTTP/1.1\r\nRange: bytes=100000-100010", true},  // past the end
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.head);
    const std::string answer = Raw(c.head + "\r\nConnection: close");
    EXPECT_EQ(StatusLine(answer), "HTTP/1.1 200 OK");
    EXPECT_EQ(HeaderOf(answer, "Content-Range"), "<none>");
    if (c.login) {
      EXPECT_NE(BodyOf(answer).find("登录成功"), std::string::npos);
      EXPECT_NE(HeaderOf(answer, "Set-Cookie"), "<none>");
    } else {
      EXPECT_EQ(BodyOf(answer), full);
    }
  }
}

// Only the page may act: every operation needs the session's page token, and
// a request that says it comes from another page is refused, whatever it
// carries. Each row: extra header lines and the status line expected.
TEST_F(ServerTest, OnlyThePageMayAct) {
  const std::string sid = LoginCookie();
  const std::string token = token_;
  const std::string self = "http://" + Self();
  const std::string cookie = "Cookie: " + sid + "\r\n";
  const std::string withToken = cookie + "X-Lotvane-Token: " + token + "\r\n";
  struct Case {
    const char* what;
    std::string path;
    std::string headers;
    const char* status;
  } cases[] = {
      {"the page", "/op", withToken, "HTTP/1.1 200 OK"},
      {"the page, same origin", "/op", withToken + "Sec-Fetch-Site: same-origin\r\nOrigin: " + self + "\r\n",
       "HTTP/1.1 200 OK"},
      {"a link the user follows", "/op?token=" + token, cookie + "Sec-Fetch-Site: none\r\n",
       "HTTP/1.1 200 OK"},
      {"cookie alone (img, script, form, frame)", "/op", cookie, "HTTP/1.1 403 Forbidden"},
      {"a wrong token", "/op", cookie + "X-Lotvane-Token: " + std::string(32, '0') + "\r\n",
       "HTTP/1.1 403 Forbidden"},
      {"a token without the cookie", "/op", "X-Lotvane-Token: " + token + "\r\n",
       "HTTP/1.1 401 Unauthorized"},
      {"a page of another port", "/op", withToken + "Sec-Fetch-Site: same-site\r\n",
       "HTTP/1.1 403 Forbidden"},
      {"a page of another site", "/op", withToken + "Sec-Fetch-Site: cross-site\r\n",
       "HTTP/1.1 403 Forbidden"},
      {"a foreign origin", "/op", withToken + "Origin: http://127.0.0.1:9001\r\n", "HTTP/1.1 403 Forbidden"},
      {"a sandboxed frame", "/op", withToken + "Origin: null\r\n", "HTTP/1.1 403 Forbidden"},
      {"a login from another page", "/login", "Sec-Fetch-Site: same-site\r\n", "HTTP/1.1 403 Forbidden"},
      {"a login from an image elsewhere", "/login", "Sec-Fetch-Site: cross-site\r\n",
       "HTTP/1.1 403 Forbidden"},
      {"TRACE", "/op", withToken, "HTTP/1.1 405 Method Not Allowed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string method = std::string(c.what) == "TRACE" ? "TRACE" : "GET";
    const std::string answer = Raw(method + " " + c.path + " HTTP/1.1\r\n" + c.headers + "Connection: close");
    EXPECT_EQ(StatusLine(answer), c.status);
    EXPECT_EQ(HeaderOf(answer, "X-Frame-Options"), "DENY");
    EXPECT_EQ(HeaderOf(answer, "Content-Security-Policy"), "frame-ancestors 'none'");
    EXPECT_EQ(HeaderOf(answer, "Access-Control-Allow-Origin"), "<none>");
    if (std::string(c.status).find("403") != std::string::npos) {
      EXPECT_NE(BodyOf(answer).find("拒绝访问"), std::string::npos);
    }
  }
}

// The request's head is read with bounds and as sent: nothing in it is
// decoded, answered or invited before the service's own checks.
TEST_F(ServerTest, TheHeadIsReadAsSentAndWithinBounds) {
  const std::string sid = LoginCookie();
  const std::string auth = "Cookie: " + sid + "\r\nX-Lotvane-Token: " + token_ + "\r\n";
  std::string many;
  for (int i = 0; i < 150; ++i) many += "X-Filler-" + std::to_string(i) + ": x\r\n";
  std::string wide;
  for (int i = 0; i < 20; ++i) wide += "X-Wide-" + std::to_string(i) + ": " + std::string(4000, 'w') + "\r\n";
  const std::string encodedHost = "127.0.0.1%3A" + std::to_string(server_.port());
  struct Case {
    const char* what;
    std::string head;
    std::string host;
    const char* status;
  } cases[] = {
      {"an encoded Host", "GET /op HTTP/1.1\r\n" + auth + "Connection: close", encodedHost,
       "HTTP/1.1 403 Forbidden"},
      {"a bad Range before the Host check", "GET /op HTTP/1.1\r\nRange: bytes=zz\r\nConnection: close",
       "evil.example", "HTTP/1.1 403 Forbidden"},
      {"a bad Range", "GET /op HTTP/1.1\r\n" + auth + "Range: bytes=zz\r\nConnection: close", "",
       "HTTP/1.1 200 OK"},
      {"150 header lines", "GET /op HTTP/1.1\r\n" + auth + many + "Connection: close", "",
       "HTTP/1.1 400 Bad Request"},
      {"80 KB of headers", "GET /op HTTP/1.1\r\n" + auth + wide + "Connection: close", "",
       "HTTP/1.1 400 Bad Request"},
      {"a chunked body", "POST /op HTTP/1.1\r\n" + auth + "Transfer-Encoding: chunked\r\nConnection: close",
       "", "HTTP/1.1 411 Length Required"},
      {"100-continue for a foreign host",
       "POST /op HTTP/1.1\r\n" + auth + "Expect: 100-continue\r\nContent-Length: 5", "evil.example",
       "HTTP/1.1 403 Forbidden"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(StatusLine(Raw(c.head, "", c.host)), c.status);
  }
}

// Clients that open connections and never finish a request's head hold at
// most three workers in four: with more of them than there are workers, a request
// sent whole is still answered.
TEST_F(ServerTest, SlowSendersLeaveWorkersForThePage) {
  const std::string sid = LoginCookie();
  std::vector<std::unique_ptr<platform::HeldConnection>> slow;
  for (size_t i = 0; i < http::Server::kWorkers + 24; ++i) {
    slow.push_back(
        std::make_unique<platform::HeldConnection>(server_.port(), "GET /op HTTP/1.1\r\nX-Slow: x"));
    ASSERT_TRUE(slow.back()->connected());
  }
  const std::string auth = "Cookie: " + sid + "\r\nX-Lotvane-Token: " + token_ + "\r\n";
  EXPECT_EQ(StatusLine(Raw("GET /op HTTP/1.1\r\n" + auth + "Connection: close")), "HTTP/1.1 200 OK");
}

// Answers: a request without Content-Length has an empty body and reaches the
// handler, whatever its method.
TEST_F(ServerTest, AMissingLengthIsAnEmptyBody) {
  const std::string sid = LoginCookie();
  for (const char* method : {"POST", "PUT", "PATCH", "DELETE", "OPTIONS", "HEAD"}) {
    SCOPED_TRACE(method);
    const std::string answer = Raw(std::string(method) + " /op?x=1 HTTP/1.1\r\nCookie: " + sid +
                                   "\r\nX-Lotvane-Token: " + token_ + "\r\nConnection: close");
    EXPECT_EQ(StatusLine(answer), "HTTP/1.1 200 OK");
    if (std::string(method) != "HEAD") {
      EXPECT_NE(BodyOf(answer).find(std::string("\"") + method + " 1\""), std::string::npos) << answer;
    }
  }
}

// Answers: a record of 64 Ki Chinese characters gets through as a form body
// and as a query string; past the limit the answer is 413 (414 for the
// request line) with the failure envelope.
TEST_F(ServerTest, LongRecordsGetThroughUpToTheLimit) {
  const httplib::Headers h = Auth();
  std::string encoded;
  for (int i = 0; i < 64 * 1024; ++i) encoded += "%E4%B8%AD";  // 中
  const std::string want = std::to_string(64 * 1024 * 3);

  auto form = client_->Post("/size", h, "x=" + encoded, "application/x-www-form-urlencoded");
  ASSERT_TRUE(form);
  EXPECT_EQ(form->status, 200);
  EXPECT_NE(form->body.find("\"data\":" + want + ","), std::string::npos) << form->body.substr(0, 200);
  auto query = client_->Get(("/size?x=" + encoded).c_str(), h);
  ASSERT_TRUE(query);
  EXPECT_NE(query->body.find("\"data\":" + want + ","), std::string::npos) << query->body.substr(0, 200);

  const std::string over(http::Server::kMaxFormBody + 1, 'a');
  auto longForm = client_->Post("/size", h, "x=" + over, "application/x-www-form-urlencoded");
  ASSERT_TRUE(longForm);
  EXPECT_EQ(longForm->status, 413);
  EXPECT_NE(longForm->body.find("提交的数据过长"), std::string::npos);
  auto longQuery = client_->Get(("/size?x=" + over).c_str(), h);
  ASSERT_TRUE(longQuery);
  EXPECT_EQ(longQuery->status, 414);
  EXPECT_NE(longQuery->body.find("提交的数据过长"), std::string::npos);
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

namespace {

// The program's stop: a handler still running is waited for (within the
// budget), a request that comes on a connection kept open afterwards is not
// handled, and nothing new is accepted.
TEST(ServerQuiesce, WaitsForRunningHandlersAndTakesNothingNew) {
  http::Server server;
  std::promise<void> started, release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> handled{0};
  server.Route(
      "/slow",
      [&](const http::Request&, http::Response& res) {
        started.set_value();
        released.wait();
        http::renderSucc(res, "ok");
      },
      false);
  server.Route(
      "/quick", [&](const http::Request&, http::Response& res) { ++handled, http::renderSucc(res, "ok"); },
      false);
  auto port = server.Bind("127.0.0.1", 0);
  ASSERT_TRUE(port.ok());
  server.Start(nullptr);

  auto kept = std::make_unique<httplib::Client>("127.0.0.1", *port);
  kept->set_keep_alive(true);
  ASSERT_EQ(kept->Get("/quick")->status, 200);

  int slowStatus = 0;
  std::thread slow([&] {
    httplib::Client c("127.0.0.1", *port);
    if (auto r = c.Get("/slow")) slowStatus = r->status;
  });
  started.get_future().wait();

  EXPECT_FALSE(server.Quiesce(std::chrono::milliseconds(100)));  // /slow still runs
  release.set_value();
  EXPECT_TRUE(server.Quiesce(std::chrono::seconds(10)));
  slow.join();
  EXPECT_EQ(slowStatus, 200);

  auto late = kept->Get("/quick");
  if (late) EXPECT_EQ(late->status, 503);
  EXPECT_EQ(handled.load(), 1);
  httplib::Client fresh("127.0.0.1", *port);
  fresh.set_connection_timeout(2);
  auto refused = fresh.Get("/quick");
  if (refused) EXPECT_EQ(refused->status, 503);
  EXPECT_EQ(handled.load(), 1);

  kept.reset();
  server.Stop();
}

}  // namespace
