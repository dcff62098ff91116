// "/clientInfo": the page's report of its engine, posted without a session,
// logged as one line and read back by a logged-in page.
#include <gtest/gtest.h>
#include <httplib.h>

#include <string>

#include "api/handlers.h"
#include "testing/log_capture.h"
#include "testing/route_fixture.h"

namespace {

// Leaves out the login in set-up, so that each test can first act as a page without a session and
// call Login() where it needs one.
class ClientInfoRouteTest : public testing_support::RouteTest {
 protected:
  bool LoginOnSetUp() const override { return false; }
};

const char* kIeAgent = "Mozilla/5.0 (Windows NT 10.0; WOW64; Trident/7.0; rv:11.0) like Gecko";

// Follows one report all the way: posted without a session, found in the log, refused to a reader
// without a session, then read back after login.
TEST_F(ClientInfoRouteTest, AReportBeforeLoginIsLoggedAndReadBackWithASession) {
  testing_support::LogCapture log;
  auto r = client_->Post("/clientInfo",
                         httplib::Params{{"documentMode", "11"},
                                         {"userAgent", kIeAgent},
                                         {"polyfills", "Promise,Object.assign,Element.prototype.closest"},
                                         {"error", ""},
                                         {"app", "started"}});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  auto answer = nlohmann::ordered_json::parse(r->body, nullptr, false);
  EXPECT_TRUE(answer["success"].get<bool>()) << r->body;

  const std::string text = log.Text();
  const auto at = text.find("client info ");
  ASSERT_NE(at, std::string::npos) << text;
  // Cuts out the single log line, so the checks below prove that the fields share it. Should no
  // newline follow, the length still reaches the end of the text.
  const std::string line = text.substr(at, text.find('\n', at) - at);
  // the values quoted as the log quotes them (inside the quoted msg)
  EXPECT_NE(line.find(R"(documentMode=\"11\")"), std::string::npos) << line;
  EXPECT_NE(line.find(R"(app=\"started\")"), std::string::npos) << line;
  EXPECT_NE(line.find(R"(polyfills=\"Promise,Object.assign,Element.prototype.closest\")"), std::string::npos)
      << line;
  // An empty field is still written, as a quoted empty value, rather than left out.
  EXPECT_NE(line.find(R"(error=\"\")"), std::string::npos) << line;
  EXPECT_NE(line.find("Trident/7.0; rv:11.0"), std::string::npos) << line;
  EXPECT_NE(text.find("level=info"), std::string::npos) << text;

  // Reading it back needs a session.
  EXPECT_EQ(Get("/clientInfo")->status, 401);
  Login();
  auto back = Call("/clientInfo");
  ASSERT_TRUE(back["success"].get<bool>()) << last_body_;
  EXPECT_EQ(back["data"]["DocumentMode"], "11");
  EXPECT_EQ(back["data"]["UserAgent"], kIeAgent);
  EXPECT_EQ(back["data"]["Polyfills"], "Promise,Object.assign,Element.prototype.closest");
  EXPECT_EQ(back["data"]["Error"], "");
  EXPECT_EQ(back["data"]["App"], "started");
  // The server sets the time on arrival, so the test can only ask that there is one.
  EXPECT_FALSE(back["data"]["Time"].get<std::string>().empty());
}

// Posts two reports and reads back once: the values must be those of the second, cut to their
// limits.
TEST_F(ClientInfoRouteTest, TheLatestReportIsKeptAndLongFieldsAreCut) {
  // Has to be longer than kClientInfoField, or the check on Error below would not see a cut.
  const std::string longError(1000, 'e');
  // a cut that would fall inside a character keeps whole characters; a
  // control character and a stray byte become "?"
  std::string agent = std::string(api::kClientInfoField - 1, 'a') + "页";
  ASSERT_TRUE(client_->Post("/clientInfo", httplib::Params{{"documentMode", "5"}, {"app", "started"}}));
  auto r = client_->Post("/clientInfo", httplib::Params{{"documentMode", "1\n\xff"},
                                                        {"userAgent", agent},
                                                        {"error", longError},
                                                        {"app", std::string(100, 'x')}});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200) << r->body;
  Login();
  auto back = Call("/clientInfo");
  ASSERT_TRUE(back["success"].get<bool>()) << last_body_;
  EXPECT_EQ(back["data"]["DocumentMode"], "1??");
  // The last character takes three bytes and only one is left under the limit, so it is dropped
  // whole and the result stays one byte short of kClientInfoField.
  EXPECT_EQ(back["data"]["UserAgent"], std::string(api::kClientInfoField - 1, 'a'));
  EXPECT_EQ(back["data"]["Error"], std::string(api::kClientInfoField, 'e'));
  EXPECT_EQ(back["data"]["App"], std::string(api::kClientInfoShort, 'x'));
}

// The value alone is as long as the cap, so "userAgent=" in front puts the form body 10 bytes over
// it.
TEST_F(ClientInfoRouteTest, ABodyPastTheCapIsRefusedUnread) {
  testing_support::LogCapture log;
  auto r =
      client_->Post("/clientInfo", httplib::Params{{"userAgent", std::string(api::kClientInfoMaxBody, 'u')}});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 413);
  // The handler logs each report it takes, so the missing line shows that this one never got that
  // far.
  EXPECT_EQ(log.Text().find("client info "), std::string::npos);
  // also with a session: the cap is the route's
  Login();
  // Kept in a variable because the begin and end iterators below must come from the same
  // container; taken after Login() so that the request is sent as the logged-in page.
  const testing_support::Params sent = Headers();
  auto again = client_->Post("/clientInfo", httplib::Headers(sent.begin(), sent.end()),
                             httplib::Params{{"userAgent", std::string(api::kClientInfoMaxBody, 'u')}});
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 413);
}

}  // namespace
