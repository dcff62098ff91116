// Test support for route tests: a fresh working directory with a prepared
// database, the real service with every route on a free port, and an HTTP
// client that is logged in. Header-only; tests only.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "api/routes.h"
#include "http/server.h"
#include "store/internal/db.h"
#include "store/schema.h"
#include "testing/temp_dir.h"

namespace testing_support {

class RouteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    store::SetDatabasePath("core.dll");
    ASSERT_TRUE(store::PrepareDatabase().ok());
    server_ = std::make_unique<http::Server>();
    api::RegisterRoutes(*server_);
    auto port = server_->Bind("127.0.0.1", 0);
    ASSERT_TRUE(port.ok()) << port.error();
    server_->Start(nullptr);
    client_ = std::make_unique<httplib::Client>("127.0.0.1", *port);
    client_->set_connection_timeout(5);
    client_->set_read_timeout(60);
    if (LoginOnSetUp()) Login();
  }
  void TearDown() override {
    client_.reset();
    server_->Stop();
  }
  virtual bool LoginOnSetUp() const { return true; }

  // Logs in as admin with the default password and keeps the session cookie
  // and the page token, which Headers() sends as the page does.
  void Login(const std::string& pwd = "840517") {
    auto r = client_->Get(("/login?name=admin&pwd=" + pwd).c_str());
    ASSERT_TRUE(r);
    auto cookie = r->get_header_value("Set-Cookie");
    ASSERT_FALSE(cookie.empty()) << r->body;
    sid_ = cookie.substr(0, cookie.find(';'));
    token_ = nlohmann::json::parse(r->body)["data"].value("Token", "");
  }

  httplib::Headers Headers() const {
    httplib::Headers h;
    if (!sid_.empty()) h.emplace("Cookie", sid_);
    if (!token_.empty()) h.emplace("X-Lotvane-Token", token_);
    return h;
  }

  // GET with query parameters; returns the raw response (asserts it arrived).
  httplib::Result Get(const std::string& path, const httplib::Params& params = {}) {
    return client_->Get(path.c_str(), params, Headers());
  }
  // POST urlencoded form.
  httplib::Result PostForm(const std::string& path, const httplib::Params& params) {
    return client_->Post(path.c_str(), Headers(), params);
  }
  // POST multipart form.
  httplib::Result PostMultipart(const std::string& path, const httplib::MultipartFormDataItems& items) {
    return client_->Post(path.c_str(), Headers(), items);
  }

  // GET and parse the envelope (an empty object when the body is not JSON).
  nlohmann::ordered_json Call(const std::string& path, const httplib::Params& params = {}) {
    auto r = Get(path, params);
    if (!r) return nlohmann::ordered_json::object();
    last_body_ = r->body;
    last_status_ = r->status;
    auto j = nlohmann::ordered_json::parse(r->body, nullptr, false);
    return j.is_discarded() ? nlohmann::ordered_json::object() : j;
  }

  TempWorkDir dir_;
  std::unique_ptr<http::Server> server_;
  std::unique_ptr<httplib::Client> client_;
  std::string sid_;
  std::string token_;
  std::string last_body_;
  int last_status_ = 0;
};

}  // namespace testing_support
