/*
 * Runs the real service in-process for a route test and talks to it over HTTP on the loopback
 * address. SetUp prepares the database, starts the server and points the client at the bound port;
 * unless a test overrides LoginOnSetUp, Login then fills the cookie and token that Headers()
 * attaches to later requests. Get, PostForm and PostMultipart turn the library's result into a
 * Reply, and Call adds JSON parsing on top of Get.
 */
#include "testing/route_fixture.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <utility>

namespace testing_support {
namespace {

bool SameName(const std::string& a, const std::string& b) {
  // std::tolower is undefined for negative values, hence the casts to unsigned char.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

Reply ToReply(httplib::Result r) {
  if (!r) return std::nullopt;
  Answer a;
  a.status = r->status;
  a.body = std::move(r->body);
  a.headers.assign(r->headers.begin(), r->headers.end());
  return a;
}

httplib::Headers ToHeaders(const Params& h) { return httplib::Headers(h.begin(), h.end()); }

}  // namespace

std::string Answer::Header(const std::string& name) const {
  for (const auto& [key, value] : headers) {
    if (SameName(key, name)) return value;
  }
  return std::string();
}

bool Answer::HasHeader(const std::string& name) const {
  return std::any_of(headers.begin(), headers.end(), [&](const auto& h) { return SameName(h.first, name); });
}

// Defined here, where httplib::Client is a complete type; the header only forward-declares it, and
// unique_ptr needs the full type to delete it.
RouteTest::RouteTest() = default;
RouteTest::~RouteTest() = default;

void RouteTest::SetUp() {
  // A relative path, so the file lands in the temporary directory that dir_ entered.
  store::SetDatabasePath("core.dll");
  ASSERT_TRUE(store::PrepareDatabase().ok());
  server_ = std::make_unique<http::Server>();
  api::RegisterRoutes(*server_);
  // Port 0 lets the system pick a free port, which the client needs below.
  auto port = server_->Bind("127.0.0.1", 0);
  ASSERT_TRUE(port.ok()) << port.error();
  server_->Start(nullptr);
  client_ = std::make_unique<httplib::Client>("127.0.0.1", *port);
  client_->set_connection_timeout(5);
  client_->set_read_timeout(60);
  if (LoginOnSetUp()) Login();
}

void RouteTest::TearDown() {
  client_.reset();
  server_->Stop();
}

void RouteTest::Login(const std::string& pwd) {
  auto r = client_->Get(("/login?name=admin&pwd=" + pwd).c_str());
  ASSERT_TRUE(r);
  auto cookie = r->get_header_value("Set-Cookie");
  ASSERT_FALSE(cookie.empty()) << r->body;
  // Keeps only the name=value pair: "a=1; Path=/" becomes "a=1".
  sid_ = cookie.substr(0, cookie.find(';'));
  token_ = nlohmann::json::parse(r->body)["data"].value("Token", "");
}

Params RouteTest::Headers() const {
  Params h;
  if (!sid_.empty()) h.emplace("Cookie", sid_);
  if (!token_.empty()) h.emplace("X-Lotvane-Token", token_);
  return h;
}

Reply RouteTest::Get(const std::string& path, const Params& params) {
  return ToReply(client_->Get(path.c_str(), params, ToHeaders(Headers())));
}

Reply RouteTest::PostForm(const std::string& path, const Params& params) {
  return ToReply(client_->Post(path.c_str(), ToHeaders(Headers()), params));
}

Reply RouteTest::PostMultipart(const std::string& path, const FormFields& fields) {
  httplib::MultipartFormDataItems items;
  items.reserve(fields.size());
  for (const FormField& f : fields) items.push_back({f.name, f.content, f.filename, f.contentType});
  return ToReply(client_->Post(path.c_str(), ToHeaders(Headers()), items));
}

nlohmann::ordered_json RouteTest::Call(const std::string& path, const Params& params) {
  auto r = Get(path, params);
  if (!r) return nlohmann::ordered_json::object();
  // Without an answer, last_body_ and last_status_ keep the values of the call before.
  last_body_ = r->body;
  last_status_ = r->status;
  // With exceptions off, a body that is not JSON yields a discarded value.
  auto j = nlohmann::ordered_json::parse(r->body, nullptr, false);
  return j.is_discarded() ? nlohmann::ordered_json::object() : j;
}

}  // namespace testing_support
