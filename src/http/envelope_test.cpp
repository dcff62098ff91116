/*
 * Compares answers as text, so a change in spacing or escaping fails even where the parsed JSON
 * would be equal. The envelope tests wrap an httplib::Response in an http::Response, render into
 * the wrapper and then read the library's object. The last test covers base::Pager, both its
 * parsing and its paging arithmetic.
 */
#include "http/envelope.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include "http/js_result.h"

namespace {

TEST(Envelope, FailureBytes) {
  httplib::Response res;
  http::Response answer(res);
  http::renderFail(answer, "导入失败");
  EXPECT_EQ(
      res.body,
      R"({"msg":"导入失败","code":0,"success":false,"data":null,"pagger":{"total":0,"pageSize":0,"currentPage":0}})");
  EXPECT_EQ(res.status, 200);
  EXPECT_EQ(res.get_header_value("Content-Type"), "application/json");
  // Nothing is allowed across origins.
  EXPECT_FALSE(res.has_header("Access-Control-Allow-Origin"));
}

TEST(Envelope, SuccessWithoutDataAndHtmlCharacters) {
  httplib::Response res;
  http::Response answer(res);
  // The special characters are in the message, not the data: EnvelopeHead passes msg through
  // EncodeJson too, so it gets the same escapes.
  http::renderSucc(answer, "a<b>&c");
  EXPECT_EQ(
      res.body,
      R"({"msg":"a\u003cb\u003e\u0026c","code":0,"success":true,"data":null,"pagger":{"total":0,"pageSize":0,"currentPage":0}})");
  EXPECT_FALSE(res.has_header("Access-Control-Allow-Origin"));
}

TEST(Envelope, ListPageKeepsMemberOrder) {
  http::JsResult r;
  r.Msg = "获取成功";
  r.Success = true;
  r.Data = http::Json::array({http::Json{{"ID", 1}, {"Name", "张三"}}});
  // The values are total, pageSize and currentPage, in that order.
  r.Pager = {25, 10, 1};
  httplib::Response res;
  http::Response answer(res);
  http::renderJson(answer, r);
  EXPECT_EQ(
      res.body,
      R"({"msg":"获取成功","code":0,"success":true,"data":[{"ID":1,"Name":"张三"}],"pagger":{"total":25,"pageSize":10,"currentPage":1}})");
}

// Data encoded beforehand gets the same envelope, bytes and type, as the tree.
TEST(Envelope, EncodedDataSameAsTree) {
  const http::Json data = http::Json{{"ID", 3}, {"Name", "<张三>"}, {"Groups", http::Json::array({1, 2})}};
  httplib::Response tree, encoded;
  http::Response treeAnswer(tree), encodedAnswer(encoded);
  http::renderSucc(treeAnswer, "抽取成功", data);
  encoded.set_header("Content-Type", "text/plain");  // replaced, not added to
  // Here the angle brackets of the name are escaped before rendering, in the other answer during
  // it, so a path that skipped the step would make the bodies differ.
  http::renderSuccEncoded(encodedAnswer, "抽取成功", http::EncodeJson(data));
  EXPECT_EQ(encoded.body, tree.body);
  EXPECT_EQ(encoded.status, 200);
  EXPECT_EQ(encoded.get_header_value_count("Content-Type"), 1u);
  EXPECT_EQ(encoded.get_header_value("Content-Type"), "application/json");
}

TEST(Envelope, InvalidUtf8IsReplacedNotFatal) {
  httplib::Response res;
  http::Response answer(res);
  // The byte FF cannot occur in UTF-8. EncodeJson has it replaced by U+FFFD, the bytes EF BF BD,
  // where a strict dump would throw and leave the body empty.
  http::renderSucc(answer, "ok", http::Json("bad\xff"));
  EXPECT_NE(res.body.find("\"data\":\"bad\xEF\xBF\xBD\""), std::string::npos) << res.body;
}

// A page size given as a string or as 1e3 is refused, though both could be read as numbers, and a
// refused text leaves zeros in the pager.
TEST(Pager, ReadingAndTheRule) {
  struct Case {
    const char* text;
    bool ok;
    base::Pager want;
  } cases[] = {
      {R"({"currentPage":3,"pageSize":10,"total":99})", true, {99, 10, 3}},
      {R"({"CURRENTPAGE":2,"pagesize":5})", true, {0, 5, 2}},  // letter case ignored
      {"", false, {0, 0, 0}},
      {"not json", false, {0, 0, 0}},
      {R"({"pageSize":"10"})", false, {0, 0, 0}},
      {R"({"pageSize":1e3})", false, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    base::Pager p;
    EXPECT_EQ(base::ParsePager(c.text, &p).ok(), c.ok) << c.text;
    EXPECT_EQ(p, c.want) << c.text;
  }
  // A pager of zeros means the defaults: ten rows, first page.
  base::Pager p{0, 0, 0};
  EXPECT_EQ(p.EffectivePageSize(), 10);
  EXPECT_EQ(p.EffectivePage(), 1);
  EXPECT_EQ(p.Offset(), 0);
  // Two pages of 10 rows come before page 3.
  p = {0, 10, 3};
  EXPECT_EQ(p.Offset(), 20);
  p = {0, 1000000000, 1000000000000};
  EXPECT_EQ(p.EffectivePageSize(), 1000);  // a page holds at most 1,000 rows
  // (INT64_MAX - 1) * 1000 does not fit in 64 bits.
  p = {0, 1000, INT64_MAX};
  EXPECT_EQ(p.Offset(), INT64_MAX);  // saturates instead of overflowing
}

}  // namespace
