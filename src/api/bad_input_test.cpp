// Bad input over every route: each answers a clear failure (or its status),
// changes nothing, and the service lives on.
#include <gtest/gtest.h>

#include <string>

#include "platform/socket.h"
#include "store/internal/db.h"
#include "store/records.h"
#include "store/internal/repo.h"
#include "testing/route_fixture.h"

namespace {

using testing_support::RouteTest;

// Sends raw bytes and returns the status line of the answer.
std::string RawStatusLine(int port, const std::string& request, size_t bodyZeros = 0) {
  const std::string got = platform::RawExchange(port, request, bodyZeros);
  // An answer without a line end, an empty one included, is returned whole, because substr then
  // gets npos as its length. The comparison fails and shows what came.
  return got.substr(0, got.find("\r\n"));
}

class BadInputTest : public RouteTest {
 protected:
  void SetUp() override {
    RouteTest::SetUp();
    // Adds three inspectors, the first a leader, and three merchants once the base set-up is done.
    // They give a mistaken edit or delete something to hit; over empty tables an unchanged
    // snapshot would prove little.
    auto db = store::OpenDb();
    ASSERT_TRUE(db.ok());
    for (int i = 1; i <= 3; ++i) {
      store::Inspector ins;
      ins.Name = "检查员" + std::to_string(i);
      ins.Dept = "市局";
      ins.IsLeader = i == 1;
      ASSERT_TRUE(store::Insert(**db, ins).ok());
      store::Merchant m;
      m.Name = "店" + std::to_string(i);
      ASSERT_TRUE(store::Insert(**db, m).ok());
    }
  }

