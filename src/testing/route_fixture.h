// Test support for route tests: a fresh working directory with a prepared
// database, the real service with every route on a free port, and an HTTP
// client that is logged in. Tests only. The client is the HTTP library's
// (route_fixture.cpp); a test that speaks to it itself includes <httplib.h>.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "api/routes.h"
#include "http/server.h"
#include "store/internal/db.h"
#include "store/schema.h"
#include "testing/temp_dir.h"

namespace httplib {
class Client;
}  // namespace httplib

namespace testing_support {

// Parameters of a request (query or urlencoded form), or headers to send.
using Params = std::multimap<std::string, std::string>;

// A field of a multipart form; `filename` empty for a field without a file.
struct FormField {
  std::string name;
  std::string content;
  std::string filename;
  std::string contentType;
};
using FormFields = std::vector<FormField>;

// An answer as the client read it.
struct Answer {
  int status = 0;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;  // in the order received

  // The first value of a header (names without regard to case); empty when none.
  std::string Header(const std::string& name) const;
  bool HasHeader(const std::string& name) const;
};
// nullopt when no answer arrived (the connection failed).
using Reply = std::optional<Answer>;

class RouteTest : public ::testing::Test {
 protected:
  RouteTest();
  ~RouteTest() override;
  void SetUp() override;
  void TearDown() override;
  virtual bool LoginOnSetUp() const { return true; }

  // Logs in as admin with the default password and keeps the session cookie
  // and the page token, which Headers() sends as the page does.
  void Login(const std::string& pwd = "840517");

  Params Headers() const;

  // GET with query parameters; the raw answer.
  Reply Get(const std::string& path, const Params& params = {});
  // POST urlencoded form.
  Reply PostForm(const std::string& path, const Params& params);
  // POST multipart form.
  Reply PostMultipart(const std::string& path, const FormFields& fields);

  // GET and parse the envelope (an empty object when the body is not JSON).
  nlohmann::ordered_json Call(const std::string& path, const Params& params = {});

  TempWorkDir dir_;
  std::unique_ptr<http::Server> server_;
  std::unique_ptr<httplib::Client> client_;
  std::string sid_;
  std::string token_;
  std::string last_body_;
  int last_status_ = 0;
};

}  // namespace testing_support