  // Live rows and their update times: what "changes nothing" compares.
  std::string Snapshot() {
    auto db = store::OpenDb();
    std::string out;
    for (const char* t : {"inspactors", "merchants", "inspact_his", "inspact_groups", "configs", "users"}) {
      // There is no filter on deleted_at, so soft-deleted rows stay in the text along with their
      // mark. An added or removed row, an edit that touches updated_at and a soft delete each
      // change the result.
      SQLite::Statement st(**db, std::string("SELECT id, updated_at, ifnull(deleted_at,'') FROM ") + t);
      while (st.executeStep())
        out += std::string(t) + st.getColumn(0).getString() + st.getColumn(1).getString() +
               st.getColumn(2).getString() + ";";
    }
    return out;
  }
};

TEST_F(BadInputTest, ParametersAndRecords) {
  const std::string mb(1 << 20, 'x');
  const std::string commas(10000, ',');
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += '[';
  // The IDs sit at the edges of a 64-bit unsigned number. 18446744073709551615 is the largest that
  // fits, so it is read and fails later as a record that cannot be edited, while one more, or -1,
  // already fails as unreadable data. Deleting an ID that does not exist answers success, so for
  // those cases the snapshot is what shows that nothing went. The list routes answer success even
  // with an unreadable pagger, where the add routes refuse broken JSON.
  struct Case {
    const char* path;
    testing_support::Params params;
    bool success;
    std::string msg;  // expected msg; empty: any
  } cases[] = {
      {"/addInspactor", {{"inspactor", "{\"Name\":"}}, false, "保存失败，获取数据错误"},  // broken JSON
      {"/addInspactor",
       {{"inspactor", "{\"ID\":\"1\",\"Name\":\"a\",\"Dept\":\"b\"}"}},
       false,
       "保存失败，获取数据错误"},
      {"/addInspactor",
       {{"inspactor", "{\"Name\":[\"a\"],\"Dept\":\"b\"}"}},
       false,
       "保存失败，获取数据错误"},
      {"/addInspactor",
       {{"inspactor", "{\"IsLeader\":1,\"Name\":\"a\",\"Dept\":\"b\"}"}},
       false,
       "保存失败，获取数据错误"},
      {"/addInspactor", {{"inspactor", deep}}, false, "保存失败，获取数据错误"},  // 100k nesting
      {"/addInspactor", {}, false, "保存失败，获取数据错误"},                     // missing
      {"/addMerchant", {{"merchant", "[]"}}, false, "保存失败，获取数据错误"},
      {"/addMerchant", {{"merchant", "{\"AssignCount\":1e999}"}}, false, "保存失败，获取数据错误"},
      {"/editInspactor",
       {{"inspactor", "{\"ID\":18446744073709551615,\"Name\":\"a\",\"Dept\":\"b\"}"}},
       false,
       "获取提交数据失败"},
      {"/editInspactor",
       {{"inspactor", "{\"ID\":-1,\"Name\":\"a\",\"Dept\":\"b\"}"}},
       false,
       "保存失败，获取数据错误"},
      {"/editMerchant",
       {{"merchant", "{\"ID\":18446744073709551616,\"Name\":\"a\"}"}},
       false,
       "保存失败，获取数据错误"},
      {"/editMerchant", {{"merchant", "{\"ID\":0,\"Name\":\"a\"}"}}, false, "获取提交数据失败"},
      {"/delIns", {{"id", "-5"}}, true, "删除成功"},  // parsed as 0
      {"/delIns", {{"id", "99999999999999999999"}}, true, "删除成功"},
      {"/delIns", {{"id", commas}}, true, "删除成功"},  // 10,000 commas
      {"/delMc", {{"id", "9999"}}, true, "删除成功"},
      {"/delMc", {}, false, "无效的ID"},
      {"/allInspector", {{"pagger", "{\"pageSize\":1000000000,\"currentPage\":1}"}}, true, "获取成功"},
      {"/allInspector",
       {{"pagger", "{\"pageSize\":10,\"currentPage\":9223372036854775807}"}},
       true,
       "获取成功"},
      {"/allMc", {{"pagger", "{\"pageSize\":-9223372036854775807,\"currentPage\":-1}"}}, true, "获取成功"},
      {"/allMc", {{"pagger", deep}}, true, "获取成功"},
      {"/allHis", {{"pagger", "{\"pageSize\":1e9}"}}, true, "获取成功"},
      {"/allInspector", {{"name", mb}, {"phone", mb}}, true, "获取成功"},  // 1 MB values
      {"/allMc", {{"pagger", mb}}, true, "获取成功"},
      {"/showHis", {{"id", "abc"}}, false, "无效的ID"},
      {"/showHis", {{"id", "-1"}}, false, "无效的ID"},
      {"/showHis", {{"id", "18446744073709551616"}}, false, "无效的ID"},
      {"/showHis", {}, false, "获取抽取结果错误，无效的ID"},
      {"/openDoc", {{"id", "abc"}}, false, "打开失败"},
      {"/openDoc", {{"id", mb}}, false, "打开失败"},
      {"/openDoc", {}, false, "文件地址错误，无法打开文件"},
      {"/saveCfg",
       {{"GROUP_COUNT", ""}, {"INSPACTOR_COUNT", "1"}, {"MAERCHENT_COUNT", "1"}},
       false,
       "保存配置失败，输入数据无效"},
      {"/changePwd", {{"pwd", mb}, {"newPwd", "xxxxxxxx"}}, false, "旧密码输入错误"},
      {"/login", {{"name", "admin"}, {"pwd", mb}}, false, "用户名或密码错误。"},
  };
  // One snapshot for the whole table of cases, compared after the last request: a change shows up
  // there without telling which case made it.
  const std::string before = Snapshot();
  for (const auto& c : cases) {
    // Sent as multipart form fields (query strings and urlencoded bodies stop
    // at 1 MiB in the protocol layer): they are read as a query's would be.
    testing_support::FormFields items;
    for (const auto& [k, v] : c.params) items.push_back({k, v, "", ""});
    // A case without parameters goes out as a plain GET, which tests the parameter being absent
    // and not merely empty.
    auto r = items.empty() ? Get(c.path) : PostMultipart(c.path, items);
    ASSERT_TRUE(r) << c.path;
    last_body_ = r->body;
    last_status_ = r->status;
    // With exceptions turned off, an answer that is not JSON becomes a discarded value without any
    // members. The check for "success" then reports the path and the body instead of the test
    // ending in a parse exception.
    auto j = nlohmann::ordered_json::parse(r->body, nullptr, false);
    EXPECT_EQ(last_status_, 200) << c.path;
    ASSERT_TRUE(j.contains("success")) << c.path << " answered " << last_body_.substr(0, 200);
    EXPECT_EQ(j["success"].get<bool>(), c.success) << c.path << " " << last_body_.substr(0, 200);
    if (!c.msg.empty()) EXPECT_EQ(j["msg"], c.msg) << c.path;
    // The values of 1 MiB are over ten times this bound, so a route that echoed its input would
    // fail here, as would a list that took the huge page size at its word and had the rows to fill
    // it.
    EXPECT_LE(last_body_.size(), 100000u) << c.path;  // nothing huge comes back
  }
  // A query string past the protocol layer's limit (1 MiB) is refused with a
  // failure envelope and its status.
  auto j = Call("/delIns", {{"id", std::string(http::Server::kMaxFormBody, ',')}});
  // The commas alone fill the limit, so together with the path and the parameter name the request
  // is past it. 414 is the status for a URI that is too long.
  EXPECT_EQ(last_status_, 414);
  EXPECT_FALSE(j["success"].get<bool>());
  EXPECT_EQ(j["msg"], "提交的数据过长");
  EXPECT_EQ(Snapshot(), before);
  // An ordinary request at the end shows that the server survived all of the above.
  EXPECT_EQ(Call("/cfgs")["msg"], "获取成功");
}

TEST_F(BadInputTest, Uploads) {
  const std::string xls = std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(4096, '\0');
  // The explicit length keeps the zero bytes; built from a plain C string, the text would stop at
  // the first of them.
  const std::string truncatedZip = std::string("PK\x03\x04\x14\x00\x00\x00", 8) + "garbage";
  // msg is the start of the expected message, not all of it, and has to hold for both import
  // routes.
  struct Case {
    const char* what;
    testing_support::FormFields items;
    std::string msg;
  } cases[] = {
      {"no file field", {{"other", "x", "", ""}}, "读取上传文件出错"},
      {"empty file", {{"file", "", "a.xlsx", "application/octet-stream"}}, "文件不包含有效的Excel"},
      // Read as a CSV text, which lacks the register's columns.
      {"text file", {{"file", "name,phone\n", "a.xlsx", "text/csv"}}, "未找到表头“"},
      {"old .xls",
       {{"file", xls, "a.xls", "application/vnd.ms-excel"}},
       "这是.xls或.et格式的文件：请用Excel或WPS另存为.xlsx后导入"},
      {"truncated zip",
       {{"file", truncatedZip, "a.xlsx", "application/octet-stream"}},
       "文件不包含有效的Excel"},
  };
  const std::string before = Snapshot();
  // Both imports get the same files, so they have to turn them down with the same words.
  for (const char* path : {"/imptInspector", "/imptMc"}) {
    for (const auto& c : cases) {
      auto r = PostMultipart(path, c.items);
      ASSERT_TRUE(r) << c.what;
      EXPECT_EQ(r->status, 200) << c.what;
      auto j = nlohmann::json::parse(r->body, nullptr, false);
      // Checked first, because reading "success" from a discarded value would throw and hide which
      // case failed.
      ASSERT_FALSE(j.is_discarded()) << c.what;
      EXPECT_FALSE(j["success"].get<bool>()) << c.what;
      // A match at position 0 means the message begins with the expected text. What follows may
      // differ between the routes, as in the message about a missing table header, which ends in
      // an open quotation mark here.
      EXPECT_EQ(j["msg"].get<std::string>().rfind(c.msg, 0), 0u) << path << " " << c.what << ": " << j["msg"];
    }
  }
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(BadInputTest, ProtocolLevel) {
  // These requests are written out by hand, since an ordinary HTTP client would not send them in
  // this form. The uploads carry the session cookie and the token, so that their refusal is about
  // the body and not about a missing login. 209715200 is 200 times 1 MiB and is given both as the
  // Content-Length and as the number of zero bytes to send.
  const int port = server_->port();
  const std::string host = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
  // Unknown method: refused by the protocol layer.
  EXPECT_EQ(RawStatusLine(port, "FOO /cfgs HTTP/1.1\r\n" + host + "\r\n"), "HTTP/1.1 400 Bad Request");
  // A 200 MB body is refused (read past, never held) with 413.
  EXPECT_EQ(
      RawStatusLine(
          port,
          "POST /imptInspector HTTP/1.1\r\n" + host + "Cookie: " + sid_ + "\r\nX-Lotvane-Token: " + token_ +
              "\r\nContent-Type: multipart/form-data; boundary=b\r\nContent-Length: 209715200\r\n\r\n",
          209715200),
      "HTTP/1.1 413 Payload Too Large");
  // Multipart without a boundary.
  const std::string body =
      "--b\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a.xlsx\"\r\n\r\nx\r\n--b--\r\n";
  // The body is properly formed with the boundary b and its length is right; only the header fails
  // to name the boundary, so that is the single thing wrong.
  const std::string status = RawStatusLine(
      port, "POST /imptInspector HTTP/1.1\r\n" + host + "Cookie: " + sid_ + "\r\nX-Lotvane-Token: " + token_ +
                "\r\nContent-Type: multipart/form-data\r\nContent-Length: " + std::to_string(body.size()) +
                "\r\n\r\n" + body);
  // Either layer may notice it: the protocol layer with a 400, or the route with its usual 200 and
  // an envelope. Only the status line is read, so the content of that envelope is not checked
  // here.
  EXPECT_TRUE(status == "HTTP/1.1 400 Bad Request" || status == "HTTP/1.1 200 OK") << status;
  // Unclean paths are redirected, garbage cookies are refused.
  EXPECT_EQ(RawStatusLine(port, "GET //cfgs/../cfgs HTTP/1.1\r\n" + host + "\r\n"),
            "HTTP/1.1 301 Moved Permanently");
  // The request before this one carries no cookie at all and is still redirected, so the path is
  // cleaned before the login is looked at. Here the path is clean, and the unusable session leads
  // to the 401.
  EXPECT_EQ(RawStatusLine(port, "GET /cfgs HTTP/1.1\r\n" + host + "Cookie: sid=\"';--\r\n\r\n"),
            "HTTP/1.1 401 Unauthorized");
  // Still serving.
  EXPECT_EQ(Call("/cfgs")["msg"], "获取成功");
}

}  // namespace
